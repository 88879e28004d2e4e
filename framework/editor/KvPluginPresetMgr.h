#pragma once
// The preset side of one open editor: its preset lists (main list first), snapshots of the
// whole instance state with A/B compare and an undo and a redo history per compare slot, and
// the user bank that all instances of the product share. It is the processor's edit interface
// while it exists, so every parameter edit becomes one undo step. After rewriting the bank it
// tells the product's other instances in the process, which read the bank again. Instances
// that save before those messages arrive do not lose each other's presets: a save first takes
// in what another instance wrote since this one last read or wrote the bank.

#include "KvPresetMgr.h"
#include "KvProcessor.h"
#include "KvResult.h"

class KvEditor;

class KvPluginPresetMgr : public juce::ChangeListener, public ParamEditIFace
{
public:
    /** editor may be null (lists used without a window); messages then go to the log only. */
    KvPluginPresetMgr (KvProcessor& processor, KvEditor* editor);
    ~KvPluginPresetMgr() override;

    void addPresetMgr (KvPresetMgr* list);
    int getNumLists() const { return lists.size(); }
    KvPresetMgr* getList (int i) const { return lists[i]; }
    KvEditor* getEditor() const { return editor; }
    KvProcessor* getProcessor() const { return processor; }
    const KvProductInfo& getProductInfo() const { return productInfo; }

    KvPreset getCurrentState();
    void applyState (const KvPreset& snapshot, bool pushUndo);

    void toggleAB();
    void selectA()
    {
        if (isB)
            toggleAB();
    }
    void selectB()
    {
        if (! isB)
            toggleAB();
    }
    bool isBActive() const { return isB; }
    void copyToOtherSlot();

    /** Both do nothing while undo is off: an editor turns it off around a change that is one
        step of its own (EQ matching), which a step undone or redone meanwhile would split. */
    void undo();
    void redo();
    bool canUndo() const { return ! undoStack().empty(); }
    bool canRedo() const { return ! redoStack().empty(); }
    int getUndoDepth() const { return (int) undoStack().size(); }
    int getRedoDepth() const { return (int) redoStack().size(); }
    void dropLastUndo();
    void pushUndoSnapshot();
    /** A step that holds the given state rather than the present one (nothing while undo is
        off); it ends the redo history as an edit does. */
    void pushUndoState (const KvPreset& state);
    void setUndoEnabled (bool on) { undoEnabled = on; }
    bool isUndoEnabled() const { return undoEnabled; }

    // ParamEditIFace
    void beginEdit (bool pushUndo) override;
    void endEdit() override;
    bool isEditing() override { return editing; }

    void selectMatchingPresets (bool skipMain);
    void updateModifiedForParam (int paramIndex);
    void nextPreset();
    void previousPreset();

    bool isPowerOn();
    void setPowerOn (bool on);

    // The shared user bank.
    /** Takes in other instances' changes to the bank, writes it, and tells the others. */
    void saveUserPresets();
    KvResult writeUserPresetFile (const juce::File& file);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void reloadUserPresets();
    KvResult importPresetFile (const juce::File& file);
    const juce::File& getUserPresetFile() const { return userPresetFile; }

    /** An error for the user: the information bar in red, and the log. */
    void reportError (const juce::String& text);

private:
    /** After an undo, a redo or a compare switch while an edit is open (a drag goes on): the
        edit stays open and restarts from the state applied, with a snapshot of that state as
        its step. */
    void restartOpenEdit();
    /** Ends the restart: an edit that changed nothing since is no step. */
    void settleRestartedEdit();

    KvPresetStack& undoStack() { return isB ? undoB : undoA; }
    KvPresetStack& redoStack() { return isB ? redoB : redoA; }
    const KvPresetStack& undoStack() const { return isB ? undoB : undoA; }
    const KvPresetStack& redoStack() const { return isB ? redoB : redoA; }

    /** The user presets of every list that keeps its own, as the bank holds them. */
    KvPresetStack collectUserPresets();
    /** Reads the bank; a failure is logged and shown. */
    KvResult readBank (const juce::File& file, KvPresetStack& records);
    void addRecordsToLists (const KvPresetStack& records);
    /** The records each list would take (converted, by plug-in name), one stack per list. */
    std::vector<KvPresetStack> recordsPerList (const KvPresetStack& records);
    /** Reads the bank; true when it holds other records than when this manager last read or
        wrote it. */
    bool readBankIfChanged (KvPresetStack& onDisk);
    /** Merges into the lists what another instance changed in the bank since bankAsSynced. */
    void takeInOtherWriters();

    KvEditor* editor;
    KvProcessor* processor;
    juce::Array<KvPresetMgr*> lists;
    juce::File userPresetFile;
    const KvProductInfo& productInfo;
    bool isB = false;
    KvPreset stateA, stateB;
    KvPresetStack undoA, redoA, undoB, redoB;
    bool editing = false;
    bool undoEnabled = true;
    bool redoing = false;
    /** The open edit was restarted (restartOpenEdit); its snapshot tops that slot's undo
        stack at that depth unless something else moved the stack since. */
    bool restarted = false;
    bool restartedInB = false;
    size_t restartedDepth = 0;
    bool sentChange = false;
    /** The bank's records as this manager last read or wrote them. */
    KvPresetStack bankAsSynced;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvPluginPresetMgr)
};
