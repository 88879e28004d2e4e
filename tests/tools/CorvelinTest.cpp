// Corvelin, the SOFA converter: which set names it takes, what it writes from a measurement the
// project ships (read back through the panner's own user-set reader), the measurements it
// refuses (damaged files whose declared sizes disagree with their arrays, layouts it does not
// read) and the files it does not open, delays stored beside the responses, long responses,
// sets at the edges of what the panner reads at its own rate and at the engine's, writing that
// leaves a whole set or nothing (also with two writers at once), and the program's command
// line as scripts and the window use it. The SOFA fixtures are made by
// tools/data/make-sofa-fixtures.py.

#include "HrtfFileLimits.h"
#include "HrtfResample.h"
#include "HrtfSet.h"
#include "NonRegularFileSupport.h"
#include "SofaConvert.h"
#include "WaitSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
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

const fs::path seeds = KV_SOFA_SEEDS;
const fs::path fixtures = KV_SOFA_FIXTURES;

corvelin::Result convertInto (const fs::path& folder, const std::string& name, bool replace = false,
                              const fs::path& sofa = KV_LISTEN_SOFA)
{
    corvelin::Options o;
    o.sofaPath = sofa.string();
    o.setName = name;
    o.hrtfFolder = folder.string();
    o.replace = replace;
    return corvelin::convert (o);
}

/** Files in a folder and its subfolders, links not counted. */
int countFiles (const fs::path& folder)
{
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator (folder))
        n += e.symlink_status().type() == fs::file_type::regular ? 1 : 0;
    return n;
}

