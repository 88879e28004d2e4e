#pragma once
// The interactive layer of the band display: the active bands as columns over a logarithmic
// frequency axis, their edges (the crossover frequencies), gain plateaus and live gain curve
// in the upper area, thresholds and input levels in a lane below. Edges, whole bands,
// thresholds and gains are dragged with the mouse, each drag one host gesture per touched
// parameter and one undo step; a click selects a band, Shift-click bypasses the other bands,
// Alt-click solos. It reads and writes host parameters only; live values come from the
// editor's meter values.

#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvPlotScale.h"
#include "KvScaledImage.h"

#include <memory>
#include <vector>

class QxEditor;
class QxProcessor;
class AxisGridView;

class BandView : public juce::Component, public KvEditor::Listener, public KvSettableInfoClient
{
public:
    enum HitKind
    {
        none = -1,
        edgeHandle = 1,
        threshHandle = 3,
        loGainHandle = 4,
        hiGainHandle = 5,
        bandArea = 100,
        bandStrip = 101
    };

    struct BandMark
    {
        int cx = 0, yHi = 0, yLo = 0, yThr = 0;
        bool visHi = false, visLo = false, visThr = false;
    };

    BandView (QxEditor& editor, AxisGridView& gainGrid, AxisGridView& inputGrid);
    ~BandView() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void editorSettingChanged (juce::String key) override;

    void setShowDynamics (bool show);
    bool getShowDynamics() const { return showDynamics; }

    /** Band edges and handle positions from the current parameters (paint starts with it). */
    void computeLayout();
    /** Takes the live band levels and repaints the level bars that moved by a pixel; paint
        draws the levels taken here, so one repaint never mixes two readings. */
    void refreshLevels();
    /** Computes the live gain curve again when the band gains or the bands changed and
        repaints the strips where it moved. */
    void refreshGainCurve();
    /** What the last refresh of the levels, and of the gain curve, asked to repaint. */
    const juce::RectangleList<int>& getLastLevelDirty() const { return levelDirty; }
    const juce::RectangleList<int>& getLastGainDirty() const { return gainDirty; }
    /** The handle, edge or band under a point (sets hitBand and hitType). */
    void findHandle (juce::Point<int> p);
    static juce::String formatEdgeFreq (float hz);
    float lowerEdgeLimit (int band);
    float upperEdgeLimit (int band);

    // Read by the panel and by tests.
    juce::Rectangle<int> getGainArea() const { return gainArea; }
    juce::Rectangle<int> getThreshLane() const { return threshLane; }
    juce::Rectangle<int> getBandStripArea() const
    {
        return { gainArea.getX(), gainArea.getBottom(), gainArea.getWidth(), stripHeight };
    }
    KvPlotScale& getFreqScale() { return freqScale; }
    KvPlotScale& getGainScale() { return gainScale; }
    KvPlotScale& getLevelScale() { return levelScale; }
    int getNumBands() const { return numBands; }
    int getEdgeX (int i) const { return edgeX[i]; }
    const BandMark& getBandMark (int b) const { return bandMarks[b]; }
    int getHitBand() const { return hitBand; }
    int getHitType() const { return hitType; }
    bool isDragging() const { return dragging; }
    const std::vector<float>& getFreqPoints() const { return freqPoints; }
    const std::vector<float>& getTopCurve() const { return topCurve; }
    const std::vector<float>& getBottomCurve() const { return bottomCurve; }
    const std::vector<float>& getGainCurve() const { return gainCurve; }
    bool hasPopup() const { return popup != nullptr; }

    static constexpr int stripHeight = 41;

private:
    class FreqPopup;

    float param (int band, int offset);
    int enableOf (int band);
    void writePlain (int band, int offset, float value);
    void computeRangeCurves();
    /** Brings the live gain curve up to date; adds where it moved to `dirty`. */
    void updateGainCurve (juce::RectangleList<int>& dirty);
    void paintGainCurve (juce::Graphics& g);
    void paintLevelBars (juce::Graphics& g);
    void paintEdgeLabels (juce::Graphics& g);
    void paintBandStates (juce::Graphics& g);
    void paintKeyLabels (juce::Graphics& g);
    void paintHandles (juce::Graphics& g);
    int levelY (float level) const;
    int areaTop() const;
    int areaHeight() const;
    void showFreqPopup();
    void hideFreqPopup();
    void setHit (int band, int kind, juce::MouseCursor cursor, const juce::String& info, juce::Point<int> anchor,
                 juce::Point<int> mouse);

    QxEditor& editor;
    QxProcessor& processor;
    AxisGridView& gainGrid;
    AxisGridView& inputGrid;
    std::unique_ptr<FreqPopup> popup;
    int numBands = 0;
    int edgeX[7] = {};
    BandMark bandMarks[6];
    juce::Rectangle<int> gainArea, threshLane;
    KvPlotScale freqScale, gainScale, levelScale;
    std::vector<float> freqPoints, topCurve, bottomCurve, gainCurve;
    float pointsRate = 0.0f; // the rate freqPoints were made for

    /** What a summed response was computed from; the curves are computed again only when it changes. */
    struct CurveKey
    {
        float gains[6] = {}, enables[6] = {}, edges[6] = {};
        float slope = -1.0f, rate = 0.0f;
        int width = 0;
        bool operator== (const CurveKey& o) const;
    };
    CurveKey makeKey (const float* gains);
    CurveKey topKey, bottomKey, gainKey;
    juce::Path gainStroke, gainLine;     // the live gain curve's outline, made again when the curve changes
    std::vector<float> gainY, nextGainY; // its points (one per column and one past the end), as drawn
    bool gainShown = false;
    juce::Rectangle<int> strokeArea;
    juce::Point<float> strokeRange;
    float levelShown[6] = { -144.0f, -144.0f, -144.0f, -144.0f, -144.0f, -144.0f }; // as painted
    juce::RectangleList<int> levelDirty, gainDirty;
    int hitBand = -1, hitType = none;
    juce::Point<int> anchor, dragOffset, downPos;
    bool dragging = false;
    bool shiftDown = false;
    bool showDynamics = true;
    float edgeRatio = 1.0f;
    float gainSpan = 0.0f;
    juce::Font font;
    KvScaledStrip upArrow, downArrow, thresholdPoint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandView)
};
