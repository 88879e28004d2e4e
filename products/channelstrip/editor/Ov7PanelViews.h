#pragma once
// The main panel's views that live in files of their own: the gate and compressor dynamics
// views, the transient view, the processing-order panel and the two EQ-matching selectors.
// The panel sees each through the small base below and makes it through one maker function
// (Ov7PanelViews.cpp); a view class derives from its base and its maker returns it. Until a
// view exists its maker returns the stand-in of this file, which has the view's size, name and
// the panel-facing behaviour, and draws little.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Ov7Editor;
class Ov7EditComp;
class KvMeterVal;

/** Display 0 (gate) or 3 (compressor): level and gain histories beside the static curve. */
class Ov7DynViewBase : public juce::Component
{
public:
    /** True for the parameters the view draws (the section's knee, threshold, ratio and gain):
        the panel repaints the view when one of them changes. */
    virtual bool isCurveParam (int index) const = 0;
};

/** Display 5: the transient shaper's histories. */
class Ov7TransientViewBase : public juce::Component
{
};

/** The five processing modules in their order, each with its enable switch. Module codes: 0
    gate, 1 tube, 2 EQ, 3 transient, 4 compressor. */
class Ov7RoutePanelBase : public juce::Component
{
public:
    static constexpr int numModules = 5;

    /** Position k shows the module codes[k] (a permutation of 0..4). */
    virtual void setOrder (const int (&codes)[numModules]) = 0;
    /** The enable switch of one module, without notification. */
    virtual void setItemEnabled (int code, bool on) = 0;
    virtual void layout (bool animate) = 0;
};

/** The reference spectrum of EQ matching: the list of spectrum files and the one chosen. */
class Ov7EqReferenceBase : public juce::Component
{
public:
    /** Reads the folders again and shows the selection. */
    virtual void refresh() = 0;
    virtual int getSelectedIndex() const = 0;
    virtual int getNumReferences() const = 0;
    virtual void selectReference (int index) = 0;
};

/** The number of bands EQ matching fits. */
class Ov7EqNumBandsBase : public juce::Component
{
public:
    /** Shows the processor's count and broadcasts "EqFitNumBands". */
    virtual void update() = 0;
};

namespace Ov7PanelViews
{
std::unique_ptr<Ov7DynViewBase> makeDynView (Ov7Editor& editor, bool isGate, KvMeterVal* inputMeter, int dotStrip,
                                             int sliderStrip);
std::unique_ptr<Ov7TransientViewBase> makeTransientView (Ov7Editor& editor);
std::unique_ptr<Ov7RoutePanelBase> makeRoutePanel (Ov7Editor& editor);
std::unique_ptr<Ov7EqReferenceBase> makeEqReference (Ov7Editor& editor, Ov7EditComp& panel);
std::unique_ptr<Ov7EqNumBandsBase> makeEqNumBands (Ov7Editor& editor);
} // namespace Ov7PanelViews
