#pragma once
// One per product, shared by all its instances in the process: preset managers listen to it
// and send a change after rewriting the user bank so that the other instances reload it.

#include <juce_events/juce_events.h>

class KvPresetChangeMgr : public juce::ChangeBroadcaster
{
public:
    KvPresetChangeMgr() = default;
    virtual ~KvPresetChangeMgr() = default;
};
