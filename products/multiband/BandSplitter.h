#pragma once
// Crossover of the six-band engine: splits one or two channels into six bands whose sum is
// an allpass-filtered copy of the input, whatever the slope and the crossover frequencies.
//
// Five crossover nodes form a fixed binary tree; each is an allpass-complementary pair
// (low = (A + B) / 2, high = (A - B) / 2, A and B allpass), and every path through the tree
// also passes the branch A of each enabled node it does not go through (the compensators),
// so all six bands carry the same total phase. Slopes of 6, 18 and 30 dB/oct are odd-order
// (1, 3, 5) Butterworth responses on a third-octave grid of crossover frequencies; the
// branch coefficients of every slope, grid point and branch are computed once per process
// from the design rule (allpassCoefSet).
//
// Designing a node clears its state, so a splitter that is being heard is never redesigned:
// its owner prepares a second splitter and cross-fades (the engine's band change).
// Plain record; memory from the allocation hooks; split never allocates.

#include <cstdint>

struct BiquadBank;

/** One branch of a node as stored: sections with their leading numerator coefficient
    divided out (b0 = 1), and the product of those coefficients as the gain. */
struct AllpassCoefSet
{
    int32_t sections; // 0..2; 0 is the constant branch B = +-1 of the first-order split
    double b[4];      // (b1, b2) per section
    double a[4];      // (a1, a2) per section
    double gain;
};

namespace CrossoverGrid
{
constexpr int32_t points = 36;
constexpr int32_t slopes = 3;
/** Normalised frequency 2 f / rate of grid point k: (10 / 48000) 2^(k/3), as a float. */
float pointFrequency (int k);
/** Grid point of a normalised frequency: the nearer enclosing point, the lower on a tie. */
int nearestIndex (float x);
/** Butterworth order of a slope index 0..2: 1, 3, 5. */
inline int orderOf (int slope) { return 2 * slope + 1; }
} // namespace CrossoverGrid

/** The stored set of a slope (0..2), grid point (0..35) and branch (0 A, 1 B). */
const AllpassCoefSet& allpassCoefSet (int slope, int point, int branch);

struct CrossoverNode
{
    int32_t channels;
    BiquadBank* branchA;
    BiquadBank* branchB;

    /** Loads the branches of the slope at the grid point nearest x = 2 f / rate; clears the state. */
    void design (float x, int slope);
};

struct BandSplitter
{
    static constexpr int numBands = 6;
    static constexpr int numNodes = 5;
    static constexpr int numCompensators = 6;
    static constexpr int maxChannels = 2;

    float sampleRate;
    int32_t channels;
    int32_t slope;     // 0..2
    int32_t bandCount; // topology 1..6; 0 after creation
    int32_t nodeDisabled[numNodes];
    float crossoverFreq[numNodes]; // crossover k: upper edge of band k, Hz
    CrossoverNode nodes[numNodes];
    BiquadBank* compensators[numCompensators]; // compensators 5..10 of the tree

    /** Silent until designed (zero coefficients and gains); null when no memory was obtained. */
    static BandSplitter* create (float sampleRate, int channels);
    /** The same on a record the caller owns; false when memory ran out. */
    static bool init (BandSplitter* splitter, float sampleRate, int channels);
    static void destroy (BandSplitter* splitter);
    /** Frees the banks, keeps the record. */
    static void destroyBanks (BandSplitter* splitter);

    /** Enables the nodes a band count needs (any count outside 2..6 means one band). */
    void setTopology (int count);
    /** Crossover k (0..4) at f Hz: designs its node and the compensators copying it. */
    void setCrossoverFreq (int k, float f);
    /** Clamped to 0..2; redesigns the crossovers of the active bands. */
    void setSlope (int newSlope);
    /** Band count, slope and all five frequencies of source (every node designed), at rest. */
    void copyFrom (const BandSplitter& source);
    void clear();

    /** bands[b][ch] and scratch[t][ch] hold at least n samples; in is not changed. */
    void split (const float* const* in, float* const bands[numBands][maxChannels],
                float* const scratch[numBands][maxChannels], uint64_t n);

    bool isNodeEnabled (int node) const { return nodeDisabled[node] == 0; }

private:
    void refreshCompensators (int crossover);
};
