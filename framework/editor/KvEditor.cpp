/*
 * Ties one editor window to its processor: it passes setting changes to the registered listeners,
 * writes parameters, scales and sizes the window, and keeps the image strips and named state.
 * Editors share one reference counted tooltip window. A watcher listens to the mouse across the
 * whole editor and remembers the pressed component, so that a parameter gesture left open by a
 * deleted control or a vanished window is still ended. The destructor takes these ties apart in a
 * fixed order, ending any drag while the processor can still be told.
 */
#include "KvEditor.h"

#include "FxUIParam.h"
#include "KvInfoBar.h"
#include "KvLabelPopupCtl.h"
#include "KvLog.h"
#include "KvModalWindow.h"
#include "KvParameter.h"
#include "KvPrefsDialog.h"
#include "KvProcessor.h"
#include "KvProductIdentity.h"
#include "KvTextEditor.h"
#include "KvWidgets.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
const char* const tag = "KvEditor";

/** One tooltip window for every editor of the module, reference counted under a spin lock. */
struct SharedTooltip
{
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    int count = 0;
    juce::TooltipWindow* window = nullptr;

    // Spins for the first 20 failed attempts and then yields its time slice between attempts. The
    // lock is not recursive, so nothing called while it is held may ask for the tooltip window
    // again.
    void lock()
    {
        for (int tries = 0; busy.test_and_set (std::memory_order_acquire); ++tries)
            if (tries >= 20)
                std::this_thread::yield();
    }
    void unlock() { busy.clear (std::memory_order_release); }
};

SharedTooltip& sharedTooltip()
{
    static SharedTooltip holder;
    return holder;
}

// The first editor creates the window and later ones only raise the count; each call needs one
// matching releaseTooltipWindow.
juce::TooltipWindow* acquireTooltipWindow()
{
    auto& h = sharedTooltip();
    h.lock();
    if (h.count++ == 0)
        h.window = new juce::TooltipWindow();
    auto* w = h.window;
    h.unlock();
    return w;
}

void releaseTooltipWindow()
{
    auto& h = sharedTooltip();
    h.lock();
    juce::TooltipWindow* doomed = nullptr;
    if (h.count > 0 && --h.count == 0)
    {
        // The pointer is taken out under the lock and deleted after it is released, so the
        // window's destructor does not run while others spin. With two editors open, closing one
        // lowers the count to 1 and keeps the window.
        doomed = h.window;
        h.window = nullptr;
    }
    h.unlock();
    delete doomed;
}

// An editor that is not on screen yet has no display of its own, so the primary one stands in. The
// result is empty when there is no display at all.
juce::Rectangle<int> userAreaFromDesktop (const juce::Component& c)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* found = nullptr;
    if (c.isShowing())
        found = displays.getDisplayForRect (c.getScreenBounds());
    if (found == nullptr)
        found = displays.getPrimaryDisplay();
    return found != nullptr ? found->userArea : juce::Rectangle<int>();
}

KvEditor::DisplayAreaSource displayAreaSource = userAreaFromDesktop;

/** A drag in another window that is still shown: the button held is that drag's. */
bool anotherWindowDrags (const juce::Component& editor)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
        if (auto* source = desktop.getDraggingMouseSource (i))
            if (auto* c = source->getComponentUnderMouse())
                if (c != &editor && ! editor.isParentOf (c) && c->isShowing())
                    return true;
    return false;
}
} // namespace

KvEditor::KvEditor (KvProcessor& p) : juce::AudioProcessorEditor (p), processor (&p)
{
    tooltipWindow = acquireTooltipWindow();
    if (logGetLevel() > 2)
    {
        logInfo (tag, "KvEditor constructor");
        const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
        for (int i = 0; i < displays.size(); ++i)
        {
            const auto& d = displays.getReference (i);
            logInfo (tag, "display %d isMain %d w %d h %d scale %g DPI %g", i, (int) d.isMain, d.totalArea.getWidth(),
                     d.totalArea.getHeight(), d.scale, d.dpi);
        }
        logInfo (tag, "globalScaleFactor %g", (double) juce::Desktop::getInstance().getGlobalScaleFactor());
    }
    // The window is shared, so this delay applies to the tooltips of all open editors.
    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears (0);
    // Keyboard focus stays among the editor's own widgets, in their layout order, and its
    // traverser gives none of them the focus when the window opens.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    processor->getChangeBroadcaster().addChangeListener (this);
    // The flag makes the watcher hear the presses of all nested children too, not just those on
    // the editor's own background.
    addMouseListener (&pressWatch, true);
    addComponentListener (&pressWatch);
}

