#pragma once
// Conversions of file data to the host's byte order. A chunk file owns one table and passes
// every size it reads through it; sample readers use the array forms on whole buffers.
// Each group converts data stored in one layout: in place (one value in memory), by value,
// and in place over an array. Memory may be unaligned; the array forms work on any count.

#include <cstdint>

struct ByteOrderOps
{
    // Host layout codes. 16-bit: 1 big-endian, 2 little-endian. 32-bit: 1 big-endian,
    // 2 little-endian 16-bit halves in big-endian order, 3 little-endian.
    int32_t host16Order;
    int32_t host32Order;

    void (*fromBig16InPlace) (void* value);
    uint16_t (*fromBig16) (uint16_t value);
    void (*fromBig16Array) (void* values, int64_t count);

    void (*fromLittle16InPlace) (void* value);
    uint16_t (*fromLittle16) (uint16_t value);
    void (*fromLittle16Array) (void* values, int64_t count);

    void (*fromBig32InPlace) (void* value);
    uint32_t (*fromBig32) (uint32_t value);
    void (*fromBig32Array) (void* values, int64_t count);

    // 32-bit values whose two 16-bit halves are exchanged.
    void (*fromHalfSwapped32InPlace) (void* value);
    uint32_t (*fromHalfSwapped32) (uint32_t value);
    void (*fromHalfSwapped32Array) (void* values, int64_t count);

    void (*fromLittle32InPlace) (void* value);
    uint32_t (*fromLittle32) (uint32_t value);
    void (*fromLittle32Array) (void* values, int64_t count);
};

/** A table for this host from the allocation hooks (free it with kvFree); null when no
    memory was obtained. */
ByteOrderOps* newSwapByteOrderOps();
