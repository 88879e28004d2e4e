// The processor's typed preferences (defaults, read rules, unchanged stores, persistence and
// damaged files), the spectrum settings derived from them, the choice lists, and the
// product's identity texts and file places.

#include "KvLog.h"
#include "KvProcessor.h"
#include "KvProductDescription.h"
#include "KvProductIdentity.h"
#include "SpectParams.h"
#include "TestSupport.h"
#include "TpProcessor.h"
#include "TpTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <vector>

namespace
{
// The expected paths and descriptions further down spell this name out as "Kv Test", so renaming
// the test product means changing them too.
const char* const product = TpProcessor::productInfo.productName;

using kvtest::makeProcessor;

/** The preferences as a fresh reader of the file sees them. */
juce::String storedValue (const juce::String& key)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A new object loads the file from disk, so a value that an instance still holds only in
    // memory is not seen here.
    juce::PropertiesFile props (kvtest::prefsFileOf (product), options);
    // The marker keeps a key that is absent apart from one that is stored with an empty text.
    return props.containsKey (key) ? props.getValue (key) : juce::String ("<missing>");
}

juce::File homeFolder()
{
    // Taken from the environment, so that the expected paths do not come from the helpers being
    // tested.
    return juce::File (juce::String (std::getenv ("HOME")));
}

class KvPreferencesTest : public testing::Test
{
protected:
    // Remembered before the test runs, so that TearDown deletes a log the test caused but leaves
    // one that was there already.
    void SetUp() override { logExisted = kvtest::logFileOf (product).exists(); }

    void TearDown() override
    {
        // A log started by a stored LogLevel is not left for tests that read the log.
        if (! logExisted)
            kvtest::logFileOf (product).deleteFile();
        // A stored LogLevel starts the module-wide logger; its state must not reach the next test.
        kvtest::restoreLoggerSettings();
        // One test puts a folder where the file belongs, and left there it would keep later tests
        // from writing preferences. An ordinary file does stay, so a test that depends on the
        // contents has to write them first.
        const juce::File prefs = kvtest::prefsFileOf (product);
        if (prefs.isDirectory())
            prefs.deleteRecursively();
    }

    bool logExisted = false;
};

using IntGetter = int (KvProcessor::*)();
using BoolGetter = bool (KvProcessor::*)();

/** A key stored as text and what its getter makes of it. */
template <typename T>
struct StoredCase
{
    const char* key;
    const char* stored;
    // A pointer to a member function, so one table can mix keys and getters as long as they share
    // the result type.
    T (KvProcessor::*getter)();
    T expected;
};

/** Each case alone in the preferences file, read by a new instance. */
template <typename T>
void expectStoredValuesReadAs (const std::vector<StoredCase<T>>& cases)
{
    for (const auto& k : cases)
    {
        kvtest::writePrefs (product, { { k.key, k.stored } });
        // Preferences are read when an instance starts, so a processor kept from the case before
        // would not see the newly written file.
        auto p = makeProcessor();
        EXPECT_EQ (((*p).*k.getter)(), k.expected) << k.key << " stored as '" << k.stored << "'";
    }
}
} // namespace

//==============================================================================
// Reading

TEST_F (KvPreferencesTest, ANewUserStartsWithTheDefaults)
{
    // Four ways in which a key can be absent. They must all lead to the same defaults, whether the
    // folder, the file, its contents or just the key is missing.
    const std::vector<std::pair<const char*, std::function<void()>>> starts {
        { "no folder", [] { kvtest::prefsFileOf (product).getParentDirectory().deleteRecursively(); } },
        { "empty file", [] { kvtest::writePrefs (product, {}); } },
        { "zero-byte file",
          []
          {
              // The folder is made here too, so this case does not rely on an earlier one having
              // left it behind.
              kvtest::prefsFileOf (product).getParentDirectory().createDirectory();
              kvtest::prefsFileOf (product).replaceWithText ("");
          } },
        { "only other keys", [] { kvtest::writePrefs (product, { { "EqViewRange", "24" } }); } },
    };
    for (const auto& [what, prepare] : starts)
    {
        prepare();
        auto p = makeProcessor();
        EXPECT_EQ (p->getMeterUpdateMsec(), 50) << what;
        EXPECT_EQ (p->getKnobDragMode(), 2) << what;
        EXPECT_EQ (p->getInterfaceScale(), 100) << what;
        EXPECT_TRUE (p->getDynamicLatencyUpdate()) << what;
        EXPECT_EQ (p->getLogLevelPref(), 0) << what;
        // The logger is shared by the whole module, so this holds only if earlier tests have put
        // its level back, which TearDown does.
        EXPECT_EQ (logGetLevel(), 0) << what;
        EXPECT_FALSE (p->getOverwritePresets()) << what;
        // For an unknown key the caller's fallback comes back as it is, without any limits.
        EXPECT_EQ (p->getIntPref ("Unknown", 17), 17) << what;
        EXPECT_TRUE (p->getBoolPref ("Unknown", true)) << what;
    }
}

