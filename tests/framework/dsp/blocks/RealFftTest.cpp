// The forward real FFT and its two spectrum layouts, checked against a plain DFT.

#include "RealFft.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Floats = std::vector<float>;
using Spectrum = std::vector<std::complex<double>>;

using FftPtr = kvtest::DestroyPtr<RealFft>;

// Lies beyond the reach of the transforms here: 4096 samples of magnitude at most 1 cannot sum to
// more than 4096, so a changed sentinel reveals a stray write.
constexpr float sentinel = 12345.0f;

// Sums the definition directly in double precision, with n * n terms, so it shares no code with
// the transform under test.
Spectrum referenceDft (const Floats& x)
{
    const size_t n = x.size();
    Spectrum X (n);
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (size_t t = 0; t < n; ++t)
        {
            // The exponential repeats every n steps, so k * t is reduced modulo n first. For n =
            // 8, k = 3 and t = 5, 15 becomes 7; the angle stays within one turn and large products
            // cost no precision.
            const double angle = -2.0 * M_PI * (double) ((k * t) % n) / (double) n;
            sum += (double) x[t] * std::complex<double> (std::cos (angle), std::sin (angle));
        }
        X[k] = sum;
    }
    return X;
}

/** The layout the buffer must hold for the spectrum X of n samples. */
std::vector<double> expectedLayout (const Spectrum& X, bool packed)
{
    const size_t n = X.size();
    std::vector<double> layout;
    if (packed)
    {
        // With one sample, bin 0 and bin n / 2 are the same bin, so the value is stored once.
        if (n == 1)
            return { X[0].real() };
        // Bins 0 and n / 2 are real for real input, so they share the first two places and the
        // whole layout fits in n floats. The bins above n / 2 are conjugates of those below and
        // are left out.
        layout = { X[0].real(), X[n / 2].real() };
        for (size_t k = 1; k < n / 2; ++k)
        {
            layout.push_back (X[k].real());
            layout.push_back (X[k].imag());
        }
        return layout;
    }
    for (size_t k = 0; k < n; ++k)
    {
        // The imaginary parts of these two bins are zero in theory, but the reference sum may
        // leave rounding residue, so an exact zero is expected instead.
        const bool realBin = k == 0 || 2 * k == n;
        layout.push_back (X[k].real());
        layout.push_back (realBin ? 0.0 : X[k].imag());
    }
    return layout;
}

/** Runs forward on x; the returned buffer has room for the unpacked layout plus sentinels. */
Floats transform (RealFft& fft, const Floats& x, bool packed)
{
    // The layout is a plain field read by forward, so one object can switch between layouts
    // without being created again.
    fft.packed = packed ? 1 : 0;
    // The unpacked layout fills 2 * n floats and leaves four sentinels; the packed one fills n and
    // leaves n + 4.
    Floats buffer (2 * x.size() + 4, sentinel);
    std::copy (x.begin(), x.end(), buffer.begin());
    fft.forward (buffer.data());
    return buffer;
}

//==============================================================================
TEST (RealFftTest, CreateSetsSizeUnpackedAndZeroedWork)
{
    for (uint64_t n : { 1u, 2u, 4u, 8u, 1024u })
    {
        FftPtr fft (RealFft::create (n));
        ASSERT_NE (fft, nullptr) << n;
        EXPECT_EQ (fft->size, n);
        EXPECT_EQ (fft->packed, 0);
        for (uint64_t i = 0; i < n; ++i)
            ASSERT_EQ (fft->work[i], 0.0f);
        // Sizes up to 4 are expected to work without a plan, so both sides of that limit need
        // covering in the tests below.
        EXPECT_EQ (fft->plan == nullptr, n <= 4) << n;
    }
    // Zero and sizes that are not powers of two are refused with a null pointer.
    for (uint64_t n : { 0u, 3u, 6u, 1000u })
        EXPECT_EQ (RealFft::create (n), nullptr) << n;
}

