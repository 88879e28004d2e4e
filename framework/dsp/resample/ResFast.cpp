#include "ResFast.h"

#include "KvAlloc.h"
#include "KvLog.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr const char* logTag = "ResFast";
constexpr int32_t prototypeHalfWidth = 32;
constexpr int32_t prototypePointsPerUnit = 1024;

// Past this many taps a table is not a resampler anyone asked for; it also keeps the
// fine-unit arithmetic below within range.
constexpr int64_t maxTableTaps = int64_t { 1 } << 26;

double besselI0 (double x)
{
    const double q = 0.25 * x * x;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 500 && term > 1e-17 * sum; ++k)
    {
        term *= q / ((double) k * (double) k);
        sum += term;
    }
    return sum;
}

// Kaiser-windowed sinc at |t| input samples, before normalisation. The window has its
// pedestal removed so the response ends at exactly 0 at +-32.
double prototypeRaw (double t)
{
    const double fc = ResFastPrototype::cutoff;
    const double beta = ResFastPrototype::kaiserBeta;
    const double x = t / prototypeHalfWidth;
    const double u = 1.0 - x * x;
    if (u <= 0.0)
        return 0.0;

    const double a = M_PI * fc * t;
    const double sinc = a == 0.0 ? 1.0 : std::sin (a) / a;
    const double window = (besselI0 (beta * std::sqrt (u)) - 1.0) / (besselI0 (beta) - 1.0);
    return fc * sinc * window;
}

const ResFastPrototype* designPrototype()
{
    static ResFastPoint points[ResFastPrototype::defaultNumPoints];
    static ResFastPrototype prototype;

    const int32_t n = ResFastPrototype::defaultNumPoints;
    const int32_t centre = n / 2; // point of time 0
    auto timeOf = [] (int32_t i) { return std::fabs ((double) (i - n / 2) / prototypePointsPerUnit); };

    // Unit DC gain: the points sum to one per unit of time.
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        sum += prototypeRaw (timeOf (i));
    const double scale = prototypePointsPerUnit / sum;

    for (int32_t i = centre; i < n; ++i)
    {
        const auto v = (float) (prototypeRaw (timeOf (i)) * scale);
        points[i].value = v;
        points[2 * centre - i].value = v; // exact symmetry; i = centre maps to itself
    }
    points[0].value = (float) (prototypeRaw (timeOf (0)) * scale);

    for (int32_t i = 0; i + 1 < n; ++i)
        points[i].slope = points[i + 1].value - points[i].value;
    points[n - 1].slope = -points[n - 1].value;

    prototype.start = -(float) prototypeHalfWidth;
    prototype.halfWidth = (float) prototypeHalfWidth;
    prototype.numPoints = n;
    prototype.pointsPerUnit = (float) prototypePointsPerUnit;
    prototype.points = points;
    return &prototype;
}

// Prototype lookup at t points from the first: before it the first point, past the last
// the value the last slope leads to (0).
inline float lookupPoints (const ResFastPrototype& p, double t)
{
    if (! (t >= 0.0))
        return p.points[0].value;
    const auto i = (int64_t) t;
    if (i >= p.numPoints)
        return p.points[p.numPoints - 1].value + p.points[p.numPoints - 1].slope;
    const auto fraction = (float) (t - (double) i);
    return p.points[i].value + fraction * p.points[i].slope;
}

// Sixteen partial sums in locals: four independent vector chains hide the add latency.
__attribute__ ((always_inline)) inline float dotProductBody (const float* __restrict a, const float* __restrict b, int32_t n)
{
    float acc[16] = {};
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (int k = 0; k < 16; ++k)
            acc[k] += a[i + k] * b[i + k];
    float rest = 0.0f;
    for (; i < n; ++i)
        rest += a[i] * b[i];
    for (int k = 0; k < 8; ++k)
        acc[k] += acc[k + 8];
    return (((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]))) + rest;
}

float dotProductPlain (const float* a, const float* b, int32_t n)
{
    return dotProductBody (a, b, n);
}

using DotProduct = float (*) (const float*, const float*, int32_t);

