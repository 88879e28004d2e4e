/*
 * Checks the path of tube tables from the writer's bytes, through a file on disk and the shared
 * manager, to interpolated lookups and the per-stage table set. Tests that load files point
 * KV_COMMON_DATA_DIR at a scratch or generated folder, acquire a manager, load a rate and then
 * query tables by name. Declaration order carries the cleanup: folder first, then the environment
 * override, then the manager, so the manager is released before the variable is restored and the
 * folder is deleted. Manager and environment are process-wide, so a leftover from one test would
 * change the next. Lookup arithmetic is checked separately on tables bound directly in memory.
 */
#include "TS2TableMgr.h"
#include "TubeModel.h"
#include "TubeStage.h"
#include "TubeTableFile.h"

#include "NonRegularFileSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/** Points the common data folder somewhere else while it lives. */
class ScopedCommonDir
{
public:
    // Sets the variable for the whole process, so two of these must nest strictly: each one puts
    // back the value it found when it was built.
    explicit ScopedCommonDir (const juce::File& root)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may refer to
        // storage that setenv replaces.
        if (const char* old = std::getenv ("KV_COMMON_DATA_DIR"))
        {
            hadOld = true;
            previous = old;
        }
        setenv ("KV_COMMON_DATA_DIR", root.getFullPathName().toRawUTF8(), 1);
    }

    // Puts back the earlier value, or removes the variable if there was none. Setting it to an
    // empty string instead would leave it defined, which getenv reports differently from unset.
    ~ScopedCommonDir()
    {
        if (hadOld)
            setenv ("KV_COMMON_DATA_DIR", previous.c_str(), 1);
        else
            unsetenv ("KV_COMMON_DATA_DIR");
    }

private:
    // Kept apart from the string because a variable that was set but empty also leaves previous
    // empty.
    bool hadOld = false;
    std::string previous;
};

/** A held manager, released at the end of the test; no manager may outlive a test. */
class ScopedMgr
{
public:
    // Takes one reference for the lifetime of the object. The pointer is not checked here, so a
    // failed acquire would show up as a null dereference at the first use or in the destructor.
    ScopedMgr() : mgr (TS2TableMgr::acquire()) {}
    ~ScopedMgr() { mgr->release(); }
    TS2TableMgr* operator->() const { return mgr; }
    TS2TableMgr* mgr;
};

/** A scratch common folder with its table folder. */
struct TableFolder
{
    // Must be declared before dir, since members are initialised in declaration order and dir is
    // derived from it.
    juce::File root = kvtest::scratchDir ("tubetables");
    juce::File dir = root.getChildFile ("Korvane").getChildFile ("Ostavel 7").getChildFile ("TS2Data");

    TableFolder() { dir.createDirectory(); }
    ~TableFolder() { root.deleteRecursively(); }

    // Uses the writer's own file name for the rate, so a test writes to the place that the manager
    // is expected to open.
    std::string path (int rate) const
    {
        return dir.getChildFile (tubegen::tableFileName (rate)).getFullPathName().toStdString();
    }
    void write (int rate, const std::vector<unsigned char>& bytes) const
    {
        // A fatal assertion in a helper returns only from the helper. The calling test goes on
        // after a failed write, although the failure is recorded.
        ASSERT_TRUE (tubegen::writeBytes (path (rate), bytes));
    }
};

/** A table whose breakpoints lie on a lattice of the given step, with its index grid. */
tubegen::TableEntry latticeEntry (const std::string& name, std::vector<std::vector<float>> axes, double step,
                                  std::vector<float> values)
{
    tubegen::TableEntry t;
    t.name = name;
    t.axes = std::move (axes);
    t.values = std::move (values);
    // Both lists get one slot per axis up front, because makeLatticeGrid fills its scale and cell
    // map through references to existing elements.
    t.scales.resize (t.axes.size());
    t.cellMaps.resize (t.axes.size());
    for (size_t d = 0; d < t.axes.size(); ++d)
        tubegen::makeLatticeGrid (t.axes[d], step, t.scales[d], t.cellMaps[d]);
    return t;
}

/** A small 3-D table: 2 x 3 x 2 values i*100 + j*10 + k (+ offset). */
tubegen::TableEntry small3d (const std::string& name, float offset = 0.0f)
{
    // The last axis runs fastest, the order in which the lookups index. Element (1, 2, 1) is 121
    // and sits at (1 * 3 + 2) * 2 + 1 = 11, the last of the twelve. As each value spells its own
    // indices, a swapped axis shows up at once.
    std::vector<float> values;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k)
                values.push_back (offset + (float) (i * 100 + j * 10 + k));
    return latticeEntry (name, { { -1.0f, 1.0f }, { 0.0f, 0.5f, 2.0f }, { 10.0f, 12.0f } }, 0.5, values);
}

