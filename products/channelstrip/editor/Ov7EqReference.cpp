/*
 * Turns a click on a label into a menu, and the id that comes back later into a change of the
 * processor's EQ-matching state. The reference label's menu is built first, because building it
 * fills the path list and the shown option values that its result handler relies on. Spectra reach
 * the processor as records, either read from a spectrum file and checked or averaged from a sound
 * file, and both routes share one conversion. A record is put in place before its stored flag is
 * set and the editor is told, so that listeners find both ready. Menus, dialogs and file choosers
 * answer asynchronously, so their callbacks must allow for a label that has gone.
 */
#include "Ov7EqReference.h"

#include "AFileIn.h"
#include "KvPlatform.h"
#include "KvProductIdentity.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7Processor.h"
#include "PresetDialogs.h"
#include "SecPresetText.h"
#include "SpectFile.h"
#include "SpectLearner.h"

#include <cmath>

namespace Ov7PanelViews
{
namespace
{
constexpr float learnWindowSeconds = 0.25f;
// Seconds. The menu numbers them upwards from firstLearnTimeId, so these six fill ids 4..9 right
// up to the first gate level id; a seventh would collide with it, and the loop and range test that
// use them count to 6 as well.
const int learnTimes[] = { 1, 2, 5, 10, 20, 50 };
// The id itself encodes the level as 192 - 24 * id dB: 10 is -48, 11 is -72, 12 is -96 and 14 is
// -144. The step to -120 (id 13) is not offered.
const int gateLevelIds[] = { 10, 11, 12, 14 };

void styleLabel (juce::Label& label, Ov7Editor& editor)
{
    label.setFont (editor.getWidgetFont());
    label.setColour (juce::Label::textColourId, editor.getWidgetTextColour());
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (0.5f);
}

// The count is set to 1 rather than copied, so a spectrum from a file weighs as a single one.
// fileOf leaves the count out on the way back.
KvSpectrumRecord recordOf (const SpectFile& file)
{
    KvSpectrumRecord record;
    record.format = file.format;
    record.sampRate = file.sampRate;
    record.values = file.data;
    record.fftLen = file.fftLen;
    record.count = 1;
    record.info = file.info;
    return record;
}

SpectFile fileOf (const KvSpectrumRecord& record)
{
    SpectFile file;
    file.format = record.format;
    file.sampRate = record.sampRate;
    file.data = record.values;
    file.fftLen = record.fftLen;
    file.info = record.info;
    return file;
}
} // namespace

juce::String checkSpectrum (const SpectFile& file)
{
    // Segments stand for themselves; raw bins need the analysis they came from.
    const bool raw = file.format != SpectFile::formatFreqSegments;
    // Infinity would pass the comparison with zero, so finiteness is tested as well; NaN fails
    // either way.
    if (raw && ! (std::isfinite (file.sampRate) && file.sampRate > 0.0f))
        return "expected a positive sample rate";
    if (raw && file.fftLen < 2)
        return "expected an fftlen of at least 2";
    for (size_t i = 0; i < file.data.size(); ++i)
    {
        const float v = file.data[i];
        // Segments hold levels in dB, which may be negative.
        const bool level = ! raw && i % 2 == 1;
        // For segments holding 100, -12 the value at index 0 must not be negative, while the -12
        // at index 1 is a level and passes. In raw data the same -12 is refused. An infinite or
        // NaN level is refused in both.
        if (! std::isfinite (v) || (! level && v < 0.0f))
            return "expected finite, non-negative values";
    }
    return {};
}

//==============================================================================
EqReferenceComponent::EqReferenceComponent (Ov7Editor& e, Ov7EditComp& p)
    : editor (e),
      panel (p),
      processor (e.getOv7Processor())
{
    setName ("eqReference");
    styleLabel (*this, editor);
    // Both ask without a nested message loop: the host may close the window meanwhile.
    askName = [this] (std::function<void (const juce::String&)> named) {
        // The dialog hands over two texts; the first is the name and the second is dropped.
        PresetSaveAsDialog::run (*this, false,
                                 [named] (const juce::String& name, const juce::String&) { named (name); });
    };
    // The chooser is a member because launchAsync returns at once and a local one would be
    // destroyed before the user answers. Asking again replaces it, which destroys the earlier
    // chooser.
    chooseSoundFile = [this] (bool isReference, std::function<void (const juce::File&)> chosen)
    {
        // Deleted with the label, which closes it and drops the callback.
        soundFileChooser = std::make_unique<juce::FileChooser> (
            juce::String ("Please select the ") + (isReference ? "reference" : "source") + " sound file",
            juce::File::getCurrentWorkingDirectory(), "*.wav;*.aif;*.aiff", true);
        // A cancelled dialog yields an empty File, which the callback from learnFromSoundFile
        // ignores.
        soundFileChooser->launchAsync (juce::FileBrowserComponent::openMode
                                           | juce::FileBrowserComponent::canSelectFiles,
                                       [chosen] (const juce::FileChooser& c) { chosen (c.getResult()); });
    };
}

juce::File EqReferenceComponent::getUserFolder()
{
    return getUserProductFolder (Ov7Processor::productInfo.productName).getChildFile ("ReferenceSpectra");
}

juce::File EqReferenceComponent::getFactoryFolder()
{
    return getCommonProductFolder (Ov7Processor::productInfo.productName).getChildFile ("ReferenceSpectra");
}

// JUCE returns the whole text when the separator is missing, so cutting at "/" and then at "\"
// works for either kind of path: "a/b\c" gives "c", and a bare name stays as it is.
juce::String EqReferenceComponent::nameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}

