/*
 * Edits one source position, the direct sound's or the selected sequencer slot's, together with
 * the stereo width, the direct switch and the presets. The coordinate knobs and boxes are bound to
 * the parameters base, base + 1 and base + 2. In polar form they show three window-side parameters
 * instead, whose callback converts to x, y and z and writes those; changes from elsewhere return
 * through parameterChanged, which converts the other way. A change of form or slot that arrives
 * during a coordinate drag waits in a pending flag until sliderDragEnded.
 */
#include "DirectComp.h"

#include "SpatialComp.h"
#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Rows 0 to 2 are the coordinates and row 3 the width; setupKnob and setupValueBox take this row
// number. The columns are parameter, x, y, width and height. For the coordinate boxes the
// parameter is only a first binding, replaced by setCoordinateBase.
const KvKnobRow knobRows[] = {
    { Sv7Params::x, 85, 49, 45, 45 },
    { Sv7Params::y, 261, 49, 45, 45 },
    { Sv7Params::z, 437, 49, 45, 45 },
    { Sv7Params::width, 261, 104, 45, 45 },
};

// The order matters: buttonClicked acts on row 0 as the switch and on rows 1 and 2 as the arrows,
// and buttonTips runs in the same order. The arrows have no parameter, hence -1.
const KvButtonRow buttonRows[] = {
    { Sv7Layout::stripToggle, Sv7Params::directEnable, true, 14, 19, 56, 14, 2 },
    { Sv7Layout::stripArrowLeft, -1, false, 258, 14, 18, 26, 0 },
    { Sv7Layout::stripArrowRight, -1, false, 461, 14, 18, 26, 0 },
};
const char* const buttonTips[] = { "Enable/disable direct sound.", "Select previous preset.", "Select next preset." };

const char* const cartesianTips[] = { "Sets the sound cursor x-coordinate.", "Sets the sound cursor y-coordinate.",
                                      "Sets the sound cursor z-coordinate." };
const char* const polarTips[] = { "Sets the sound cursor azimuth angle.", "Sets the sound cursor elevation angle.",
                                  "Sets the sound cursor distance." };
const char* const widthTip = "Sets the stereo width in degrees from median plane.";

/** Degrees to radians as the panel does it: in double precision, rounded to single. */
float radians (float degrees)
{
    return (float) ((double) degrees * pi / 180.0);
}
} // namespace

//==============================================================================
juce::AudioProcessorParameter* CoordSlider::getParameter() const
{
    // getParamIndex still gives the x, y or z index in polar form; getPolarParameter turns it into
    // the azimuth, elevation or distance that takes its place.
    if (panel.isPolar())
        return panel.getPolarParameter (getParamIndex());
    return KvImageKnob::getParameter();
}

juce::AudioProcessorParameter* CoordTextEditor::getParameter() const
{
    if (panel.isPolar())
        return panel.getPolarParameter (getParamIndex());
    return KvTextEditor::getParameter();
}

void CoordTextEditor::commitText()
{
    auto* q = dynamic_cast<KvParameter*> (getParameter());
    if (q == nullptr || processor == nullptr)
        return;
    const int b = panel.getCoordinateBase();
    // A polar value can move x, y and z together, so all three get a gesture; in Cartesian form
    // only the edited one does.
    if (panel.isPolar())
        for (int i = 0; i < 3; ++i)
            processor->addGestureParam (b + i);
    else if (getParamIndex() >= 0)
        processor->addGestureParam (getParamIndex());
    processor->beginGestures();
    // Text that cannot be read changes nothing: the box goes back to the current value, and the
    // gestures begun above are still ended.
    if (kvIsReadableValueText (*q, getText()))
    {
        // v is normalised. In polar form it goes to the window-side parameter, whose callback
        // writes x, y and z; written to the host parameter at this index, an angle would be stored
        // as a coordinate.
        const float v = q->getValueForText (getText());
        if (panel.isPolar())
            q->setValue (v);
        else
            processor->setParamNormalizedNotifyingHost (getParamIndex(), v);
        setText (q->getTextWithUnit (v), true);
    }
    else
        setText (q->getTextWithUnit (q->getValue()), true);
    processor->endGestures();
}

