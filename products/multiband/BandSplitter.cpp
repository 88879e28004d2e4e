#include "BandSplitter.h"

#include "BiquadBank.h"
#include "KvAlloc.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace
{
using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

/** Node of each crossover (the edge between bands k + 1 and k + 2). */
constexpr int nodeOfCrossover[BandSplitter::numNodes] = { 3, 1, 4, 0, 2 };

/** Enabled nodes per band count (bit n: node n); counts outside 2..6 have none. */
constexpr int enabledNodesOf (int count)
{
    switch (count)
    {
        case 2: return 1 << 3;
        case 3: return (1 << 1) | (1 << 3);
        case 4: return (1 << 1) | (1 << 3) | (1 << 4);
        case 5: return (1 << 0) | (1 << 1) | (1 << 3) | (1 << 4);
        case 6: return 0x1f;
        default: return 0;
    }
}

/** The compensators (index 0..5 for 5..10) that copy branch A of a node. */
struct CompensatorCopies
{
    int count;
    int index[2];
};
constexpr CompensatorCopies compensatorsOfCrossover[BandSplitter::numNodes] = {
    { 2, { 5, 3 } }, // crossover 0, node 3: compensators 10 and 8
    { 1, { 1, 0 } }, // crossover 1, node 1: compensator 6
    { 2, { 4, 2 } }, // crossover 2, node 4: compensators 9 and 7
    { 0, { 0, 0 } }, // crossover 3, node 0: none
    { 1, { 0, 0 } }, // crossover 4, node 2: compensator 5
};

/** Appends a second-order allpass with its pole pair at z (leading coefficient a2 divided out). */
void addPair (AllpassCoefSet& set, Complex z)
{
    const double a1 = -2.0 * z.real();
    const double a2 = std::norm (z);
    const int k = set.sections++;
    set.b[2 * k] = a1 / a2;
    set.b[2 * k + 1] = 1.0 / a2;
    set.a[2 * k] = a1;
    set.a[2 * k + 1] = a2;
    set.gain *= a2;
}

/** Appends the first-order allpass (alpha + z^-1) / (1 + alpha z^-1), alpha = -pole. */
void addFirstOrder (AllpassCoefSet& set, double pole)
{
    const double alpha = -pole;
    const int k = set.sections++;
    set.b[2 * k] = 1.0 / alpha;
    set.b[2 * k + 1] = 0.0;
    set.a[2 * k] = alpha;
    set.a[2 * k + 1] = 0.0;
    set.gain *= alpha;
}

struct AllpassTables
{
    float grid[CrossoverGrid::points];
    AllpassCoefSet sets[CrossoverGrid::slopes][CrossoverGrid::points][2];

    AllpassTables()
    {
        // A third-octave grid from 5 Hz at 48 kHz (scaling with the rate).
        for (int k = 0; k < CrossoverGrid::points; ++k)
            grid[k] = (float) (10.0 / 48000.0 * std::pow (2.0, (double) k / 3.0));
        for (int slope = 0; slope < CrossoverGrid::slopes; ++slope)
            for (int k = 0; k < CrossoverGrid::points; ++k)
                design (slope, k);
    }

    // Odd-order Butterworth low-pass as (A + B) / 2: analog poles at the prewarped cut-off,
    // through the bilinear transform, dealt to the two branches alternately.
    void design (int slope, int k)
    {
        const int order = CrossoverGrid::orderOf (slope);
        const double K = std::tan (pi * (double) grid[k] / 2.0);
        auto digitalPole = [&] (int m) {
            const Complex s = std::polar (K, pi / 2.0 + (2.0 * m + 1.0) * pi / (2.0 * order));
            return (1.0 + s) / (1.0 - s);
        };
        const double realPole = ((1.0 - K) / (1.0 + K)); // m = (order - 1) / 2, s = -K

        AllpassCoefSet a {}, b {};
        a.gain = b.gain = 1.0;
        switch (order)
        {
            case 1:
                addFirstOrder (a, realPole);
                break;
            case 3:
                addPair (a, digitalPole (0));
                addFirstOrder (b, realPole);
                break;
            default:
                addPair (a, digitalPole (0));
                addFirstOrder (a, realPole);
                addPair (b, digitalPole (1));
                break;
        }
        if (a.gain < 0.0)
        {
            a.gain = -a.gain;
            b.gain = -b.gain;
        }
        sets[slope][k][0] = a;
        sets[slope][k][1] = b;
    }
};

const AllpassTables& tables()
{
    static const AllpassTables store;
    return store;
}

void loadSet (BiquadBank* bank, const AllpassCoefSet& set)
{
    if (bank == nullptr)
        return;
    // A constant branch runs as one section that passes the signal (b = a = 0).
    static constexpr double zeros[4] = {};
    bank->setActiveSections (std::min (2, std::max (1, (int) set.sections)));
    if (set.sections == 0)
        bank->setCoeffs (zeros, zeros, set.gain);
    else
        bank->setCoeffs (set.b, set.a, set.gain);
}

void runBank (BiquadBank* bank, const float* const* in, float* const* out, uint64_t n)
{
    bank->process (const_cast<float* const*> (in), out, n);
}
} // namespace

