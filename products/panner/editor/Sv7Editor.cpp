/*
 * Keeps the window in step with the processor by polling: on each tick timerCallback compares
 * every parameter with a cache, and parameterChanged updates the cache, the child component and
 * the preset lists. View settings travel as keys through sendSettingChanged, to which the window
 * itself also listens. The same tick collects the outcome of an HRTF load and the moving source
 * position. Construction follows a strict order: preset lists, fonts, child component, background
 * pictures, then the first messages and one direct tick that fill the widgets.
 */
#include "Sv7Editor.h"

#include "KvComboBox.h"
#include "KvFonts.h"
#include "KvLaunch.h"
#include "KvLog.h"
#include "KvModalWindow.h"
#include "KvParameter.h"
#include "KvTextEditor.h"
#include "KvWidgets.h"
#include "Sv7EditComp.h"
#include "Sv7EditorLayout.h"
#include "Sv7FactoryPresets.h"
#include "Sv7Helpers.h"
#include "Sv7ParamTable.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace
{
const char* const tag = "Sv7Editor";
constexpr juce::uint32 infoTextColour = 0xFFD3D3D3;

// Offered first in the HRTF menu. The names themselves serve as paths: buildHrtfMenu compares them
// with the current path to set the tick.
const char* const builtinSets[] = { "Human", "Human2", "Kemar", "Stereo Pan", "Stereo Passthru" };

// A section list covers count consecutive parameters starting at index first, so the 3 direct
// presets parameters begin at x and the 5 reverb parameters at rvbTime. The counts must match the
// parameter order and the preset table.
std::unique_ptr<KvPresetMgr> makeList (Sv7Processor& p, const char* section, const std::vector<KvPresetData>& table,
                                       int count, int first)
{
    return std::make_unique<KvPresetMgr> (&p, section, table, count, first);
}
} // namespace

// Returns null for any other kind of processor; otherwise the caller owns the new editor.
juce::AudioProcessorEditor* Sv7Editor::createFor (KvProcessor& processor)
{
    auto* sv = dynamic_cast<Sv7Processor*> (&processor);
    return sv != nullptr ? new Sv7Editor (*sv) : nullptr;
}