TEST_F (KvPreferencesTest, StoredIntegersAreReadWithEachKeysRule)
{
    const IntGetter meter = &KvProcessor::getMeterUpdateMsec;
    const IntGetter drag = &KvProcessor::getKnobDragMode;
    // This key is not clamped like the others: 0 and below become 100, while any positive number
    // in the table, from 1 to 1000, passes unchanged.
    const IntGetter scale = &KvProcessor::getInterfaceScale;
    const IntGetter level = &KvProcessor::getLogLevelPref;
    // A word reads as the integer 0 and then meets the rule of its key: "abc" gives 20 for the
    // meter (limits 20 to 500), 0 for the knob mode (limits 0 to 3) and 100 for the scale. The
    // defaults 50 and 2 apply when the key is absent, not when its text is unusable.
    const std::vector<StoredCase<int>> cases {
        { "MeterUpdateMsec", "5", meter, 20 },
        { "MeterUpdateMsec", "1000", meter, 500 },
        { "MeterUpdateMsec", "25", meter, 25 },
        { "MeterUpdateMsec", "20", meter, 20 },
        { "MeterUpdateMsec", "500", meter, 500 },
        { "MeterUpdateMsec", "-7", meter, 20 },
        { "MeterUpdateMsec", "abc", meter, 20 },
        { "KnobDragMode", "7", drag, 3 },
        { "KnobDragMode", "-1", drag, 0 },
        { "KnobDragMode", "0", drag, 0 },
        { "KnobDragMode", "3", drag, 3 },
        { "KnobDragMode", "abc", drag, 0 },
        { "InterfaceScale", "0", scale, 100 },
        { "InterfaceScale", "-5", scale, 100 },
        { "InterfaceScale", "1", scale, 1 },
        { "InterfaceScale", "150", scale, 150 },
        { "InterfaceScale", "1000", scale, 1000 },
        { "InterfaceScale", "abc", scale, 100 },
        { "LogLevel", "9", level, 5 },
        { "LogLevel", "-3", level, 0 },
        { "LogLevel", "4", level, 4 },
    };
    expectStoredValuesReadAs (cases);
}

TEST_F (KvPreferencesTest, StoredBooleansAreIntegersThatAreNotZero)
{
    const BoolGetter latency = &KvProcessor::getDynamicLatencyUpdate;
    const BoolGetter overwrite = &KvProcessor::getOverwritePresets;
    // The text goes through the same integer reading, so 2 and -1 count as true and a word as
    // false. DynamicLatencyUpdate therefore reads "abc" as false, although it is true when the key
    // is absent.
    const std::vector<StoredCase<bool>> cases {
        { "DynamicLatencyUpdate", "0", latency, false },
        { "DynamicLatencyUpdate", "1", latency, true },
        { "DynamicLatencyUpdate", "2", latency, true },
        { "DynamicLatencyUpdate", "abc", latency, false },
        { "OverwritePresets", "1", overwrite, true },
        { "OverwritePresets", "0", overwrite, false },
        { "OverwritePresets", "-1", overwrite, true },
        { "OverwritePresets", "true", overwrite, false }, // a word is no integer
    };
    expectStoredValuesReadAs (cases);
}

