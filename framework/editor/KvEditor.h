#pragma once
// The plug-in editor window every product editor derives from. It holds what all product
// windows share: the link to the processor, the image strips widgets draw from, a broadcast
// of named settings that panels and views follow (a key and no value: receivers read the
// preference or state themselves), one tooltip window for all editors of the module, the
// widget font and text colour, keyboard focus mode for value boxes, interface scaling, a small
// store of named integers, the error path to the information bar and the preferences dialog.
// Message thread only.

#include "KvImageStrip.h"
#include "KvLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

class KvProcessor;
class KvInfoBar;
class KvPrefsModel;

class KvEditor : public juce::AudioProcessorEditor, public juce::ChangeListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void editorSettingChanged (juce::String key) = 0;
    };

    explicit KvEditor (KvProcessor& processor);
    ~KvEditor() override;

    // Own virtual operations.
    virtual const juce::Font& getWidgetFont() { return widgetFont; }
    virtual const juce::Colour& getWidgetTextColour() { return widgetTextColour; }
    virtual float getUnitScale() { return 1.0f; }
    virtual KvInfoBar* getInfoBar() { return nullptr; }
    virtual void setParameterPlain (int index, float plain);
    virtual void setGlobalScaleFactor (int percent);
    virtual void resetPeakHold (int which) {}
    virtual void backgroundClicked (const juce::MouseEvent& e) { exitFocusMode(); }
    virtual void applyPreferences();
    /** Opens the preferences dialog and returns at once; OK applies the rows later. */
    virtual void showPreferences (bool showLogging);
    virtual void addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                                    bool showLogging) {}
    virtual void applyPreferenceRows (juce::OwnedArray<juce::Value>& values) {}
    virtual juce::LookAndFeel& getWidgetLookAndFeel() { return juce::LookAndFeel::getDefaultLookAndFeel(); }
    virtual juce::LookAndFeel& getPropertyLookAndFeel() { return propertyLookAndFeel; }
    /** The user writes an info text for the presets: the preset menus offer "Edit info..." and
        their "Save As..." asks for the info too. */
    virtual bool editsPresetInfo() const { return false; }
    virtual void setStateInt (const juce::String& key, int value);
    virtual int getStateInt (const juce::String& key);

    // JUCE operations.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    int getControlParameterIndex (juce::Component& component) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Named settings.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    void sendSettingChanged (const juce::String& key);
    int getNumListeners() const { return (int) listeners.size(); }

    // Image strips.
    void loadImageStrips (const KvImageTableRow* rows, int count);
    void addImageStrip (KvImageStrip* strip);
    KvImageStrip* getImageStrip (int index) const;
    int getNumImageStrips() const { return imageStrips.size(); }
    bool loadNamedImage (const juce::String& name, juce::Image& out);

    // Size and scale.
    void setUnscaledSize (int width, int height);
    void applyUnscaledSize();
    int getUnscaledWidth() const { return unscaledWidth; }
    int getUnscaledHeight() const { return unscaledHeight; }
    bool fitsDisplay (int percent);
    juce::Rectangle<int> getDisplayArea();
    int getPreviousInterfaceScale() const { return previousInterfaceScale; }

    // Focus mode (value boxes).
    void enterFocusMode();
    void exitFocusMode();
    bool isFocusMode() const { return focusMode; }
    void addFocusWidget (juce::Component* c) { focusWidgets.add (c); }
    void removeFocusWidget (juce::Component* c) { focusWidgets.removeFirstMatchingValue (c); }
    const juce::Array<juce::Component*>& getFocusWidgets() const { return focusWidgets; }

    KvProcessor* getProcessor() const { return processor; }
    void showErrorMessage (const juce::String& text);
    void applyKnobDragMode (juce::Slider& s);

    /** One host gesture around a write of one parameter (begin, value, end): the single undo
        step of a click or a typed value. Plain or normalised value. */
    void writeParamPlainWithGesture (int index, float plain);
    void writeParamNormalizedWithGesture (int index, float normalized);

    /** Ends the processor's gesture group when one is open. Widgets and views open it for the
        length of a drag; the editor ends it when the component pressed goes away before the
        release (a view deleted, the window closed or the editor taken out of it, mid-drag), so
        that no later write goes to the host inside a gesture nobody will end. */
    void endOpenGesture();

    /** The display that holds the editor's user area (for tests: a fixed area). */
    using DisplayAreaSource = juce::Rectangle<int> (*) (const juce::Component&);
    static void setDisplayAreaSource (DisplayAreaSource source);

    /** The tooltip window shared by every editor of the module (null when none is open). */
    static juce::TooltipWindow* getSharedTooltipWindow();

protected:
    KvProcessor* processor;
    int unscaledWidth = 0;
    int unscaledHeight = 0;
    int previousInterfaceScale = 0;
    juce::OwnedArray<KvImageStrip> imageStrips;
    KvPropCompLookAndFeel propertyLookAndFeel;
    juce::TooltipWindow* tooltipWindow = nullptr;
    std::vector<Listener*> listeners;
    juce::Array<juce::Component*> focusWidgets;
    bool focusMode = false;
    juce::Font widgetFont { 18.0f };
    juce::Colour widgetTextColour { 0xFFF5F5F5 };
    std::vector<std::pair<juce::String, int>> namedState;

private:
    juce::Rectangle<int> getUserArea();

    /** The open preferences dialog: its rows draw with propertyLookAndFeel, so it closes before
        the editor's members go. */
    juce::Component::SafePointer<juce::Component> preferencesWindow;

    /** Follows the component that took the current mouse press (any of the editor's children),
        and the editor's place in a window. */
    class PressWatch : public juce::MouseListener, public juce::ComponentListener
    {
    public:
        explicit PressWatch (KvEditor& e) : editor (e) {}
        ~PressWatch() override { release(); }
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void componentBeingDeleted (juce::Component& c) override;
        /** The editor out of its window mid-press: the press ends as in a closed window. */
        void componentParentHierarchyChanged (juce::Component& c) override;
        void release();
        /** The end of a press whose window goes away before its release: its gesture ends, and
            JUCE's state of the mouse buttons lets go of the button. */
        void endUnreleasedPress();

    private:
        KvEditor& editor;
        juce::Component* pressed = nullptr;
        // Set from a press on the editor until its release arrives; it outlives the component
        // pressed, whose deletion ends the gesture but not the press.
        bool held = false;
    };
    PressWatch pressWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvEditor)
};