/** Whether a loaded table carries exactly the written entry. */
void expectSameTable (const TabData* t, const tubegen::TableEntry& e)
{
    // The fatal checks guard the reads below them: a null table, a wrong dimension count or a
    // wrong axis length would otherwise lead to reads past the loaded arrays.
    ASSERT_NE (t, nullptr) << e.name;
    ASSERT_EQ (t->numDims, e.dims()) << e.name;
    int64_t count = 1;
    for (int d = 0; d < e.dims(); ++d)
    {
        const auto& axis = e.axes[(size_t) d];
        ASSERT_EQ (t->numPoints[d], (int) axis.size());
        count *= (int64_t) axis.size();
        for (size_t i = 0; i < axis.size(); ++i)
            EXPECT_EQ (t->axis[d][i], axis[i]);
        for (size_t i = 0; i + 1 < axis.size(); ++i)
        {
            // Widths exist only between breakpoints, so an axis of n points has n - 1 of them. The
            // comparisons are exact, so the reciprocal must be divided in double and rounded to
            // float once: the interval from 0.5 to 2 gives the float nearest to 1 / 1.5.
            EXPECT_EQ (t->intervals[d][i], axis[i + 1] - axis[i]);
            EXPECT_EQ (t->recipWidth[d][i], (float) (1.0 / ((double) axis[i + 1] - (double) axis[i])));
        }
        EXPECT_EQ (t->scale[d], e.scales[(size_t) d]);
        ASSERT_EQ (t->numCells[d], (int) e.cellMaps[(size_t) d].size());
        for (size_t c = 0; c < e.cellMaps[(size_t) d].size(); ++c)
            EXPECT_EQ (t->cellMap[d][c], e.cellMaps[(size_t) d][c]);
    }
    // Compared before the value loop, so that a wrong count ends the check instead of letting the
    // loop run past the loaded values.
    ASSERT_EQ (t->numValues(), count);
    for (int64_t v = 0; v < count; ++v)
        EXPECT_EQ (t->values[v], e.values[(size_t) v]);
}

// Needs the exact level and only a part of the text, so callers can look for a message without its
// surroundings.
bool loggedAt (int level, const std::string& text)
{
    for (const auto& line : kvtest::LogCapture::lines())
        if (line.level == level && line.text.find (text) != std::string::npos)
            return true;
    return false;
}

// Counts matching lines at any level. A line that holds the text twice still counts once.
int countLogged (const std::string& text)
{
    int count = 0;
    for (const auto& line : kvtest::LogCapture::lines())
        if (line.text.find (text) != std::string::npos)
            ++count;
    return count;
}

/** An in-memory view of a writer entry (the entry must outlive it). */
TabData bind (tubegen::TableEntry& e)
{
    // The view holds raw pointers into the entry's vectors, so the entry must be neither resized
    // nor moved while the view is in use.
    TabData t {};
    t.numDims = e.dims();
    // Widths and reciprocals are derived on the first call only. A second bind of the same entry
    // reuses them, where appending again would leave two sets per entry.
    if (e.recipWidths.empty())
        for (const auto& axis : e.axes)
        {
            std::vector<float> r, w;
            for (size_t i = 0; i + 1 < axis.size(); ++i)
            {
                w.push_back (axis[i + 1] - axis[i]);
                r.push_back ((float) (1.0 / ((double) axis[i + 1] - (double) axis[i])));
            }
            e.recipWidths.push_back (r);
            e.intervals.push_back (w);
        }
    // Runs after the derivation above is finished, so the addresses taken here belong to vectors
    // that no longer change.
    for (int d = 0; d < t.numDims; ++d)
    {
        t.numPoints[d] = (int32_t) e.axes[(size_t) d].size();
        t.axis[d] = e.axes[(size_t) d].data();
        t.intervals[d] = e.intervals[(size_t) d].data();
        t.scale[d] = e.scales[(size_t) d];
        t.numCells[d] = (int32_t) e.cellMaps[(size_t) d].size();
        t.cellMap[d] = e.cellMaps[(size_t) d].data();
        t.recipWidth[d] = e.recipWidths[(size_t) d].data();
    }
    t.values = e.values.data();
    return t;
}
} // namespace

//==============================================================================

TEST (TubeTables, WrittenFileReadsBackIntoTheSameTables)
{
    TableFolder folder;
    // The entries mix one, two and three dimensions with name lengths 1, 5, 6 and 8. An error in
    // the size of any part of an entry would shift the start of the next one, so reading all four
    // back also checks where each entry ends.
    std::vector<tubegen::TableEntry> entries {
        latticeEntry ("A", { { 0.0f, 0.25f, 1.0f } }, 0.25, { 1.0f, -2.0f, 3.5f }),
        latticeEntry ("Name2", { { -1.0f, 0.0f, 2.0f }, { 5.0f, 6.0f } }, 0.5, { 1, 2, 3, 4, 5, 6 }),
        small3d ("VO1X44"),
        small3d ("EightChr", 1000.0f),
    };
    folder.write (44100, tubegen::encodeFile (entries));

    const ScopedCommonDir common (folder.root);
    const ScopedMgr mgr;
    ASSERT_TRUE (mgr->loadRate (44100));
    // The count catches duplicated or extra entries, which lookups by name alone would not reveal.
    EXPECT_EQ (mgr->getNumTables(), (int) entries.size());
    for (const auto& e : entries)
        expectSameTable (mgr->findTable (e.name.c_str()), e);
    EXPECT_EQ (mgr->findTable ("vo1x44"), nullptr); // names match case-sensitively
    EXPECT_EQ (mgr->findTable ("VO1X4"), nullptr);
}

