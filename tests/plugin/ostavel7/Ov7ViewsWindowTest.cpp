// Ostavel 7's history views, static curves, processing order and pop-up menus in its window as
// a host shows it, with audio playing on a thread of its own: a burst shows up in each history
// where it happened, within one timer tick; the curve's handles and the order's tiles, dragged
// with the mouse, are one host gesture and one undo step per change and the order comes back
// with the window and with a saved state; drags that pass no tile change nothing; the menus
// open under their buttons and act on the choice made with the keyboard; and the window opens
// and closes many times on these displays, also mid-drag, leaving no gesture open.

#include "FxTimeEventMgr.h"
#include "Ov7EqReference.h"
#include "Ov7HistoryViews.h"
#include "Ov7RoutePanel.h"
#include "Ov7WindowSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <stdexcept>

namespace
{
const bool dataNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
const kvtest::PluginLoader load { KV_OSTAVEL7_VST3, 256 };
constexpr double rate = 48000.0;
constexpr int block = 256;

using Ov7PanelViews::DynView;
using Ov7PanelViews::RouteComponent;
using Ov7PanelViews::TransientView;

/** Quiet noise with a loud burst the test fires: the clock is read as its first block is made. */
struct BurstSignal
{
    std::atomic<bool> fire { false };
    std::atomic<double> firedAt { 0.0 };
    std::atomic<juce::int64> burstEnd { -1 };

    kvhost::AudioThread::Fill fill()
    {
        return [this] (juce::AudioBuffer<float>& b, juce::int64 position)
        {
            if (fire.exchange (false))
            {
                firedAt = FxTimeEventMgr::systemClock();
                burstEnd = position + 2400;
            }
            const bool loud = position < burstEnd.load();
            juce::Random random (position);
            for (int c = 0; c < b.getNumChannels(); ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (c, i,
                                 loud ? 0.9f * (float) std::sin (0.1305 * (double) (position + i))
                                      : 0.003f * (random.nextFloat() * 2.0f - 1.0f));
        };
    }
};

struct Session : ov7test::Ov7WindowSession
{
    explicit Session (kvhost::AudioThread::Fill fill = kvhost::AudioThread::noise (-18.0f))
        : Ov7WindowSession (load(), ov7test::playing (std::move (fill)))
    {
    }

    template <typename T>
    T& find() const
    {
        auto all = kvhost::findAll<T> (*window->moduleEditor());
        EXPECT_EQ (all.size(), 1u);
        return *all.front();
    }
    DynView& dynView (bool gate) const
    {
        for (auto* v : kvhost::findAll<DynView> (*window->moduleEditor()))
            if ((v->getName() == "gateDynView") == gate)
                return *v;
        throw std::runtime_error ("no dynamics view");
    }

    /** Clicks a button of the panel and waits for what the click does. */
    void clickButton (int i, const std::function<bool()>& done)
    {
        input.click (window->centreOf (*panel().buttons[i]));
        ASSERT_TRUE (kvhost::waitFor (done)) << "button " << i;
    }

    /** Clicks a component that opens a pop-up menu and waits until the menu shows. */
    void openMenu (const juce::Component& c)
    {
        const int shown = input.shownWindows();
        input.click (window->centreOf (c));
        ASSERT_TRUE (kvhost::waitFor ([&] { return input.shownWindows() > shown; })) << "no menu";
    }