KvEditor::~KvEditor()
{
    if (logGetLevel() > 2)
        logInfo (tag, "~KvEditor");
    // The dialog's model was given a reference to this editor, so the dialog goes before anything
    // it might use. If it has closed already the pointer is null and the delete does nothing.
    delete preferencesWindow.getComponent();
    // The product's widgets and views are gone: a drag in progress ends here.
    removeMouseListener (&pressWatch);
    removeComponentListener (&pressWatch);
    // The first call acts only while a button is held. The two after it cover what can remain
    // without one: a component still being watched, and a gesture opened by something other than a
    // press.
    pressWatch.endUnreleasedPress();
    pressWatch.release();
    endOpenGesture();
    processor->getChangeBroadcaster().removeChangeListener (this);
    namedState.clear();
    focusWidgets.clear();
    listeners.clear();
    releaseTooltipWindow();
    tooltipWindow = nullptr;
    while (imageStrips.size() > 0)
        imageStrips.removeLast();
}

juce::TooltipWindow* KvEditor::getSharedTooltipWindow()
{
    auto& h = sharedTooltip();
    h.lock();
    auto* w = h.window;
    h.unlock();
    return w;
}

// Null restores the desktop lookup. The source is shared by all editors of the module.
void KvEditor::setDisplayAreaSource (DisplayAreaSource source)
{
    displayAreaSource = source != nullptr ? source : userAreaFromDesktop;
}

//==============================================================================
void KvEditor::setParameterPlain (int index, float plain)
{
    if (index < 0 || index >= processor->getParameters().size())
        return;
    auto* p = dynamic_cast<KvParameter*> (processor->getHostParameter (index));
    if (p == nullptr)
        return;
    // Notifies the host without opening a gesture; the writeParam methods below are the ones that
    // wrap the change in one.
    p->setValueNotifyingHost (p->toNormalized (plain));
}

void KvEditor::setGlobalScaleFactor (int percent)
{
    const float s = (float) percent / 100.0f;
    auto& desktop = juce::Desktop::getInstance();
    const float current = desktop.getGlobalScaleFactor();
    const float diff = std::abs (s - current);
    const float eps = std::numeric_limits<float>::epsilon();
    // Compares within float rounding, relative to the larger value, so that choosing the current
    // scale again does not make the desktop rescale its windows.
    if (diff > std::max (std::abs (s), std::abs (current)) * eps && diff >= std::numeric_limits<float>::min())
        desktop.setGlobalScaleFactor (s);
    if (logGetLevel() > 2)
        logInfo (tag, "setGlobalScaleFactor %g", (double) s);
    applyUnscaledSize();
    // The old percentage must be saved before the next line overwrites it.
    previousInterfaceScale = processor->getInterfaceScale();
    processor->setInterfaceScale (percent);
}

void KvEditor::applyPreferences()
{
    logSetLevel (processor->getLogLevelPref());
    sendSettingChanged ("KnobDragMode");
    sendSettingChanged ("MeterUpdateMsec");
    repaint();
}

void KvEditor::showPreferences (bool showLogging)
{
    // Shared because the completion callback below keeps its own reference: the model has to
    // outlive this method and last until the dialog reports its result.
    auto model = std::make_shared<KvPrefsModel> (*this, showLogging);
    auto panel = std::make_unique<juce::PropertyPanel>();
    panel->setLookAndFeel (&getPropertyLookAndFeel());
    juce::Array<juce::PropertyComponent*> rows (model->rows);
    // The panel owns the property components once they are added, so the model gives up its
    // pointers to them.
    model->rows.clear();
    panel->addProperties (rows);
    auto* dialog = new KvPrefsDialog (std::move (panel));
    preferencesWindow = dialog;
    kvShowModalWindow (dialog, *this, [model] (int result) { model->finish (result); });
}

void KvEditor::setStateInt (const juce::String& key, int value)
{
    for (auto& entry : namedState)
        if (entry.first == key)
        {
            entry.second = value;
            return;
        }
    namedState.emplace_back (key, value);
}

// An unknown key gives -1, which a caller cannot tell from a stored -1.
int KvEditor::getStateInt (const juce::String& key)
{
    for (const auto& entry : namedState)
        if (entry.first == key)
            return entry.second;
    return -1;
}

