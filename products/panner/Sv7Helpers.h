#pragma once
// Small stateless helpers of the panner's processing: paths of user HRTF files, the worker's
// pacing, angle and unit conversions, rounding, a mono sum and small-integer ratios by
// continued fractions (used to pick a resampling ratio for HRTF sets).
//
// Paths are narrow strings of UTF-8. The portable layer joins them with the platform's own
// separator; names written with either slash are turned into it before they are used.

#include <cstdint>
#include <string>
#include <utility>

/** The one-character separator of this platform ("/" here, a backslash on Windows). */
const char* pathSeparator();
/** dir, the separator, name; name alone when dir is empty. Nothing is removed or doubled. */
std::string joinPath (const std::string& dir, const std::string& name);
std::string joinPath (const std::string& dir, const char* name);
/** Every forward slash replaced by a backslash. */
std::string toBackslashes (const std::string& path);
/** Every slash of either kind replaced by the platform's separator. */
std::string toNativeSeparators (const std::string& path);
/** True for an existing regular file; false for an empty path, a directory, a missing path
    or anything else (a pipe or a device is no HRTF file and could block a reader). */
bool isFile (const std::string& path);
/** True for an existing directory (after links). */
bool isFolder (const std::string& path);
/** A user HRTF name must stay below the folder it is looked for in: not empty, not absolute,
    no drive letter and no ".." component (after either slash). A preset from outside must
    not make the loader read an arbitrary file. */
bool isSafeRelativePath (const std::string& name);

/** The HRTF worker's poll interval: sleeps 20 ms. */
void workerPause();

/** x brought into [0, 360). */
float wrapAngle360 (float x);
/** a - b brought into [-180, 180] (both ends stay). */
float wrapAngleDiff (float a, float b);
/** Angle in degrees between two directions given as (azimuth, elevation) in degrees. */
double greatCircleAngle (double az1, double el1, double az2, double el2);

double degToRad (double x);
double radToDeg (double x);
float feetToMetres (double x);
float metresToFeet (double x);
/** Travel time of sound over feet at 1129 feet per second, in samples. */
float distanceToDelay (float feet, float sampleRate);

/** trunc (x + 0.5) for x >= 0, else trunc (x - 0.5). */
double roundHalfAway (double x);
/** trunc (x + 0.5) for any sign. */
double roundUp (double x);
std::pair<float, float> absPair (std::pair<float, float> p);

/** out[i] = (a[i] + b[i]) * 0.707106781; out may be a or b. */
void monoSumScaled (const float* a, const float* b, float* out, int n);

/** Continued-fraction terms of value, at most maxTerms (20 is enough: the expansion stops
    at 19 terms), starting after numPresent terms already in terms; stops when a convergent
    passes 1000 in numerator or denominator (that term is dropped), at 19 terms, when the
    convergent is within tolerance of target, or when the value is used up. Returns the
    count of terms to use. */
int continuedFraction (double value, int64_t* terms, double tolerance, int numPresent, double target);
/** The short form: no terms present, target = value. */
int continuedFraction (double value, int64_t* terms, double tolerance);
/** The convergent of the first count terms: 0/1 for none. */
std::pair<int64_t, int64_t> cfConvergent (const int64_t* terms, int count);
/** The best ratio of integers up to 1000 for x (tolerance 0). */
std::pair<int64_t, int64_t> approxRatio (double x);
