#include "KvModalWindow.h"

#include <memory>

namespace
{
/** Follows the owner: deletes the window when the owner goes. Held by the modal callback, so
    it lives until JUCE has reported the window's end. */
class OwnerTie : private juce::ComponentListener
{
public:
    OwnerTie (juce::Component& o, juce::Component* w) : owner (&o), window (w) { owner->addComponentListener (this); }
    ~OwnerTie() override
    {
        if (owner != nullptr)
            owner->removeComponentListener (this);
    }
    bool ownerExists() const { return owner != nullptr; }

private:
    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        owner = nullptr;
        // JUCE ends the modal state of a deleted component and reports it with result 0.
        delete window.getComponent();
    }

    juce::Component* owner;
    juce::Component::SafePointer<juce::Component> window;
};
} // namespace

void kvShowModalWindow (juce::Component* window, juce::Component& owner, std::function<void (int)> done)
{
    auto tie = std::make_shared<OwnerTie> (owner, window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [tie, done = std::move (done)] (int result)
                                 {
                                     if (tie->ownerExists() && done)
                                         done (result);
                                 }),
                             true);
}
