#pragma once
// The two labels of the main panel's EQ-matching section and the spectrum files behind them:
// the reference label names the chosen reference spectrum and its menu chooses one from the
// user's and the machine's "ReferenceSpectra" folders, learns a reference or source spectrum
// from a sound file, saves the source, clears or swaps the two and sets the options of EQ
// matching; the band-count label shows how many bands the match uses and offers 1 to 9.
// Every change is told through the editor's settings broadcast ("RefSpect", "SrcSpect",
// "EqFitNumBands" and the option keys). Message thread only; learning a sound file runs once
// the file chooser answers.

#include "KvInfoBar.h"
#include "KvWidgets.h"
#include "Ov7PanelViews.h"

#include <functional>
#include <memory>

class Ov7Processor;
struct KvSpectrumRecord;
struct SpectFile;

namespace Ov7PanelViews
{
class EqReferenceComponent : public Ov7EqReferenceBase, public KvClickWidget, public KvSettableInfoClient
{
public:
    enum MenuIds
    {
        saveSourceId = 1,
        learnReferenceId = 2,
        learnSourceId = 3,
        firstLearnTimeId = 4,  // 4..9
        firstGateLevelId = 10, // 10, 11, 12, 14
        clearReferenceId = 15,
        clearSourceId = 16,
        swapId = 17,
        plotOnEqAxisId = 18,
        autoSaveId = 19,
        learnEntireFileId = 20,
        taperEdgesId = 21,
        bandFillsId = 22,
        firstFileId = 25
    };

    EqReferenceComponent (Ov7Editor& editor, Ov7EditComp& panel);

    // Ov7EqReferenceBase
    void refresh() override { showSelectionName(); }
    int getSelectedIndex() const override { return selectedIndex; }
    int getNumReferences() const override { return pathList.size(); }
    void selectReference (int index) override;

    void mouseDown (const juce::MouseEvent& e) override;
    /** The menu with the current settings ticked; the spectrum folders are listed again. */
    juce::PopupMenu buildMenu();
    /** Carries out a menu item (0: dismissed). */
    void onMenuResult (int id);
    void showSelectionName();

    /** Asks for a sound file and, once one is chosen, learns from it (unless the label is gone
        by then). */
    void learnFromSoundFile (bool isReference);
    /** Learns the file's average spectrum as the reference or the source; false (both spectra
        as they were, the reason in the information bar) when it cannot be learned. */
    bool learnFromFile (bool isReference, const juce::File& soundFile);

    static juce::File getUserFolder();
    static juce::File getFactoryFolder();

    const juce::String& getSelectedPath() const { return selectedPath; }
    const juce::StringArray& getPathList() const { return pathList; }

    /** Asks for the name for "Save Source spectrum As..." and hands it on once confirmed (the
        preset interface's "Save As" dialog, tied to this label; tests answer it themselves). */
    std::function<void (std::function<void (const juce::String& name)> named)> askName;
    /** Asks for the sound file to learn from and hands it on once chosen (a file chooser this
        label owns; tests answer it themselves). */
    std::function<void (bool isReference, std::function<void (const juce::File& file)> chosen)> chooseSoundFile;

private:
    void addFolder (juce::PopupMenu& menu, const juce::File& folder);
    void saveSource();
    void saveSourceAs (const juce::String& name);
    /** The file's text after its folder. */
    static juce::String nameOf (const juce::String& path);

    Ov7Editor& editor;
    Ov7EditComp& panel;
    Ov7Processor& processor;
    int itemCount = 0;
    juce::String selectedPath;
    int selectedIndex = -1;
    juce::StringArray pathList;
    std::unique_ptr<juce::FileChooser> soundFileChooser;
    // The option values the last menu showed: a toggle stores their inverse.
    bool shownPlotOnEqAxis = true, shownAutoSave = false, shownEntireFile = true, shownTaper = true,
         shownBandFills = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqReferenceComponent)
};

class EqNumBandsComponent : public Ov7EqNumBandsBase, public KvClickWidget, public KvSettableInfoClient
{
public:
    explicit EqNumBandsComponent (Ov7Editor& editor);

    void update() override;
    void mouseDown (const juce::MouseEvent& e) override;
    juce::PopupMenu buildMenu();
    void onMenuResult (int id);

private:
    Ov7Editor& editor;
    Ov7Processor& processor;
};

/** Checks a spectrum read from a file: raw bins need a rate and an analysis length, and every
    value must be finite and, but for the dB levels of segments, not negative (a damaged file
    can hold "inf" or "-1" as numbers). An empty text when it can be used, else what is wrong. */
juce::String checkSpectrum (const SpectFile& file);
} // namespace Ov7PanelViews