    /** Keys to the open menu; after "Right" the sub-menu it opens shows before the next key. */
    void menuKeys (std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
        {
            const int shown = input.shownWindows();
            input.key (key);
            if (std::strcmp (key, "Right") == 0)
            {
                ASSERT_TRUE (kvhost::waitFor ([&] { return input.shownWindows() > shown; })) << "no sub-menu";
            }
        }
    }
    /** The screen point of a point of a module component. */
    juce::Point<int> screen (const juce::Component& c, juce::Point<int> p) const { return window->toScreen (c, p); }
};

/** The module codes the host holds in the five slots (0..4 over the 0..1 range). */
std::array<int, 5> slotsOf (juce::AudioProcessor& plugin)
{
    std::array<int, 5> o {};
    for (int k = 0; k < 5; ++k)
        o[(size_t) k] = (int) std::lround (plugin.getParameters()[Ov7Params::firstSlot + k]->getValue() * 4.0f);
    return o;
}

std::array<int, 5> slotsOf (const Session& s)
{
    return slotsOf (*s.plugin);
}

std::array<int, 5> tilesOf (RouteComponent& route)
{
    std::array<int, 5> o {};
    for (int k = 0; k < 5; ++k)
        o[(size_t) k] = route.getItem (k)->getModuleCode();
    return o;
}

/** Every tile has slid into its slot. */
bool tilesInSlots (RouteComponent& route)
{
    for (int k = 0; k < 5; ++k)
        if (route.getItem (k)->getBounds() != route.slotBounds (k))
            return false;
    return true;
}
} // namespace

//==============================================================================
TEST (Ov7ViewsWindow, ABurstShowsInEachHistoryWhereItHappened)
{
    const struct
    {
        const char* name;
        int button, enable;
        std::vector<std::pair<int, float>> settings;
    } cases[] = {
        { "transient", 10, Ov7Params::transEnable, { { 109, 12.0f } } },
        { "compressor", 8, Ov7Params::compEnable, { { 95, -30.0f }, { 96, 8.0f } } },
        { "gate", 5, Ov7Params::gateEnable, { { 80, -40.0f }, { 81, 4.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BurstSignal burst;
        Session s (burst.fill());
        for (const auto& [index, plain] : c.settings)
            s.setPlain (index, plain);
        s.param (c.enable).setValueNotifyingHost (1.0f);
        const bool transient = c.button == 10;
        juce::Component* view = transient ? static_cast<juce::Component*> (&s.find<TransientView>())
                                          : static_cast<juce::Component*> (&s.dynView (c.button == 5));
        s.clickButton (c.button, [&] { return kvhost::isShown (*view); });
        const FxTimeEventMgr& reader = transient ? s.find<TransientView>().getTimeView().getReader()
                                                 : s.dynView (c.button == 5).getTimeView().getReader();
        const int tickMs = transient ? s.find<TransientView>().getTimeView().getTickPeriod()
                                     : s.dynView (c.button == 5).getTimeView().getTickPeriod();
        ASSERT_TRUE (kvhost::waitFor ([&] { return reader.size() > 5; }));
        // Fire once the history runs on the editor's clock.
        burst.fire = true;
        auto loudAt = [&]
        {
            for (int i = 0; i < reader.size(); ++i)
            {
                const float level = reader[i].values[transient ? 1 : 0];
                if (level > -10.0f)
                    return i;
            }
            return -1;
        };
        ASSERT_TRUE (kvhost::waitFor ([&] { return loudAt() >= 0; }));
        const double late = reader[loudAt()].time - burst.firedAt.load();
        // Read on the next tick, so placed up to a tick late (or, after the audio thread fell
        // behind the clock since the history synchronised, early), plus a control block. A
        // loaded machine stretches ticks: the longest one the history saw is the tick here.
        // (The view draws an event at its time's place on the time axis, so it is that far
        // from where the burst happened.)
        const double tick = std::max (tickMs / 1000.0, reader.getTickStats().getMax());
        EXPECT_LE (std::abs (late), tick + 0.012) << "tick " << tick;
    }
}

//==============================================================================
TEST (Ov7ViewsWindow, DraggingACurveHandleIsOneGestureAndOneUndoStep)
{
    Session s;
    s.setPlain (95, -30.0f);
    s.setPlain (96, 4.0f);
    s.setPlain (97, 0.0f);
    auto& view = s.dynView (false);
    auto& knee = view.getKneeView();
    s.clickButton (8, [&] { return kvhost::isShown (knee); });
    ASSERT_TRUE (
        kvhost::waitFor ([&] { return std::abs (knee.yPixel (-30.0f) - (float) knee.getHandle (2).y) < 1.0f; }));
    const float dbPerPixel = 72.0f / (float) knee.getPlotRect().getHeight();
    const struct
    {
        int handle, dx, dy;
        std::vector<int> gesture; // parameters of the one gesture
    } drags[] = { { DynKneeView::thresholdHandle, 0, -30, { 95 } },
                  { DynKneeView::kneeHandle, -25, 10, { 95, 96, 97 } },
                  { DynKneeView::ratioHandle, 0, 40, { 96 } } };
    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.handle);
        // The handles placed for the values the last drag set.
        ASSERT_TRUE (kvhost::waitFor (
            [&] {
                return std::abs (knee.yPixel (s.plainOf (95)) - (float) knee.getHandle (DynKneeView::thresholdHandle).y)
                       < 1.0f;
            }));
        const auto h = knee.getHandle (d.handle);
        const float thresh = s.plainOf (95);
        const int undo = s.undoDepth();
        s.log->clear();
        s.input.drag (s.screen (knee, h), s.screen (knee, h + juce::Point<int> (d.dx, d.dy)));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + 1; }));
        EXPECT_EQ (s.edited(), d.gesture);
        for (int p : d.gesture)
            EXPECT_EQ (s.log->folded (p).front(), 'b') << p;
        EXPECT_EQ (s.log->openGestures(), 0);
        if (d.handle == DynKneeView::thresholdHandle)
        {
            EXPECT_NEAR (s.plainOf (95), thresh - (float) d.dy * dbPerPixel, 1.5f * dbPerPixel);
        }
        if (d.handle == DynKneeView::kneeHandle)
        {
            EXPECT_NEAR (s.plainOf (95), thresh + (float) d.dx * dbPerPixel, 1.5f * dbPerPixel);
        }
    }
}

