/*
 * Loads named lookup tables from one file per sample rate and interpolates linearly in them over
 * one to three dimensions. A single reference-counted manager owns the tables: acquire it, call
 * loadRate, and then findTubeTables can collect the six tables of a tube type, with a built-in
 * table standing in where a search fails. Loading, packing and the manager's lifetime are
 * serialised by one lock, while table searches walk an append-only list without it. Table pointers
 * stay valid only until the last reference is released.
 */
#include "TS2TableMgr.h"

#include "KvAlloc.h"
#include "KvLog.h"
#include "KvPlatform.h"
#include "KvProductIdentity.h"
#include "KvTimedCritSec.h"
#include "TubeStage.h"

#include <cstring>
#include <new>
#include <string>

//==============================================================================
// TabData

TabData* TabData::create()
{
    return kvAllocArray<TabData> (1);
}

void TabData::destroy (TabData* table)
{
    if (table == nullptr)
        return;
    // Goes over maxDims rather than numDims because a table may be given up half read. Pointers
    // the reader never reached must therefore be null.
    for (int d = 0; d < maxDims; ++d)
    {
        kvFree (table->axis[d]);
        kvFree (table->intervals[d]);
        kvFree (table->cellMap[d]);
        kvFree (table->recipWidth[d]);
    }
    kvFree (table->values);
    kvFree (table);
}

// The size of the value array, the product of the points on each axis: 3, 4 and 5 points give 60.
// A dimension count out of range gives 0.
int64_t TabData::numValues() const
{
    if (numDims < 1 || numDims > maxDims)
        return 0;
    int64_t count = 1;
    for (int d = 0; d < numDims; ++d)
        count *= numPoints[d];
    return count;
}

namespace
{
// The smallest valid grid: each axis has the points 0 and 1, hence one interval, one map cell
// leading to interval 0, and 2 * 2 * 2 = 8 values, all zero, so that interpolation yields 0. These
// arrays are static and must never reach TabData::destroy.
float fallbackAxis[2] = { 0.0f, 1.0f };
float fallbackInterval[1] = { 1.0f };
float fallbackValues[8] = {};
int32_t fallbackMap[1] = { 0 };
float fallbackRecip[1] = { 1.0f };

const TabData fallbackTable = {
    3,
    { 2, 2, 2 },
    { fallbackAxis, fallbackAxis, fallbackAxis },
    { fallbackInterval, fallbackInterval, fallbackInterval },
    fallbackValues,
    { 1.0f, 1.0f, 1.0f },
    { 1, 1, 1 },
    { fallbackMap, fallbackMap, fallbackMap },
    { fallbackRecip, fallbackRecip, fallbackRecip }
};

const float noRest[2] = { 0.0f, 0.0f };

// Sanity limits for the reader: far above any real table, far below sizes that hurt.
constexpr int32_t maxPointsPerAxis = 1 << 20;
// 2^24 floats take 64 MiB.
constexpr int64_t maxValuesPerTable = int64_t (1) << 24;
constexpr int32_t maxCellsPerAxis = 1 << 20;

/** Created on first use and never destroyed: its destructor reports to the log, which may be
    gone by the time static objects are destroyed. It lives in static storage, not on the heap:
    a module that is unloaded and loaded again would otherwise lose one lock's memory per load. */
KvTimedCritSec& managerLock()
{
    alignas (KvTimedCritSec) static unsigned char storage[sizeof (KvTimedCritSec)];
    // The initialiser of a function-level static runs once, even when two threads make the first
    // call together.
    static KvTimedCritSec* lock = new (storage) KvTimedCritSec ("critSec");
    return *lock;
}

// Written only under managerLock; getInstance reads it without the lock, hence the atomic.
std::atomic<TS2TableMgr*> theManager { nullptr };

//==============================================================================
// Reading with every count checked; arrays are never larger than what is left of the file,
// so a corrupt count cannot make the reader allocate more than the file could fill.

struct Reader
{
    std::FILE* file;
    long size;

    long remaining() const
    {
        // A failed or out-of-range position counts as nothing left, which makes readArray refuse
        // instead of trusting a bad size.
        const long pos = std::ftell (file);
        return pos < 0 || pos > size ? 0 : size - pos;
    }

    bool readInts (int32_t* dest, int64_t count)
    {
        return count <= 0 || (int64_t) std::fread (dest, sizeof (int32_t), (size_t) count, file) == count;
    }

    bool readFloats (float* dest, int64_t count)
    {
        return count <= 0 || (int64_t) std::fread (dest, sizeof (float), (size_t) count, file) == count;
    }

