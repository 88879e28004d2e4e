#pragma once
// Pieces the design-data generators share: the rigid-sphere head model, the number format of
// the generated sources, and writing a generated source or checking a committed one against it.

#include <complex>
#include <functional>
#include <string>

namespace gencommon
{
using Complex = std::complex<double>;
constexpr double pi = 3.141592653589793;

/** The series of the analytic solution for a point source near a rigid sphere (R. O. Duda and
    W. L. Martens, "Range dependence of the response of a spherical head model", J. Acoust.
    Soc. Am. 104 (5), 1998), for a source at distance r from the centre whose direction is
    theta away from the point of the surface, at frequency f. The callers form their own H from
    it: it is H = rho e^(-j mu) sum / (j mu) in D&M's convention. */
struct SphereSeries
{
    Complex sum;
    double mu;  // 2 pi f a / c
    double rho; // r / a
};

/** The series for this head (radius in m, speed of sound in m/s); its two growing recursions
    are kept in range by a common scale so that low frequencies near the sphere do not overflow. */
SphereSeries sphereSeries (double r, double theta, double f, double headRadius, double speedOfSound);

/** A float literal of v as the generated sources hold it: "%.9g" of v in single precision,
    with ".0" where that reads as an integer, and an "f". */
std::string floatLiteral (double v);

/** The command line every generator takes: "<out>" to write, "--check <file>" to compare.
    False (after printing usage to stderr) for anything else. */
struct Args
{
    const char* path = nullptr;
    bool check = false;
};
bool parseArgs (int argc, char** argv, const char* usage, Args& args);

/** The whole file at path into text; false when it cannot be opened. */
bool readFile (const char* path, std::string& text);

/** Writes text to path, or with check compares path with it and says whether it matches.
    Returns the exit code: 0 when written or matching, 1 when it differs or the file cannot be
    opened. */
int writeOrCheck (const Args& args, const std::string& text);

/** The whole of a generator of fitted tables: the command line, then the source make writes
    (with the worst rms fit error, dB, of what it fitted) written or checked; after writing, that
    worst fit is printed. Returns the exit code (2 for a wrong command line). */
int fittedTableMain (int argc, char** argv, const char* usage, const std::function<std::string (double& worstRms)>& make);
} // namespace gencommon
