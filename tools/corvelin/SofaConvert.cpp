/*
 * Converts a measurement of head-related impulse responses from a SOFA file into the header and
 * coefficient files the panner loads. convert() drives it: it settles the target folder, reads the
 * file through libmysofa into a Measurement, and has planSet() lay out a grid of rings with the
 * nearest measured direction for each grid point. Each picked direction is processed once, then
 * one common gain is applied and both files are built in memory. The folder is touched only after
 * the panner's own reader has accepted that image; writePair() then renames the two files into
 * place. Failures come back as a sentence for the user.
 */
#include "SofaConvert.h"

#include "HrirMethod.h"
#include "HrtfFileLimits.h"
#include "HrtfResample.h"
#include "HrtfSet.h"
#include "KvPlatform.h"
#include "KvProductIdentity.h"
#include "KvUtils.h"

#include <mysofa.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace corvelin
{
namespace
{
constexpr double pi = hrir::pi;
constexpr int maxRings = 37;    // rings of a measurement taken as measured
constexpr int regularStep = 10; // degrees between the rings of the regular grid
// Azimuths on the regular grid's ring at elevation 0, so 5 degrees apart; the other rings get
// fewer, by the cosine of their elevation.
constexpr int regularEquatorAzims = 72;
// The flags value convert() puts into the header; the delays go out beside it as a list of their
// own, one line per direction.
constexpr int itdExtracted = 0x2;
// The message in isValidSetName() spells this number out, so the two change together. A 200-byte
// name without folders grows to 227 bytes in freshName() (a dot, ".txt", a dot, 16 digits,
// ".part"), still within the 255 bytes Linux file systems commonly allow.
constexpr size_t maxNameLength = 200;
const char* const stoppedMessage = "The conversion was stopped; nothing was written.";

// The angles are kept beside the unit vector because chooseGrid() sorts by angle while nearest()
// compares vectors. In the vector, x points ahead, y to the left and z up.
struct Direction
{
    double sofaAz, el; // SOFA degrees (azimuth counter-clockwise, +90 = left)
    double x, y, z;    // unit vector
};

// The azimuth may have any sign or number of turns, as it only passes through sine and cosine: -90
// and 270 both give y = -1, the right side.
Direction makeDirection (double sofaAz, double el)
{
    const double a = sofaAz * pi / 180.0, e = el * pi / 180.0;
    return { sofaAz, el, std::cos (e) * std::cos (a), std::cos (e) * std::sin (a), std::sin (e) };
}

// fmod keeps the sign of its argument, so -30 stays -30 and needs the turn added to become 330.
double wrap360 (double a)
{
    a = std::fmod (a, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

/** The measurement's own rings when it is measured on rings (few distinct elevations, each
    with several azimuths evenly spaced), else a regular grid over its elevation range. */
std::vector<Ring> chooseGrid (const std::vector<Direction>& measured)
{
    // Keyed by the elevation rounded to a whole degree, so 29.6 and 30.4 both join the ring at 30.
    // The map keeps its keys ascending, which puts the rings in order from lowest to highest.
    std::map<int, std::vector<double>> byElevation;
    // SOFA azimuths run counter-clockwise and the set's run clockwise, hence the minus: 90 (left)
    // becomes 270.
    for (const auto& d : measured)
        byElevation[(int) std::lround (d.el)].push_back (wrap360 (-d.sofaAz));
    // More distinct elevations than maxRings are taken for scattered points; they go to the
    // regular grid below.
    bool onRings = ! byElevation.empty() && (int) byElevation.size() <= maxRings;
    std::vector<Ring> rings;
    for (auto& [el, azimuths] : byElevation)
    {
        if (! onRings)
            break;
        // takeMeasurement() refuses such elevations, but planSet() can also be handed a
        // Measurement that was filled in another way.
        if (el < -90 || el > 90)
        {
            onRings = false;
            break;
        }
        // A direction measured twice would give a gap near 0 and so a far too dense ring.
        // std::unique compares neighbours only, so the sort has to come first.
        std::sort (azimuths.begin(), azimuths.end());
        azimuths.erase (std::unique (azimuths.begin(), azimuths.end(),
                                     [] (double a, double b) { return std::fabs (a - b) < 0.01; }),
                        azimuths.end());
        // At a pole all azimuths are the same point, so one entry covers it. A ring with a single
        // azimuth likewise has no spacing to derive.
        if (std::abs (el) == 90 || azimuths.size() == 1)
        {
            rings.push_back ({ el, 1 });
            continue;
        }
        // Two or three azimuths do not show a spacing. This gives up the measured rings
        // altogether, not just this one.
        if (azimuths.size() < 4)
        {
            onRings = false;
            break;
        }
        // The smallest gap sets the density of the whole ring. Azimuths 0, 90, 180, 270 give 4; 0,
        // 5, 10, 90 give a gap of 5 and so 72, where grid points without a measurement of their
        // own take the nearest one.
        double step = 360.0;
        for (size_t i = 0; i < azimuths.size(); ++i)
        {
            // The last azimuth's gap runs across 0 to the first one: for 270 and 0 it is 0 + 360 -
            // 270 = 90.
            const double next = i + 1 < azimuths.size() ? azimuths[i + 1] : azimuths[0] + 360.0;
            step = std::min (step, next - azimuths[i]);
        }
        // The upper bound holds a ring to one azimuth per degree: a gap of 0.5 degrees gives 360,
        // not 720.
        rings.push_back ({ el, std::clamp ((int) std::lround (360.0 / step), 1, 360) });
    }
    if (onRings)
        return rings;

    // The loop above may have stored some rings before it gave up.
    rings.clear();
    // Starting with the bounds crossed lets the first direction set both; planSet() has already
    // turned away an empty measurement.
    double lo = 90.0, hi = -90.0;
    for (const auto& d : measured)
    {
        lo = std::min (lo, d.el);
        hi = std::max (hi, d.el);
    }
    // Rounding inwards to multiples of 10 keeps the grid inside the measured range: -45 to 90
    // gives rings from -40 to 90.
    const int first = (int) std::ceil (lo / regularStep) * regularStep;
    const int last = (int) std::floor (hi / regularStep) * regularStep;
    // Rings thin out with the cosine of their elevation so that the spacing over the sphere stays
    // about even: 72 at 0, 36 at 60 degrees. At a pole the product rounds to 0 and is raised to 1.
    for (int el = std::max (-90, first); el <= std::min (90, last); el += regularStep)
        rings.push_back ({ el, std::max (1, (int) std::lround (regularEquatorAzims * std::cos (el * pi / 180.0))) });
    // A range that holds no multiple of 10 leaves the loop without a ring: 12 to 18 gives first =
    // 20 and last = 10. One full ring at the lowest elevation stands for it.
    if (rings.empty())
        rings.push_back ({ (int) std::lround (lo), regularEquatorAzims });
    return rings;
}

// Between unit vectors the largest dot product means the smallest angle. On a tie the earlier
// measurement wins, since only a greater value replaces the best. An empty list would return index
// 0, which names no entry, so the caller must rule that out.
size_t nearest (const std::vector<Direction>& measured, const Direction& d)
{
    size_t best = 0;
    // Below -1, the least a dot product of unit vectors can be, so the first measurement always
    // replaces it.
    double bestDot = -2.0;
    for (size_t i = 0; i < measured.size(); ++i)
    {
        const double dot = measured[i].x * d.x + measured[i].y * d.y + measured[i].z * d.z;
        if (dot > bestDot)
        {
            bestDot = dot;
            best = i;
        }
    }
    return best;
}

/** Real part of a response's spectrum at f, seen from its onset (preRoll samples in). */
double realResponseAt (const std::vector<double>& h, double f, double rate)
{
    // With time zero at the onset, a pulse there counts with cos 0 = 1 at each frequency: an
    // upright one gives a positive sum, an inverted one a negative sum. convert() decides the
    // polarity of the set from that sign.
    double sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::cos (2.0 * pi * f * ((double) n - hrir::preRoll) / rate);
    return sum;
}

// The shifts work on the value, not on memory, so the byte order of the machine does not matter:
// 1.0f is 0x3f800000 and goes out as 3f 80 00 00.
void putBigEndian (std::vector<unsigned char>& out, float v)
{
    uint32_t bits;
    // memcpy reads the float's bits without the aliasing trouble of a pointer cast.
    std::memcpy (&bits, &v, 4);
    out.push_back ((unsigned char) (bits >> 24));
    out.push_back ((unsigned char) (bits >> 16));
    out.push_back ((unsigned char) (bits >> 8));
    out.push_back ((unsigned char) bits);
}

// Leaves ok as a new Result has it; it is set to true in one place, at the very end of convert().
Result failWith (const std::string& message)
{
    Result r;
    r.message = message;
    return r;
}

//==============================================================================
// Reading

struct SofaCloser
{
    // unique_ptr calls its deleter only for a pointer that is not null, so a load that returned
    // nothing frees nothing.
    void operator() (MYSOFA_HRTF* h) const { mysofa_free (h); }
};
using SofaPtr = std::unique_ptr<MYSOFA_HRTF, SofaCloser>;

/** Whether an array is there and holds exactly the values its dimensions call for; else the
    message saying which array and how it disagrees. */
bool arrayHolds (const MYSOFA_ARRAY& array, uint64_t expected, const std::string& arrayName,
                 const std::string& dimensions, const std::string& quoted, std::string& why)
{
    if (array.values == nullptr || array.elements == 0)
    {
        why = quoted + " is damaged: it has no " + arrayName + ".";
        return false;
    }
    // The copying in takeMeasurement() goes by M and N alone, so an array shorter than they say
    // would be read past its end.
    if ((uint64_t) array.elements != expected)
    {
        why = quoted + " is damaged: its " + arrayName + " holds " + std::to_string (array.elements)
              + " values, but its dimensions " + dimensions + " call for " + std::to_string (expected) + ".";
        return false;
    }
    return true;
}

/** a x b, or the largest value where that overflows (no array holds that many). */
uint64_t times (uint64_t a, uint64_t b)
{
    // A product that wrapped round could by chance equal a small element count and get through
    // arrayHolds(); the largest value cannot.
    uint64_t product = 0;
    return __builtin_mul_overflow (a, b, &product) ? UINT64_MAX : product;
}

/** The names of an array's dimensions as the file stores them ("M,R,N"), or "" when it names
    none. */
std::string dimensionsOf (const MYSOFA_ARRAY& array)
{
    // The cast is there because libmysofa declares the name without const. An attribute without a
    // value is treated like a missing one.
    const char* dims = mysofa_getAttribute (array.attributes, (char*) "DIMENSION_LIST");
    return dims != nullptr ? dims : "";
}

/** "M,R,N" as "M x R x N". */
std::string spelled (const std::string& dimensions)
{
    if (dimensions.empty())
        return "no named dimensions";
    std::string out;
    for (char c : dimensions)
        out += c == ',' ? std::string (" x ") : std::string (1, c);
    return out;
}

std::string attributeOf (MYSOFA_HRTF* h, const char* name)
{
    const char* value = mysofa_getAttribute (h->attributes, (char*) name);
    return value != nullptr ? value : "";
}

/** What libmysofa's own check found wrong, in words: what follows the file's name. */
std::string checkFailure (int code)
{
    // Each sentence goes straight after the quoted file name and a space, so it starts with a
    // lower-case verb; a new case has to follow that.
    switch (code)
    {
        case MYSOFA_INVALID_ATTRIBUTES:
            return "is not a measurement of head-related impulse responses (its SOFAConventions must be "
                   "SimpleFreeFieldHRIR and its DataType FIR).";
        case MYSOFA_INVALID_DIMENSIONS:
            return "has dimensions the SOFA reader does not take (it needs I = 1, C = 3, R = 2 ears, E = 1 "
                   "loudspeaker and at least one measurement).";
        case MYSOFA_INVALID_DIMENSION_LIST:
            return "stores the listener's view in dimensions the SOFA reader does not take (I x C or M x C).";
        case MYSOFA_INVALID_COORDINATE_TYPE:
            return "gives a position in a coordinate type the SOFA reader does not take.";
        case MYSOFA_ONLY_EMITTER_WITH_ECI_SUPPORTED:
            return "stores its EmitterPosition (the loudspeaker) in dimensions the SOFA reader does not take "
                   "(E x C x I).";
        case MYSOFA_ONLY_DELAYS_WITH_IR_OR_MR_SUPPORTED:
            return "stores its Data.Delay (the delays of the ears) in dimensions other than I x R or M x R.";
        case MYSOFA_ONLY_THE_SAME_SAMPLING_RATE_SUPPORTED:
            return "gives a sample rate per measurement; Corvelin reads measurements of one rate (Data.SamplingRate "
                   "of dimension I).";
        case MYSOFA_RECEIVERS_WITH_RCI_SUPPORTED:
            return "stores its ReceiverPosition (the ears) in dimensions the SOFA reader does not take (R x C x I, "
                   "one position per ear for all measurements).";
        case MYSOFA_RECEIVERS_WITH_CARTESIAN_SUPPORTED:
            return "gives its ReceiverPosition (the ears) in other than cartesian coordinates, which the SOFA reader "
                   "needs.";
        case MYSOFA_INVALID_RECEIVER_POSITIONS:
            return "does not place its ears as the SOFA reader needs them: receiver 0 the left ear at positive y, "
                   "receiver 1 the right ear at negative y, both on the interaural axis.";
        case MYSOFA_ONLY_SOURCES_WITH_MC_SUPPORTED:
            return "stores its SourcePosition (the directions) in dimensions other than M x C.";
        case MYSOFA_INVALID_FORMAT:
            return "is not laid out as the SOFA reader needs (the listener's view, for one, must be cartesian).";
        default:
            return "is refused by the SOFA reader (its check " + std::to_string (code) + ").";
    }
}

/** Why libmysofa could not load a file, in words: what follows "Cannot read the SOFA file 'x': ". */
std::string loadFailure (int code)
{
    switch (code)
    {
        case MYSOFA_INVALID_FORMAT:
            return "it is no SOFA file, or a damaged one (a SOFA file is a netCDF-4 file with the global attribute "
                   "Conventions \"SOFA\").";
        case MYSOFA_UNSUPPORTED_FORMAT:
            return "it stores its data in a form of netCDF-4 (HDF5) that the SOFA reader does not read.";
        case MYSOFA_NO_MEMORY:
            return "there is not enough memory to read it.";
        case MYSOFA_READ_ERROR:
            return "it could not be read to its end (a file cut short?).";
        default:
            if (code > 0 && code < MYSOFA_INVALID_FORMAT) // a system error number
            {
                // The system's text starts with a capital but lands in the middle of a sentence:
                // "No such file or directory" becomes "no such file or directory.".
                std::string text = std::error_code (code, std::generic_category()).message();
                if (! text.empty())
                    text[0] = (char) std::tolower ((unsigned char) text[0]);
                return text + ".";
            }
            // Negative codes end up here as well, among them the MYSOFA_INTERNAL_ERROR that
            // takeLoaded() puts in for a missing handle.
            return "the SOFA reader failed (error " + std::to_string (code) + ").";
    }
}

/** Checks, in words, what libmysofa's own check would refuse without saying why: the
    convention and the dimension orders of the arrays the conversion reads; and each array's
    length against its dimensions, which libmysofa checks nowhere. */
bool checkLayout (MYSOFA_HRTF* h, const std::string& quoted, std::string& why)
{
    // Returns false so that a test can end in "return fail (...)" or stand as the last term of an
    // || chain; the message is left in why.
    const auto fail = [&] (const std::string& text)
    {
        why = quoted + " " + text;
        return false;
    };
    // The fixed dimensions are settled first because the expected lengths further down have R = 2,
    // C = 3 and I = 1 written in as plain numbers.
    if (h->R != 2)
        return fail ("holds no head-related impulse responses of two ears: it has " + std::to_string (h->R)
                     + " receivers.");
    if (h->C != 3 || h->I != 1)
        return fail ("is damaged: its dimensions C = " + std::to_string (h->C) + " and I = " + std::to_string (h->I)
                     + " should be 3 and 1.");
    if (h->E != 1)
        return fail ("holds measurements of " + std::to_string (h->E)
                     + " loudspeakers at once; Corvelin reads one loudspeaker per measurement (E = 1).");
    if (h->M < 1 || h->N < 1)
        return fail ("holds no measurements (M = " + std::to_string (h->M) + ", N = " + std::to_string (h->N) + ").");

    const std::string conventions = attributeOf (h, "SOFAConventions"), dataType = attributeOf (h, "DataType");
    if (conventions != "SimpleFreeFieldHRIR" || dataType != "FIR")
        return fail ("is not a measurement of head-related impulse responses: its convention is '" + conventions
                     + "' with data of type '" + dataType
                     + "', where Corvelin reads the convention SimpleFreeFieldHRIR with data of type FIR.");

    // M and N are unsigned ints in libmysofa. Widened to 64 bits, 3 * m and 6 * m cannot overflow;
    // only the product of M, R and N needs times().
    const uint64_t m = h->M, n = h->N;
    const std::string ms = std::to_string (m);
    const auto present = [&] (const MYSOFA_ARRAY& array, const std::string& arrayName) {
        return array.values != nullptr && array.elements != 0 ? true
                                                              : fail ("is damaged: it has no " + arrayName + ".");
    };
    // The length alone cannot show a wrong order: data stored as M,N,R has as many values as
    // M,R,N, yet the two ears' samples would be mixed when read.
    const auto orderedAs =
        [&] (const MYSOFA_ARRAY& array, const std::string& arrayName, const std::string& dims, const std::string& taken)
    {
        return dimensionsOf (array) == dims ? true
                                            : fail ("stores its " + arrayName + " as " + spelled (dimensionsOf (array))
                                                    + "; Corvelin reads " + taken + ".");
    };
    // The chain stops at the first test that fails, so why describes that one problem. The same
    // pattern follows for the other arrays.
    if (! present (h->DataIR, "Data.IR (the impulse responses)")
        || ! orderedAs (h->DataIR, "Data.IR (the impulse responses)", "M,R,N",
                        "them only as M x R x N (measurements, then ears, then samples)")
        || ! arrayHolds (h->DataIR, times (times (m, 2), n), "Data.IR (the impulse responses)",
                         "M x R x N = " + ms + " x 2 x " + std::to_string (n), quoted, why))
        return false;
    if (! present (h->SourcePosition, "SourcePosition (the directions)")
        || ! orderedAs (h->SourcePosition, "SourcePosition (the directions)", "M,C",
                        "them only as M x C (a direction per measurement)")
        || ! arrayHolds (h->SourcePosition, m * 3, "SourcePosition (the directions)", "M x C = " + ms + " x 3", quoted,
                         why))
        return false;
    if (! present (h->DataSamplingRate, "Data.SamplingRate (the sample rate)")
        || ! orderedAs (h->DataSamplingRate, "Data.SamplingRate (the sample rate)", "I",
                        "one rate for all measurements (dimension I)")
        || ! arrayHolds (h->DataSamplingRate, 1, "Data.SamplingRate (the sample rate)", "I = 1", quoted, why))
        return false;
    // The delays are optional: without them takeMeasurement() leaves each delay at 0.
    if (h->DataDelay.values != nullptr && h->DataDelay.elements != 0)
    {
        const std::string dims = dimensionsOf (h->DataDelay);
        if (dims != "I,R" && dims != "M,R")
            return fail ("stores its Data.Delay (the delays of the ears) as " + spelled (dims)
                         + "; Corvelin reads I x R (one pair for all measurements) or M x R (a pair per measurement).");
        const bool perMeasurement = dims == "M,R";
        if (! arrayHolds (h->DataDelay, perMeasurement ? 2 * m : 2, "Data.Delay (the delays of the ears)",
                          perMeasurement ? "M x R = " + ms + " x 2" : "I x R = 1 x 2", quoted, why))
            return false;
    }

    // No order is insisted on here, only the length: R,C,M must hold six values per measurement
    // (60 for ten), anything else exactly six. That covers the places earsRightFirst() reads, and
    // mysofa_check() judges the rest.
    const std::string receiverDims = dimensionsOf (h->ReceiverPosition);
    const bool receiversPerMeasurement = receiverDims == "R,C,M";
    if (! present (h->ReceiverPosition, "ReceiverPosition (the ears)")
        || ! arrayHolds (h->ReceiverPosition, receiversPerMeasurement ? 6 * m : 6, "ReceiverPosition (the ears)",
                         receiversPerMeasurement ? "R x C x M = 2 x 3 x " + ms : "R x C x I = 2 x 3 x 1", quoted, why))
        return false;
    return true;
}

/** Whether the file lists its ears right ear first: receiver 0 at negative y, receiver 1 at
    positive y (in the first measurement). */
bool earsRightFirst (MYSOFA_HRTF* h)
{
    // In R,C,M order the value of ear r, coordinate c starts at (3 * r + c) * M, so y (c = 1) is
    // at M for ear 0 and at 4 * M for ear 1. With one position for all, these are 1 and 4.
    // checkLayout() must have passed the array's length before.
    const bool perMeasurement = dimensionsOf (h->ReceiverPosition) == "R,C,M";
    const float y0 = h->ReceiverPosition.values[perMeasurement ? h->M : 1];
    const float y1 = h->ReceiverPosition.values[perMeasurement ? 4 * h->M : 4];
    return y0 < 0.0f && y1 > 0.0f;
}

// Checks the loaded file and copies what the conversion needs, as takeLoaded() frees the libmysofa
// structure on return. The members of out are filled one after another, so after a false return it
// may hold part of a measurement and must not be used.
bool takeMeasurement (MYSOFA_HRTF* h, const std::string& name, Measurement& out, std::string& why)
{
    const std::string quoted = "'" + name + "'";
    // Everything before libmysofa's own check, which reads the receivers unchecked and says
    // only that something is wrong.
    if (! checkLayout (h, quoted, why))
        return false;
    const int check = mysofa_check (h);
    if (check != MYSOFA_OK)
    {
        // libmysofa takes the ears right ear first only from files of one old writer.
        why = quoted + " "
              + (check == MYSOFA_INVALID_RECEIVER_POSITIONS && earsRightFirst (h)
                     ? "gives its ears right ear first: its ReceiverPosition puts receiver 0 on the right (negative y) "
                       "and receiver 1 on the left, where the SOFA reader takes receiver 0 as the left ear."
                     : checkFailure (check));
        return false;
    }
    // Positions may be stored as cartesian coordinates. This turns them into azimuth, elevation
    // and radius in place, and has to happen before they are read as degrees below.
    mysofa_tospherical (h);

    const uint64_t m = h->M, n = h->N;
    const double rate = h->DataSamplingRate.values[0];
    // Written as a negated test so that a rate that is no number, for which both comparisons are
    // false, is refused too. The last term turns away fractions such as 44100.5, which the cast to
    // int would silently cut.
    if (! (rate >= HrtfFileLimits::minSampRate && rate <= HrtfFileLimits::maxSampRate) || std::floor (rate) != rate)
    {
        why = quoted + " has an unusable sample rate (Selvane 7 takes whole rates from "
              + std::to_string (HrtfFileLimits::minSampRate) + " to " + std::to_string (HrtfFileLimits::maxSampRate)
              + " Hz).";
        return false;
    }
    out = {};
    out.sampleRate = (int) rate;
    out.length = (size_t) n;
    out.azimuths.reserve ((size_t) m);
    out.elevations.reserve ((size_t) m);
    for (size_t i = 0; i < (size_t) m; ++i)
    {
        // Three values per direction: azimuth, elevation and distance. The distance is not used.
        const float* pos = h->SourcePosition.values + 3 * i;
        // Has to come before the range test: a NaN compares false with both limits and would pass
        // it.
        if (! std::isfinite (pos[0]) || ! std::isfinite (pos[1]))
        {
            why = quoted + " has a source position that is no number.";
            return false;
        }
        if (pos[1] < -90.0f || pos[1] > 90.0f)
        {
            why = quoted + " has a source position outside the elevations -90 to 90 degrees.";
            return false;
        }
        out.azimuths.push_back (pos[0]);
        out.elevations.push_back (pos[1]);
    }
    // Two per measurement, receiver 0 at 2 * i and receiver 1 at 2 * i + 1, the same order as the
    // responses.
    out.delays.assign ((size_t) (2 * m), 0.0);
    if (h->DataDelay.values != nullptr && h->DataDelay.elements != 0)
    {
        const bool perMeasurement = h->DataDelay.elements == 2 * m && dimensionsOf (h->DataDelay) == "M,R";
        for (size_t i = 0; i < (size_t) (2 * m); ++i)
        {
            // i % 2 repeats the single I,R pair for each measurement; in M,R order the file's
            // index is already the one used here.
            const float d = h->DataDelay.values[perMeasurement ? i : i % 2];
            if (! std::isfinite (d) || d < 0.0f)
            {
                why = quoted + " has a delay of an ear (Data.Delay) that is "
                      + (std::isfinite (d) ? "negative" : "no number") + ".";
                return false;
            }
            out.delays[i] = d;
        }
    }
    // Keeps the file's M,R,N order: receiver r of measurement i starts at (2 * i + r) * n. With
    // 256 samples, receiver 1 of measurement 3 starts at 7 * 256 = 1792.
    out.responses.assign (h->DataIR.values, h->DataIR.values + (size_t) (m * 2 * n));
    // Further on, such a value could surface only in the level test of convert(), whose message
    // speaks of silent responses.
    for (float v : out.responses)
        if (! std::isfinite (v))
        {
            why = quoted + " has a response value that is no number.";
            return false;
        }
    return true;
}

// Takes ownership of the handle before looking at err, so a structure that came with an error is
// freed as well. A null handle with MYSOFA_OK is reported as an internal error rather than as
// "error 0".
bool takeLoaded (MYSOFA_HRTF* loaded, int err, const std::string& name, Measurement& out, std::string& why)
{
    const SofaPtr h (loaded);
    if (h == nullptr || err != MYSOFA_OK)
    {
        why = "Cannot read the SOFA file '" + name
              + "': " + loadFailure (h == nullptr && err == MYSOFA_OK ? MYSOFA_INTERNAL_ERROR : err);
        return false;
    }
    return takeMeasurement (h.get(), name, out, why);
}

//==============================================================================
// Writing

/** The text of one header comment line naming the source file: control characters (a newline
    would end the comment) become '?', and a long name is cut on a character boundary so that
    the line stays within what the reader reads as one line. */
std::string sourceLine (const std::string& fileName)
{
    const std::string head = "% from ", tail = "\n", cut = "...";
    std::string name;
    // Read as unsigned so that the bytes of UTF-8 letters, 0x80 and up, do not turn negative and
    // count as control characters.
    for (unsigned char c : fileName)
        name += (c < 0x20 || c == 0x7f) ? '?' : (char) c;
    const size_t room = (size_t) HrtfFileLimits::maxInfoLineBytes - head.size() - tail.size();
    if (name.size() > room)
    {
        // If the first byte to be dropped continues a character, the cut moves back to that
        // character's first byte, which is then dropped too. For "é" (c3 a9) cut at a9, both bytes
        // go.
        size_t keep = room - cut.size();
        while (keep > 0 && (((unsigned char) name[keep]) & 0xc0) == 0x80) // not inside a UTF-8 sequence
            --keep;
        name = name.substr (0, keep) + cut;
    }
    return head + name + tail;
}

/** Runs the panner's own reader over the set as it would be written. */
bool readsInThePanner (const std::string& text, std::vector<unsigned char>& data, std::string& why)
{
    // One HrtfSet takes the header and then the coefficients, both from memory streams, so nothing
    // reaches the disk. The const_cast is needed for fmemopen's signature; a stream opened with
    // "r" does not write to the text.
    HrtfSet set;
    set.path = "the converted set";
    FILE* f = fmemopen (const_cast<char*> (text.data()), text.size(), "r");
    bool ok = f != nullptr && set.parseInfo (f);
    if (f != nullptr)
        std::fclose (f);
    if (ok)
    {
        f = fmemopen (data.data(), data.size(), "rb");
        ok = f != nullptr && set.readCoefficientsFrom (f);
        if (f != nullptr)
            std::fclose (f);
    }
    if (! ok)
    {
        // The reason goes inside brackets in the middle of a sentence, so its own full stop and
        // newline are taken off.
        std::string reason = set.errorText;
        while (! reason.empty() && (reason.back() == '\n' || reason.back() == '.'))
            reason.pop_back();
        why = "Selvane 7 would refuse the converted set (" + (reason.empty() ? "no reason given" : reason)
              + "); nothing was written.";
    }
    return ok;
}

std::string systemError (int error)
{
    return std::error_code (error, std::generic_category()).message();
}

/** Writes all of data into a new file named name in the folder dir (never through a link, never
    over an existing file). False with errno set. */
bool writeNewFile (int dir, const std::string& name, const void* data, size_t size)
{
    // O_EXCL makes an existing entry, even a dangling link, fail with EEXIST. writePair() relies
    // on that error to tell a taken name from a real failure.
    const int fd = ::openat (dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*> (data);
    size_t left = size;
    bool ok = true;
    // write() may take only part of the data, so the loop moves on by what was taken. A signal
    // that interrupts it before any byte went out is simply tried again.
    while (ok && left > 0)
    {
        const ssize_t n = ::write (fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, hence the ENOSPC below.
        ok = n > 0;
        if (ok)
        {
            p += n;
            left -= (size_t) n;
        }
        else if (n == 0)
            errno = ENOSPC;
    }
    // The data is forced to disk before the caller renames the file, so that after a crash the
    // final name does not stand for contents that never arrived.
    ok = ok && ::fsync (fd) == 0;
    // Saved here because close() and unlinkat() may change errno. Where it is 0, EIO takes its
    // place below, so a failure never comes back as errno 0.
    const int error = errno;
    // close() stands on the left so that it runs even when ok is already false.
    ok = (::close (fd) == 0) && ok;
    if (! ok)
    {
        ::unlinkat (dir, name.c_str(), 0);
        errno = error != 0 ? error : EIO;
    }
    return ok;
}

/** A name of the form ".<base><ending>.<random>.part" not yet taken in dir: hidden, and not
    ending in ".txt", so the panner's menu never lists it. */
std::string freshName (const std::string& base, const std::string& ending)
{
    // One generator a thread: conversions may run at once.
    thread_local std::mt19937_64 random (std::random_device {}() ^ (uint64_t) getpid());
    // Sixteen hexadecimal digits and the closing zero. Padding keeps the length the same for any
    // random value.
    char suffix[17];
    std::snprintf (suffix, sizeof (suffix), "%016llx", (unsigned long long) random());
    return "." + base + ending + "." + suffix + ".part";
}

// Looks at the entry itself, so a dangling link counts as existing. The answer may be out of date
// by the time of writing, which is why writePair() leaves the final decision to its renames.
bool entryExists (const fs::path& p)
{
    std::error_code ec;
    return fs::exists (fs::symlink_status (p, ec));
}

// Compares whole path components, so /a/bc is not within /a/b (the way there is ../bc). The folder
// counts as within itself. Links are not resolved here; convert() passes canonical paths for that
// reason.
bool isWithin (const fs::path& p, const fs::path& folder)
{
    const fs::path rel = p.lexically_relative (folder);
    return ! rel.empty() && *rel.begin() != "..";
}

/** Renames from to to in dir unless to exists (checked by the rename itself, so an entry that
    appears meanwhile is never replaced): a rename that refuses to replace, or a second link
    where the file system has no such rename. 0, or the error number (EEXIST: to exists). */
int renameWithoutReplacing (int dir, const std::string& from, const std::string& to)
{
    // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call.
    // Other errors, EEXIST among them, are final.
    if (::renameat2 (dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // linkat() also refuses an existing target, so the promise not to replace holds here too. For
    // a moment the file has both names, then the old one goes.
    if (::linkat (dir, from.c_str(), dir, to.c_str(), 0) != 0)
        return errno;
    ::unlinkat (dir, from.c_str(), 0);
    return 0;
}

/** Puts the pair into dir as coefficientName and coefficientName + ".txt": both written under
    fresh names first, then renamed to the targets, the header last. With replace, an old
    coefficient file is kept under a fresh name until the header is in place, so that any
    failure leaves the folder as it was; without it, neither rename replaces an entry (one
    that another writer put there since the caller looked gives exists), so that of two
    writers of one new set exactly one writes it. */
bool writePair (const fs::path& dirPath, const std::string& coefficientName, const std::string& text,
                const std::vector<unsigned char>& data, bool replace, bool& exists, std::string& why)
{
    exists = false;
    const std::string infoName = coefficientName + ".txt";
    // The later steps go through this descriptor, so both files land in one folder even if its
    // path is renamed or replaced meanwhile.
    const int dir = ::open (dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
    {
        why = "Cannot open the folder '" + dirPath.string() + "' (" + systemError (errno) + ").";
        return false;
    }
    // Only fills in why. The branches below do not return after calling it, because the temporary
    // files still have to be removed and the folder closed at the end.
    const auto failed = [&] (const std::string& what, int error)
    {
        why = "Cannot write the set into '" + dirPath.string() + "': " + what + " (" + systemError (error)
              + "). Nothing was changed.";
        return false;
    };
    bool ok = false;
    std::string tempInfo, tempCoefficients, kept;
    // Only a taken name is worth another try with a new random part. Any other error ends the
    // loop, with errno still set for the message.
    for (int attempt = 0; attempt < 100 && tempInfo.empty(); ++attempt)
    {
        const std::string name = freshName (coefficientName, ".txt");
        if (writeNewFile (dir, name, text.data(), text.size()))
            tempInfo = name;
        else if (errno != EEXIST)
            break;
    }
    if (tempInfo.empty())
        failed ("the header", errno);
    else
    {
        for (int attempt = 0; attempt < 100 && tempCoefficients.empty(); ++attempt)
        {
            const std::string name = freshName (coefficientName, "");
            if (writeNewFile (dir, name, data.data(), data.size()))
                tempCoefficients = name;
            else if (errno != EEXIST)
                break;
        }
        if (tempCoefficients.empty())
            failed ("the coefficients", errno);
    }

    if (! tempCoefficients.empty() && ! replace)
    {
        // The coefficients go first: the menu lists the .txt names, so the set cannot show up
        // there before its coefficients are in place.
        int error = renameWithoutReplacing (dir, tempCoefficients, coefficientName);
        if (error == 0)
        {
            // Names still held in these strings are unlinked at the end, so a string is emptied
            // once its file has moved to its final name.
            tempCoefficients.clear();
            error = renameWithoutReplacing (dir, tempInfo, infoName);
            // If the header cannot be placed, the coefficient file is removed again. It is certain
            // to be the one just written, since the rename before would not have replaced another.
            if (error == 0)
            {
                tempInfo.clear();
                ok = true;
            }
            else
                ::unlinkat (dir, coefficientName.c_str(), 0);
        }
        // Lets convert() answer that the set already exists instead of giving the system's error.
        exists = error == EEXIST;
        if (! ok)
            failed ("the new set", error);
    }
    else if (! tempCoefficients.empty())
    {
        // An old coefficient file stays under a fresh name until the header is in place: a
        // second link where the file system has them, else the file itself moved aside.
        struct stat st;
        const bool hadOld = ::fstatat (dir, coefficientName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        bool oldOnlyKept = false; // the old coefficients are nowhere else: never delete them
        for (int attempt = 0; hadOld && attempt < 100 && kept.empty(); ++attempt)
        {
            const std::string name = freshName (coefficientName, ".old");
            // With a second link the old file also keeps its own name until the new one replaces
            // it, so there is no moment without coefficients.
            if (::linkat (dir, coefficientName.c_str(), dir, name.c_str(), 0) == 0)
                kept = name;
            else if (errno != EEXIST && ::renameat (dir, coefficientName.c_str(), dir, name.c_str()) == 0)
            {
                // Moved rather than linked: the copy under the fresh name is now the only one, and
                // the clean name stays vacant until the next rename.
                kept = name;
                oldOnlyKept = true;
            }
            else if (errno != EEXIST)
                break;
        }
        // Moves the old coefficients back over whatever has their name now. If that fails,
        // oldOnlyKept stays true and the file survives under its fresh name.
        const auto restoreOld = [&]
        {
            if (oldOnlyKept && ::renameat (dir, kept.c_str(), dir, coefficientName.c_str()) == 0)
                oldOnlyKept = false;
        };
        if (hadOld && kept.empty())
            failed ("keeping the old set until the new one is complete", errno);
        else if (::renameat (dir, tempCoefficients.c_str(), dir, coefficientName.c_str()) != 0)
        {
            const int error = errno;
            restoreOld();
            failed ("the coefficients", error);
        }
        else
        {
            tempCoefficients.clear();
            // The rename has just replaced the old coefficients, so the kept copy is the only one
            // left, whether it began as a link or was moved.
            oldOnlyKept = hadOld;
            if (::renameat (dir, tempInfo.c_str(), dir, infoName.c_str()) == 0)
            {
                tempInfo.clear();
                // The new pair is complete, so the kept copy may now be deleted with the other
                // leftovers.
                oldOnlyKept = false;
                ok = true;
            }
            else
            {
                // Read before the steps that undo the change, which may set errno themselves.
                const int error = errno;
                if (hadOld)
                    restoreOld();
                else
                    ::unlinkat (dir, coefficientName.c_str(), 0);
                failed ("the header", error);
            }
        }
        // Emptying the name spares the file from the unlink loop below, at the price of a hidden
        // leftover in the folder.
        if (oldOnlyKept)
            kept.clear();
    }
    for (const std::string* name : { &tempInfo, &tempCoefficients, &kept })
        if (! name->empty())
            ::unlinkat (dir, name->c_str(), 0);
    ::close (dir);
    return ok;
}
} // namespace

//==============================================================================
bool isValidSetName (const std::string& name, std::string& why)
{
    if (name.empty())
    {
        why = "Please enter a name for the set.";
        return false;
    }
    if (name.size() > maxNameLength)
    {
        why = "The set name is too long (at most 200 characters).";
        return false;
    }
    // The character test below would refuse a backslash or a colon as well; this one comes first
    // to give the more helpful message.
    if (name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':'))
    {
        why = "The set name must not be an absolute path: give a name, or folders and a name such as Lab/Subject1.";
        return false;
    }
    size_t start = 0;
    // Runs up to and including the end so that a trailing slash leaves an empty last part: "Lab/"
    // yields "Lab", then "" at start = 4, which is refused. For "Lab" start becomes 4, past the
    // size of 3, and the loop ends.
    while (start <= name.size())
    {
        // Without a further slash find() returns npos, the largest size_t, and min() turns it into
        // the end of the name.
        const size_t end = std::min (name.find ('/', start), name.size());
        const std::string part = name.substr (start, end - start);
        if (part.empty() || part == "." || part == "..")
        {
            why = "The set name must stay inside the HRTF folder: no empty folder names, no \".\" or \"..\".";
            return false;
        }
        if (part.front() == ' ' || part.front() == '.' || part.back() == ' ')
        {
            why = "A name or folder of the set must not start with a dot or start or end with a space.";
            return false;
        }
        for (unsigned char c : part)
        {
            // Spelled out as ASCII ranges so that the locale has no say. The bytes of accented
            // letters in UTF-8 lie above these ranges and are refused.
            const bool plainLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (! (plainLetter || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_' || c == '.' || c == '('
                   || c == ')'))
            {
                why = "The set name may use only the letters A to Z and a to z (no accented letters), digits, "
                      "spaces, '-', '_', '.', '(' and ')', with '/' between folders.";
                return false;
            }
        }
        start = end + 1;
    }
    if (name.size() >= 4)
    {
        // Compared in lower case, and only at the end of the whole name: "One.TXT" is refused,
        // "Lab.txt/One" passes.
        std::string ending = name.substr (name.size() - 4);
        std::transform (ending.begin(), ending.end(), ending.begin(),
                        [] (unsigned char c) { return std::tolower (c); });
        if (ending == ".txt")
        {
            why = "The set name must not end in \".txt\": the panner reads that file as the header of the set named "
                  "without it.";
            return false;
        }
    }
    return true;
}

std::string defaultHrtfFolder()
{
    return getUserAppDataFile ("SelvaneHRTFs", kvMakerFolderName).getFullPathName().toStdString();
}

bool readMeasurement (const std::string& path, Measurement& out, std::string& why)
{
    // libmysofa opens by name: it is given the file already opened here, where its kind was
    // checked without waiting, so nothing can put a pipe in its place between check and read.
    std::string reason;
    FILE* file = kv::openRegularFile (path.c_str(), "rb", &reason);
    if (file == nullptr)
    {
        // A reason that begins with a verb needs a subject to follow the colon; other texts only
        // lose their capital.
        if (reason.rfind ("is ", 0) == 0 || reason.rfind ("has ", 0) == 0)
            reason = "it " + reason; // the kind of entry it is
        else if (! reason.empty())
            reason[0] = (char) std::tolower ((unsigned char) reason[0]);
        why = "Cannot read the SOFA file '" + path + "': " + reason + ".";
        return false;
    }
    // Opening this path reaches the file behind the descriptor whatever its name points to by now.
    // The descriptor must stay open until mysofa_load() returns, so the fclose() comes after it.
    const std::string opened = "/proc/self/fd/" + std::to_string (::fileno (file));
    int err = 0;
    MYSOFA_HRTF* h = mysofa_load (opened.c_str(), &err);
    std::fclose (file);
    // The path the user gave goes into the messages, not the one under /proc.
    return takeLoaded (h, err, path, out, why);
}

bool readMeasurementData (const void* data, size_t size, const std::string& name, Measurement& out, std::string& why)
{
    int err = 0;
    MYSOFA_HRTF* h = mysofa_load_data (static_cast<const char*> (data), size, &err);
    return takeLoaded (h, err, name, out, why);
}

bool planSet (const Measurement& measurement, SetPlan& plan, std::string& why)
{
    plan = {};
    std::vector<Direction> measured;
    measured.reserve (measurement.count());
    for (size_t i = 0; i < measurement.count(); ++i)
        measured.push_back (makeDirection (measurement.azimuths[i], measurement.elevations[i]));
    if (measured.empty())
    {
        why = "The measurement holds no directions.";
        return false;
    }
    const int rate = measurement.sampleRate;
    // Keeps the time span of 128 taps at 44100 Hz: 48000 Hz gives 139 (139.3 rounded), 96000 Hz
    // gives 279. Rates of 22050 Hz and below get the least, 64.
    plan.taps = std::max (64, (int) std::lround (128.0 * rate / 44100.0));
    plan.rings = chooseGrid (measured);
    int64_t directions = 0;
    for (const Ring& ring : plan.rings)
        directions += ring.azimuths;

    // What the panner's reader takes (a grid the reader would refuse is a fault of the grid).
    if (rate < HrtfFileLimits::minSampRate || rate > HrtfFileLimits::maxSampRate
        || plan.taps > HrtfFileLimits::maxBCoeff || (int) plan.rings.size() > HrtfFileLimits::maxNumElev)
    {
        why = "The measurement at " + std::to_string (rate) + " Hz gives a set Selvane 7 cannot read.";
        return false;
    }
    // Each direction holds the taps of both ears, hence the factor 2.
    if (! HrtfFileLimits::fitsTotal (directions, 2 * (int64_t) plan.taps))
    {
        why = "The set would be too large for Selvane 7: " + std::to_string (directions) + " directions on "
              + std::to_string (plan.rings.size()) + " rings, " + std::to_string (plan.taps) + " taps per ear at "
              + std::to_string (rate) + " Hz make " + std::to_string (directions * 2 * plan.taps)
              + " values, and a set may hold at most " + std::to_string (HrtfFileLimits::maxTotalFloats) + ".";
        return false;
    }
    // The panner resamples a set to its engine's rate before it bounds its size: the set must
    // fit at each of them as the panner's resampler will size it.
    std::vector<int32_t> tooLargeAt;
    // The set's own rate is left out, since nothing is resampled there and the test above has
    // covered it.
    for (int32_t engineRate : hrtfEngineRates)
        if (engineRate != rate
            && hrtfResampledTotal (directions, 0, plan.taps, rate, engineRate) > HrtfFileLimits::maxTotalFloats)
            tooLargeAt.push_back (engineRate);
    if (! tooLargeAt.empty())
    {
        const int32_t at = tooLargeAt.front();
        why = "The set would be too large for Selvane 7 at " + std::to_string (at) + " Hz: played at that rate, its "
              + std::to_string (directions) + " directions of " + std::to_string (plan.taps) + " taps per ear at "
              + std::to_string (rate) + " Hz become " + std::to_string (hrtfResampledTaps (rate, at, plan.taps))
              + " taps per ear, " + std::to_string (hrtfResampledTotal (directions, 0, plan.taps, rate, at))
              + " values, and a set may hold at most " + std::to_string (HrtfFileLimits::maxTotalFloats) + ".";
        if (tooLargeAt.size() > 1)
        {
            why += " The same holds at";
            // The first rate is already in the main sentence. Three further ones read "A, B and
            // C", two "A and B".
            for (size_t i = 1; i < tooLargeAt.size(); ++i)
                why += (i == 1 ? " " : i + 1 == tooLargeAt.size() ? " and " : ", ") + std::to_string (tooLargeAt[i]);
            why += " Hz.";
        }
        return false;
    }

    // One measurement index per grid point, ring by ring, clockwise from straight ahead. convert()
    // writes its delays and coefficients in this order, and the azimuth counts in the header
    // divide it into rings.
    plan.picks.reserve ((size_t) directions);
    // The minus sign turns the clockwise grid into SOFA's counter-clockwise angles: in a ring of
    // 72, k = 18 gives -90, straight right. Several grid points may pick the same measurement.
    for (const Ring& ring : plan.rings)
        for (int k = 0; k < ring.azimuths; ++k)
            plan.picks.push_back (nearest (measured, makeDirection (-360.0 * k / ring.azimuths, ring.elevation)));
    return true;
}

// Both callbacks may be empty, and both are called on the calling thread. progress gets 0 once the
// file is read and planned, then rises to 1 with the last processed direction. A stop is noticed
// between steps, not during the read, and no longer once the writing has begun.
Result convert (const Options& options, const std::function<void (double)>& progress,
                const std::function<bool()>& stopRequested)
{
    const auto stopped = [&] { return stopRequested && stopRequested(); };
    std::string why;
    if (! isValidSetName (options.setName, why))
        return failWith (why);
    if (options.hrtfFolder.empty())
        return failWith ("No HRTF folder to write into.");

    // The set's folder must lie inside the HRTF folder, also through links already there; the
    // pair's own entries are replaced, never followed.
    std::error_code ec;
    // Resolves the links in the part of the path that exists and leaves the rest as spelled, so
    // the folder need not exist yet.
    const fs::path folder = fs::weakly_canonical (fs::path (options.hrtfFolder), ec);
    if (ec)
        return failWith ("Cannot use the HRTF folder '" + options.hrtfFolder + "'.");
    const fs::path lexical = folder / options.setName;
    const std::string baseName = lexical.filename().string();
    // Only the parent is resolved. Resolving the last component as well would lead through a link
    // to some other file.
    const fs::path setFolder = fs::weakly_canonical (lexical.parent_path(), ec);
    if (ec)
        return failWith ("Cannot use the set name '" + options.setName + "'.");
    // Catches a link inside the HRTF folder that leads out of it, which the test of the name's
    // spelling cannot see.
    if (! isWithin (setFolder, folder))
        return failWith ("The set name must stay inside the HRTF folder.");
    const fs::path coefficients = setFolder / baseName;
    fs::path info = coefficients;
    info += ".txt";
    // A set "A.txt" would have the coefficients A.txt and the header A.txt.txt. If that header is
    // there, the header of a set "A" would land on those coefficients.
    fs::path infoOfInfo = info;
    infoOfInfo += ".txt";
    if (fs::is_directory (coefficients, ec) || fs::is_directory (info, ec))
        return failWith ("'" + options.setName + "' is a folder.");
    if (entryExists (infoOfInfo))
        return failWith ("The set name '" + options.setName + "' would overwrite the coefficients of the set '"
                         + options.setName + ".txt'.");
    // Asked before the long work so that a taken name is reported at once; writePair() decides it
    // again at the end.
    if (! options.replace && (entryExists (coefficients) || entryExists (info)))
        return failWith ("A set named '" + options.setName + "' already exists.");

    Measurement measurement;
    if (! readMeasurement (options.sofaPath, measurement, why))
        return failWith (why);
    SetPlan plan;
    if (! planSet (measurement, plan, why))
        return failWith ("'" + options.sofaPath + "': " + why);
    if (stopped())
        return failWith (stoppedMessage);
    if (progress)
        progress (0.0);

    // Receiver 0 should be the left ear: the louder one for sources to the left.
    const size_t n = measurement.length;
    const int rate = measurement.sampleRate;
    // Sums the energy difference of the ears, weighted by how far left the source is. Energies 4
    // and 1 for a source at the left give +3; 1 and 4 at the right give -1 * -3 = +3 as well. A
    // negative total therefore means the ears are swapped, and 0 leaves them as they are.
    double leftSide = 0.0;
    for (size_t i = 0; i < measurement.count(); ++i)
    {
        const float* ir = measurement.responses.data() + i * 2 * n;
        double e0 = 0.0, e1 = 0.0;
        for (size_t k = 0; k < n; ++k)
        {
            e0 += (double) ir[k] * ir[k];
            e1 += (double) ir[n + k] * ir[n + k];
        }
        const double side = makeDirection (measurement.azimuths[i], measurement.elevations[i]).y; // > 0 on the left
        leftSide += side * (e0 - e1);
    }
    const bool swapEars = leftSide < 0.0;

    // Each grid direction's measurement, processed once. The delay is held to what the panner's
    // reader takes, as it computes that limit.
    const double itdLimit = HrtfFileLimits::maxItdSamples (rate);
    // Keyed by measurement index, so that grid points sharing a measurement share one result.
    std::map<size_t, hrir::Pair> processed;
    size_t done = 0;
    // A copy, because sorting plan.picks itself would lose the grid order that the output needs.
    std::vector<size_t> unique = plan.picks;
    std::sort (unique.begin(), unique.end());
    unique.erase (std::unique (unique.begin(), unique.end()), unique.end());
    for (size_t m : unique)
    {
        if (stopped())
            return failWith (stoppedMessage);
        const float* ir = measurement.responses.data() + m * 2 * n;
        std::vector<double> left (ir, ir + n), right (ir + n, ir + 2 * n);
        double leftDelay = measurement.delays[2 * m], rightDelay = measurement.delays[2 * m + 1];
        // Responses and delays change places together; swapping only one of them would turn the
        // interaural delay against the level difference.
        if (swapEars)
        {
            std::swap (left, right);
            std::swap (leftDelay, rightDelay);
        }
        // Delays stored beside the responses: a later left ear is a positive interaural delay.
        hrir::Pair p = hrir::processDirection (left, right, rate, rate, plan.taps, false, leftDelay - rightDelay);
        p.itd = std::clamp (p.itd, -itdLimit, itdLimit);
        processed.emplace (m, std::move (p));
        if (progress)
            progress ((double) ++done / (double) unique.size());
    }

    // Polarity and level as the built-in sets have them.
    double polarity = 0.0, energy = 0.0;
    // Goes over the picks, not the distinct measurements, so a response used at several grid
    // points counts that often, just as in the finished set.
    for (size_t m : plan.picks)
    {
        const hrir::Pair& p = processed.at (m);
        for (const auto* e : { &p.left, &p.right })
        {
            for (double f = 300.0; f <= 1000.0; f += 50.0)
                polarity += realResponseAt (*e, f, rate);
            for (double v : *e)
                energy += v * v;
        }
    }
    const double meanPerEar = energy / (2.0 * (double) plan.picks.size());
    // Negated so that a NaN fails too. It also guards the division below.
    if (! (meanPerEar > 0.0) || ! std::isfinite (meanPerEar))
        return failWith ("'" + options.sofaPath + "' holds silent responses.");
    // Brings the mean energy per ear response to 0.5: a mean of 2 gives a gain of 0.5, and 0.5 *
    // 0.5 * 2 = 0.5. One gain for the whole set keeps the level differences between ears and
    // directions.
    const double gain = (polarity < 0.0 ? -1.0 : 1.0) * std::sqrt (0.5 / meanPerEar);

    std::vector<unsigned char> data;
    // Two ears of four bytes per tap.
    data.reserve (plan.picks.size() * (size_t) plan.taps * 8);
    std::string text = "% Selvane 7 HRTF set, converted by Corvelin\n"
                       + sourceLine (fs::path (options.sofaPath).filename().string())
                       + "% sampRate numElev numHrtf flags numBCoeff numACoeff\n";
    // The order of the fields is that of the comment line before. Fourteen rings of 72 at 48000 Hz
    // would read "48000 14 1008 2 139 0".
    text += std::to_string (rate) + " " + std::to_string (plan.rings.size()) + " " + std::to_string (plan.picks.size())
            + " " + std::to_string (itdExtracted) + " " + std::to_string (plan.taps) + " 0\n";
    for (size_t r = 0; r < plan.rings.size(); ++r)
        text += (r > 0 ? " " : "") + std::to_string (plan.rings[r].elevation);
    text += "\n";
    for (size_t r = 0; r < plan.rings.size(); ++r)
        text += (r > 0 ? " " : "") + std::to_string (plan.rings[r].azimuths);
    text += "\n% interaural delay of each direction in samples, positive when the left ear lags\n";
    // Delays and coefficients are written in one pass, so the nth delay line and the nth block of
    // taps, left ear then right, belong to the same direction.
    for (size_t m : plan.picks)
    {
        const hrir::Pair& p = processed.at (m);
        // Nine digits give the float back exactly, so the reader reads the delay clamped above.
        char line[64];
        snprintfC (line, sizeof (line), "%.9g\n", (double) (float) p.itd);
        text += line;
        for (const auto* e : { &p.left, &p.right })
            for (double v : *e)
                putBigEndian (data, (float) (v * gain));
    }
    // The last hurdle before the disk: a refusal here leaves neither a folder nor a file behind.
    if (! readsInThePanner (text, data, why))
        return failWith (why);
    if (stopped())
        return failWith (stoppedMessage);

    // Folders made for the set are removed again when it cannot be written.
    std::vector<fs::path> made;
    // Collects the missing folders from the deepest upwards, the HRTF folder included. For
    // Lab/A/One with nothing there yet below the HRTF folder, that is Lab/A, then Lab.
    for (fs::path p = setFolder; isWithin (p, folder) && ! entryExists (p); p = p.parent_path())
        made.push_back (p);
    fs::create_directories (setFolder, ec);
    // setFolder was resolved before the conversion. If the path now resolves elsewhere, a link has
    // appeared in it since, and the set is not written.
    if (! ec && ! (fs::canonical (setFolder, ec) == setFolder))
        ec = std::make_error_code (std::errc::not_a_directory);
    bool written = ! ec;
    if (! written)
        why = "Cannot create the folder '" + setFolder.string() + "'.";
    bool exists = false;
    if (written)
        written = writePair (setFolder, baseName, text, data, options.replace, exists, why);
    if (! written)
    {
        // Deepest first, so each folder is empty when its turn comes. remove() does not delete a
        // folder that holds something, so one that another program has used meanwhile stays.
        for (const fs::path& p : made)
            fs::remove (p, ec);
        // The window searches the message for "already exists" to offer a replacement, so these
        // words must stay the same here and in the early test.
        return failWith (exists ? "A set named '" + options.setName + "' already exists." : why);
    }

    Result result;
    result.ok = true;
    result.infoPath = info.string();
    result.coefficientPath = coefficients.string();
    result.sampleRate = rate;
    // Counts grid points, which can be more or fewer than the directions measured.
    result.directions = (int) plan.picks.size();
    result.taps = plan.taps;
    result.rings = (int) plan.rings.size();
    result.message = "Wrote the set '" + options.setName + "': " + std::to_string (result.directions)
                     + " directions on " + std::to_string (result.rings) + " rings, " + std::to_string (plan.taps)
                     + " taps at " + std::to_string (rate) + " Hz.";
    return result;
}
} // namespace corvelin
