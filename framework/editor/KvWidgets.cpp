/*
 * Moves values between host parameters and the widgets showing them, and picks the image frame for
 * each widget state. refreshFromParameter pulls the normalised value into a slider without telling
 * listeners; a user's drag changes the slider's own value and reaches the owner through listener
 * calls. Bindings are kept as processor and index, and the parameter is looked up on each use. The
 * strip has to be set before layout and painting, because its sizes and frame count decide the
 * track length, the hit area and the frame drawn.
 */
#include "KvWidgets.h"

#include "FxUIParam.h"
#include "KvParameter.h"
#include "KvProcessor.h"

#include <algorithm>
#include <cmath>

bool kvIsDisabled (const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isEnabled())
            return true;
    return false;
}

void kvWriteParamWithGesture (KvProcessor* processor, int index, float normalized)
{
    if (processor == nullptr || processor->getHostParameter (index) == nullptr)
        return;
    // With a gesture already open the write joins it. Opening a second one here would also close
    // it at the end, while the outer edit is still going on.
    if (processor->isGestureOpen())
    {
        processor->setParamNormalizedNotifyingHost (index, normalized);
        return;
    }
    // The parameter is registered before the gesture begins, and the value is written between
    // begin and end.
    processor->addGestureParam (index);
    processor->beginGestures();
    processor->setParamNormalizedNotifyingHost (index, normalized);
    processor->endGestures();
}

juce::AudioProcessorParameter* KvParamWidget::getParameter() const
{
    if (processor == nullptr || paramIndex < 0)
        return nullptr;
    return processor->getHostParameter (paramIndex);
}

//==============================================================================
void KvClickWidget::addListener (Listener* l)
{
    // Null and repeated listeners are dropped, so each listener is called once per press.
    if (l != nullptr && std::find (clickListeners.begin(), clickListeners.end(), l) == clickListeners.end())
        clickListeners.push_back (l);
}

void KvClickWidget::removeListener (Listener* l)
{
    clickListeners.erase (std::remove (clickListeners.begin(), clickListeners.end(), l), clickListeners.end());
}

void KvClickWidget::sendClick (juce::Component* component)
{
    // Runs from the last entry to the first, so a listener may remove itself during its call: only
    // entries already called move down. One added during the call goes to the end and waits for
    // the next press.
    for (int i = (int) clickListeners.size() - 1; i >= 0; --i)
        clickListeners[(size_t) i]->widgetClicked (component);
}

//==============================================================================
KvSlider::KvSlider (const juce::String& name) : juce::Slider (name)
{
}

void KvSlider::setParameter (KvProcessor* p, int index)
{
    if (dragUnderway)
    {
        // The last request wins, compared with the current binding. Going from index 3 to 5 and
        // back to 3 within one drag leaves nothing pending.
        rebindPending = p != processor || index != paramIndex;
        pendingProcessor = p;
        pendingIndex = index;
        return;
    }
    rebindPending = false;
    // The binding comes first, since the two calls after it find their parameter through it.
    KvParamWidget::setParameter (p, index);
    updateDoubleClickDefault();
    refreshFromParameter();
}

void KvSlider::startedDragging()
{
    dragUnderway = true;
}

void KvSlider::stoppedDragging()
{
    // Before the listeners hear of the end: they see the slider as it stays.
    dragUnderway = false;
    // dragUnderway is already false, so setParameter binds at once instead of queueing again. From
    // here getParamIndex gives the new index, so a drag-end listener can't use it to find the
    // parameter the drag wrote.
    if (rebindPending)
        setParameter (pendingProcessor, pendingIndex);
}

void KvSlider::updateDoubleClickDefault()
{
    // The slider works in normalised values, so a KvParameter's plain default is converted first.
    // Other host parameters already give a normalised default, and an unbound slider has its
    // double-click reset switched off.
    if (auto* p = dynamic_cast<KvParameter*> (getParameter()))
        setDoubleClickReturnValue (true, p->toNormalized (p->getDefaultPlain()), juce::ModifierKeys::noModifiers);
    else if (auto* q = getParameter())
        setDoubleClickReturnValue (true, q->getDefaultValue(), juce::ModifierKeys::noModifiers);
    else
        setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
}