//==============================================================================
DirectComp::DirectComp (Sv7Editor& e) : editor (e), processor (e.getSv7Processor())
{
    presetBox = std::make_unique<SecPresetText> (editor.getDirectPresetMgr());

    for (int i = 0; i < 3; ++i)
    {
        coordKnobs[(size_t) i] = std::make_unique<CoordSlider> ("x", *this);
        setupKnob (*coordKnobs[(size_t) i], i);
    }
    const char* const boxNames[] = { "x", "y", "z" };
    for (int i = 0; i < 3; ++i)
    {
        coordBoxes[(size_t) i] = std::make_unique<CoordTextEditor> (boxNames[i], &editor, *this);
        setupValueBox (*coordBoxes[(size_t) i], i);
    }
    widthBox = std::make_unique<KvTextEditor> ("width", &editor);
    setupValueBox (*widthBox, 3);
    widthKnob = std::make_unique<KvImageKnob> ("width");
    setupKnob (*widthKnob, 3);

    heading.setColour (juce::Label::backgroundColourId, juce::Colour (0xFF404852));
    heading.setColour (juce::Label::textColourId, juce::Colour (0xFFCCCCCC));
    heading.setFont (editor.getTitleFont());
    heading.setJustificationType (juce::Justification::centredLeft);
    heading.setText ("DIRECT", juce::dontSendNotification);
    heading.setBounds (26, 18, 60, 18);
    addAndMakeVisible (heading);

    // The polar form: three window-side parameters (never given to the host).
    const struct
    {
        const char* name;
        ParamDisp* display;
        float min, max, def;
    } polarRows[] = {
        { "Azimuth", &angleDisplay, -180.0f, 180.0f, 0.0f },
        { "Elevation", &angleDisplay, -90.0f, 90.0f, 0.0f },
        { "Distance", &distDisplay, 0.0f, 100.0f, 10.0f },
    };
    for (int i = 0; i < 3; ++i)
    {
        FxUIParam& d = descriptors[(size_t) i];
        // The this pointer is the context that polarChanged gets back. publishNormalized comes
        // after the range and the value, as the parameter made below reads what it publishes.
        d.initWithCallback (polarRows[i].name, polarRows[i].display, 0, nullptr, this, &DirectComp::polarChanged);
        d.setMin (polarRows[i].min);
        d.setMax (polarRows[i].max);
        d.setDefault (polarRows[i].def);
        d.value.store (polarRows[i].def);
        d.power = 1.0f;
        d.versionHint = 1;
        d.publishNormalized();
        polarParams[(size_t) i] = std::make_unique<KvParameter> (i, &d, &processor, 1);
    }

    polar = false;
    setCoordinateBase (0);
    widthKnob->setParameter (&processor, Sv7Params::width);
    widthBox->setParameter (&processor, Sv7Params::width);

    // Registered once the knobs and boxes exist, since the listener methods use them without a
    // null check.
    editor.addListener (this);
    presetBox->setBounds (276, 14, 185, 26);
    presetBox->setFont (editor.getWidgetFont());
    presetBox->setColour (juce::Label::textColourId, editor.getWidgetTextColour());
    addAndMakeVisible (*presetBox);

    for (int i = 0; i < 3; ++i)
    {
        const KvButtonRow& row = buttonRows[i];
        auto* b = buttons.add (new KvImageButton ({}));
        b->setStripImage (editor.getImageStrip (row.strip));
        b->setBounds (row.x, row.y, row.width, row.height);
        b->addListener (this);
        b->setClickingTogglesState (row.clickingTogglesState);
        b->setImageAlignment (row.imageAlignment);
        b->setParameter (&processor, row.param);
        b->setInfoText (buttonTips[i]);
        addAndMakeVisible (b);
    }
    updateTooltips();
    for (auto& box : coordBoxes)
        box->refreshFromParameter();
    widthBox->refreshFromParameter();
    setSize (506, 155);
}

DirectComp::~DirectComp()
{
    // Done first, so that no editor callback reaches widgets that are being destroyed.
    editor.removeListener (this);
    // Boxes leave the editor's focus list before the knobs and parameters they show go.
    widthBox = nullptr;
    for (auto& box : coordBoxes)
        box = nullptr;
    widthKnob = nullptr;
    for (auto& knob : coordKnobs)
        knob = nullptr;
    // In polar form the knobs and boxes return these as their parameter, so these must outlive
    // them.
    for (auto& p : polarParams)
        p = nullptr;
    presetBox = nullptr;
}