std::string contentsOf (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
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

/** A set written by a successful conversion, loaded through the panner's user-set reader. */
std::unique_ptr<HrtfSet> loadedSet (const corvelin::Result& r)
{
    EXPECT_TRUE (r.ok) << r.message;
    auto set = std::make_unique<HrtfSet>();
    if (! r.ok || ! set->load (r.coefficientPath.c_str()))
    {
        ADD_FAILURE() << "the set does not load: " << set->errorText;
        return nullptr;
    }
    return set;
}

/** Two sets alike: the same grid and taps, delays within itdSamples, every tap within
    tapTolerance of the largest tap's magnitude. */
void expectSameSet (const HrtfSet& set, const HrtfSet& reference, float itdSamples, float tapTolerance)
{
    ASSERT_EQ (set.info.numElev, reference.info.numElev);
    ASSERT_EQ (set.numHrtf, reference.numHrtf);
    ASSERT_EQ (set.info.numBCoeff, reference.info.numBCoeff);
    ASSERT_EQ (set.coeffs.size(), reference.coeffs.size());
    EXPECT_EQ (set.info.numAzims, reference.info.numAzims);
    for (size_t d = 0; d < reference.itd.size(); ++d)
        EXPECT_NEAR (set.itd[d], reference.itd[d], itdSamples) << "direction " << d;
    float peak = 0.0f, worst = 0.0f;
    for (size_t i = 0; i < reference.coeffs.size(); ++i)
    {
        peak = std::max (peak, std::fabs (reference.coeffs[i]));
        worst = std::max (worst, std::fabs (set.coeffs[i] - reference.coeffs[i]));
    }
    EXPECT_LE (worst, tapTolerance * peak);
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
        { std::string (200, 'a'), true },
        // The coefficient file of a set "X.txt" is the header of the set "X".
        { "Subject1.txt", false },
        { "Lab/Subject1.TXT", false },
        { "Subject1.txt.b", true },
        { "Lab.txt/Subject1", true },
    };
    for (const auto& c : cases)
    {
        std::string why;
        EXPECT_EQ (corvelin::isValidSetName (c.name, why), c.ok) << "'" << c.name << "'";
        EXPECT_EQ (why.empty(), c.ok) << "'" << c.name << "'";
    }
    // A letter with an accent is refused, and the message says which letters are taken.
    std::string why;
    EXPECT_FALSE (corvelin::isValidSetName ("M\xc3\xbcller", why));
    EXPECT_NE (why.find ("only the letters A to Z and a to z (no accented letters)"), std::string::npos) << why;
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

TEST (CorvelinRead, DamagedMeasurementsAreRefusedBeforeAnythingIsReadFromThem)
{
    // Files libmysofa loads and checks without complaint: declared sizes that disagree with the
    // arrays, arrays missing, values that are no number (the first ones crashed the converter).
    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {
        { "m-larger.sofa", "is damaged: its Data.IR (the impulse responses) holds 160 values, but its dimensions "
                           "M x R x N = 50 x 2 x 16 call for 1600." },
        { "m-smaller.sofa", "its Data.IR (the impulse responses) holds 160 values, but its dimensions M x R x N = 4 x "
                            "2 x 16 call for 128." },
        { "n-larger.sofa", "M x R x N = 5 x 2 x 160 call for 1600." },
        { "n-smaller.sofa", "M x R x N = 5 x 2 x 8 call for 80." },
        { "no-data-ir.sofa", "is damaged: it has no Data.IR (the impulse responses)." },
        { "no-source-positions.sofa", "is damaged: it has no SourcePosition (the directions)." },
        { "no-receivers.sofa", "is damaged: it has no ReceiverPosition (the ears)." },
        { "no-sample-rate.sofa", "is damaged: it has no Data.SamplingRate (the sample rate)." },
        { "three-receivers.sofa", "holds no head-related impulse responses of two ears: it has 3 receivers." },
        { "nan-response.sofa", "has a response value that is no number." },
        { "elevation-beyond-pole.sofa", "has a source position outside the elevations -90 to 90 degrees." },
        // Layouts the conversion does not read, each said in words. Taken by the element count
        // alone, responses stored receiver first were written as a scrambled set.
        { "ir-receivers-first.sofa", "stores its Data.IR (the impulse responses) as R x M x N; Corvelin reads them "
                                     "only as M x R x N" },
        { "source-positions-transposed.sofa", "stores its SourcePosition (the directions) as C x M; Corvelin reads "
                                              "them only as M x C" },
        { "delay-receivers-first.sofa", "stores its Data.Delay (the delays of the ears) as R x I; Corvelin reads I x "
                                        "R (one pair for all measurements) or M x R (a pair per measurement)." },
        { "delay-per-receiver.sofa", "stores its Data.Delay (the delays of the ears) as R;" },
        { "delay-negative.sofa", "has a delay of an ear (Data.Delay) that is negative." },
        { "delay-nan.sofa", "has a delay of an ear (Data.Delay) that is no number." },
        { "rate-per-measurement.sofa", "stores its Data.SamplingRate (the sample rate) as M; Corvelin reads one rate "
                                       "for all measurements" },
        { "general-fir.sofa", "its convention is 'GeneralFIR' with data of type 'FIR', where Corvelin reads the "
                              "convention SimpleFreeFieldHRIR" },
        // What only the SOFA reader's own check finds, in words too.
        { "ears-right-first.sofa",
          "gives its ears right ear first: its ReceiverPosition puts receiver 0 on the right" },
        { "receivers-spherical.sofa", "gives its ReceiverPosition (the ears) in other than cartesian coordinates" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const fs::path file = seeds / c.file;
        corvelin::Measurement m;
        std::string why;
        EXPECT_FALSE (corvelin::readMeasurement (file.string(), m, why));
        EXPECT_NE (why.find (c.message), std::string::npos) << why;
        EXPECT_EQ (why.rfind ("'" + file.string() + "'", 0), 0u) << why;
    }

    // The seed they were made from reads, every array as its dimensions say.
    corvelin::Measurement m;
    std::string why;
    ASSERT_TRUE (corvelin::readMeasurement ((seeds / "ring.sofa").string(), m, why)) << why;
    EXPECT_EQ (m.sampleRate, 48000);
    EXPECT_EQ (m.count(), 5u);
    EXPECT_EQ (m.length, 16u);
    EXPECT_EQ (m.responses.size(), 5u * 2 * 16);
    EXPECT_EQ (m.elevations.back(), 90.0);

    // The whole conversion refuses one the same way and writes nothing.
    TempFolder folder;
    const corvelin::Result r = convertInto (folder.path, "Subject1", false, seeds / "m-larger.sofa");
    EXPECT_FALSE (r.ok);
    EXPECT_NE (r.message.find ("call for 1600"), std::string::npos) << r.message;
    EXPECT_EQ (countFiles (folder.path), 0);
}

TEST (CorvelinConvert, SetsAtTheEdgesOfWhatThePannerReadsLoadInIt)
{
    TempFolder folder;
    const auto loads = [] (const corvelin::Result& r, HrtfSet& set)
    {
        EXPECT_TRUE (r.ok) << r.message;
        return r.ok && set.load (r.coefficientPath.c_str());
    };

    // A delay beyond what the panner's delay line holds is clamped to the reader's own limit,
    // computed in float as it does: 38.4 samples at 48 kHz in double precision were refused.
    for (int rate : { 48000, 96000, 192000 })
    {
        SCOPED_TRACE (rate);
        HrtfSet set;
        const std::string name = "Itd" + std::to_string (rate);
        ASSERT_TRUE (loads (
            convertInto (folder.path, name, false, fixtures / ("itd-max-" + std::to_string (rate) + ".sofa")), set))
            << set.errorText;
        EXPECT_EQ (set.info.sampRate, rate);
        float largest = 0.0f;
        for (float d : set.itd)
            largest = std::max (largest, std::fabs (d));
        EXPECT_EQ (largest, HrtfFileLimits::maxItdSamples (rate));
    }

    // 37 rings of 4 azimuths 1 degree apart become 360 azimuths a ring: at 48 kHz the set fits
    // and loads; at 768 kHz it would hold 56 million values and is refused before anything is
    // written or processed.
    {
        HrtfSet set;
        ASSERT_TRUE (loads (convertInto (folder.path, "Rings", false, fixtures / "rings-37-1deg-48000.sofa"), set))
            << set.errorText;
        EXPECT_EQ (set.info.numElev, 37);
        EXPECT_EQ (set.info.numAzims[1], HrtfFileLimits::maxAzims);
        EXPECT_EQ (set.info.numAzims.front(), 1); // the poles
        EXPECT_EQ (set.numHrtf, 35 * 360 + 2);
    }
    const int before = countFiles (folder.path);
    const corvelin::Result big = convertInto (folder.path, "Big", false, fixtures / "rings-37-1deg-768000.sofa");
    EXPECT_FALSE (big.ok);
    EXPECT_NE (big.message.find ("The set would be too large for Selvane 7: 12602 directions on 37 rings, 2229 taps "
                                 "per ear at 768000 Hz make 56179716 values, and a set may hold at most 16777216."),
               std::string::npos)
        << big.message;
    EXPECT_EQ (countFiles (folder.path), before);

    // The SOFA file's name goes into a header comment, which the reader reads by lines of 256
    // bytes: a name that fills a line, one cut inside a two-byte letter, one with a line end.
    std::string accents = "x";
    for (int i = 0; i < 124; ++i)
        accents += "\xc3\xa9";
    for (const std::string& fileName : { std::string (250, 'a') + ".sofa", accents + ".sofa",
                                         std::string ("two\nlines.sofa"), std::string ("%%displayName: x.sofa") })
    {
        SCOPED_TRACE (fileName.size());
        const fs::path sofa = folder.path / fileName;
        fs::copy_file (seeds / "ring.sofa", sofa);
        HrtfSet set;
        const corvelin::Result r = convertInto (folder.path, "Named", true, sofa);
        ASSERT_TRUE (loads (r, set)) << set.errorText;
        EXPECT_TRUE (set.displayName.empty());
        std::ifstream header (r.infoPath);
        for (std::string line; std::getline (header, line);)
        {
            EXPECT_LE (line.size() + 1, (size_t) HrtfFileLimits::maxInfoLineBytes) << line;
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (line.c_str(), (int) line.size())) << line;
        }
        fs::remove (sofa);
    }
}

TEST (CorvelinWrite, PlantedPartFilesNeitherRedirectNorBreakTheWrite)
{
    TempFolder folder;
    const fs::path hrtfs = folder.path / "HRTFs", outside = folder.path / "outside.txt";
    fs::create_directories (hrtfs);
    {
        std::ofstream out (outside);
        out << "keep";
    }
    // Where the writer once put each file before renaming it: a link leading out of the folder,
    // and a folder in the header's way.
    fs::create_symlink (outside, hrtfs / "Subject1.part");
    fs::create_directory (hrtfs / "Subject1.txt.part");

    const corvelin::Result r = convertInto (hrtfs, "Subject1", false, seeds / "ring.sofa");
    ASSERT_TRUE (r.ok) << r.message;
    HrtfSet set;
    EXPECT_TRUE (set.load (r.coefficientPath.c_str())) << set.errorText;
    EXPECT_EQ (contentsOf (outside), "keep");
    EXPECT_TRUE (fs::is_symlink (hrtfs / "Subject1.part"));
    EXPECT_TRUE (fs::is_directory (hrtfs / "Subject1.txt.part"));
    EXPECT_EQ (countFiles (hrtfs), 2);

    // A set "X.txt" (files X.txt and X.txt.txt) is not overwritten by a set named X.
    fs::copy_file (hrtfs / "Subject1", hrtfs / "Other.txt");
    fs::copy_file (hrtfs / "Subject1.txt", hrtfs / "Other.txt.txt");
    const corvelin::Result other = convertInto (hrtfs, "Other", true, seeds / "ring.sofa");
    EXPECT_FALSE (other.ok);
    EXPECT_NE (other.message.find ("would overwrite the coefficients of the set 'Other.txt'"), std::string::npos)
        << other.message;
    EXPECT_EQ (contentsOf (hrtfs / "Other.txt"), contentsOf (hrtfs / "Subject1"));
}

TEST (CorvelinWrite, AFailedWriteLeavesTheFolderAsItWas)
{
    TempFolder folder;
    const fs::path hrtfs = folder.path / "HRTFs";
    ASSERT_TRUE (convertInto (hrtfs, "Subject1", false, seeds / "ring.sofa").ok);
    const std::string oldHeader = contentsOf (hrtfs / "Subject1.txt"), oldData = contentsOf (hrtfs / "Subject1");

    // A full disk, as far as this process is concerned: no file may grow past 2 KiB, so the new
    // header (a few hundred bytes) is written and the coefficients (4.4 KiB) are not.
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit old {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2048;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    const corvelin::Result replaced = convertInto (hrtfs, "Subject1", true, fixtures / "itd-max-48000.sofa");
    const corvelin::Result fresh = convertInto (hrtfs, "New/Subject2", false, fixtures / "itd-max-48000.sofa");
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &old), 0);

    for (const auto* r : { &replaced, &fresh })
    {
        EXPECT_FALSE (r->ok);
        EXPECT_NE (r->message.find ("Cannot write the set into"), std::string::npos) << r->message;
        EXPECT_NE (r->message.find ("Nothing was changed."), std::string::npos) << r->message;
    }
    // The old set as it was, nothing half-written beside it, no folder made for the new one.
    EXPECT_EQ (contentsOf (hrtfs / "Subject1.txt"), oldHeader);
    EXPECT_EQ (contentsOf (hrtfs / "Subject1"), oldData);
    EXPECT_EQ (countFiles (hrtfs), 2);
    EXPECT_FALSE (fs::exists (hrtfs / "New"));

    // With room again, replacing works and leaves only the pair.
    const corvelin::Result again = convertInto (hrtfs, "Subject1", true, fixtures / "itd-max-48000.sofa");
    ASSERT_TRUE (again.ok) << again.message;
    EXPECT_NE (contentsOf (hrtfs / "Subject1"), oldData);
    EXPECT_EQ (countFiles (hrtfs), 2);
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

TEST (CorvelinRead, OnlyRegularFilesAreReadAndWhyOthersAreNotIsSaidInWords)
{
    TempFolder folder;
    const std::string missing = (folder.path / "missing.sofa").string();
    const fs::path loop = folder.path / "loop.sofa";
    fs::create_symlink (folder.path / "loop2.sofa", loop);
    fs::create_symlink (loop, folder.path / "loop2.sofa");
    const fs::path linked = folder.path / "linked.sofa";
    fs::create_symlink (seeds / "ring.sofa", linked);

    kvtest::NonRegularFiles others (folder.path.string());
    struct Case
    {
        std::string path, message;
    };
    std::vector<Case> cases = {
        { missing, "Cannot read the SOFA file '" + missing + "': no such file or directory." },
        { loop.string(), "Cannot read the SOFA file '" + loop.string() + "': too many levels of symbolic links." },
    };
    for (const auto& other : others.all)
        cases.push_back ({ other.path, "Cannot read the SOFA file '" + other.path + "': it is " });
    cases[2].message += "a named pipe, not a regular file.";
    cases[3].message += "a named pipe, not a regular file.";
    cases[4].message += "a device, not a regular file.";
    cases[5].message += "a folder, not a regular file.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.path);
        corvelin::Measurement m;
        std::string why;
        bool read = true;
        EXPECT_TRUE (others.withoutWaiting ([&] { read = corvelin::readMeasurement (c.path, m, why); }));
        EXPECT_FALSE (read);
        EXPECT_EQ (why, c.message);
    }

    // The program given a pipe fails at once, as the window's conversion does.
    juce::String out;
    int status = 0;
    EXPECT_TRUE (others.withoutWaiting (
        [&]
        {
            status = runProgram (
                { "--in", others.pipes.front(), "--name", "Piped", "--folder", (folder.path / "HRTFs").string() },
                &out);
        }));
    EXPECT_EQ (status, 1);
    EXPECT_TRUE (out.contains ("is a named pipe, not a regular file")) << out;
    EXPECT_FALSE (fs::exists (folder.path / "HRTFs" / "Piped"));

    // A link to a regular file is read as the file.
    corvelin::Measurement m;
    std::string why;
    EXPECT_TRUE (corvelin::readMeasurement (linked.string(), m, why)) << why;
    EXPECT_EQ (m.count(), 5u);
}