//==============================================================================
std::unique_ptr<juce::ComponentTraverser> KvEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<KvKeyboardFocusTraverser>();
}

int KvEditor::getControlParameterIndex (juce::Component& component)
{
    // Tested first so that such a control reports no parameter even if it is a parameter widget as
    // well.
    if (dynamic_cast<KvLabelPopupCtl*> (&component) != nullptr)
        return -1;
    if (auto* w = dynamic_cast<KvParamWidget*> (&component))
    {
        if (logGetLevel() > 3)
            logDebug (tag, "getControlParameterIndex: KvParamWidget %d", w->getParamIndex());
        return w->getParamIndex();
    }
    return -1;
}

// Whatever the processor's broadcaster announces reaches the listeners as this one key.
void KvEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendSettingChanged ("PresetLoad");
}

//==============================================================================
void KvEditor::addListener (Listener* listener)
{
    // Refusing duplicates keeps each listener to one call per change, and lets a single
    // removeListener detach it completely.
    if (listener == nullptr || std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
        return;
    listeners.push_back (listener);
}

void KvEditor::removeListener (Listener* listener)
{
    auto it = std::find (listeners.begin(), listeners.end(), listener);
    if (it != listeners.end())
        listeners.erase (it);
}

void KvEditor::sendSettingChanged (const juce::String& key)
{
    // From the last added down to the first; the position is limited to the list's current
    // size before each call, so a listener removing itself disturbs nobody else.
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
    {
        // If the listener at index 4 of 5 removes three entries, two are left and the next index,
        // 3, drops to 1. Listeners added during the loop go to the end of the list, behind the
        // position.
        if (i >= (int) listeners.size())
            i = (int) listeners.size() - 1;
        if (i < 0)
            break;
        listeners[(size_t) i]->editorSettingChanged (key);
    }
}

//==============================================================================
void KvEditor::loadImageStrips (const KvImageTableRow* rows, int count)
{
    const char* product = processor->getProductInfo().productName;
    // Strips are appended, so the indexes for getImageStrip follow the order of the rows and
    // continue after strips added earlier.
    for (int i = 0; i < count; ++i)
    {
        auto* strip = new KvImageStrip();
        strip->load (getGuiFile (product, rows[i].fileName), rows[i].columns, rows[i].rows, rows[i].scale);
        imageStrips.add (strip);
    }
}

void KvEditor::addImageStrip (KvImageStrip* strip)
{
    imageStrips.add (strip);
}

KvImageStrip* KvEditor::getImageStrip (int index) const
{
    return juce::isPositiveAndBelow (index, imageStrips.size()) ? imageStrips[index] : nullptr;
}

bool KvEditor::loadNamedImage (const juce::String& name, juce::Image& out)
{
    return ::loadNamedImage (processor->getProductInfo().productName, name, out);
}

//==============================================================================
void KvEditor::setUnscaledSize (int width, int height)
{
    unscaledWidth = width;
    unscaledHeight = height;
    applyUnscaledSize();
}

// The size is given in unscaled units, because the desktop's global scale factor enlarges the
// window. It is applied again after each scale change, keeping the position.
void KvEditor::applyUnscaledSize()
{
    setBounds (getX(), getY(), unscaledWidth, unscaledHeight);
}

juce::Rectangle<int> KvEditor::getUserArea()
{
    return displayAreaSource (*this);
}

// The desktop reports its area in units already divided by the global scale; multiplying by the
// interface scale undoes that. An area 1280 wide at 150 percent comes out as 1920.
juce::Rectangle<int> KvEditor::getDisplayArea()
{
    const auto area = getUserArea();
    if (area.isEmpty())
        return {};
    const float f = (float) processor->getInterfaceScale() / 100.0f;
    return { 0, 0, (int) ((float) area.getWidth() * f), (int) ((float) area.getHeight() * f) };
}

// Checks a scale before it is applied. A width of 800 at 200 percent needs 1600, which fits an
// area of 1280 reported at the current 150 percent, since that makes 1920. An exact match does not
// count as fitting, nor does an unknown display.
bool KvEditor::fitsDisplay (int percent)
{
    const auto area = getUserArea();
    if (area.isEmpty())
        return false;
    const float f = (float) processor->getInterfaceScale() / 100.0f;
    return unscaledWidth * percent / 100 < (int) ((float) area.getWidth() * f)
           && unscaledHeight * percent / 100 < (int) ((float) area.getHeight() * f);
}

//==============================================================================
void KvEditor::enterFocusMode()
{
    // Listeners are told before any widget accepts the focus and while focusMode is still false.
    // Leaving the mode tells them after the widgets have stopped accepting it, with focusMode
    // still true.
    sendSettingChanged ("enterFocusMode");
    for (auto* c : focusWidgets)
        c->setWantsKeyboardFocus (true);
    focusMode = true;
}

void KvEditor::exitFocusMode()
{
    // The focus is given up first, so that no widget is left holding it once it stops wanting it.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
    for (auto* c : focusWidgets)
        c->setWantsKeyboardFocus (false);
    sendSettingChanged ("exitFocusMode");
    focusMode = false;
}

void KvEditor::showErrorMessage (const juce::String& text)
{
    if (auto* bar = getInfoBar())
    {
        bar->setColour (juce::Label::textColourId, juce::Colour (0xFFFF0000));
        bar->showMessage (text, 5000);
    }
}

void KvEditor::applyKnobDragMode (juce::Slider& s)
{
    static const juce::Slider::SliderStyle styles[] = { juce::Slider::Rotary, juce::Slider::RotaryHorizontalDrag,
                                                        juce::Slider::RotaryVerticalDrag,
                                                        juce::Slider::RotaryHorizontalVerticalDrag };
    // The mode is used as an index without a check, so it must lie between 0 and 3; a further mode
    // needs its own entry in the table.
    s.setSliderStyle (styles[processor->getKnobDragMode()]);
}

void KvEditor::writeParamPlainWithGesture (int index, float plain)
{
    auto* p = dynamic_cast<KvParameter*> (processor->getHostParameter (index));
    if (p != nullptr)
        writeParamNormalizedWithGesture (index, p->toNormalized (plain));
}

void KvEditor::writeParamNormalizedWithGesture (int index, float normalized)
{
    kvWriteParamWithGesture (processor, index, normalized);
}

// Does nothing when no gesture is open, so the several paths that end a drag can all call it.
void KvEditor::endOpenGesture()
{
    if (processor->isGestureOpen())
    {
        if (logGetLevel() > 2)
            logInfo (tag, "ending the gesture of a drag that did not finish");
        processor->endGestures();
    }
}

//==============================================================================
void KvEditor::PressWatch::mouseDown (const juce::MouseEvent& e)
{
    // Detaches from the component of an earlier press, so at most one is followed and none is
    // registered twice.
    release();
    held = true;
    pressed = e.eventComponent;
    // The editor itself is followed for as long as it lives.
    if (pressed != nullptr && pressed != &editor)
        pressed->addComponentListener (this);
}

void KvEditor::PressWatch::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release once every button is up.
    held = false;
    // A release reported by another component leaves the pressed one followed until the next
    // press, its deletion or the editor's end.
    if (e.eventComponent == pressed)
        release();
}

