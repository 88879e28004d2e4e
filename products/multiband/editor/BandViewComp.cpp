/*
 * Stacks the two axis grids, the spectrum, the band view and the side-chain EQ curve over one
 * another and keeps them on the same axes. The band view works out the plot areas, and resized()
 * places the other views to match them. The grids stay hidden as components: paint() copies them
 * from one opaque image, which has to be invalidated whenever an axis or the layout changes.
 * Settings arrive as string keys in editorSettingChanged(), which reads the new value from the
 * processor and hands it to the view concerned. The spectrum's timing depends on the sample rate,
 * so followSampleRate() leads on to refreshSpectParams().
 */
#include "BandViewComp.h"

#include "KvScaledImage.h"
#include "QxEditor.h"
#include "QxEngineAccess.h"
#include "QxProcessor.h"

namespace
{
constexpr juce::uint32 tickColour = 0xFF535558;
constexpr juce::uint32 axisLabelColour = 0xFF898989;
constexpr juce::uint32 wellColour = 0xFF15191D; // the artwork's display well

const float freqTicks[10] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };
const char* const freqLabels[10] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };

AxisViewLayout freqAxis (int side)
{
    return { side,       KvTickScale ({ 20.0f, 20000.0f, true, 100, false, false }, 10, freqTicks),
             2,          1,
             1,          0.0f,
             "%.0f",     freqLabels,
             tickColour, axisLabelColour,
             false,      false,
             false,      false,
             nullptr };
}

AxisViewLayout levelAxis (int side, float lo, float hi, int ticks)
{
    return { side,       KvTickScale ({ lo, hi, false, 100, false, false }, ticks, nullptr),
             2,          1,
             1,          0.0f,
             "%.0f",     nullptr,
             tickColour, axisLabelColour,
             false,      false,
             false,      false,
             nullptr };
}

const AxisGridLayout gainGridLayout { freqAxis (1), levelAxis (3, -18.0f, 18.0f, 7), tickColour, tickColour, 1, 1 };
// The input range here, like the spectrum axis range below, is a starting value: the constructor
// replaces both with the processor's settings.
const AxisGridLayout inputGridLayout { freqAxis (0), levelAxis (3, -72.0f, 0.0f, 7), tickColour, tickColour, 1, 1 };
const AxisViewLayout spectAxisLayout = levelAxis (2, -96.0f, 0.0f, 7);

const float inputTicks96[5] = { -96.0f, -72.0f, -48.0f, -24.0f, 0.0f };
const char* const inputLabels96[5] = { "-96", "-72", "-48", "-24", "0" };
// Steps of 12 dB from -72 to 0 make seven entries, where the other two tables have five. Ticks,
// labels and the count passed in applyInputRangeTicks() have to agree.
const float inputTicks72[7] = { -72.0f, -60.0f, -48.0f, -36.0f, -24.0f, -12.0f, 0.0f };
const char* const inputLabels72[7] = { "-72", "", "-48", "", "-24", "", "0" };
const float inputTicks48[5] = { -48.0f, -36.0f, -24.0f, -12.0f, 0.0f };
const char* const inputLabels48[5] = { "-48", "-36", "-24", "-12", "0" };
} // namespace

bool QxSpectFetcher::fetch (SpectKey key, float* const* dst)
{
    // Without a processor this reports failure and leaves dst untouched.
    return processor != nullptr && QxEngineAccess::getSpect (*processor, key, dst);
}

BandViewComp::BandViewComp (QxEditor& e)
    : editor (e),
      gainGrid (gainGridLayout),
      inputGrid (inputGridLayout),
      bandView (e, gainGrid, inputGrid),
      spectView ({}),
      spectAxis (spectAxisLayout),
      spectFetcher (&e.getQxProcessor())
{
    auto& p = editor.getQxProcessor();
    const juce::Font info = editor.makeInfoFont();
    for (auto* axis : { &gainGrid.getFirstAxis(), &gainGrid.getSecondAxis(), &inputGrid.getFirstAxis(),
                        &inputGrid.getSecondAxis(), &spectAxis })
        axis->setFont (info);
    gainGrid.setInterceptsMouseClicks (false, false);
    inputGrid.setInterceptsMouseClicks (false, false);
    // The display repaints many times a second while the grids and their labels change rarely:
    // the panel draws them, with its well, from an opaque image it makes once (the grid
    // components keep the scales and lay the axes out), and nothing behind it is drawn.
    setOpaque (true);
    applyInputRangeTicks();

    // spectRate starts at 0, so a positive rate counts as a change here and sets up the spectrum's
    // rate, key and timing.
    followSampleRate();
    spectView.setFetcher (&spectFetcher);
    SpectViewStyle style;
    style.fontHeight = 20.0f;
    style.fillColour = 0xFF6F7A86;
    style.lineColour = 0xFFB8C2CC;
    spectView.setStyle (style);
    spectView.setInterceptsMouseClicks (false, false);

    EqViewSetup setup;
    setup.type = 0;
    setup.numBands = 1;
    setup.numCreatableBands = 1;
    setup.editor = &editor;
    setup.bands = &editor.getScEqBandIFace();
    setup.singleCurve = true;
    setup.handleSize = 18;
    setup.curveHitTolerance = 12;
    // Passing this object as the axis host gives the EQ view the band view's own gain and
    // frequency scales, so its curve lines up with the bands.
    scEqView = std::make_unique<EqBandView> (&editor, this, setup);

    // Axis and curve take the same range, here and on "SpectRange"; otherwise the labels would not
    // fit the curve.
    const float range = (float) p.getSpectRange();
    spectAxis.setValueRange (-range, 0.0f);
    spectView.setLevelRange (-range, 0.0f);

    // Later children lie in front: the band view covers the spectrum, and the EQ view covers the
    // band view while it is visible.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &gainGrid, &inputGrid, &spectAxis, &spectView,
                                                                        &bandView, scEqView.get() })
        addAndMakeVisible (c);
    // Has to come after the loop, which makes every child visible.
    gainGrid.setVisible (false); // drawn through the grid layer
    inputGrid.setVisible (false);
    editor.addListener (this);
}