TEST (CorvelinConvert, DelaysStoredBesideTheResponsesGiveTheSetOfDelaysInsideThem)
{
    // One measurement with interaural delays of up to 32 samples (the right ear 5 more in every
    // direction): inside its responses; partly inside with a pair for all measurements (I x R);
    // aligned with a pair per measurement (M x R); and that with the receivers' data in the
    // other order, which the converter swaps back, delays with responses.
    TempFolder folder;
    const std::unique_ptr<HrtfSet> inside =
        loadedSet (convertInto (folder.path, "Inside", false, fixtures / "delays-inside.sofa"));
    ASSERT_NE (inside, nullptr);
    // A source on the listener's left: the right ear lags by 32 + 5 samples; on the right the
    // left ear by 32 - 5; ahead the right ear by 5.
    EXPECT_NEAR (inside->itd[(size_t) directionAt (*inside, 0, 270)], -37.0f, 0.05f);
    EXPECT_NEAR (inside->itd[(size_t) directionAt (*inside, 0, 90)], 27.0f, 0.05f);
    EXPECT_NEAR (inside->itd[(size_t) directionAt (*inside, 0, 0)], -5.0f, 0.05f);

    for (const char* file : { "delays-ir.sofa", "delays-mr.sofa", "delays-mr-receivers-swapped.sofa" })
    {
        SCOPED_TRACE (file);
        const std::unique_ptr<HrtfSet> set = loadedSet (convertInto (folder.path, file, false, fixtures / file));
        ASSERT_NE (set, nullptr);
        expectSameSet (*set, *inside, 0.01f, 1e-4f);
    }
}

