#pragma once
// The processing-order panel: the five modules (gate, tube saturation, EQ, transient shaper,
// compressor) as a row of tiles in the order they run, left to right. A tile dragged sideways
// swaps with the neighbour it passes (the neighbour slides over) and every swap writes the five
// "Slot" parameters in one host gesture; a released tile slides into its slot. The switch on
// each tile turns its module on and off. Message thread only.

#include "KvInfoBar.h"
#include "KvWidgets.h"
#include "Ov7PanelViews.h"

class KvEditor;
struct KvImageStrip;

namespace Ov7PanelViews
{
class RouteComponent;

class RouteItem : public juce::Component, public juce::Button::Listener, public KvSettableInfoClient
{
public:
    RouteItem (int moduleCode, RouteComponent& owner);

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;

    bool isDragging() const { return dragging; }
    int getModuleCode() const { return moduleCode; }
    juce::String getModuleName() const;
    KvImageButton& getEnableButton() { return enableButton; }

private:
    int moduleCode;
    bool dragging = false;
    RouteComponent& owner;
    KvImageStrip* strip;
    KvImageButton enableButton { "enable" };
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
};

class RouteComponent : public Ov7RoutePanelBase
{
public:
    static constexpr int tileWidth = 86;
    static constexpr int tileHeight = 24;
    static constexpr int tileStep = 96;
    static constexpr int firstTileX = 10;
    static constexpr int maxTileX = 404; // the panel's 490 pixels less a tile
    static constexpr int animationMs = 200;

    explicit RouteComponent (KvEditor& editor);

    // Ov7RoutePanelBase
    void setOrder (const int (&codes)[numModules]) override;
    void setItemEnabled (int code, bool on) override;
    void layout (bool animate) override;

    /** Moves the item one place when it has passed its neighbour's middle; true when moved. */
    bool reorderIfNeeded (RouteItem& item);
    /** The five slot parameters from the order shown, in one host gesture. */
    void writeOrder();

    juce::Rectangle<int> slotBounds (int position) const;
    RouteItem* findItem (int code) const;
    RouteItem* getItem (int position) const { return items[position]; }
    int getNumItems() const { return items.size(); }
    KvImageStrip* getItemStrip (int code) const;
    void setModuleEnabled (int code, bool on);
    KvEditor& getEditor() const { return editor; }

    static const char* moduleName (int code);
    static int enableParam (int code);

private:
    KvEditor& editor;
    juce::OwnedArray<RouteItem> items;
};
} // namespace Ov7PanelViews
