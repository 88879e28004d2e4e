#pragma once
// The tube stages' coefficient tables: the table record as read from a "KVTS2_<kHz>.dat"
// file, the process-wide manager that reads each table rate's file once and shares its tables
// between all tube effects, the multilinear lookup over a table, and the six tables of one
// tube type at one rate.
//
// File entry (little-endian; int32 and float32): name length L, L name bytes, padding to the
// next multiple of 4 in the file, then the table: D; N[D]; the axes; one unused value per axis
// interval; the values (row-major, last dimension fastest); the index-grid scales (cells per
// axis unit); the cell counts M[D]; per cell the interval it begins in; per interval the
// reciprocal of its width.

#include <atomic>
#include <emmintrin.h>
#include <cstdint>
#include <cstdio>

struct TabData
{
    /** The reader refuses tables of more dimensions; the lookup handles 1 to 3. */
    static constexpr int maxDims = 3;

    int32_t numDims;                 // D
    int32_t numPoints[maxDims];      // N[d], breakpoints per axis
    float* axis[maxDims];            // N[d] ascending breakpoints
    float* intervals[maxDims];       // N[d] - 1 values, kept but not used by the lookup
    float* values;                   // N[0] * ... * N[D-1]
    float scale[maxDims];            // index cells per axis unit
    int32_t numCells[maxDims];       // M[d]
    int32_t* cellMap[maxDims];       // M[d] interval numbers, 0 .. N[d] - 2
    float* recipWidth[maxDims];      // N[d] - 1 reciprocal interval widths

    /** An empty record (D = 0, no arrays) from the allocation hooks; null when none. */
    static TabData* create();
    /** Frees the record and its arrays; null is ignored. */
    static void destroy (TabData* table);

    /** Number of values: the product of the breakpoint counts. */
    int64_t numValues() const;
};

/** The built-in table that stands in for a missing one: three dimensions with breakpoints
    0 and 1, scale 1, one cell on interval 0, reciprocal width 1 and all eight values 0.
    Process-wide and immutable; never freed. */
const TabData* tubeFallbackTable();

/** Process-wide owner of the tube tables, reference-counted. acquire, release and loadRate
    take the process-wide lock "critSec"; findTable reads without it (the list only grows
    while references are held, and a node is complete before it is linked). */
class TS2TableMgr
{
public:
    static constexpr const char* defaultProductName = "Ostavel 7";
    /** Room for a table path, terminator included; a longer path counts as a file that
        cannot be opened. */
    static constexpr int maxPathLength = 264;
    /** Longest table name the reader accepts. */
    static constexpr int maxNameLength = 255;

    /** Creates the manager on first use (its table folder is that of productName) or counts one
        more reference; a later product name is ignored while the manager lives. */
    static TS2TableMgr* acquire (const char* productName = defaultProductName);
    /** The manager while any reference is held, else null. */
    static TS2TableMgr* getInstance();

    /** Drops one reference; the last one frees every table, name and rate, and the manager. */
    void release();

    /** True when the rate (Hz) was loaded before or is loaded now from
        <common folder>/Korvane/<product>/TS2Data/KVTS2_<rate / 1000>.dat. */
    bool loadRate (int rate);

    /** The first table in file order named exactly name; null when none. */
    const TabData* findTable (const char* name) const;

    /** One stage's three tables on one grid, interleaved: per grid point (in the values'
        order) the VO, CK and CO values and a zero, so that one vector load fetches a corner
        of all three. Made on first request, under the lock, and kept while the manager
        lives; null when the tables do not share a grid or no memory was obtained. */
    const float* getPackedStage (const TabData* vo, const TabData* ck, const TabData* co);

    int getRefCount() const { return refCount; }
    /** Number of tables in the list (all rates). */
    int getNumTables() const;
    /** The full path of a rate's table file into path (pathSize bytes); false, with path
        empty, when it does not fit there or in maxPathLength. */
    bool getTablePath (int rate, char* path, int pathSize) const;

    TS2TableMgr (const TS2TableMgr&) = delete;
    TS2TableMgr& operator= (const TS2TableMgr&) = delete;

private:
    struct TableNode
    {
        std::atomic<TableNode*> next { nullptr };
        TabData* table = nullptr;
        char* name = nullptr;
    };