void KvSlider::refreshFromParameter()
{
    // The lock is held for both the lookup and the read. The value is set without notification, so
    // a refresh doesn't come back to the listeners as a user edit.
    const KvProcessor::EffectLock hold (processor);
    if (auto* p = getParameter())
        setValue (p->getValue(), juce::dontSendNotification);
}

double KvSlider::getValueFromText (const juce::String& text)
{
    // Any host parameter can parse the text, but getTextFromValue needs a KvParameter for text
    // with a unit and otherwise falls back to the plain JUCE number.
    if (auto* p = getParameter())
        return p->getValueForText (text);
    return juce::Slider::getValueFromText (text);
}

juce::String KvSlider::getTextFromValue (double value)
{
    if (auto* p = dynamic_cast<KvParameter*> (getParameter()))
        return p->getTextWithUnit ((float) value);
    return juce::Slider::getTextFromValue (value);
}

void KvSlider::mouseDown (const juce::MouseEvent& e)
{
    // Listeners are told before JUCE starts the drag. If one of them rebinds the slider now,
    // dragUnderway is still false and the new parameter is the one this drag moves.
    sendClick (this);
    juce::Slider::mouseDown (e);
}

//==============================================================================
KvImageKnob::KvImageKnob (const juce::String& name) : KvSlider (name)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

void KvImageKnob::setStripImage (KvImageStrip* s)
{
    strip = s;
    repaint();
}

void KvImageKnob::mouseEnter (const juce::MouseEvent& e)
{
    mouseOver = true;
    KvSlider::mouseEnter (e);
}

void KvImageKnob::mouseExit (const juce::MouseEvent& e)
{
    mouseOver = false;
    KvSlider::mouseExit (e);
}

void KvImageKnob::mouseDown (const juce::MouseEvent& e)
{
    // Set before the base call, so frameFor already gives the highlighted frame while the click
    // listeners run.
    dragging = true;
    KvSlider::mouseDown (e);
}

void KvImageKnob::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;
    KvSlider::mouseUp (e);
}

int KvImageKnob::frameFor (float p) const
{
    if (strip == nullptr)
        return -1;
    if (kvIsDisabled (*this))
        return 0;
    // n x p rounded, not (n - 1) x p: each frame covers a band of 1/n around k/n.
    const int n = highlightFrames ? strip->rows : strip->frameCount;
    // With n = 64, position 0.5 gives frame 32, and 1.0 gives 64, which the next line caps at 63.
    // A frameOffset of 1 starts the travel at frame 1 and leaves frame 0 to the disabled state.
    // The cap comes before the highlight shift, so hovering at 1.0 gives 63 + 64 = 127, still
    // within the second set.
    int k = (int) std::round ((double) n * (double) p) + frameOffset;
    k = std::min (k, n - 1);
    if (highlightFrames && (mouseOver || dragging))
        k += n;
    return k;
}

void KvImageKnob::paintKnob (juce::Graphics& g, int x, int y, int width, int height, float p)
{
    // A negative frame means there is no strip, so this check also guards the use of strip below.
    const int k = frameFor (p);
    if (k < 0)
        return;
    if (kvIsDisabled (*this))
        g.setOpacity (0.5f);
    strip->drawFrame (g, k, { x, y, width, height });
}

