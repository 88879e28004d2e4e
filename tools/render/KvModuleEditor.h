#pragma once
// Reaches the editor that a hosted module made of its own JUCE copy. A module built with
// JUCE's VST3 client answers a JUCE-specific interface on its component (identified by the
// maker and plug-in codes) that holds its AudioProcessor; through it a tool can render the
// editor the host opened with Component::createComponentSnapshot, without a window. Both
// sides are built from the same JUCE library, so the objects have one layout.
//
// The module's editor lives on the module's own message thread until a host attaches it to a
// window, so callers read it only while nothing changes it (a tool that lets it settle).

#include <juce_audio_processors/juce_audio_processors.h>

/** The module's own AudioProcessor, or null when the instance is no module of this maker
    (manufacturer code "Kvrn", plug-in code one of the suite's or the test product's). */
juce::AudioProcessor* getModuleProcessor (juce::AudioPluginInstance& instance);

/** The editor the module opened for the host (null when none is open). */
juce::AudioProcessorEditor* getModuleEditor (juce::AudioPluginInstance& instance);

/** The editor drawn into an image at a scale (1.0: its unscaled size). */
juce::Image snapshotModuleEditor (juce::AudioPluginInstance& instance, float scale);
