#pragma once
// A read-only cascade of second-order sections as the table-driven filters store it:
// H(z) = gain * prod_k (1 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). A first-order
// section has b2 = a2 = 0. Cascades live in process-wide tables and are never freed, so
// holders keep plain pointers and compare them by address.

#include <cstdint>

struct BiquadCascade
{
    static constexpr int32_t maxSections = 5;

    int32_t sections; // 1..maxSections
    const double* b;  // b1, b2 per section (b0 is 1)
    const double* a;  // a1, a2 per section
    double gain;      // overall factor
};

/** One section with every coefficient 0 and gain 1: the pass-through set. Always the same
    address, so a filter can tell that it is bypassed by comparing pointers. */
const BiquadCascade* getIdentityCascade();
