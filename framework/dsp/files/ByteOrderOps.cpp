/*
 * Builds the table of byte order conversions that matches the machine the program runs on. A few
 * value functions do the bit work, and two templates turn each of them into an in-place and an
 * array form. newSwapByteOrderOps probes the host once and fills the table with either conversions
 * or functions that do nothing, so callers use the same pointers on every host without testing its
 * byte order.
 */
#include "ByteOrderOps.h"

#include "KvAlloc.h"

#include <cstring>

namespace
{
// The operands widen to int, and the cast drops what the left shift pushes above bit 15: 0x1234
// gives 0x123412, cut to 0x3412.
inline uint16_t swapBytes16 (uint16_t v) { return (uint16_t) ((v >> 8) | (v << 8)); }

inline uint32_t reverseBytes32 (uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
}

inline uint32_t exchangeHalves32 (uint32_t v) { return (v >> 16) | (v << 16); }

// 0x22114433 becomes 0x11223344: each half swaps its own bytes and stays in place.
inline uint32_t swapBytesInHalves32 (uint32_t v) { return ((v >> 8) & 0x00ff00ffu) | ((v << 8) & 0xff00ff00u); }

// memcpy keeps unaligned and type-punned access defined; compilers turn it into plain loads.
template <typename T, T (*convert) (T)>
void convertOne (void* value)
{
    T v;
    std::memcpy (&v, value, sizeof (T));
    v = convert (v);
    std::memcpy (value, &v, sizeof (T));
}

// Unrolled by `unroll` values so the compiler can vectorise the body; scalar tail after it.
template <typename T, T (*convert) (T), int unroll>
void convertArray (void* values, int64_t count)
{
    // With 8 values per block, a count of 19 converts two blocks and leaves indices 16 to 18 to
    // the tail. A count of 0 or less touches nothing.
    auto* bytes = static_cast<unsigned char*> (values);
    int64_t i = 0;
    for (; i + unroll <= count; i += unroll)
    {
        T block[unroll];
        std::memcpy (block, bytes + i * (int64_t) sizeof (T), sizeof (block));
        for (int k = 0; k < unroll; ++k)
            block[k] = convert (block[k]);
        std::memcpy (bytes + i * (int64_t) sizeof (T), block, sizeof (block));
    }
    for (; i < count; ++i)
        convertOne<T, convert> (bytes + i * (int64_t) sizeof (T));
}

// Stand in where file and host order agree, so that no table entry is null.
void leaveOne (void*) {}
void leaveArray (void*, int64_t) {}
uint16_t same16 (uint16_t v) { return v; }
uint32_t same32 (uint32_t v) { return v; }

bool hostIsLittleEndian()
{
    // The lowest address holds 1 on a little-endian host and 0 on a big-endian one.
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy (&first, &probe, 1);
    return first == 1;
}
} // namespace

ByteOrderOps* newSwapByteOrderOps()
{
    auto* ops = static_cast<ByteOrderOps*> (kvCalloc (sizeof (ByteOrderOps)));
    if (ops == nullptr)
        return nullptr;

    const auto swap16One = &convertOne<uint16_t, swapBytes16>;
    const auto swap16Array = &convertArray<uint16_t, swapBytes16, 16>;
    const auto reverse32One = &convertOne<uint32_t, reverseBytes32>;
    const auto reverse32Array = &convertArray<uint32_t, reverseBytes32, 8>;

    // Both branches must set every member, since callers such as readHeader call through the table
    // without a null check.
    if (hostIsLittleEndian())
    {
        ops->host16Order = 2;
        ops->host32Order = 3;
        ops->fromBig16InPlace = swap16One;
        ops->fromBig16 = swapBytes16;
        ops->fromBig16Array = swap16Array;
        ops->fromLittle16InPlace = leaveOne;
        ops->fromLittle16 = same16;
        ops->fromLittle16Array = leaveArray;
        ops->fromBig32InPlace = reverse32One;
        ops->fromBig32 = reverseBytes32;
        ops->fromBig32Array = reverse32Array;
        // The value 0x11223344 is stored as 22 11 44 33. A little-endian host loads that as
        // 0x33441122 and only has to exchange the halves; a big-endian host loads 0x22114433 and
        // swaps the bytes inside each half instead.
        ops->fromHalfSwapped32InPlace = &convertOne<uint32_t, exchangeHalves32>;
        ops->fromHalfSwapped32 = exchangeHalves32;
        ops->fromHalfSwapped32Array = &convertArray<uint32_t, exchangeHalves32, 8>;
        ops->fromLittle32InPlace = leaveOne;
        ops->fromLittle32 = same32;
        ops->fromLittle32Array = leaveArray;
    }
    else
    {
        ops->host16Order = 1;
        ops->host32Order = 1;
        ops->fromBig16InPlace = leaveOne;
        ops->fromBig16 = same16;
        ops->fromBig16Array = leaveArray;
        ops->fromLittle16InPlace = swap16One;
        ops->fromLittle16 = swapBytes16;
        ops->fromLittle16Array = swap16Array;
        ops->fromBig32InPlace = leaveOne;
        ops->fromBig32 = same32;
        ops->fromBig32Array = leaveArray;
        ops->fromHalfSwapped32InPlace = &convertOne<uint32_t, swapBytesInHalves32>;
        ops->fromHalfSwapped32 = swapBytesInHalves32;
        ops->fromHalfSwapped32Array = &convertArray<uint32_t, swapBytesInHalves32, 8>;
        ops->fromLittle32InPlace = reverse32One;
        ops->fromLittle32 = reverseBytes32;
        ops->fromLittle32Array = reverse32Array;
    }
    return ops;
}
