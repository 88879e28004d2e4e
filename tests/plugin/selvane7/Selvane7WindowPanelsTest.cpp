// Selvane 7's whole window as a host shows it, with audio running: the sequencer panel's
// controls write one gesture and one undo step each, waypoints follow automation in the pan
// view, the lit slot follows the engine's current slot on the host's tempo; the reflections
// and reverb panels and the main component's controls likewise, automation moves them; and
// several instances open and close their windows many times with audio and automation running.

#include "KvParameter.h"
#include "OutFmtComp.h"
#include "PanView.h"
#include "ReflectionsComp.h"
#include "ReverbComp.h"
#include "SeqComp.h"
#include "Sv7EditComp.h"
#include "Sv7Editor.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"
#include "TestSupport.h"
#include "ViewControls.h"
#include "VirtualSourceFx.h"
#include "WindowSessionSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
const kvtest::PluginLoader load { KV_SELVANE7_VST3, 256 };

/** Noise under the host's transport, playing at 120 beats per minute. */
kvtest::WindowSetup withTransport()
{
    kvtest::WindowSetup setup;
    setup.transport = true;
    setup.bpm = 120.0;
    return setup;
}

struct Session : kvtest::WindowSession
{
    Session() : WindowSession (load(), withTransport()) {}

    Sv7Editor& editor() const { return *dynamic_cast<Sv7Editor*> (window->moduleEditor()); }
    Sv7EditComp& comp() const { return *editor().getEditComp(); }
    Sv7Processor& processor() const { return *dynamic_cast<Sv7Processor*> (window->moduleProcessor()); }
    /** The view preferences outlive a window: the top view at zoom 1, and the sequencer panel
        or the three others, set as the user sets them. */
    void resetView (bool sequencer)
    {
        Sv7EditComp& c = comp();
        PanView& view = c.getPanView();
        if (! kvhost::isShown (view) || view.getView() != PanView::top)
        {
            input.click (window->centreOf (*c.getViewControl().getButton (0)));
            ASSERT_TRUE (kvhost::waitFor ([&] { return kvhost::isShown (view) && view.getView() == PanView::top; }));
        }
        while (view.getZoom() > 1.0f)
        {
            const float before = view.getZoom();
            input.click (window->centreOf (*c.getZoomControl().getButton (0)));
            ASSERT_TRUE (kvhost::waitFor ([&] { return view.getZoom() < before; }));
        }
        juce::Component& panel =
            sequencer ? (juce::Component&) c.getSeqComp() : (juce::Component&) c.getReflectionsComp();
        if (! kvhost::isShown (panel))
        {
            input.click (window->centreOf (*c.getModeButton (sequencer ? 1 : 0)));
            ASSERT_TRUE (kvhost::waitFor ([&] { return kvhost::isShown (panel); }));
        }
    }

    juce::AudioProcessorParameter& param (int index) const { return *plugin->getParameters()[index]; }
    /** Host automation of a plain value. */
    void automate (int index, float plain)
    {
        auto* own = dynamic_cast<KvParameter*> (processor().getHostParameter (index));
        ASSERT_NE (own, nullptr);
        param (index).setValue (own->toNormalized (plain));
    }
    float plain (int index) const { return processor().getParamValue (index); }

    /** One click, and the window and the host both saw it: one undo step, the parameter's events. */
    void clickExpecting (juce::Component& c, int index, const std::string& events)
    {
        log->clear();
        const int depth = undoDepth();
        input.click (window->centreOf (c));
        ASSERT_TRUE (kvhost::waitFor ([&] { return log->folded (index) == events && undoDepth() == depth + 1; }))
            << index << " " << log->folded (index) << " " << undoDepth() - depth;
        EXPECT_EQ (log->touched().size(), 1u) << index;
        EXPECT_EQ (log->openGestures(), 0);
    }
    /** A vertical drag up from the centre: one gesture and one undo step. */
    void dragExpecting (juce::Component& c, int index, int dy = -40)
    {
        log->clear();
        const int depth = undoDepth();
        const float before = param (index).getValue();
        const auto from = window->centreOf (c);
        input.drag (from, from + juce::Point<int> (0, dy));
        ASSERT_TRUE (kvhost::waitFor ([&] { return log->folded (index) == "bve" && undoDepth() == depth + 1; }))
            << index << " " << log->folded (index) << " " << undoDepth() - depth;
        EXPECT_EQ (log->touched().size(), 1u) << index;
        EXPECT_NE (param (index).getValue(), before) << index;
        EXPECT_EQ (log->openGestures(), 0);
    }
};
} // namespace

