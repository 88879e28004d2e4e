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

#include <functional>
#include <string>
#include <vector>

namespace corvelin
{
/** Whether a set name may be used: one or more folder levels separated by "/", each made of
    letters, digits, spaces, "-", "_", "." and "(" ")", none empty, "." or "..", none starting
    with a space or a dot, no absolute path, at most 200 characters. An unusable name gets a
    message in why. */
bool isValidSetName (const std::string& name, std::string& why);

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

/** The whole conversion. progress (may be empty) is told the fraction done, 0..1. */
Result convert (const Options& options, const std::function<void (double)>& progress = {});

/** The user HRTF folder Selvane 7 reads ("SelvaneHRTFs" in the maker's user folder). */
std::string defaultHrtfFolder();
} // namespace corvelin
