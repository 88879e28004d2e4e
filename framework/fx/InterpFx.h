#pragma once
// Effects whose parameter changes must not click. A change that arrives while the effect
// runs starts a ramp of a fixed number of samples instead of jumping, and work that has to
// wait until a ramp is over (the commit of a switch, say) is queued and run between ramps,
// in order. While either is pending the effect is not idle, so further parameter values
// stay pending until it is.

#include "ArrayList.h"
#include "Fx.h"

#include <cstdint>

/** A queued step; it receives the effect that queued it. */
using InterpCallback = void (*) (Fx* owner);

class InterpFx : public Fx
{
public:
    InterpFx (float sampleRate, int numIn, int numOut, const char* name);
    ~InterpFx() override;

    /** Completes a running ramp and every queued step before the usual reset. */
    void reset() override;
    /** Splits the block around ramps: processInterp inside them, queued steps between
        them, processSteady for the rest. */
    void process (float** in, float** out, uint64_t n) override;
    bool isIdle() override { return ! (running && isRamping()); }

    virtual void onInterpLengthChanged (uint64_t /*samples*/) {}
    virtual void processInterp (float** in, float** out, uint64_t n) = 0;
    virtual void processSteady (float** in, float** out, uint64_t n) = 0;
    virtual void endInterp() {}
    virtual void beginInterp() {}

    void setInterpLength (uint64_t samples);
    /** Starts a ramp of interpLength samples when running with interpolation enabled;
        otherwise the change it belongs to has already taken effect. */
    void startInterp();
    /** Queues fn until the running ramp and the steps before it are over; calls it at once
        when not running or with interpolation disabled. */
    void deferCallback (InterpCallback fn);
    /** Ends the ramp and runs every queued step now, with interpolation disabled so that
        whatever they start happens at once. */
    void finishInterp();

    bool isRamping() const { return rampRemaining != 0 || deferred.count != 0; }
    float getInvInterpLength() const { return invInterpLength; }
    uint64_t getInterpLength() const { return interpLength; }

protected:
    uint64_t rampRemaining = 0;
    uint64_t interpLength = 0;
    float invInterpLength = 0.0f;
    bool beginPending = false;
    ArrayList deferred; // InterpCallback entries, oldest first
    uint64_t sampleCounter = 0;

private:
    void completeAll();
};

/** A float that ramps linearly from current to target. */
struct InterpVar
{
    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0f;
};

/** An InterpFx whose ramped state is a set of InterpVar: each change gives a variable a
    target and a per-sample step, and a subclass's processInterp calls advanceInterpVars
    before each sample. Subclasses that override beginInterp or endInterp call these ones. */
class InterpTabFx : public InterpFx
{
public:
    /** capacity: at least the number of distinct variables the subclass ramps. */
    InterpTabFx (float sampleRate, int numIn, int numOut, const char* name, int capacity);
    ~InterpTabFx() override;

    /** For a parameter callback, which then calls startInterp. Sets the value at once
        when not running, with interpolation disabled or with no ramp length. */
    void setTarget (InterpVar* var, float value);

    void beginInterp() override;
    void endInterp() override;

protected:
    /** One sample's worth of every step of the running ramp. */
    void advanceInterpVars()
    {
        for (int32_t i = 0; i < rampVarCount; ++i)
            *rampValues[i] += rampSteps[i];
    }

    int32_t rampVarCount = 0;       // variables in the running ramp, taken when it began
    int32_t varCapacity = 0;        // room in each of the arrays below; 0 without memory
    InterpVar** changed = nullptr;  // changed since the last ramp, in order, no duplicates
    int32_t changedCount = 0;
    float** rampValues = nullptr;   // &current of each variable of the running ramp
    float* rampSteps = nullptr;     // their steps as they were when the ramp began
};