TEST (RealFftTest, KnownSmallTransforms)
{
    struct Case
    {
        const char* name;
        Floats input;
        Floats unpacked, packed;
    };
    // An impulse at 1 with n = 4 turns by a quarter per bin: 1, -i, -1, i. Unpacked that reads 1
    // 0, 0 -1, -1 0, 0 1; packed it is bins 0 and 2 (1, -1) followed by bin 1 (0, -1).
    const std::vector<Case> cases {
        { "impulse at 0", { 1, 0, 0, 0 }, { 1, 0, 1, 0, 1, 0, 1, 0 }, { 1, 1, 1, 0 } },
        { "impulse at 1", { 0, 1, 0, 0 }, { 1, 0, 0, -1, -1, 0, 0, 1 }, { 1, -1, 0, -1 } },
        { "n = 4 general", { 1, 2, 3, 4 }, { 10, 0, -2, 2, -2, 0, -2, -2 }, { 10, -2, -2, 2 } },
        { "n = 2", { 1, 2 }, { 3, 0, -1, 0 }, { 3, -1 } },
        { "n = 1", { 5 }, { 5, 0 }, { 5 } },
        { "n = 8 impulse at 2", { 0, 0, 1, 0, 0, 0, 0, 0 },
          { 1, 0, 0, -1, -1, 0, 0, 1, 1, 0, 0, -1, -1, 0, 0, 1 }, { 1, 1, 0, -1, -1, 0, 0, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FftPtr fft (RealFft::create (c.input.size()));
        for (bool packed : { false, true })
        {
            const Floats buffer = transform (*fft, c.input, packed);
            const Floats& expected = packed ? c.packed : c.unpacked;
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR (buffer[i], expected[i], 1e-6f) << (packed ? "packed" : "unpacked") << " float " << i;
            for (size_t i = expected.size(); i < buffer.size(); ++i)
                EXPECT_EQ (buffer[i], sentinel) << "written past the layout at " << i;
        }
    }
}

TEST (RealFftTest, MatchesAPlainDftOnRandomInput)
{
    // The fixed seed repeats the same input on each run, so a failure can be reproduced.
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    for (uint64_t n : { 1u, 2u, 4u, 8u, 64u, 1024u, 4096u })
    {
        Floats x (n);
        for (float& s : x)
            s = sample (random);
        const Spectrum X = referenceDft (x);
        // Single-precision rounding grows with the magnitude of the bins, about sqrt (n).
        const double tolerance = 2e-6 * std::sqrt ((double) n) * std::log2 ((double) n + 1.0) + 1e-6;

        FftPtr fft (RealFft::create (n));
        ASSERT_NE (fft, nullptr);
        for (bool packed : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << "n " << n << (packed ? " packed" : " unpacked"));
            const std::vector<double> expected = expectedLayout (X, packed);
            // Transform twice: the second call must not depend on state left by the first.
            for (int pass = 0; pass < 2; ++pass)
            {
                // The transform overwrites its input, so each pass starts from a fresh copy of x.
                const Floats buffer = transform (*fft, x, packed);
                // For n = 4096 the tolerance is about 2e-6 * 64 * 12, or 0.0015.
                for (size_t i = 0; i < expected.size(); ++i)
                    ASSERT_NEAR (buffer[i], expected[i], tolerance) << "float " << i;
                for (size_t i = expected.size(); i < buffer.size(); ++i)
                    ASSERT_EQ (buffer[i], sentinel) << "written past the layout at " << i;
            }
        }
    }
}

TEST (RealFftTest, ConcurrentCreationAndDestructionIsSafe)
{
    // Planning is serialised internally; threads creating transforms at once must each
    // get a working one.
    Floats x (512);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.1f * (float) i) + 0.25f * std::cos (0.37f * (float) i);
    // Computed before the threads start and only read by them, so it needs no lock.
    const std::vector<double> expected = expectedLayout (referenceDft (x), true);

    // One counter per thread: each thread writes its own element, and the test checks them after
    // the joins instead of asserting inside the threads.
    std::vector<int> failures (6, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < 20; ++i)
            {
                // Created and destroyed on every pass, so that creation and destruction in one
                // thread can overlap with those in the others.
                FftPtr fft (RealFft::create (512));
                if (fft == nullptr)
                {
                    ++failures[t];
                    continue;
                }
                const Floats buffer = transform (*fft, x, true);
                for (size_t k = 0; k < expected.size(); ++k)
                    if (std::abs (buffer[k] - expected[k]) > 1e-3)
                    {
                        ++failures[t];
                        // One wrong value is enough; leaving the loop counts a bad transform once.
                        break;
                    }
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ (f, 0);
}
} // namespace
