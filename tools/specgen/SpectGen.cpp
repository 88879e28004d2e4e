// Writes the spectrum fixtures of the EQ-matching tests, or checks committed ones: power
// spectra of a 2048-point analysis at 48 kHz in the spectrum text format, each a pink
// spectrum (power falling 3 dB per octave) shaped by a known response:
//
//   pink          as it is
//   tilt-up-2dB   2 dB per octave brighter, level with pink at 1 kHz
//   peak-6dB-1k   a 6 dB bell at 1 kHz, Gaussian over log frequency (half an octave sigma)
//   band-100-8k   fourth-order Butterworth high-pass at 100 Hz and low-pass at 8 kHz
//
// The tests compare what EQ matching makes of two of them with these known shapes.
//
// Usage: kv_specgen <folder>            writes the files
//        kv_specgen --check <folder>    exit code 0 when the committed files match

#include "GenCommon.h"
#include "SpectFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr int fftLen = 2048;

struct Fixture
{
    const char* name;
    const char* info;
    double (*shapeDb) (double hz);
};

double flat (double)
{
    return 0.0;
}

double tiltUp (double hz)
{
    return 2.0 * std::log2 (hz / 1000.0);
}

double peak (double hz)
{
    const double octaves = std::log2 (hz / 1000.0) / 0.5;
    return 6.0 * std::exp (-0.5 * octaves * octaves);
}

double bandLimited (double hz)
{
    const double high = 1.0 / (1.0 + std::pow (100.0 / hz, 8.0));
    const double low = 1.0 / (1.0 + std::pow (hz / 8000.0, 8.0));
    return 10.0 * std::log10 (high * low);
}

const Fixture fixtures[] = {
    { "pink", "pink: power falls 3 dB per octave", flat },
    { "tilt-up-2dB", "pink tilted up 2 dB per octave, level with pink at 1 kHz", tiltUp },
    { "peak-6dB-1k", "pink with a 6 dB bell at 1 kHz, half an octave sigma", peak },
    { "band-100-8k", "pink through 4th-order Butterworth high-pass 100 Hz and low-pass 8 kHz", bandLimited },
};

/** The fixture as the spectrum writer writes it. */
bool makeText (const Fixture& fixture, std::string& text)
{
    SpectFile file;
    std::vector<float> power (fftLen / 2 + 1);
    for (int k = 0; k < (int) power.size(); ++k)
    {
        // DC takes the first bin's level; pink power is 1 at 1 kHz.
        const double hz = std::max (1, k) * (double) sampleRate / fftLen;
        power[(size_t) k] = (float) (1000.0 / hz * std::pow (10.0, fixture.shapeDb (hz) / 10.0));
    }
    file.setRawMagSquared (power.data(), fftLen, sampleRate);
    file.info = fixture.info;

    char path[] = "/tmp/kv_specgen-XXXXXX";
    const int fd = mkstemp (path);
    if (fd < 0)
        return false;
    close (fd);
    const bool ok = file.write (path).isOk() && gencommon::readFile (path, text);
    std::remove (path);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    gencommon::Args args;
    if (! gencommon::parseArgs (argc, argv, "usage: kv_specgen [--check] <folder>", args))
        return 2;
    int result = 0;
    for (const auto& fixture : fixtures)
    {
        std::string text;
        if (! makeText (fixture, text))
        {
            std::fprintf (stderr, "kv_specgen: cannot write %s\n", fixture.name);
            return 1;
        }
        const std::string path = std::string (args.path) + "/" + fixture.name;
        gencommon::Args one = args;
        one.path = path.c_str();
        if (gencommon::writeOrCheck (one, text) != 0)
            result = 1;
    }
    return result;
}
