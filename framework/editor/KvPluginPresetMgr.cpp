/*
 * Moves snapshots of the whole instance between the processor, the preset lists and the history
 * stacks, and keeps the shared user bank in step with the lists. State is put back through
 * applyState: undo step first if asked for, then parameters, then list selections and view state.
 * Undo, redo and the compare switch settle a restarted edit before they read a stack, and restart
 * an open one once the new state is in. On the bank side a save merges, writes and broadcasts, and
 * a received message leads to a reload. bankAsSynced is the base against which both judge whether
 * the file changed.
 */
#include "KvPluginPresetMgr.h"

#include "KvEditor.h"
#include "KvLog.h"
#include "KvPresetBank.h"
#include "KvPresetChangeMgr.h"
#include "KvProductInfo.h"

namespace
{
const char* const tag = "KvPresetMgr";

juce::String str (const std::string& s)
{
    return juce::String::fromUTF8 (s.c_str(), (int) s.size());
}
} // namespace

KvPluginPresetMgr::KvPluginPresetMgr (KvProcessor& p, KvEditor* e)
    : editor (e), processor (&p), userPresetFile (KvPresetFiles::getUserPresetFile (p.getProductInfo().productName, true)),
      productInfo (p.getProductInfo())
{
    // Both slots start from the first factory preset, so the first switch to B has a state to
    // apply although nothing was stored there yet.
    if (productInfo.factoryPresets != nullptr && ! productInfo.factoryPresets->empty())
        stateA = stateB = KvPreset (productInfo.factoryPresets->front(), productInfo.numEffectParams);
    if (auto* changes = processor->getPresetChangeMgr())
        changes->addChangeListener (this);
    processor->setParamEditIFace (this);
}

KvPluginPresetMgr::~KvPluginPresetMgr()
{
    // Both registrations hold a bare pointer to this object, so they must go before it does. The
    // processor is used here and therefore has to outlive the manager.
    if (auto* changes = processor->getPresetChangeMgr())
        changes->removeChangeListener (this);
    processor->setParamEditIFace (nullptr);
}

void KvPluginPresetMgr::addPresetMgr (KvPresetMgr* list)
{
    // The order of these calls counts: the first list added is the main one, which nextPreset and
    // previousPreset step through. The array holds plain pointers and deletes nothing.
    lists.add (list);
    list->setOwner (this);
}

//==============================================================================
KvPreset KvPluginPresetMgr::getCurrentState()
{
    KvPreset state = processor->getPreset();
    // Selections are stored by preset name rather than index, so a snapshot still fits after user
    // presets were added or removed. applyState looks the name up again, and one that is gone
    // leaves the list with no selection.
    for (auto* list : lists)
        state.setInfoValue (list->getPlugName().toStdString(), list->getPresetByIndex (list->getCurrentIndex()).name);
    for (const auto& key : processor->getViewStateKeys())
        state.setInfoValue (key.toStdString(), processor->getViewStateValue (key).toStdString());
    return state;
}

void KvPluginPresetMgr::applyState (const KvPreset& snapshot, bool pushUndo)
{
    // An edit the caller holds open (a drag going on) stays open.
    const bool open = editing;
    // Must come before applyPreset: the undo step is a snapshot of the live state, which has to be
    // the one from before the change.
    beginEdit (pushUndo);
    processor->applyPreset (snapshot, true, 0);
    editing = open;
    for (auto* list : lists)
    {
        std::string name;
        snapshot.getInfoValue (list->getPlugName().toStdString(), name);
        const int index = list->findPresetByName (str (name));
        list->setSelectionQuietly (index < 0 ? -1 : (index > list->getNumEntries() - 1 ? 0 : index));
    }
    for (const auto& key : processor->getViewStateKeys())
    {
        std::string value;
        // A key the snapshot lacks keeps its present value. The editor hears of a key only when
        // the processor's setter returned true for it.
        if (snapshot.getInfoValue (key.toStdString(), value) && processor->setViewStateValue (key, str (value))
            && editor != nullptr)
            editor->sendSettingChanged (key);
    }
}

// Stores the live state in the slot being left, then loads the other. No undo step is pushed,
// since each slot has its own history and the way back is another switch.
void KvPluginPresetMgr::toggleAB()
{
    const bool open = editing;
    // Has to run while isB and the live state still belong to the slot being left, because it
    // compares both with what the restart recorded.
    settleRestartedEdit();
    if (isB)
    {
        stateB = getCurrentState();
        applyState (stateA, false);
        isB = false;
    }
    else
    {
        stateA = getCurrentState();
        applyState (stateB, false);
        isB = true;
    }
    // isB has flipped by now, so the restarted step lands on the stack of the slot just entered.
    if (open)
        restartOpenEdit();
}