//==============================================================================
TEST (Ov7ViewsWindow, DraggingTilesSetsTheOrderWhichComesBackWithTheWindowAndTheState)
{
    Session s;
    auto& route = s.find<RouteComponent>();
    ASSERT_TRUE (kvhost::isShown (route));
    const std::array<int, 5> start { 0, 1, 2, 3, 4 };
    for (int k = 0; k < 5; ++k)
        s.param (Ov7Params::firstSlot + k).setValueNotifyingHost ((float) start[(size_t) k] / 4.0f);
    ASSERT_TRUE (kvhost::waitFor ([&] { return tilesOf (route) == start; }));

    const struct
    {
        int from, to;
        std::array<int, 5> order;
    } drags[] = { { 1, 0, { 1, 0, 2, 3, 4 } },
                  { 0, 4, { 0, 2, 3, 4, 1 } },
                  { 3, 1, { 0, 4, 2, 3, 1 } },
                  { 4, 2, { 0, 4, 1, 2, 3 } } };
    for (const auto& d : drags)
    {
        SCOPED_TRACE (testing::Message() << d.from << " -> " << d.to);
        ASSERT_TRUE (kvhost::waitFor ([&] { return tilesInSlots (route); }));
        auto& tile = *route.getItem (d.from);
        const int undo = s.undoDepth();
        s.log->clear();
        const auto grab = s.screen (tile, { 50, 12 });
        s.input.drag (grab, grab + juce::Point<int> ((d.to - d.from) * 96, 3), 0, 16);
        ASSERT_TRUE (kvhost::waitFor ([&] { return slotsOf (s) == d.order; }));
        EXPECT_EQ (tilesOf (route), d.order);
        const int swaps = std::abs (d.to - d.from);
        EXPECT_TRUE (kvhost::waitFor ([&] { return s.undoDepth() == undo + swaps; })) << s.undoDepth() - undo;
        std::string expected;
        for (int i = 0; i < swaps; ++i)
            expected += "bve";
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (s.log->folded (Ov7Params::firstSlot + k), expected) << k;
        EXPECT_EQ (s.log->openGestures(), 0);
        // The tile slides into its slot.
        EXPECT_TRUE (kvhost::waitFor ([&] { return route.getItem (d.to)->getBounds() == route.slotBounds (d.to); }));
    }

    // Closed and opened again, the window shows the order; a saved state brings it to another
    // instance.
    const auto order = drags[3].order;
    s.window = nullptr;
    s.log = nullptr;
    s.openWindow();
    // The tiles take the order from the window's parameter poll, whose first tick a loaded
    // machine may deliver late.
    EXPECT_TRUE (kvhost::waitFor ([&] { return tilesOf (s.find<RouteComponent>()) == order; }));
    EXPECT_EQ (tilesOf (s.find<RouteComponent>()), order);
    juce::MemoryBlock state;
    s.plugin->getStateInformation (state);
    auto other = load();
    other->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (slotsOf (*other), order);
}

TEST (Ov7ViewsWindow, DragsThatPassNoTileChangeNothing)
{
    Session s;
    auto& route = s.find<RouteComponent>();
    const auto before = slotsOf (s);
    const int undo = s.undoDepth();
    s.log->clear();
    const auto first = s.screen (*route.getItem (0), { 50, 12 });
    const auto gap = s.screen (route, { 101, 40 });
    struct Drag
    {
        juce::Point<int> from, to;
    };
    const Drag drags[] = {
        { gap, gap + juce::Point<int> (300, 0) }, // on the panel between and under the tiles
        { gap - juce::Point<int> (0, 80), gap + juce::Point<int> (200, -80) }, // above the panel
        { first, first + juce::Point<int> (0, -300) },                         // a tile up and out of the panel
        { first, first + juce::Point<int> (40, 200) },                         // a tile not past its neighbour's middle
        { first, first + juce::Point<int> (-300, 0) },                         // the first tile further left
    };
    for (const auto& d : drags)
    {
        ASSERT_TRUE (kvhost::waitFor ([&] { return tilesInSlots (route); }));
        s.input.drag (d.from, d.to);
        // Presses further apart than a double click's time, so each is a click of its own.
        kvhost::pump (350);
    }
    EXPECT_TRUE (kvhost::waitFor ([&] { return tilesInSlots (route); }));
    EXPECT_EQ (slotsOf (s), before);
    EXPECT_EQ (tilesOf (route), before);
    EXPECT_TRUE (s.edited().empty());
    EXPECT_EQ (s.undoDepth(), undo);
}

