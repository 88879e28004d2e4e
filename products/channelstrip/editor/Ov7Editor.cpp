/*
 * Builds the window and keeps it in step with the processor. View settings travel as string keys:
 * sendSettingChanged() tells the listeners, this window among them, and editorSettingChanged()
 * then reads the new state back from the processor. Parameter values are pulled instead: a timer
 * compares the preset parameters with a cached copy and passes changes to the panel and the preset
 * lists. Edits made here are written to the processor as host gestures. The "MeterUpdateMsec" key
 * starts the timer, so the window must be its own listener before the initial keys go out.
 */
#include "Ov7Editor.h"

#include "KvFonts.h"
#include "KvLog.h"
#include "KvParameter.h"
#include "Ov7EditComp.h"
#include "Ov7EditorLayout.h"
#include "Ov7FactoryPresets.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"

#include <cmath>

namespace
{
const char* const tag = "Ov7Editor";
constexpr juce::uint32 infoTextColour = 0xFFD3D3D3;

// The keys the window sends once it is built, in this order: every panel and view sets itself
// up from the preferences on them.
const char* const initialKeys[] = {
    "MeterUpdateMsec", "view",        "GateGainRange",       "CompGainRange", "TransGainRange", "EqGainRange",
    "TimeRange",       "MeterMode",   "MeterShowInput",      "MeterPeakHold", "MeterRmsNorm",   "DynTab",
    "DispTab",         "SpectEnable", "SpectRange",          "SpectSmooth",   "SpectDecay",     "FFTLen",
    "FFTStepDiv",      "EqMatchMode", "PlotEqMatchOnEqAxis", "LargeEQ",       "ViewInfo"
};

// Both ends count as inside: with lo 0 and hi 4, the value 4 passes and 5 fails.
bool inRange (int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}
} // namespace

void applyFontToTextEditors (KvEditor& editor, const juce::OwnedArray<KvTextEditor>& boxes)
{
    for (auto* box : boxes)
    {
        // In JUCE, setFont() affects text inserted later and applyFontToAllText() restyles what is
        // already there, so both are needed. The entries are used without a null test.
        box->setFont (editor.getWidgetFont());
        box->applyFontToAllText (editor.getWidgetFont());
        box->refreshFromParameter();
    }
}

juce::AudioProcessorEditor* Ov7Editor::createFor (KvProcessor& processor)
{
    // A processor of another type yields no editor. The caller takes ownership of the new one.
    auto* p = dynamic_cast<Ov7Processor*> (&processor);
    return p != nullptr ? new Ov7Editor (*p) : nullptr;
}

int Ov7Editor::moduleEnableParam (int code)
{
    static const int params[] = { Ov7Params::gateEnable, Ov7Params::tubeEnable, 3, Ov7Params::transEnable,
                                  Ov7Params::compEnable };
    // Codes outside the table give -1, which setModuleEnable() treats as "do nothing": code 4
    // gives the compressor's enable, code 5 gives -1.
    return inRange (code, 0, 4) ? params[code] : -1;
}