// Overwrites the slot that is not active, so the next switch starts from an equal state. The
// histories of both slots stay as they are.
void KvPluginPresetMgr::copyToOtherSlot()
{
    (isB ? stateA : stateB) = getCurrentState();
}

void KvPluginPresetMgr::beginEdit (bool pushUndo)
{
    editing = true;
    if (pushUndo && undoEnabled)
    {
        undoStack().push_back (getCurrentState());
        // redo also comes through here to push its undo step. Clearing then would throw away the
        // steps still to be redone: with three on the stack, one redo must leave two.
        if (! redoing)
            redoStack().clear();
    }
}

void KvPluginPresetMgr::endEdit()
{
    settleRestartedEdit();
    editing = false;
}

void KvPluginPresetMgr::restartOpenEdit()
{
    // The edit's own step was undone or lies under the state just applied: what it changes
    // from here on gets a step of its own.
    editing = true;
    if (! undoEnabled)
        return;
    // The slot and the depth after the push identify this snapshot later. With 3 steps before, the
    // depth noted is 4; if another edit makes it 5, settleRestartedEdit leaves the stack alone.
    undoStack().push_back (getCurrentState());
    restarted = true;
    restartedInB = isB;
    restartedDepth = undoStack().size();
}

void KvPluginPresetMgr::settleRestartedEdit()
{
    // endEdit comes here for ordinary edits too, which have no restart to settle and keep their
    // step.
    if (! restarted)
        return;
    restarted = false;
    // Something else pushed or popped meanwhile (another edit, a compare switch): its history
    // stands as it is.
    if (isB != restartedInB || undoStack().size() != restartedDepth)
        return;
    // A restarted edit that changed nothing is no step, and the redo history the undo or redo
    // left stays; one that changed something is a new edit, which ends that history.
    if (undoStack().back() == getCurrentState())
        undoStack().pop_back();
    else
        redoStack().clear();
}

void KvPluginPresetMgr::undo()
{
    if (logGetLevel() > 2)
        logInfo (tag, "undo");
    if (! undoEnabled)
        return;
    const bool open = editing;
    // Settling can pop the only step left, so the stack is tested for emptiness after it.
    settleRestartedEdit();
    if (undoStack().empty())
        return;
    // With steps S0, S1 and live state S2, an undo leaves S0 on the undo stack, puts S2 on the
    // redo stack and makes S1 live.
    redoStack().push_back (getCurrentState());
    // A copy, because pop_back destroys the element that back() refers to.
    const KvPreset state = undoStack().back();
    undoStack().pop_back();
    applyState (state, false);
    if (open)
        restartOpenEdit();
}

void KvPluginPresetMgr::redo()
{
    if (logGetLevel() > 2)
        logInfo (tag, "redo");
    if (! undoEnabled)
        return;
    const bool open = editing;
    // If the restarted edit changed something, this clears the redo stack and there is nothing
    // left to redo.
    settleRestartedEdit();
    // Tells beginEdit, reached through applyState, to keep the redo stack. It has to be reset on
    // both ways out, or later edits would no longer end the redo history.
    redoing = true;
    if (redoStack().empty())
    {
        redoing = false;
        return;
    }
    const KvPreset state = redoStack().back();
    redoStack().pop_back();
    // Pushing an undo step here is what makes the redo itself undoable.
    applyState (state, true);
    redoing = false;
    if (open)
        restartOpenEdit();
}

// Removes the newest step without applying it. A redo history that the step's beginEdit cleared
// does not come back.
void KvPluginPresetMgr::dropLastUndo()
{
    if (! undoStack().empty())
        undoStack().pop_back();
}

void KvPluginPresetMgr::pushUndoSnapshot()
{
    beginEdit (true);
    endEdit();
}

void KvPluginPresetMgr::pushUndoState (const KvPreset& state)
{
    if (! undoEnabled)
        return;
    undoStack().push_back (state);
    redoStack().clear();
}

// The main list is skipped when it has just loaded a preset itself: searching again could move its
// selection to an earlier preset with the same parameter values.
void KvPluginPresetMgr::selectMatchingPresets (bool skipMain)
{
    for (int i = 0; i < lists.size(); ++i)
        if (i > 0 || ! skipMain)
            lists[i]->selectMatchingPreset();
}

void KvPluginPresetMgr::updateModifiedForParam (int paramIndex)
{
    for (auto* list : lists)
        list->updateModifiedForParam (paramIndex);
}

