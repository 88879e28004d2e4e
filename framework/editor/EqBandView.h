#pragma once
// The top layer of an EQ view: computes and draws the equaliser's response on a grid of one
// point per plot pixel with the same filter design the processing uses, draws a handle per
// band in use, and turns mouse gestures into band edits through the product's interfaces,
// inside the product's gestures. It keeps the band selection (a current band and a list) and
// announces each change through the editor's settings broadcast ("EqSelectedBands",
// "EqCurBand").

#include "BiquadResponse.h"
#include "EqInterfaces.h"
#include "KvEditor.h"
#include "KvInfoBar.h"

#include <vector>

/** 10 log10 (p) above 0, else -144 dB. */
float toDb (float p);
void toDbArray (const float* src, float* dst, int n);
int gridIndexOf (const EqFreqGrid& grid, float freqHz);
/** Peaking, notch and band-pass widths are in octaves. */
bool isBandwidthDesign (int type);

class EqBandView : public juce::Component, public KvSettableInfoClient, public KvEditor::Listener
{
public:
    struct Hit
    {
        int kind = 0; // 0 nothing, 1 handle, 2 composite curve
        int index = 0;
        int x = 0, y = 0;
    };
    struct BandPoint
    {
        bool inUse = false;
        int route = 0;
        int x = 0, y = 0;
    };

    EqBandView (KvEditor* editor, EqAxisHost* host, const EqViewSetup& setup);
    ~EqBandView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void editorSettingChanged (juce::String key) override;

    void setPlotRect (juce::Rectangle<int> r);
    juce::Rectangle<int> getPlotRect() const { return plot; }
    void invalidateCurves();
    void markCurvesDirty() { curvesDirty = true; }

    void setCurBand (int band, bool select);
    void toggleSelectedBand (int band);
    void addSelectedBand (int band);
    void removeSelectedBand (int band);
    void selectRangeTo (int band);
    void setSelectedBands (juce::Array<int> bands);
    juce::Array<int> getSelectedBands() const { return selectedBands; }
    int getCurBand() const { return curBand; }
    int getCurCurve() const { return curCurve; }
    void setEditingDisabled();

    float xToFreq (int x) const;
    float gainToY (float dB) const;
    Hit findHit (int x, int y);
    int findFreeBand();
    bool canCreateBand() { const int b = findFreeBand(); return b >= 0 && b < setup.numCreatableBands; }

    /** Recomputes the curves when dirty (paint does this first). */
    void updateCurves();
    const EqFreqGrid& getGrid() const { return grid; }
    const float* getCurve (int i) const { return curves[(size_t) i].data(); }
    const float* getBandCurveDb (int band) const { return bandCurveDb[(size_t) band].data(); }
    bool isCurveValid (int i) const { return curveValid[i]; }
    const std::vector<BandPoint>& getBandPoints() const { return bandPoints; }
    bool isHovering() const { return hovering; }
    float getGainDragScale() const { return gainDragScale; }

    bool editingEnabled = true;

private:
    void rebuildFreqGrid();
    void updateBandPoints();
    void refreshInfo (const Hit& hit);
    void beginBandDrag (const juce::MouseEvent& e);
    void captureStartValues();
    void logSelection (const char* msg);
    void paintResponsePath (juce::Graphics& g, const float* v, juce::Colour c);
    void paintBandMarker (juce::Graphics& g, const float* v, juce::Colour c);
    void paintBandHandles (juce::Graphics& g);
    juce::Path curvePath (const float* v) const;

    EqViewSetup setup;
    KvEditor* editor;
    EqAxisHost* host;
    EqEditor* eqEditor;
    juce::Rectangle<int> plot;
    std::vector<KvImageStrip*> handleStrips;
    KvImageStrip* badgeStrips[5] = {};
    int curCurve = 0;
    int curBand = -1;
    juce::Array<int> selectedBands;
    bool curveValid[5] = {};
    bool curvesDirty = true;
    EqFreqGrid grid;
    std::vector<UnitCirclePoint> points;
    std::vector<std::vector<float>> bandCurveDb;
    int numCurves;
    std::vector<std::vector<float>> curves;
    std::vector<float> scratch;
    std::vector<BandPoint> bandPoints;

    bool dragged = false, dragArmed = false;
    Hit pressHit;
    bool ctrlAtPress = false;
    bool bandDragActive = false;
    float originX = 0, originY = 0;
    bool lastShift = false, lastCtrl = false;
    bool multiGain = false;
    std::vector<float> startGainDb, startGainNorm, startWidthNorm, startFreqNorm;
    float gainPivot = 100.0f, gainSign = 1.0f;
    bool hovering = false;
    int hoverX = 0, hoverCurve = 0;
    bool rubberBand = false;
    juce::Array<int> rubberStartSelection;
    juce::Rectangle<float> rubberRect;
    float gainDragScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqBandView)
};
