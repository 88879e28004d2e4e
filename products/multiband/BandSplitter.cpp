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

    // The tree of nodes and compensators, in five passes: the work that does not depend on
    // each other runs side by side (BiquadBank::processJobs), and every signal still meets its
    // filters in the order of the tree. A node writes its branches A and B into its low and
    // high outputs and then turns them into (A + B) / 2 and (A - B) / 2 in place.
    const int ch = channels;
    BiquadBank::Job jobs[BiquadBank::maxJobs] = {};
    int count = 0;
    auto clearJobs = [&] { count = 0; };
    auto addJob = [&] (BiquadBank* bank, float* const* input, float* const* output) {
        jobs[count++] = { bank, input, output };
    };
    auto addNode = [&] (int x, const float* const* input, float* const* low, float* const* high) {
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
        addJob (nodes[x].branchA, const_cast<float* const*> (input), low);
        addJob (nodes[x].branchB, const_cast<float* const*> (input), high);
    };
    auto finishNode = [&] (int x, float* const* low, float* const* high) {
        if (nodeDisabled[x] != 0)
            return;
        for (int c = 0; c < ch; ++c)
        {
            float* l = low[c];
            float* h = high[c];
            for (uint64_t i = 0; i < n; ++i)
            {
                const float a = l[i], b = h[i];
                l[i] = (a + b) * 0.5f;
                h[i] = (a - b) * 0.5f;
            }
        }
    };
    auto addCompensator = [&] (int compensator, float* const* buffer) {
        addJob (compensators[compensator - 5], buffer, buffer);
    };
    auto run = [&] {
        BiquadBank::processJobs (jobs, count, n);
        clearJobs();
    };

    // Node 0 on the input into T0 (bands 1-4) and T1 (bands 5-6).
    addNode (0, in, scratch[0], scratch[1]);
    run();
    finishNode (0, scratch[0], scratch[1]);

    // Compensator 5 on T0; 6, 7, 8 in turn on T1.
    if (isNodeEnabled (2))
        addCompensator (5, scratch[0]);
    if (isNodeEnabled (1))
        addCompensator (6, scratch[1]);
    if (isNodeEnabled (4))
        addCompensator (7, scratch[1]);
    if (isNodeEnabled (3))
        addCompensator (8, scratch[1]);
    run();

    // Node 1 on T0 into T2 (bands 1-2) and T3 (bands 3-4); node 2 on T1 into bands 5 and 6.
    addNode (1, scratch[0], scratch[2], scratch[3]);
    addNode (2, scratch[1], bands[4], bands[5]);
    run();
    finishNode (1, scratch[2], scratch[3]);
    finishNode (2, bands[4], bands[5]);

    // Compensator 9 on T2, 10 on T3.
    if (isNodeEnabled (4))
        addCompensator (9, scratch[2]);
    if (isNodeEnabled (3))
        addCompensator (10, scratch[3]);
    run();

    // Node 3 on T2 into bands 1 and 2; node 4 on T3 into bands 3 and 4.
    addNode (3, scratch[2], bands[0], bands[1]);
    addNode (4, scratch[3], bands[2], bands[3]);
    run();
    finishNode (3, bands[0], bands[1]);
    finishNode (4, bands[2], bands[3]);
}
