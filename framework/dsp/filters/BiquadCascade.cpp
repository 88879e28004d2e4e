/*
 * Holds one constant pass-through cascade whose numerator and denominator share a zero pair.
 */
#include "BiquadCascade.h"

namespace
{
constexpr double identityPairs[2] = { 0.0, 0.0 };
constexpr BiquadCascade identityCascade { 1, identityPairs, identityPairs, 1.0 };
} // namespace

const BiquadCascade* getIdentityCascade()
{
    return &identityCascade;
}