    template <typename T>
    T* readArray (int64_t count)
    {
        // The size is compared before anything is allocated. On success the caller owns the array
        // and frees it with kvFree; null stands for a refused count, a failed allocation or a
        // short read alike.
        if (count < 1 || count * (int64_t) sizeof (T) > (int64_t) remaining())
            return nullptr;
        T* array = kvAllocArray<T> ((size_t) count);
        if (array == nullptr)
            return nullptr;
        if ((int64_t) std::fread (array, sizeof (T), (size_t) count, file) != count)
        {
            kvFree (array);
            return nullptr;
        }
        return array;
    }

    bool skip (int count)
    {
        // The buffer limits count to 4; the padding computed in readTableFile is 0 to 3.
        unsigned char pad[4];
        return count == 0 || std::fread (pad, 1, (size_t) count, file) == (size_t) count;
    }
};

/** Items 1 to 9 of one table into table; false on a short read or a refused count or map. */
bool readTable (Reader& in, TabData& t)
{
    int32_t dims = 0;
    if (! in.readInts (&dims, 1) || dims < 1 || dims > TabData::maxDims)
        return false;
    t.numDims = dims;

    if (! in.readInts (t.numPoints, dims))
        return false;
    // The limit is tested after every factor, so the product cannot overflow: at most 2^24 times
    // 2^20 is 2^44, which fits in 64 bits.
    int64_t total = 1;
    for (int d = 0; d < dims; ++d)
    {
        // Two points are the least that form an interval, and the arrays below hold numPoints - 1
        // entries.
        if (t.numPoints[d] < 2 || t.numPoints[d] > maxPointsPerAxis)
            return false;
        total *= t.numPoints[d];
        if (total > maxValuesPerTable)
            return false;
    }

    // Each array goes straight into the table, so after a failure further down the caller's
    // TabData::destroy frees whatever was read so far.
    for (int d = 0; d < dims; ++d)
        if ((t.axis[d] = in.readArray<float> (t.numPoints[d])) == nullptr)
            return false;
    for (int d = 0; d < dims; ++d)
        if ((t.intervals[d] = in.readArray<float> (t.numPoints[d] - 1)) == nullptr)
            return false;
    if ((t.values = in.readArray<float> (total)) == nullptr)
        return false;
    if (! in.readFloats (t.scale, dims))
        return false;
    if (! in.readInts (t.numCells, dims))
        return false;
    for (int d = 0; d < dims; ++d)
        if (t.numCells[d] < 1 || t.numCells[d] > maxCellsPerAxis)
            return false;
    for (int d = 0; d < dims; ++d)
    {
        if ((t.cellMap[d] = in.readArray<int32_t> (t.numCells[d])) == nullptr)
            return false;
        // Interpolation reads a point and its right neighbour, so a map entry may be at most the
        // second to last point: with 5 points, 0 to 3. Checking here spares the evaluation a
        // bounds test and keeps it inside the value array.
        for (int k = 0; k < t.numCells[d]; ++k)
            if (t.cellMap[d][k] < 0 || t.cellMap[d][k] > t.numPoints[d] - 2)
                return false;
    }
    for (int d = 0; d < dims; ++d)
        if ((t.recipWidth[d] = in.readArray<float> (t.numPoints[d] - 1)) == nullptr)
            return false;
    return true;
}

} // namespace

const TabData* tubeFallbackTable()
{
    return &fallbackTable;
}

//==============================================================================
// TS2TableMgr

TS2TableMgr::TS2TableMgr (const char* productName)
{
    std::snprintf (product, sizeof (product), "%s", productName != nullptr ? productName : defaultProductName);
}

TS2TableMgr::~TS2TableMgr()
{
    // Table nodes own both their table and their name. The packed nodes further down own only
    // their values; their vo is a borrowed key, which is compared but never followed.
    for (TableNode* node = head.load(); node != nullptr;)
    {
        TableNode* next = node->next.load();
        TabData::destroy (node->table);
        kvFree (node->name);
        kvDelete (node);
        node = next;
    }
    for (RateNode* node = rates; node != nullptr;)
    {
        RateNode* next = node->next;
        kvFree (node);
        node = next;
    }
    for (PackedNode* node = packed; node != nullptr;)
    {
        PackedNode* next = node->next;
        kvFree (node->values);
        kvFree (node);
        node = next;
    }
}