TEST (TubeTables, GeneratedTablesMatchTheModel)
{
    // The build's tables: every rate holds all twelve tables on the generator's axes, with the
    // rest pair on breakpoints, output values from the circuit and increments of ~0 at rest.
    const ScopedCommonDir common (juce::File (KV_TEST_COMMON_DATA_DIR));
    const ScopedMgr mgr;
    const tubegen::TubeDesign designs[] = { tubegen::designTubeX(), tubegen::designTubeU() };
    for (int rate : { 44100, 48000, 88200, 96000, 176400, 192000 })
    {
        ASSERT_TRUE (mgr->loadRate (rate)) << rate;
        for (const auto& d : designs)
            for (int stage = 1; stage <= 2; ++stage)
            {
                // Integer division gives the rate part of the name: 44100 becomes 44 and 176400
                // becomes 176, so stage 1 of type X at 176.4 kHz has the output table VO1X176.
                const std::string suffix = std::to_string (stage) + d.letter + std::to_string (rate / 1000);
                const TabData* vo = mgr->findTable (("VO" + suffix).c_str());
                const TabData* ck = mgr->findTable (("CK" + suffix).c_str());
                const TabData* co = mgr->findTable (("CO" + suffix).c_str());
                ASSERT_TRUE (vo != nullptr && ck != nullptr && co != nullptr) << suffix;

                // The input axis depends on the stage, while the two state axes are shared by both
                // stages of a design. The axes are rebuilt from the design instead of read from
                // the table, so a table generated on other axes fails.
                const auto xAxis = tubegen::buildAxis (stage == 1 ? d.x1 : d.x2);
                const auto s0Axis = tubegen::buildAxis (d.s0);
                const auto s1Axis = tubegen::buildAxis (d.s1);
                ASSERT_EQ (vo->numDims, 3);
                ASSERT_EQ (vo->numPoints[0], (int) xAxis.size());
                ASSERT_EQ (vo->numPoints[1], (int) s0Axis.size());
                ASSERT_EQ (vo->numPoints[2], (int) s1Axis.size());
                EXPECT_EQ (std::vector<float> (vo->axis[0], vo->axis[0] + xAxis.size()), xAxis);

                const LinSplineMDTab voTab (vo), ckTab (ck), coTab (co);
                // Output values at a few grid points against the circuit.
                for (size_t i : { (size_t) 0, xAxis.size() / 3, xAxis.size() / 2, xAxis.size() - 1 })
                    for (size_t j : { (size_t) 0, s0Axis.size() / 2 })
                    {
                        // The middle index stays fixed for the last axis; the two loops vary only
                        // the input and the first state.
                        const size_t k = s1Axis.size() / 2;
                        const float expected =
                            (float) d.circuit.evaluate (xAxis[i], s0Axis[j], s1Axis[k], s1Axis[k]).vo;
                        // The index flattens three axes with the last one fastest. The tolerance
                        // has an absolute and a relative part: an expected value of 0 allows
                        // 0.0001 and one of 100 allows 0.0101, so neither small nor large outputs
                        // are judged too strictly.
                        EXPECT_NEAR (vo->values[(i * s0Axis.size() + j) * s1Axis.size() + k], expected,
                                     1e-4f * (1.0f + std::fabs (expected)))
                            << suffix << " " << i << " " << j;
                    }
                // At rest the lookups hit grid points where the circuit is in equilibrium.
                EXPECT_NEAR (voTab.eval3 (0.0f, d.rest[0], d.rest[1]), 0.0f, 1e-6f) << suffix;
                // Increments are held to tighter limits than the output because a stage adds them
                // to its states at each sample, where a residue at rest would build up into a
                // drift.
                EXPECT_NEAR (ckTab.eval3 (0.0f, d.rest[0], d.rest[1]), 0.0f, 1e-9f) << suffix;
                EXPECT_NEAR (coTab.eval3 (0.0f, d.rest[0], d.rest[1]), 0.0f, 1e-7f) << suffix;
            }
    }
}