//==============================================================================
float CrossoverGrid::pointFrequency (int k)
{
    return tables().grid[std::clamp (k, 0, points - 1)];
}

int CrossoverGrid::nearestIndex (float x)
{
    if (! (x > pointFrequency (0)))
        return 0;
    if (x >= pointFrequency (points - 1))
        return points - 1;
    int k = 0;
    while (k + 1 < points && pointFrequency (k + 1) <= x)
        ++k;
    if (pointFrequency (k) == x)
        return k;
    const float below = x - pointFrequency (k);
    const float above = pointFrequency (k + 1) - x;
    return above < below ? k + 1 : k;
}

const AllpassCoefSet& allpassCoefSet (int slope, int point, int branch)
{
    return tables().sets[std::clamp (slope, 0, CrossoverGrid::slopes - 1)]
                        [std::clamp (point, 0, CrossoverGrid::points - 1)][branch != 0 ? 1 : 0];
}

void CrossoverNode::design (float x, int slope)
{
    const int point = CrossoverGrid::nearestIndex (x);
    loadSet (branchA, allpassCoefSet (slope, point, 0));
    loadSet (branchB, allpassCoefSet (slope, point, 1));
}

//==============================================================================
BandSplitter* BandSplitter::create (float sampleRate, int channels)
{
    auto* splitter = static_cast<BandSplitter*> (kvCalloc (sizeof (BandSplitter)));
    if (splitter == nullptr)
        return nullptr;
    if (! init (splitter, sampleRate, channels))
    {
        kvFree (splitter);
        return nullptr;
    }
    return splitter;
}

bool BandSplitter::init (BandSplitter* s, float sampleRate, int numChannels)
{
    (void) tables(); // computed here, never on the audio thread
    std::memset (static_cast<void*> (s), 0, sizeof (BandSplitter));
    s->sampleRate = sampleRate;
    s->channels = std::clamp (numChannels, 1, maxChannels);

    bool ok = true;
    for (CrossoverNode& node : s->nodes)
    {
        node.channels = s->channels;
        node.branchA = BiquadBank::create (s->channels, 2);
        node.branchB = BiquadBank::create (s->channels, 2);
        ok = ok && node.branchA != nullptr && node.branchB != nullptr;
    }
    for (BiquadBank*& c : s->compensators)
    {
        c = BiquadBank::create (s->channels, 2);
        ok = ok && c != nullptr;
    }
    if (! ok)
        destroyBanks (s);
    return ok;
}

void BandSplitter::destroy (BandSplitter* s)
{
    if (s == nullptr)
        return;
    destroyBanks (s);
    kvFree (s);
}

void BandSplitter::destroyBanks (BandSplitter* s)
{
    if (s == nullptr)
        return;
    for (CrossoverNode& node : s->nodes)
    {
        BiquadBank::destroy (node.branchA);
        BiquadBank::destroy (node.branchB);
        node.branchA = node.branchB = nullptr;
    }
    for (BiquadBank*& c : s->compensators)
    {
        BiquadBank::destroy (c);
        c = nullptr;
    }
}

