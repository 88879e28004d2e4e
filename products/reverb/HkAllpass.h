#pragma once
// The one-sample allpass of the reverb's tanks and diffusers, run in place in a circular
// buffer: the stage's delay spans positions s (input side) to e (output side).

#include <cstdint>

/** Allpass with coefficient g: y = b[e] - g x, and x + g y is written back at s. */
inline void hkAllpass (float* b, uint32_t s, uint32_t e, float g)
{
    const float x = b[s];
    const float y = b[e] - g * x;
    b[s] = x + g * y;
    b[e] = y;
}

/** The same allpass with the coefficient's sign turned round (-g). */
inline void hkAllpassNeg (float* b, uint32_t s, uint32_t e, float g)
{
    const float x = b[s];
    const float y = b[e] + g * x;
    b[s] = x - g * y;
    b[e] = y;
}
