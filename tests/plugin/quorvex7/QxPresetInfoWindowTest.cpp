// Quorvex 7's preset info text, written by the user, in process in a real window: "Edit
// info..." in the preset menu, the info field of "Save As...", the info stored into the shared
// bank and heard by a second instance, the information bar, a factory preset's info, and the
// bank exported and imported elsewhere.

#include "PresetInfoTestSupport.h"
#include "QxEditor.h"
#include "QxParamTable.h"
#include "QxProcessor.h"

#include <gtest/gtest.h>

namespace
{
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

std::unique_ptr<QxProcessor> makeQuorvex()
{
    auto p = std::make_unique<QxProcessor>();
    p->setEditorFactory (&QxEditor::createFor);
    p->init();
    p->prepareToPlay (48000.0, 256);
    return p;
}
} // namespace

TEST (QxPresetInfoWindow, TheUserWritesAPresetsInfoAndItTravelsWithThePreset)
{
    kvtest::expectUserWrittenPresetInfo<QxProcessor, QxEditor> (&makeQuorvex, QxParams::outputGain, -4.0f);
}
