#pragma once
// The settings keys an editor broadcasts to its listeners, in order.

#include "KvEditor.h"

namespace kvtest
{
struct KeyLog : KvEditor::Listener
{
    explicit KeyLog (KvEditor& e) : editor (e) { editor.addListener (this); }
    ~KeyLog() override { editor.removeListener (this); }
    void editorSettingChanged (juce::String key) override { keys.add (key); }
    KvEditor& editor;
    juce::StringArray keys;
};
} // namespace kvtest
