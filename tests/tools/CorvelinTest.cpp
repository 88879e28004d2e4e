// Corvelin, the SOFA converter: which set names it takes, what it writes from a measurement the
// project ships (read back through the panner's own user-set reader), and the program's
// command line as scripts and the window use it.

#include "HrtfSet.h"
#include "SofaConvert.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct TempFolder
{
    TempFolder()
        : path (fs::temp_directory_path()
                / ("corvelin-" + std::to_string (::getpid()) + "-" + std::to_string (counter++)))
    {
        fs::create_directories (path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all (path, ec);
    }
    static inline int counter = 0;
    fs::path path;
};

corvelin::Result convertInto (const fs::path& folder, const std::string& name, bool replace = false)
{
    corvelin::Options o;
    o.sofaPath = KV_LISTEN_SOFA;
    o.setName = name;
    o.hrtfFolder = folder.string();
    o.replace = replace;
    return corvelin::convert (o);
}

int countFiles (const fs::path& folder)
{
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator (folder))
        n += e.is_regular_file() ? 1 : 0;
    return n;
}

/** The stored index of the direction on the ring nearest to an elevation at an azimuth toward
    the listener's right. */
int32_t directionAt (const HrtfSet& set, int elevation, int rightAzimuth)
{
    int32_t index = 0;
    for (int32_t r = 0; r < set.info.numElev; ++r)
    {
        const int32_t n = set.info.numAzims[(size_t) r];
        if (set.info.elevAngles[(size_t) r] == elevation)
            return index + (int32_t) std::lround (rightAzimuth * n / 360.0) % n;
        index += n;
    }
    return -1;
}

double energy (const HrtfSet& set, int32_t direction, int ear)
{
    const int64_t at = set.blockOffset (direction) + ear * set.blockSize();
    double e = 0.0;
    for (int k = 0; k < set.info.numBCoeff; ++k)
        e += (double) set.coeffs[(size_t) (at + k)] * set.coeffs[(size_t) (at + k)];
    return e;
}

int runProgram (const juce::StringArray& arguments, juce::String* output = nullptr)
{
    juce::StringArray argv { KV_CORVELIN };
    argv.addArray (arguments);
    juce::ChildProcess child;
    if (! child.start (argv))
        return -1;
    const juce::String out = child.readAllProcessOutput();
    if (output != nullptr)
        *output = out;
    child.waitForProcessToFinish (60000);
    return (int) child.getExitCode();
}
} // namespace

TEST (CorvelinNames, OnlyNamesInsideTheFolderAreTaken)
{
    const struct
    {
        std::string name;
        bool ok;
    } cases[] = {
        { "Subject1", true },
        { "Lab/Subject1", true },
        { "My lab/Subject (2)/take_3.b-4", true },
        { "", false },
        { "..", false },
        { "../Subject1", false },
        { "Lab/../../Subject1", false },
        { "Lab/..", false },
        { "./Subject1", false },
        { "/etc/Subject1", false },
        { "Lab//Subject1", false },
        { "Lab/", false },
        { ".hidden", false },
        { " Lab/Subject1", false },
        { "C:Subject1", false },
        { "Lab\\Subject1", false },
        { "Subject1;rm -rf x", false },
        { "$(touch x)", false },
        { "Subject\n1", false },
        { std::string (201, 'a'), false },
    };
    for (const auto& c : cases)
    {
        std::string why;
        EXPECT_EQ (corvelin::isValidSetName (c.name, why), c.ok) << "'" << c.name << "'";
        EXPECT_EQ (why.empty(), c.ok) << "'" << c.name << "'";
    }
}

TEST (CorvelinConvert, AShippedMeasurementLoadsThroughThePannersUserReader)
{
    TempFolder folder;
    const corvelin::Result r = convertInto (folder.path, "Lab/Subject1");
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_EQ (fs::path (r.coefficientPath), fs::weakly_canonical (folder.path / "Lab" / "Subject1"));
    EXPECT_TRUE (fs::exists (folder.path / "Lab" / "Subject1.txt"));

    HrtfSet set;
    ASSERT_TRUE (set.load (r.coefficientPath.c_str())) << set.errorText;
    // At the measurement's own rate, on its own rings (every 15 degrees from -45 up).
    EXPECT_EQ (set.info.sampRate, 48000);
    EXPECT_EQ (set.info.numElev, 10);
    EXPECT_EQ (set.info.elevAngles.front(), -45);
    EXPECT_EQ (set.info.elevAngles.back(), 90);
    EXPECT_TRUE (set.info.hasItd());
    EXPECT_FALSE (set.info.isSymmetric());
    EXPECT_EQ (set.numHrtf, r.directions);
    EXPECT_EQ ((int) set.itd.size(), set.numHrtf);

    // A source to the listener's right reaches the right ear first and louder: the left ear
    // lags (a positive delay), by about what a head gives at the rate (0.5 to 0.8 ms).
    const int32_t right = directionAt (set, 0, 90), left = directionAt (set, 0, 270), front = directionAt (set, 0, 0);
    ASSERT_GE (right, 0);
    ASSERT_GE (left, 0);
    const float itdRight = set.itd[(size_t) right], itdLeft = set.itd[(size_t) left];
    EXPECT_GT (itdRight, 0.0005f * 48000.0f);
    EXPECT_LT (itdRight, 0.0008f * 48000.0f + 1e-3f);
    EXPECT_LT (itdLeft, -0.0005f * 48000.0f);
    EXPECT_NEAR (set.itd[(size_t) front], 0.0f, 2.0f);
    EXPECT_GT (energy (set, right, 1), 4.0 * energy (set, right, 0));
    EXPECT_GT (energy (set, left, 0), 4.0 * energy (set, left, 1));

    // The built-in sets' level: mean energy of one ear's response 0.5.
    double sum = 0.0;
    for (int32_t d = 0; d < set.numHrtf; ++d)
        sum += energy (set, d, 0) + energy (set, d, 1);
    EXPECT_NEAR (sum / (2.0 * set.numHrtf), 0.5, 1e-4);

    // Aligned as the built-in sets are: the leading ear's onset a few taps in, the fade-in at 0.
    const int64_t at = set.blockOffset (right) + set.blockSize(); // right ear
    float peak = 0.0f;
    int peakTap = 0;
    for (int k = 0; k < set.info.numBCoeff; ++k)
        if (std::fabs (set.coeffs[(size_t) (at + k)]) > peak)
        {
            peak = std::fabs (set.coeffs[(size_t) (at + k)]);
            peakTap = k;
        }
    EXPECT_GE (peakTap, 9);
    EXPECT_LE (peakTap, 20);
    EXPECT_LT (std::fabs (set.coeffs[(size_t) at]), 0.01f * peak);
}

