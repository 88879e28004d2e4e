// kv_tubegen <output folder> [--report]
// Writes the tube coefficient tables KVTS2_44/48/88/96/176/192.dat: per table rate and tube
// type ("X" 12AX7, "U" 12AU7) the output and state-increment tables of its two stages, named
// VO1X44, CK1X44, CO1X44, VO2X44, CK2X44, CO2X44 and the same with U. The circuit model and
// its design are described in TubeModel.h. With --report it also runs a 1 kHz sine at each
// drive level through the written tables (the same lookup and stage update as the plug-in)
// and prints the two stages' gain beside the drive compensation it is meant to match.

#include "TubeModel.h"
#include "TubeTableFile.h"

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace tubegen;

namespace
{
// The position of a rate here is its index r in the files vector, so generation, writing and the
// report must all walk this order. Names use rate / 1000 in integer division (44100 gives 44), so
// two rates within the same kHz would collide.
const int tableRates[] = { 44100, 48000, 88200, 96000, 176400, 192000 };

// Dimension order is input x, then s0, then s1. The value index, the lookup and the increment
// calls all rely on it. Each step must be the one its axis was built with, or the cell map no
// longer lines up with the breakpoints.
struct AxisSet
{
    std::vector<float> axes[3];
    double steps[3];
};

// Only the input axis differs between stages, because stage 2 sees the amplified swing of stage 1.
// The state axes are shared since both stages use one circuit.
AxisSet stageAxes (const TubeDesign& d, int stage)
{
    AxisSet a;
    const AxisLayout& xs = stage == 1 ? d.x1 : d.x2;
    a.axes[0] = buildAxis (xs);
    a.axes[1] = buildAxis (d.s0);
    a.axes[2] = buildAxis (d.s1);
    a.steps[0] = xs.step;
    a.steps[1] = d.s0.step;
    a.steps[2] = d.s1.step;
    return a;
}

// Expects values in row-major order with s1 fastest, one per grid point. Intervals and recipWidths
// stay empty, which makes encodeEntry derive them from the axes.
TableEntry makeEntry (const std::string& name, const AxisSet& a, std::vector<float> values)
{
    TableEntry t;
    t.name = name;
    t.scales.resize (3);
    t.cellMaps.resize (3);
    for (int k = 0; k < 3; ++k)
    {
        t.axes.push_back (a.axes[k]);
        // With a step of 1/32 the scale is 32 cells per volt; breakpoints two steps apart then
        // give two neighbouring cells that hold the same interval number.
        makeLatticeGrid (a.axes[k], a.steps[k], t.scales[(size_t) k], t.cellMaps[(size_t) k]);
    }
    t.values = std::move (values);
    return t;
}

std::string tableName (const char* kind, int stage, const char* letter, int rate)
{
    return std::string (kind) + std::to_string (stage) + letter + std::to_string (rate / 1000);
}

/** VO once (it does not depend on the rate), CK and CO for every rate; appended per rate. */
void generateStage (const TubeDesign& d, int stage, std::vector<std::vector<TableEntry>>& files)
{
    const AxisSet a = stageAxes (d, stage);
    const size_t n0 = a.axes[0].size(), n1 = a.axes[1].size(), n2 = a.axes[2].size();
    const size_t count = n0 * n1 * n2;
    const StageCircuit& c = d.circuit;

    std::vector<float> vo (count);
    for (size_t i = 0; i < n0; ++i)
        for (size_t j = 0; j < n1; ++j)
        {
            // Each s1 row starts from its lowest s1 and then seeds every solve with the plate
            // voltage found at the previous point. The seed mainly saves iterations, as solvePlate
            // clamps it into its own bracket.
            double guess = a.axes[2][0];
            for (size_t k = 0; k < n2; ++k)
            {
                const auto e = c.evaluate (a.axes[0][i], a.axes[1][j], a.axes[2][k], guess);
                guess = e.vp;
                vo[(i * n1 + j) * n2 + k] = (float) e.vo;
            }
        }

    const size_t numRates = sizeof (tableRates) / sizeof (tableRates[0]);
    for (size_t r = 0; r < numRates; ++r)
    {
        const int rate = tableRates[r];
        std::vector<float> ck (count), co (count);
        for (size_t i = 0; i < n0; ++i)
            for (size_t j = 0; j < n1; ++j)
                for (size_t k = 0; k < n2; ++k)
                {
                    double d0, d1;
                    // The increments are whole changes over one sample period, about 22.7
                    // microseconds at 44100 Hz, so the run-time update is a plain addition with no
                    // time step. This is why CK and CO need a table per rate.
                    c.increments (a.axes[0][i], a.axes[1][j], a.axes[2][k], 1.0 / rate, d0, d1);
                    ck[(i * n1 + j) * n2 + k] = (float) d0;
                    co[(i * n1 + j) * n2 + k] = (float) d1;
                }
        // vo is copied because the next rate needs it again, while ck and co belong to this pass
        // and can be moved.
        files[r].push_back (makeEntry (tableName ("VO", stage, d.letter, rate), a, vo));
        files[r].push_back (makeEntry (tableName ("CK", stage, d.letter, rate), a, std::move (ck)));
        files[r].push_back (makeEntry (tableName ("CO", stage, d.letter, rate), a, std::move (co)));
    }
}

//==============================================================================
// Report: the stages run on the tables as the plug-in runs them.

float lookup (const TableEntry& t, float x, float y, float z)
{
    const float v[3] = { x, y, z };
    int idx[3];
    float frac[3];
    for (int d = 0; d < 3; ++d)
    {
        const auto& axis = t.axes[(size_t) d];
        const auto& map = t.cellMaps[(size_t) d];
        // Position in lattice cells from the first breakpoint, not yet an interval number.
        const float k = (v[d] - axis[0]) * t.scales[(size_t) d];
        // The negated test also sends NaN to the first breakpoint, before it could reach the
        // integer cast. Positions between -1 and 0 pass on: the cast truncates them to cell 0 and
        // the fraction comes out slightly negative.
        if (! (k > -1.0f))
        {
            idx[d] = 0;
            frac[d] = 0.0f;
        }
        else if (k >= (float) map.size())
        {
            // The last interval with fraction 1 yields the last breakpoint's value and keeps the i
            // + 1 reads inside the table.
            idx[d] = map.back();
            frac[d] = 1.0f;
        }
        else
        {
            // Cell to interval, then the fraction within that interval. With breakpoints at 0 and
            // 0.0625 and a step of 1/32, x = 0.05 lies in the second cell after 0, which still
            // maps to the interval starting at 0, and the fraction is 0.8.
            const int i = map[(size_t) (int) k];
            idx[d] = i;
            // The reciprocal is formed and rounded just as encodeEntry writes it, so the result
            // matches a reader that uses the stored one.
            frac[d] = (v[d] - axis[(size_t) i]) * (float) (1.0 / ((double) axis[(size_t) i + 1] - (double) axis[(size_t) i]));
        }
    }
    const size_t n1 = t.axes[1].size(), n2 = t.axes[2].size();
    auto at = [&] (int i, int j, int k) { return t.values[((size_t) i * n1 + (size_t) j) * n2 + (size_t) k]; };
    const float tt = frac[0], u = frac[1], w = frac[2];
    const int i = idx[0], j = idx[1], k = idx[2];
    // Bilinear in x and s0 on the lower s1 plane; the next line does the upper plane, and the last
    // step blends the two by the s1 fraction.
    const float low = (1 - u) * ((1 - tt) * at (i, j, k) + tt * at (i + 1, j, k)) + u * ((1 - tt) * at (i, j + 1, k) + tt * at (i + 1, j + 1, k));
    const float high = (1 - u) * ((1 - tt) * at (i, j, k + 1) + tt * at (i + 1, j, k + 1)) + u * ((1 - tt) * at (i, j + 1, k + 1) + tt * at (i + 1, j + 1, k + 1));
    return (1 - w) * low + w * high;
}

// One stage running on its three tables. The pointers are not owned: the entries must outlive the
// stage and their vector must not grow meanwhile.
struct SimStage
{
    const TableEntry* vo;
    const TableEntry* ck;
    const TableEntry* co;
    // Kept in double so that many tiny increments add up without float rounding; they are narrowed
    // only for the lookups.
    double s0, s1;
    double min[3] = { 1e30, 1e30, 1e30 }, max[3] = { -1e30, -1e30, -1e30 }; // x, s0, s1 seen

