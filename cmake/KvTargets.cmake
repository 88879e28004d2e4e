# Warnings for our own targets (JUCE's own flags stay off kv_juce).
set(KV_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter -Woverloaded-virtual)

function(kv_target_warnings target)
  target_compile_options(${target} PRIVATE ${KV_WARNING_FLAGS})
endfunction()

# One call defines a product plug-in: kv_add_plugin(<target> PRODUCT_NAME <name>
#   PLUGIN_CODE <code> VERSION <x.yy> CATEGORY <words...> SOURCES <files...> [LIBS <libs...>])
# CATEGORY lists the VST3 category words: "Fx Dynamics EQ" gives "Fx|Dynamics|EQ".
# It builds the product in both formats made here: <target>_VST3 (a .vst3 bundle) and
# <target>_VST (a version-2 module over the FST header, lib<name>.so).
# The plug-in's shared code compiles only its own sources plus the format wrappers;
# JUCE and the framework come from their static libraries.
# PRODUCT marks one of the shipped products: its modules are installed into ~/.vst3 and
# ~/.vst. Every module, product or not, is listed for the loader tests (kv_write_plugin_list).
function(kv_add_plugin target)
  cmake_parse_arguments(KV "PRODUCT" "PRODUCT_NAME;PLUGIN_CODE;VERSION" "CATEGORY;SOURCES;LIBS" ${ARGN})
  juce_add_plugin(${target}
    PRODUCT_NAME "${KV_PRODUCT_NAME}"
    COMPANY_NAME "Korvane"
    PLUGIN_MANUFACTURER_CODE Kvrn
    PLUGIN_CODE ${KV_PLUGIN_CODE}
    VERSION ${KV_VERSION}
    FORMATS VST3 VST
    VST3_CATEGORIES ${KV_CATEGORY}
    DESCRIPTION "${KV_PRODUCT_NAME}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)
  target_sources(${target} PRIVATE ${KV_SOURCES})
  target_link_libraries(${target} PRIVATE kv_framework ${KV_LIBS})
  kv_target_warnings(${target})
  foreach(format VST3 VST)
    # Internal references bind inside the module, whatever else the host has loaded.
    target_link_options(${target}_${format} PRIVATE -Wl,-Bsymbolic)
    if(KV_SANITIZE)
      # A sanitized module takes the sanitizer runtime from the (sanitized) host that loads it.
      target_link_options(${target}_${format} PRIVATE -Wl,-z,undefs)
    endif()
  endforeach()
  # FST marks the opcodes it has not identified yet as deprecated and keeps its open
  # questions as #warning lines; JUCE's wrapper names some of those opcodes.
  target_compile_options(${target}_VST PRIVATE -Wno-deprecated-declarations -Wno-cpp)
  set_target_properties(${target} PROPERTIES
    KV_PRODUCT_NAME "${KV_PRODUCT_NAME}" KV_PLUGIN_CODE "${KV_PLUGIN_CODE}" KV_VERSION "${KV_VERSION}")
  set_property(GLOBAL APPEND PROPERTY KV_PLUGIN_TARGETS ${target})
  if(KV_PRODUCT)
    set_property(GLOBAL APPEND PROPERTY KV_PRODUCT_PLUGIN_TARGETS ${target})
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

# The built module of one format target (<target>_VST3: the .vst3 bundle; <target>_VST: the
# version-2 module file).
function(kv_plugin_artefact format_target out_var)
  set(${out_var} "$<TARGET_GENEX_EVAL:${format_target},$<TARGET_PROPERTY:${format_target},JUCE_PLUGIN_ARTEFACT_FILE>>" PARENT_SCOPE)
endfunction()

# Writes every module made by kv_add_plugin so far into <file>, one line per plug-in with
# tab-separated fields: product name, plug-in code, version, version-2 module, VST3 bundle.
# Tests that read it cover a product the day its kv_add_plugin call lands. The list's
# targets go into <targets_var> so the reader can depend on them.
function(kv_write_plugin_list file targets_var)
  get_property(plugins GLOBAL PROPERTY KV_PLUGIN_TARGETS)
  set(lines "")
  set(targets)
  foreach(t IN LISTS plugins)
    get_target_property(name ${t} KV_PRODUCT_NAME)
    get_target_property(code ${t} KV_PLUGIN_CODE)
    get_target_property(version ${t} KV_VERSION)
    kv_plugin_artefact(${t}_VST vst)
    kv_plugin_artefact(${t}_VST3 vst3)
    string(APPEND lines "${name}\t${code}\t${version}\t${vst}\t${vst3}\n")
    list(APPEND targets ${t}_VST ${t}_VST3)
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${lines}")
  set(${targets_var} ${targets} PARENT_SCOPE)
endfunction()

# kv_install_plugins copies every product's modules into ~/.vst3 and ~/.vst, where Linux
# hosts look (read at build time, so the HOME of whoever runs the build), and each product's
# common data into the machine's application-data folder ($KV_COMMON_DATA_DIR when set, else
# /opt). The products go to the install script as a file, one line per product (name, VST3
# bundle, version-2 module, tab-separated): a list on its command line would be split into
# separate arguments. demo-plugin.txt names the module the main job renders through.
function(kv_add_install_targets)
  get_property(products GLOBAL PROPERTY KV_PRODUCT_PLUGIN_TARGETS)
  set(lines "")
  set(targets)
  foreach(t IN LISTS products)
    get_target_property(name ${t} KV_PRODUCT_NAME)
    kv_plugin_artefact(${t}_VST3 bundle)
    kv_plugin_artefact(${t}_VST module)
    string(APPEND lines "${name}\t${bundle}\t${module}\n")
    list(APPEND targets ${t}_VST3 ${t}_VST)
  endforeach()
  set(manifest ${CMAKE_BINARY_DIR}/install-products.txt)
  file(GENERATE OUTPUT ${manifest} CONTENT "${lines}")
  add_custom_target(kv_install_plugins
    COMMAND ${CMAKE_COMMAND} -DPRODUCTS=${manifest} -DCOMMON_DATA=${KV_COMMON_DATA_BUILD_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/InstallPlugins.cmake
    VERBATIM)
  get_property(data_targets GLOBAL PROPERTY KV_COMMON_DATA_TARGETS)
  if(data_targets)
    add_dependencies(kv_install_plugins ${data_targets})
  endif()
  if(targets)
    add_dependencies(kv_install_plugins ${targets})
    list(GET products 0 demo)
    set(demo ${demo}_VST3)
  elseif(TARGET KvTestProduct_VST3)
    set(demo KvTestProduct_VST3) # until a product exists, the test product
  endif()
  if(demo)
    kv_vst3_bundle_path(${demo} demo_bundle)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/demo-plugin.txt CONTENT "${demo_bundle}")
  endif()
endfunction()