TEST (Selvane7WindowPanels, SequencerControlsWriteOnceEachAndWaypointsFollowAutomation)
{
    Session s;
    ASSERT_TRUE (s.input.isOpen());
    ASSERT_TRUE (s.window->isOpen());
    Sv7EditComp& c = s.comp();
    // The sequencer panel in place of the three others.
    s.resetView (true);
    EXPECT_FALSE (kvhost::isShown (c.getReflectionsComp()));
    SeqComp& seq = c.getSeqComp();
    s.automate (Sv7Params::sync, 0.0f);
    s.automate (Sv7Params::beatMod, 0.0f);
    ASSERT_TRUE (kvhost::waitFor ([&] { return seq.buttons[SeqComp::beats]->getToggleState(); }));

    const struct
    {
        int row, param;
        float value;
    } clicks[] = {
        { SeqComp::lfo, Sv7Params::sync, 1.0f },
        { SeqComp::beats, Sv7Params::sync, 0.0f },
        { SeqComp::triplet, Sv7Params::beatMod, 2.0f },
        { SeqComp::dotted, Sv7Params::beatMod, 1.0f },
        { SeqComp::muteFlyback, Sv7Params::muteFlyback, -1.0f },
        { SeqComp::spherical, Sv7Params::spherical, -1.0f },
    };
    for (const auto& k : clicks)
    {
        const float before = s.plain (k.param);
        s.clickExpecting (*seq.buttons[k.row], k.param, "v");
        EXPECT_EQ (s.plain (k.param), k.value >= 0.0f ? k.value : 1.0f - before) << k.row;
    }
    // The knobs: LFO rate and shape warp.
    s.dragExpecting (*seq.knobs[0], Sv7Params::lfoRate);
    s.dragExpecting (*seq.knobs[1], Sv7Params::shapeWarp);

    // Automation moves the controls and the waypoints in the pan view.
    s.automate (Sv7Params::beatMod, 2.0f);
    ASSERT_TRUE (kvhost::waitFor ([&] { return seq.buttons[SeqComp::triplet]->getToggleState(); }));
    EXPECT_FALSE (seq.buttons[SeqComp::quarter]->getToggleState());
    s.automate (Sv7Params::numSlots, 3.0f);
    ASSERT_TRUE (kvhost::waitFor ([&] { return seq.getSlotStrip().getNumViews() == 3; }));
    s.automate (Sv7Params::slotParam (2, 0), 1.0f);
    PanView& view = c.getPanView();
    const struct
    {
        float x, y;
    } places[] = { { 30.0f, -20.0f }, { -50.0f, 40.0f } };
    for (const auto& q : places)
    {
        s.automate (Sv7Params::slotParam (2, 1), q.x);
        s.automate (Sv7Params::slotParam (2, 2), q.y);
        const auto w = view.worldToScreen ({ q.x, q.y, 0.0f });
        const auto at = s.window->toScreen (view, { juce::roundToInt (w.x), juce::roundToInt (w.y) });
        // The pointer moves each time (the server reports no motion to the same place).
        bool aside = false;
        ASSERT_TRUE (kvhost::waitFor (
            [&]
            {
                aside = ! aside;
                s.input.moveTo (at + juce::Point<int> (aside ? 1 : 0, 0));
                kvhost::pump (20);
                return view.getHover() == 2;
            }))
            << q.x << " " << q.y;
    }
}