TEST_F (KvPreferencesTest, SpectrumSettingsRoundTheLengthUpToAPowerOfTwo)
{
    struct Case
    {
        const char* fftLen; // null: not stored
        const char* stepDiv;
        int expectedLen;
        int expectedStepDiv;
    };
    // A power of two stays as it is, 8192 for example, while 8193 goes up to 16384. Anything below
    // 1, and a word, becomes 1. For 2000000000 the next power, 2^31, does not fit an int, so the
    // result stops at 2^30 = 1073741824, below the length asked for.
    const std::vector<Case> cases {
        { nullptr, nullptr, 8192, 2 },
        { "5000", nullptr, 8192, 2 },
        { "8192", nullptr, 8192, 2 },
        { "8193", nullptr, 16384, 2 },
        { "1", nullptr, 1, 2 },
        { "0", nullptr, 1, 2 },
        { "-8", nullptr, 1, 2 },
        { "abc", nullptr, 1, 2 },
        { "3", nullptr, 4, 2 },
        { "2000000000", nullptr, 1073741824, 2 },
        { nullptr, "4", 8192, 4 },
        { nullptr, "0", 8192, 0 },  // no limit on the divisor
        { nullptr, "-3", 8192, -3 },
    };
    for (const auto& k : cases)
    {
        std::map<juce::String, juce::String> stored;
        // A null leaves the key out of the file and so tests the default, which is a different
        // case from a stored "0".
        if (k.fftLen != nullptr)
            stored["FFTLen"] = k.fftLen;
        if (k.stepDiv != nullptr)
            stored["FFTStepDiv"] = k.stepDiv;
        kvtest::writePrefs (product, stored);
        auto p = makeProcessor();

        SpectParams out;
        // These four fields start with values that differ from the expected ones, so the checks
        // below fail if getSpectParams leaves one of them untouched.
        out.winType = 0;
        out.holdMax = true;
        out.sumToMono = false;
        out.divideByWinLen = true;
        SpectParams& result = p->getSpectParams (out);
        const std::string what = std::string ("FFTLen ") + (k.fftLen != nullptr ? k.fftLen : "-") + ", FFTStepDiv "
                                 + (k.stepDiv != nullptr ? k.stepDiv : "-");
        // The caller's own object is filled and handed back, so the returned reference lives no
        // longer than the argument.
        EXPECT_EQ (&result, &out) << what;
        EXPECT_EQ (out.fftLen, k.expectedLen) << what;
        // The window is given the rounded length too, not the one that was stored: "5000" makes
        // both 8192.
        EXPECT_EQ (out.winLen, k.expectedLen) << what;
        EXPECT_EQ (out.stepDiv, k.expectedStepDiv) << what;
        EXPECT_EQ (out.winType, 2) << what; // Hann
        EXPECT_FALSE (out.holdMax) << what;
        EXPECT_TRUE (out.sumToMono) << what;
        EXPECT_FALSE (out.divideByWinLen) << what;
    }
}

TEST_F (KvPreferencesTest, WithoutAPreferencesFileGettersAnswerDefaultsAndSettersDoNothing)
{
    TpProcessor p; // not started: no file is open
    // Without this the test would prove nothing: the getters and setters below are meant to meet a
    // null preferences pointer.
    ASSERT_EQ (p.getPrefs(), nullptr);
    p.setMeterUpdateMsec (100);
    p.setOverwritePresets (true);
    // The 100 set above was dropped and not kept in memory, so the default comes back.
    EXPECT_EQ (p.getMeterUpdateMsec(), 50);
    EXPECT_FALSE (p.getOverwritePresets());
    EXPECT_EQ (p.getIntPref ("Anything", -4), -4);
}

//==============================================================================
// Writing

