// Real-time factor of Quorvex 7's VST3 module, hosted through JUCE's VST3 hosting: seconds of
// audio processed per second of this thread's CPU time, at 48 kHz stereo in blocks of 512,
// for a few typical settings.
//
// Usage: qx_rtf [seconds of audio per setting, default 20] [part of a setting name]

#include "QxParamTable.h"
#include "QxProcessor.h"
#include "RtfSupport.h"

#include "FxUIParam.h"

#include <memory>

namespace
{
using namespace QxParams;

/** Plain values to normalised ones through the product's own mappings. */
QxProcessor& mapping()
{
    static std::unique_ptr<QxProcessor> p = [] {
        auto q = std::make_unique<QxProcessor>();
        q->init();
        return q;
    }();
    return *p;
}

void set (juce::AudioPluginInstance& plugin, int index, float plain)
{
    kvrtf::set (plugin, index, mapping().getEffectParam (index)->toNormalized (plain));
}

/** Six bands compressing programme material (as the engine benchmark sets them). */
void sixBands (juce::AudioPluginInstance& p)
{
    const float edges[6] = { 80, 250, 800, 2500, 8000, 20000 };
    for (int b = 0; b < numBands; ++b)
    {
        set (p, bandParam (b, enable), 2.0f);
        set (p, bandParam (b, hi), edges[b]);
        set (p, bandParam (b, thresh), -30.0f);
        set (p, bandParam (b, hiGain), -12.0f);
        set (p, bandParam (b, ratio), 4.0f);
        set (p, bandParam (b, attack), 2.0f);
    }
}
} // namespace

int main (int argc, char** argv)
{
    constexpr bool externalKey = true; // the side-chain inputs stereo rather than disabled
    const std::vector<kvrtf::Setting> settings {
        { "default settings", [] (juce::AudioPluginInstance&) {} },
        { "six bands active", sixBands },
        { "six bands, Clean engine", [] (juce::AudioPluginInstance& p) {
              sixBands (p);
              set (p, dynMode, 0.0f);
          } },
        { "six bands, external key", [] (juce::AudioPluginInstance& p) {
              sixBands (p);
              for (int b = 0; b < numBands; ++b)
                  set (p, bandParam (b, sideChain), 3.0f);
          }, externalKey },
        { "six bands, look-ahead, limiter", [] (juce::AudioPluginInstance& p) {
              sixBands (p);
              set (p, lookahead, 3.0f);
              set (p, limiterEnable, 1.0f);
          } },
        { "bypassed", [] (juce::AudioPluginInstance& p) { set (p, bypass, 1.0f); } },
    };
    // Four channels of noise: the key reaches the side-chain inputs where they are on.
    kvrtf::Tool tool { "Quorvex 7 VST3", KV_QUORVEX7_VST3, 32 };
    tool.feed.noiseChannels = 4;
    return kvrtf::run (argc, argv, tool, settings);
}