void EqReferenceComponent::showSelectionName()
{
    setText (nameOf (selectedPath), juce::dontSendNotification);
}

void EqReferenceComponent::mouseDown (const juce::MouseEvent&)
{
    sendClick (this);
    // Returns before anything is chosen. The menu owns the callback object, and onMenuResult runs
    // later with the chosen id, or 0 when the menu is dismissed.
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                               new PopUpCallback<EqReferenceComponent> (this, &EqReferenceComponent::onMenuResult));
}

// Recursive and depth first: the files of the subfolders are numbered before those of the folder
// itself. Natural comparison puts "Ref 2" before "Ref 10". A folder that does not exist simply
// adds nothing.
void EqReferenceComponent::addFolder (juce::PopupMenu& menu, const juce::File& folder)
{
    const auto byName = [] (const juce::File& a, const juce::File& b)
    { return a.getFileName().compareNatural (b.getFileName()) < 0; };
    auto folders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    std::sort (folders.begin(), folders.end(), byName);
    for (const auto& sub : folders)
    {
        juce::PopupMenu subMenu;
        addFolder (subMenu, sub);
        menu.addSubMenu (sub.getFileName(), subMenu);
    }
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    std::sort (files.begin(), files.end(), byName);
    for (const auto& file : files)
    {
        const auto path = file.getFullPathName();
        // A named pipe or a device is no spectrum: only regular files are offered.
        if (! kv::isRegularFile (path.toRawUTF8()))
            continue;
        // The list and itemCount must grow together, after the skip above, because onMenuResult
        // turns an id back into a list index by subtracting firstFileId. The third file offered
        // gets id 27 and is found at index 2.
        pathList.add (path);
        menu.addItem (firstFileId + itemCount, nameOf (path), true, path == selectedPath);
        ++itemCount;
    }
}