Ov7Editor::Ov7Editor (Ov7Processor& p) : KvEditor (p), strip (p)
{
    using namespace Ov7Layout;
    loadImageStrips (imageTable, numStrips);
    for (auto* c : { &background, &eqMatchOverlay, &largeEqMatchOverlay, &infoBackdrop, &compTabLine })
        *c = std::make_unique<KvBackgroundImageComponent> (this);

    infoBar = std::make_unique<KvInfoBar> (this, juce::Colour (infoTextColour));
    // Normalised values run from 0 to 1, so -1 matches none of them and the first poll reports
    // every parameter.
    parameterCache.assign ((size_t) juce::jmax (0, strip.getNumPresetParams()), -1.0f);

    // The preset manager receives the lists as plain pointers; the unique_ptr members of the
    // window own them.
    presetMgr = std::make_unique<KvPluginPresetMgr> (strip, this);
    mainList = std::make_unique<KvPresetMgr> (&strip, Ov7Processor::productInfo);
    // The section lists start after their section's enable, so a section preset never
    // switches its section on or off.
    gateList =
        std::make_unique<KvPresetMgr> (&strip, "Gate", Ov7FactoryPresets::gatePresets, 14, Ov7Params::gateEnable + 1);
    compList =
        std::make_unique<KvPresetMgr> (&strip, "Comp", Ov7FactoryPresets::compPresets, 14, Ov7Params::compEnable + 1);
    eqList = std::make_unique<KvPresetMgr> (&strip, "EQ", Ov7FactoryPresets::eqPresets, 72, Ov7Params::firstEqBand);
    for (auto* list : { mainList.get(), gateList.get(), compList.get(), eqList.get() })
        presetMgr->addPresetMgr (list);
    presetMgr->reloadUserPresets();
    presetMgr->selectMatchingPresets (false);

    textTypeface = kvMontserratMedium();
    // Slightly narrowed, so the longest values ("-39.6 dB", "14.2 kHz") fit their boxes.
    widgetFont = kvTextFont (18.0f).withHorizontalScale (0.9f);

    // The panel is handed the whole editor, so the lists, the font and the information bar that
    // the editor's getters return are set up before it.
    panel = std::make_unique<Ov7EditComp> (*this);
    addAndMakeVisible (*panel);
    // A window opened in EQ-matching mode keeps undo off, as the mode does in a first opening:
    // each fit result or amount step would otherwise be dozens of whole-state undo steps.
    presetMgr->setUndoEnabled (! strip.getEqMatchFlag());

    // One row per image component. The picture is kept in a member as well as in the component,
    // because updateLargeEqLayout() later swaps the background between two of them.
    const struct
    {
        KvBackgroundImageComponent* component;
        const char* name;
        juce::Image* image;
        juce::Rectangle<int> bounds;
        bool visible;
    } images[] = {
        { background.get(), Ov7Layout::backgroundImage, &backgroundPicture, { 0, 0, windowWidth, windowHeight }, true },
        { eqMatchOverlay.get(), eqMatchOverlayImage, &eqMatchPicture, eqMatchOverlayBounds, false },
        { largeEqMatchOverlay.get(), largeEqMatchOverlayImage, &largeEqMatchPicture, largeEqMatchOverlayBounds, false },
        { infoBackdrop.get(), infoBackdropImage, &infoPicture, infoBackdropBounds, true },
        { compTabLine.get(), Ov7Layout::compTabLineImage, &compTabLinePicture, compTabLineBounds, false },
    };
    // This picture has no component of its own: updateLargeEqLayout() puts it into the background
    // component when the large EQ is on.
    loadNamedImage (largeEqBackgroundImage, largeBackgroundPicture);
    for (const auto& row : images)
    {
        loadNamedImage (row.name, *row.image);
        row.component->setImage (*row.image);
        row.component->setBounds (row.bounds);
        row.component->setVisible (row.visible);
        // addChildComponent() leaves the visibility set above alone, where addAndMakeVisible()
        // would show the hidden rows too. The children land above the panel here; the toBack()
        // loop below then moves all but the tab line under it, with the background, sent last, at
        // the very bottom.
        addChildComponent (*row.component);
    }
    // The whole images are drawn from double-size artwork: each is resampled once into its
    // cache, not on every repaint of the widgets over it.
    for (auto* c : { background.get(), eqMatchOverlay.get(), largeEqMatchOverlay.get(), infoBackdrop.get() })
    {
        // An opaque component promises to paint its whole area, so one whose picture failed to
        // load must not claim it.
        c->setOpaque (c->getImage().isValid()); // each covers its bounds: an opaque cache blends nothing
        c->setBufferedToImage (true);
    }
    // The panel draws over every image but the compressor tab line.
    for (auto* c : { eqMatchOverlay.get(), largeEqMatchOverlay.get(), infoBackdrop.get(), background.get() })
        c->toBack();

    infoBar->setFont (kvTextFont (18.0f));
    infoBar->setJustificationType (juce::Justification::centredLeft);
    infoBar->setColour (juce::Label::textColourId, juce::Colour (infoTextColour));
    infoBar->setMinimumHorizontalScale (0.8f);
    infoBar->setBounds (infoBarBounds);
    addAndMakeVisible (*infoBar);

    // A starting size: "ViewInfo", the last of the initial keys, sets the height again to 697 with
    // the information area shown or 647 without it.
    setUnscaledSize (windowWidth, windowHeight);
    setGlobalScaleFactor (strip.getInterfaceScale());

    // Registration comes before the keys, as this window acts on several of them itself: the poll
    // timer, the overlays and the window height are all set that way.
    addListener (this);
    for (const char* key : initialKeys)
        sendSettingChanged (key);

    exitFocusMode();
    setLookAndFeel (&windowLookAndFeel);
}

