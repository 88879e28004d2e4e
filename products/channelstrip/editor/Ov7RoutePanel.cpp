/*
 * Shows the processing modules as draggable tiles and keeps their order and enable switches in
 * step with the parameters. The order of the items array is the order shown: a drag changes it
 * through reorderIfNeeded and passes it on with writeOrder, while setOrder brings in an order from
 * outside. Tile positions follow from the array in layout, which leaves a tile under the mouse
 * alone. Switch clicks go out through setModuleEnabled, and setItemEnabled sets a switch without
 * notification, so the two directions don't feed each other.
 */
#include "Ov7RoutePanel.h"

#include "KvEditor.h"
#include "KvImageStrip.h"
#include "KvProcessor.h"
#include "Ov7EditorLayout.h"
#include "Ov7ParamTable.h"

namespace Ov7PanelViews
{
namespace
{
constexpr int numCodes = Ov7RoutePanelBase::numModules;
// This table and the next are indexed by module code, so their entries must stay in the same
// sequence.
const char* const names[numCodes] = { "Gate", "Tube Saturator", "EQ", "Transient", "Compressor" };
const int enableParams[numCodes] = { Ov7Params::gateEnable, Ov7Params::tubeEnable, 3, Ov7Params::transEnable,
                                     Ov7Params::compEnable };
} // namespace

const char* RouteComponent::moduleName (int code)
{
    return code >= 0 && code < numCodes ? names[code] : "Unknown";
}

// Returns -1 for an unknown code, which setModuleEnabled checks before it writes.
int RouteComponent::enableParam (int code)
{
    return code >= 0 && code < numCodes ? enableParams[code] : -1;
}

//==============================================================================
RouteItem::RouteItem (int code, RouteComponent& o) : moduleCode (code), owner (o), strip (o.getItemStrip (code))
{
    setName (juce::String ("route ") + RouteComponent::moduleName (code));
    setInfoText (juce::String ("Click and drag to change the order of ") + getModuleName() + " processing");
    enableButton.setStripImage (owner.getEditor().getImageStrip (Ov7Layout::stripSwitch));
    enableButton.setBounds (5, 5, 14, 14);
    enableButton.setClickingTogglesState (true);
    enableButton.setInfoText ("Click to enable/disable the " + getModuleName());
    enableButton.addListener (static_cast<juce::Button::Listener*> (this));
    addAndMakeVisible (enableButton);
}

juce::String RouteItem::getModuleName() const
{
    return RouteComponent::moduleName (moduleCode);
}

void RouteItem::paint (juce::Graphics& g)
{
    // The switch is a child and doesn't count as the tile here, so the highlight goes off while
    // the mouse is over it.
    if (strip != nullptr)
        strip->drawFrame (g, isMouseOver (false) ? 1 : 0, getLocalBounds());
}

void RouteItem::mouseDown (const juce::MouseEvent& e)
{
    // From here to mouseUp, layout skips this tile, so a reorder can't pull it from under the
    // mouse.
    dragging = true;
    toFront (false);
    dragger.startDraggingComponent (this, e);
}

void RouteItem::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, &constrainer);
    // Along the row only, within the panel.
    setTopLeftPosition (juce::jlimit (0, RouteComponent::maxTileX, getX()),
                        (owner.getHeight() - RouteComponent::tileHeight) / 2);
    // A fast drag can pass several neighbours in one event. Each pass moves the tile one place and
    // writes that order.
    while (owner.reorderIfNeeded (*this))
        owner.writeOrder();
}

void RouteItem::mouseUp (const juce::MouseEvent&)
{
    // Cleared first, or layout would skip this tile and leave it where it was dropped.
    dragging = false;
    owner.layout (true);
}

void RouteItem::buttonClicked (juce::Button* button)
{
    if (button == &enableButton)
        owner.setModuleEnabled (moduleCode, enableButton.getToggleState());
}

//==============================================================================
RouteComponent::RouteComponent (KvEditor& e) : editor (e)
{
    setName ("routePanel");
    for (int code = 0; code < numCodes; ++code)
        addAndMakeVisible (items.add (new RouteItem (code, *this)));
    layout (false);
}

juce::Rectangle<int> RouteComponent::slotBounds (int position) const
{
    // Position 2 starts at 10 + 96 * 2 = 202; the last slot spans 394 to 480.
    return { firstTileX + tileStep * position, (getHeight() - tileHeight) / 2, tileWidth, tileHeight };
}

