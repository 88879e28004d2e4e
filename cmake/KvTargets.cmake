# Warnings for our own targets (JUCE's own flags stay off kv_juce).
set(KV_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter -Woverloaded-virtual)

function(kv_target_warnings target)
  target_compile_options(${target} PRIVATE ${KV_WARNING_FLAGS})
endfunction()

# One call defines a product plug-in: kv_add_plugin(<target> PRODUCT_NAME <name>
#   PLUGIN_CODE <code> VERSION <x.yy> CATEGORY <cat> SOURCES <files...> [LIBS <libs...>])
# The plug-in's shared code compiles only its own sources plus the format wrapper;
# JUCE and the framework come from their static libraries.
function(kv_add_plugin target)
  cmake_parse_arguments(KV "" "PRODUCT_NAME;PLUGIN_CODE;VERSION;CATEGORY" "SOURCES;LIBS" ${ARGN})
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
endfunction()
