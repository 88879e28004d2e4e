# JUCE compiled once into one static library that every plug-in, test and tool links.
# The module sources are linked PRIVATE so that no consumer compiles them again; their
# include directories and compile definitions are re-exported as usage requirements.

set(KV_JUCE_DEFINITIONS
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_PLUGINHOST_VST3=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Release builds keep JUCE's assertions and leak checks as log lines, so the tests (which
# fail on "JUCE Assertion failure" and "Leaked objects detected") see them.
option(KV_JUCE_CHECKS "Log JUCE assertions and leaks in every build" ON)
if(KV_JUCE_CHECKS)
  list(APPEND KV_JUCE_DEFINITIONS JUCE_LOG_ASSERTIONS=1 JUCE_CHECK_MEMORY_LEAKS=1)
endif()

add_library(kv_juce STATIC)
target_link_libraries(kv_juce PRIVATE
  juce::juce_audio_processors
  juce::juce_audio_formats
  juce::juce_gui_extra
  juce::juce_cryptography
  juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(kv_juce PUBLIC ${KV_JUCE_DEFINITIONS})
set_target_properties(kv_juce PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# Re-export what the modules need at the call site (headers, module-available flags).
set_property(TARGET kv_juce APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  "$<TARGET_PROPERTY:kv_juce,INCLUDE_DIRECTORIES>")
set_property(TARGET kv_juce APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
  "$<TARGET_PROPERTY:kv_juce,COMPILE_DEFINITIONS>")
target_compile_features(kv_juce PUBLIC cxx_std_17)

# The version-2 plug-in format. JUCE's wrapper includes pluginterfaces/vst2.x/aeffect.h from
# an SDK that is no longer distributed; FST (Debian's fst-dev, GPL-3+) is a compatible header
# written without it. JUCE gets a folder whose pluginterfaces/vst2.x is a link to FST's.
find_path(KV_FST_INCLUDE_DIR pluginterfaces/fst/fst.h)
if(NOT KV_FST_INCLUDE_DIR)
  message(FATAL_ERROR "pluginterfaces/fst/fst.h not found: install the fst-dev package")
endif()
set(KV_FST_SDK_DIR ${CMAKE_BINARY_DIR}/fst-sdk)
file(MAKE_DIRECTORY ${KV_FST_SDK_DIR}/pluginterfaces)
file(CREATE_LINK ${KV_FST_INCLUDE_DIR}/pluginterfaces/fst ${KV_FST_SDK_DIR}/pluginterfaces/vst2.x SYMBOLIC)
juce_set_vst2_sdk_path(${KV_FST_SDK_DIR})