Sv7Editor::Sv7Editor (Sv7Processor& p) : KvEditor (p), sv7 (p)
{
    infoBar = std::make_unique<KvInfoBar> (this, juce::Colour (infoTextColour));
    // Normalised values lie between 0 and 1, so -1 differs from each of them and the first tick
    // reports every parameter.
    paramCache.assign ((size_t) std::max (0, p.getNumPresetParams()), -1.0f);
    // A missing file leaves a one-frame strip in its row, so the indices always match.
    loadImageStrips (Sv7Layout::imageTable, Sv7Layout::numStrips);

    namespace fp = Sv7FactoryPresets;
    // The lists must exist before the child component, which takes the preset manager for its menu
    // bar and refreshes the preset names of its panels.
    presetManager = std::make_unique<KvPluginPresetMgr> (p, this);
    mainPresets = std::make_unique<KvPresetMgr> (&p, Sv7Processor::productInfo);
    presetManager->addPresetMgr (mainPresets.get());
    directPresets = makeList (p, "Direct", fp::directPresets, 3, Sv7Params::x);
    reflectionPresets = makeList (p, "Reflection", fp::reflectionPresets, 18, Sv7Params::firstWallEnable);
    reverbPresets = makeList (p, "Reverb", fp::reverbPresets, 5, Sv7Params::rvbTime);
    sequencerPresets = makeList (p, "Sequencer", fp::sequencerPresets, 42, Sv7Params::spherical);
    for (auto* list : { directPresets.get(), reflectionPresets.get(), reverbPresets.get(), sequencerPresets.get() })
        presetManager->addPresetMgr (list);
    presetManager->reloadUserPresets();
    presetManager->selectMatchingPresets (false);

    // Setting up the window is no edit of the user's.
    presetManager->setUndoEnabled (false);
    for (int k = 0; k < 8; ++k)
    {
        // One list per sequencer slot, with the factory presets of the direct sound applied to
        // that slot's parameters. The array counts from 0 and slotParam from 1, so list 0 starts
        // at slotParam (1, 1). The user presets are shared with the direct list and are not loaded
        // eight more times.
        slotPresets[(size_t) k] = makeList (p, "Direct", fp::directPresets, 3, Sv7Params::slotParam (k + 1, 1));
        slotPresets[(size_t) k]->shareUserPresetsOf (directPresets.get());
        presetManager->addPresetMgr (slotPresets[(size_t) k].get());
    }

    titleTypeface = kvBebasNeue();
    widgetTypeface = kvMontserratMedium();
    // The fonts have to be set before the child component is built, because its constructor copies
    // them into its widgets.
    titleFont = juce::Font (titleTypeface).withHeight (18.0f).withHorizontalScale (1.2f);
    widgetFont = juce::Font (widgetTypeface).withHeight (18.0f);

    editComp = std::make_unique<Sv7EditComp> (*this);
    addAndMakeVisible (*editComp);
    // Undo comes back on only after the child component is built, so whatever its construction
    // sets leaves no undo step.
    presetManager->setUndoEnabled (true);

    loadNamedImage ("xyz.png", xyzImage);
    xyzComponent.setImage (xyzImage);
    xyzComponent.setBounds (588, 99, 489, 15);
    addChildComponent (xyzComponent);
    // Each picture is sent to the back after the one before it, so the final order from the bottom
    // is background, information bar picture, axis labels, and then the widgets.
    xyzComponent.toBack();
    loadNamedImage ("info_bar.png", infoBarImage);
    infoBarBackground.setImage (infoBarImage);
    infoBarBackground.setBounds (0, 801, Sv7Layout::width, 65);
    addAndMakeVisible (infoBarBackground);
    infoBarBackground.toBack();
    loadNamedImage ("background_1.png", background1);
    loadNamedImage ("background_2.png", background2);
    background.setImage (background1);
    background.setBounds (0, 0, Sv7Layout::width, Sv7Layout::height);
    addAndMakeVisible (background);
    background.toBack();
    // The picture is opaque wherever it is drawn: nothing behind it needs painting.
    background.setOpaque (background1.isValid() && ! background1.hasAlphaChannel());

    addAndMakeVisible (*infoBar);
    infoBar->setFont (juce::Font (widgetTypeface).withHeight (18.0f));
    infoBar->setJustificationType (juce::Justification::centredLeft);
    infoBar->setColour (juce::Label::textColourId, juce::Colour (infoTextColour));
    infoBar->setMinimumHorizontalScale (0.8f);
    infoBar->setBounds (32, 807, 1046, 48);

    setUnscaledSize (Sv7Layout::width, Sv7Layout::height);
    const int scale = p.getInterfaceScale();
    // A stored scale below 1 counts as not set and gives 100.
    setGlobalScaleFactor (scale < 1 ? 100 : scale);

    sv7.setSlotSelection (this);
    addListener (this);
    // Sends each view setting once, so that the listeners take their starting state by the same
    // code as later changes. Needs the child component and both listeners in place.
    for (const char* key : { "isMetric", "isPolar", "panZoom", "viewTab", "numSlots", "selectedSlot", "MeterUpdateMsec",
                             "showSeq", "view" })
        sendSettingChanged (key);

    exitFocusMode();
    // One tick by hand, so the widgets show their values before the window first appears and not
    // one timer interval later.
    timerCallback();
    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);
}

Sv7Editor::~Sv7Editor()
{
    stopTimer();
    // Cleared only while it still points here: another editor may have registered itself in the
    // meantime.
    if (sv7.getSlotSelection() == this)
        sv7.setSlotSelection (nullptr);
    // The look-and-feel is a member of this object and must not be in use when it is destroyed.
    setLookAndFeel (nullptr);
    removeListener (this);
    infoBar = nullptr;
    // The slot lists share the user presets of the direct list, so they go before it. The child
    // component follows before the section lists and the manager, which its panels and menu bar
    // use.
    for (auto& list : slotPresets)
        list = nullptr;
    editComp = nullptr;
    sequencerPresets = nullptr;
    reverbPresets = nullptr;
    reflectionPresets = nullptr;
    directPresets = nullptr;
    mainPresets = nullptr;
    presetManager = nullptr;
}

//==============================================================================
void Sv7Editor::resized()
{
    // Keeps the child at the top left with the size it gave itself; the extra height for the
    // information bar does not stretch it.
    if (editComp != nullptr)
        editComp->setBounds (0, 0, editComp->getWidth(), editComp->getHeight());
}

