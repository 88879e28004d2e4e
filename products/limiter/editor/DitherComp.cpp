/*
 * Builds the dither panel of the limiter editor: two toggle buttons, two combo boxes and a
 * response plot of the chosen noise shape. User input becomes a parameter write in the two
 * listener callbacks, and updateControl carries parameter values the other way, into the widgets
 * and the frequency axis. The plot stores no curve: each paint works it out again from the shape
 * parameter and the axis scales. An axis must therefore be set before the repaint that should show
 * it.
 */
#include "DitherComp.h"

#include "KvParameter.h"
#include "LmEditor.h"
#include "LmEditorLayout.h"
#include "LmParams.h"
#include "LmProcessor.h"
#include "NoiseShapeTable.h"

namespace
{
using namespace LmLayout;

// Position is in DitherComp's own coordinates, and strip is the index of the image strip fetched
// from the editor.
struct ButtonRow
{
    int param, strip, x, y, w, h;
    const char* name;
    const char* info;
};
// Rows become entries of buttons in this order, and updateControl picks them with enableButton and
// muteButton, so the order must agree with those indices.
const ButtonRow buttonRows[DitherComp::numButtons] = {
    { LmParams::ditherEnable, ditherButton, 17, 14, 67, 26, "ditherButton",
      "Enable/disable bit quantization and dithering." },
    { LmParams::muteDither, muteDitherButton, 282, 14, 106, 26, "muteDitherButton",
      "Mute the noise dithering, leaving only bit quantization." },
};

struct BoxRow
{
    int param, x, y, w, h;
    const char* name;
    const char* info;
};
// The same holds for boxes, which updateControl picks with bitsBox and shapeBox.
const BoxRow boxRows[DitherComp::numBoxes] = {
    { LmParams::bits, 16, 478, 124, 24, "bitsBox", "Sets the number of bits the dither processor will quantize to." },
    { LmParams::noiseShape, 262, 478, 124, 24, "shapeBox", "Sets the noise shaping filter for the dither processor." },
};

// The shapes made for 44.1 kHz are drawn over the audible band, the two 96 kHz shapes over twice
// that.
const float ticks20k[5] = { 0.0f, 5000.0f, 10000.0f, 15000.0f, 20000.0f };
// Label i names tick i, so each pair of arrays must keep equal length and order.
const char* const labels20k[5] = { "0", "5k", "10k", "15k", "20k" };
const float ticks40k[5] = { 0.0f, 10000.0f, 20000.0f, 30000.0f, 40000.0f };
const char* const labels40k[5] = { "0", "10k", "20k", "30k", "40k" };
// Both the curve's sample rate and the axis range switch here: shape 9 gives 44100 Hz on a 20 kHz
// axis, shape 10 gives 96000 Hz on a 40 kHz one. Either axis ends below half its rate (22050 and
// 48000 Hz).
constexpr int firstHighRateShape = 10;

constexpr juce::uint32 gridColour = 0xFF535558, labelColour = 0xFF898989, curveColour = 0xFF95FF9C;

AxisGridLayout gridLayout()
{
    KvTickScale frequency;
    // This range is only a starting value: DitherComp's constructor calls updateControl for the
    // noise shape, which sets the range to start at 0.
    frequency.set (20.0f, 20000.0f, false, 320, false);
    frequency.setTicks (5, ticks20k);
    KvTickScale level;
    level.set (-40.0f, 40.0f, false, 320, true);
    level.setTicks (9, nullptr);
    const AxisViewLayout first { 0,          frequency,   3,     1,     2,     13.0f, "%.0f", labels20k,
                                 gridColour, labelColour, false, false, false, false, nullptr };
    const AxisViewLayout second { 3,          level,       3,     1,     3,     13.0f, "%.0f", nullptr,
                                  gridColour, labelColour, false, false, false, false, nullptr };
    return { first, second, gridColour, gridColour, 0, 1 };
}

// The parameter value is truncated to an integer and clamped, so the result is always a valid
// shape index from 0 to numNoiseShapes - 1.
int shapeOf (LmProcessor& p)
{
    return juce::jlimit (0, numNoiseShapes - 1, (int) p.getParamValue (LmParams::noiseShape));
}
} // namespace

//==============================================================================
DitherPlot::DitherPlot (LmEditor& e, AxisGridView& g) : editor (e), grid (g)
{
    // The plot covers the whole view, so it lets the mouse through to what lies beneath.
    setInterceptsMouseClicks (false, false);
}