    struct RateNode
    {
        RateNode* next;
        int rate;
    };

    struct PackedNode
    {
        PackedNode* next;
        const TabData* vo;
        float* values;
    };

    explicit TS2TableMgr (const char* productName);
    ~TS2TableMgr();

    /** Reads entries of an open file and appends them; false on a short read or an entry the
        reader refuses, with the complete entries before it kept. */
    bool readTableFile (std::FILE* file);
    void appendTable (TabData* table, char* name);
    bool isRateLoaded (int rate) const;

    std::atomic<TableNode*> head { nullptr };
    TableNode* tail = nullptr;
    RateNode* rates = nullptr;
    PackedNode* packed = nullptr;
    int refCount = 0;
    char product[64] = {};
};

/** A table of one to three dimensions looked up by coordinates. */
class MDTab
{
public:
    virtual ~MDTab() = default;
    /** The evalN functions need a table of exactly N dimensions; any other gives 0. */
    virtual float eval1 (float x) const = 0;
    virtual float eval2 (float x, float y) const = 0;
    virtual float eval3 (float x, float y, float z) const = 0;
    /** Dispatches on the dimension count: 1 uses c[0], 2 c[0..1], 3 c[0..2]; else 0. */
    virtual float evalVec (const float* c) const = 0;
    virtual int numDims() const = 0;
    /** Breakpoints of a dimension; 0 outside 0 .. D-1. */
    virtual int numPoints (int dim) const = 0;
    /** 0 when the dimension or the index is out of range. */
    virtual float breakpoint (int dim, int index) const = 0;
};

/** Multilinear interpolation in single precision; each axis finds its interval through the
    index grid in constant time. Below the grid the first breakpoint's value (t = 0), at or
    beyond the last cell the last breakpoint's value (t = 1); inside a cell t is not clamped,
    so a coordinate past its interval's end within the cell extrapolates that interval. */
class LinSplineMDTab final : public MDTab
{
public:
    explicit LinSplineMDTab (const TabData* table = nullptr) : tab (table) {}

    /** Where a point falls in a three-dimensional table: the offset of its lower corner in
        the values, the strides of the first two axes, and the fraction along each axis. */
    struct Cell3
    {
        int64_t offset, strideI, strideJ;
        float t, u, w;
    };

    /** Interval i and fraction t of coordinate v on dimension d through the index grid. The
        comparisons are made in float before truncating, so that far-off or NaN coordinates
        never reach an out-of-range conversion. */
    static void locate (const TabData& tab, int d, float v, int& i, float& t)
    {
        const float k = (v - tab.axis[d][0]) * tab.scale[d];
        if (! (k > -1.0f)) // truncates below 0 (NaN lands here too)
        {
            i = 0;
            t = 0.0f;
        }
        else if (k >= (float) tab.numCells[d])
        {
            i = tab.cellMap[d][tab.numCells[d] - 1];
            t = 1.0f;
        }
        else
        {
            i = tab.cellMap[d][(int) k];
            t = (v - tab.axis[d][i]) * tab.recipWidth[d][i];
        }
    }

    static Cell3 locate3 (const TabData& tab, float x, float y, float z)
    {
        int i, j, k;
        Cell3 c;
        locate (tab, 0, x, i, c.t);
        locate (tab, 1, y, j, c.u);
        locate (tab, 2, z, k, c.w);
        const int64_t n2 = tab.numPoints[2];
        c.strideJ = n2;
        c.strideI = (int64_t) tab.numPoints[1] * n2;
        c.offset = (int64_t) i * c.strideI + (int64_t) j * n2 + k;
        return c;
    }