juce::PopupMenu EqReferenceComponent::buildMenu()
{
    juce::PopupMenu actions;
    // Greyed out while no source is stored, as there would be nothing meaningful to write.
    actions.addItem (saveSourceId, "Save Source spectrum As...", processor.isSrcSpectStored());
    actions.addItem (learnReferenceId, "Learn Reference spectrum from sound file...");
    actions.addItem (learnSourceId, "Learn Source spectrum from sound file...");
    actions.addItem (clearReferenceId, "Clear Reference selection");
    actions.addItem (clearSourceId, "Clear Source selection");
    actions.addItem (swapId, "Swap Source and Reference");

    juce::PopupMenu learnTime;
    // The tick compares values, so a stored time that is not among the six choices leaves them all
    // unticked. The gate levels below work the same way.
    const int time = processor.getLearnTime();
    for (int i = 0; i < 6; ++i)
        learnTime.addItem (firstLearnTimeId + i, juce::String (learnTimes[i]) + " sec", true, time == learnTimes[i]);
    juce::PopupMenu gateLevel;
    const int level = processor.getLearnThreshDb();
    for (int id : gateLevelIds)
        gateLevel.addItem (id, juce::String (192 - 24 * id) + " dB", true, level == 192 - 24 * id);

    // Kept because the menu stays open while other code runs. A toggle stores the inverse of what
    // the user saw: an option shown ticked is switched off even if it has changed in the meantime.
    shownPlotOnEqAxis = processor.getPlotEqMatchOnEqAxis();
    shownTaper = processor.getTaperEdges();
    shownBandFills = processor.getDrawEqBandFillsDuringEqMatch();
    shownAutoSave = processor.getAutoSaveRef();
    shownEntireFile = processor.getLearnEntireFile();
    juce::PopupMenu options;
    options.addSubMenu ("Learn time", learnTime);
    options.addSubMenu ("Learn gate level", gateLevel);
    options.addItem (plotOnEqAxisId, "Normalize/plot EQ Source and Reference on EQ axis", true, shownPlotOnEqAxis);
    options.addItem (taperEdgesId, "Taper edges of correction EQ to 0 dB", true, shownTaper);
    options.addItem (bandFillsId, "Draw EQ band fills during EQ matching", true, shownBandFills);
    options.addItem (autoSaveId, "Automatically save learned Reference spectra", true, shownAutoSave);
    options.addItem (learnEntireFileId, "Learn entire file (else use learn time)", true, shownEntireFile);

    // Both folders share one numbering, user files first, so the list and the counter are reset
    // once here and not between the two calls. Files can have come or gone since the last menu,
    // which is why the tick follows the path and not an index.
    pathList.clear();
    itemCount = 0;
    juce::PopupMenu user, factory;
    addFolder (user, getUserFolder());
    addFolder (factory, getFactoryFolder());

    juce::PopupMenu menu;
    menu.addSubMenu ("Actions", actions);
    menu.addSubMenu ("Options", options);
    menu.addSubMenu ("User spectra", user);
    menu.addSubMenu ("Factory spectra", factory);
    return menu;
}

// Single actions are handled in the switch and the numbered ranges after it. Id 7 gives
// learnTimes[3], so 10 seconds; id 12 gives -96 dB; id 25 is the first listed file.
void EqReferenceComponent::onMenuResult (int id)
{
    switch (id)
    {
        case 0:
            return;
        case saveSourceId:
            saveSource();
            return;
        case learnReferenceId:
        case learnSourceId:
            learnFromSoundFile (id == learnReferenceId);
            return;
        case clearReferenceId:
            // Clearing drops just the stored flag; the record's values remain in the processor
            // until something overwrites them.
            processor.setRefSpectStored (false);
            editor.sendSettingChanged ("RefSpect");
            return;
        case clearSourceId:
            processor.setSrcSpectStored (false);
            editor.sendSettingChanged ("SrcSpect");
            return;
        case swapId:
        {
            // Records and flags have to change places together. With a stored source and no
            // reference, the result is a stored reference and no source.
            std::swap (processor.getSrcSpect(), processor.getRefSpect());
            const bool source = processor.isSrcSpectStored();
            processor.setSrcSpectStored (processor.isRefSpectStored());
            processor.setRefSpectStored (source);
            editor.sendSettingChanged ("RefSpect");
            editor.sendSettingChanged ("SrcSpect");
            // The reference no longer comes from the chosen file. An index out of range resets the
            // selection and the label's text but leaves the processor's spectra alone, so the swap
            // above stands.
            selectReference (-1);
            return;
        }
        case plotOnEqAxisId:
            processor.setPlotEqMatchOnEqAxis (! shownPlotOnEqAxis);
            editor.sendSettingChanged ("PlotEqMatchOnEqAxis");
            return;
        case autoSaveId:
            // Takes effect with the next learned reference, when learnFromFile reads it from the
            // processor.
            processor.setAutoSaveRef (! shownAutoSave);
            return;
        case learnEntireFileId:
            processor.setLearnEntireFile (! shownEntireFile);
            return;
        case taperEdgesId:
            processor.setTaperEdges (! shownTaper);
            editor.sendSettingChanged ("TaperEdges");
            return;
        case bandFillsId:
            processor.setDrawEqBandFillsDuringEqMatch (! shownBandFills);
            editor.sendSettingChanged ("DrawEqBandFillsDuringEqMatch");
            return;
        default:
            break;
    }
    if (id >= firstLearnTimeId && id < firstLearnTimeId + 6)
        processor.setLearnTime (learnTimes[id - firstLearnTimeId]);
    else if (id >= firstGateLevelId && id <= 14)
        processor.setLearnThreshDb (192 - 24 * id);
    else if (id >= firstFileId)
        selectReference (id - firstFileId);
}

