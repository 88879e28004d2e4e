/*
 * Path strings are joined, rewritten and checked here, angles are wrapped and compared, units are
 * converted, and a real number is reduced to a ratio of small integers. Callers supply the
 * buffers, and no result depends on an earlier call. The ratio work runs from approxRatio into
 * continuedFraction, which grows a list of terms and asks cfConvergent after each addition what
 * fraction the list now stands for.
 */
#include "Sv7Helpers.h"

#include "KvPlatform.h"

#include <sys/stat.h>

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double feetPerMetre = 3.280839895;
constexpr double speedOfSoundFeet = 1129.0;
constexpr int maxCfTerms = 19;
constexpr int64_t maxCfValue = 1000;

bool isSlash (char c)
{
    return c == '/' || c == '\\';
}
} // namespace

//==============================================================================
const char* pathSeparator()
{
#if defined(_WIN32)
    return "\\";
#else
    return "/";
#endif
}

std::string joinPath (const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    return dir + pathSeparator() + name;
}

std::string joinPath (const std::string& dir, const char* name)
{
    // A null name counts as an empty one, so the result is dir with a trailing separator, or an
    // empty string when dir is empty too.
    return joinPath (dir, std::string (name != nullptr ? name : ""));
}

std::string toBackslashes (const std::string& path)
{
    std::string result (path);
    for (char& c : result)
        if (c == '/')
            c = '\\';
    return result;
}

std::string toNativeSeparators (const std::string& path)
{
    std::string result (path);
    const char separator = pathSeparator()[0];
    for (char& c : result)
        if (isSlash (c))
            c = separator;
    return result;
}

bool isFile (const std::string& path)
{
    return kv::isRegularFile (path.c_str());
}

bool isFolder (const std::string& path)
{
    struct stat info;
    // The order of the tests matters: info is filled in only when stat returns 0, so its mode must
    // not be read before that.
    return ! path.empty() && stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

bool isSafeRelativePath (const std::string& name)
{
    if (name.empty() || isSlash (name[0]))
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;

    size_t start = 0;
    // The bound is inclusive so that the empty component after a trailing slash is still visited;
    // compare accepts a start equal to the size. Whole components are compared, so "a/../b" is
    // refused at its second component while "a..b" passes.
    while (start <= name.size())
    {
        size_t end = start;
        while (end < name.size() && ! isSlash (name[end]))
            ++end;
        if (name.compare (start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

void workerPause()
{
    kv::sleepMs (20);
}

//==============================================================================
float wrapAngle360 (float x)
{
    // Exactly -360 skips fmod and becomes 0 by the addition below. Larger turns are reduced first:
    // -450 becomes -90, then 270.
    if (x < -360.0f || x >= 360.0f)
        x = std::fmod (x, 360.0f);
    if (x < 0.0f)
        x += 360.0f;
    // fmod of a tiny negative value plus 360 rounds to 360 in float.
    return x >= 360.0f ? 0.0f : x;
}

float wrapAngleDiff (float a, float b)
{
    // One correction is made, so a - b must lie within -540 to 540, which holds for two angles
    // already wrapped to [0, 360). For example 350 - 10 = 340 becomes -20.
    float d = a - b;
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return d;
}

double greatCircleAngle (double az1, double el1, double az2, double el2)
{
    const double k = twoPi / 360.0;
    // The azimuths enter through the cosine of their difference, so they need no wrapping
    // beforehand.
    double c = std::cos ((az1 - az2) * k) * std::cos (el2 * k) * std::cos (el1 * k) + std::sin (el2 * k) * std::sin (el1 * k);
    // Rounding can push the cosine of equal directions just past 1.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    return std::acos (c) / k;
}

double degToRad (double x)
{
    return x * twoPi / 360.0;
}

double radToDeg (double x)
{
    return x * 360.0 / twoPi;
}

float feetToMetres (double x)
{
    return (float) (x / feetPerMetre);
}

float metresToFeet (double x)
{
    return (float) (x * feetPerMetre);
}

float distanceToDelay (float feet, float sampleRate)
{
    return (float) ((double) feet * sampleRate / speedOfSoundFeet);
}

double roundHalfAway (double x)
{
    return x >= 0.0 ? std::trunc (x + 0.5) : std::trunc (x - 0.5);
}

double roundUp (double x)
{
    // Negative halves move towards zero here: -2.5 gives -2, where roundHalfAway gives -3.
    return std::trunc (x + 0.5);
}

std::pair<float, float> absPair (std::pair<float, float> p)
{
    return { std::fabs (p.first), std::fabs (p.second) };
}

void monoSumScaled (const float* a, const float* b, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = (a[i] + b[i]) * 0.707106781f;
}

//==============================================================================
std::pair<int64_t, int64_t> cfConvergent (const int64_t* terms, int count)
{
    if (count <= 0)
        return { 0, 1 };
    // Works from the last term back to the first, inverting the fraction so far and adding the
    // next term. For {3, 7} it starts at 7/1 and ends at 22/7.
    int64_t p = terms[count - 1], q = 1;
    for (int i = count - 2; i >= 0; --i)
    {
        const int64_t np = q + terms[i] * p;
        q = p;
        p = np;
    }
    return { p, q };
}

int continuedFraction (double value, int64_t* terms, double tolerance, int numPresent, double target)
{
    double x = value;
    int count = numPresent > 0 ? numPresent : 0;
    for (;;)
    {
        // The list is judged before it grows, so returning count - 1 drops just the term that
        // broke the limit. For pi the terms 3, 7, 15, 1 reach 355/113; the next, 292, gives
        // 103993/33102 and is dropped.
        if (count > 0)
        {
            const auto [p, q] = cfConvergent (terms, count);
            if (p > maxCfValue || q > maxCfValue)
                return count - 1;
            if (count >= maxCfTerms)
                return count;
            if (std::fabs ((double) p / (double) q - target) <= tolerance)
                return count;
        }

        // An infinite or NaN value adds no term, so approxRatio then yields 0/1.
        if (! std::isfinite (x))
            return count;
        const double t = std::floor (x);
        // A whole remainder ends the expansion; going on would divide by zero in the reciprocal
        // below.
        if (x == t)
        {
            if (t <= (double) maxCfValue)
                terms[count++] = (int64_t) t;
            return count;
        }
        // A term this large already makes the convergent exceed the limit; stop before
        // converting it (it may not fit an integer).
        if (t > (double) maxCfValue)
            return count;
        terms[count++] = (int64_t) t;
        x = 1.0 / (x - t);
    }
}

int continuedFraction (double value, int64_t* terms, double tolerance)
{
    return continuedFraction (value, terms, tolerance, 0, value);
}

std::pair<int64_t, int64_t> approxRatio (double x)
{
    int64_t terms[maxCfTerms + 1] = {};
    const int count = continuedFraction (x, terms, 0.0);
    return cfConvergent (terms, count);
}
