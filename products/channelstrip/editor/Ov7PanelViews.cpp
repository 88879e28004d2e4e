// The makers of the main panel's views that live in files of their own.

#include "Ov7PanelViews.h"

#include "Ov7Editor.h"
#include "Ov7EditorLayout.h"
#include "Ov7EqReference.h"
#include "Ov7HistoryViews.h"
#include "Ov7Processor.h"
#include "Ov7RoutePanel.h"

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

std::unique_ptr<Ov7RoutePanelBase> makeRoutePanel (Ov7Editor& editor)
{
    return std::make_unique<RouteComponent> (editor);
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