void BandSplitter::setTopology (int count)
{
    bandCount = count;
    const int enabled = enabledNodesOf (count);
    for (int n = 0; n < numNodes; ++n)
        nodeDisabled[n] = (enabled & (1 << n)) != 0 ? 0 : 1;
}

void BandSplitter::refreshCompensators (int crossover)
{
    const BiquadBank* source = nodes[nodeOfCrossover[crossover]].branchA;
    const CompensatorCopies& copies = compensatorsOfCrossover[crossover];
    for (int i = 0; i < copies.count; ++i)
        if (BiquadBank* c = compensators[copies.index[i]]; c != nullptr && source != nullptr)
            c->copyCoeffs (*source);
}

void BandSplitter::setCrossoverFreq (int k, float f)
{
    if (k < 0 || k >= numNodes)
        return;
    crossoverFreq[k] = f;
    nodes[nodeOfCrossover[k]].design (2.0f * f / sampleRate, slope);
    refreshCompensators (k);
}

void BandSplitter::setSlope (int newSlope)
{
    slope = std::clamp (newSlope, 0, CrossoverGrid::slopes - 1);
    for (int k = 0; k <= bandCount - 2 && k < numNodes; ++k)
        setCrossoverFreq (k, crossoverFreq[k]);
}

void BandSplitter::copyFrom (const BandSplitter& source)
{
    setTopology (source.bandCount);
    slope = source.slope;
    for (int k = 0; k < numNodes; ++k)
        setCrossoverFreq (k, source.crossoverFreq[k]);
    clear();
}

void BandSplitter::clear()
{
    for (CrossoverNode& node : nodes)
    {
        if (node.branchA != nullptr)
            node.branchA->clearState();
        if (node.branchB != nullptr)
            node.branchB->clearState();
    }
    for (BiquadBank* c : compensators)
        if (c != nullptr)
            c->clearState();
}

void BandSplitter::split (const float* const* in, float* const bands[numBands][maxChannels],
                          float* const scratch[numBands][maxChannels], uint64_t n)
{
    if (n == 0 || compensators[0] == nullptr)
        return;

    const int ch = channels;
    float* const* t4 = scratch[4];
    float* const* t5 = scratch[5];

    // Node x on input I into L and H.
    auto applyNode = [&] (int x, const float* const* input, float* const* low, float* const* high) {
        if (nodeDisabled[x] != 0)
        {
            for (int c = 0; c < ch; ++c)
            {
                if (low[c] != input[c])
                    std::memmove (low[c], input[c], sizeof (float) * n);
                std::memset (high[c], 0, sizeof (float) * n);
            }
            return;
        }
        BiquadBank::processPair (*nodes[x].branchA, *nodes[x].branchB, const_cast<float* const*> (input), t4, t5, n);
        for (int c = 0; c < ch; ++c)
        {
            const float* a = t4[c];
            const float* b = t5[c];
            float* l = low[c];
            float* h = high[c];
            for (uint64_t i = 0; i < n; ++i)
            {
                l[i] = (a[i] + b[i]) * 0.5f;
                h[i] = (a[i] - b[i]) * 0.5f;
            }
        }
    };
    auto compensate = [&] (int compensator, float* const* buffer) {
        runBank (compensators[compensator - 5], buffer, buffer, n);
    };

    applyNode (0, in, scratch[0], scratch[1]);
    if (isNodeEnabled (2))
        compensate (5, scratch[0]);
    applyNode (1, scratch[0], scratch[2], scratch[3]);
    if (isNodeEnabled (4))
        compensate (9, scratch[2]);
    applyNode (3, scratch[2], bands[0], bands[1]);
    if (isNodeEnabled (3))
        compensate (10, scratch[3]);
    applyNode (4, scratch[3], bands[2], bands[3]);
    if (isNodeEnabled (1))
        compensate (6, scratch[1]);
    if (isNodeEnabled (4))
        compensate (7, scratch[1]);
    if (isNodeEnabled (3))
        compensate (8, scratch[1]);
    applyNode (2, scratch[1], bands[4], bands[5]);
}