KvImageStrip* RouteComponent::getItemStrip (int code) const
{
    return editor.getImageStrip (Ov7Layout::stripFirstRoute + juce::jlimit (0, numCodes - 1, code));
}

RouteItem* RouteComponent::findItem (int code) const
{
    for (auto* item : items)
        if (item->getModuleCode() == code)
            return item;
    return nullptr;
}

void RouteComponent::setModuleEnabled (int code, bool on)
{
    if (const int p = enableParam (code); p >= 0)
        editor.writeParamNormalizedWithGesture (p, on ? 1.0f : 0.0f);
}

void RouteComponent::setItemEnabled (int code, bool on)
{
    if (auto* item = findItem (code))
        item->getEnableButton().setToggleState (on, juce::dontSendNotification);
}

void RouteComponent::setOrder (const int (&codes)[numModules])
{
    bool same = items.size() == numModules;
    for (int k = 0; k < numModules && same; ++k)
        same = items[k]->getModuleCode() == codes[k];
    // The order a drag wrote comes back with the parameter poll: the tiles are already there
    // (or on their way).
    if (same)
        return;
    // Places before k are already final, so the search starts at k. From 0 1 2 3 4 to 2 0 1 3 4,
    // the first pass moves code 2 to the front and the rest already fit.
    for (int k = 0; k < numModules; ++k)
        for (int i = k; i < items.size(); ++i)
            if (items[i]->getModuleCode() == codes[k])
            {
                items.move (i, k);
                break;
            }
    layout (false);
}

void RouteComponent::layout (bool animate)
{
    // Without a size there are no slots to compute, so tiles get their places only from a call
    // made after the panel is sized.
    if (getWidth() < 1 || getHeight() < 1)
        return;
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (int k = 0; k < items.size(); ++k)
    {
        auto* item = items[k];
        if (item->isDragging())
            continue;
        const auto target = slotBounds (k);
        if (animate)
            animator.animateComponent (item, target, 1.0f, animationMs, false, 3.0, 0.0);
        else
        {
            // A slide still running would otherwise carry the tile on to its old target.
            animator.cancelAnimation (item, false);
            item->setBounds (target);
        }
    }
}

bool RouteComponent::reorderIfNeeded (RouteItem& item)
{
    const int k = items.indexOf (&item), n = items.size();
    if (k < 0)
        return false;
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // A neighbour may still be sliding, so it is judged by where it will land; its passing
    // position would shift the swap point during the drag.
    auto destination = [&animator] (juce::Component* c)
    { return animator.isAnimating (c) ? animator.getComponentDestination (c) : c->getBounds(); };
    int moved = k;
    if (k >= 1)
    {
        const auto left = destination (items[k - 1]);
        // With the left neighbour in slot 0 (x 10, width 86), the swap comes once this tile's left
        // edge is below 53.
        if (item.getX() < left.getX() + left.getWidth() / 2)
            moved = k - 1;
    }
    if (k < n - 1)
    {
        const auto right = destination (items[k + 1]);
        // From slot 1, the right neighbour's middle is 202 + 43 = 245, passed when this tile's x
        // exceeds 159. After the swap that neighbour's middle is 149, so the tile doesn't swap
        // straight back.
        if (right.getX() + right.getWidth() / 2 < item.getRight())
            moved = k + 1;
    }
    if (moved == k)
        return false;
    items.move (k, moved);
    layout (true);
    return true;
}

void RouteComponent::writeOrder()
{
    auto& processor = *editor.getProcessor();
    // A gesture still open is ended first, so that the slots get one of their own.
    if (processor.isGestureOpen())
        processor.endGestures();
    // All five slots are registered before the gesture begins, which makes the reorder a single
    // host gesture.
    for (int k = 0; k < numModules; ++k)
        processor.addGestureParam (Ov7Params::firstSlot + k);
    processor.beginGestures();
    // The value is the plain module code: with the EQ leftmost, the first slot receives 2.
    for (int k = 0; k < numModules; ++k)
        processor.setParamValueNotifyingHost (Ov7Params::firstSlot + k,
                                              k < items.size() ? (float) items[k]->getModuleCode() : 0.0f);
    processor.endGestures();
}
} // namespace Ov7PanelViews