//==============================================================================
void KvImageSlider::addListener (Listener* l)
{
    // The class has no way to remove a listener, so a listener must live as long as the slider can
    // call it.
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void KvImageSlider::setStripImage (KvImageStrip* s)
{
    thumbStrip = s;
    if (s == nullptr)
        return;
    thumbFrameSize = { s->frameWidth, s->frameHeight };
    thumbSize = { s->getWidth(), s->getHeight() };
    // Hit size and centre are reset here, so setThumbHitSize and setThumbCentre have to follow
    // this call. The track isn't recomputed until resized runs, which needs thumbSize to be set by
    // then.
    thumbHitSize = thumbSize;
    thumbHalfSize = { thumbSize.x / 2, thumbSize.y / 2 };
}

void KvImageSlider::setValue (float v)
{
    v = juce::jlimit (0.0f, 1.0f, v);
    // position runs from the left or top end. When reversed, value 0.25 is stored as 0.75, and
    // getValue turns it back. Listeners aren't told of the change.
    position = reversed ? 1.0f - v : v;
    thumbOffset = (int) std::round ((float) trackLength * position);
    repaint();
}

void KvImageSlider::refreshFromParameter()
{
    const KvProcessor::EffectLock hold (processor);
    if (auto* p = getParameter())
        setValue (p->getValue());
}

void KvImageSlider::resized()
{
    if (horizontal)
    {
        trackOrigin = { thumbSize.x / 2, getHeight() / 2 };
        trackLength = getWidth() - thumbSize.x;
    }
    else
    {
        trackOrigin = { getWidth() / 2, thumbSize.y / 2 };
        trackLength = getHeight() - thumbSize.y;
    }
    // The value is unchanged, but setting it again recomputes thumbOffset for the new track
    // length.
    setValue (getValue());
}

juce::Point<int> KvImageSlider::thumbCentre() const
{
    return horizontal ? trackOrigin.translated (thumbOffset, 0) : trackOrigin.translated (0, thumbOffset);
}

void KvImageSlider::paint (juce::Graphics& g)
{
    if (backgroundStrip != nullptr)
        backgroundStrip->drawFrame (g, 0, { backgroundPosition.x, backgroundPosition.y, backgroundStrip->getWidth(),
                                            backgroundStrip->getHeight() });
    if (fillStrip != nullptr && fillStrip->isValid())
    {
        // Source rectangles are in image pixels and target ones in component units, scale being
        // the ratio. With W = 200, S = 2 and o = 30, the normal horizontal fill draws source
        // pixels 0 to 60 into 30 units. The reversed one draws the other 140 pixels into 70 units,
        // starting at 30.
        const int W = fillStrip->frameWidth, H = fillStrip->frameHeight, S = juce::jmax (1, fillStrip->scale);
        const int o = thumbOffset;
        const int fx = fillPosition.x, fy = fillPosition.y;
        const auto& img = fillStrip->image;
        if (horizontal && ! reversed)
            g.drawImage (img, fx, fy, o, H / S, 0, 0, o * S, H);
        else if (horizontal)
            g.drawImage (img, fx + o, fy, W / S - o, H / S, o * S, 0, W - o * S, H);
        else if (! reversed)
            g.drawImage (img, fx, fy, W / S, o, 0, 0, W, o * S);
        else
            g.drawImage (img, fx, fy + o, W / S, H / S - o, 0, o * S, W, H - o * S);
    }
    if (thumbStrip != nullptr)
    {
        g.setOpacity (thumbOpacity);
        const auto c = thumbCentre();
        thumbStrip->drawFrame (g, thumbFrame, { c.x - thumbHalfSize.x, c.y - thumbHalfSize.y, thumbSize.x, thumbSize.y });
    }
}

void KvImageSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! interactive)
        return;
    if (jumpToClick)
    {
        // Anchoring at the thumb's centre makes the distance to the pointer count as drag. On a
        // 100 unit track at 0.5, a press 20 units further on moves the thumb to 0.7 at once.
        dragAnchor = thumbCentre();
        dragStartPosition = position;
        dragging = true;
        notifyDragStarted();
        mouseDrag (e);
        return;
    }
    const auto pt = e.getPosition();
    const auto c = thumbCentre();
    const juce::Rectangle<int> hit (c.x - thumbHitSize.x / 2, c.y - thumbHitSize.y / 2, thumbHitSize.x, thumbHitSize.y);
    if (! hit.contains (pt))
        return;
    // Anchoring at the pointer keeps the thumb still when it is gripped off its centre.
    dragAnchor = pt;
    dragStartPosition = position;
    dragging = true;
    notifyDragStarted();
}

void KvImageSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const auto pt = e.getPosition();
    const bool fine = e.mods.isShiftDown() || e.mods.isCommandDown() || e.mods.isCtrlDown() || e.mods.isRightButtonDown();
    // A change of speed starts a new anchor. Without it, a 100 unit drag on a 200 unit track would
    // fall from 0.5 to 0.05 the moment the fine factor of 0.1 applied to the whole distance.
    if (fine != fineAtAnchor)
    {
        dragAnchor = pt;
        dragStartPosition = position;
        fineAtAnchor = fine;
    }
    const int delta = horizontal ? pt.x - dragAnchor.x : pt.y - dragAnchor.y;
    if (trackLength > 0)
        position = juce::jlimit (0.0f, 1.0f,
                                 dragStartPosition + (float) delta * (fine ? 0.1f : 1.0f) / (float) trackLength);
    thumbOffset = (int) std::round ((float) trackLength * position);
    notifyValueChanged();
    repaint();
}