bool Sv7Editor::isSeqEnabled()
{
    return sv7.getParamValue (Sv7Params::seqEnable) != 0.0f;
}

// Each zoom step doubles the magnification: step 0 gives 1, step 3 gives 8, step 5 gives 32.
// Stored values outside 0 to 5 are clamped, so a 7 also gives 32.
float Sv7Editor::getZoomFactor()
{
    return std::pow (2.0f, (float) juce::jlimit (0, 5, sv7.getPanZoom()));
}

// Slots count from 0 to 7. Any other number, including the -1 of no selection, gives null, which
// the caller has to check.
KvPresetMgr* Sv7Editor::getSlotPresetMgr (int slot) const
{
    return juce::isPositiveAndBelow (slot, 8) ? slotPresets[(size_t) slot].get() : nullptr;
}

juce::Image Sv7Editor::getStripImage (int index) const
{
    const KvImageStrip* strip = getImageStrip (index);
    return strip != nullptr ? strip->image : juce::Image();
}

// The strips hold three pictures per slot in a row: plain, mouse over, selected. For slot 2 under
// the mouse the offset is 3 * 2 + 1 = 7. A selected slot keeps its picture under the mouse, and a
// slot outside 0 to 7 gives an empty image.
juce::Image Sv7Editor::getSlotImage (int slot, bool selected, bool mouseOver) const
{
    if (! juce::isPositiveAndBelow (slot, 8))
        return {};
    return getStripImage (Sv7Layout::stripFirstPoint + 3 * slot + (selected ? 2 : mouseOver ? 1 : 0));
}

void Sv7Editor::applyTextEditorFont (const juce::OwnedArray<KvTextEditor>& boxes)
{
    for (auto* box : boxes)
    {
        box->applyFontToAllText (widgetFont);
        // Writes the parameter's text again once the font has been applied.
        box->refreshFromParameter();
    }
}

// A slot of -1 means no selection. Selecting the current slot again does nothing, so it creates
// neither an undo step nor a message. The new value is stored between begin and end so that it
// belongs to the edit; listeners are told after the edit is closed.
void Sv7Editor::setSelectedSlot (int slot, bool undoable)
{
    if (slot == selectedSlot)
        return;
    ParamEditIFace* edit = undoable ? sv7.getParamEditIFace() : nullptr;
    if (edit != nullptr)
        edit->beginEdit (true);
    selectedSlot = slot;
    if (edit != nullptr)
        edit->endEdit();
    sendSettingChanged ("selectedSlot");
}

