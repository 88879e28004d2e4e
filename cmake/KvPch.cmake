# Precompiled headers (KV_PRECOMPILED_HEADERS): most of what a source that includes JUCE costs
# to compile is parsing JUCE. JUCE's headers are precompiled once for the libraries that
# include most of it (kv_use_juce_pch), JUCE's and GoogleTest's once for the test programs
# (tests/CMakeLists.txt). Each target reuses a header made with flags of its own kind (a
# static library's position-independent code, the sanitizers of the build), so it stays
# valid for all of them; sources that need little of JUCE are better off without one.
function(kv_use_juce_pch target)
  if(NOT KV_PRECOMPILED_HEADERS)
    return()
  endif()
  if(NOT TARGET kv_juce_pch)
    add_library(kv_juce_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/JucePch.cpp)
    target_link_libraries(kv_juce_pch PRIVATE kv_juce)
    target_precompile_headers(kv_juce_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/JucePch.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM kv_juce_pch)
endfunction()
