#pragma once
// Writer of the tube coefficient table files ("KVTS2_<kHz>.dat"), plain C++ so that the
// generator needs nothing else and tests can build fixture files with it.
//
// Entry layout, little-endian int32 / float32: name length L; L name bytes; padding to the
// next file offset that is a multiple of 4; D; N[D]; the axes; one value per axis interval
// (the interval widths here; readers ignore them); the values, row-major with the last
// dimension fastest; per dimension the index-grid scale (cells per axis unit); the cell counts
// M[D]; per dimension M[d] interval numbers (the interval in which each cell begins); per
// dimension the reciprocal interval widths.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tubegen
{
struct TableEntry
{
    std::string name;
    std::vector<std::vector<float>> axes;       // D axes, ascending
    std::vector<float> values;                  // product of the axis sizes
    std::vector<float> scales;                  // D index-grid scales
    std::vector<std::vector<int32_t>> cellMaps; // D maps
    std::vector<std::vector<float>> intervals;  // D, N[d] - 1 each; empty: the widths
    std::vector<std::vector<float>> recipWidths; // D, N[d] - 1 each; empty: 1 / widths

    int dims() const { return (int) axes.size(); }
};

/** Index grid of an axis whose breakpoints all lie on the lattice axis[0] + m * step: one cell
    per lattice step, so no cell straddles a breakpoint and every lookup is exact. step should
    be a power of two so that the scale 1/step is exact. */
inline void makeLatticeGrid (const std::vector<float>& axis, double step, float& scale, std::vector<int32_t>& map)
{
    scale = (float) (1.0 / step);
    map.clear();
    if (axis.size() < 2)
        return;
    const double a0 = axis.front();
    const int cells = std::max (1, (int) std::lround ((axis.back() - a0) / step));
    size_t interval = 0;
    for (int c = 0; c < cells; ++c)
    {
        const double start = a0 + c * step;
        while (interval + 2 < axis.size() && (double) axis[interval + 1] <= start + 0.25 * step)
            ++interval;
        map.push_back ((int32_t) interval);
    }
}

class ByteWriter
{
public:
    void putInt (int32_t v)
    {
        uint32_t u;
        std::memcpy (&u, &v, 4);
        putWord (u);
    }

    void putFloat (float v)
    {
        uint32_t u;
        std::memcpy (&u, &v, 4);
        putWord (u);
    }

    void putBytes (const void* data, size_t n)
    {
        const auto* p = static_cast<const unsigned char*> (data);
        bytes.insert (bytes.end(), p, p + n);
    }

    void padTo4()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
    }

    std::vector<unsigned char> bytes;

private:
    void putWord (uint32_t u)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((unsigned char) (u >> (8 * i)));
    }
};

/** Appends one entry at the writer's current offset (padding counted from the file start). */
inline void encodeEntry (ByteWriter& out, const TableEntry& t)
{
    out.putInt ((int32_t) t.name.size());
    out.putBytes (t.name.data(), t.name.size());
    out.padTo4();

    const int d = t.dims();
    out.putInt (d);
    for (const auto& axis : t.axes)
        out.putInt ((int32_t) axis.size());
    for (const auto& axis : t.axes)
        for (float v : axis)
            out.putFloat (v);
    for (int k = 0; k < d; ++k)
    {
        const auto& axis = t.axes[(size_t) k];
        for (size_t i = 0; i + 1 < axis.size(); ++i)
            out.putFloat (k < (int) t.intervals.size() ? t.intervals[(size_t) k][i] : axis[i + 1] - axis[i]);
    }
    for (float v : t.values)
        out.putFloat (v);
    for (float s : t.scales)
        out.putFloat (s);
    for (const auto& map : t.cellMaps)
        out.putInt ((int32_t) map.size());
    for (const auto& map : t.cellMaps)
        for (int32_t c : map)
            out.putInt (c);
    for (int k = 0; k < d; ++k)
    {
        const auto& axis = t.axes[(size_t) k];
        for (size_t i = 0; i + 1 < axis.size(); ++i)
            out.putFloat (k < (int) t.recipWidths.size() ? t.recipWidths[(size_t) k][i]
                                                         : (float) (1.0 / ((double) axis[i + 1] - (double) axis[i])));
    }
}

inline std::vector<unsigned char> encodeFile (const std::vector<TableEntry>& tables)
{
    ByteWriter out;
    for (const auto& t : tables)
        encodeEntry (out, t);
    return out.bytes;
}

inline bool writeBytes (const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // An empty vector may have no storage: fwrite must not be handed its null pointer.
    const bool ok = bytes.empty() || std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose (f) == 0 && ok;
}

/** File name of a table rate: "KVTS2_<rate / 1000>.dat". */
inline std::string tableFileName (int rate)
{
    return "KVTS2_" + std::to_string (rate / 1000) + ".dat";
}
} // namespace tubegen
