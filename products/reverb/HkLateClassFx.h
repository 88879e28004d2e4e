#pragma once
// What the four late-reverb algorithms (hall and plate, each in a 48 kHz and a 192 kHz
// variant) share: the ten late parameters, the decay-time to loop-gain tables, the loop
// damping shelves with their coefficient ramps, the damping curve the editor draws, the
// table-driven modulation oscillators, and the layout of every delay line in one circular
// buffer that the late-reverb manager owns.
//
// Buffer positions: the sample at tank position P is buffer[(index + P) & mask]; the index
// falls by one after every sample, so a value written at P is read at Q > P exactly Q - P
// samples later. A chain of stages is laid out as increasing positions.

#include "BiquadDesign.h"
#include "FxParam.h"
#include "HkResponse.h"
#include "InterpFx.h"
#include "LinearTable.h"
#include "WavetableLfo.h"

#include <cstdint>

/** The ten late parameters; records start at the framework defaults (value 0.5, range 0..1)
    and the owning class names and ranges them. */
struct HkLateParams
{
    FxParam decay, size, loFreq, loScale, midScale, hiFreq, hiScale, diffusion, modRate, modDepth;
};

/** The damping record: the five damping controls, the decay and the size. */
struct HkDampingParams
{
    float loFreq, loScale, midScale, hiFreq, hiScale, decay, size;
};

/** The shared buffer of the 48 kHz variants and of the higher rates. */
constexpr int32_t hkBufferSize48 = 65536;
constexpr int32_t hkBufferSize192 = 262144;

/** The most switch steps any of the reverb's effects queues at once. */
constexpr int maxQueuedSteps = 8;

class HkLateClassFx : public InterpTabFx, public HkLateParams
{
public:
    /** Decay tables: (decay in seconds at size 1, loop gain per pass), decay ascending. */
    static const LinearTable hallDecayTable;
    static const LinearTable plateDecayTable;

    HkLateClassFx (float sampleRate, const char* name, int rampedCount, const LinearTable& decayTable);
    ~HkLateClassFx() override;

    void onControlBlock() override { updateModulation(); }
    virtual void updateModulation() {}
    /** Every ramped value and damping coefficient lands on its target. */
    void endInterp() override;

    virtual float getDelayScale (float size) = 0;
    virtual float getOutputFactor() = 0;
    virtual float getBandGainDb (float scale, float decaySeconds, float delayScale);
    virtual float getLoopGain (float decaySeconds, float delayScale);
    virtual float getDecayForGain (float gain, float delayScale);
    /** values[i] = the factor on "decay" at each point (uses the first five fields only). */
    virtual void getDecayCurve (const HkDampingParams& params, float* values, const HkUnitPoint* points, int count);
    virtual void getDampingDesigns (const HkDampingParams& params, BiquadDesign& lowShelf, BiquadDesign& highShelf);

    /** Recomputes the loop damping from the own records; glides while running. */
    void updateDamping();
    /** The callback of the five damping records. */
    static void onDampingChanged (Fx* owner, FxParam* record);

    float* getBuffer() const { return buffer; }
    int32_t getBufferSize() const { return mask + 1; }
    int32_t getWriteIndex() const { return index; }
    float getRateFactor() const { return rateFactor; }
    const BiquadCoeffs& getDampingCoeffs (int shelf) const { return dampCurrent[shelf]; }
    float getModulationDepth() const { return depthCurrent; }

protected:
    /** buffer: the manager's (not owned); null makes the algorithm allocate its own of
        bufferSize samples. */
    void attachBuffer (float* shared, int32_t bufferSize);
    void clearBufferAndStates();

    /** A derived record follows a control: it takes value (clamped to its range), and
        onChanged runs when that changes it. */
    static void followValue (Fx* owner, FxParam& record, float value, FxParamCallback onChanged);
    /** New modulation depth (0..1 of maxExcursionAt44k samples at 44.1 kHz, scaled to the
        rate); taken at once unless callbacks are deferred, then slewed. */
    void setDepthTarget (float depth, float maxExcursionAt44k);
    /** Depth slew of at most 0.25 samples per control block. */
    void slewDepth();
    /** Integer and fractional read offset of one oscillator at the current depth. */
    void readOffset (const WavetableLfo& lfo, int32_t& whole, float& frac) const;
    void initLfo (WavetableLfo& lfo, const WavetableLfo::Point* table);

    /** One sample of a path's two damping shelves; states in double precision. With
        singleStates the shelves keep their internal state rounded to single precision. */
    template <bool singleStates>
    float damp (float x, int path)
    {
        double* s = dampState[path];
        const BiquadCoeffs& lo = dampCurrent[0];
        double w = x - lo.a1 * s[0] - lo.a2 * s[1];
        if (singleStates)
            w = (float) w;
        const float y = (float) (lo.b0 * w + lo.b1 * s[0] + lo.b2 * s[1]);
        s[1] = s[0];
        s[0] = w;
        const BiquadCoeffs& hi = dampCurrent[1];
        w = y - hi.a1 * s[2] - hi.a2 * s[3];
        if (singleStates)
            w = (float) w;
        const float z = (float) (hi.b0 * w + hi.b1 * s[2] + hi.b2 * s[3]);
        s[3] = s[2];
        s[2] = w;
        return z;
    }

    void advanceDampingCoeffs()
    {
        for (int k = 0; k < 2; ++k)
        {
            dampCurrent[k].b0 += dampStep[k].b0;
            dampCurrent[k].b1 += dampStep[k].b1;
            dampCurrent[k].b2 += dampStep[k].b2;
            dampCurrent[k].a1 += dampStep[k].a1;
            dampCurrent[k].a2 += dampStep[k].a2;
        }
    }

    uint32_t pos (int32_t p) const { return (uint32_t) (index + p) & (uint32_t) mask; }
    void stepIndex() { index = (index - 1) & mask; }

    LinearTable decayTable;
    bool constructing = true;
    float rateFactor;      // sampleRate / 44100
    float* buffer = nullptr;
    bool ownsBuffer = false;
    int32_t mask = hkBufferSize48 - 1;
    int32_t index = 0;
    float depthCurrent = 0.0f;
    float depthTarget = 0.0f;

    BiquadCoeffs dampCurrent[2] { biquadPassThrough, biquadPassThrough }; // low shelf, high shelf
    BiquadCoeffs dampTarget[2] { biquadPassThrough, biquadPassThrough };
    BiquadCoeffs dampStep[2] {};
    double dampState[2][4] {}; // per loop path: low shelf w1, w2, high shelf w1, w2
};

/** Finds the record of that name in fx's table and hands it value as a pending value. */
bool hkSetPendingByName (Fx* fx, const char* name, float value);

/** Grows an effect's queue of deferred steps to hold `steps` at once, so that queueing a
    switch's steps on the audio thread never allocates. For constructors. */
void hkReserveDeferredSteps (ArrayList& deferred, int steps);
