#pragma once
// Corvelin's conversion: a SOFA measurement of two ears (read with libmysofa) becomes a user
// HRTF file pair of Selvane 7 in one of its HRTF folders: "<name>.txt" (header, rings and the
// interaural delays as text) beside "<name>" (the responses as big-endian 32-bit floats), at
// the measurement's own rate. Each direction's onset and interaural delay are taken as the
// built-in measured sets take them (hrir::processDirection); the set's grid is the
// measurement's rings where it is measured on rings, else a regular grid every 10 degrees of
// elevation; each grid direction takes the nearest measured one. The set is given the polarity
// that makes its responses positive on average from 300 Hz to 1 kHz and the level of the
// built-in sets (mean energy 0.5 per ear).
//
// A SOFA file is outside input: libmysofa takes each dimension from the text of an attribute
// and each array's length from its data, and checks neither against the other, so every array
// the conversion reads is checked against the dimensions first. A set is checked against the
// panner's own file limits (HrtfFileLimits.h) before it is processed, and read back through
// the panner's reader before it is written; both files are written under temporary names in
// the target folder and renamed into place together, so a failure leaves no part of a set.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace corvelin
{
/** Whether a set name may be used: one or more folder levels separated by "/", each made of
    the letters A to Z and a to z, digits, spaces, "-", "_", "." and "(" ")", none empty, "."
    or "..", none starting with a space or a dot or ending with a space, no absolute path, at
    most 200 characters, not ending in ".txt" (another set's header). An unusable name gets a
    message in why. */
bool isValidSetName (const std::string& name, std::string& why);

/** What the conversion takes from a SOFA file, every array checked against the dimensions. */
struct Measurement
{
    int sampleRate = 0;
    size_t length = 0;                        // samples per response (N)
    std::vector<double> azimuths, elevations; // per measurement, SOFA degrees: azimuth
                                              // counter-clockwise (+90 = left), elevation -90..90
    std::vector<float> responses;             // M x 2 x N, finite, as the file orders them
    std::vector<double> delays;               // M x 2: each response's delay in samples (Data.Delay,
                                              // 0 without one), finite and not negative
    size_t count() const { return azimuths.size(); }
};

/** Reads and checks a SOFA file; name is how messages call it. Only a regular file (after
    links) is read, without waiting: a named pipe or a device is refused. False with a message
    in why. */
bool readMeasurement (const std::string& path, Measurement& out, std::string& why);
/** The same from a file's bytes in memory. */
bool readMeasurementData (const void* data, size_t size, const std::string& name, Measurement& out, std::string& why);

struct Ring
{
    int elevation;
    int azimuths; // around the full circle, growing toward the listener's right
};

/** The set a measurement becomes: its grid, taps and each grid direction's measurement. */
struct SetPlan
{
    std::vector<Ring> rings;
    int taps = 0;
    std::vector<size_t> picks; // per grid direction in the set's order: the measurement it takes
};

/** Chooses the grid and checks the set against the panner's limits before anything is
    processed. False with a message in why when the panner could not load the set. */
bool planSet (const Measurement& measurement, SetPlan& plan, std::string& why);

struct Options
{
    std::string sofaPath;
    std::string setName;    // e.g. "Lab/Subject1"
    std::string hrtfFolder; // the user HRTF folder the set goes into
    bool replace = false;   // an existing set of that name is replaced
};

struct Result
{
    bool ok = false;
    std::string message;  // what went wrong, or a summary of the set written
    std::string infoPath; // the files written
    std::string coefficientPath;
    int sampleRate = 0, directions = 0, taps = 0, rings = 0;
};

/** The whole conversion. progress (may be empty) is told the fraction done, 0..1: 0 once the
    file is read, then after each direction. stopRequested (may be empty) is asked after the
    read and before each direction; when it answers true the conversion ends without writing. */
Result convert (const Options& options, const std::function<void (double)>& progress = {},
                const std::function<bool()>& stopRequested = {});

/** The user HRTF folder Selvane 7 reads ("SelvaneHRTFs" in the maker's user folder). */
std::string defaultHrtfFolder();
} // namespace corvelin
