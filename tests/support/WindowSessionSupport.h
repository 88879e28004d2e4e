#pragma once
// What a window test does as a host: a built module loaded and prepared, audio running through
// it on a thread of its own (and, when asked, a playing transport at the audio's position), its
// window open on the test's X server, the host's log of edits and input through the X server.
// For tests added with kv_add_test(... WINDOW).

#include "KvEditorHost.h"
#include "KvPluginPresetMgr.h"
#include "KvProcessor.h"
#include "PluginHostSupport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kvtest
{
/** The host's transport: playing, at the position the audio thread last filled; with a tempo,
    also its time in seconds and beats. */
struct PlayingTransport final : juce::AudioPlayHead
{
    PlayingTransport (double sampleRate, double beatsPerMinute) : rate (sampleRate), bpm (beatsPerMinute) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const juce::int64 at = samples.load();
        info.setTimeInSamples (at);
        if (bpm > 0.0)
        {
            info.setTimeInSeconds ((double) at / rate);
            info.setPpqPosition ((double) at / rate * bpm / 60.0);
            info.setBpm (bpm);
        }
        info.setIsPlaying (true);
        return info;
    }

    const double rate, bpm;
    std::atomic<juce::int64> samples { 0 };
};

/** How a window session starts. */
struct WindowSetup
{
    int blockSize = 256;
    /** What the audio thread plays; empty: no audio until startAudio. */
    kvhost::AudioThread::Fill audio = kvhost::AudioThread::noise (-18.0f);
    /** Hands the module a playing transport. */
    bool transport = false;
    /** The transport's tempo; 0 gives it none. */
    double bpm = 0.0;
    /** Sets the module up once prepared, before audio and the window start. */
    std::function<void (juce::AudioPluginInstance&)> prepared;
};

/** One module with its window open as a host shows it; torn down in the host's order. */
struct WindowSession
{
    static constexpr double rate = 48000.0;

    explicit WindowSession (std::unique_ptr<juce::AudioPluginInstance> loaded, const WindowSetup& setup = {})
        : plugin (std::move (loaded)),
          blockSize (setup.blockSize)
    {
        if (setup.transport)
        {
            transport = std::make_unique<PlayingTransport> (rate, setup.bpm);
            plugin->setPlayHead (transport.get());
        }
        plugin->prepareToPlay (rate, blockSize);
        if (setup.prepared)
            setup.prepared (*plugin);
        if (setup.audio)
            startAudio (setup.audio);
        openWindow();
    }
    virtual ~WindowSession()
    {
        log = nullptr;
        window = nullptr;
        audio = nullptr;
        plugin->releaseResources();
        if (transport != nullptr)
            plugin->setPlayHead (nullptr);
    }
    WindowSession (const WindowSession&) = delete;
    WindowSession& operator= (const WindowSession&) = delete;

    /** A new audio thread (the old one stops first); the transport follows its position. */
    void startAudio (kvhost::AudioThread::Fill fill, bool realTime = true)
    {
        audio = nullptr;
        auto* head = transport.get();
        audio = std::make_unique<kvhost::AudioThread> (
            *plugin, blockSize, rate,
            [head, fill] (juce::AudioBuffer<float>& block, juce::int64 position)
            {
                if (head != nullptr)
                    head->samples.store (position);
                fill (block, position);
            },
            realTime);
    }

    /** The window opened, with a new log of the host's view of its edits. */
    void openWindow()
    {
        window = std::make_unique<kvhost::WindowedEditor> (*plugin);
        log = std::make_unique<kvhost::HostEditLog> (*plugin);
    }
    /** The window closed as a host closes it, its log with it. */
    void closeWindow()
    {
        log = nullptr;
        window = nullptr;
    }

    /** The undo depth of the module's preset manager, as the window's edits move it; -1 when
        the module has none. */
    int undoDepth() const
    {
        auto* processor = dynamic_cast<KvProcessor*> (window->moduleProcessor());
        auto* presets =
            processor != nullptr ? dynamic_cast<KvPluginPresetMgr*> (processor->getParamEditIFace()) : nullptr;
        return presets != nullptr ? presets->getUndoDepth() : -1;
    }

    /** The module's shown widget bound to a parameter. */
    template <typename Widget>
    Widget* boundTo (int index) const
    {
        for (auto* w : kvhost::findAll<Widget> (*window->moduleEditor()))
            if (w->getParamIndex() == index && kvhost::isShown (*w))
                return w;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    const int blockSize;
    std::unique_ptr<PlayingTransport> transport;
    std::unique_ptr<kvhost::AudioThread> audio;
    std::unique_ptr<kvhost::WindowedEditor> window;
    std::unique_ptr<kvhost::HostEditLog> log;
    kvhost::XInput input;
};

/** The window opened and closed `rounds` times, `pumpMs` each, while noise plays and automation
    writes `automated`: no window left behind, no gesture open, the audio ran throughout. */
inline void expectWindowOpensAndClosesWhileAudioAndAutomationRun (const PluginLoader& load,
                                                                  const std::vector<int>& automated, int rounds,
                                                                  int pumpMs)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    plugin->prepareToPlay (48000.0, 256);
    kvhost::AudioThread audio (*plugin, 256, 48000.0, kvhost::AudioThread::noise (-12.0f));
    kvhost::AutomationThread automation (*plugin, automated);
    kvhost::HostEditLog log (*plugin);
    for (int i = 0; i < rounds; ++i)
    {
        kvhost::WindowedEditor window (*plugin);
        ASSERT_TRUE (window.isOpen());
        kvhost::pump (pumpMs);
    }
    EXPECT_EQ (getModuleEditor (*plugin), nullptr);
    EXPECT_EQ (log.openGestures(), 0);
    EXPECT_GT (audio.blocks(), 0);
    plugin->releaseResources();
}
} // namespace kvtest
