#pragma once
// Values handed from the audio thread to a reader on another thread that takes and clears
// them (meters): a writer and a reader running side by side, so that a value written while
// the reader reads is neither lost nor reported twice.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace kvtest
{
/** Makes `marks` marks one after another on this thread (`write`), each once a read that
    began after the previous mark has ended, while a thread of its own reads without pause
    (`read` tells whether that read reported a mark). Returns the number of reads that
    reported one: `marks` exactly when every mark is reported once, whatever the interleaving.
    Each wait ends as soon as the read is done; the count does not depend on the machine's
    speed or load, only how many interleavings are tried does. */
inline int marksReported (int marks, const std::function<void()>& write, const std::function<bool()>& read)
{
    std::atomic<int64_t> started { 0 }, done { 0 };
    std::atomic<bool> stop { false };
    int reported = 0;
    std::thread reader (
        [&]
        {
            while (! stop.load())
            {
                started.fetch_add (1);
                // With the writer's fence: a read that begins after the writer saw `started`
                // sees everything written before that.
                std::atomic_thread_fence (std::memory_order_seq_cst);
                if (read())
                    ++reported;
                done.fetch_add (1);
            }
        });
    for (int k = 0; k < marks; ++k)
    {
        write();
        std::atomic_thread_fence (std::memory_order_seq_cst);
        const int64_t before = started.load();
        while (done.load() <= before)
            std::this_thread::yield();
    }
    stop.store (true);
    reader.join();
    return reported;
}
} // namespace kvtest
