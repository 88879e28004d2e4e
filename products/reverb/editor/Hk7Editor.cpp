/*
 * Builds the window's shared resources and child components, then keeps the controls in step with
 * the processor by polling. A change in the processor is found by pollParameters on the timer's
 * tick, which compares each value with the cache and hands a new one to the edit component and the
 * preset manager. View settings arrive as string keys in editorSettingChanged, and the constructor
 * sends a set of such keys to bring a new window to its stored state. Preset undo stays off until
 * the first poll is over, and the destructor stops the timer before it takes the parts down.
 */
#include "Hk7Editor.h"

#include "Hk7EditorLayout.h"
#include "Hk7Processor.h"
#include "KvFonts.h"
#include "KvLog.h"
#include "KvParameter.h"

#include <cmath>

namespace
{
const char* const tag = "Hk7Editor";
constexpr juce::uint32 infoTextColour = 0xFFD3D3D3;
// The text lies inside its background strip with equal side margins: 23 + 954 = 977, which leaves
// 23 of the 1000 pixels.
const juce::Rectangle<int> infoBarBounds { 23, 606, 954, 48 };
const juce::Rectangle<int> infoBackgroundBounds { 0, 606, 1000, 65 };
} // namespace

juce::AudioProcessorEditor* Hk7Editor::createFor (KvProcessor& processor)
{
    auto* hk = dynamic_cast<Hk7Processor*> (&processor);
    // A processor of another type yields null rather than a window. The caller owns the window
    // returned.
    return hk != nullptr ? new Hk7Editor (*hk) : nullptr;
}

Hk7Editor::Hk7Editor (Hk7Processor& p) : KvEditor (p), hkProcessor (p)
{
    loadImages();

    infoBar = std::make_unique<KvInfoBar> (this, juce::Colour (infoTextColour));
    // A normalized value runs from 0 to 1, so -1 matches none and the first poll reports every
    // parameter. The max keeps a negative count from turning into a huge size.
    cache.assign ((size_t) std::max (0, p.getNumPresetParams()), -1.0f);
    // Stored before the edit component is built, so that getNamedColour can already find them.
    for (const auto& c : Hk7Layout::namedColours)
        setStateInt (c.key, (int) c.colour);

    // The window's own construction is no edit of the user's.
    presetMgr = std::make_unique<KvPluginPresetMgr> (p, this);
    presetMgr->setUndoEnabled (false);
    mainList = std::make_unique<KvPresetMgr> (&p, Hk7Processor::productInfo);
    presetMgr->addPresetMgr (mainList.get());
    presetMgr->reloadUserPresets();
    presetMgr->selectMatchingPresets (false);

    headingTypeface = kvBebasNeue();
    textTypeface = kvMontserratMedium();
    titleFont = juce::Font (headingTypeface).withHeight (18.0f).withHorizontalScale (1.2f);
    widgetFont = juce::Font (textTypeface).withHeight (18.0f);
    smallFont = juce::Font (textTypeface).withHeight (16.0f);

    editComp = std::make_unique<Hk7EditComp> (*this);
    addAndMakeVisible (*editComp);

    loadNamedImage ("background.png", backgroundImage);
    loadNamedImage ("background_eq.png", detailedImage);
    loadNamedImage ("background_info.png", infoImage);
    background.setImage (backgroundImage);
    background.setBounds (0, 0, Hk7Layout::width, Hk7Layout::height);
    addAndMakeVisible (background);
    // The background is added after the edit component and would cover it without this.
    background.toBack();
    infoBackground.setImage (infoImage);
    infoBackground.setBounds (infoBackgroundBounds);
    addAndMakeVisible (infoBackground);
    infoBar->setFont (juce::Font (textTypeface).withHeight (18.0f));
    infoBar->setJustificationType (juce::Justification::centredLeft);
    infoBar->setMinimumHorizontalScale (0.8f);
    infoBar->setColour (juce::Label::textColourId, juce::Colour (infoTextColour));
    infoBar->setBounds (infoBarBounds);
    addAndMakeVisible (*infoBar);

    setUnscaledSize (Hk7Layout::width, Hk7Layout::height);
    const int scale = p.getInterfaceScale();
    // A stored scale below 1 counts as unset and gives 100.
    setGlobalScaleFactor (scale < 1 ? 100 : scale);

    // The window must be a listener before the keys go out, since its own editorSettingChanged
    // starts the poll timer and sets the background and height.
    addListener (this);
    for (const char* key : { "DetailedView", "ViewInfo", "DuckGainRange", "EnvGainRange", "MaxTimeMsec", "LockMix",
                             "KnobDragMode", "MeterUpdateMsec" })
        sendSettingChanged (key);
    if (&getLookAndFeel() != &windowLookAndFeel)
        setLookAndFeel (&windowLookAndFeel);
    // This first poll fills the cache and sets the controls while undo is still off, so it leaves
    // no undo steps.
    pollParameters();
    presetMgr->setUndoEnabled (true);
}