TEST (TubeTables, LookupInterpolatesAsSpecifiedByHand)
{
    // 1-D: axis 0, 1, 3 with one cell per unit; cell 2 begins in interval 1.
    tubegen::TableEntry line;
    // The cell is found by scaling the distance from the first breakpoint, and the cell map then
    // names the interval. At x = 2 the cell is 2, which maps to interval 1, giving 20 + (2 - 1) *
    // (40 - 20) / 2 = 30.
    line.axes = { { 0.0f, 1.0f, 3.0f } };
    line.values = { 10.0f, 20.0f, 40.0f };
    line.scales = { 1.0f };
    line.cellMaps = { { 0, 1, 1 } };
    // 1-D with a breakpoint inside a cell: axis 0, 1.5, 3; cell 1 (1..2) begins in interval 0.
    tubegen::TableEntry straddle;
    // At x = 1.75 the cell is 1, which maps to interval 0 although the point lies beyond 1.5. The
    // result is 1.75 * 30 / 1.5 = 35, where the true interval would give 40. This is the cost of a
    // grid whose cells do not line up with the breakpoints.
    straddle.axes = { { 0.0f, 1.5f, 3.0f } };
    straddle.values = { 0.0f, 30.0f, 90.0f };
    straddle.scales = { 1.0f };
    straddle.cellMaps = { { 0, 0, 1 } };

    const TabData lineTab = bind (line), straddleTab = bind (straddle);
    const LinSplineMDTab l (&lineTab), s (&straddleTab);
    struct Case
    {
        const LinSplineMDTab* tab;
        float x, expected;
        const char* what;
    };
    // The two cases just below the axis differ because the cell number is cut towards zero. At
    // -0.5 it is still cell 0, so interval 0 is extended to 10 - 0.5 * 10 = 5. At -1.5 it is below
    // the grid and the first value is held.
    const Case cases[] = {
        { &l, 0.5f, 15.0f, "inside interval 0" },
        { &l, 2.0f, 30.0f, "inside interval 1 through cell 2" },
        { &l, 1.0f, 20.0f, "on a breakpoint" },
        { &l, -0.5f, 5.0f, "less than one cell below: extrapolates interval 0" },
        { &l, -1.5f, 10.0f, "more than one cell below: first value (t = 0)" },
        { &l, -1000.0f, 10.0f, "far below" },
        { &l, 3.0f, 40.0f, "at the last cell's end: last value (t = 1)" },
        { &l, 2.99f, 39.9f, "inside the last cell" },
        { &l, 1e30f, 40.0f, "far beyond" },
        { &s, 1.75f, 35.0f, "past interval 0's end inside its cell: extrapolates interval 0" },
        { &s, 2.5f, 70.0f, "cell 2 in interval 1" },
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR (c.tab->eval1 (c.x), c.expected, 1e-4f) << c.what;
        // A one-dimensional table reads only the first coordinate; the others just fill the array.
        const float coords[3] = { c.x, 0.0f, 0.0f };
        EXPECT_NEAR (c.tab->evalVec (coords), c.expected, 1e-4f) << c.what;
    }
    EXPECT_EQ (l.eval1 (std::nanf ("")), 10.0f); // a NaN coordinate lands below the grid

    // 2-D: V = {1, 2; 3, 5} on axes {0, 1} x {0, 2}.
    auto plane = latticeEntry ("", { { 0.0f, 1.0f }, { 0.0f, 2.0f } }, 1.0, { 1.0f, 2.0f, 3.0f, 5.0f });
    const TabData planeTab = bind (plane);
    const LinSplineMDTab p (&planeTab);
    // Both fractions are 0.25. Along the second axis the rows give 1.25 and 3.5, and between them
    // 1.25 + 0.25 * 2.25 = 1.8125.
    EXPECT_NEAR (p.eval2 (0.25f, 0.5f), 1.8125f, 1e-6f);
    EXPECT_NEAR (p.eval2 (1.0f, 2.0f), 5.0f, 1e-6f);
    EXPECT_NEAR (p.eval2 (-5.0f, 9.0f), 2.0f, 1e-6f); // t = 0 below, u = 1 beyond

    // 3-D: V[i][j][k] = i + 2j + 4k, and 15 at (1, 1, 1) to make it non-linear.
    auto cube = latticeEntry ("", { { 0.0f, 1.0f }, { 0.0f, 1.0f }, { 0.0f, 1.0f } }, 1.0, { 0, 4, 2, 6, 1, 5, 3, 15 });
    const TabData cubeTab = bind (cube);
    const LinSplineMDTab c (&cubeTab);
    // The linear part gives 0.5 + 2 * 0.25 + 4 * 0.75 = 4. The corner is 8 above its linear value
    // of 7 and adds 8 * 0.5 * 0.25 * 0.75 = 0.75. Without that raised corner, a lookup that
    // ignored the mixed terms would pass too.
    EXPECT_NEAR (c.eval3 (0.5f, 0.25f, 0.75f), 4.75f, 1e-6f);
    const float coords[3] = { 0.5f, 0.25f, 0.75f };
    EXPECT_NEAR (c.evalVec (coords), 4.75f, 1e-6f);

    // Dimension mismatches and out-of-range queries give 0.
    EXPECT_EQ (c.eval1 (0.5f), 0.0f);
    EXPECT_EQ (c.eval2 (0.5f, 0.5f), 0.0f);
    EXPECT_EQ (l.eval3 (0.5f, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ (c.numDims(), 3);
    EXPECT_EQ (c.numPoints (2), 2);
    EXPECT_EQ (c.numPoints (3), 0);
    EXPECT_EQ (c.numPoints (-1), 0);
    EXPECT_EQ (l.breakpoint (0, 2), 3.0f);
    EXPECT_EQ (l.breakpoint (0, 3), 0.0f);
    EXPECT_EQ (l.breakpoint (1, 0), 0.0f);
    // A view without a table must answer with zeros instead of dereferencing a null pointer.
    const LinSplineMDTab none;
    EXPECT_EQ (none.evalVec (coords), 0.0f);
    EXPECT_EQ (none.numDims(), 0);
}

TEST (TubeTables, LoadingARateTwiceReadsTheFileOnce)
{
    TableFolder folder;
    folder.write (48000, tubegen::encodeFile ({ small3d ("T1"), small3d ("T2") }));
    const ScopedCommonDir common (folder.root);
    const kvtest::ScopedLogCapture log;
    const ScopedMgr mgr;

    ASSERT_TRUE (mgr->loadRate (48000));
    EXPECT_EQ (mgr->getNumTables(), 2);
    // With the file gone, a second load can succeed only from the manager's record of the rate.
    ASSERT_TRUE (juce::File (folder.path (48000)).deleteFile());
    EXPECT_TRUE (mgr->loadRate (48000)); // known rate: no second read, so the missing file does not matter
    EXPECT_EQ (mgr->getNumTables(), 2);
    // Checked before the failing load below, while an empty log still proves that both loads were
    // silent.
    EXPECT_TRUE (kvtest::LogCapture::lines().empty());

    EXPECT_FALSE (mgr->loadRate (96000));
    EXPECT_TRUE (loggedAt (kvLogError, "TS2TableMgr"));
    EXPECT_TRUE (loggedAt (kvLogError, "Can't open table file: " + folder.path (96000)));
    EXPECT_FALSE (mgr->loadRate (96000)); // a failed rate is tried again
    EXPECT_EQ (countLogged ("Can't open table file"), 2);
}

TEST (TubeTables, ATableFileThatIsAPipeOrADeviceIsRefusedAtOnceWithItsKind)
{
    // The data folder may hold a named pipe or a link to one or to a device under a table's
    // name: loading the rate fails without waiting for a writer, and the log says what it is.
    TableFolder folder;
    kvtest::NonRegularFiles others (folder.root.getFullPathName().toStdString());
    const ScopedCommonDir common (folder.root);
    const kvtest::ScopedLogCapture log;
    const ScopedMgr mgr;
    struct Case
    {
        int rate;
        std::string target, kind; // target empty: a named pipe of its own
    };
    const std::vector<Case> cases = {
        { 44100, "", "is a named pipe, not a regular file" },
        { 48000, others.all[1].path, "is a named pipe, not a regular file" },
        { 96000, "/dev/zero", "is a device, not a regular file" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.rate);
        if (c.target.empty())
            others.addPipe (folder.path (c.rate));
        else
            ASSERT_EQ (::symlink (c.target.c_str(), folder.path (c.rate).c_str()), 0);
        // Starts as true so that a load that never ran, or never reported back, fails the check
        // below.
        bool loaded = true;
        // Opening a named pipe for reading normally blocks until a writer appears, so a plain open
        // would hang here instead of failing.
        others.withoutWaiting ([&] { loaded = mgr->loadRate (c.rate); });
        EXPECT_FALSE (loaded);
        EXPECT_TRUE (loggedAt (kvLogError, "Can't open table file: " + folder.path (c.rate) + ": " + c.kind));
    }
    EXPECT_EQ (mgr->getNumTables(), 0);
}

TEST (TubeTables, ManagerIsSharedAndFreedWithItsLastReference)
{
    TableFolder folder;
    folder.write (44100, tubegen::encodeFile ({ small3d ("T1") }));
    const ScopedCommonDir common (folder.root);
    // A manager left over from an earlier test would make the reference counts and allocation
    // totals below meaningless.
    ASSERT_EQ (TS2TableMgr::getInstance(), nullptr);

    // Installed before the first acquire so that the manager's own allocation is counted along
    // with its later free.
    kvtest::ScopedCountingHooks hooks;
    TS2TableMgr* a = TS2TableMgr::acquire();
    TS2TableMgr* b = TS2TableMgr::acquire();
    ASSERT_EQ (a, b);
    EXPECT_EQ (a->getRefCount(), 2);
    ASSERT_TRUE (a->loadRate (44100));
    b->release();
    // Two references were taken and one is gone, so the manager and its tables must still be
    // there. After the next release, a is only a stale address and must not be used.
    EXPECT_EQ (TS2TableMgr::getInstance(), a);
    EXPECT_NE (a->findTable ("T1"), nullptr);
    a->release();
    EXPECT_EQ (TS2TableMgr::getInstance(), nullptr);
    EXPECT_EQ (kvtest::hookCounts.allocs, kvtest::hookCounts.frees); // tables, names, rates, manager

    // A fresh manager starts with empty lists.
    const ScopedMgr fresh;
    EXPECT_EQ (fresh->getRefCount(), 1);
    EXPECT_EQ (fresh->findTable ("T1"), nullptr);
}

TEST (TubeTables, TruncatedFileKeepsCompleteEntriesAndLeavesTheRateUnrecorded)
{
    TableFolder folder;
    const auto whole = tubegen::encodeFile ({ small3d ("T1"), small3d ("T2"), small3d ("T3") });
    // All three names have the same length and the shapes are equal, so the entries are equally
    // long and a third of the file is one entry.
    const size_t entrySize = whole.size() / 3;
    auto cut = whole;
    cut.resize (2 * entrySize + entrySize / 2); // inside the third table's values
    folder.write (44100, cut);

    const ScopedCommonDir common (folder.root);
    const kvtest::ScopedLogCapture log;
    const ScopedMgr mgr;
    EXPECT_FALSE (mgr->loadRate (44100));
    EXPECT_TRUE (loggedAt (kvLogError, "Error reading table file: " + folder.path (44100)));
    EXPECT_EQ (mgr->getNumTables(), 2);
    // Remembered so that the later lookup can show that it still returns this copy and not the one
    // appended by the second load.
    const TabData* first = mgr->findTable ("T2");
    EXPECT_NE (mgr->findTable ("T1"), nullptr);
    EXPECT_NE (first, nullptr);
    EXPECT_EQ (mgr->findTable ("T3"), nullptr);

    // Not recorded: the next load reads again and appends its complete entries a second time;
    // lookups still find the first copies.
    EXPECT_FALSE (mgr->loadRate (44100));
    EXPECT_EQ (mgr->getNumTables(), 4);
    EXPECT_EQ (mgr->findTable ("T2"), first);
    EXPECT_EQ (countLogged ("Error reading table file"), 2);

    // Repaired, it loads and is recorded.
    folder.write (44100, whole);
    EXPECT_TRUE (mgr->loadRate (44100));
    // Two partial loads left 2 + 2 tables, and the repaired file adds its three. The next load
    // finds the rate recorded and adds none.
    EXPECT_EQ (mgr->getNumTables(), 7);
    EXPECT_TRUE (mgr->loadRate (44100));
    EXPECT_EQ (mgr->getNumTables(), 7);
}

TEST (TubeTables, NamesArePaddedToTheNextMultipleOfFour)
{
    struct Case
    {
        const char* name;
        size_t padding;
    };
    // The padding is (4 - L % 4) % 4 for a name of length L: five characters need 3 bytes, while
    // four or eight need none. The shorter formula 4 - L % 4 would wrongly add four bytes to a
    // name that already fits.
    const Case cases[] = { { "ABCDE", 3 },  { "ABCDEFGH", 0 }, { "A", 3 },
                           { "ABCDEF", 2 }, { "ABCDEFG", 1 },  { "ABCD", 0 } };

    TableFolder folder;
    std::vector<unsigned char> file;
    std::vector<tubegen::TableEntry> entries;
    for (const Case& c : cases)
    {
        const auto entry = small3d (c.name);
        tubegen::ByteWriter one;
        tubegen::encodeEntry (one, entry);
        // The dimension count follows the padding: at 4 + L + padding from the entry start.
        const size_t dimsAt = 4 + std::strlen (c.name) + c.padding;
        int32_t dims = 0;
        // For ABCDE the count sits at 4 + 5 + 3 = 12. Copying the bytes avoids reading an integer
        // through a pointer to another type.
        std::memcpy (&dims, one.bytes.data() + dimsAt, 4);
        EXPECT_EQ (dims, 3) << c.name;
        // Padding content is ignored: fill it with junk.
        for (size_t i = 4 + std::strlen (c.name); i < dimsAt; ++i)
            one.bytes[i] = 0xEE;
        // A table file is just its entries one after another, so the altered entries can be joined
        // by hand.
        file.insert (file.end(), one.bytes.begin(), one.bytes.end());
        entries.push_back (entry);
    }
    folder.write (44100, file);

    const ScopedCommonDir common (folder.root);
    const ScopedMgr mgr;
    ASSERT_TRUE (mgr->loadRate (44100));
    for (const auto& e : entries)
        expectSameTable (mgr->findTable (e.name.c_str()), e);
}

TEST (TubeTables, MissingTablesGiveTheZeroTableAndALogLine)
{
    TableFolder folder;
    // The lookup order is CK1, CO1, VO1 and then the second stage. The first two are present and
    // VO1 is not, so the search stops there. VO2 is in the file to show that later names are not
    // tried.
    folder.write (44100, tubegen::encodeFile ({ small3d ("CK1X44"), small3d ("CO1X44", 7.0f), small3d ("VO2X44") }));
    const ScopedCommonDir common (folder.root);
    const kvtest::ScopedLogCapture log;

    TubeTableSet set;
    {
        // The inner scope releases the manager, so that the lookup at the end of the test runs
        // without one. The set then still points at freed tables, and is not read again until that
        // lookup has refilled its slots.
        const ScopedMgr mgr;
        ASSERT_TRUE (mgr->loadRate (44100));
        EXPECT_FALSE (findTubeTables ("X", 44100, set));
        EXPECT_TRUE (loggedAt (kvLogCritical, "TubeSatFx"));
        EXPECT_TRUE (loggedAt (kvLogCritical, "ERROR, can't find coeff tab VO1X44"));
        EXPECT_EQ (countLogged ("can't find coeff tab"), 1); // stops at the first missing name
        // The rest pair is set from the tube type even when the search fails. The comparison is of
        // addresses, not of the two values.
        EXPECT_EQ (set.rest, TubeRest::x);
        EXPECT_EQ (set.tabs[TubeTableSet::ck1].getTable(), mgr->findTable ("CK1X44"));
        EXPECT_EQ (set.tabs[TubeTableSet::co1].getTable(), mgr->findTable ("CO1X44"));
        // VO1 and every slot looked up after it hold the built-in table, VO2 included.
        for (int slot : { TubeTableSet::vo1, TubeTableSet::ck2, TubeTableSet::co2, TubeTableSet::vo2 })
            EXPECT_EQ (set.tabs[slot].getTable(), tubeFallbackTable()) << slot;
    }

    const LinSplineMDTab zero (tubeFallbackTable());
    EXPECT_EQ (zero.numDims(), 3);
    for (int d = 0; d < 3; ++d)
    {
        EXPECT_EQ (zero.numPoints (d), 2);
        EXPECT_EQ (zero.breakpoint (d, 0), 0.0f);
        EXPECT_EQ (zero.breakpoint (d, 1), 1.0f);
    }
    // The third coordinate has the opposite sign, so points below, inside and beyond the axes are
    // mixed in a single lookup.
    for (float v : { -5.0f, 0.0f, 0.5f, 1.0f, 100.0f })
        EXPECT_EQ (zero.eval3 (v, v, -v), 0.0f);

    // Without any manager every slot falls back; the log names the first lookup.
    kvtest::LogCapture::clear();
    EXPECT_FALSE (findTubeTables ("U", 48000, set));
    EXPECT_TRUE (loggedAt (kvLogCritical, "ERROR, can't find coeff tab CK1U48"));
    EXPECT_EQ (set.rest, TubeRest::u);
    for (const auto& tab : set.tabs)
        EXPECT_EQ (tab.getTable(), tubeFallbackTable());
}

TEST (TubeTables, TubeTypeAtARateUsesItsOwnNamesAndFile)
{
    const ScopedCommonDir common (juce::File (KV_TEST_COMMON_DATA_DIR));
    const ScopedMgr mgr;
    ASSERT_TRUE (mgr->loadRate (44100));
    ASSERT_TRUE (mgr->loadRate (48000));
    char path[TS2TableMgr::maxPathLength];
    ASSERT_TRUE (mgr->getTablePath (48000, path, (int) sizeof (path)));
    EXPECT_TRUE (juce::String (path).endsWith ("/Korvane/Ostavel 7/TS2Data/KVTS2_48.dat"));

    TubeTableSet set;
    ASSERT_TRUE (findTubeTables ("X", 48000, set));
    // Listed in slot order, which puts VO first in each stage, unlike the order in which the names
    // are looked up.
    const char* names[] = { "VO1X48", "CK1X48", "CO1X48", "VO2X48", "CK2X48", "CO2X48" };
    for (int slot = 0; slot < TubeTableSet::numSlots; ++slot)
        EXPECT_EQ (set.tabs[slot].getTable(), mgr->findTable (names[slot])) << names[slot];
    EXPECT_EQ (set.rest, TubeRest::x);
    // The 44.1 kHz tables differ from the 48 kHz ones (their increments are per sample).
    EXPECT_NE (mgr->findTable ("CK1X44"), mgr->findTable ("CK1X48"));
}

TEST (TubeTables, OverlongPathCountsAsUnopenable)
{
    TableFolder folder;
    juce::File deep = folder.root;
    // Stops once the folder path alone has reached the limit, so whatever is appended to it is too
    // long for the manager's path buffer.
    while (deep.getFullPathName().length() < TS2TableMgr::maxPathLength)
        deep = deep.getChildFile ("level-of-a-deep-folder");
    const juce::File dir = deep.getChildFile ("Korvane").getChildFile ("Ostavel 7").getChildFile ("TS2Data");
    ASSERT_TRUE (dir.createDirectory().wasOk());
    // The table file really exists and is valid, so the refusal can only come from the length of
    // its path.
    ASSERT_TRUE (tubegen::writeBytes (dir.getChildFile ("KVTS2_44.dat").getFullPathName().toStdString(),
                                      tubegen::encodeFile ({ small3d ("T1") })));

    const ScopedCommonDir common (deep);
    const kvtest::ScopedLogCapture log;
    const ScopedMgr mgr;
    EXPECT_FALSE (mgr->loadRate (44100));
    EXPECT_TRUE (loggedAt (kvLogError, "Can't open table file"));
    EXPECT_EQ (mgr->findTable ("T1"), nullptr);
}

//==============================================================================
// Corrupt files: every one is refused as a read error, without a crash, an out-of-bounds read
// (the AddressSanitizer build runs this binary) or an allocation larger than the file.

namespace
{
// Shared between the allocation hook and the test, which resets it before each corrupt file.
size_t largestRequest = 0;

void* sizeTrackingAlloc (size_t size)
{
    largestRequest = std::max (largestRequest, size);
    return std::malloc (size);
}

void plainFree (void* memory)
{
    std::free (memory);
}

// Overwrites four bytes in place, in the machine's own byte order, and leaves the length of the
// file unchanged. The caller must keep at + 4 within the buffer.
void putInt (std::vector<unsigned char>& bytes, size_t at, int32_t v)
{
    std::memcpy (bytes.data() + at, &v, 4);
}
} // namespace

TEST (TubeTables, CorruptFilesAreReadErrors)
{
    // One valid entry "CORR" (L = 4, no padding) of 2 x 3 x 2: offsets of its fields.
    const auto valid = tubegen::encodeFile ({ small3d ("CORR") });
    // The name length and the name take 4 bytes each, which puts the dimension count at 8 and the
    // three point counts at 12. From there the axes start at 24, the intervals at 52, the values
    // at 68, the scales at 116, the cell counts at 128 and the maps at 140.
    const size_t dimsAt = 8, nAt = 12;
    const size_t axesAt = nAt + 12;
    const size_t intervalsAt = axesAt + 4 * (2 + 3 + 2);
    const size_t valuesAt = intervalsAt + 4 * (1 + 2 + 1);
    const size_t scalesAt = valuesAt + 4 * 12;
    const size_t cellsAt = scalesAt + 12;
    const size_t mapsAt = cellsAt + 12;

    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // Each case changes one field and leaves the rest valid. With 1 << 19 points on the middle
    // axis the table would need 2 * 524288 * 2 values, far more than the file holds, so the size
    // must be checked before memory is requested. A map entry names the left end of an interval,
    // so on an axis of two breakpoints only 0 is allowed.
    const Case cases[] = {
        { "negative name length", 0, -4 },
        { "huge name length", 0, 0x7fffffff },
        { "zero dimensions", dimsAt, 0 },
        { "too many dimensions", dimsAt, 1000 },
        { "negative dimensions", dimsAt, -1 },
        { "one breakpoint", nAt, 1 },
        { "no breakpoints", nAt + 4, 0 },
        { "negative breakpoints", nAt + 8, -3 },
        { "huge breakpoint count", nAt, 0x7fffffff },
        { "huge value count", nAt + 4, 1 << 19 },
        { "no index cells", cellsAt, 0 },
        { "negative index cells", cellsAt + 4, -2 },
        { "huge index cells", cellsAt + 8, 0x7ffffff0 },
        { "map entry below 0", mapsAt, -1 },
        { "map entry on the last breakpoint", mapsAt + 4, 1 },
        { "map entry far out", mapsAt + 8, 1 << 30 },
    };

    TableFolder folder;
    const ScopedCommonDir common (folder.root);
    const kvtest::ScopedLogCapture log;
    // Set while no manager exists, and removed only after the last one in the loop is gone, so
    // each block is freed by the partner of the function that allocated it.
    kvSetAllocHooks (sizeTrackingAlloc, plainFree, nullptr);
    for (const Case& c : cases)
    {
        auto bytes = valid;
        putInt (bytes, c.offset, c.value);
        folder.write (44100, bytes);
        largestRequest = 0;
        kvtest::LogCapture::clear();
        {
            const ScopedMgr mgr;
            EXPECT_FALSE (mgr->loadRate (44100)) << c.what;
            EXPECT_EQ (mgr->findTable ("CORR"), nullptr) << c.what;
        }
        EXPECT_TRUE (loggedAt (kvLogError, "Error reading table file: " + folder.path (44100))) << c.what;
        // The manager's own record also passes through the hook and may be larger than this small
        // file, so the limit is the greater of the two, with a little headroom for the record.
        EXPECT_LE (largestRequest, std::max (bytes.size(), sizeof (TS2TableMgr) + 64)) << c.what;
    }
    kvSetAllocHooks (nullptr, nullptr, nullptr);

    // Cut at every length: a cut inside an entry's name length ends the file normally, any
    // later cut is a read error that keeps the entries before it.
    const auto two = tubegen::encodeFile ({ small3d ("CORR"), small3d ("NEXT") });
    const size_t entry = valid.size();
    // Length 0 is an empty file, which loads with no tables. With one full entry plus 3 bytes the
    // load succeeds with one table; one byte more completes the name length, and the load fails
    // but keeps that table.
    for (size_t n = 0; n < two.size(); ++n)
    {
        folder.write (44100, std::vector<unsigned char> (two.begin(), two.begin() + (long) n));
        const size_t inEntry = n % entry;
        const bool ok = inEntry < 4;
        // A new manager for each length, because a rate that loaded once is remembered and the
        // next file would not be read.
        const ScopedMgr mgr;
        EXPECT_EQ (mgr->loadRate (44100), ok) << n;
        EXPECT_EQ (mgr->getNumTables(), (int) (n / entry)) << n;
    }
}
