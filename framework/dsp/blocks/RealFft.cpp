#include "RealFft.h"

#include "KvAlloc.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace
{
// FFTW's planner is not thread-safe, and FFTW is one shared library per process while each
// plug-in module carries its own copy of this file: a module-local lock cannot keep another
// module's planning out. FFTW's own planner lock does; the local lock orders this module's calls.
//
// FFTW keeps process-wide planner state (wisdom, twiddle tables) for as long as it is loaded.
// A host that links no FFTW itself unloads it with the last module that used it, and that
// state is lost each time; FFTW stays loaded for the process instead (Linux: marked
// no-delete), so a module loaded again finds it as it was left.
void keepFftwLoaded()
{
#if defined(__linux__)
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&fftwf_execute), &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

std::mutex& plannerLock()
{
    static std::mutex lock;
    static std::once_flag threadSafePlanner;
    std::call_once (threadSafePlanner, [] {
        keepFftwLoaded();
        fftwf_make_planner_thread_safe();
    });
    return lock;
}

constexpr uint64_t largestDirectSize = 4;
} // namespace

RealFft* RealFft::create (uint64_t n)
{
    if (n == 0 || (n & (n - 1)) != 0 || n > (uint64_t { 1 } << 30))
        return nullptr;

    void* memory = kvMalloc (sizeof (RealFft));
    if (memory == nullptr)
        return nullptr;

    auto* fft = new (memory) RealFft;
    fft->size = n;
    fft->packed = 0;
    fft->plan = nullptr;
    // r2c in place needs n/2 + 1 complex values, two floats more than the samples.
    fft->work = kvAllocArray<float> ((size_t) n + 2);
    if (fft->work == nullptr)
    {
        destroy (fft);
        return nullptr;
    }

    if (n > largestDirectSize)
    {
        {
            const std::lock_guard<std::mutex> guard (plannerLock());
            fft->plan = fftwf_plan_dft_r2c_1d ((int) n, fft->work,
                                               reinterpret_cast<fftwf_complex*> (fft->work),
                                               FFTW_ESTIMATE);
        }
        if (fft->plan == nullptr)
        {
            destroy (fft);
            return nullptr;
        }
    }
    return fft;
}

void RealFft::destroy (RealFft* fft)
{
    if (fft == nullptr)
        return;

    if (fft->plan != nullptr)
    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        fftwf_destroy_plan (fft->plan);
    }
    kvFree (fft->work);
    kvFree (fft);
}

void RealFft::forward (float* buffer)
{
    const uint64_t n = size;

    if (n == 1)
    {
        if (packed == 0)
            buffer[1] = 0.0f;
        return;
    }

    if (n == 2)
    {
        const float x0 = buffer[0], x1 = buffer[1];
        buffer[0] = x0 + x1;
        if (packed != 0)
        {
            buffer[1] = x0 - x1;
        }
        else
        {
            buffer[1] = 0.0f;
            buffer[2] = x0 - x1;
            buffer[3] = 0.0f;
        }
        return;
    }

    if (n == 4)
    {
        const float sumEven = buffer[0] + buffer[2], sumOdd = buffer[1] + buffer[3];
        const float diffEven = buffer[0] - buffer[2], diffOdd = buffer[1] - buffer[3];
        // X1 = (x0 - x2) - j (x1 - x3), X3 its conjugate.
        buffer[0] = sumEven + sumOdd;
        if (packed != 0)
        {
            buffer[1] = sumEven - sumOdd;
            buffer[2] = diffEven;
            buffer[3] = -diffOdd;
        }
        else
        {
            buffer[1] = 0.0f;
            buffer[2] = diffEven;
            buffer[3] = -diffOdd;
            buffer[4] = sumEven - sumOdd;
            buffer[5] = 0.0f;
            buffer[6] = diffEven;
            buffer[7] = diffOdd;
        }
        return;
    }

    std::memcpy (work, buffer, (size_t) n * sizeof (float));
    fftwf_execute (plan);

    // work now holds bins 0 .. n/2 as (re, im) pairs. FFTW's forward transform has the
    // e^(-j...) sign already, so the imaginary parts are used as they are.
    if (packed != 0)
    {
        buffer[0] = work[0];
        buffer[1] = work[n];
        std::memcpy (buffer + 2, work + 2, (size_t) (n - 2) * sizeof (float));
        return;
    }

    std::memcpy (buffer, work, (size_t) (n + 2) * sizeof (float));
    buffer[1] = 0.0f;
    buffer[n + 1] = 0.0f;
    for (uint64_t k = 1; k < n / 2; ++k)
    {
        buffer[2 * (n - k)] = work[2 * k];
        buffer[2 * (n - k) + 1] = -work[2 * k + 1];
    }
}