#if defined(__x86_64__) || defined(__i386__)
// The same code with eight lanes to a register where the processor has AVX. Every partial sum
// takes its products in the same order and multiplies and adds stay separate (AVX alone has no
// fused multiply-add), so the result is bit for bit the plain one.
__attribute__ ((target ("avx"))) float dotProductAvx (const float* a, const float* b, int32_t n)
{
    return dotProductBody (a, b, n);
}

DotProduct chooseDotProduct()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") ? &dotProductAvx : &dotProductPlain;
}
#else
DotProduct chooseDotProduct()
{
    return &dotProductPlain;
}
#endif

const DotProduct dotProduct = chooseDotProduct();

void logOverflow (int32_t num, int32_t den, int32_t align)
{
    if (logGetLevel() > 1)
        logError (logTag, "numToReadTab overflow! num=%d den=%d align=%d", num, den, align);
}
} // namespace

//==============================================================================
float resFastDotProduct (const float* a, const float* b, int32_t n)
{
    return dotProduct (a, b, n);
}

int32_t gcd (int32_t a, int32_t b)
{
    auto x = (uint32_t) a, y = (uint32_t) b;
    while (y != 0)
    {
        const uint32_t r = x % y;
        x = y;
        y = r;
    }
    return (int32_t) x;
}

//==============================================================================
const ResFastPrototype* ResFastPrototype::get()
{
    static const ResFastPrototype* const prototype = designPrototype();
    return prototype;
}

float ResFastPrototype::valueAt (double t) const
{
    const double position = (t - start) * pointsPerUnit;
    if (position < 0.0)
        return 0.0f;
    return lookupPoints (*this, position);
}

//==============================================================================
double ResFastTable::delayInInputs() const
{
    const int32_t maxNumDen = num > den ? num : den;
    return (double) (prototypeHalfWidth * (int64_t) maxNumDen - den) / num;
}

void freeResFastTable (ResFastTable* table)
{
    if (table == nullptr)
        return;
    kvFree (table->numToReadTab);
    kvFree (table->taps);
    kvFree (table);
}

//==============================================================================
void ResFastSpec::init (int32_t numerator, int32_t denominator)
{
    const int32_t g = denominator == 0 ? numerator : gcd (denominator, numerator % denominator);
    num = g != 0 ? numerator / g : numerator;
    den = g != 0 ? denominator / g : denominator;

    prototype = ResFastPrototype::get();
    halfWidth = (int32_t) prototype->halfWidth;
    maxNumDen = num > den ? num : den;
    const int64_t span = (int64_t) halfWidth * maxNumDen;
    halfSpan = span > INT32_MAX ? INT32_MAX : (int32_t) span;
    tapsPerPhase = num > 0 ? (int32_t) (2 * (int64_t) halfSpan / num) : 0;
    align = 0;
    step = den;
    cutoffScale = num > 0 && den > num ? (float) num / (float) den : 1.0f;
    pos0 = den - halfSpan;
    pos = pos0;
}