const float* TS2TableMgr::getPackedStage (const TabData* vo, const TabData* ck, const TabData* co)
{
    // Packing puts the three tables under one index, which is meaningful only if their grids
    // agree. Otherwise the result is null, and the tables have to be read one by one.
    if (vo == nullptr || ck == nullptr || co == nullptr || vo->numDims != 3
        || ! LinSplineMDTab::sameGrid (*vo, *ck) || ! LinSplineMDTab::sameGrid (*vo, *co))
        return nullptr;

    // Search and insertion share one hold of the lock, so two threads asking for the same stage
    // cannot pack it twice. The key is vo alone: a given vo has to come with the same ck and co
    // each time.
    const KvTimedLock hold (managerLock());
    for (const PackedNode* node = packed; node != nullptr; node = node->next)
        if (node->vo == vo)
            return node->values;

    const int64_t points = vo->numValues();
    auto* node = static_cast<PackedNode*> (kvMalloc (sizeof (PackedNode)));
    auto* values = static_cast<float*> (kvMalloc ((size_t) points * 4 * sizeof (float)));
    if (node == nullptr || values == nullptr)
    {
        kvFree (node);
        kvFree (values);
        return nullptr;
    }
    // Four floats per grid point, in the order vo, ck, co and a zero filler, so point 5 starts at
    // float 20 and all three values lie side by side.
    for (int64_t p = 0; p < points; ++p)
    {
        values[4 * p] = vo->values[p];
        values[4 * p + 1] = ck->values[p];
        values[4 * p + 2] = co->values[p];
        values[4 * p + 3] = 0.0f;
    }
    *node = { packed, vo, values };
    packed = node;
    return values;
}

// Every non-null result must be matched by one release. The product name, which selects the folder
// of the table files, counts only in the call that creates the manager; later callers share it as
// it is.
TS2TableMgr* TS2TableMgr::acquire (const char* productName)
{
    const KvTimedLock hold (managerLock());
    TS2TableMgr* mgr = theManager.load();
    if (mgr == nullptr)
    {
        void* memory = kvMalloc (sizeof (TS2TableMgr));
        if (memory == nullptr)
            return nullptr;
        mgr = new (memory) TS2TableMgr (productName);
        theManager.store (mgr);
    }
    ++mgr->refCount;
    return mgr;
}

// Takes no reference: the result may be null, and it stays valid only while someone holds an
// acquired reference.
TS2TableMgr* TS2TableMgr::getInstance()
{
    return theManager.load();
}

void TS2TableMgr::release()
{
    const KvTimedLock hold (managerLock());
    if (--refCount > 0)
        return;
    // The pointer is cleared and the object destroyed under the lock, so a concurrent acquire
    // either raises the count beforehand or builds a new manager afterwards. The lock lives
    // outside the manager and can still be released once the object is gone.
    if (theManager.load() == this)
        theManager.store (nullptr);
    // Matches the placement new in acquire: the destructor is called by hand, then the raw memory
    // goes back to kvFree.
    this->~TS2TableMgr();
    kvFree (this);
}

bool TS2TableMgr::isRateLoaded (int rate) const
{
    for (const RateNode* node = rates; node != nullptr; node = node->next)
        if (node->rate == rate)
            return true;
    return false;
}

namespace
{
juce::String tablePathOf (const char* product, int rate)
{
    char fileName[32];
    // The integer division drops the hundreds: 44100 gives KVTS2_44.dat and 48000 gives
    // KVTS2_48.dat.
    std::snprintf (fileName, sizeof (fileName), "KVTS2_%d.dat", rate / 1000);
    return getCommonProductFolder (product).getChildFile ("TS2Data").getChildFile (fileName).getFullPathName();
}
} // namespace

bool TS2TableMgr::getTablePath (int rate, char* path, int pathSize) const
{
    if (path == nullptr || pathSize < 1)
        return false;
    // Emptied first, so a caller with a valid buffer reads an empty string after a failure rather
    // than old contents. Both length limits include the terminating zero, and a path that is too
    // long is refused, not cut.
    path[0] = 0;
    const juce::String full = tablePathOf (product, rate);
    const char* utf8 = full.toRawUTF8();
    const size_t length = std::strlen (utf8);
    if (length + 1 > (size_t) maxPathLength || length + 1 > (size_t) pathSize)
        return false;
    std::memcpy (path, utf8, length + 1);
    return true;
}

