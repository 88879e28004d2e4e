#pragma once
// A plain rendering of the hall's tank for the reverb's tests: an independent reference for
// the hall's shared-buffer layout.

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace hktest
{
/** The hall written as a plain network: one delay line per stretch of the layout, the
    allpasses in their textbook recursions, the loop gain on each path's feedback, no damping
    and no modulation. A modulated section at depth 0 copies its read base to its write
    position every sample, which takes h + 1 samples out of the inner line it sits in. */
class PlainHallNetwork
{
public:
    struct Gains
    {
        float loop, a1 = 0.375f, a2 = 0.3125f, n1o = 0.6f, n1i = 0.375f, n2o = 0.6f, n2m = 0.375f, n2i = 0.375f;
    };

    PlainHallNetwork (float rate, float size, Gains gains) : g (gains)
    {
        const float a = rate / 44100.0f, x = size * a;
        auto at = [x] (float c) { return (int) (c * x); };
        const int h = (int) (44.0f * a);
        // Path A (right input) and path B (left input): stage ends at 44.1 kHz, size 1.
        const int ends[2][10] { { 245, 642, 1645, 4157, 4834, 6289, 8632, 9464, 11332, 11332 },
                                { 286, 759, 1650, 4063, 5051, 6279, 8339, 9313, 11105, 12870 } };
        for (int p = 0; p < 2; ++p)
        {
            const int* c = ends[p];
            Path& q = paths[p];
            q.ap1 = Line (at (c[0]));
            q.ap2 = Line (at (c[1]) - at (c[0]));
            q.toNested = Line (at (c[2]) - at (c[1]));
            q.nestedInner = Line (at (c[3]) - at (c[2]) - h - 1);
            q.nestedOuter = Line (at (c[4]) - at (c[3]));
            q.toDoubly = Line (at (c[5]) - at (c[4]));
            q.doublyInner = Line (at (c[6]) - at (c[5]) - h - 1);
            q.doublyMiddle = Line (at (c[7]) - at (c[6]));
            q.doublyOuter = Line (at (c[8]) - at (c[7]));
            q.tail = Line (at (c[9]) - at (c[8]));
        }
        // Output taps (gains 0.875, -0.375, 0.375, 0.156, -0.375): where each sits in its line.
        Path& pa = paths[0];
        Path& pb = paths[1];
        right = { Tap { &pa.toNested, at (814) - at (642) },
                  Tap { &pa.nestedInner, at (3142) - at (1645) - h - 1 },
                  Tap { &pa.toDoubly, at (5271) - at (4834) },
                  Tap { nullptr, 0 }, // path A's end, the doubly nested allpass's output
                  Tap { &pb.toDoubly, at (5474) - at (5051) } };
        left = { Tap { &pb.toNested, at (776) - at (759) },
                 Tap { &pb.nestedInner, at (3259) - at (1650) - h - 1 },
                 Tap { &pb.toDoubly, at (5065) - at (5051) },
                 Tap { &pb.tail, at (11232) - at (11105) },
                 Tap { &pa.toDoubly, at (4848) - at (4834) } };
    }

    void process (float inL, float inR, float& outL, float& outR)
    {
        const float endB = paths[1].tail.out();
        endA = runPath (paths[0], g.loop * endB + inR);
        runPath (paths[1], g.loop * endA + inL);
        outL = tapSum (left);
        outR = tapSum (right);
    }

private:
    /** A delay line of n samples (n >= 1): out() is the sample pushed n samples ago, at(k)
        after this sample's push the one pushed k samples ago (0: this sample's). */
    struct Line
    {
        std::vector<float> v;
        size_t w = 0;
        Line() = default;
        explicit Line (int n) : v ((size_t) std::max (n, 0) + 1, 0.0f) {}
        float out() const { return v.size() > 1 ? v[(w + 1) % v.size()] : 0.0f; }
        void push (float x)
        {
            v[w] = x;
            w = (w + 1) % v.size();
        }
        float at (int k) const { return v[(w + v.size() - 1 - (size_t) k) % v.size()]; }
    };
    struct Path
    {
        Line ap1, ap2, toNested, nestedInner, nestedOuter, toDoubly, doublyInner, doublyMiddle, doublyOuter, tail;
    };
    struct Tap
    {
        const Line* line;
        int k;
    };

    static float allpass (Line& l, float x, float gain)
    {
        const float y = l.out() - gain * x;
        l.push (x + gain * y);
        return y;
    }

    /** One sample of a path; returns the doubly nested allpass's output. */
    float runPath (Path& p, float x)
    {
        const float y2 = allpass (p.ap2, allpass (p.ap1, x, g.a1), g.a2);
        const float v = p.toNested.out();
        p.toNested.push (y2);
        const float w = p.nestedOuter.out() - g.n1o * v;
        const float u = v + g.n1o * w;
        const float b = p.nestedInner.out() - g.n1i * u;
        p.nestedInner.push (u + g.n1i * b);
        p.nestedOuter.push (b);

        const float v2 = p.toDoubly.out();
        p.toDoubly.push (w);
        const float w2 = p.doublyOuter.out() - g.n2o * v2;
        const float u2 = v2 + g.n2o * w2;
        const float pm = p.doublyMiddle.out() - g.n2m * u2;
        const float u3 = u2 + g.n2m * pm;
        const float q = p.doublyInner.out() - g.n2i * u3;
        p.doublyInner.push (u3 + g.n2i * q);
        p.doublyMiddle.push (q);
        p.doublyOuter.push (pm);
        if (p.tail.v.size() > 1)
            p.tail.push (w2);
        return w2;
    }

    float tapSum (const std::array<Tap, 5>& taps) const
    {
        static constexpr float c[5] { 0.875f, -0.375f, 0.375f, 0.156f, -0.375f };
        float y = 0.0f;
        for (int k = 0; k < 5; ++k)
            y += c[k] * (taps[(size_t) k].line != nullptr ? taps[(size_t) k].line->at (taps[(size_t) k].k) : endA);
        return y;
    }

    Gains g;
    Path paths[2];
    std::array<Tap, 5> left {}, right {};
    float endA = 0.0f;
};
} // namespace hktest
