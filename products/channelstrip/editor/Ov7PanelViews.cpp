// The makers of the main panel's views that live in files of their own. Each returns its view
// class once that exists; until then a stand-in with the view's name and the panel-facing
// behaviour of its base.

#include "Ov7PanelViews.h"

#include "KvFonts.h"
#include "Ov7Editor.h"
#include "Ov7EditorLayout.h"
#include "Ov7EqReference.h"
#include "Ov7HistoryViews.h"
#include "Ov7Processor.h"

namespace
{
/** The modules as a row of labelled tiles, in order, dimmed while switched off. */
class RoutePanelStandIn : public Ov7RoutePanelBase
{
public:
    RoutePanelStandIn()
    {
        setName ("routePanel");
        setInterceptsMouseClicks (false, false);
    }

    void setOrder (const int (&codes)[numModules]) override
    {
        if (std::equal (codes, codes + numModules, order))
            return;
        std::copy (codes, codes + numModules, order);
        repaint();
    }

    void setItemEnabled (int code, bool on) override
    {
        if (code < 0 || code >= numModules || enabled[code] == on)
            return;
        enabled[code] = on;
        repaint();
    }

    void layout (bool) override {}

    void paint (juce::Graphics& g) override
    {
        static const char* const names[numModules] = { "GATE", "TUBE", "EQ", "TRANS", "COMP" };
        const float w = (float) getWidth() / (float) numModules;
        g.setFont (kvHeadingFont (16.0f));
        for (int k = 0; k < numModules; ++k)
        {
            const int code = order[k];
            const auto r = juce::Rectangle<float> ((float) k * w, ((float) getHeight() - 24.0f) / 2.0f, w, 24.0f)
                               .reduced (3.0f, 0.0f);
            g.setColour (juce::Colour (enabled[code] ? 0xFF3A444E : 0xFF262C32));
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour (juce::Colour (enabled[code] ? 0xFFE8ECEF : 0xFF6E7881));
            g.drawText (names[code], r, juce::Justification::centred, false);
        }
    }

    int order[numModules] = { 0, 1, 2, 3, 4 };
    bool enabled[numModules] = {};
};

} // namespace

namespace Ov7PanelViews
{
std::unique_ptr<Ov7DynViewBase> makeDynView (Ov7Editor& editor, bool isGate, KvMeterVal* inputMeter, int dotStrip,
                                             int sliderStrip)
{
    return std::make_unique<DynView> (editor, isGate, inputMeter, dotStrip, sliderStrip);
}

std::unique_ptr<Ov7TransientViewBase> makeTransientView (Ov7Editor& editor)
{
    return std::make_unique<TransientView> (editor);
}

std::unique_ptr<Ov7RoutePanelBase> makeRoutePanel (Ov7Editor&)
{
    return std::make_unique<RoutePanelStandIn>();
}

std::unique_ptr<Ov7EqReferenceBase> makeEqReference (Ov7Editor& editor, Ov7EditComp& panel)
{
    return std::make_unique<EqReferenceComponent> (editor, panel);
}

std::unique_ptr<Ov7EqNumBandsBase> makeEqNumBands (Ov7Editor& editor)
{
    auto view = std::make_unique<EqNumBandsComponent> (editor);
    view->update();
    return view;
}
} // namespace Ov7PanelViews