Ov7Editor::~Ov7Editor()
{
    // Stopped first, so that no tick reaches the cache, the panel or the preset manager while they
    // are being taken down.
    stopTimer();
    removeListener (this);
    // The window must let go of windowLookAndFeel before that member is destroyed; JUCE does not
    // allow a look-and-feel to die while a component uses it.
    setLookAndFeel (nullptr);
    parameterCache.clear();
    infoBar = nullptr;
    for (auto* c : { &background, &eqMatchOverlay, &largeEqMatchOverlay, &infoBackdrop, &compTabLine })
        *c = nullptr;
    // The panel goes before the lists its name boxes show.
    panel = nullptr;
    for (auto* list : { &eqList, &compList, &gateList, &mainList })
        *list = nullptr;
    presetMgr = nullptr;
}

void Ov7Editor::resized()
{
    // Pins the panel to the top left corner and keeps the size it already has. The null test
    // covers a resize while there is no panel.
    if (panel != nullptr)
        panel->setBounds (0, 0, panel->getWidth(), panel->getHeight());
}

void Ov7Editor::restartPoll()
{
    // Starting a running JUCE timer only changes its interval, so this serves both the first start
    // and a later change of the preference.
    startTimer (strip.getMeterUpdateMsec());
}

//==============================================================================
void Ov7Editor::editorSettingChanged (juce::String key)
{
    // Keys without a branch here are ignored by the window; other listeners may still act on them.
    if (key == "MeterUpdateMsec")
        restartPoll();
    else if (key == "DynTab")
        compTabLine->setVisible (strip.getDynTab() == 1);
    else if (key == "DispTab" || key == "EqMatchMode" || key == "LargeEQ")
        updateLargeEqLayout();
    else if (key == "ViewInfo")
    {
        // The window grows or shrinks at its bottom edge by 50 units, 647 against 697, so nothing
        // above has to move.
        const bool shown = strip.getViewInfo();
        infoBackdrop->setVisible (shown);
        setUnscaledSize (Ov7Layout::windowWidth, shown ? Ov7Layout::windowHeightWithInfo : Ov7Layout::windowHeight);
    }
}

void Ov7Editor::updateLargeEqLayout()
{
    const bool large = strip.getLargeEQ();
    // The background is cached as an image, so its picture is replaced only on a real change. The
    // flag starts as false, matching the normal picture set by the constructor.
    if (large != showingLargeBackground)
    {
        showingLargeBackground = large;
        background->setImage (large ? largeBackgroundPicture : backgroundPicture);
        background->repaint();
    }
    // The overlay needs both the matching mode and EQ display tab 2. The large flag then picks one
    // of the two overlays, so they are never shown together.
    const bool matching = strip.getEqMatchFlag() && strip.getLastEqDispTab() == 2;
    eqMatchOverlay->setVisible (matching && ! large);
    largeEqMatchOverlay->setVisible (matching && large);
    compTabLine->setVisible (strip.getDynTab() == 1 && ! large);
    repaint();
}

//==============================================================================
void Ov7Editor::pollParameters()
{
    for (int i = 0; i < strip.getNumPresetParams(); ++i)
    {
        // The cache grows if the processor now reports more parameters than at construction; new
        // entries start at -1 and so count as changed.
        if ((size_t) i >= parameterCache.size())
            parameterCache.resize ((size_t) i + 1, -1.0f);
        const float v = strip.getParamNormalized (i);
        const float cached = parameterCache[(size_t) i];
        // Exact comparison is intended, as the cache holds a copy of the last value read. NaN is
        // unequal even to itself, so a NaN parameter is reported on every poll. A value that
        // changes and returns between two ticks goes unnoticed.
        if (v == cached && ! std::isnan (v))
            continue;
        // Stored before the handler runs, so a poll started from inside the handler would not
        // report the same change again.
        parameterCache[(size_t) i] = v;
        onParameterChanged (i);
    }
}

void Ov7Editor::onParameterChanged (int i)
{
    // The level is tested first to avoid building the name string for each change. The temporary
    // string lives until the call ends, which keeps its raw pointer valid.
    if (logGetLevel() >= 3)
        logInfo (tag, "parameterChanged: %d (%s) paramVal %f", i, strip.getParamName (i).substring (0, 64).toRawUTF8(),
                 (double) strip.getParamValue (i));
    panel->onParameterChanged (i);
    for (int n = 0; n < presetMgr->getNumLists(); ++n)
    {
        auto* list = presetMgr->getList (n);
        // The range is half open: a list starting at 10 with 5 parameters covers 10 to 14. The
        // loop goes on after a hit because lists may overlap. The "Gate" list starts one past its
        // enable, so switching the gate leaves its modified mark alone.
        if (i >= list->getFirstParam() && i < list->getFirstParam() + list->getNumParams())
            list->updateModifiedForParam (i);
    }
}