//==============================================================================
void Sv7Editor::sliderValueChanged (juce::Slider* slider)
{
    // Sliders of another class or without a parameter are ignored, here and at the start of a
    // drag.
    auto* knob = dynamic_cast<KvSlider*> (slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    // The proportion of the slider's length serves as the normalised value, so a skewed range is
    // already taken into account: halfway along the slider gives 0.5 whatever value is shown.
    sv7.setParamNormalizedNotifyingHost (knob->getParamIndex(),
                                         (float) knob->valueToProportionOfLength (knob->getValue()));
    // Updates the cache and the other widgets at once, so the poll does not report the same write
    // again.
    parameterChanged (knob->getParamIndex());
}

void Sv7Editor::sliderDragStarted (juce::Slider* slider)
{
    auto* knob = dynamic_cast<KvSlider*> (slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    // The parameter has to be added before the gesture begins, as beginGestures is not told which
    // one it concerns.
    sv7.addGestureParam (knob->getParamIndex());
    sv7.beginGestures();
}

void Sv7Editor::sliderDragEnded (juce::Slider*)
{
    sv7.endGestures();
}

void Sv7Editor::comboBoxChanged (juce::ComboBox* box)
{
    auto* combo = dynamic_cast<KvComboBox*> (box);
    if (combo == nullptr || combo->getParamIndex() < 0)
        return;
    // The entry's plain value is converted by the parameter itself, since the position in the list
    // need not be its normalised value. No parameterChanged follows here: the poll finds the
    // difference on its next tick.
    if (auto* p = dynamic_cast<KvParameter*> (sv7.getHostParameter (combo->getParamIndex())))
        sv7.setParamNormalizedNotifyingHost (combo->getParamIndex(), p->toNormalized (combo->getSelectedValue()));
}

//==============================================================================
void Sv7Editor::editorSettingChanged (juce::String key)
{
    if (key == "isPolar")
        xyzComponent.setVisible (! sv7.getIsPolar());
    else if (key == "view")
    {
        updateBackground();
        const bool info = sv7.getViewInfo();
        infoBarBackground.setVisible (info);
        if (infoBar != nullptr)
            infoBar->setVisible (info);
        const int h = info ? Sv7Layout::heightWithInfo : Sv7Layout::height;
        // Showing or hiding the information bar changes the window's height; the check avoids a
        // resize when the height is already right.
        if (h != getUnscaledHeight())
            setUnscaledSize (Sv7Layout::width, h);
    }
    else if (key == "showSeq")
        updateBackground();
    else if (key == "MeterUpdateMsec")
        startTimer (sv7.getMeterUpdateMsec());
}

// Called for "view" as well as for "showSeq"; the early return keeps a message that changes
// nothing from causing a repaint of the whole background.
void Sv7Editor::updateBackground()
{
    const bool seq = sv7.getShowSeq();
    if (seq == sequencerBackground)
        return;
    sequencerBackground = seq;
    background.setImage (seq ? background2 : background1);
    background.repaint();
}

// The preferences write straight to the processor, so the messages are sent afterwards: "isMetric"
// recalculates the grid and "view" adjusts the information bar and the height.
void Sv7Editor::applyPreferences()
{
    sendSettingChanged ("isMetric");
    sendSettingChanged ("view");
    KvEditor::applyPreferences();
}

void Sv7Editor::addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                                   bool)
{
    // The order of the rows is a contract with applyPreferenceRows, which reads the values by
    // position; a new row has to be added at the same place in both.
    const struct
    {
        bool value;
        const char* name;
    } table[] = {
        { sv7.getIsMetric(), "Use metric units:" },
        { sv7.getDrawRefl(), "Show reflections in 3D view:" },
        { sv7.getDrawVSpkr(), "Show L/R spkrs during seq playback:" },
        { sv7.getViewInfo(), "Show info tips:" },
    };
    for (const auto& row : table)
    {
        // The row component is given the juce::Value and shares its source, so a click in the
        // dialog changes the entry kept in the array, which is read when the preferences are
        // applied.
        auto* v = values.add (new juce::Value (row.value));
        rows.add (new juce::BooleanPropertyComponent (*v, row.name, {}));
    }
}

void Sv7Editor::applyPreferenceRows (juce::OwnedArray<juce::Value>& values)
{
    // With fewer values than rows nothing is applied at all, rather than only a part.
    if (values.size() < 4)
        return;
    sv7.setIsMetric ((bool) values[0]->getValue());
    sv7.setDrawRefl ((bool) values[1]->getValue());
    sv7.setDrawVSpkr ((bool) values[2]->getValue());
    sv7.setViewInfo ((bool) values[3]->getValue());
}

//==============================================================================
void Sv7Editor::timerCallback()
{
    // 1. Parameter poll (NaN never equals the cache, so it is reported on every tick).
    const int n = sv7.getNumPresetParams();
    // Grows the cache when the parameter count has risen; the new entries get -1 and are therefore
    // reported in the same pass.
    if ((int) paramCache.size() < n)
        paramCache.resize ((size_t) n, -1.0f);
    for (int i = 0; i < n; ++i)
        if (sv7.getParamNormalized (i) != paramCache[(size_t) i])
            parameterChanged (i);

    // 2. The outcome of the last HRTF load.
    takeHrtfResult();

    // 3. The sequencer's position, only while it runs.
    if (isSeqEnabled())
        if (KvDPanC* c = sv7.getContainer())
        {
            Position p;
            c->getSourcePosition (p.x, p.y, p.z);
            // The message goes out only when the position has moved, so a resting source causes no
            // repeated redraws.
            if (p.x != activePos.x || p.y != activePos.y || p.z != activePos.z)
            {
                activePos = p;
                sendSettingChanged ("activePos");
            }
        }
}

// Collects a finished load at most once per tick. The container fills in the pointer when there is
// an outcome; null means nothing new, and the labels keep their last state.
void Sv7Editor::takeHrtfResult()
{
    KvDPanC* c = sv7.getContainer();
    if (c == nullptr)
        return;
    HrtfLoadResult* result = nullptr;
    c->command (KvDPanC::commandHrtfResult, &result);
    if (result == nullptr)
        return;
    // The result now belongs to this function and is freed on every path out of it.
    const std::unique_ptr<HrtfLoadResult> owned (result);
    hrtfStatusName = juce::String::fromUTF8 (owned->name.c_str());
    if (owned->failed)
    {
        // The reader's reason follows the loader's message: the window is where the user looks.
        juce::String message = juce::String::fromUTF8 (owned->message.c_str());
        if (! owned->reason.empty())
            message << ": " << juce::String::fromUTF8 (owned->reason.c_str());
        hrtfStatusLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFFF0000));
        hrtfStatusLabel.setText (message, juce::dontSendNotification);
        // The chooser keeps the chosen name; the information bar says why it is not playing.
        if (infoBar != nullptr)
            infoBar->showColouredMessage (message, juce::Colour (0xFFFF0000));
    }
    else
    {
        hrtfStatusLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
        hrtfStatusLabel.setText ("OK", juce::dontSendNotification);
    }
}