void KvImageSlider::mouseUp (const juce::MouseEvent&)
{
    // A press that missed the thumb started no drag, so no end is sent for it.
    if (! dragging)
        return;
    dragging = false;
    notifyDragEnded();
}

void KvImageSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! interactive || ! doubleClickEnabled)
        return;
    // setValue is silent, so the listeners are told separately. This method sends a value change
    // without a drag start or end around it.
    setValue (doubleClickValue);
    notifyValueChanged();
}

void KvImageSlider::notifyValueChanged()
{
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
        listeners[(size_t) i]->imageSliderValueChanged (this);
}

void KvImageSlider::notifyDragStarted()
{
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
        listeners[(size_t) i]->imageSliderDragStarted (this);
}

void KvImageSlider::notifyDragEnded()
{
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
        listeners[(size_t) i]->imageSliderDragEnded (this);
}

//==============================================================================
KvImageButton::KvImageButton (const juce::String& name) : juce::Button (name)
{
    setWantsKeyboardFocus (false);
}

void KvImageButton::setStripImage (KvImageStrip* s)
{
    strip = s;
    if (s != nullptr)
    {
        // Entries 0 to 3 are the off state as normal, highlighted, pressed and disabled; 4 to 7
        // are the same with the toggle on. The toggle layout uses frames 0 and 1 for off and off
        // pressed, 2 and 3 for on and on pressed.
        static const int two[8] = { 0, 0, 1, 0, 1, 1, 1, 1 };
        static const int fourToggle[8] = { 0, 0, 1, 0, 2, 2, 3, 2 };
        static const int four[8] = { 0, 1, 2, 3, 0, 0, 0, 0 };
        static const int eight[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
        const int* table = nullptr;
        if (s->frameCount == 2)
            table = two;
        else if (s->frameCount == 4)
            table = toggleLayout ? fourToggle : four;
        else if (s->frameCount == 8)
            table = eight;
        // Other frame counts keep the current mapping. A known count overwrites it, so
        // useToggleLayout must come before this call, and reverseFrames, setOnFrames and
        // setAllFrames after it.
        if (table != nullptr)
            std::copy (table, table + 8, stateFrames);
    }
    repaint();
}

void KvImageButton::reverseFrames (int n)
{
    // Mirrors each entry within n frames: with n = 4, frame 0 becomes 3 and 1 becomes 2. A second
    // call with the same n restores the mapping.
    for (int& e : stateFrames)
        e = n - e - 1;
}

void KvImageButton::setOnFrames (int f)
{
    for (int i = 4; i < 8; ++i)
        stateFrames[i] = f;
}

void KvImageButton::setAllFrames (int f)
{
    for (int& e : stateFrames)
        e = f;
}

int KvImageButton::frameFor (bool highlighted, bool down) const
{
    int state = 0;
    // Disabled wins over pressed, and pressed over highlighted. Pressed with the toggle on reads
    // entry 2 + 4 = 6, which is frame 3 in the four-frame toggle layout.
    if (kvIsDisabled (*this))
        state = disabledShowsNormal ? 0 : 3;
    else if (down)
        state = 2;
    else if (highlighted)
        state = 1;
    return stateFrames[state + (getToggleState() ? 4 : 0)];
}

void KvImageButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (strip == nullptr)
        return;
    const int frame = frameFor (highlighted, down);
    juce::Rectangle<int> d = getLocalBounds();
    // 1 puts the image at the right edge and 2 at the left, both at the strip's own width. Other
    // values stretch it over the whole button.
    if (imageAlignment == 1)
        d = { getWidth() - strip->getWidth(), 0, strip->getWidth(), getHeight() };
    else if (imageAlignment == 2)
        d = { 0, 0, strip->getWidth(), getHeight() };
    strip->drawFrame (g, frame, d);
}

void KvImageButton::mouseDown (const juce::MouseEvent& e)
{
    // Stored before the listeners run, because neither widgetClicked nor a JUCE button click
    // passes the modifiers on.
    lastModifiers = e.mods;
    sendClick (this);
    juce::Button::mouseDown (e);
}