TEST (Selvane7WindowPanels, TheLitSlotIsTheEnginesCurrentSlotOnTheHostsTempo)
{
    Session s;
    Sv7EditComp& c = s.comp();
    s.resetView (true);
    s.automate (Sv7Params::numSlots, 4.0f);
    for (int slot = 1; slot <= 4; ++slot)
        s.automate (Sv7Params::slotParam (slot, 0), 1.0f);
    s.automate (Sv7Params::sync, 0.0f);    // the host's beats: one slot per beat at 120 bpm
    s.automate (Sv7Params::beatMod, 0.0f); // quarter notes
    s.automate (Sv7Params::seqDir, 0.0f);  // forward
    s.automate (Sv7Params::seqEnable, 1.0f);
    SeqSlotComp& strip = c.getSeqComp().getSlotStrip();
    KvDPanC* container = s.processor().getContainer();
    ASSERT_NE (container, nullptr);
    ASSERT_TRUE (kvhost::waitFor ([&] { return strip.getNumViews() == 4 && strip.getLitSlot() >= 0; }));

    // A tick lights the slot the engine is in when the tick reads it: the engine's slot just
    // before the tick, just after it, or one between on its way (forward through four slots).
    // The engine moves on the audio thread's pace, whatever the machine's load; the loop stops
    // once the strip has lit every slot.
    std::set<int> lit;
    int ticks = 0;
    const bool allLit = kvhost::waitFor (
        [&]
        {
            const int before = container->getCurrentSlot();
            strip.timerCallback();
            const int after = container->getCurrentSlot();
            const int shown = strip.getLitSlot();
            ++ticks;
            EXPECT_LE ((shown - before + 4) % 4, (after - before + 4) % 4)
                << "shown " << shown << ", engine " << before << " then " << after << ", tick " << ticks;
            int highlighted = 0;
            for (int j = 0; j < strip.getNumViews(); ++j)
                highlighted += strip.getView (j)->isHighlighted() ? (j == shown ? 1 : 100) : 0;
            EXPECT_EQ (highlighted, 1) << ticks;
            lit.insert (shown);
            return lit.size() == 4;
        },
        60000);
    EXPECT_TRUE (allLit) << lit.size() << " slots lit in " << ticks << " ticks";

    // Switching the sequencer off (its switch under the pan view) darkens the strip.
    s.clickExpecting (*c.getModeButton (4), Sv7Params::seqEnable, "v");
    ASSERT_TRUE (kvhost::waitFor ([&] { return strip.getLitSlot() == -1; }));
}

TEST (Selvane7WindowPanels, ReflectionsAndReverbControlsWriteOnceAndFollowAutomation)
{
    Session s;
    Sv7EditComp& c = s.comp();
    ReflectionsComp& refl = c.getReflectionsComp();
    ReverbComp& rvb = c.getReverbComp();
    s.resetView (false);

    for (int w : { 0, 3, 5 })
    {
        // The distance slider jumps under a press on its track and follows the drag.
        KvImageSlider& slider = *refl.getSlider (w);
        const int index = Sv7Params::firstWallDist + w;
        s.log->clear();
        const int depth = s.undoDepth();
        const auto from = s.window->toScreen (slider, { 40, 13 });
        s.input.drag (from, from + juce::Point<int> (30, 0));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (index) == "bve" && s.undoDepth() == depth + 1; }))
            << s.log->folded (index);
        EXPECT_NEAR (slider.getValue(), (70.0f - 8.0f) / (float) slider.getTrackLength(), 0.02f);
        // The wall's image source: the source mirrored in the wall at its new distance.
        const VirtualSourceFx& image = *s.processor().getContainer()->getEngine()->getReflection (w);
        const auto expected = [&]
        {
            const float d = s.plain (index), x = s.plain (Sv7Params::x), y = s.plain (Sv7Params::y),
                        z = s.plain (Sv7Params::z);
            const float m[6][3] = { { -2 * d - x, y, z }, { 2 * d - x, y, z }, { x, 2 * d - y, z },
                                    { x, -2 * d - y, z }, { x, y, 2 * d - z }, { x, y, -2 * d - z } };
            return std::sqrt (m[w][0] * m[w][0] + m[w][1] * m[w][1] + m[w][2] * m[w][2]);
        };
        ASSERT_TRUE (kvhost::waitFor ([&] { return std::fabs (image.dist.pendingValue.load() - expected()) < 0.01f; }))
            << image.dist.pendingValue.load() << " " << expected();
        s.clickExpecting (*refl.getButton (w), Sv7Params::firstWallEnable + w, "v");
        s.automate (index, 42.0f);
        ASSERT_TRUE (
            kvhost::waitFor ([&] { return std::fabs (slider.getValue() - s.param (index).getValue()) < 1e-6f; }));
    }
    s.clickExpecting (*refl.getButton (6), Sv7Params::reflectEnable, "v");

    const int rows[] = { Sv7Params::rvbTime, Sv7Params::rvbSize, Sv7Params::rvbDelay, Sv7Params::rvbEDamp,
                         Sv7Params::rvbLDamp };
    for (int r = 0; r < 5; ++r)
    {
        s.dragExpecting (*rvb.knobs[r], rows[r]);
        s.param (rows[r]).setValue (0.2f);
        ASSERT_TRUE (kvhost::waitFor ([&] { return std::fabs (rvb.knobs[r]->getValue() - 0.2) < 1e-6; })) << r;
    }
    s.clickExpecting (*rvb.buttons[0], Sv7Params::reverbEnable, "v");
}

