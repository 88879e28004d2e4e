/*
 * Reads the running engine's state for editor tests by walking from the processor to its container
 * and on to the engine. Where a link in that chain is null, the functions give a fallback (an
 * empty list, -1, false or untouched ones) instead of failing. Loaded crossover points are found
 * by comparing stored coefficients with sets computed afresh, while the side-chain curve is built
 * up in linear power and turned into dB at the end.
 */
#include "QxEditorProbe.h"

#include "BandSplitter.h"
#include "BiquadBank.h"
#include "KvQxdC.h"
#include "QuorvFx.h"
#include "QxProcessor.h"

#include <cmath>

namespace qxprobe
{
namespace
{
bool holds (const BiquadBank* bank, const AllpassCoefSet& set)
{
    // The section count is held to 1..2, so a set with 0 sections is expected in a bank running
    // one section.
    if (bank == nullptr || bank->gain != set.gain
        || bank->activeSections != std::min (2, std::max (1, (int) set.sections)))
        return false;
    // The set goes through a scratch bank's own setCoeffs, so both sides are in the stored form
    // and can be compared exactly.
    BiquadBank* probe = BiquadBank::create (1, 2);
    static constexpr double zeros[4] = {};
    probe->activeSections = bank->activeSections;
    probe->setCoeffs (set.sections == 0 ? zeros : set.b, set.sections == 0 ? zeros : set.a, set.gain);
    bool same = true;
    // Four stored values per active section: two sections compare 8.
    for (int i = 0; i < 4 * bank->activeSections; ++i)
        same = same && probe->coeffs[i] == bank->coeffs[i];
    BiquadBank::destroy (probe);
    return same;
}
} // namespace

std::vector<int> loadedGridPoints (QxProcessor& p)
{
    std::vector<int> points;
    KvQxdC* c = p.getContainer();
    QuorvFx* e = c != nullptr ? c->getEngine() : nullptr;
    const BandSplitter* s = e != nullptr ? e->getMainSplitter() : nullptr;
    if (s == nullptr)
        return points;
    for (int node = 0; node < BandSplitter::numNodes; ++node)
        if (s->isNodeEnabled (node))
            for (int k = 0; k < CrossoverGrid::points; ++k)
                if (holds (s->nodes[node].branchA, allpassCoefSet (s->slope, k, 0)))
                {
                    points.push_back (k);
                    // The first match ends the search, so a node adds at most one point.
                    break;
                }
    return points;
}

int gridPointFor (QxProcessor& p, float hz)
{
    // The frequency is passed as a fraction of half the sample rate: 12000 Hz at 48000 gives 0.5.
    return CrossoverGrid::nearestIndex (2.0f * hz / p.getContextSampleRate());
}

int spectTap (QxProcessor& p)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getEngine() != nullptr ? c->getEngine()->getSpectTap() : -1;
}

bool isLearning (QxProcessor& p)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getEngine() != nullptr && c->getEngine()->isLearning();
}

std::vector<float> scEqCurveDb (QxProcessor& p, float lowest, float highest, int n)
{
    std::vector<float> values ((size_t) n, 1.0f);
    KvQxdC* c = p.getContainer();
    if (c == nullptr)
        return values;
    const float rate = p.getContextSampleRate();
    std::vector<UnitCirclePoint> points ((size_t) n);
    computeUnitCirclePoints (rate, lowest, highest, points.data(), n);
    const BiquadDesign request { rate, p.getParamValue (74), p.getParamValue (75), 0.0f, 1.0f };
    const QxDisplayCurves::Axis axis { rate, lowest, highest, n };
    // Each pass works on the same array, which starts at 1, or 0 dB.
    for (int s = 0; s < 3; ++s)
        c->getScEqCurve ((int) p.getParamValue (73), request, axis, points.data(), values.data());
    // The floor of 1e-30 keeps the logarithm finite; a zero comes out as -300 dB.
    for (float& v : values)
        v = 10.0f * std::log10 (std::max (v, 1e-30f));
    return values;
}
} // namespace qxprobe
