// The FIFO ring of fixed-size items and the allocation helpers it and the DSP records use.

#include "ArrayList.h"
#include "KvAlloc.h"
#include "KvLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
//==============================================================================
// Counting hooks: blocks come back dirty so missing zero-filling shows.

struct Hooks
{
    // allocCalls counts the requests that were served, while sizes also records the refused ones.
    int allocCalls = 0, freeCalls = 0, outOfMemoryCalls = 0;
    int failAfter = -1; // allocations that succeed before the hook starts failing; -1 never
    std::vector<size_t> sizes;
};
// Shared by the free functions below, which are handed over as hooks and get no context of their
// own; each fixture resets it in SetUp.
Hooks hooks;

void* dirtyAlloc (size_t size)
{
    hooks.sizes.push_back (size);
    // Compares with the requests served so far: failAfter = 1 lets the first through and refuses
    // from the second on, failAfter = 0 refuses at once.
    if (hooks.failAfter >= 0 && hooks.allocCalls >= hooks.failAfter)
        return nullptr;
    ++hooks.allocCalls;
    void* memory = std::malloc (size);
    std::memset (memory, 0xAB, size);
    return memory;
}

void countingFree (void* memory)
{
    ++hooks.freeCalls;
    std::free (memory);
}

// Fills with 0xCD instead of 0xAB, so the bytes of a block tell which hook it came from.
void* dirtyOutOfMemory (size_t size)
{
    ++hooks.outOfMemoryCalls;
    void* memory = std::malloc (size);
    std::memset (memory, 0xCD, size);
    return memory;
}

