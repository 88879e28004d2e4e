/*
 * Sums the scattering series of a point source near a rigid sphere, and turns generated text into
 * a file or a verdict on an existing one. A table generator enters through fittedTableMain, which
 * parses the command line, has make build the whole text, then hands it to writeOrCheck. The two
 * modes differ only in that last step, and nothing is shared between calls.
 */
#include "GenCommon.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace gencommon
{
SphereSeries sphereSeries (double r, double theta, double f, double headRadius, double speedOfSound)
{
    // f must be above zero, as mu is divided by below.
    const double x = std::cos (theta), mu = 2.0 * pi * f * headRadius / speedOfSound, rho = r / headRadius;
    const Complex i (0.0, 1.0);
    const Complex zr = 1.0 / (i * mu * rho), za = 1.0 / (i * mu);
    // Orders 0 and 1 of both recursions and of the Legendre polynomials; each later order needs
    // the two before it, so the loop starts at 2.
    Complex qr2 = zr, qr1 = zr * (1.0 - zr), qa2 = za, qa1 = za * (1.0 - za);
    double p2 = 1.0, p1 = x;
    Complex sum = zr / (za * (za - 1.0));
    Complex term = (3.0 * x * zr * (zr - 1.0)) / (za * (2.0 * za * za - 2.0 * za + 1.0));
    sum += term;
    double scale = 1.0; // the true term is the computed one times scale
    double previousRatio = 1.0;
    for (int m = 2; m < 5000; ++m)
    {
        const Complex qr = -(2.0 * m - 1.0) * zr * qr1 + qr2;
        const Complex qa = -(2.0 * m - 1.0) * za * qa1 + qa2;
        const double p = ((2.0 * m - 1.0) * x * p1 - (m - 1.0) * p2) / m;
        term = scale * ((2.0 * m + 1.0) * p * qr) / ((m + 1.0) * za * qa - qa1);
        sum += term;
        qr2 = qr1;
        qr1 = qr;
        qa2 = qa1;
        qa1 = qa;
        p2 = p1;
        p1 = p;
        // The recursion is linear, so shrinking both kept orders together leaves its course
        // unchanged. qr is in the numerator, hence scale grows; once qa has been shrunk as often,
        // scale is back at 1.
        if (std::abs (qr1) > 1e150)
        {
            qr1 *= 1e-150;
            qr2 *= 1e-150;
            scale *= 1e150;
        }
        if (std::abs (qa1) > 1e150)
        {
            qa1 *= 1e-150;
            qa2 *= 1e-150;
            scale *= 1e-150;
        }
        // Two small terms in a row: at 90 degrees every odd term vanishes on its own.
        const double ratio = std::abs (term) / std::abs (sum);
        if (m > 4 && ratio < 1e-14 && previousRatio < 1e-14)
            break;
        previousRatio = ratio;
    }
    return { sum, mu, rho };
}

std::string floatLiteral (double v)
{
    char text[40];
    // Nine digits give back the same float: 0.1 becomes "0.100000001f", while 1 prints as "1" and
    // needs the ".0" below.
    std::snprintf (text, sizeof (text), "%.9g", (double) (float) v);
    std::string s = text;
    if (s.find_first_of (".en") == std::string::npos)
        s += ".0";
    return s + "f";
}

bool parseArgs (int argc, char** argv, const char* usage, Args& args)
{
    args.check = argc == 3 && std::strcmp (argv[1], "--check") == 0;
    if (argc != 2 && ! args.check)
    {
        std::fprintf (stderr, "%s\n", usage);
        return false;
    }
    args.path = argv[args.check ? 2 : 1];
    return true;
}

bool readFile (const char* path, std::string& text)
{
    FILE* f = std::fopen (path, "rb");
    if (f == nullptr)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread (buffer, 1, sizeof (buffer), f)) > 0)
        text.append (buffer, got);
    std::fclose (f);
    return true;
}

int writeOrCheck (const Args& args, const std::string& text)
{
    if (args.check)
    {
        std::string existing;
        if (! readFile (args.path, existing))
            return 1;
        // Byte for byte, line endings included, since both modes open the file as binary.
        const bool same = existing == text;
        std::printf ("%s: %s\n", args.path, same ? "matches the generator" : "differs from the generator");
        return same ? 0 : 1;
    }
    FILE* f = std::fopen (args.path, "wb");
    if (f == nullptr)
        return 1;
    std::fputs (text.c_str(), f);
    std::fclose (f);
    return 0;
}

int fittedTableMain (int argc, char** argv, const char* usage, const std::function<std::string (double& worstRms)>& make)
{
    Args args;
    if (! parseArgs (argc, argv, usage, args))
        return 2;
    double worst = 0.0;
    // make runs in full before the file is opened, and fills worst on the way.
    const int result = writeOrCheck (args, make (worst));
    if (result == 0 && ! args.check)
        std::printf ("worst fit: %.3f dB rms\n", worst);
    return result;
}
} // namespace gencommon