// The common end of the poll and of the widgets' own writes. An index without a KvParameter is
// dropped before the cache is touched.
void Sv7Editor::parameterChanged (int index)
{
    auto* p = dynamic_cast<KvParameter*> (sv7.getHostParameter (index));
    if (p == nullptr)
        return;
    // The cache is updated before anyone is told, so a widget that asks again during the update
    // does not make the poll repeat it.
    if (juce::isPositiveAndBelow (index, (int) paramCache.size()))
        paramCache[(size_t) index] = p->getValue();
    if (logGetLevel() > 2)
        logInfo (tag, "parameterChanged: %d (%s) paramVal %f", index, p->getName (64).toRawUTF8(),
                 (double) p->getPlainValue());
    // The child is missing while the window is being built or taken down.
    if (editComp != nullptr)
        editComp->parameterChanged (index);
    presetManager->updateModifiedForParam (index);
}

//==============================================================================
void Sv7Editor::buildHrtfMenu (juce::PopupMenu& menu)
{
    std::vector<std::string> folders;
    sv7.getHrtfFolders (folders);
    const std::shared_ptr<const std::string> path = sv7.getHrtfPath();
    const juce::String current = path != nullptr ? juce::String::fromUTF8 (path->c_str()) : juce::String();

    // Rebuilt with every menu: an item's number is its index in this list plus 1, because a popup
    // menu returns 0 when it is dismissed. Whoever handles the choice subtracts 1 and must use the
    // list from the same build.
    hrtfItems.clear();
    hrtfSelected = -1;
    for (const char* name : builtinSets)
    {
        const int k = hrtfItems.size();
        const bool ticked = current.equalsIgnoreCase (name);
        if (ticked)
            hrtfSelected = k;
        hrtfItems.add (name);
        menu.addItem (k + 1, name, true, ticked);
    }
    // Each HRTF folder is listed in its own submenu only, also where one lies inside another.
    HrtfFolderWalk walk;
    for (const std::string& folder : folders)
    {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical (folder, ec);
        // A folder that cannot be resolved is not entered as a root. Roots count as visited from
        // the start, so a root lying inside another is skipped there and appears only in its own
        // submenu.
        if (! ec)
        {
            walk.roots.push_back (real.string());
            walk.visited.insert (real.string());
        }
    }
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const juce::File folder (juce::String::fromUTF8 (folders[i].c_str()));
        juce::PopupMenu sub;
        addHrtfFolderItems (sub, folder, folder, walk);
        menu.addSubMenu (i == 0 ? "Factory" : "User", sub);
    }
    if (walk.entries >= hrtfMenuMaxEntries && logGetLevel() >= kvLogInfo)
        logInfo (tag, "HRTF menu: %d sets and folders listed, the rest left out", hrtfMenuMaxEntries);
    // Numbered after the last set, so it must be added when the list is complete: with 5 built-in
    // sets and 12 from folders it gets number 18, one past any valid index.
    menu.addItem (hrtfItems.size() + 1, "Import SOFA data...", true, false);
}