    /** The blend of blend3 on the interleaved values of three tables (getPackedStage), all
        three at once, each lane exactly as blend3 computes it: VO, CK, CO in out[0..2]. */
    static void blend3Packed (const float* packed, const Cell3& c, float* out)
    {
        // Lane by lane the same products and sums, in the same order, as blend3.
        const float* v00 = packed + 4 * c.offset;
        const float* v10 = v00 + 4 * c.strideI;
        const float* v01 = v00 + 4 * c.strideJ;
        const float* v11 = v10 + 4 * c.strideJ;
        const __m128 t = _mm_set1_ps (c.t), u = _mm_set1_ps (c.u), w = _mm_set1_ps (c.w);
        const __m128 t1 = _mm_set1_ps (1.0f - c.t), u1 = _mm_set1_ps (1.0f - c.u), w1 = _mm_set1_ps (1.0f - c.w);
        const auto corners = [&] (int k) {
            const __m128 lowJ = _mm_add_ps (_mm_mul_ps (t1, _mm_loadu_ps (v00 + k)), _mm_mul_ps (t, _mm_loadu_ps (v10 + k)));
            const __m128 highJ = _mm_add_ps (_mm_mul_ps (t1, _mm_loadu_ps (v01 + k)), _mm_mul_ps (t, _mm_loadu_ps (v11 + k)));
            return _mm_add_ps (_mm_mul_ps (u1, lowJ), _mm_mul_ps (u, highJ));
        };
        const __m128 result = _mm_add_ps (_mm_mul_ps (w1, corners (0)), _mm_mul_ps (w, corners (4)));
        out[0] = _mm_cvtss_f32 (result);
        out[1] = _mm_cvtss_f32 (_mm_shuffle_ps (result, result, 1));
        out[2] = _mm_cvtss_f32 (_mm_shuffle_ps (result, result, 2));
    }

    /** The trilinear blend of a table's values at a located cell. */
    static float blend3 (const float* values, const Cell3& c)
    {
        const float* v00 = values + c.offset; // V[i][j][k]
        const float* v10 = v00 + c.strideI;   // V[i+1][j][k]
        const float* v01 = v00 + c.strideJ;   // V[i][j+1][k]
        const float* v11 = v10 + c.strideJ;   // V[i+1][j+1][k]
        const float t = c.t, u = c.u, w = c.w;
        const float lowK = (1.0f - u) * ((1.0f - t) * v00[0] + t * v10[0]) + u * ((1.0f - t) * v01[0] + t * v11[0]);
        const float highK = (1.0f - u) * ((1.0f - t) * v00[1] + t * v10[1]) + u * ((1.0f - t) * v01[1] + t * v11[1]);
        return (1.0f - w) * lowK + w * highK;
    }

    /** Whether two tables have the same axes and index grid, so one located cell serves both. */
    static bool sameGrid (const TabData& a, const TabData& b);

    void setTable (const TabData* table) { tab = table; }
    const TabData* getTable() const { return tab; }

    float eval1 (float x) const override;
    float eval2 (float x, float y) const override;
    float eval3 (float x, float y, float z) const override;
    float evalVec (const float* c) const override;
    int numDims() const override;
    int numPoints (int dim) const override;
    float breakpoint (int dim, int index) const override;

private:
    const TabData* tab;
};

/** The six tables of one tube type at one table rate, and its rest states (s0, s1). */
struct TubeTableSet
{
    enum Slot
    {
        vo1 = 0, // stage 1 output
        ck1 = 1, // stage 1 increment of s0
        co1 = 2, // stage 1 increment of s1
        vo2 = 3, // stage 2 output
        ck2 = 4, // stage 2 increment of s0
        co2 = 5, // stage 2 increment of s1
        numSlots = 6
    };

    LinSplineMDTab tabs[numSlots];
    const float* rest = nullptr; // two floats
    /** Each stage's tables interleaved (TS2TableMgr::getPackedStage), or null. */
    const float* packed[2] = {};

    const MDTab* get (int slot) const { return &tabs[slot]; }
};

/** Fills set with the tables "CK1<letter><kHz>", "CO1..", "VO1..", "CK2..", "CO2..", "VO2.."
    of the held manager (kHz = tableRate / 1000) and the letter's rest pair ("X" or "U").
    At the first name not found it logs "ERROR, can't find coeff tab <name>" (Critical,
    "TubeSatFx"), puts the built-in zero table in that slot and every later one, and returns
    false. */
bool findTubeTables (const char* letter, int tableRate, TubeTableSet& set);
