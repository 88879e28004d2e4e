# Warnings for our own targets (JUCE's own flags stay off kv_juce).
set(KV_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter -Woverloaded-virtual)

function(kv_target_warnings target)
  target_compile_options(${target} PRIVATE ${KV_WARNING_FLAGS})
endfunction()

# One call defines a product plug-in: kv_add_plugin(<target> PRODUCT_NAME <name>
#   PLUGIN_CODE <code> VERSION <x.yy> CATEGORY <words...> SOURCES <files...> [LIBS <libs...>])
# CATEGORY lists the VST3 category words: "Fx Dynamics EQ" gives "Fx|Dynamics|EQ".
# The plug-in's shared code compiles only its own sources plus the format wrapper;
# JUCE and the framework come from their static libraries.
# PRODUCT marks one of the shipped products: its module is installed into ~/.vst3.
function(kv_add_plugin target)
  cmake_parse_arguments(KV "PRODUCT" "PRODUCT_NAME;PLUGIN_CODE;VERSION" "CATEGORY;SOURCES;LIBS" ${ARGN})
  juce_add_plugin(${target}
    PRODUCT_NAME "${KV_PRODUCT_NAME}"
    COMPANY_NAME "Korvane"
    PLUGIN_MANUFACTURER_CODE Kvrn
    PLUGIN_CODE ${KV_PLUGIN_CODE}
    VERSION ${KV_VERSION}
    FORMATS VST3
    VST3_CATEGORIES ${KV_CATEGORY}
    DESCRIPTION "${KV_PRODUCT_NAME}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)
  target_sources(${target} PRIVATE ${KV_SOURCES})
  target_link_libraries(${target} PRIVATE kv_framework ${KV_LIBS})
  kv_target_warnings(${target})
  # Internal references bind inside the module, whatever else the host has loaded.
  target_link_options(${target}_VST3 PRIVATE -Wl,-Bsymbolic)
  if(KV_SANITIZE)
    # A sanitized module takes the sanitizer runtime from the (sanitized) host that loads it.
    target_link_options(${target}_VST3 PRIVATE -Wl,-z,undefs)
  endif()
  if(KV_PRODUCT)
    set_property(GLOBAL APPEND PROPERTY KV_PRODUCT_VST3_TARGETS ${target}_VST3)
  endif()
endfunction()

function(kv_vst3_bundle_path target out_var)
  set(${out_var} "$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},JUCE_PLUGIN_ARTEFACT_FILE>>" PARENT_SCOPE)
endfunction()

# Machine-wide product data made by the build (tube tables, …): a target that writes below
# ${KV_COMMON_DATA_BUILD_DIR}, laid out as the common application-data folder is.
set(KV_COMMON_DATA_BUILD_DIR "${CMAKE_BINARY_DIR}/common-data" CACHE INTERNAL "")
function(kv_add_common_data target)
  set_property(GLOBAL APPEND PROPERTY KV_COMMON_DATA_TARGETS ${target})
endfunction()

# kv_install_vst3 copies every product module into ~/.vst3 (read at build time, so the HOME
# of whoever runs the build) and the common data into the machine's application-data folder
# ($KV_COMMON_DATA_DIR when set, else /opt); demo-plugin.txt names the module the main job
# renders through.
function(kv_add_install_targets)
  get_property(targets GLOBAL PROPERTY KV_PRODUCT_VST3_TARGETS)
  set(bundles)
  foreach(t IN LISTS targets)
    kv_vst3_bundle_path(${t} bundle)
    list(APPEND bundles "${bundle}")
  endforeach()
  add_custom_target(kv_install_vst3
    COMMAND ${CMAKE_COMMAND} "-DBUNDLES=${bundles}" "-DCOMMON_DATA=${KV_COMMON_DATA_BUILD_DIR}"
            -P ${PROJECT_SOURCE_DIR}/cmake/InstallVst3.cmake
    COMMAND_EXPAND_LISTS
    VERBATIM)
  get_property(data_targets GLOBAL PROPERTY KV_COMMON_DATA_TARGETS)
  if(data_targets)
    add_dependencies(kv_install_vst3 ${data_targets})
  endif()
  if(targets)
    add_dependencies(kv_install_vst3 ${targets})
    list(GET targets 0 demo)
  elseif(TARGET KvTestProduct_VST3)
    set(demo KvTestProduct_VST3) # until a product exists, the test product
  endif()
  if(demo)
    kv_vst3_bundle_path(${demo} demo_bundle)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/demo-plugin.txt CONTENT "${demo_bundle}")
  endif()
endfunction()