Hk7Editor::~Hk7Editor()
{
    // No tick may reach pollParameters once the parts below are gone, because it uses presetMgr
    // without a null check.
    stopTimer();
    // windowLookAndFeel is a member and dies before the component base class, so the window must
    // let go of it first.
    setLookAndFeel (nullptr);
    removeListener (this);
    infoBar = nullptr;
    editComp = nullptr;
    mainList = nullptr;
    presetMgr = nullptr;
}

void Hk7Editor::loadImages()
{
    // A missing file leaves a one-frame strip in its row, so the indices always match.
    loadImageStrips (hk7ImageTable, hkNumStrips);
}

juce::Colour Hk7Editor::getNamedColour (const char* key)
{
    // The state holds colours as signed ints; the cast restores the bits. 0xFFBFBFBF is stored as
    // -4210753 and comes back unchanged.
    return juce::Colour ((juce::uint32) getStateInt (key));
}

void Hk7Editor::resized()
{
    if (editComp != nullptr)
        editComp->setTopLeftPosition (0, 0);
}

void Hk7Editor::resetPeakHold (int which)
{
    // Unless which is 2, at least one of the masked modifier bits must be set for the peaks to be
    // reset.
    const int held = juce::ModifierKeys::getCurrentModifiers().getRawFlags() & 0x23;
    if (which == 2 || held != 0)
        if (editComp != nullptr)
            editComp->resetPeaks();
}

void Hk7Editor::applyPreferences()
{
    sendSettingChanged ("EnvGainRange");
    sendSettingChanged ("DuckGainRange");
    KvEditor::applyPreferences();
}

void Hk7Editor::addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                                   bool)
{
    // The order of the two values is a contract with applyPreferenceRows, which reads the envelope
    // range at index 0 and the ducker range at index 1.
    auto* env = values.add (new juce::Value (hkProcessor.getEnvGainRange()));
    rows.add (new juce::ChoicePropertyComponent (*env, "Envelope meter range", Hk7Processor::getEnvGainRangeNames(),
                                                 Hk7Processor::getEnvGainRangeValues()));
    auto* duck = values.add (new juce::Value (hkProcessor.getDuckGainRange()));
    rows.add (new juce::ChoicePropertyComponent (*duck, "Ducker gain meter range",
                                                 Hk7Processor::getDuckGainRangeNames(),
                                                 Hk7Processor::getDuckGainRangeValues()));
}

void Hk7Editor::applyPreferenceRows (juce::OwnedArray<juce::Value>& values)
{
    if (values.size() < 2)
        return;
    hkProcessor.setEnvGainRange ((int) values[0]->getValue());
    hkProcessor.setDuckGainRange ((int) values[1]->getValue());
}

void Hk7Editor::editorSettingChanged (juce::String key)
{
    if (key == "MeterUpdateMsec")
        startTimer (hkProcessor.getMeterUpdateMsec());
    else if (key == "DetailedView")
    {
        const bool detailed = hkProcessor.getDetailedView();
        // The flag starts false, matching the normal image set by the constructor, so only a real
        // change of view swaps the image.
        if (detailed == detailedBackground)
            return;
        detailedBackground = detailed;
        background.setImage (detailed ? detailedImage : backgroundImage);
        background.repaint();
    }
    else if (key == "ViewInfo")
    {
        const bool shown = hkProcessor.getBoolPref ("ViewInfo", true);
        infoBackground.setVisible (shown);
        if (infoBar != nullptr)
            infoBar->setVisible (shown);
        setUnscaledSize (Hk7Layout::width, shown ? Hk7Layout::heightWithInfo : Hk7Layout::height);
    }
    else if (key == "PresetLoad")
        pollParameters();
}

void Hk7Editor::pollParameters()
{
    // The count is read anew each time round: a changed count is picked up.
    for (int i = 0; i < hkProcessor.getNumPresetParams(); ++i)
    {
        // A new entry starts at -1, so a parameter that has just appeared is reported in this same
        // round.
        if ((size_t) i >= cache.size())
            cache.resize ((size_t) i + 1, -1.0f);
        const float v = hkProcessor.getParamNormalized (i);
        // NaN never equals the cache, so it is reported on every tick.
        if (v == cache[(size_t) i])
            continue;
        if (logGetLevel() > 2)
        {
            auto* p = dynamic_cast<KvParameter*> (hkProcessor.getHostParameter (i));
            logInfo (tag, "parameterChanged: %d (%s) paramVal %f", i, p != nullptr ? p->getName (64).toRawUTF8() : "",
                     p != nullptr ? (double) p->getPlainValue() : 0.0);
        }
        if (editComp != nullptr)
            editComp->parameterChanged (i);
        presetMgr->updateModifiedForParam (i);
        // Stores the value read before the calls above; if they changed the parameter again, the
        // next tick sees the difference.
        cache[(size_t) i] = v;
    }
}