ResFastTable* ResFastSpec::makeTable()
{
    const int32_t alignment = align != 0 ? 1 : 0;

    // No phase can take the outputs a period of den = 0 inputs asks for; with num <= 0 none
    // is ever due.
    if (num <= 0 || den <= 0 || tapsPerPhase <= 0 || prototype == nullptr)
    {
        logOverflow (num, den, alignment);
        return nullptr;
    }

    const int32_t numPhases = num + alignment;
    const int64_t numTaps = (int64_t) numPhases * tapsPerPhase;
    if (numTaps > maxTableTaps || (int64_t) num * den > INT32_MAX / 2)
        return nullptr;

    auto* table = static_cast<ResFastTable*> (kvCalloc (sizeof (ResFastTable)));
    if (table == nullptr)
        return nullptr;

    table->num = num;
    table->den = den;
    table->align = alignment;
    table->numPhases = numPhases;
    table->firstRepeatPhase = alignment;
    table->tapsPerPhase = tapsPerPhase;
    table->numToReadTab = kvAllocArray<int32_t> ((size_t) numPhases);
    table->taps = kvAllocArray<float> ((size_t) numTaps);
    if (table->numToReadTab == nullptr || table->taps == nullptr)
    {
        freeResFastTable (table);
        return nullptr;
    }

    const ResFastPrototype& p = *prototype;
    pos = pos0;
    int32_t phase = 0;
    int32_t count = 0;
    // The build ends as soon as the last phase is filled. An aligned table's leading phase
    // repeats the period's first one, so with num >= 2 den the next output falls due on the
    // same input as the last phase's; waiting for it would report an overflow that is none.
    // Within positive num and den no phase can overflow and every tap lies in its phase.
    for (int64_t j = 1; phase < numPhases; ++j)
    {
        ++count;
        while (phase < numPhases && j * num >= (int64_t) pos + halfSpan)
        {
            table->numToReadTab[phase] = count;

            // Input l sits (l num - pos) fine units from this output, an exact integer. Taking
            // the time from it in double keeps the taps within the prototype's own accuracy;
            // a float time (about 1e-6 samples off at these offsets) differs from phase to
            // phase and leaves images near -110 dB at fractional ratios.
            float* dst = table->taps + (int64_t) phase * tapsPerPhase;
            for (int32_t k = 0; k < tapsPerPhase; ++k)
            {
                const int64_t l = j - tapsPerPhase + k;
                const double time = (double) (l * num - pos) / num * cutoffScale;
                dst[k] = lookupPoints (p, (time - p.start) * p.pointsPerUnit) * cutoffScale;
            }

            pos += step;
            ++phase;
            count = 0;
        }
    }

    int64_t consumed = 0;
    for (int32_t i = table->firstRepeatPhase; i < numPhases; ++i)
        consumed += table->numToReadTab[i];
    if (consumed != den)
    {
        if (logGetLevel() > 1)
            logError (logTag, "table consumes %d inputs! num=%d den=%d align=%d", (int) consumed, num, den, alignment);
        freeResFastTable (table);
        return nullptr;
    }
    return table;
}

//==============================================================================
void* ResClass::operator new (size_t size) noexcept
{
    return kvMalloc (size);
}

void ResClass::operator delete (void* memory) noexcept
{
    kvFree (memory);
}

//==============================================================================
bool SampleRing::init (int32_t n)
{
    length = n > 0 ? n : 0;
    writePos = 0;
    samples = length > 0 ? kvAllocArray<float> (2 * (size_t) length) : nullptr;
    return samples != nullptr;
}

void SampleRing::release()
{
    kvFree (samples);
    samples = nullptr;
    length = 0;
    writePos = 0;
}

void SampleRing::clear()
{
    if (samples != nullptr)
        std::memset (samples, 0, sizeof (float) * 2 * (size_t) length);
    writePos = 0;
}

//==============================================================================
ResFast::ResFast (const ResFastTable* t)
    : table (t), phase (0), partial (0)
{
    history.samples = nullptr;
    history.init (t != nullptr ? t->tapsPerPhase : 0);
}

ResFast::~ResFast()
{
    history.release();
}

ResFast* ResFast::create (const ResFastTable* table)
{
    if (table == nullptr)
        return nullptr;

    auto* converter = new ResFast (table);
    if (converter != nullptr && converter->history.samples == nullptr)
    {
        delete converter;
        return nullptr;
    }
    return converter;
}

void ResFast::reset()
{
    phase = 0;
    partial = 0;
    history.clear();
}

float ResFast::dot (const float* phaseTaps) const
{
    // The mirror makes the history, oldest first, one contiguous run from writePos.
    return dotProduct (phaseTaps, history.samples + history.writePos, history.length);
}