TEST_F (KvPreferencesTest, SettersStoreTheirArgumentUnchangedAndTheFileHoldsItAfterTheInstance)
{
    struct Case
    {
        const char* key;
        std::function<void (KvProcessor&)> set;
        // Booleans are turned into integers here, so that one table can serve both kinds of
        // setting.
        std::function<int (KvProcessor&)> get;
        const char* stored;
        int readBack;
    };
    // Stored and read-back values differ on purpose. The setters write what they are given and the
    // limits are applied on reading, so setting 5 stores "5" but the getter answers 20, and a
    // scale of 0 reads as 100.
    const std::vector<Case> cases {
        { "MeterUpdateMsec", [] (KvProcessor& p) { p.setMeterUpdateMsec (5); },
          [] (KvProcessor& p) { return p.getMeterUpdateMsec(); }, "5", 20 },
        { "KnobDragMode", [] (KvProcessor& p) { p.setKnobDragMode (7); },
          [] (KvProcessor& p) { return p.getKnobDragMode(); }, "7", 3 },
        { "InterfaceScale", [] (KvProcessor& p) { p.setInterfaceScale (0); },
          [] (KvProcessor& p) { return p.getInterfaceScale(); }, "0", 100 },
        { "LogLevel", [] (KvProcessor& p) { p.setLogLevelPref (-2); },
          [] (KvProcessor& p) { return p.getLogLevelPref(); }, "-2", 0 },
        { "DynamicLatencyUpdate", [] (KvProcessor& p) { p.setDynamicLatencyUpdate (false); },
          [] (KvProcessor& p) { return (int) p.getDynamicLatencyUpdate(); }, "0", 0 },
        { "OverwritePresets", [] (KvProcessor& p) { p.setOverwritePresets (true); },
          [] (KvProcessor& p) { return (int) p.getOverwritePresets(); }, "1", 1 },
        { "Custom", [] (KvProcessor& p) { p.setIntPref ("Custom", 123456); },
          [] (KvProcessor& p) { return p.getIntPref ("Custom", 0); }, "123456", 123456 },
    };

    kvtest::writePrefs (product, {});
    {
        auto p = makeProcessor();
        // All cases go through one instance, so the file must end up holding every key together
        // and no setter may disturb the value of another.
        for (const auto& k : cases)
        {
            k.set (*p);
            // This looks at the raw text in the open preferences, while the next check goes
            // through the getter and its limits.
            EXPECT_EQ (p->getPrefs()->getValue (k.key), k.stored) << k.key;
            EXPECT_EQ (k.get (*p), k.readBack) << k.key;
        }
        // The save is delayed: nothing reaches the file while the instance is busy.
        EXPECT_EQ (storedValue ("MeterUpdateMsec"), "<missing>");
    }
    // Leaving the block destroyed the instance, and that is what wrote the values to disk.
    for (const auto& k : cases)
        EXPECT_EQ (storedValue (k.key), k.stored) << k.key;

    auto next = makeProcessor();
    // The limits apply again on every read, so a new instance answers the same as the first
    // although the file holds the unlimited numbers.
    for (const auto& k : cases)
        EXPECT_EQ (k.get (*next), k.readBack) << k.key;
}

TEST_F (KvPreferencesTest, InstancesReadTheFileOnlyAtStartAndTheLastSaveWins)
{
    kvtest::writePrefs (product, {});
    auto a = makeProcessor();
    // Both instances start from the same empty file and from then on keep their own copy of the
    // values.
    auto b = makeProcessor();
    a->setInterfaceScale (150);
    EXPECT_EQ (b->getInterfaceScale(), 100);
    // Gives b a change of its own, still unsaved, so that it has something to write when it is
    // destroyed later.
    b->setKnobDragMode (1);

    a.reset(); // saves 150
    EXPECT_EQ (storedValue ("InterfaceScale"), "150");
    EXPECT_EQ (b->getInterfaceScale(), 100); // b does not read the file again
    {
        auto c = makeProcessor();
        EXPECT_EQ (c->getInterfaceScale(), 150);
        // b's value of 1 is still in b's memory, so c gets the default 2. c changes nothing and is
        // gone before b saves.
        EXPECT_EQ (c->getKnobDragMode(), 2);
    }

    b.reset(); // writes all of b's values, which never held a size
    EXPECT_EQ (storedValue ("KnobDragMode"), "1");
    EXPECT_EQ (storedValue ("InterfaceScale"), "<missing>");
    auto d = makeProcessor();
    // The 150 that a saved is lost, because b wrote its whole set over it. Code that needs a
    // setting shared between running instances cannot rely on this file.
    EXPECT_EQ (d->getInterfaceScale(), 100);
    EXPECT_EQ (d->getKnobDragMode(), 1);
}