TEST (CorvelinConvert, RefusedNamesAndExistingSetsWriteNothing)
{
    TempFolder folder;
    for (const char* name : { "../Outside", "/tmp/Outside", "Lab/../../Outside" })
    {
        const corvelin::Result r = convertInto (folder.path / "HRTFs", name);
        EXPECT_FALSE (r.ok) << name;
        EXPECT_FALSE (r.message.empty());
    }
    EXPECT_FALSE (fs::exists (folder.path / "Outside"));
    EXPECT_FALSE (fs::exists ("/tmp/Outside"));

    // A link inside the folder does not lead out of it.
    fs::create_directories (folder.path / "HRTFs");
    fs::create_directories (folder.path / "elsewhere");
    fs::create_directory_symlink (folder.path / "elsewhere", folder.path / "HRTFs" / "link");
    EXPECT_FALSE (convertInto (folder.path / "HRTFs", "link/Subject1").ok);
    EXPECT_EQ (countFiles (folder.path / "elsewhere"), 0);

    // An existing set stays unless replacing is asked for.
    ASSERT_TRUE (convertInto (folder.path / "HRTFs", "Subject1").ok);
    const auto written = fs::last_write_time (folder.path / "HRTFs" / "Subject1");
    const corvelin::Result again = convertInto (folder.path / "HRTFs", "Subject1");
    EXPECT_FALSE (again.ok);
    EXPECT_NE (again.message.find ("already exists"), std::string::npos) << again.message;
    EXPECT_EQ (fs::last_write_time (folder.path / "HRTFs" / "Subject1"), written);
    EXPECT_TRUE (convertInto (folder.path / "HRTFs", "Subject1", true).ok);
    // Only the pair itself, no half-written files left behind.
    EXPECT_EQ (countFiles (folder.path / "HRTFs"), 2);
}

TEST (CorvelinConvert, AFileThatIsNoMeasurementIsRefused)
{
    TempFolder folder;
    const fs::path bogus = folder.path / "bogus.sofa";
    {
        std::ofstream out (bogus);
        out << "not a SOFA file";
    }
    corvelin::Options o;
    o.sofaPath = bogus.string();
    o.setName = "Subject1";
    o.hrtfFolder = (folder.path / "HRTFs").string();
    const corvelin::Result r = corvelin::convert (o);
    EXPECT_FALSE (r.ok);
    EXPECT_NE (r.message.find ("Cannot read the SOFA file"), std::string::npos) << r.message;
    EXPECT_FALSE (fs::exists (folder.path / "HRTFs" / "Subject1"));
}

TEST (CorvelinProgram, CommandLineExitStatusAndOutput)
{
    TempFolder folder;
    const juce::String dir (folder.path.string());
    juce::String out;
    EXPECT_EQ (runProgram ({ "--help" }, &out), 0);
    EXPECT_TRUE (out.contains ("usage: corvelin"));
    EXPECT_EQ (runProgram ({ "--in", KV_LISTEN_SOFA }), 2); // no name
    EXPECT_EQ (runProgram ({ "--bogus" }), 2);
    EXPECT_EQ (runProgram ({ "--in", KV_LISTEN_SOFA, "--name", "../Up", "--folder", dir }, &out), 1);
    EXPECT_TRUE (out.contains ("inside the HRTF folder")) << out;
    EXPECT_EQ (countFiles (folder.path), 0);
    EXPECT_EQ (runProgram ({ "--in", KV_LISTEN_SOFA, "--name", "Lab/Subject1", "--folder", dir }, &out), 0) << out;
    EXPECT_TRUE (out.contains ("Wrote the set 'Lab/Subject1'")) << out;
    EXPECT_TRUE (fs::exists (folder.path / "Lab" / "Subject1.txt"));
    EXPECT_EQ (runProgram ({ "--in", KV_LISTEN_SOFA, "--name", "Lab/Subject1", "--folder", dir }), 1);
    EXPECT_EQ (runProgram ({ "--in", KV_LISTEN_SOFA, "--name", "Lab/Subject1", "--folder", dir, "--replace" }), 0);
}