bool allZero (const void* memory, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (memory);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

class ArrayListTest : public ::testing::Test
{
protected:
    // The level goes up to debug because the list's messages about growing and dropping are not
    // written below it.
    void SetUp() override
    {
        hooks = {};
        logged.clear();
        previousLevel = logGetLevel();
        logSetLevel (kvLogDebug);
        logSetSink (kvtest::LogCapture::sink, nullptr);
    }

    void TearDown() override
    {
        // Runs after the test body, so lists local to a test have already given their buffers back
        // through the hooks that supplied them.
        kvSetAllocHooks (nullptr, nullptr, nullptr);
        logSetSink (nullptr, nullptr);
        logSetLevel (previousLevel);
    }

    // Expects success from every push, which holds for a full fixed list too: it drops its oldest
    // item and still takes the new one.
    static void pushAll (ArrayList& list, std::initializer_list<uint64_t> items)
    {
        for (uint64_t item : items)
            EXPECT_TRUE (list.push (&item));
    }

    // Empties the list, oldest item first, so the result shows the order as well as the content.
    static std::vector<uint64_t> drain (ArrayList& list)
    {
        std::vector<uint64_t> items;
        uint64_t item = 0;
        while (list.pop (&item))
            items.push_back (item);
        return items;
    }

    kvtest::LogCapture logged;
    int previousLevel = 0;
};

//==============================================================================
TEST_F (ArrayListTest, FrameworkListHasEightByteItemsFourSlotsAndGrows)
{
    kvSetAllocHooks (dirtyAlloc, countingFree, nullptr);
    {
        // The inner block destroys the list before the free count is checked.
        ArrayList list;
        EXPECT_EQ (list.itemSize, 8);
        EXPECT_EQ (list.capacity, 4u);
        EXPECT_TRUE (list.growable);
        EXPECT_EQ (list.count, 0);
        EXPECT_EQ (list.readIndex, 0u);
        EXPECT_EQ (list.writeIndex, 0u);
        // Four slots of 8 bytes, taken in a single allocation by the constructor.
        ASSERT_EQ (hooks.sizes, std::vector<size_t> { 32 });
    }
    EXPECT_EQ (hooks.freeCalls, 1);
}

TEST_F (ArrayListTest, GrowingKeepsPushOrderAndDoublesCapacity)
{
    ArrayList list;
    pushAll (list, { 1, 2, 3, 4, 5 });
    // The fifth push finds all four slots taken and doubles them.
    EXPECT_EQ (list.capacity, 8u);
    EXPECT_EQ (list.count, 5);
    EXPECT_TRUE (logged.anyLineContains ("growing array from 4 to 8 items"));
    EXPECT_EQ (drain (list), (std::vector<uint64_t> { 1, 2, 3, 4, 5 }));
}

TEST_F (ArrayListTest, GrowingAWrappedRingUnwindsItFromTheOldest)
{
    // After two pops and two more pushes the oldest item sits in the middle of the buffer.
    ArrayList list;
    pushAll (list, { 1, 2, 3, 4 });
    uint64_t item = 0;
    ASSERT_TRUE (list.pop (&item));
    ASSERT_TRUE (list.pop (&item));
    pushAll (list, { 5, 6 });
    // The pops freed slots 0 and 1, and 5 and 6 went there, so the ring is full with its oldest
    // item, 3, in slot 2.
    ASSERT_EQ (list.readIndex, 2u);
    ASSERT_EQ (list.capacity, 4u);

    pushAll (list, { 7 });
    EXPECT_EQ (list.capacity, 8u);
    // Growing copies 3 to 6 to slots 0 to 3 and 7 follows in slot 4, which leaves the write index
    // at 5.
    EXPECT_EQ (list.readIndex, 0u);
    EXPECT_EQ (list.writeIndex, 5u);
    // Three more items fill the eight slots exactly.
    pushAll (list, { 8, 9, 10 });
    EXPECT_EQ (drain (list), (std::vector<uint64_t> { 3, 4, 5, 6, 7, 8, 9, 10 }));
}

TEST_F (ArrayListTest, FixedListDropsTheOldest)
{
    ArrayList list (8, 4, false);
    pushAll (list, { 1, 2, 3, 4, 5 });
    EXPECT_EQ (list.capacity, 4u);
    EXPECT_EQ (list.count, 4);
    EXPECT_TRUE (logged.anyLineContains ("array full (4 items), discarding oldest"));
    EXPECT_FALSE (logged.anyLineContains ("growing"));
    EXPECT_EQ (drain (list), (std::vector<uint64_t> { 2, 3, 4, 5 }));

    // Wrapping many times keeps the newest four.
    pushAll (list, { 6, 7, 8, 9, 10, 11, 12, 13, 14 });
    // Nine pushes into four slots drop 6 to 10.
    EXPECT_EQ (drain (list), (std::vector<uint64_t> { 11, 12, 13, 14 }));
}

TEST_F (ArrayListTest, NothingIsLoggedBelowDebugLevel)
{
    // Both lists still go through growing and dropping; just the messages are held back.
    logSetLevel (kvLogInfo);
    ArrayList growable;
    ArrayList fixed (8, 4, false);
    pushAll (growable, { 1, 2, 3, 4, 5 });
    pushAll (fixed, { 1, 2, 3, 4, 5 });
    EXPECT_TRUE (logged.lines().empty());
}

TEST_F (ArrayListTest, PopOnEmptyLeavesOutUntouched)
{
    ArrayList list;
    // 77 is a marker that would change if a failed pop wrote to its target.
    uint64_t item = 77;
    EXPECT_FALSE (list.pop (&item));
    EXPECT_EQ (item, 77u);

    pushAll (list, { 1 });
    EXPECT_TRUE (list.pop (&item));
    EXPECT_FALSE (list.pop (&item));
    EXPECT_EQ (item, 1u);
    EXPECT_EQ (list.count, 0);
}

TEST_F (ArrayListTest, ItemsOfOtherSizesAreCopiedWhole)
{
    struct Item
    {
        int32_t a, b, c;
    };
    // Items of 12 bytes starting with two slots: five pushes double the capacity twice, from 2 to
    // 4 to 8.
    ArrayList list (sizeof (Item), 2, true);
    for (int32_t i = 0; i < 5; ++i)
    {
        const Item item { i, -i, i * 100 };
        list.push (&item);
    }
    EXPECT_EQ (list.capacity, 8u);
    for (int32_t i = 0; i < 5; ++i)
    {
        Item item {};
        ASSERT_TRUE (list.pop (&item));
        EXPECT_EQ (item.a, i);
        EXPECT_EQ (item.b, -i);
        EXPECT_EQ (item.c, i * 100);
    }
}

TEST_F (ArrayListTest, FailedGrowthFallsBackToDroppingTheOldest)
{
    kvSetAllocHooks (dirtyAlloc, countingFree, nullptr);
    hooks.failAfter = 1; // the initial buffer only
    {
        // The fifth push asks for a larger buffer and is refused. The list keeps its four slots,
        // drops 1 and takes 5, as a fixed list would.
        ArrayList list;
        pushAll (list, { 1, 2, 3, 4, 5 });
        EXPECT_EQ (list.capacity, 4u);
        EXPECT_EQ (drain (list), (std::vector<uint64_t> { 2, 3, 4, 5 }));
    }
    // Only the first buffer was ever handed out, so there is one block to free.
    EXPECT_EQ (hooks.freeCalls, 1);
}

TEST_F (ArrayListTest, ListWithoutBufferRefusesItems)
{
    kvSetAllocHooks (dirtyAlloc, countingFree, nullptr);
    hooks.failAfter = 0;
    // The constructor's allocation is refused, which shows as capacity 0; push and pop then report
    // failure instead of touching a buffer.
    ArrayList fixed (8, 4, false);
    EXPECT_EQ (fixed.capacity, 0u);
    uint64_t item = 1;
    EXPECT_FALSE (fixed.push (&item));
    EXPECT_FALSE (fixed.pop (&item));

    ArrayList growable;
    EXPECT_FALSE (growable.push (&item));

    // Once memory is back a growable list recovers.
    hooks.failAfter = -1;
    // The push itself asks for the missing buffer again, so no new list is needed.
    EXPECT_TRUE (growable.push (&item));
    EXPECT_EQ (drain (growable), std::vector<uint64_t> { 1 });
}

//==============================================================================
// Allocation helpers

class KvAllocHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override { hooks = {}; }
    void TearDown() override { kvSetAllocHooks (nullptr, nullptr, nullptr); }
};