BandViewComp::~BandViewComp()
{
    // The EQ view holds a pointer to this object as its axis host, so it goes first, while the
    // band view and its scales still exist.
    scEqView = nullptr;
    editor.removeListener (this);
    // spectFetcher is declared after spectView and is therefore destroyed before it; detaching it
    // leaves the view no dangling pointer.
    spectView.setFetcher (nullptr);
}

void BandViewComp::resized()
{
    const auto all = getLocalBounds();
    gainGrid.setBounds (all);
    inputGrid.setBounds (all);
    bandView.setBounds (all);
    bandView.resized(); // the grids take the band view's areas even when its size stayed
    const auto area = bandView.getGainArea();
    spectView.setBounds (area);
    scEqView->setBounds (area);
    // The EQ view sits exactly on the gain area, so its plot starts at 0, 0 in its own
    // coordinates.
    scEqView->setPlotRect ({ 0, 0, area.getWidth(), area.getHeight() });
    scEqView->invalidateCurves();
    // The caption box ends 4 pixels from the right edge (100 - 96) and 2 from the bottom (26 -
    // 24). setSpectCaption() uses the same numbers.
    spectView.setLabel (caption, { area.getWidth() - 100, area.getHeight() - 26, 96, 24 });
    const int laneHeight = bandView.getThreshLane().getHeight();
    const int x = area.getRight() + 1;
    // The axis takes what is left to the right of the plot and above the threshold lane. Its top
    // is at 0, so the plot's y can be passed on unchanged as the span's start.
    spectAxis.setBounds (x, 0, juce::jmax (0, getWidth() - x), juce::jmax (0, getHeight() - laneHeight));
    spectAxis.setPlotSpan (area.getY(), area.getHeight());
    invalidateGridLayer();
}

void BandViewComp::paint (juce::Graphics& g)
{
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax (1, juce::roundToInt ((float) getWidth() * physical));
    const int h = juce::jmax (1, juce::roundToInt ((float) getHeight() * physical));
    // Comparing the size in physical pixels also catches a move to a display with another scale,
    // not just a resize.
    if (gridLayerDirty || gridLayer.getWidth() != w || gridLayer.getHeight() != h)
    {
        // The image has no alpha and is not cleared, since fillAll() below covers all of it.
        gridLayer = juce::Image (juce::Image::RGB, w, h, false);
        juce::Graphics layer (gridLayer);
        // The scale comes from the rounded image size, not from the pixel factor: 501 units at
        // 1.25 give 626 pixels, so the factor is 626 / 501 and the grids fill the image to its
        // edge.
        layer.addTransform (juce::AffineTransform::scale ((float) w / (float) juce::jmax (1, getWidth()),
                                                          (float) h / (float) juce::jmax (1, getHeight())));
        layer.fillAll (juce::Colour (wellColour));
        gainGrid.paintEntireComponent (layer, true);
        inputGrid.paintEntireComponent (layer, true);
        gridLayerDirty = false;
    }
    // The threshold lane apart from the plot above it: a repaint often holds strips of the
    // spectrum near the top and spans of the level bars near the bottom, and the image clipped to
    // both at once is clipped to every rectangle over the whole gap between them. At a
    // fractional pixel scale, where the two parts would share a pixel row, it is drawn whole.
    const auto all = getLocalBounds();
    if (! kvdirty::onWholePixels (g))
    {
        KvScaledImage::blit (g, gridLayer, all);
        return;
    }
    const int laneTop = bandView.getThreshLane().getY();
    for (const auto& part : { all.withBottom (laneTop), all.withTop (laneTop) })
    {
        juce::Graphics::ScopedSaveState save (g);
        // A part that the repaint doesn't reach leaves an empty clip and is skipped.
        if (g.reduceClipRegion (part))
            KvScaledImage::blit (g, gridLayer, all);
    }
}