bool TS2TableMgr::loadRate (int rate)
{
    // Held through the whole read: a second thread asking for the same rate waits, then finds it
    // loaded and doesn't append the tables again. It also makes this thread the only writer of the
    // list.
    const KvTimedLock hold (managerLock());
    if (isRateLoaded (rate))
        return true;

    // path points into this string, which therefore has to outlive every use below.
    const juce::String fullPath = tablePathOf (product, rate);
    const char* path = fullPath.toRawUTF8();
    std::string why;
    std::FILE* file =
        std::strlen (path) + 1 <= (size_t) maxPathLength ? kv::openRegularFile (path, "rb", &why) : nullptr;
    if (file == nullptr)
    {
        if (logGetLevel() >= kvLogError)
            logError ("TS2TableMgr", "Can't open table file: %s%s", path, kv::refusalSuffix (path, why).c_str());
        return false;
    }

    const bool ok = readTableFile (file);
    std::fclose (file);
    if (! ok)
    {
        if (logGetLevel() >= kvLogError)
            logError ("TS2TableMgr", "Error reading table file: %s", path);
        return false;
    }

    auto* node = kvAllocArray<RateNode> (1);
    if (node != nullptr)
    {
        node->rate = rate;
        node->next = rates;
        rates = node;
    }
    return true;
}

bool TS2TableMgr::readTableFile (std::FILE* file)
{
    Reader in { file, 0 };
    if (std::fseek (file, 0, SEEK_END) == 0)
        in.size = std::ftell (file);
    std::rewind (file);

    // Each entry is a 32-bit name length, the name without a terminator, padding up to a multiple
    // of four bytes in the file, and then the table.
    for (;;)
    {
        int32_t nameLength = 0;
        if (std::fread (&nameLength, sizeof (nameLength), 1, file) != 1)
            return true; // end of file between entries

        if (nameLength < 0 || nameLength > maxNameLength)
            return false;
        // The extra zeroed byte terminates the name.
        auto* name = static_cast<char*> (kvCalloc ((size_t) nameLength + 1));
        TabData* table = TabData::create();
        const long afterName = std::ftell (file) + nameLength;
        const bool ok = name != nullptr && table != nullptr
                        && std::fread (name, 1, (size_t) nameLength, file) == (size_t) nameLength
                        && in.skip ((int) ((4 - afterName % 4) % 4))
                        && readTable (in, *table);
        if (! ok)
        {
            TabData::destroy (table);
            kvFree (name);
            return false;
        }
        appendTable (table, name);
    }
}

// Takes ownership of table and name in every case, freeing both if no node can be had. Entries are
// appended, so findTable meets them in file order and returns the first of equal names.
void TS2TableMgr::appendTable (TabData* table, char* name)
{
    TableNode* node = kvNew<TableNode>();
    if (node == nullptr)
    {
        TabData::destroy (table);
        kvFree (name);
        return;
    }
    node->table = table;
    node->name = name;
    // Readers walk the list without the lock: the node is complete before it is linked.
    if (tail == nullptr)
        head.store (node, std::memory_order_release);
    else
        tail->next.store (node, std::memory_order_release);
    tail = node;
}

const TabData* TS2TableMgr::findTable (const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const TableNode* node = head.load (std::memory_order_acquire); node != nullptr;
         node = node->next.load (std::memory_order_acquire))
        if (std::strcmp (node->name, name) == 0)
            return node->table;
    return nullptr;
}

int TS2TableMgr::getNumTables() const
{
    int count = 0;
    for (const TableNode* node = head.load (std::memory_order_acquire); node != nullptr;
         node = node->next.load (std::memory_order_acquire))
        ++count;
    return count;
}

//==============================================================================
// LinSplineMDTab

float LinSplineMDTab::eval1 (float x) const
{
    if (tab == nullptr || tab->numDims != 1)
        return 0.0f;
    int i;
    float t;
    LinSplineMDTab::locate (*tab, 0, x, i, t);
    const float* v = tab->values;
    // With the neighbours 2 and 6 and t = 0.25 the result is 0.75 * 2 + 0.25 * 6 = 3.
    return (1.0f - t) * v[i] + t * v[i + 1];
}

float LinSplineMDTab::eval2 (float x, float y) const
{
    if (tab == nullptr || tab->numDims != 2)
        return 0.0f;
    int i, j;
    float t, u;
    LinSplineMDTab::locate (*tab, 0, x, i, t);
    LinSplineMDTab::locate (*tab, 1, y, j, u);
    const int n1 = tab->numPoints[1];
    // The last axis varies fastest: with n1 = 4, i = 2 and j = 1 the cell starts at value 9, and
    // its neighbour along the first axis is value 13.
    const float* v0 = tab->values + (int64_t) i * n1 + j; // V[i][j]
    const float* v1 = v0 + n1;                             // V[i+1][j]
    return (1.0f - u) * ((1.0f - t) * v0[0] + t * v1[0]) + u * ((1.0f - t) * v0[1] + t * v1[1]);
}

float LinSplineMDTab::eval3 (float x, float y, float z) const
{
    if (tab == nullptr || tab->numDims != 3)
        return 0.0f;
    return blend3 (tab->values, locate3 (*tab, x, y, z));
}

