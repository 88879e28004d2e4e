// The byte-order table: after a group's conversion, the host reads every value as the file's
// layout defines it, whichever the host's own order is; array forms agree on any length and
// alignment (the unrolled bodies and their scalar tails).

#include "ByteOrderOps.h"
#include "KvAlloc.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace kvtest;

namespace
{
struct OpsDeleter
{
    void operator() (ByteOrderOps* ops) const { kvFree (ops); }
};
using OpsPtr = std::unique_ptr<ByteOrderOps, OpsDeleter>;

// The value a layout gives to the bytes b[0..].
uint32_t big16Value (const uint8_t* b) { return (uint32_t) (b[0] << 8 | b[1]); }
uint32_t little16Value (const uint8_t* b) { return (uint32_t) (b[1] << 8 | b[0]); }
uint32_t big32Value (const uint8_t* b) { return (uint32_t) b[0] << 24 | (uint32_t) b[1] << 16 | (uint32_t) b[2] << 8 | b[3]; }
uint32_t little32Value (const uint8_t* b) { return (uint32_t) b[3] << 24 | (uint32_t) b[2] << 16 | (uint32_t) b[1] << 8 | b[0]; }
// High half first, each half least significant byte first.
uint32_t halfSwapped32Value (const uint8_t* b) { return (uint32_t) b[1] << 24 | (uint32_t) b[0] << 16 | (uint32_t) b[3] << 8 | b[2]; }

uint32_t hostRead (const uint8_t* p, int width)
{
    if (width == 2)
    {
        uint16_t v;
        std::memcpy (&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy (&v, p, 4);
    return v;
}

std::vector<uint8_t> patternBytes (size_t n)
{
    std::vector<uint8_t> b (n);
    uint32_t x = 99;
    for (auto& byte : b)
        byte = (uint8_t) ((x = x * 1664525u + 1013904223u) >> 24);
    return b;
}
} // namespace

TEST (ByteOrderOpsTable, ReportsThisHostsOrder)
{
    OpsPtr ops (newSwapByteOrderOps());
    ASSERT_NE (ops, nullptr);
    const uint16_t probe = 1;
    const bool little = *reinterpret_cast<const uint8_t*> (&probe) == 1;
    EXPECT_EQ (ops->host16Order, little ? 2 : 1);
    EXPECT_EQ (ops->host32Order, little ? 3 : 1);
}

TEST (ByteOrderOpsTable, EveryGroupConvertsItsLayoutToHostValues)
{
    OpsPtr ops (newSwapByteOrderOps());
    ASSERT_NE (ops, nullptr);

    struct Forms
    {
        const char* name;
        int width;
        uint32_t (*layoutValue) (const uint8_t*);
        void (*inPlace) (void*);
        std::function<uint32_t (uint32_t)> byValue;
        void (*array) (void*, int64_t);
    };
    // The 16-bit by-value forms take and return 16 bits; wrapped to one signature here.
    ByteOrderOps* t = ops.get();
    const std::vector<Forms> groups = {
        { "big 16", 2, big16Value, ops->fromBig16InPlace, [t] (uint32_t v) { return (uint32_t) t->fromBig16 ((uint16_t) v); }, ops->fromBig16Array },
        { "little 16", 2, little16Value, ops->fromLittle16InPlace, [t] (uint32_t v) { return (uint32_t) t->fromLittle16 ((uint16_t) v); }, ops->fromLittle16Array },
        { "big 32", 4, big32Value, ops->fromBig32InPlace, ops->fromBig32, ops->fromBig32Array },
        { "half-swapped 32", 4, halfSwapped32Value, ops->fromHalfSwapped32InPlace, ops->fromHalfSwapped32, ops->fromHalfSwapped32Array },
        { "little 32", 4, little32Value, ops->fromLittle32InPlace, ops->fromLittle32, ops->fromLittle32Array },
    };

    for (const Forms& g : groups)
    {
        SCOPED_TRACE (g.name);
        const std::vector<uint8_t> file = patternBytes (4);

        uint8_t one[4];
        std::memcpy (one, file.data(), 4);
        g.inPlace (one);
        EXPECT_EQ (hostRead (one, g.width), g.layoutValue (file.data()));
        EXPECT_EQ (g.byValue (hostRead (file.data(), g.width)), g.layoutValue (file.data()));

        // Lengths around the unrolled blocks of 8 and 16, at an odd address.
        for (int64_t count : { 0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 100 })
        {
            const std::vector<uint8_t> source = patternBytes ((size_t) count * (size_t) g.width + 1);
            std::vector<uint8_t> work = source;
            g.array (work.data() + 1, count);
            for (int64_t i = 0; i < count; ++i)
                ASSERT_EQ (hostRead (&work[1 + (size_t) (i * g.width)], g.width),
                           g.layoutValue (&source[1 + (size_t) (i * g.width)]))
                    << "count " << count << " item " << i;
            EXPECT_EQ (work[0], source[0]); // nothing before the array is touched
        }
    }
}

TEST (ByteOrderOpsTable, TableComesFromTheAllocationHooks)
{
    {
        ScopedCountingHooks hooks;
        kvFree (newSwapByteOrderOps());
        EXPECT_EQ (hookCounts.allocs, 1);
        EXPECT_EQ (hookCounts.frees, 1);
    }
    {
        ScopedCountingHooks hooks;
        hookCounts.failAt = 1;
        EXPECT_EQ (newSwapByteOrderOps(), nullptr);
    }
}
