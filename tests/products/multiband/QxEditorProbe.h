#pragma once
// What editor tests ask of the running engine, in a file of its own: only it sees the container,
// as only QxEngineAccess.cpp does in the editor.

#include <vector>

class QxProcessor;

namespace qxprobe
{
/** The crossover grid points whose coefficients the engine's main crossover nodes hold. */
std::vector<int> loadedGridPoints (QxProcessor& p);
/** The grid point the engine's crossover rule picks for a frequency at the engine's rate. */
int gridPointFor (QxProcessor& p, float hz);
/** The engine's spectrum tap (0 input, 1 output, 2 side-chain). */
int spectTap (QxProcessor& p);
/** Whether the engine is learning. */
bool isLearning (QxProcessor& p);
/** The side-chain curve the container draws (dB, three sections) at n points log-spaced from
    lowest (f_i = lowest (highest / lowest)^(i / n)). */
std::vector<float> scEqCurveDb (QxProcessor& p, float lowest, float highest, int n);
} // namespace qxprobe