TEST_F (KvPreferencesTest, ADamagedFileReadsAsEmptyAndIsReplacedByTheNextSave)
{
    static const char junk[] = "\x00\xff\x13junk\x00\x01\x02\x7f<<>>";
    // The junk holds zero bytes, at which a plain C string would end, so its length is passed as
    // well; the minus one leaves out the terminator. The two XML cases carry a well-formed
    // KnobDragMode of 0, so that a partial read would show.
    const std::vector<std::pair<const char*, std::string>> damaged {
        { "binary junk", std::string (junk, sizeof (junk) - 1) },
        { "cut-off XML", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n <VALUE name=\"KnobDragMode\" val=\"0\"/>\n <VAL" },
        { "another root element",
          "<?xml version=\"1.0\"?>\n<SETTINGS><VALUE name=\"KnobDragMode\" val=\"0\"/></SETTINGS>\n" },
    };
    for (const auto& [what, bytes] : damaged)
    {
        const juce::File file = kvtest::prefsFileOf (product);
        file.getParentDirectory().createDirectory();
        // An assertion, because with no damaged file on disk the checks below would pass for the
        // wrong reason.
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << what;
        {
            auto p = makeProcessor();
            // The default 2 shows that the 0 in the cut-off file and under the foreign root
            // element was not picked up.
            EXPECT_EQ (p->getKnobDragMode(), 2) << what;
            EXPECT_EQ (p->getMeterUpdateMsec(), 50) << what;
            EXPECT_EQ (p->getLogLevelPref(), 0) << what;
            // Bad preferences must not keep the effect from being made.
            ASSERT_NE (p->getEffect(), nullptr) << what;
            // A changed value gives the instance a reason to save, and the save at the end of the
            // block replaces the damaged file.
            p->setMeterUpdateMsec (100);
        }
        auto next = makeProcessor();
        EXPECT_EQ (next->getMeterUpdateMsec(), 100) << what;
        // Still the default after the save, so the 0 from the damaged file was not carried over
        // into the new one.
        EXPECT_EQ (next->getKnobDragMode(), 2) << what;
    }
}

TEST_F (KvPreferencesTest, AFolderWhereTheFileShouldBeGivesDefaultsAndNoCrash)
{
    const juce::File file = kvtest::prefsFileOf (product);
    // An earlier test may have left an ordinary file here, and the folder cannot be created while
    // that exists.
    file.deleteRecursively();
    ASSERT_TRUE (file.createDirectory());
    {
        auto p = makeProcessor();
        EXPECT_EQ (p->getInterfaceScale(), 100);
        EXPECT_EQ (p->getKnobDragMode(), 2);
        p->setInterfaceScale (125); // cannot be saved; kept in memory
        EXPECT_EQ (p->getInterfaceScale(), 125);
    }
    // The instance has been destroyed by now, and its attempt to save has not replaced or removed
    // the folder. TearDown clears it away.
    EXPECT_TRUE (file.isDirectory());
}

//==============================================================================
// Choice lists

TEST (KvChoiceListTest, ValuesAndNamesPairUpInOrder)
{
    struct List
    {
        const char* setting;
        juce::Array<juce::var> values;
        juce::StringArray names;
        std::vector<int> expectedValues;
        juce::StringArray expectedNames;
    };
    // The values are written out here, so a changed order or number of entries in either list
    // shows up: a name belongs to the value at the same position, for example "Vertical" to mode
    // 2.
    const std::vector<List> lists {
        { "MeterUpdateMsec", makeMeterUpdateMsecValues(), makeMeterUpdateMsecNames(), { 25, 50, 100, 250, 500 },
          { "25 msec", "50 msec", "100 msec", "250 msec", "500 msec" } },
        { "LogLevel", makeLogLevelValues(), makeLogLevelNames(), { 0, 1, 2, 3, 4, 5 },
          { "None", "Critical", "Error", "Info", "Debug", "Detailed" } },
        { "KnobDragMode", makeKnobDragModeValues(), makeKnobDragModeNames(), { 0, 1, 2, 3 },
          { "Circular", "Horizontal", "Vertical", "Horizontal & Vertical" } },
    };
    for (const auto& l : lists)
    {
        // The loop below indexes the expected values by position, so a difference in size has to
        // stop the test first.
        ASSERT_EQ (l.values.size(), (int) l.expectedValues.size()) << l.setting;
        for (int i = 0; i < l.values.size(); ++i)
        {
            // The cast in the next check would also turn a number held as text into an integer, so
            // the type is checked separately.
            EXPECT_TRUE (l.values[i].isInt()) << l.setting << " " << i;
            EXPECT_EQ ((int) l.values[i], l.expectedValues[(size_t) i]) << l.setting << " " << i;
        }
        EXPECT_EQ (l.names, l.expectedNames) << l.setting;
    }
}

