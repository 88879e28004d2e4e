// Selvane 7's notice that the SOFA converter is missing, in process and in a real window: it
// returns at once; closed by the host while the notice is open, the notice closes with the
// window and nothing reaches the deleted editor (the sanitizer stage would see it). Its preset
// menus offer no "Edit info...".

#include "DialogTestSupport.h"
#include "KvEditorHost.h"
#include "SecPresetText.h"
#include "Sv7Editor.h"
#include "Sv7Processor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace kvtest;

namespace
{
const bool dataNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

std::unique_ptr<Sv7Processor> makePanner()
{
    auto p = std::make_unique<Sv7Processor>();
    p->setEditorFactory (&Sv7Editor::createFor);
    p->init();
    p->prepareToPlay (48000.0, 256);
    p->setConverterPath (scratchDir ("nowhere").getChildFile ("corvelin").getFullPathName());
    return p;
}
} // namespace

TEST (Sv7DialogsWindow, TheMissingConverterNoticeClosesWithTheWindow)
{
    ProcessorWindow<Sv7Processor, Sv7Editor> w (makePanner());
    // Escape dismisses it.
    w->importSofaData();
    ASSERT_EQ (topModalName(), "Application not found");
    juce::Component::getCurrentlyModalComponent()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitForMessages ([] { return numModal() == 0 && ! onDesktop ("Application not found"); }));

    const auto closed = closeWhileOpen (w, [&] { w->importSofaData(); });
    ASSERT_TRUE (closed.settled);
    EXPECT_EQ (closed.shown, "Application not found");
    EXPECT_FALSE (onDesktop ("Application not found"));
}

TEST (Sv7DialogsWindow, NoPresetMenuOffersEditInfo)
{
    ProcessorWindow<Sv7Processor, Sv7Editor> w (makePanner());
    const auto boxes = kvhost::findAll<SecPresetText> (*w);
    ASSERT_GE (boxes.size(), 2u);
    for (auto* box : boxes)
    {
        for (const auto& row : menuRows (box->buildMenu()))
            EXPECT_NE (row.id, (int) SecPresetText::editInfoId) << row.text;
    }
}