    float process (float x)
    {
        // All three lookups use the state from before this sample, as the tables were computed
        // from the state at the start of the period. Updating s0 or s1 earlier would mix two
        // instants.
        const float a = (float) s0, b = (float) s1;
        const float y = lookup (*vo, x, a, b);
        const float d0 = lookup (*ck, x, a, b);
        const float d1 = lookup (*co, x, a, b);
        s1 += d1;
        s0 += d0;
        // Holding the states on the table axes keeps the next lookup within the grid.
        s0 = std::clamp (s0, (double) ck->axes[1].front(), (double) ck->axes[1].back());
        s1 = std::clamp (s1, (double) co->axes[2].front(), (double) co->axes[2].back());
        const double seen[3] = { x, s0, s1 };
        for (int k = 0; k < 3; ++k)
        {
            min[k] = std::min (min[k], seen[k]);
            max[k] = std::max (max[k], seen[k]);
        }
        return y;
    }
};

const TableEntry* findEntry (const std::vector<TableEntry>& file, const std::string& name)
{
    for (const auto& t : file)
        if (t.name == name)
            return &t;
    return nullptr;
}

struct Measure
{
    double gainDb;
    double thdDb;
};

/** A 1 kHz sine of amplitude 10^(inDb / 20) through both stages: the fundamental's gain and
    the level of harmonics 2 to 10 relative to it, after half a second of settling. */
Measure measure (const std::vector<TableEntry>& file, const TubeDesign& d, int rate, double inDb, SimStage* keep = nullptr)
{
    SimStage st[2];
    for (int s = 0; s < 2; ++s)
    {
        // Entry names contain the rate, so file must be the one generated for this same rate.
        st[s].vo = findEntry (file, tableName ("VO", s + 1, d.letter, rate));
        st[s].ck = findEntry (file, tableName ("CK", s + 1, d.letter, rate));
        st[s].co = findEntry (file, tableName ("CO", s + 1, d.letter, rate));
        // The rest pair is the circuit's equilibrium at zero input, so settling only has to absorb
        // the bias shift caused by the signal.
        st[s].s0 = d.rest[0];
        st[s].s1 = d.rest[1];
    }
    const double amp = std::pow (10.0, inDb / 20.0);
    const double w = 2.0 * M_PI * 1000.0 / rate;
    const int settle = rate / 2, len = rate / 10; // len holds exactly 100 periods
    std::vector<double> out ((size_t) len);
    for (int n = 0; n < settle + len; ++n)
    {
        const float x = (float) (amp * std::sin (w * n));
        const float y = st[1].process (st[0].process (x));
        if (n >= settle)
            out[(size_t) (n - settle)] = y;
    }
    // Correlates the output with harmonic h. Over whole periods the other harmonics cancel without
    // a window, and a sine of amplitude A sums to A * len / 2, hence the factor 2 / len to return
    // A.
    auto harmonic = [&] (int h) {
        std::complex<double> acc;
        for (int n = 0; n < len; ++n)
            acc += out[(size_t) n] * std::polar (1.0, -w * h * n);
        return 2.0 * std::abs (acc) / len;
    };
    const double fund = harmonic (1);
    double harm = 0.0;
    // Sums powers. The tenth harmonic is 10 kHz, below half of even the lowest table rate.
    for (int h = 2; h <= 10; ++h)
        harm += std::pow (harmonic (h), 2.0);
    // keep must have room for two stages; the ranges copied include the settling time.
    if (keep != nullptr)
    {
        keep[0] = st[0];
        keep[1] = st[1];
    }
    // The gain is an amplitude ratio (20 log) and the distortion a power ratio (10 log); the small
    // offset keeps the logarithm finite at -300 dB when there are no harmonics.
    return { 20.0 * std::log10 (fund / amp), 10.0 * std::log10 (harm / (fund * fund) + 1e-30) };
}

struct CompPoint
{
    double inDb, gainDb;
};

// Input level against target gain of both stages. The first point equals gainDbX, the only level
// the circuit is solved for; the rest merely show how closely the model follows.
const std::vector<CompPoint> compX = { { -60, 70.877 }, { -54, 70.876 }, { -48, 70.875 }, { -42, 70.868 }, { -36, 70.843 },
                                       { -30, 70.737 }, { -24, 70 },     { -18, 66.975 }, { -12, 62.485 }, { -6, 57.201 },
                                       { 0, 51.575 },   { 6, 45.92 },    { 12, 40.53 },   { 18, 35.123 },  { 24, 29.264 } };
const std::vector<CompPoint> compU = { { -60, 47.822 }, { -54, 47.822 }, { -48, 47.822 }, { -42, 47.822 }, { -36, 47.823 },
                                       { -30, 47.823 }, { -24, 47.824 }, { -18, 47.828 }, { -12, 47.841 }, { -6, 47.68 },
                                       { 0, 46.571 },   { 6, 44.137 },   { 12, 39.267 },  { 18, 33.475 },  { 24, 27.588 } };

void report (const std::vector<std::vector<TableEntry>>& files, const TubeDesign& d, const std::vector<CompPoint>& comp, double maxDriveDb)
{
    const StageCircuit& c = d.circuit;
    std::printf ("\nTube %s: Rs %.0f, Rp %.1f, Rk %.2f, RL %.0f, Ck %g, Cc %g, B+ %.3f V; stage gain %.4f dB\n", d.letter,
                 c.rs, c.rp, c.rk, c.rl, c.ck, c.cc, c.bPlus, 20.0 * std::log10 (c.midbandGain (d.rest[0], d.rest[1])));
    for (int s = 1; s <= 2; ++s)
    {
        const AxisSet a = stageAxes (d, s);
        std::printf ("  stage %d axes: x [%g, %g] %zu, s0 [%g, %g] %zu, s1 [%g, %g] %zu\n", s, a.axes[0].front(), a.axes[0].back(),
                     a.axes[0].size(), a.axes[1].front(), a.axes[1].back(), a.axes[1].size(), a.axes[2].front(), a.axes[2].back(),
                     a.axes[2].size());
    }
    std::printf ("  1 kHz sine, fundamental gain of both stages (dB) / harmonics 2-10 (dB re fundamental)\n");
    std::printf ("  %6s %9s", "in dB", "target");
    const int shown[] = { 44100, 96000, 192000 };
    for (int rate : shown)
        std::printf (" %8d %7s %6s", rate, "diff", "thd");
    std::printf ("\n");
    for (const CompPoint& p : comp)
    {
        std::printf ("  %6.0f %9.3f", p.inDb, p.gainDb);
        for (int rate : shown)
        {
            size_t r = 0;
            // The search has no end test, so each rate in shown must also be in tableRates.
            while (tableRates[r] != rate)
                ++r;
            const Measure m = measure (files[r], d, rate, p.inDb);
            std::printf (" %8.3f %7.3f %6.1f", m.gainDb, m.gainDb - p.gainDb, m.thdDb);
        }
        std::printf ("\n");
    }
    // Ranges reached at the loudest drive, full scale plus 3 dB, against the axes.
    SimStage st[2];
    // Run only for the ranges left in st. For the U tube, 20 + 3 dB is an amplitude of about 14.1,
    // inside its stage 1 input axis, which reaches at least 16.
    measure (files[0], d, 44100, maxDriveDb + 3.0, st);
    for (int s = 0; s < 2; ++s)
        std::printf ("  stage %d at %+.0f dB in: x [%.3f, %.3f], s0 [%.4f, %.4f], s1 [%.3f, %.3f]\n", s + 1, maxDriveDb + 3.0,
                     st[s].min[0], st[s].max[0], st[s].min[1], st[s].max[1], st[s].min[2], st[s].max[2]);
}
} // namespace