bool LinSplineMDTab::sameGrid (const TabData& a, const TabData& b)
{
    if (&a == &b)
        return true;
    if (a.numDims != b.numDims)
        return false;
    for (int d = 0; d < a.numDims; ++d)
    {
        const size_t points = (size_t) a.numPoints[d];
        const size_t cells = (size_t) a.numCells[d];
        // The counts are compared first, because the sizes passed to memcmp come from a and must
        // hold for b too. The comparison is bit for bit, with no tolerance, and the tables' values
        // play no part in it.
        if (a.numPoints[d] != b.numPoints[d] || a.numCells[d] != b.numCells[d] || a.scale[d] != b.scale[d]
            || std::memcmp (a.axis[d], b.axis[d], points * sizeof (float)) != 0
            || std::memcmp (a.cellMap[d], b.cellMap[d], cells * sizeof (int32_t)) != 0
            || std::memcmp (a.recipWidth[d], b.recipWidth[d], (points - 1) * sizeof (float)) != 0)
            return false;
    }
    return true;
}

// c must hold one coordinate per dimension of the table; without a table nothing is read from it
// and the result is 0.
float LinSplineMDTab::evalVec (const float* c) const
{
    switch (numDims())
    {
        case 1: return eval1 (c[0]);
        case 2: return eval2 (c[0], c[1]);
        case 3: return eval3 (c[0], c[1], c[2]);
        default: return 0.0f;
    }
}

int LinSplineMDTab::numDims() const
{
    return tab != nullptr ? tab->numDims : 0;
}

int LinSplineMDTab::numPoints (int dim) const
{
    if (tab == nullptr || dim < 0 || dim >= tab->numDims)
        return 0;
    return tab->numPoints[dim];
}

float LinSplineMDTab::breakpoint (int dim, int index) const
{
    // The 0 returned for a bad index can also be a real breakpoint, so callers should take the
    // valid range from numPoints.
    if (tab == nullptr || dim < 0 || dim >= tab->numDims || index < 0 || index >= tab->numPoints[dim])
        return 0.0f;
    return tab->axis[dim][index];
}

//==============================================================================
// Tube type lookup

bool findTubeTables (const char* letter, int tableRate, TubeTableSet& set)
{
    struct Lookup
    {
        const char* format;
        int slot;
    };
    // The search order decides which missing name gets logged; the slot, not the position here,
    // decides where a table lands. Letter X at 48000 looks for CK1X48 first.
    static constexpr Lookup order[] = {
        { "CK1%s%d", TubeTableSet::ck1 }, { "CO1%s%d", TubeTableSet::co1 }, { "VO1%s%d", TubeTableSet::vo1 },
        { "CK2%s%d", TubeTableSet::ck2 }, { "CO2%s%d", TubeTableSet::co2 }, { "VO2%s%d", TubeTableSet::vo2 }
    };

    const char* safeLetter = letter != nullptr ? letter : "";
    if (std::strcmp (safeLetter, "X") == 0)
        set.rest = TubeRest::x;
    else if (std::strcmp (safeLetter, "U") == 0)
        set.rest = TubeRest::u;
    else
        set.rest = noRest;

    TS2TableMgr* mgr = TS2TableMgr::getInstance();
    bool found = true;
    for (const Lookup& entry : order)
    {
        const TabData* table = nullptr;
        // After the first miss the search stops, so only one error is logged and the remaining
        // slots get the fallback. Slots filled earlier keep their real tables, and no slot is left
        // without one.
        if (found)
        {
            char name[32];
            std::snprintf (name, sizeof (name), entry.format, safeLetter, tableRate / 1000);
            table = mgr != nullptr ? mgr->findTable (name) : nullptr;
            if (table == nullptr)
            {
                found = false;
                if (logGetLevel() >= kvLogCritical)
                    logCritical ("TubeSatFx", "ERROR, can't find coeff tab %s", name);
            }
        }
        set.tabs[entry.slot].setTable (table != nullptr ? table : &fallbackTable);
    }
    // Relies on the slots running vo, ck, co for the first stage and then for the second. A packed
    // pointer can be null even when all six tables were found, namely if their grids differ or
    // memory runs out.
    for (int stage = 0; stage < 2; ++stage)
        set.packed[stage] = found && mgr != nullptr
                                ? mgr->getPackedStage (set.tabs[3 * stage].getTable(), set.tabs[3 * stage + 1].getTable(),
                                                       set.tabs[3 * stage + 2].getTable())
                                : nullptr;
    return found;
}