void BandViewComp::followSampleRate()
{
    const float rate = editor.getQxProcessor().getContextSampleRate();
    // A rate of zero or less is ignored and the last good one stays in use.
    if (rate != spectRate && rate > 0.0f)
    {
        spectRate = rate;
        spectView.setSampleRate (rate); // rebuilds its buffers
        refreshSpectParams();
    }
}

void BandViewComp::setShowDynamics (bool show)
{
    bandView.setShowDynamics (show);
    bandView.repaint();
    // The EQ view shows exactly when the dynamics are hidden. As the front child it would
    // otherwise lie over the band view's handles.
    scEqView->setVisible (! show);
}

void BandViewComp::setSpectCaption (const juce::String& text)
{
    // Kept because resized() has to place the label again for the new area.
    caption = text;
    const auto area = spectView.getLocalBounds();
    spectView.setLabel (caption, { area.getWidth() - 100, area.getHeight() - 26, 96, 24 });
}

void BandViewComp::refreshScEqView()
{
    scEqView->invalidateCurves();
}

void BandViewComp::refreshSpectParams()
{
    auto& p = editor.getQxProcessor();
    SpectParams params;
    p.getSpectParams (params);
    const SpectKey key (params.fftLen, 1);
    // A change of the step alone leaves the key as it is and affects just the timing below.
    if (spectView.getKey().fftLen != key.fftLen || spectView.getKey().numChannels != key.numChannels)
        spectView.setKey (key);
    const float rate = p.getContextSampleRate();
    // Time between two spectra: a window of 4096 with a step divisor of 4 moves on by 1024
    // samples, 21 ms at 48 kHz. An unknown rate gives 0, so the 250 ms minimum below applies.
    const int hopMs =
        rate > 0.0f ? (int) ((double) (params.winLen / juce::jmax (1, params.stepDiv)) * 1000.0 / rate) : 0;
    // Two hops of waiting keep a slow analysis from being cleared between spectra: 32768 samples
    // with divisor 1 at 44.1 kHz take 743 ms, which gives 1486 ms.
    spectView.setIdleClearMsec (juce::jmax (250, 2 * hopMs));
}

void BandViewComp::applyInputRangeTicks()
{
    // Ranges other than 96 and 72 fall back to the 48 dB ticks.
    const int r = editor.getQxProcessor().getInputRange();
    auto& axis = inputGrid.getSecondAxis();
    axis.setValueRange (-(float) r, 0.0f);
    if (r == 96)
        axis.setTicks (inputTicks96, inputLabels96, 5);
    else if (r == 72)
        axis.setTicks (inputTicks72, inputLabels72, 7);
    else
        axis.setTicks (inputTicks48, inputLabels48, 5);
}

void BandViewComp::editorSettingChanged (juce::String key)
{
    auto& p = editor.getQxProcessor();
    if (key == "MeterUpdateMsec")
        spectView.setPollIntervalMsec (juce::jlimit (20, 500, p.getMeterUpdateMsec()));
    else if (key == "SpectEnable")
    {
        const bool on = p.getSpectEnable();
        spectView.setEnabled (on);
        if (! on)
            spectView.clear();
        spectAxis.setVisible (on);
    }
    else if (key == "SpectRange")
    {
        const float r = (float) p.getSpectRange();
        spectView.setLevelRange (-r, 0.0f);
        spectAxis.setValueRange (-r, 0.0f);
        spectView.repaint();
    }
    else if (key == "FFTLen" || key == "FFTStepDiv")
        refreshSpectParams();
    else if (key == "SpectSmooth")
    {
        const int s = p.getSpectSmooth();
        // The setting is a divisor, so 3 becomes a width of 1/3; 0 turns smoothing off and must
        // not reach the division.
        spectView.setSmoothing (s != 0 ? 1.0f / (float) s : 0.0f, 1);
    }
    else if (key == "SpectDecay")
    {
        const int d = p.getSpectDecay();
        spectView.setDecay (d != 0, (float) d);
    }
    else if (key == "InputRange")
    {
        applyInputRangeTicks();
        invalidateGridLayer();
        bandView.repaint();
    }
    else if (key == "GainRange")
    {
        // This only marks the image and asks for a repaint. Painting happens later, so it doesn't
        // matter whether the band view has handled the key yet.
        invalidateGridLayer(); // the band view sets the gain axis
        // Passes the change on under a second key, for which this function has no branch, so the
        // nested notification ends here.
        editor.sendSettingChanged ("EqGainRange");
    }
}