TEST (CorvelinConvert, LongResponsesGiveTheSetOfTheirHeadsPart)
{
    // Responses of 131072 samples, each direction's pair somewhere else in them (at the first
    // and the last samples among them) and followed by a tail of weak reflections, give the set
    // of the same pairs in 256 samples: the method reads the head's part around the onsets and
    // the tail does not pull the delays.
    TempFolder folder;
    const std::unique_ptr<HrtfSet> cut =
        loadedSet (convertInto (folder.path, "Cut", false, fixtures / "long-responses-cut.sofa"));
    const std::unique_ptr<HrtfSet> long_ =
        loadedSet (convertInto (folder.path, "Long", false, fixtures / "long-responses.sofa"));
    ASSERT_NE (cut, nullptr);
    ASSERT_NE (long_, nullptr);
    EXPECT_NEAR (cut->itd[(size_t) directionAt (*cut, 0, 90)], 32.0f, 0.05f);
    expectSameSet (*long_, *cut, 0.01f, 1e-4f);
}

TEST (CorvelinConvert, ASetThePannerWouldRefuseAtAnEngineRateIsNotWritten)
{
    // 12602 directions of 64 taps at 8 kHz fit at their own rate. The panner resamples a set to
    // its engine's rate before it bounds the size: at 88.2 kHz and above they would not fit.
    TempFolder folder;
    const corvelin::Result r = convertInto (folder.path, "Low", false, fixtures / "rings-37-1deg-8000.sofa");
    EXPECT_FALSE (r.ok);
    EXPECT_NE (r.message.find ("The set would be too large for Selvane 7 at 88200 Hz: played at that rate, its 12602 "
                               "directions of 64 taps per ear at 8000 Hz become 705 taps per ear, 17768820 values, "
                               "and a set may hold at most 16777216. The same holds at 96000, 176400 and 192000 Hz."),
               std::string::npos)
        << r.message;
    EXPECT_EQ (countFiles (folder.path), 0);

    // The panner's resampler agrees, rate by rate: that set is too large exactly where Corvelin
    // said (the conversions that pass the bound are stopped before their first direction).
    std::vector<int32_t> elevations, azimuths;
    for (int32_t e = -90; e <= 90; e += 5)
    {
        elevations.push_back (e);
        azimuths.push_back (std::abs (e) == 90 ? 1 : 360);
    }
    const HrtfSet set (HrtfInfo (HrtfInfo::ITD_extracted, 8000, 37, 0, 64, elevations.data(), azimuths.data()));
    ASSERT_EQ (set.numHrtf, 12602);
    for (int32_t rate : hrtfEngineRates)
    {
        if (rate == 8000)
            continue;
        SCOPED_TRACE (rate);
        HrtfResampleStatus status = HrtfResampleStatus::done;
        EXPECT_EQ (std::unique_ptr<HrtfSet> (ResampleHrtf (set, rate, &status, [] { return true; })), nullptr);
        EXPECT_EQ (status, rate >= 88200 ? HrtfResampleStatus::tooLarge : HrtfResampleStatus::cancelled);
    }
}

