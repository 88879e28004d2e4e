/*
 * Builds the limiter window and keeps its three panels in step with the processor. A timer polls
 * the parameters against a cache, and each change goes to all panels and to the preset list
 * through parameterChanged. Settings travel as text keys: whoever changes one stores it in the
 * processor and sends its key, and each listener, this window included, reads the new value back.
 * The "View" key picks a layout that decides the background, the window size and where each panel
 * stands. Panels borrow fonts, images and colours from the window, which fixes the order of
 * building and teardown.
 */
#include "LmEditor.h"

#include "DitherComp.h"
#include "KvFonts.h"
#include "KvLog.h"
#include "KvSliderPropertyComponent.h"
#include "LimiterComp.h"
#include "LmFactoryPresets.h"
#include "LmParams.h"
#include "LmProcessor.h"
#include "LoudnessComp.h"

#include <cmath>

namespace
{
const char* const tag = "LmEditor";
constexpr juce::uint32 infoTextColour = 0xFFD3D3D3;

/** The product typeface: the Montserrat Medium the framework embeds. JUCE makes a typeface of
    the font data in memory for this process, which is all a window needs of registering it. */
juce::Typeface::Ptr productTypeface()
{
    return kvMontserratMedium();
}
} // namespace

// Gives null for a processor of another type. The new editor belongs to the caller.
juce::AudioProcessorEditor* LmEditor::createFor (KvProcessor& processor)
{
    auto* p = dynamic_cast<LmProcessor*> (&processor);
    return p != nullptr ? new LmEditor (*p) : nullptr;
}

juce::Colour LmEditor::valueColourFor (int valueColor)
{
    // 0 is the darkest grey and 2 the brightest; any other number, not just 1, gives the middle
    // one.
    return juce::Colour (valueColor == 0 ? 0xFFBFBFBF : valueColor == 2 ? 0xFFF5F5F5 : 0xFFDFDFDF);
}

LmEditor::LmEditor (LmProcessor& p) : KvEditor (p), limiter (p)
{
    using namespace LmLayout;
    if (logGetLevel() > 2)
        logInfo (tag, "LmEditor constructor");
    // Comes before the panels, whose constructors fetch their pictures with getImageStrip.
    loadImageStrips (imageTable, numStrips);

    // The preset manager and the menu bar are handed plain pointers to what is made before them,
    // so the lists come first here and go last in the destructor.
    mainList = std::make_unique<KvPresetMgr> (&limiter, LmProcessor::productInfo);
    targetList =
        std::make_unique<KvPresetMgr> (&limiter, "Targets", LmPresets::loudnessTargets, 2, LmParams::loudTarget);
    presetMgr = std::make_unique<KvPluginPresetMgr> (limiter, this);
    // Building the window is no edit of the user's.
    presetMgr->setUndoEnabled (false);
    presetMgr->addPresetMgr (mainList.get());
    menuBar = std::make_unique<MenuBarComp> (this, menuLayouts[menuLayout], presetMgr.get());
    menuBar->setName ("menuBarComp");

    // The fonts must be ready before the panels are made, since these copy and resize them while
    // being built.
    typeface = productTypeface();
    valueFont = juce::Font (typeface).withHeight (18.0f);
    largeFont = juce::Font (typeface).withHeight (24.0f);
    infoFont = juce::Font (typeface).withHeight (18.0f);
    valueColour = juce::Colour (0);
    background = std::make_unique<KvBackgroundImageComponent> (this);
    background->setImagePlacement (juce::RectanglePlacement::centred);
    infoBar = std::make_unique<KvInfoBar> (this, juce::Colour (infoTextColour));

    // Normalised values lie between 0 and 1, so -1 matches none and the first poll reports each
    // parameter it covers.
    parameterCache.assign ((size_t) juce::jmax (0, limiter.getNumPresetParams()), -1.0f);

    presetMgr->addPresetMgr (targetList.get());
    presetMgr->reloadUserPresets();
    presetMgr->selectMatchingPresets (false);

    menuBar->setFont (valueFont.withHeight (17.0f));
    menuBar->setTooltips (MenuBarComp::standardTooltips);
    addAndMakeVisible (*menuBar);

    limiterComp = std::make_unique<LimiterComp> (*this);
    limiterComp->setBounds (0, 50, limiterWidth, panelHeight);
    addAndMakeVisible (*limiterComp);
    loudnessComp = std::make_unique<LoudnessComp> (*this);
    loudnessComp->setBounds (0, 50, loudnessWidth, panelHeight);
    // Added hidden, as is the dither panel: layoutView decides whether they show and moves them
    // from this provisional place.
    addChildComponent (*loudnessComp);
    ditherComp = std::make_unique<DitherComp> (*this);
    ditherComp->setBounds (0, 50, ditherWidth, panelHeight);
    addChildComponent (*ditherComp);

    // The view's own picture comes with the first layout, below.
    addAndMakeVisible (*background);
    // The background is added after the panels and would cover them if it were not sent behind.
    background->toBack();

    infoBar->setFont (infoFont);
    infoBar->setJustificationType (juce::Justification (33));
    infoBar->setColour (juce::Label::textColourId, juce::Colour (infoTextColour));
    infoBar->setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (*infoBar);

    // The window has to be its own listener before the keys below are sent, because "View" and
    // "ValueColor" are handled in its editorSettingChanged.
    addListener (this);
    // A provisional size, replaced when the "View" key runs layoutView.
    setUnscaledSize (1000, 642);
    setGlobalScaleFactor (limiter.getInterfaceScale());

    for (const char* key : { "View", "ValueColor", "KnobDragMode", "MeterRange" })
        sendSettingChanged (key);

    presetMgr->setUndoEnabled (true);
    exitFocusMode();
    pollParameters();
    startTimer (limiter.getMeterUpdateMsec());
}