TEST_F (KvAllocHelpersTest, CallocZeroFillsAndMallocDoesNot)
{
    kvSetAllocHooks (dirtyAlloc, countingFree, dirtyOutOfMemory);
    void* zeroed = kvCalloc (100);
    auto* plain = static_cast<unsigned char*> (kvMalloc (100));
    ASSERT_NE (zeroed, nullptr);
    ASSERT_NE (plain, nullptr);
    EXPECT_TRUE (allZero (zeroed, 100));
    // The hook's fill pattern is still there, so kvMalloc hands the block on as it got it.
    EXPECT_EQ (plain[0], 0xAB);
    EXPECT_EQ (hooks.sizes, (std::vector<size_t> { 100, 100 }));

    // A block from the out-of-memory hook is zero-filled by kvCalloc too.
    hooks.failAfter = 0;
    // The allocation hook now refuses, so this block arrives filled with 0xCD and must be cleared
    // as well.
    void* rescued = kvCalloc (64);
    ASSERT_NE (rescued, nullptr);
    EXPECT_EQ (hooks.outOfMemoryCalls, 1);
    EXPECT_TRUE (allZero (rescued, 64));

    kvFree (zeroed);
    kvFree (plain);
    kvFree (rescued);
    // Blocks from the out-of-memory hook go back through the same free hook as the others.
    EXPECT_EQ (hooks.freeCalls, 3);
}

TEST_F (KvAllocHelpersTest, StrDupCopiesTextThroughTheHooks)
{
    kvSetAllocHooks (dirtyAlloc, countingFree, nullptr);
    const char* text = "Gain (dB)";
    char* copy = kvStrDup (text);
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy, text);
    EXPECT_STREQ (copy, text);
    // Nine characters and the terminator make one request of 10 bytes.
    EXPECT_EQ (hooks.sizes, std::vector<size_t> { std::strlen (text) + 1 });
    kvFree (copy);
    EXPECT_EQ (hooks.freeCalls, 1);

    // An empty text still gets a block of its own holding the terminator, which keeps it distinct
    // from the null result of a failure.
    char* empty = kvStrDup ("");
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty[0], '\0');
    kvFree (empty);

    hooks.failAfter = 0;
    // With no out-of-memory hook set, a refused allocation comes back as null. A null text gives
    // null too.
    EXPECT_EQ (kvStrDup (text), nullptr);
    EXPECT_EQ (kvStrDup (nullptr), nullptr);
}
} // namespace