void KvEditor::PressWatch::componentParentHierarchyChanged (juce::Component& c)
{
    // Having no peer means the editor is no longer in any window on the desktop, so the release of
    // a held button cannot reach it.
    if (&c == &editor && editor.getPeer() == nullptr)
        endUnreleasedPress();
}

void KvEditor::PressWatch::endUnreleasedPress()
{
    if (! held)
        return;
    // Cleared first, so a second call for the same press, such as the destructor's after the
    // window has gone, returns at once.
    held = false;
    release();
    editor.endOpenGesture();
    // JUCE keeps one state of the mouse buttons for the process, from the events its windows
    // receive. The release of a press whose window went away never arrives: the button would
    // stay down there, and the next window would take its first press for the rest of this
    // drag, losing the click. Unless the button now holds a drag in another window.
    if (! anotherWindowDrags (editor))
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
}

// A control deleted in the middle of a drag can no longer finish its gesture, so that happens
// here. The button still counts as held, which leaves endUnreleasedPress able to act if the window
// goes away too.
void KvEditor::PressWatch::componentBeingDeleted (juce::Component& c)
{
    if (&c != pressed)
        return;
    release();
    editor.endOpenGesture();
}

void KvEditor::PressWatch::release()
{
    // The editor is left out because the constructor registered the watcher there; removing it
    // here would stop the news of a lost window.
    if (pressed != nullptr && pressed != &editor)
        pressed->removeComponentListener (this);
    pressed = nullptr;
}
