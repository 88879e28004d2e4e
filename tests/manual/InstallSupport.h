#pragma once
// The manual tests that check where the install step puts files: the step run as the build
// runs it (the test target defines KV_CMAKE_COMMAND, KV_INSTALL_PRODUCTS,
// KV_COMMON_DATA_BUILD_DIR and KV_INSTALL_SCRIPT).

#include <juce_core/juce_core.h>

/** The install step's script, as the kv_install_plugins target runs it, into this test's HOME
    and the data folder KV_COMMON_DATA_DIR names. */
inline bool installProducts (juce::String& output)
{
    juce::ChildProcess install;
    if (! install.start (juce::StringArray { KV_CMAKE_COMMAND, "-DPRODUCTS=" KV_INSTALL_PRODUCTS,
                                             "-DCOMMON_DATA=" KV_COMMON_DATA_BUILD_DIR, "-P", KV_INSTALL_SCRIPT }))
        return false;
    output = install.readAllProcessOutput();
    return install.getExitCode() == 0;
}