int main (int argc, char** argv)
{
    const char* folder = nullptr;
    bool wantReport = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--report") == 0)
            wantReport = true;
        else if (folder == nullptr)
            folder = argv[i];
        else
            folder = ""; // a second folder: usage error
    }
    if (folder == nullptr || *folder == 0)
    {
        std::fprintf (stderr, "usage: kv_tubegen <output folder> [--report]\n");
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    const TubeDesign designs[] = { designTubeX(), designTubeU() };
    const size_t numRates = sizeof (tableRates) / sizeof (tableRates[0]);
    std::vector<std::vector<TableEntry>> files (numRates);
    // Every table is computed before the first file is written; within a file the X entries
    // precede the U entries.
    for (const TubeDesign& d : designs)
        for (int stage = 1; stage <= 2; ++stage)
            generateStage (d, stage, files);

    std::error_code ec;
    // The error code overload does not throw on a file system error; a folder that could not be
    // made shows up as a failed write below.
    std::filesystem::create_directories (folder, ec);
    size_t totalBytes = 0;
    for (size_t r = 0; r < numRates; ++r)
    {
        const std::string path = (std::filesystem::path (folder) / tableFileName (tableRates[r])).string();
        const auto bytes = encodeFile (files[r]);
        if (! writeBytes (path, bytes))
        {
            std::fprintf (stderr, "kv_tubegen: cannot write %s\n", path.c_str());
            return 1;
        }
        totalBytes += bytes.size();
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("kv_tubegen: %zu files, %zu bytes, %.2f s\n", numRates, totalBytes, seconds);

    if (wantReport)
    {
        // The designs are picked by position, so their order must match the compensation curves.
        // The last argument is the tube's highest drive in dB.
        report (files, designs[0], compX, 0.0);
        report (files, designs[1], compU, 20.0);
    }
    return 0;
}