TEST_F (KvPreferencesTest, InterfaceScaleChoicesAndTheMeterChoicesReadBackAsOffered)
{
    kvtest::writePrefs (product, {});
    auto p = makeProcessor();
    EXPECT_EQ (p->getInterfaceScaleChoices(), (juce::Array<int> { 50, 67, 75, 80, 90, 100, 110, 125, 150, 200 }));

    // Every offered entry survives the getter's limits, the smallest one included.
    for (const auto& v : makeMeterUpdateMsecValues())
    {
        // The choices run from 25 to 500 and the getter keeps 20 to 500, so a new entry below 20
        // or above 500 would be offered but read back as something else.
        p->setMeterUpdateMsec ((int) v);
        EXPECT_EQ (p->getMeterUpdateMsec(), (int) v);
    }
    // All the scales offered are above zero, so none of them meets the rule that turns 0 and below
    // into 100.
    for (int scale : p->getInterfaceScaleChoices())
    {
        p->setInterfaceScale (scale);
        EXPECT_EQ (p->getInterfaceScale(), scale);
    }
    // The modes 0 to 3 fill the getter's limits exactly; a fifth mode would read back as 3 until
    // those limits are raised.
    for (const auto& v : makeKnobDragModeValues())
    {
        p->setKnobDragMode ((int) v);
        EXPECT_EQ (p->getKnobDragMode(), (int) v);
    }
}

//==============================================================================
// Product identity

TEST_F (KvPreferencesTest, ProductFilesLiveUnderTheMakerAndProductFolders)
{
    const juce::File user = homeFolder().getChildFile (".config").getChildFile ("Korvane").getChildFile ("Kv Test");
    // This expectation holds while KV_COMMON_DATA_DIR is not set, since that variable takes the
    // place of JUCE's folder.
    const juce::File common = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                                  .getChildFile ("Korvane")
                                  .getChildFile ("Kv Test");
    EXPECT_EQ (getUserProductFolder (product), user);
    EXPECT_EQ (getPrefsFile (product), user.getChildFile ("Kv Test Prefs.xml"));
    EXPECT_EQ (getLogFile (product), user.getChildFile ("Kv Test log.txt"));
    EXPECT_EQ (getCommonProductFolder (product), common);
    EXPECT_EQ (getGuiFile (product, "knob.png"), common.getChildFile ("gui").getChildFile ("knob.png"));
    EXPECT_EQ (getUserAppDataFile ("a.txt"), homeFolder().getChildFile (".config/a.txt"));
    // The second argument puts a folder of that name between the data folder and the file; without
    // it the file lies directly in the data folder.
    EXPECT_EQ (getUserAppDataFile ("a.txt", "Korvane"), homeFolder().getChildFile (".config/Korvane/a.txt"));
    EXPECT_EQ (getCommonAppDataFile ("b.txt"),
               juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("b.txt"));
    EXPECT_EQ (getLocalAppDataFolder(), homeFolder().getChildFile (".local/share"));
    EXPECT_EQ (getLocalAppDataMakerFolder(), homeFolder().getChildFile (".local/share/Korvane"));

    // A named machine folder replaces JUCE's for everything machine-wide; a relative name is
    // the working directory's, taken without JUCE's complaint about a relative path.
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    // An absolute path is taken as it is, "./" and "../" are resolved against the working
    // directory, and a leading "~" stands for the home folder.
    const std::vector<std::pair<const char*, juce::File>> named {
        { "/srv/kv-data", juce::File ("/srv/kv-data") },
        { "build/common-data", cwd.getChildFile ("build").getChildFile ("common-data") },
        { "./data", cwd.getChildFile ("data") },
        { "../data", cwd.getParentDirectory().getChildFile ("data") },
        { "~/kv-data", homeFolder().getChildFile ("kv-data") },
    };
    for (const auto& [value, folder] : named)
    {
        // The last argument lets each round overwrite the value of the one before. The helpers
        // have to read the variable at every call, since it changes between rounds in the same
        // process.
        setenv ("KV_COMMON_DATA_DIR", value, 1);
        // Made anew in each round, so the count checked at its end belongs to this value alone.
        kvtest::ScopedQuietJuceAssertions assertions;
        EXPECT_EQ (getCommonAppDataFolder().getFullPathName(), folder.getFullPathName()) << value;
        EXPECT_EQ (getCommonProductFolder (product).getFullPathName(),
                   folder.getChildFile ("Korvane").getChildFile ("Kv Test").getFullPathName())
            << value;
        EXPECT_EQ (getCommonAppDataFile ("b.txt").getFullPathName(), folder.getChildFile ("b.txt").getFullPathName())
            << value;
        EXPECT_EQ (assertions.getCount(), 0) << value;
    }
    // The environment belongs to the whole process, so a value left here would move the
    // machine-wide folder for later tests. The loop uses EXPECT and not ASSERT, so a failed check
    // does not skip this line.
    unsetenv ("KV_COMMON_DATA_DIR");
    EXPECT_EQ (getCommonProductFolder (product), common);

    // The processor keeps its settings in exactly that file, and the helpers themselves
    // create nothing.
    kvtest::prefsFileOf (product).getParentDirectory().deleteRecursively();
    {
        auto p = makeProcessor();
        EXPECT_EQ (p->getPrefs()->getFile().getFullPathName(), getPrefsFile (product).getFullPathName());
        EXPECT_EQ (p->getName(), juce::String ("Kv Test"));
        // Gives the instance a change to save when the block ends; the check for the file after
        // the block depends on that.
        p->setKnobDragMode (1);
    }
    EXPECT_TRUE (getPrefsFile (product).existsAsFile());
    // Asking for a path must leave the disk alone, so the folder named here does not come into
    // being.
    EXPECT_FALSE (getUserAppDataFile ("never", "Korvane Test Folder").getParentDirectory().exists());
}