TEST (Selvane7WindowPanels, MainControlsWriteOnceTheOutputPictureFollowsAndAutomationMovesThem)
{
    Session s;
    Sv7EditComp& c = s.comp();
    ASSERT_TRUE (kvhost::waitFor ([&] { return kvhost::isShown (c.getGainKnob()); }));
    s.dragExpecting (c.getGainKnob(), Sv7Params::gain);
    s.param (Sv7Params::gain).setValue (0.3f);
    ASSERT_TRUE (kvhost::waitFor ([&] { return std::fabs (c.getGainKnob().getValue() - 0.3) < 1e-6; }));
    for (int b : { 5, 6, 4, 4 })
        s.clickExpecting (*c.getModeButton (b),
                          b == 5   ? Sv7Params::dopplerEnable
                          : b == 6 ? Sv7Params::nhmEnable
                                   : Sv7Params::seqEnable,
                          "v");
    // The output format: headphones or loudspeakers at their angle.
    for (int f : { 0, 3, 1, 4 })
    {
        s.automate (Sv7Params::outputConfig, (float) f);
        ASSERT_TRUE (kvhost::waitFor ([&] { return c.getOutFmtComp().getFormat() == f; })) << f;
        EXPECT_EQ (c.getOutputFormatBox().getSelectedItemIndex(), f);
    }
    // The meters show the noise the host plays: their bars repaint.
    const int paints = c.getMeter (0).getRepaintRequests();
    ASSERT_TRUE (kvhost::waitFor ([&] { return c.getMeter (0).getRepaintRequests() > paints + 2; }));
}

TEST (Selvane7WindowPanels, InstancesOpenAndCloseWhileAudioAndAutomationRun)
{
    struct Instance
    {
        Instance() : plugin (load())
        {
            plugin->prepareToPlay (48000.0, 256);
            audio = std::make_unique<kvhost::AudioThread> (*plugin, 256, 48000.0, kvhost::AudioThread::noise (-12.0f));
            automation = std::make_unique<kvhost::AutomationThread> (
                *plugin, std::vector<int> { 0, 1, 21, 27, 33, 38, 39, 44, 46, 47, 49, 52, 53, 54, 60 });
            log = std::make_unique<kvhost::HostEditLog> (*plugin);
        }
        ~Instance()
        {
            log = nullptr;
            automation = nullptr;
            audio = nullptr;
            plugin->releaseResources();
        }
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<kvhost::AudioThread> audio;
        std::unique_ptr<kvhost::AutomationThread> automation;
        std::unique_ptr<kvhost::HostEditLog> log;
    };
    Instance a, b;
    ASSERT_TRUE (a.plugin && b.plugin);
    kvhost::XInput input;
    for (int i = 0; i < 10; ++i)
    {
        kvhost::WindowedEditor wa (*a.plugin);
        kvhost::WindowedEditor wb (*b.plugin);
        ASSERT_TRUE (wa.isOpen() && wb.isOpen());
        // Every other time the sequencer panel is shown, as the user shows it.
        if (i % 2 == 1)
        {
            auto& comp = *dynamic_cast<Sv7Editor*> (wa.moduleEditor())->getEditComp();
            input.click (wa.centreOf (*comp.getModeButton (1)));
        }
        kvhost::pump (i % 3 == 0 ? 0 : 60);
    }
    EXPECT_EQ (getModuleEditor (*a.plugin), nullptr);
    EXPECT_EQ (getModuleEditor (*b.plugin), nullptr);
    EXPECT_EQ (a.log->openGestures(), 0);
    EXPECT_EQ (b.log->openGestures(), 0);
    EXPECT_GT (a.audio->blocks(), 0);
    EXPECT_GT (b.audio->blocks(), 0);
}