// Returns the curve in the plot's pixel coordinates, one point per column except the last, which
// paint extrapolates. If the plot area is too small, shape and rate are filled in but points stays
// empty, and paint then draws nothing.
DitherPlot::Curve DitherPlot::computeCurve() const
{
    Curve c;
    c.shape = shapeOf (editor.getLmProcessor());
    c.rate = c.shape >= firstHighRateShape ? 96000.0 : 44100.0;
    const auto area = grid.getPlotRect();
    const int n = area.getWidth() - 1;
    if (n < 2 || area.getHeight() < 2)
        return c;
    // Each pixel column's frequency on the axis below, so the curve lines up with its labels.
    auto& frequencyScale = grid.getFirstAxis().getScale();
    auto& levelScale = grid.getSecondAxis().getScale();
    c.frequencies.resize ((size_t) n);
    c.levels.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        c.frequencies[(size_t) i] = frequencyScale.positionToValue ((float) i / (float) frequencyScale.pixels);
    noiseShapeResponse (c.rate, c.shape, n, c.frequencies.data(), c.levels.data());
    const float x0 = (float) area.getX(), y0 = (float) area.getY(), h1 = (float) (area.getHeight() - 1);
    c.points.reserve ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        float a = levelScale.valueToPosition (c.levels[(size_t) i]);
        // From here on a must grow upwards, whichever way the scale runs.
        if (levelScale.reversed)
            a = 1.0f - a;
        // Pixel rows count downwards, hence 1 - a: with a = 0.75 and a height of 320, the point
        // lies 0.25 x 319 = 79.75 pixels below the top.
        c.points.push_back ({ x0 + (float) i, y0 + (1.0f - a) * h1 });
    }
    return c;
}

void DitherPlot::paint (juce::Graphics& g)
{
    const Curve c = computeCurve();
    const size_t n = c.points.size();
    if (n < 2)
        return;
    const auto area = grid.getPlotRect();
    const float x0 = (float) area.getX(), bottom = (float) (area.getY() + area.getHeight() - 1);
    const float lastX = x0 + (float) n;
    // Continues the last segment in a straight line to the final column: if the last two points
    // have y 100 and 98, this gives 96. It needs the two points checked for above.
    const float lastY = 2.0f * c.points[n - 1].y - c.points[n - 2].y;

    juce::Path fill;
    fill.startNewSubPath (x0, bottom);
    for (const auto& p : c.points)
        fill.lineTo (p);
    fill.lineTo (lastX, lastY);
    fill.lineTo (lastX, bottom);
    fill.closeSubPath();
    g.setColour (juce::Colour (curveColour).withAlpha (0.3f));
    g.fillPath (fill);

    // The line is a path of its own, because stroking the closed fill would also outline its sides
    // and bottom.
    juce::Path line;
    line.startNewSubPath (c.points[0]);
    for (size_t i = 1; i < n; ++i)
        line.lineTo (c.points[i]);
    line.lineTo (lastX, lastY);
    g.setColour (juce::Colour (curveColour));
    g.strokePath (line, juce::PathStrokeType (2.0f));
}

//==============================================================================
const juce::Rectangle<int> DitherView::plotArea { 30, 20, 320, 320 };

// The plot is added after the grid so that the curve is drawn over the grid lines.
DitherView::DitherView (LmEditor& editor) : grid (gridLayout()), plot (editor, grid)
{
    for (auto* axis : { &grid.getFirstAxis(), &grid.getSecondAxis() })
        axis->setFont (editor.getInfoFont().withHeight (13.0f));
    addAndMakeVisible (grid);
    addAndMakeVisible (plot);
}

void DitherView::resized()
{
    grid.setBounds (getLocalBounds());
    grid.setPlotRect (plotArea);
    // Both children get the same bounds, so the grid's plot rectangle can be used in the plot's
    // coordinates without an offset.
    plot.setBounds (getLocalBounds());
}

