// The EQ-matching label's "Save Source spectrum As..." dialog and its sound-file chooser in
// process, in a real window: each returns at once and acts once answered; closed by the host
// while one is open, it closes with the window and nothing reaches the deleted editor (the
// sanitizer stage would see it). The preset menus offer no "Edit info...".

#include "DialogTestSupport.h"
#include "KvEditorHost.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7EqReference.h"
#include "Ov7Processor.h"
#include "PresetDialogs.h"
#include "SecPresetText.h"
#include "SpectFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

using namespace kvtest;
using Ov7PanelViews::EqReferenceComponent;

namespace
{
const bool dataNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

std::unique_ptr<Ov7Processor> makeStrip()
{
    auto p = std::make_unique<Ov7Processor>();
    p->setEditorFactory (&Ov7Editor::createFor);
    p->init();
    p->prepareToPlay (48000.0, 256);
    // A source spectrum to save.
    p->getSrcSpect().format = SpectFile::formatRawMagSquared;
    p->getSrcSpect().sampRate = 48000.0f;
    p->getSrcSpect().fftLen = 8;
    p->getSrcSpect().values = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };
    p->setSrcSpectStored (true);
    return p;
}

struct Window : ProcessorWindow<Ov7Processor, Ov7Editor>
{
    Window() : ProcessorWindow (makeStrip()) {}
    EqReferenceComponent& reference()
    {
        return dynamic_cast<EqReferenceComponent&> ((**this).getPanel().getEqReference());
    }
};

/** Two seconds of stereo noise as a WAVE file. */
juce::File noiseFile()
{
    const auto file = scratchDir ("sound").getChildFile ("noise.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
    juce::AudioBuffer<float> buffer (2, 96000);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}
} // namespace

TEST (Ov7DialogsWindow, SaveSourceAndLearnFromASoundFileActOnceAnswered)
{
    Window w;
    auto& reference = w.reference();
    reference.onMenuResult (EqReferenceComponent::saveSourceId);
    auto* saveAs = topContent<SaveAsPresetComponent>();
    ASSERT_NE (saveAs, nullptr);
    saveAs->presetName.setText ("my mix", false);
    saveAs->buttonClicked (&saveAs->okButton);
    const auto saved = EqReferenceComponent::getUserFolder().getChildFile ("my mix");
    EXPECT_TRUE (waitForMessages ([&] { return saved.existsAsFile(); }));

    if (juce::FileChooser::isPlatformDialogAvailable())
        return; // the desktop's own chooser answers outside this process
    ASSERT_FALSE (w.processor->isRefSpectStored());
    reference.onMenuResult (EqReferenceComponent::learnReferenceId);
    EXPECT_EQ (topModalName(), "Please select the reference sound file");
    chooseInDialog (noiseFile());
    EXPECT_TRUE (waitForMessages ([&] { return w.processor->isRefSpectStored(); }));
    EXPECT_EQ (reference.getText(), "noise.wav");
}

TEST (Ov7DialogsWindow, SaveSourceAndTheSoundFileChooserCloseWithTheWindow)
{
    const bool juceChooser = ! juce::FileChooser::isPlatformDialogAvailable();
    struct Case
    {
        int id;
        const char* shown;
    } cases[] = { { EqReferenceComponent::saveSourceId, "Save As" },
                  { EqReferenceComponent::learnReferenceId,
                    juceChooser ? "Please select the reference sound file" : "" },
                  { EqReferenceComponent::learnSourceId, juceChooser ? "Please select the source sound file" : "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Window w;
        const auto closed = closeWhileOpen (w, [&] { w.reference().onMenuResult (c.id); });
        ASSERT_TRUE (closed.settled);
        EXPECT_EQ (closed.shown, c.shown);
        if (*c.shown != 0)
        {
            EXPECT_FALSE (onDesktop (c.shown));
        }
        EXPECT_FALSE (EqReferenceComponent::getUserFolder().exists());
        EXPECT_FALSE (w.processor->isRefSpectStored());
    }
}

TEST (Ov7DialogsWindow, NoPresetMenuOffersEditInfoAndSaveAsAsksOnlyTheName)
{
    Window w;
    const auto boxes = kvhost::findAll<SecPresetText> (*w);
    ASSERT_EQ (boxes.size(), 4u); // the menu bar's, the gate's, the compressor's and the EQ's
    for (auto* box : boxes)
    {
        for (const auto& row : menuRows (box->buildMenu()))
            EXPECT_NE (row.id, (int) SecPresetText::editInfoId) << row.text;
    }
    (*w).getPanel().getMenuBar().getPresetText()->onPresetMenuResult (SecPresetText::saveAsId);
    EXPECT_NE (topContent<SaveAsPresetComponent>(), nullptr);
}