TEST (CorvelinWrite, OfTwoWritersOfOneNewSetOneWritesAndTheOtherFindsItExists)
{
    // Both conversions pass the check that the name is free, then wait for each other once
    // their files are read, so both reach the final renames: exactly one may place the set.
    TempFolder folder;
    const fs::path hrtfs = folder.path / "HRTFs";
    for (const std::string name : { "Subject1", "Lab/Subject2" })
    {
        SCOPED_TRACE (name);
        std::mutex lock;
        std::condition_variable changed;
        int arrived = 0;
        const auto meet = [&] (double fraction)
        {
            if (fraction != 0.0)
                return;
            std::unique_lock<std::mutex> guard (lock);
            ++arrived;
            changed.notify_all();
            changed.wait_for (guard, kvtest::patience, [&] { return arrived == 2; });
        };
        corvelin::Options o;
        o.sofaPath = (seeds / "ring.sofa").string();
        o.setName = name;
        o.hrtfFolder = hrtfs.string();
        corvelin::Result results[2];
        std::thread other ([&] { results[1] = corvelin::convert (o, meet); });
        results[0] = corvelin::convert (o, meet);
        other.join();
        EXPECT_EQ (arrived, 2);

        EXPECT_NE (results[0].ok, results[1].ok) << results[0].message << " / " << results[1].message;
        const corvelin::Result& lost = results[0].ok ? results[1] : results[0];
        EXPECT_EQ (lost.message, "A set named '" + name + "' already exists.");
        HrtfSet set;
        EXPECT_TRUE (set.load ((hrtfs / name).c_str())) << set.errorText;
    }
    EXPECT_EQ (countFiles (hrtfs), 4);
}

TEST (CorvelinConvert, AStopRequestEndsTheConversionWithoutWriting)
{
    TempFolder folder;
    int reports = 0;
    corvelin::Options o;
    o.sofaPath = KV_LISTEN_SOFA;
    o.setName = "Stopped";
    o.hrtfFolder = folder.path.string();
    const corvelin::Result r = corvelin::convert (
        o, [&] (double) { ++reports; }, [&] { return reports >= 3; });
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "The conversion was stopped; nothing was written.");
    EXPECT_EQ (reports, 3); // the read, and two directions
    EXPECT_EQ (countFiles (folder.path), 0);
}