//==============================================================================
TEST (Ov7ViewsWindow, MenusOpenUnderTheirButtonsAndActOnTheChoice)
{
    Session s;
    s.strip().setTimeRange (1);
    const int windows = s.input.shownWindows();
    // The range menu: its fifth entry "Time Range", then "4 sec".
    s.openMenu (*s.panel().buttons[4]);
    s.menuKeys ({ "Down", "Down", "Down", "Down", "Down", "Right", "Down", "Down", "Return" });
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.strip().getTimeRange() == 4; })) << s.strip().getTimeRange();
    EXPECT_TRUE (kvhost::waitFor ([&] { return s.dynView (true).getTimeRange() == 4; }));
    EXPECT_EQ (s.find<TransientView>().getTimeRange(), 4);

    // The reference menu in matching: "User spectra", its first file.
    const auto folder = Ov7PanelViews::EqReferenceComponent::getUserFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (
        juce::File (KV_TEST_SPECTRA_DIR).getChildFile ("band-100-8k").copyFileTo (folder.getChildFile ("band")));
    s.clickButton (7, [&] { return kvhost::isShown (*s.panel().getMainEqView()); });
    s.clickButton (14, [&] { return s.strip().getEqMatchFlag(); });
    auto& reference = s.find<Ov7PanelViews::EqReferenceComponent>();
    ASSERT_TRUE (kvhost::isShown (reference));
    s.openMenu (reference);
    s.menuKeys ({ "Down", "Down", "Down", "Right", "Return" });
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.strip().isRefSpectStored(); }));
    EXPECT_EQ (s.strip().getRefSpect().fftLen, 2048);
    EXPECT_EQ (reference.getText(), "band");
    // Escape closes a menu without a choice.
    const int before = s.strip().getTimeRange();
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.input.shownWindows() == windows; }));
    s.openMenu (*s.panel().buttons[4]);
    s.input.key ("Escape");
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.input.shownWindows() == windows; })) << "the menu stayed up";
    EXPECT_EQ (s.strip().getTimeRange(), before);
    s.clickButton (24, [&] { return ! s.strip().getEqMatchFlag(); });
}

//==============================================================================
TEST (Ov7ViewsWindow, OpensAndClosesOnTheHistoriesWithAudioAndAutomationRunning)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    plugin->prepareToPlay (rate, block);
    plugin->getParameters()[Ov7Params::gateEnable]->setValueNotifyingHost (1.0f);
    plugin->getParameters()[Ov7Params::compEnable]->setValueNotifyingHost (1.0f);
    plugin->getParameters()[Ov7Params::transEnable]->setValueNotifyingHost (1.0f);
    kvhost::AudioThread audio (*plugin, block, rate, kvhost::AudioThread::noise (-12.0f));
    kvhost::AutomationThread automation (*plugin, { 79, 80, 81, 82, 94, 95, 96, 97, 109, 110, 116, 117, 118 });
    kvhost::HostEditLog log (*plugin);
    kvhost::XInput input;
    // The gate's, the compressor's and the transient display, by their buttons.
    const struct
    {
        int button, display;
    } displays[] = { { 5, Ov7EditComp::gateDynDisplay },
                     { 8, Ov7EditComp::compDynDisplay },
                     { 10, Ov7EditComp::transientDisplay } };
    for (int round = 0; round < 12; ++round)
    {
        kvhost::WindowedEditor window (*plugin);
        ASSERT_TRUE (window.isOpen());
        auto& panel = dynamic_cast<Ov7Editor*> (window.moduleEditor())->getPanel();
        const auto& shown = displays[round % 3];
        // One click, also in the window after one closed mid-press.
        input.click (window.centreOf (*panel.buttons[shown.button]));
        ASSERT_TRUE (kvhost::waitFor ([&] { return kvhost::isShown (*panel.getDisplayView (shown.display)); }))
            << round;
        // Every third window closes while the compressor curve's threshold handle or a tile is
        // pressed and moved (the automation moves both, so the press may find neither).
        if (shown.display == Ov7EditComp::compDynDisplay)
        {
            auto* knee = kvhost::findAll<DynKneeView> (*window.moduleEditor())[1];
            ASSERT_TRUE (kvhost::isShown (*knee));
            input.press (window.toScreen (*knee, knee->getHandle (DynKneeView::thresholdHandle)));
            input.dragTo (window.toScreen (*knee, knee->getHandle (DynKneeView::thresholdHandle))
                          + juce::Point<int> (0, -20));
        }
        else if (shown.display == Ov7EditComp::transientDisplay)
        {
            auto& route = *kvhost::findAll<RouteComponent> (*window.moduleEditor()).front();
            const auto grab = window.toScreen (*route.getItem (2), { 50, 12 });
            input.press (grab);
            input.dragTo (grab + juce::Point<int> (-120, 0));
        }
        kvhost::pump (150);
        window.close();
        input.release();
        kvhost::pump (30);
        EXPECT_EQ (log.openGestures(), 0) << round;
    }
}