void DirectComp::setupKnob (KvImageKnob& knob, int row)
{
    knob.setRange (0.0, 1.0, 0.0);
    addAndMakeVisible (knob);
    knob.addListener (this);
    if (editor.getNumImageStrips() > Sv7Layout::stripKnob)
    {
        knob.enableHighlightFrames();
        knob.setStripImage (editor.getImageStrip (Sv7Layout::stripKnob));
    }
    knob.setLookAndFeel (&editor.getWidgetLookAndFeel());
    const KvKnobRow& r = knobRows[row];
    knob.setBounds (r.x, r.y, r.width, r.height);
    editor.applyKnobDragMode (knob);
}

void DirectComp::setupValueBox (KvTextEditor& box, int row)
{
    const KvKnobRow& r = knobRows[row];
    // The box ends 2 pixels inside the knob's left edge: for x, it starts at 85 - 72 = 13 and its
    // width of 74 reaches 87.
    box.setBounds (r.x - 72, r.y + 15, 74, 26);
    box.setLookAndFeel (&editor.getWidgetLookAndFeel());
    box.setIndents (4, 0);
    box.setJustification (juce::Justification::centredLeft);
    box.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    box.setColour (juce::TextEditor::textColourId, editor.getWidgetTextColour());
    box.applyColourToAllText (editor.getWidgetTextColour());
    box.setParameter (&processor, r.param);
    box.applyFontToAllText (editor.getWidgetFont());
    // Starts at 1 because JUCE treats 0 as no explicit order.
    box.setExplicitFocusOrder (row + 1);
    addAndMakeVisible (box);
}

//==============================================================================
KvParameter* DirectComp::getPolarParameter (int index) const
{
    // With slot index 2 selected, base is 64, so index 65 gives 1, the elevation. Offsets other
    // than 0 and 1 give the distance, which keeps the lookup inside the array.
    const int k = index - base;
    return polarParams[(size_t) (k == 0 ? 0 : k == 1 ? 1 : 2)].get();
}

void DirectComp::setCoordinateBase (int b)
{
    base = b;
    for (int i = 0; i < 3; ++i)
    {
        coordKnobs[(size_t) i]->setParameter (&processor, b + i);
        coordBoxes[(size_t) i]->setParameter (&processor, b + i);
    }
    // The remembered angles belong to the position shown before; if kept, they would appear at a
    // new position that lies at a pole or the origin.
    lastAzimuth = lastElevation = 0.0f;
    if (polar)
    {
        updatePolarFromXyz();
        refreshCoordinateWidgets();
    }
}

void DirectComp::setPolar (bool flag)
{
    // Converted only on entering the polar form; while it is already shown, the values stay as
    // typed.
    if (! polar && flag)
        updatePolarFromXyz();
    polar = flag;
    refreshCoordinateWidgets();
}

void DirectComp::refreshCoordinateWidgets()
{
    for (int i = 0; i < 3; ++i)
    {
        CoordSlider& k = *coordKnobs[(size_t) i];
        // The double-click default belongs to the parameter, which changes with the form. The knob
        // is then set silently, or sliderValueChanged would write the value back.
        k.updateDoubleClickDefault();
        if (auto* p = k.getParameter())
            k.setValue (p->getValue(), juce::dontSendNotification);
        coordBoxes[(size_t) i]->refreshFromParameter();
    }
}