LmEditor::~LmEditor()
{
    stopTimer();
    removeListener (this);
    parameterCache.clear();
    // The panels read fonts, lists and colours of the window: they go first.
    ditherComp = nullptr;
    loudnessComp = nullptr;
    limiterComp = nullptr;
    infoBar = nullptr;
    background = nullptr;
    for (auto& image : backgrounds)
        image = {};
    // From here the order is the reverse of building: the menu bar uses the preset manager, which
    // in turn uses the two lists.
    menuBar = nullptr;
    presetMgr = nullptr;
    targetList = nullptr;
    mainList = nullptr;
}

//==============================================================================
const juce::Colour& LmEditor::getWidgetTextColour()
{
    // Reads the preference again on each call and returns a reference to the member, so a caller
    // that keeps the reference sees later changes.
    valueColour = valueColourFor (limiter.getValueColor());
    return valueColour;
}

void LmEditor::resetPeakHold (int which)
{
    // -2 clears the limiter's readouts alone and ignores Shift. Otherwise Shift turns any group
    // into -1, and both panels get the request.
    if (which == -2)
    {
        limiterComp->resetPeaks (-1);
        return;
    }
    if (juce::ModifierKeys::currentModifiers.isShiftDown())
        which = -1;
    limiterComp->resetPeaks (which);
    loudnessComp->resetPeaks (which);
}

void LmEditor::applyPreferences()
{
    // Sends the keys for preferences that need a visible or timed reaction, so the listeners pick
    // up the stored values before the base class does its part.
    sendSettingChanged ("ValueColor");
    sendSettingChanged ("KnobDragMode");
    sendSettingChanged ("MeterUpdateMsec");
    KvEditor::applyPreferences();
}

void LmEditor::addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                                  bool)
{
    // Each row edits a copy of the setting held in values, and the processor is untouched until
    // applyPreferenceRows. That method reads by position, so the order of these six adds must
    // match it.
    auto* writeAutomation = values.add (new juce::Value (limiter.getWriteAutomation()));
    rows.add (new juce::BooleanPropertyComponent (*writeAutomation, "Write automation:", {}));
    auto* overIncludesTp = values.add (new juce::Value (limiter.getOverIncludesTruePeak()));
    rows.add (new juce::BooleanPropertyComponent (*overIncludesTp, "Overflow includes True Peak:", {}));
    auto* resetLimiter = values.add (new juce::Value (limiter.getResetLimiter()));
    rows.add (new juce::BooleanPropertyComponent (*resetLimiter, "Reset limiter meters with loudness:", {}));
    auto* tpMargin = values.add (new juce::Value (limiter.getTruePeakMargin()));
    rows.add (new KvSliderPropertyComponent (*tpMargin, "True Peak match margin, dB", 0.0, 3.0, 0.05));
    auto* ilMargin = values.add (new juce::Value (limiter.getILMargin()));
    rows.add (new KvSliderPropertyComponent (*ilMargin, "IL match margin, dB", 0.0, 3.0, 0.05));
    auto* brightness = values.add (new juce::Value (limiter.getValueColor()));
    rows.add (new juce::ChoicePropertyComponent (*brightness, "Value brightness:", LmProcessor::getValueColorNames(),
                                                 LmProcessor::getValueColorValues()));
}