//==============================================================================
void Ov7Editor::resetPeakHold (int which)
{
    panel->resetPeakHold (which);
}

void Ov7Editor::backgroundClicked (const juce::MouseEvent& e)
{
    exitFocusMode();
    // JUCE gives these relative to the component that received the click, so the areas below hold
    // for components whose origin is the window's top left corner.
    const int x = e.x, y = e.y;
    if (strip.getLargeEQ())
    {
        // The overlay is recognised by identity because its own coordinates start at (13, 529): a
        // click at window position (100, 600) arrives as (87, 71) and would fail the area test.
        if (e.eventComponent == largeEqMatchOverlay.get() || (inRange (x, 14, 939) && inRange (y, 529, 631)))
            panel->autoSwitchToStoredDisplay();
        return;
    }
    if (inRange (x, 14, 255) && inRange (y, 245, 629))
        panel->autoSwitchDisplay (strip.getDynTab() != 0 ? Ov7EditComp::compDynDisplay : Ov7EditComp::gateDynDisplay);
    if (inRange (x, 255, 821) && inRange (y, 411, 587))
        panel->autoSwitchToStoredDisplay();
    // setDispTab() is called directly here, so the automatic switching preference is tested first.
    if (inRange (x, 821, 940) && inRange (y, 50, 407) && strip.getAutoDisp())
        panel->setDispTab (Ov7EditComp::transientDisplay);
}

//==============================================================================
void Ov7Editor::addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                                   bool)
{
    // The order is a contract with applyPreferenceRows(), which reads the values back by index 0,
    // 1 and 2.
    const struct
    {
        const char* name;
        bool value;
    } rowsToAdd[] = {
        { "Automatically switch display:", strip.getAutoDisp() },
        { "Normalize/Plot EQ Source and Reference on EQ Axis:", strip.getPlotEqMatchOnEqAxis() },
        { "Draw EQ band fills:", strip.getDrawEqBandFills() },
    };
    for (const auto& r : rowsToAdd)
    {
        // The array owns the value. The property row shares its underlying source, so what the
        // user ticks can be read from the array later.
        auto* v = values.add (new juce::Value (r.value));
        rows.add (new juce::BooleanPropertyComponent (*v, r.name, {}));
    }
}

void Ov7Editor::applyPreferenceRows (juce::OwnedArray<juce::Value>& values)
{
    // With fewer than three values nothing is stored, not even those present.
    if (values.size() < 3)
        return;
    strip.setAutoDisp ((bool) values[0]->getValue());
    strip.setPlotEqMatchOnEqAxis ((bool) values[1]->getValue());
    strip.setDrawEqBandFills ((bool) values[2]->getValue());
}

void Ov7Editor::applyPreferences()
{
    // Sent whether or not the values changed; listeners read the current state from the processor,
    // so applyPreferenceRows() has to run first.
    sendSettingChanged ("PlotEqMatchOnEqAxis");
    sendSettingChanged ("DrawEqBandFills");
    KvEditor::applyPreferences();
}

//==============================================================================
void Ov7Editor::setModuleEnable (int code, bool on)
{
    const int p = moduleEnableParam (code);
    // The two ends of the normalised range stand for on and off, and an unknown code writes
    // nothing.
    if (p >= 0)
        writeParamNormalizedWithGesture (p, on ? 1.0f : 0.0f);
}

void Ov7Editor::setProcessingOrder (const juce::Array<int>& codes)
{
    // All slots are registered before the gesture opens, so that the host sees one edit rather
    // than one per slot.
    for (int i = 0; i < Ov7Params::numSlots; ++i)
        strip.addGestureParam (Ov7Params::firstSlot + i);
    strip.beginGestures();
    // Every slot is written: a short list is padded with 0 and extra codes are dropped. Codes 4, 2
    // give 4, 2, 0, 0, 0. The codes themselves are not checked.
    for (int i = 0; i < Ov7Params::numSlots; ++i)
        strip.setParamValueNotifyingHost (Ov7Params::firstSlot + i, (float) (i < codes.size() ? codes[i] : 0));
    strip.endGestures();
}
