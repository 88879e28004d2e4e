// The panner's processing paths allocate nothing: neither through operator new nor through
// the framework allocator. This binary replaces the global operator new, so it holds nothing
// else.

#include "BinSynth.h"
#include "BuiltinHrtf.h"
#include "CountingNew.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

TEST (Sv7Allocation, BinauralSynthesisAllocatesNothing)
{
    std::unique_ptr<HrtfSet> human (makeHumanHrtf (48000)), kemar (makeKemarHrtf (48000));
    BinSynth synth {};
    ASSERT_TRUE (synth.init ("alloc", human.get()));
    synth.setInterpLength (192);
    std::vector<float> in (1024), left (1024), right (1024);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.05 * (double) i);

    long newCalls = 0;
    {
        const kvtest::ScopedCountingHooks hooks;
        const kvtest::NewCounter counter;
        for (int block = 0; block < 400; ++block)
        {
            // Direction changes (ramped and at once, sign changes of the delay included), filter
            // length changes and a change of set, between blocks of any length.
            synth.setDirection ((float) (block % 7) * 10.0f - 20.0f, (float) (block * 37 % 360), block % 5 != 0);
            if (block % 50 == 25)
                synth.setFilterLength (16 + block % 200, true);
            if (block % 100 == 99)
                synth.setHrtfSet (block % 200 == 99 ? kemar.get() : human.get(), true);
            const uint64_t n = 1 + (uint64_t) (block * 97) % 1024;
            synth.process (in.data(), left.data(), right.data(), n);
        }
        newCalls = counter.count();
    }
    EXPECT_EQ (newCalls, 0);
    EXPECT_EQ (kvtest::hookCounts.allocs, 0);
    synth.destroy();
}