void DirectComp::updatePolarFromXyz()
{
    // Azimuth is 0 along +y and grows towards +x, hence atan2 (x, y). For x = 1, y = 1, z = 0 the
    // result is azimuth 45, elevation 0 and distance about 1.41.
    const float x = processor.getParamValue (base);
    const float y = processor.getParamValue (base + 1);
    const float z = processor.getParamValue (base + 2);
    // Multiplied by 180 in single precision, divided by pi in double, rounded to single.
    float az = (float) ((double) (std::atan2 (x, y) * 180.0f) / pi);
    float el = (float) ((double) (std::atan2 (z, std::sqrt (x * x + y * y)) * 180.0f) / pi);
    const float r = std::sqrt (x * x + y * y + z * z);
    if ((double) el >= 89.9 || (double) el <= -89.9)
        az = lastAzimuth; // undefined at the poles
    // At the origin neither angle can be derived, so both keep what was last set in polar form, or
    // 0 after a change of base.
    if (r < 0.001f)
    {
        az = lastAzimuth;
        el = lastElevation;
    }
    // Into the descriptors directly, without their callback; their parameters read what is published.
    descriptors[0].value.store (juce::jlimit (-180.0f, 180.0f, az));
    descriptors[1].value.store (juce::jlimit (-90.0f, 90.0f, el));
    // A position beyond 100 is shown as 100; x, y and z themselves are not changed here.
    descriptors[2].value.store (juce::jlimit (0.0f, 100.0f, r));
    for (auto& d : descriptors)
        d.publishNormalized();
}

void DirectComp::polarChanged (FxUIParam*, void* context)
{
    static_cast<DirectComp*> (context)->applyPolarToXyz();
}

void DirectComp::applyPolarToXyz()
{
    const float az = descriptors[0].getValue();
    const float el = descriptors[1].getValue();
    const float r = descriptors[2].getValue();
    // Remembered before the writes: at distance 0 or elevation 90, x, y and z no longer hold the
    // azimuth, and updatePolarFromXyz takes it from here.
    lastAzimuth = az;
    lastElevation = el;
    const float a = radians (az), e = radians (el);
    // Azimuth 90, elevation 30 and distance 10 give, rounded, X = 8.66, Y = 0 and Z = 5.
    const float X = r * std::cos (e) * std::sin (a);
    const float Y = r * std::cos (e) * std::cos (a);
    const float Z = r * std::sin (e);
    // The writes come back through parameterChanged; the polar values stay as typed.
    const juce::ScopedValueSetter<bool> writing (writingPolar, true);
    // These are three separate writes: without the flag, the first would make parameterChanged
    // derive angles from the new x with the old y and z.
    processor.setParamValueNotifyingHost (base, X);
    processor.setParamValueNotifyingHost (base + 1, Y);
    processor.setParamValueNotifyingHost (base + 2, Z);
}

void DirectComp::setWidgetTooltip (int pair, const juce::String& sentence)
{
    KvImageKnob* knob = pair < 3 ? coordKnobs[(size_t) pair].get() : widthKnob.get();
    KvTextEditor* box = pair < 3 ? coordBoxes[(size_t) pair].get() : widthBox.get();
    Sv7Panel::setKnobTooltip (knob, box, sentence);
}

void DirectComp::updateTooltips()
{
    const bool p = processor.getIsPolar();
    for (int i = 0; i < 3; ++i)
        setWidgetTooltip (i, p ? polarTips[i] : cartesianTips[i]);
    setWidgetTooltip (3, widthTip);
}

void DirectComp::parameterChanged (int index)
{
    if (index >= base && index <= base + 2)
    {
        if (polar)
        {
            // One coordinate can alter all three polar values, so all three widgets are refreshed,
            // not just the one at index.
            if (! writingPolar)
                updatePolarFromXyz();
            refreshCoordinateWidgets();
        }
        else
        {
            CoordSlider& k = *coordKnobs[(size_t) (index - base)];
            k.refreshFromParameter();
            coordBoxes[(size_t) (index - base)]->refreshFromParameter();
        }
    }
    if (index == Sv7Params::width)
    {
        widthKnob->setValue (processor.getParamNormalized (index), juce::dontSendNotification);
        widthBox->refreshFromParameter();
    }
    if (index == Sv7Params::directEnable)
        buttons[0]->setToggleState (processor.getParamValue (index) != 0.0f, juce::dontSendNotification);
}

KvPresetMgr* DirectComp::currentPresetList() const
{
    // A negative slot means the direct sound, here and in showSelectedSlot.
    const int s = editor.getSelectedSlot();
    return s < 0 ? editor.getDirectPresetMgr() : editor.getSlotPresetMgr (s);
}

void DirectComp::refreshPresetName()
{
    if (presetBox->getList() != currentPresetList())
        presetBox->setList (currentPresetList());
    presetBox->updateText();
}

//==============================================================================
int DirectComp::coordinateIndex (juce::Slider* slider) const
{
    for (int i = 0; i < 3; ++i)
        if (slider == coordKnobs[(size_t) i].get())
            return i;
    // The width knob ends here, so its drags do not hold back a change of form or slot.
    return -1;
}