void KvPluginPresetMgr::nextPreset()
{
    if (! lists.isEmpty())
        lists[0]->nextPreset();
}

void KvPluginPresetMgr::previousPreset()
{
    if (! lists.isEmpty())
        lists[0]->previousPreset();
}

bool KvPluginPresetMgr::isPowerOn()
{
    const int index = productInfo.bypassParamIndex;
    if (index < 0)
        return false;
    // Zero means on for a bypass parameter and off for a power parameter. A product with neither
    // (negative index) reports off.
    const bool on = processor->getParamValue (index) == 0.0f;
    return productInfo.bypassParamIsBypass ? on : ! on;
}

void KvPluginPresetMgr::setPowerOn (bool on)
{
    const int index = productInfo.bypassParamIndex;
    if (index < 0)
        return;
    const bool flag = productInfo.bypassParamIsBypass != 0;
    // The inverse of isPowerOn: switching on writes 0 to a bypass parameter and 1 to a power
    // parameter, switching off the opposite.
    const float value = on ? (flag ? 0.0f : 1.0f) : (flag ? 1.0f : 0.0f);
    processor->setParamValueNotifyingHost (index, value);
}

//==============================================================================
void KvPluginPresetMgr::reportError (const juce::String& text)
{
    if (logGetLevel() > 1)
        logError (tag, "%s", text.toRawUTF8());
    if (editor != nullptr)
        editor->showErrorMessage (text);
}

// A list that shares another's user presets is passed over, as its presets would otherwise be
// written twice.
KvPresetStack KvPluginPresetMgr::collectUserPresets()
{
    KvPresetStack all;
    for (auto* list : lists)
        if (! list->sharesUserPresets())
            for (const auto& p : list->getOwnUserPresets())
                all.push_back (p);
    return all;
}

KvResult KvPluginPresetMgr::writeUserPresetFile (const juce::File& file)
{
    const KvPresetStack all = collectUserPresets();
    file.getParentDirectory().createDirectory();
    const KvResult result = writePresetBankXml (all, file.getFullPathName().toRawUTF8());
    if (result.failed)
    {
        if (logGetLevel() > 1)
            logError (tag, "error saving user presets: %s", result.message.c_str());
        // The bank is replaced only once a complete new one is on disk: the old one stays.
        if (editor != nullptr)
            editor->showErrorMessage ("Could not save the user presets: " + juce::String::fromUTF8 (result.message.c_str()));
    }
    else if (file == userPresetFile)
    {
        // Only a successful write of the bank itself moves the base. After a failure, or a write
        // to another file, the next save still compares with the last real sync.
        bankAsSynced = all;
    }
    return result;
}

void KvPluginPresetMgr::saveUserPresets()
{
    // Must precede the write, which replaces the whole file with what the lists hold.
    takeInOtherWriters();
    writeUserPresetFile (userPresetFile);
    // This manager listens to the broadcaster it is about to use and gets its own message back;
    // the flag lets the callback recognise it.
    sentChange = true;
    if (auto* changes = processor->getPresetChangeMgr())
        changes->sendChangeMessage();
}

bool KvPluginPresetMgr::readBankIfChanged (KvPresetStack& onDisk)
{
    // A missing or unreadable bank has nothing to take in (a write replaces it).
    if (! userPresetFile.existsAsFile() || readPresetFile (onDisk, userPresetFile.getFullPathName().toRawUTF8()).failed)
        return false;
    // Records are compared pairwise in order, so a different count or a different order also
    // counts as a change.
    return ! std::equal (onDisk.begin(), onDisk.end(), bankAsSynced.begin(), bankAsSynced.end(), isSamePresetRecord);
}

void KvPluginPresetMgr::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (logGetLevel() > 3)
        logDebug (tag, "changeListenerCallback");
    if (sentChange)
    {
        sentChange = false;
        // Saves of several instances before delivery give one message: it is this manager's
        // own only while the bank still holds what this manager wrote.
        KvPresetStack onDisk;
        if (! readBankIfChanged (onDisk))
            return;
    }
    reloadUserPresets();
}

