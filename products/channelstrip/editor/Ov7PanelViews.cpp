// The makers of the main panel's views that live in files of their own. Each returns its view
// class once that exists; until then a stand-in with the view's name and the panel-facing
// behaviour of its base.

#include "Ov7PanelViews.h"

#include "KvFonts.h"
#include "Ov7Editor.h"
#include "Ov7EditorLayout.h"
#include "Ov7Processor.h"

namespace
{
// Paints nothing. Its working part is isCurveParam, which lets the panel ask the same question of
// it as of any view behind this base.
class DynViewStandIn : public Ov7DynViewBase
{
public:
    explicit DynViewStandIn (bool isGate) : first (isGate ? 79 : 94)
    {
        setName (isGate ? "gateDynView" : "compDynView");
    }
    // Four consecutive indices from the knee on: 79 to 82 for the gate, 94 to 97 for the
    // compressor.
    bool isCurveParam (int index) const override { return index >= first && index < first + 4; }

private:
    int first; // the section's knee; threshold, ratio and gain follow it
};

class TransientViewStandIn : public Ov7TransientViewBase
{
public:
    TransientViewStandIn() { setName ("transView"); }
};

/** The modules as a row of labelled tiles, in order, dimmed while switched off. */
class RoutePanelStandIn : public Ov7RoutePanelBase
{
public:
    RoutePanelStandIn()
    {
        setName ("routePanel");
        setInterceptsMouseClicks (false, false);
    }

    // An unchanged order returns before the repaint. The codes are stored unchecked and paint uses
    // them as array indices, so they must lie in 0..4.
    void setOrder (const int (&codes)[numModules]) override
    {
        if (std::equal (codes, codes + numModules, order))
            return;
        std::copy (codes, codes + numModules, order);
        repaint();
    }

    // Indexed by module code, not by position, so a tile keeps its state when the order changes.
    // Codes out of range are ignored.
    void setItemEnabled (int code, bool on) override
    {
        if (code < 0 || code >= numModules || enabled[code] == on)
            return;
        enabled[code] = on;
        repaint();
    }

    // Nothing to place or animate: paint works out the tiles from the order and the current size
    // each time.
    void layout (bool) override {}

    void paint (juce::Graphics& g) override
    {
        static const char* const names[numModules] = { "GATE", "TUBE", "EQ", "TRANS", "COMP" };
        const float w = (float) getWidth() / (float) numModules;
        g.setFont (kvHeadingFont (16.0f));
        for (int k = 0; k < numModules; ++k)
        {
            const int code = order[k];
            // Equal shares of the width, centred vertically: a panel 490 wide gives shares of 98
            // and, less 3 at either side, tiles of 92.
            const auto r = juce::Rectangle<float> ((float) k * w, ((float) getHeight() - 24.0f) / 2.0f, w, 24.0f)
                               .reduced (3.0f, 0.0f);
            g.setColour (juce::Colour (enabled[code] ? 0xFF3A444E : 0xFF262C32));
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour (juce::Colour (enabled[code] ? 0xFFE8ECEF : 0xFF6E7881));
            g.drawText (names[code], r, juce::Justification::centred, false);
        }
    }

    int order[numModules] = { 0, 1, 2, 3, 4 };
    // All modules start as off, so the tiles are drawn dim until setItemEnabled reports otherwise.
    bool enabled[numModules] = {};
};

// Behaves as an empty list: no references, and -1 for no selection.
class EqReferenceStandIn : public Ov7EqReferenceBase
{
public:
    EqReferenceStandIn() { setName ("eqReference"); }
    void refresh() override {}
    int getSelectedIndex() const override { return -1; }
    int getNumReferences() const override { return 0; }
    void selectReference (int) override {}
};

/** Shows the processor's band count and tells the window when it changed. */
class EqNumBandsStandIn : public Ov7EqNumBandsBase
{
public:
    explicit EqNumBandsStandIn (Ov7Editor& e) : editor (e) { setName ("eqNumBands"); }

    // The count is read only here and kept as text, which is all that paint draws. A new count
    // therefore shows only after a call to this. The text is set before the broadcast goes out.
    void update() override
    {
        text = juce::String (editor.getOv7Processor().getEqFitNumBands());
        repaint();
        editor.sendSettingChanged ("EqFitNumBands");
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (editor.getWidgetTextColour());
        g.setFont (editor.getWidgetFont());
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
    }

private:
    Ov7Editor& editor;
    juce::String text;
};
} // namespace

namespace Ov7PanelViews
{
std::unique_ptr<Ov7DynViewBase> makeDynView (Ov7Editor&, bool isGate, KvMeterVal*, int, int)
{
    return std::make_unique<DynViewStandIn> (isGate);
}

std::unique_ptr<Ov7TransientViewBase> makeTransientView (Ov7Editor&)
{
    return std::make_unique<TransientViewStandIn>();
}

std::unique_ptr<Ov7RoutePanelBase> makeRoutePanel (Ov7Editor&)
{
    return std::make_unique<RoutePanelStandIn>();
}

std::unique_ptr<Ov7EqReferenceBase> makeEqReference (Ov7Editor&, Ov7EditComp&)
{
    return std::make_unique<EqReferenceStandIn>();
}

// The update fills the text before the view is first painted. It also sends the broadcast, so that
// happens before the caller holds the view.
std::unique_ptr<Ov7EqNumBandsBase> makeEqNumBands (Ov7Editor& editor)
{
    auto view = std::make_unique<EqNumBandsStandIn> (editor);
    view->update();
    return view;
}
} // namespace Ov7PanelViews
