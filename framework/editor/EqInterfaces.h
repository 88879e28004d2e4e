#pragma once
// What a product gives the shared EQ views: the editor side (gestures, handle images, colours,
// display settings, spectrum source), the band parameters of one equaliser, and the plot
// scales the view exposes to its layers. The views know nothing else of the product.

#include "BiquadResponse.h"
#include "KvImageStrip.h"
#include "KvPlotScale.h"
#include "SpectParams.h"

class SpectFetcher;

/** Frequency grid of the response evaluation: one point per plot pixel, at the unit-circle
    points computeUnitCirclePoints (sampleRate, fLow, fHigh, points, count) gives. */
struct EqFreqGrid
{
    float sampleRate = 0.0f;
    float fLow = 20.0f;
    float fHigh = 20000.0f;
    int count = 0;
};

class EqEditor
{
public:
    virtual ~EqEditor() = default;
    virtual void beginBandGesture (int type, int band) = 0;
    virtual void beginBandsGesture (int type, juce::Array<int> bands) = 0;
    virtual void endBandGesture() = 0;
    virtual KvImageStrip* getBandHandleStrip (int type, int band) = 0;
    virtual KvImageStrip* getRouteBadgeStrip (int type, int route) = 0;
    virtual juce::Colour getBandColour (int type, int band) = 0;
    virtual juce::Colour getCurveColour (int type, int curve) = 0;
    virtual bool isBandParameter (int type, int paramIndex) = 0;
    virtual void setSpectSource (int type) = 0;
    virtual bool getSpectEnable() = 0;
    virtual void getSpectParams (SpectParams& out) = 0;
    virtual int getSpectRange() = 0;
    virtual int getSpectSmooth() = 0;
    virtual int getSpectDecay() = 0;
    virtual int getEqGainRange() = 0;
    virtual int getEqGainParamRange() = 0;
    virtual bool getPlotEqMatchOnEqAxis() = 0;
    virtual int getLearnTime() = 0;
    virtual int getLearnThreshDb() = 0;
    virtual bool getDrawEqBandFills() = 0;
    virtual bool getDrawEqBandFillsDuringEqMatch() = 0;
    virtual bool getEqMatchMode() = 0;
};

/** The bands of one equaliser; normalised true means the parameter's 0..1 value. */
class EqBandIFace
{
public:
    virtual float getFreq (int band, bool normalised) = 0;
    virtual float getGain (int band, bool normalised) = 0;
    virtual float getWidth (int band, bool normalised) = 0;
    /** 0 free, 1 in use but inactive (handle shown, no response), 2 in use and active. */
    virtual int getEnable (int band) = 0;
    virtual int getType (int band) = 0;
    /** 0 both channels, 1 mid, 2 side, 3 left, 4 right. */
    virtual int getRoute (int band) = 0;
    virtual void setFreq (int band, bool normalised, float value) = 0;
    virtual void setGain (int band, bool normalised, float value) = 0;
    virtual void setWidth (int band, bool normalised, float value) = 0;
    virtual void setEnable (int band, int value) = 0;
    virtual void setType (int band, int value) = 0;
    virtual void setRoute (int band, int value) = 0;
    virtual void createBand (int band, int route, float freqHz) = 0;
    virtual bool isBandwidth (int band) = 0;
    virtual int getDefaultType (float freqHz) = 0;
    virtual juce::String getTypeName (int type) = 0;
    virtual bool hasGain (int band) = 0;
    /** |H|^2 of the band at each grid point; all 1.0 for a band that is not active. */
    virtual void getResponse (int band, const EqFreqGrid& grid, const UnitCirclePoint points[], float out[]) = 0;

protected:
    ~EqBandIFace() = default;
};

class EqAxisHost
{
public:
    virtual ~EqAxisHost() = default;
    virtual KvPlotScale& getGainScale() = 0;
    virtual KvPlotScale& getFreqScale() = 0;
};

struct EqViewSetup
{
    int type = 0;
    int numBands = 0;
    int numCreatableBands = 0;
    EqEditor* editor = nullptr;
    EqBandIFace* bands = nullptr;
    SpectFetcher* preFetcher = nullptr;
    SpectFetcher* postFetcher = nullptr;
    bool singleCurve = false;
    int handleSize = 16;
    int curveHitTolerance = 8;
};