TEST (KvProductIdentityTest, DescriptionNamesTheFormatOfTheWrapper)
{
    using W = juce::AudioProcessor::WrapperType;
    struct Case
    {
        W type;
        const char* format;
    };
    // The plain formats have names of their own; AudioUnit v3, Unity and LV2 share "unknown" with
    // the undefined type.
    const std::vector<Case> cases {
        { juce::AudioProcessor::wrapperType_Undefined, "unknown" },
        { juce::AudioProcessor::wrapperType_VST, "VST" },
        { juce::AudioProcessor::wrapperType_VST3, "VST3" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "AU" },
        { juce::AudioProcessor::wrapperType_AudioUnitv3, "unknown" },
        { juce::AudioProcessor::wrapperType_AAX, "AAX" }, // no AAX wrapper here to report AudioSuite
        { juce::AudioProcessor::wrapperType_Standalone, "Standalone" },
        { juce::AudioProcessor::wrapperType_Unity, "unknown" },
        { juce::AudioProcessor::wrapperType_LV2, "unknown" },
    };
    for (const auto& k : cases)
    {
        // The JUCE wrappers name the type of the next processor this way.
        juce::AudioProcessor::setTypeOfNextNewPlugin (k.type);
        TpProcessor p;
        // The constructor has taken the type by now. It is put back at once, or processors made by
        // later tests would report this format too.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_EQ (getWrapperFormatName (p), juce::String (k.format)) << k.format;
        // The description is read from a processor that was not started, so it must not need
        // init(). Its last part is fixed text, which ties this check to a 64-bit x86 build.
        EXPECT_EQ (getProductDescription (p), "Kv Test v7.01 " + juce::String (k.format) + " 64-bit x86");
    }
}

TEST (KvProductIdentityTest, VersionPrintsWithTwoDecimals)
{
    struct Case
    {
        int32_t version;
        const char* text;
    };
    // The last two digits go after the point and the rest before it: 12345 gives 123 and 45. The
    // fraction keeps its zeros, so 1 becomes v0.01 and 710 becomes v7.10.
    for (const Case& k : std::vector<Case> { { 701, "v7.01" }, { 710, "v7.10" }, { 700, "v7.00" }, { 1, "v0.01" },
                                             { 12345, "v123.45" } })
    {
        KvProductInfo info = TpProcessor::productInfo;
        info.productVersion = k.version;
        // No wrapper type is set here, so the format reads "unknown". That relies on the test
        // above having put the type back.
        TpProcessor p (new TpProcessorConfig(), info);
        EXPECT_EQ (getProductDescription (p), "Kv Test " + juce::String (k.text) + " unknown 64-bit x86") << k.version;
    }
}

TEST (KvProductIdentityTest, BuildDateHasTheCompilersDateAndTime)
{
    const std::string date = getBuildDate().toStdString();
    // The compiler's date pads a day below 10 with a space and not a zero, which is why the first
    // character of the day may be blank.
    const std::regex form ("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4} "
                           "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
    // The whole text has to match, so anything before the month or after the seconds fails as
    // well.
    EXPECT_TRUE (std::regex_match (date, form)) << "'" << date << "'";
}
