#pragma once
// The energy-decay relief: the late reverb's level over frequency and time as a surface in
// perspective. Nineteen log-spaced frequencies each give a straight decay line from the
// reverb's level at time 0 (set by the early damping) falling with that frequency's decay
// time (set by the late damping); neighbouring lines are joined into strips coloured from
// green (low) to blue (high), over grid lines on three planes. The response is read from the
// running graph at every paint.

#include "Camera3D.h"
#include "KvInfoBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Hk7Editor;
class Hk7Processor;

/** The surface in plot units: time t in half-seconds (0..5), height l in 10-dB units above
    the -30 dB floor, frequency p in decades above 20 Hz (0..3). */
struct EdrVertex
{
    float t, l, p;
};

struct EdrStrip
{
    EdrVertex v[5];
    int count = 0;
    /** Colour position of the strip's lower frequency (0 at 20 Hz, 1 at 20 kHz). */
    float colourPosition = 0.0f;
};

class EdrComp : public juce::Component, public KvSettableInfoClient
{
public:
    static constexpr int numPoints = 19;

    explicit EdrComp (Hk7Editor& editor);

    static bool isResponseParameter (int index) { return index >= 3 && index <= 15; }
    static float frequencyToPosition (float f);
    static float positionToFrequency (float p);
    static juce::Colour colourForPosition (float x);
    /** The strips of a response (levels in dB at time 0, decay times to -60 dB in seconds),
        in drawing order; stops where the time-0 edge first reaches the floor. */
    static int buildStrips (const float* levelsDb, const float* decays, EdrStrip* strips);

    /** Reads levels and decay times from the running graph (under the container lock). */
    void updateResponse();
    const float* getFrequencies() const { return freqs; }
    const float* getLevels() const { return levels; }
    const float* getDecays() const { return decays; }
    const kv3d::Camera3D& getCamera() const { return camera; }
    /** The plot frame for the view (detailed or normal). */
    static juce::Rectangle<int> frameFor (bool detailed);
    int getRepaintRequests() const { return repaintRequests; }
    void requestRepaint();

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::Point<float> project (float x, float y, float z) const;
    void drawGrid (juce::Graphics& g, bool edges);
    void drawAxisLabels (juce::Graphics& g);
    void drawResponse (juce::Graphics& g);

    Hk7Editor& editor;
    Hk7Processor& processor;
    juce::Colour gridColour, edgeColour { 0xFF87B9E6 }, labelColour;
    float freqs[numPoints] {}, levels[numPoints] {}, decays[numPoints] {};
    kv3d::Camera3D camera;
    EdrStrip strips[numPoints - 1];
    int repaintRequests = 0;
    bool detailed = false; // the view at the last layout

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdrComp)
};
