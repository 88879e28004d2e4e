/*
 * A click here does not update the buttons itself: it writes the processor and broadcasts a key
 * through the editor, and editorSettingChanged then reads the processor back to refresh the
 * widgets. Anything else that sends the same key ends in the same refresh. The row tables place
 * the buttons, and a button's index in its table is the number the click handlers work with. Both
 * controls must be destroyed before the editor, since their destructors call it.
 */
#include "ViewControls.h"

#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7Processor.h"

#include <cmath>

namespace
{
struct ButtonRow
{
    int strip;
    int x, y, w, h;
    const char* info;
};

// Row order is the view number: a click on row k selects view k, and buttonClicked tests for 3,
// the 3-D row. Each button is 42 wide but starts 41 after the last, so neighbours share one pixel.
const ButtonRow viewRows[] = {
    { Sv7Layout::stripTop, 0, 0, 42, 26, "View from top." },
    { Sv7Layout::stripSide, 41, 0, 42, 26, "View from right side." },
    { Sv7Layout::stripRear, 82, 0, 42, 26, "View from rear." },
    { Sv7Layout::stripSwitch3d, 123, 0, 42, 26, "View 3D perspective." },
};

// Minus must stay at index 0: the click handler steps down for 0 and up otherwise, and
// editorSettingChanged disables the two by index.
const ButtonRow zoomRows[] = {
    { Sv7Layout::stripMinus, 0, 0, 26, 26, "Zoom out." },
    { Sv7Layout::stripPlus, 138, 0, 26, 26, "Zoom in." },
};

template <size_t N>
void addButtons (juce::Component& owner, juce::Button::Listener* listener, Sv7Editor& editor,
                 juce::OwnedArray<KvImageButton>& out, const ButtonRow (&rows)[N])
{
    for (const ButtonRow& row : rows)
    {
        auto* b = out.add (new KvImageButton ({}));
        b->setStripImage (editor.getImageStrip (row.strip));
        b->setBounds (row.x, row.y, row.w, row.h);
        b->setClickingTogglesState (false);
        b->setImageAlignment (0);
        b->addListener (listener);
        b->setInfoText (row.info);
        owner.addAndMakeVisible (b);
    }
}

/** One undoable edit around a view change (none when no preset manager exists). */
struct ViewEdit
{
    // The pointer is fetched once, so beginEdit and endEdit reach the same object, and the
    // destructor closes the edit however the scope is left.
    explicit ViewEdit (KvProcessor& p) : edit (p.getParamEditIFace())
    {
        if (edit != nullptr)
            edit->beginEdit (true);
    }
    ~ViewEdit()
    {
        if (edit != nullptr)
            edit->endEdit();
    }
    ParamEditIFace* edit;
};
} // namespace

ViewControl::ViewControl (Sv7Editor& e) : editor (e), processor (e.getSv7Processor())
{
    addButtons (*this, this, editor, buttons, viewRows);
    editor.addListener (this);
}

ViewControl::~ViewControl()
{
    editor.removeListener (this);
}

void ViewControl::paint (juce::Graphics& g)
{
    // At the image's own pixel size, behind the buttons.
    if (const KvImageStrip* s = editor.getImageStrip (Sv7Layout::stripViewSwitchBack); s != nullptr && s->isValid())
        g.drawImageAt (s->image, 2, 1);
}

void ViewControl::selectView (int view, bool sequencerOnly)
{
    if (sequencerOnly)
        processor.setSeqView (view);
    else
        processor.setViewTab (view);
    editor.sendSettingChanged ("viewTab");
}

void ViewControl::buttonClicked (juce::Button* button)
{
    const int k = buttons.indexOf (static_cast<KvImageButton*> (button));
    if (k < 0)
        return;
    const ViewEdit edit (processor);
    const auto mods = static_cast<KvImageButton*> (button)->getLastModifiers();
    const bool modified = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
    // With the 3-D tab active, a click with Shift, Ctrl or Alt sets only the sequencer's view:
    // Shift on the second button calls setSeqView (1) and not setViewTab.
    selectView (k, modified && processor.getViewTab() == 3);
}

void ViewControl::editorSettingChanged (juce::String key)
{
    if (key != "viewTab")
        return;
    const int view = processor.getViewTab();
    for (int k = 0; k < buttons.size(); ++k)
        buttons[k]->setToggleState (view == k, juce::dontSendNotification);
}

//==============================================================================
ZoomControl::ZoomControl (Sv7Editor& e) : editor (e), processor (e.getSv7Processor())
{
    slider = std::make_unique<KvImageSlider>();
    slider->horizontal = true;
    slider->jumpToClick = true;
    slider->setStripImage (editor.getImageStrip (Sv7Layout::stripSliderCap));
    slider->backgroundStrip = editor.getImageStrip (Sv7Layout::stripSliderBack);
    slider->backgroundPosition = { 11, 10 };
    slider->fillStrip = editor.getImageStrip (Sv7Layout::stripSliderFill);
    slider->fillPosition = { 11, 10 };
    slider->setInfoText ("Slide to set zoom factor.");
    slider->setBounds (18, 1, 128, 30);
    addAndMakeVisible (*slider);
    slider->addListener (this);
    addButtons (*this, this, editor, buttons, zoomRows);
    editor.addListener (this);
}

ZoomControl::~ZoomControl()
{
    editor.removeListener (this);
}

void ZoomControl::paint (juce::Graphics& g)
{
    if (const KvImageStrip* s = editor.getImageStrip (Sv7Layout::stripSliderScale); s != nullptr)
        s->drawFrame (g, 0, { 30, 3, s->getWidth(), s->getHeight() });
}

void ZoomControl::setZoom (int step)
{
    // Callers may go one step too far: plus at step 5 asks for 6 and gets 5.
    processor.setPanZoom (juce::jlimit (0, 5, step));
    editor.sendSettingChanged ("panZoom");
}

void ZoomControl::buttonClicked (juce::Button* button)
{
    const int k = buttons.indexOf (static_cast<KvImageButton*> (button));
    if (k < 0)
        return;
    const ViewEdit edit (processor);
    setZoom (processor.getPanZoom() + (k == 0 ? -1 : 1));
}

void ZoomControl::imageSliderDragStarted (KvImageSlider*)
{
    // The edit stays open until imageSliderDragEnded, so the steps crossed in one drag share one
    // edit; the two calls must stay paired.
    if (auto* edit = processor.getParamEditIFace())
        edit->beginEdit (true);
    dragging = true;
}

void ZoomControl::imageSliderValueChanged (KvImageSlider* s)
{
    // A slider value of 0.37 gives 1.85, hence step 2. Positions that round to the current step
    // write nothing, so small movements send no broadcasts.
    const int step = (int) std::lround (5.0f * s->getValue());
    if (step != processor.getPanZoom())
        setZoom (step);
}

void ZoomControl::imageSliderDragEnded (KvImageSlider*)
{
    // Cleared first, or the refresh below would leave the slider where it was let go; this way it
    // snaps to its step, such as 0.37 to 0.4.
    dragging = false;
    editorSettingChanged ("panZoom");
    if (auto* edit = processor.getParamEditIFace())
        edit->endEdit();
}

void ZoomControl::editorSettingChanged (juce::String key)
{
    if (key != "panZoom")
        return;
    const int step = processor.getPanZoom();
    if (! dragging)
        slider->setValue ((float) step / 5.0f);
    buttons[0]->setEnabled (step > 0);
    buttons[1]->setEnabled (step < 5);
}