//==============================================================================
DitherComp::DitherComp (LmEditor& e) : editor (e), processor (e.getLmProcessor())
{
    // Clicks on the bare panel pass through to what is behind it, while the child widgets still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
    for (const auto& row : buttonRows)
    {
        auto* b = buttons.add (new KvImageButton (row.name));
        b->setStripImage (editor.getImageStrip (row.strip));
        b->setBounds (row.x, row.y, row.w, row.h);
        b->addListener (static_cast<juce::Button::Listener*> (this));
        b->setClickingTogglesState (true);
        b->KvParamWidget::setParameter (&processor, row.param);
        b->setInfoText (row.info);
        addAndMakeVisible (b);
    }
    for (const auto& row : boxRows)
    {
        auto* box = boxes.add (new KvImageComboBox());
        box->setName (row.name);
        // Without a drop-down strip in the editor's list, the box simply gets no strip image.
        if (editor.getNumImageStrips() > LmLayout::dropDown)
            box->setStripImage (editor.getImageStrip (LmLayout::dropDown));
        box->setInset();
        box->setComboBounds (row.x, row.y, row.w, row.h);
        box->setFont (editor.getWidgetFont());
        box->setColour (juce::ComboBox::textColourId, editor.getWidgetTextColour());
        box->setLookAndFeel (&editor.getWidgetLookAndFeel());
        box->setJustificationType (juce::Justification::centredLeft);
        box->setTextWhenNoChoicesAvailable ("(no choices)");
        box->addListener (static_cast<juce::ComboBox::Listener*> (this));
        box->setParameter (&processor, row.param);
        box->setInfoText (row.info);
        addAndMakeVisible (box);
    }
    view = std::make_unique<DitherView> (editor);
    view->setBounds (14, 76, 370, 363);
    view->setInfoText ("Plot of the noise shape response, showing how quantization noise energy is redistributed, "
                       "typically reducing noise in audible frequency ranges and increasing in less audible frequency "
                       "ranges.");
    addAndMakeVisible (*view);
    // Loads the current values into the widgets. This has to follow the creation of view and of
    // both widget lists, since updateControl uses them unchecked.
    for (int i : { LmParams::ditherEnable, LmParams::bits, LmParams::noiseShape, LmParams::muteDither })
        updateControl (i);
}

DitherComp::~DitherComp()
{
    // The look-and-feel comes from the editor, and JUCE expects no component to refer to it any
    // more when it is destroyed.
    for (auto* box : boxes)
        box->setLookAndFeel (nullptr);
}

// JUCE flips the toggle before it calls listeners, so getToggleState already gives the new state.
void DitherComp::buttonClicked (juce::Button* button)
{
    if (auto* b = dynamic_cast<KvImageButton*> (button); b != nullptr && buttons.contains (b))
        kvWriteParamWithGesture (&processor, b->getParamIndex(), b->getToggleState() ? 1.0f : 0.0f);
}

void DitherComp::comboBoxChanged (juce::ComboBox* comboBox)
{
    auto* box = dynamic_cast<KvImageComboBox*> (comboBox);
    auto* p = box != nullptr ? dynamic_cast<KvParameter*> (box->getParameter()) : nullptr;
    // An id of 0 means nothing is selected. A non-null p also implies a non-null box.
    if (p == nullptr || box->getSelectedId() < 1)
        return;
    // Item ids start at 1 and advance one per unit of the parameter, so id 1 is the minimum: with
    // a minimum of 8, id 3 would give 3 + 8 - 1 = 10.
    const float plain = (float) box->getSelectedId() + p->getMin() - 1.0f;
    kvWriteParamWithGesture (&processor, box->getParamIndex(), p->toNormalized (plain));
}

// Brings the widget of one parameter up to date with the processor; indices without a widget here
// are ignored.
void DitherComp::updateControl (int index)
{
    switch (index)
    {
        case LmParams::ditherEnable:
        case LmParams::muteDither:
            // No notification is sent, because it would reach buttonClicked and write the value
            // straight back as a user gesture.
            buttons[index == LmParams::ditherEnable ? enableButton : muteButton]->setToggleState (
                processor.getParamValue (index) != 0.0f, juce::dontSendNotification);
            break;
        case LmParams::bits:
            boxes[bitsBox]->refreshFromParameter();
            break;
        case LmParams::noiseShape:
        {
            boxes[shapeBox]->refreshFromParameter();
            const bool high = shapeOf (processor) >= firstHighRateShape;
            auto& axis = view->getGrid().getFirstAxis();
            // Range and ticks change together, before the repaints. The plot needs its own repaint
            // because its curve depends on both the shape and this range.
            axis.setValueRange (0.0f, high ? 40000.0f : 20000.0f);
            axis.setTicks (high ? ticks40k : ticks20k, high ? labels40k : labels20k, 5);
            view->getGrid().repaint();
            view->getPlot().repaint();
            break;
        }
        default:
            break;
    }
}

// Each box holds its own copy of the text colour, so a new editor colour has to be set again on
// every one.
void DitherComp::updateValueColour()
{
    for (auto* box : boxes)
        box->setColour (juce::ComboBox::textColourId, editor.getWidgetTextColour());
}