template <typename Sample, typename Load, typename Store>
int ResFast::run (const Sample* in, int n, int stride, Sample* out, Load load, Store store)
{
    if (n <= 0)
        return 0;

    const int32_t* toRead = table->numToReadTab;
    int32_t need = toRead[phase] - partial;
    int produced = 0;

    auto pushInputs = [this, &in, stride, &load] (int32_t count)
    {
        const int32_t length = history.length;
        float* ring = history.samples;
        float* mirror = history.samples + length;
        int32_t w = history.writePos;
        while (count > 0)
        {
            const int32_t chunk = count < length - w ? count : length - w;
            int32_t i = 0;
            for (; i + 4 <= chunk; i += 4)
            {
                const float x0 = load (in[0]), x1 = load (in[stride]);
                const float x2 = load (in[2 * stride]), x3 = load (in[3 * stride]);
                ring[w + i] = mirror[w + i] = x0;
                ring[w + i + 1] = mirror[w + i + 1] = x1;
                ring[w + i + 2] = mirror[w + i + 2] = x2;
                ring[w + i + 3] = mirror[w + i + 3] = x3;
                in += 4 * stride;
            }
            for (; i < chunk; ++i, in += stride)
                ring[w + i] = mirror[w + i] = load (in[0]);
            w += chunk;
            if (w == length)
                w = 0;
            count -= chunk;
        }
        history.writePos = w;
    };

    while (n >= need)
    {
        pushInputs (need);
        n -= need;

        *out = store (dot (table->phaseTaps (phase)));
        out += stride;
        ++produced;

        if (++phase == table->numPhases)
            phase = table->firstRepeatPhase;
        partial = 0;
        need = toRead[phase];
    }

    partial += n;
    pushInputs (n);
    return produced;
}

int ResFast::process (const float* in, int n, int stride, float* out)
{
    return run (in, n, stride, out, [] (float x) { return x; }, [] (float y) { return y; });
}

int ResFast::processShort (const int16_t* in, int n, int stride, int16_t* out)
{
    auto load = [] (int16_t x) { return (float) x * (1.0f / 32768.0f); };
    auto store = [] (float y)
    {
        const float r = std::round (y * 32768.0f); // half away from zero
        if (r >= 32767.0f)
            return (int16_t) 32767;
        if (r <= -32768.0f)
            return (int16_t) -32768;
        return (int16_t) r;
    };
    return run (in, n, stride, out, load, store);
}

int ResFast::outputsFor (int n) const
{
    const int32_t* toRead = table->numToReadTab;
    int32_t p = phase;
    int32_t need = toRead[p] - partial;
    int count = 0;
    while (n >= need)
    {
        n -= need;
        ++count;
        if (++p == table->numPhases)
            p = table->firstRepeatPhase;
        need = toRead[p];
    }
    return count;
}

//==============================================================================
ResFastMC::ResFastMC (int channelCount, const ResFastTable* table)
{
    numChannels = channelCount < 1 ? 1 : (channelCount > maxChannels ? maxChannels : channelCount);
    for (int c = 0; c < maxChannels; ++c)
        channels[c] = c < numChannels ? new ResFast (table) : nullptr;
}

ResFastMC::~ResFastMC()
{
    for (auto* channel : channels)
        delete channel;
}

ResFastMC* ResFastMC::create (int channelCount, const ResFastTable* table)
{
    if (table == nullptr)
        return nullptr;

    auto* converter = new ResFastMC (channelCount, table);
    if (converter == nullptr)
        return nullptr;

    for (int c = 0; c < converter->numChannels; ++c)
    {
        if (converter->channels[c] == nullptr || converter->channels[c]->history.samples == nullptr)
        {
            delete converter;
            return nullptr;
        }
    }
    return converter;
}

void ResFastMC::reset()
{
    for (int c = 0; c < numChannels; ++c)
        channels[c]->reset();
}

int ResFastMC::process (const float* const* in, float* const* out, int n)
{
    int produced = 0;
    for (int c = 0; c < numChannels; ++c)
        produced = channels[c]->process (in[c], n, 1, out[c]);
    return produced;
}

int ResFastMC::processShort (const int16_t* const* in, int16_t* const* out, int n)
{
    int produced = 0;
    for (int c = 0; c < numChannels; ++c)
        produced = channels[c]->processShort (in[c], n, 1, out[c]);
    return produced;
}

int ResFastMC::process (const float* in, int n, int stride, float* out)
{
    int produced = 0;
    for (int c = 0; c < numChannels; ++c)
        produced = channels[c]->process (in + c, n, stride, out + c);
    return produced;
}

int ResFastMC::processShort (const int16_t* in, int n, int stride, int16_t* out)
{
    int produced = 0;
    for (int c = 0; c < numChannels; ++c)
        produced = channels[c]->processShort (in + c, n, stride, out + c);
    return produced;
}

int ResFastMC::outputsFor (int n) const
{
    return channels[0]->outputsFor (n);
}