void KvPluginPresetMgr::takeInOtherWriters()
{
    KvPresetStack onDisk;
    if (! readBankIfChanged (onDisk))
        return;
    if (logGetLevel() > 2)
        logInfo (tag, "the bank changed since it was read: taking in the other instances' presets");
    // A three-way merge: the base tells a preset the other instance removed (in base, not on disk)
    // from one newly made here (in neither). bankAsSynced itself is not moved here; the write that
    // follows does that.
    const auto base = recordsPerList (bankAsSynced);
    const auto theirs = recordsPerList (onDisk);
    for (int i = 0; i < lists.size(); ++i)
    {
        KvPresetMgr* list = lists[i];
        if (list->sharesUserPresets())
            continue;
        // Name and kind of selection are taken before the array is rebuilt, since the merge can
        // shift user indices. Factory indices do not move, so a factory selection needs no repair.
        const juce::String selected = str (list->getPresetByIndex (list->getCurrentIndex()).name);
        const bool userSelected = list->isUserIndexSelected() && list->getCurrentIndex() >= 0;
        auto& own = list->getOwnUserPresets();
        const KvPresetStack ours (own.begin(), own.end());
        const KvPresetStack merged = mergeUserPresets (base[(size_t) i], ours, theirs[(size_t) i]);
        own.clearQuick();
        for (const auto& p : merged)
            own.add (p);
        if (userSelected)
        {
            // The selected preset, by name; gone when the other instance removed it.
            const int index = KvPresetMgr::findUserPreset (own, selected);
            list->setSelectionQuietly (index < 0 ? -1 : list->getNumFactoryPresets() + index);
            list->updateModified();
        }
    }
}

std::vector<KvPresetStack> KvPluginPresetMgr::recordsPerList (const KvPresetStack& records)
{
    // Each record goes to the first list of its plug-in name that keeps its own user presets;
    // one that no list takes is dropped.
    std::vector<KvPresetStack> perList ((size_t) lists.size());
    for (const auto& record : records)
    {
        // Conversion comes before the lookup because the list is chosen by the converted record's
        // plug-in name.
        const KvPreset converted =
            productInfo.presetConverter != nullptr ? productInfo.presetConverter (record) : record;
        const juce::String plug = str (converted.getPlugName());
        for (int i = 0; i < lists.size(); ++i)
            if (! lists[i]->sharesUserPresets() && lists[i]->getPlugName().equalsIgnoreCase (plug))
            {
                perList[(size_t) i].push_back (converted);
                break;
            }
    }
    return perList;
}

void KvPluginPresetMgr::reloadUserPresets()
{
    // The names must be noted before the clearing below, which resets user selections to -1.
    juce::StringArray selected;
    for (auto* list : lists)
        selected.add (str (list->getPresetByIndex (list->getCurrentIndex()).name));
    // Clearing through a sharing list would empty its source's array, so such a list only drops a
    // selection that points into the user part.
    for (auto* list : lists)
        if (! list->sharesUserPresets())
            list->clearUserPresets();
        else if (list->getCurrentIndex() >= list->getNumFactoryPresets())
            list->setSelectionQuietly (-1);
    KvPresetStack records;
    if (userPresetFile.existsAsFile() && ! readBank (userPresetFile, records).failed)
        addRecordsToLists (records);
    // Keeps the records as read, before conversion, since readBankIfChanged compares them with raw
    // records from the file. A missing bank leaves an empty base.
    bankAsSynced = records;
    for (int i = 0; i < lists.size(); ++i)
    {
        const int index = lists[i]->findPresetByName (selected[i]);
        lists[i]->setSelectionQuietly (index < 0 ? -1 : (index > lists[i]->getNumEntries() - 1 ? 0 : index));
    }
}

KvResult KvPluginPresetMgr::readBank (const juce::File& file, KvPresetStack& records)
{
    const KvResult result = readPresetFile (records, file.getFullPathName().toRawUTF8());
    if (result.failed)
    {
        if (logGetLevel() > 1)
            logError (tag, "error reading preset file %s:\n%s", file.getFullPathName().toRawUTF8(), result.message.c_str());
        if (editor != nullptr)
            editor->showErrorMessage ("Could not read " + file.getFileName() + ": "
                                      + juce::String::fromUTF8 (result.message.c_str()));
    }
    return result;
}

// Adds without selecting, so the lists keep their current index. A name already in use is settled
// by addUserPreset.
void KvPluginPresetMgr::addRecordsToLists (const KvPresetStack& records)
{
    const auto perList = recordsPerList (records);
    for (int i = 0; i < lists.size(); ++i)
        for (const auto& record : perList[(size_t) i])
            lists[i]->addUserPreset (record, false);
}

// Adds to the lists in memory only; the bank is not written here. A file that fails to read adds
// nothing.
KvResult KvPluginPresetMgr::importPresetFile (const juce::File& file)
{
    KvPresetStack records;
    const KvResult result = readBank (file, records);
    if (! result.failed)
        addRecordsToLists (records);
    return result;
}