// Lists the sets of one folder and then calls itself for each subfolder. The walk is shared by all
// calls and both roots, so the entry limit applies to the menu as a whole and a folder is entered
// once.
void Sv7Editor::addHrtfFolderItems (juce::PopupMenu& menu, const juce::File& root, const juce::File& folder,
                                    HrtfFolderWalk& walk, int depth)
{
    if (! folder.isDirectory())
        return;
    const std::shared_ptr<const std::string> path = sv7.getHrtfPath();
    const juce::String current = path != nullptr ? juce::String::fromUTF8 (path->c_str()) : juce::String();

    juce::Array<juce::File> files = folder.findChildFiles (juce::File::findFiles, false, "*.txt");
    // The file system promises no order, so the sets are sorted by path without regard to case.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    for (const juce::File& info : files)
    {
        if (walk.entries >= hrtfMenuMaxEntries)
            return;
        // The info file is listed only beside its coefficient file, and only when both are
        // regular files: a pipe or a device named like a set is no set.
        const juce::File coefficients = info.withFileExtension ("");
        if (! isFile (info.getFullPathName().toStdString()) || ! isFile (coefficients.getFullPathName().toStdString()))
            continue;
        const int index = hrtfItems.size();
        // The path relative to the root, without the extension and with forward slashes on every
        // platform: "room/small.txt" becomes "room/small". This form is compared with the current
        // path, while the menu shows just the file name.
        const juce::String item = coefficients.getRelativePathFrom (root).replaceCharacter ('\\', '/');
        const bool ticked = item.equalsIgnoreCase (current);
        if (ticked)
            hrtfSelected = index;
        hrtfItems.add (item);
        menu.addItem (index + 1, info.getFileNameWithoutExtension(), true, ticked);
        ++walk.entries;
    }
    // Checked after the files, so the sets of the deepest permitted folder are still listed and
    // only its subfolders are left out.
    if (depth >= hrtfMenuMaxDepth)
        return;
    const auto isWithinARoot = [&walk] (const std::filesystem::path& p)
    {
        for (const std::string& root : walk.roots)
        {
            // The relative path starts with ".." as soon as it leaves the root, and it is empty
            // when there is none. For root /a, the folder /a/b gives "b" and is accepted, /c gives
            // "../c" and is refused.
            const std::filesystem::path rel = p.lexically_relative (root);
            if (! rel.empty() && *rel.begin() != "..")
                return true;
        }
        return false;
    };
    for (const juce::File& sub : folder.findChildFiles (juce::File::findDirectories, false))
    {
        if (walk.entries >= hrtfMenuMaxEntries)
            return;
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical (sub.getFullPathName().toStdString(), ec);
        // Works on the resolved path, so a link leading out of the roots is not followed and a
        // link back to a parent cannot cause an endless descent. The insertion comes last in the
        // condition, so only folders that are really entered are marked as visited.
        if (ec || ! isWithinARoot (real) || ! walk.visited.insert (real.string()).second)
            continue;
        // Counted before the descent, so folders without any sets use up the limit too.
        ++walk.entries;
        juce::PopupMenu subMenu;
        addHrtfFolderItems (subMenu, root, sub, walk, depth + 1);
        menu.addSubMenu (sub.getFileName(), subMenu);
    }
}

void Sv7Editor::importSofaData()
{
    const juce::File converter = sv7.getConverterFile();
    if (! converter.existsAsFile())
    {
        // The dialog's answer may arrive after the window is gone; the safe pointer is then null
        // and the answer is dropped.
        juce::Component::SafePointer<Sv7Editor> self (this);
        // Closed with the window, should the host close it first.
        auto* alert = new juce::AlertWindow (
            "Application not found",
            "The Corvelin application was not found and likely needs to be installed. Please download and install "
            "Corvelin. You must then quit and relaunch your DAW. After installing, try this option again.",
            juce::MessageBoxIconType::NoIcon, this);
        alert->addButton ("Go to Downloads", 1, juce::KeyPress (juce::KeyPress::returnKey));
        alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        kvShowModalWindow (alert, *this,
                           [self] (int result)
                           {
                               if (result == 1 && self != nullptr)
                                   self->openConverterPage();
                           });
        // The converter is not started after the dialog; the user has to choose the menu item
        // again once it is installed.
        return;
    }
    // Started with an argument list of its own (no shell); a failing start is not reported.
    kvLaunchProgram (converter, {});
}

// The address comes from the processor on each call. The result is handed on to the caller; the
// dialog's callback does not use it.
bool Sv7Editor::openConverterPage()
{
    // Never juce::URL::launchInDefaultBrowser: it hands the address to a shell in double
    // quotes, where $(...) and backticks from the preferences file would still run.
    return kvOpenWithDesktop (sv7.getConverterPage());
}
