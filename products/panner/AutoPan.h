#pragma once
// The waypoint sequencer: turns a clock (the host's beat position, or a free-running clock
// at lfoRate slot steps per minute) into a position between two enabled waypoints ("slots"),
// visiting the slots in one of five orders with a choice of three interpolation curves, along
// straight lines or in spherical coordinates. The engine feeds it once per control block and
// takes its position as the source position while the sequence runs. Nothing is allocated once
// the slot list has its eight records.

#include <cstddef>
#include <cstdint>
#include <vector>

struct AutoPanSlot
{
    float x = 0.0f, y = 0.0f, z = 0.0f; // feet
    uint8_t enabled = 0;
};

class AutoPan
{
public:
    enum Direction
    {
        forward = 0,
        fwdJump = 1,
        backward = 2,
        bkwdJump = 3,
        fwdBkwd = 4
    };
    enum Shape
    {
        linear = 0,
        exponential = 1,
        sinusoid = 2
    };
    static constexpr int maxSlots = 8;

    AutoPan();

    /** Computes position, currentSlot and flyback. */
    void activePos();
    /** Slot index of a clock position in slot steps, its fraction in frac. */
    int slotIndex (double x, double& frac);
    static float shapeValue (float x, int shape, float warp);

    void updateTransportTime (int64_t count, double sampleRate, double beats);
    void resetTransport();
    double clockPosition() const;
    void setLfoRate (float rate);
    void setNumSlots (int n);
    void setSlotPosition (int i, float x, float y, float z);
    void setSlotEnabled (int i, bool enabled);

    void setSpherical (bool s) { spherical = s; }
    void setBeatMul (float m) { beatMul = m; }
    void setBeatMod (int m) { beatMod = m; }
    void setInterpShape (int s) { interpShape = s; }
    void setShapeWarp (float w) { shapeWarp = w; }
    void setSync (int s) { sync = s; }
    void setSeqDir (int d) { seqDir = d; }

    int getCurrentSlot();
    bool isFlyback();
    /** activePos, then the position. */
    void getPosition (float& x, float& y, float& z);
    /** The last computed position, without computing. */
    void lastPosition (float& x, float& y, float& z) const;

    int getNumSlots() const { return numSlots; }
    bool isSpherical() const { return spherical; }
    int getSlotCount() const { return (int) slots.size(); }
    const AutoPanSlot& getSlot (int i) const { return slots[(size_t) i]; }
    float beatModFactor() const;
    bool getNeedsUpdate() const { return needsUpdate; }
    int getLastSlot() const { return currentSlot; }
    double getFSlotIndex() const { return fSlotIndex; }
    int getSeqDir() const { return seqDir; }

private:
    int numSlots = 2;
    bool spherical = false;
    bool flyback = false;
    float beatMul = 1.0f;
    int beatMod = 0;
    int interpShape = 0;
    float shapeWarp = 0.5f;
    int sync = 1;
    float lfoRate = 0.5f;
    int seqDir = 0;
    std::vector<AutoPanSlot> slots;
    int64_t count = 0;
    double sampleRate = 48000.0;
    double beats = 0.0;
    int64_t lfoMark = 0;
    double lfoPhase = 0.0;
    bool needsUpdate = true;
    int currentSlot = 0;
    float position[3] = {};
    double fSlotIndex = 0.0;
};

/** AutoPan::shapeValue on every element, in place. */
void applyInterpShape (float* values, int count, int shape, float warp);