// The index refers to the list filled by the last buildMenu. An index outside it means no
// selection, and the processor is then left untouched.
void EqReferenceComponent::selectReference (int index)
{
    if (index < 0 || index >= pathList.size())
    {
        selectedIndex = -1;
        selectedPath.clear();
        showSelectionName();
        return;
    }
    selectedIndex = index;
    selectedPath = pathList[index];
    // Read into a local first, so a damaged or unreadable file never overwrites the record the
    // processor holds.
    SpectFile file;
    auto result = file.read (selectedPath.toRawUTF8());
    // A problem with the content becomes a failed result too, so unreadable and unusable files
    // share the one error branch below.
    if (result.isOk())
        if (const auto problem = checkSpectrum (file); problem.isNotEmpty())
            result = KvResult::error (problem.toStdString());
    if (result.isFailed())
    {
        editor.showErrorMessage (nameOf (selectedPath) + ": " + juce::String (result.getMessage()));
        processor.setRefSpectStored (false);
        return;
    }
    processor.getRefSpect() = recordOf (file);
    processor.setRefSpectStored (true);
    editor.sendSettingChanged ("RefSpect");
    showSelectionName();
}

void EqReferenceComponent::saveSource()
{
    if (! askName)
        return;
    // The dialog can answer after the editor window has closed. The SafePointer turns null once
    // the label is deleted, and the name is then ignored.
    juce::Component::SafePointer<EqReferenceComponent> self (this);
    askName (
        [self] (const juce::String& name)
        {
            if (self != nullptr)
                self->saveSourceAs (name);
        });
}

// An empty name writes nothing. The folder is created first because it may not exist before the
// first save; creating one that is already there does no harm.
void EqReferenceComponent::saveSourceAs (const juce::String& name)
{
    if (name.isEmpty())
        return;
    const auto folder = getUserFolder();
    folder.createDirectory();
    // A failed write is not reported here (the automatic save of a learned reference is).
    fileOf (processor.getSrcSpect()).write (folder.getChildFile (name).getFullPathName().toRawUTF8());
}

void EqReferenceComponent::learnFromSoundFile (bool isReference)
{
    if (! chooseSoundFile)
        return;
    juce::Component::SafePointer<EqReferenceComponent> self (this);
    chooseSoundFile (isReference,
                     [self, isReference] (const juce::File& file)
                     {
                         // An empty File means that the chooser was cancelled.
                         if (self != nullptr && file != juce::File())
                             self->learnFromFile (isReference, file);
                     });
}