void LmEditor::applyPreferenceRows (juce::OwnedArray<juce::Value>& values)
{
    // With fewer than six values the positions below would not exist, so nothing is written at
    // all.
    if (values.size() < 6)
        return;
    limiter.setWriteAutomation ((bool) values[0]->getValue());
    limiter.setOverIncludesTruePeak ((bool) values[1]->getValue());
    limiter.setResetLimiter ((bool) values[2]->getValue());
    limiter.setTruePeakMargin ((double) values[3]->getValue());
    limiter.setILMargin ((double) values[4]->getValue());
    limiter.setValueColor ((int) values[5]->getValue());
}

//==============================================================================
void LmEditor::editorSettingChanged (juce::String key)
{
    if (key == "View")
        layoutView();
    else if (key == "ValueColor")
        applyValueColour();
    else if (key == "MeterUpdateMsec")
        startTimer (limiter.getMeterUpdateMsec());
    else if (key == "PresetLoad")
        pollParameters(); // a restored state shows at once, not a tick later
}

void LmEditor::applyValueColour()
{
    // Called for its effect: it refreshes valueColour, which the preset text below uses.
    getWidgetTextColour();
    limiterComp->applyValueColour();
    loudnessComp->applyValueColour();
    ditherComp->updateValueColour();
    if (auto* text = menuBar->getPresetText())
        text->setColour (juce::Label::textColourId, valueColour);
    repaint();
}

void LmEditor::layoutView()
{
    using namespace LmLayout;
    const bool loudness = limiter.getViewLoudness(), dither = limiter.getViewDither(), info = limiter.getViewInfo();
    // The three flags together select one layout entry, and all positions below come from it.
    view = &viewFor (loudness, dither, info);
    loudnessComp->setVisible (loudness);
    ditherComp->setVisible (dither);
    infoBar->setVisible (info);
    // This also resizes the window, from the picture or, failing that, from the view's own size.
    setBackground (backgroundImage (view->backgroundSlot), *view);
    limiterComp->setTopLeftPosition (view->limiterAt);
    loudnessComp->setTopLeftPosition (view->loudnessAt);
    ditherComp->setTopLeftPosition (view->ditherAt);
    menuBar->setBounds (view->menuBounds);
    menuLayout = view->menuLayout;
    menuBar->setLayout (menuLayouts[menuLayout]);
    if (info)
        infoBar->setBounds (view->infoBounds);
}

const juce::Image& LmEditor::backgroundImage (int slot)
{
    // Each picture is decoded when its view is first shown: opening the window decodes one.
    if (! backgroundsLoaded[slot])
    {
        // Set before loading, so a picture that fails to load is not tried again at each layout;
        // the invalid image is returned instead.
        backgroundsLoaded[slot] = true;
        loadNamedImage (LmLayout::backgroundFiles[slot], backgrounds[slot]);
    }
    return backgrounds[slot];
}

void LmEditor::setBackground (const juce::Image& image, const LmLayout::View& v)
{
    // A missing image leaves the window at its view's size rather than none.
    const int w = image.isValid() ? image.getWidth() / 2 : v.width;
    // Pictures are drawn at twice the window's unscaled size: one of 2000 x 1284 gives 1000 x 642.
    const int h = image.isValid() ? image.getHeight() / 2 : v.height;
    // An unchanged slot skips the picture and its repaint, but the bounds and window size below
    // are still set.
    if (shownBackground != v.backgroundSlot)
    {
        shownBackground = v.backgroundSlot;
        background->setImage (image);
        background->repaint();
    }
    background->setBounds (0, 0, w, h);
    setUnscaledSize (w, h);
}

//==============================================================================
void LmEditor::pollParameters()
{
    // The smaller of the two counts keeps the index inside the cache, even if the processor
    // reports more parameters than when the window opened.
    const int n = juce::jmin ((int) parameterCache.size(), limiter.getNumPresetParams());
    for (int i = 0; i < n; ++i)
    {
        // The measured loudness and the over-target flag are outputs: nothing shows them.
        if (i == LmParams::integratedLoudness || i == LmParams::overflow)
            continue;
        const float v = limiter.getParamNormalized (i);
        if (v != parameterCache[(size_t) i])
        {
            // Stored before the call, so the change counts as seen while the panels react to it.
            parameterCache[(size_t) i] = v;
            parameterChanged (i);
        }
    }
}

void LmEditor::parameterChanged (int index)
{
    // Reached from the poll and directly from a knob move in the limiter panel. Each panel gets
    // the index and picks out what it shows.
    limiterComp->updateControl (index);
    loudnessComp->updateControl (index);
    ditherComp->updateControl (index);
    presetMgr->updateModifiedForParam (index);
}
