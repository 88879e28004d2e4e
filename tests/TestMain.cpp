// Shared test main: every test process gets its own temporary HOME, so preferences,
// logs and presets never touch a real user's files, and JUCE's message manager exists.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // Only window tests (run under an X server of their own, scripts/with-xvfb.sh) see a
    // display: another test must not reach whatever server the machine has, which may be a
    // window test's and go away with it. Without DISPLAY, JUCE would try ":0.0"; no server
    // listens on this one.
    if (std::getenv ("KV_WINDOW_TEST") == nullptr)
        setenv ("DISPLAY", ":65000", 1);

    char homeTemplate[] = "/tmp/kvtest-home-XXXXXX";
    if (const char* home = mkdtemp (homeTemplate))
        setenv ("HOME", home, 1);

    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
        if (std::getenv ("KV_KEEP_TEST_HOME") == nullptr)
            juce::File (homeTemplate).deleteRecursively();
    }
    return result;
}