// Runs to the end on the calling thread. The processor's spectra are written only after the
// learner has succeeded and accumulated something, so each early return leaves them as they were.
bool EqReferenceComponent::learnFromFile (bool isReference, const juce::File& soundFile)
{
    const juce::String path = soundFile.getFullPathName();
    const juce::String soundName = nameOf (path);
    SpectLearner learner (learnWindowSeconds);
    const int threshDb = processor.getLearnThreshDb();
    learner.accum.setThreshDb ((float) threshDb);
    // Zero seconds stands for the entire file; otherwise the chosen learn time limits how much is
    // used.
    learner.learnSeconds = processor.getLearnEntireFile() ? 0.0f : (float) processor.getLearnTime();
    auto result = learner.learnFromFile (path.toRawUTF8());
    if (result.isFailed())
    {
        // The reader's own text is preferred as the more specific one. The reader can be missing,
        // and its text null or empty; the message of the result is used then.
        const char* why = learner.reader != nullptr ? learner.reader->errorText() : "";
        editor.showErrorMessage (
            soundName + ": "
            + (why != nullptr && *why != 0 ? juce::String (why) : juce::String (result.getMessage()).trim()));
        return false;
    }
    // A file with nothing above the learn gate level has no spectrum to offer.
    if (learner.accum.count < 1)
    {
        editor.showErrorMessage (soundName + ": nothing above the learn gate level");
        return false;
    }

    SpectFile learned;
    // The average needs the analysis length and sample rate beside it, since raw bins mean nothing
    // without them. Going through a SpectFile lets learned and loaded spectra share recordOf.
    learned.setRawMagSquared (learner.accum.getAverage(), learner.key.fftLen, learner.sampleRate);
    KvSpectrumRecord record = recordOf (learned);
    record.info.clear();
    if (! isReference)
    {
        // Sources end here: the automatic save further down concerns references alone.
        processor.getSrcSpect() = std::move (record);
        processor.setSrcSpectStored (true);
        editor.sendSettingChanged ("SrcSpect");
        return true;
    }

    // The local record is empty of use after this move, so the automatic save below takes its data
    // from the processor.
    processor.getRefSpect() = std::move (record);
    processor.setRefSpectStored (true);
    setText (soundName, juce::dontSendNotification);
    editor.sendSettingChanged ("RefSpect");
    if (processor.getAutoSaveRef())
    {
        const auto folder = getUserFolder();
        folder.createDirectory();
        // Drops just the last extension: "Kick.v2.wav" is saved as "Kick.v2". A name without a dot
        // is kept whole, as upToLastOccurrenceOf is not asked then.
        const juce::String name =
            soundName.containsChar ('.') ? soundName.upToLastOccurrenceOf (".", false, false) : soundName;
        const auto written =
            fileOf (processor.getRefSpect()).write (folder.getChildFile (name).getFullPathName().toRawUTF8());
        // A failed save is reported but does not undo the learning: the reference is already in
        // use, so the method still returns true.
        if (written.isFailed())
            editor.showErrorMessage (soundName + ": " + juce::String (written.getMessage()));
    }
    return true;
}

//==============================================================================
EqNumBandsComponent::EqNumBandsComponent (Ov7Editor& e) : editor (e), processor (e.getOv7Processor())
{
    setName ("eqNumBands");
    styleLabel (*this, editor);
}

// Reads the count back from the processor, so a caller must store the new value first, as
// onMenuResult does.
void EqNumBandsComponent::update()
{
    setText (juce::String (processor.getEqFitNumBands()), juce::dontSendNotification);
    editor.sendSettingChanged ("EqFitNumBands");
}

juce::PopupMenu EqNumBandsComponent::buildMenu()
{
    juce::PopupMenu menu;
    const int count = processor.getEqFitNumBands();
    // The item id is the band count itself. Numbering starts at 1 because 0 is what a dismissed
    // menu returns.
    for (int n = 1; n <= 9; ++n)
        menu.addItem (n, juce::String (n), true, n == count);
    return menu;
}

void EqNumBandsComponent::mouseDown (const juce::MouseEvent&)
{
    sendClick (this);
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                               new PopUpCallback<EqNumBandsComponent> (this, &EqNumBandsComponent::onMenuResult));
}

void EqNumBandsComponent::onMenuResult (int id)
{
    // Covers the dismissed menu and keeps the stored count within the range the menu offers.
    if (id < 1 || id > 9)
        return;
    processor.setEqFitNumBands (id);
    update();
}
} // namespace Ov7PanelViews