void DirectComp::sliderDragStarted (juce::Slider* slider)
{
    if (coordinateIndex (slider) >= 0)
        coordinateDrag = true;
    if (polar && coordinateIndex (slider) >= 0)
    {
        // Turning one polar knob can write x, y and z, so all three gestures open before the first
        // write; the width and the Cartesian knobs take the common path.
        for (int i = 0; i < 3; ++i)
            processor.addGestureParam (base + i);
        processor.beginGestures();
        return;
    }
    Sv7Panel::knobDragStarted (processor, slider);
}

void DirectComp::sliderValueChanged (juce::Slider* slider)
{
    const int c = coordinateIndex (slider);
    if (polar && c >= 0)
    {
        // This leads to polarChanged, which writes x, y and z. The editor is then told of all
        // three, though only one knob moved.
        polarParams[(size_t) c]->setValue ((float) slider->getValue());
        for (int i = 0; i < 3; ++i)
            editor.parameterChanged (base + i);
        return;
    }
    Sv7Panel::knobValueChanged (editor, slider);
}

void DirectComp::sliderDragEnded (juce::Slider*)
{
    // The gestures end while base still names the dragged parameters; only then may a waiting form
    // or slot be shown. Both flags can be set during one drag, and then both changes are carried
    // out.
    processor.endGestures();
    coordinateDrag = false;
    if (formPending)
    {
        formPending = false;
        showForm();
    }
    if (selectionPending)
    {
        selectionPending = false;
        showSelectedSlot();
    }
}

void DirectComp::buttonClicked (juce::Button* button)
{
    const int row = buttons.indexOf (static_cast<KvImageButton*> (button));
    if (row == 0)
        Sv7Panel::writeSwitch (processor, Sv7Params::directEnable, button);
    else if (row == 1)
        presetBox->selectPreviousPreset();
    else if (row == 2)
        presetBox->selectNextPreset();
}

void DirectComp::editorSettingChanged (juce::String key)
{
    if (key == "isMetric")
    {
        const bool metric = processor.getIsMetric();
        // The unit alters how a distance is written, not its value, so the boxes are refreshed and
        // the knobs stay.
        distDisplay.setMetres (metric);
        for (auto& box : coordBoxes)
            box->refreshFromParameter();
    }
    else if (key == "isPolar")
    {
        // An undo, redo or A/B switch may change the form mid-drag: the drag's gestures are of
        // its own form's parameters, so it writes in that form to the end, and the panel takes
        // the new one once it ends.
        if (coordinateDrag)
            formPending = true;
        else
            showForm();
    }
    else if (key == "selectedSlot")
    {
        // A coordinate drag keeps its parameters and its gesture to the end; the panel moves to
        // the new selection once it ends.
        if (coordinateDrag)
            selectionPending = true;
        else
            showSelectedSlot();
    }
    else if (key == "KnobDragMode")
    {
        for (auto& k : coordKnobs)
            editor.applyKnobDragMode (*k);
        editor.applyKnobDragMode (*widthKnob);
    }
}

void DirectComp::showSelectedSlot()
{
    const int s = editor.getSelectedSlot();
    if (s < 0)
    {
        setCoordinateBase (0);
        heading.setText ("Direct", juce::dontSendNotification);
    }
    else
    {
        // Slots lie four parameters apart from 56: slot 0 uses 56 to 58 and slot 1 uses 60 to 62.
        // The heading counts from 1.
        setCoordinateBase (4 * s + 56);
        heading.setText (juce::String::formatted ("Slot %d", s + 1), juce::dontSendNotification);
    }
    presetBox->setList (currentPresetList());
    presetBox->updateText();
}

void DirectComp::showForm()
{
    const bool p = processor.getIsPolar();
    // Leaving the polar form needs no conversion, because its edits are written to x, y and z as
    // they happen. polar is set before the refresh, as the widgets pick their parameter by it.
    if (! polar && p)
        updatePolarFromXyz();
    polar = p;
    refreshCoordinateWidgets();
    updateTooltips();
}

void DirectComp::mouseDown (const juce::MouseEvent&)
{
    editor.exitFocusMode();
}
