/*
 * Builds the contents of the preset dialogs and of the preset manager, puts each in a modal window
 * and passes what the user confirmed to a callback. A button or Return calls finish on the
 * content, which runs the handler set by readOnConfirm: on a nonzero result it copies the texts or
 * the list into a shared buffer, and then it ends the modal state. Only afterwards does the
 * completion function given to kvShowModalWindow read that buffer and call the caller's function.
 * In the manager, PresetListEditor works on its own copy of the presets, so cancelling leaves the
 * caller's array as it was.
 */
#include "PresetDialogs.h"

#include "KvModalWindow.h"
#include "KvPresetMgr.h"

#include <memory>

namespace
{
const juce::Colour panelColour (0xFF323E44);

void styleLabel (juce::Label& l)
{
    l.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    l.setJustificationType (juce::Justification::centredLeft);
    l.setEditable (false, false, false);
    l.setColour (juce::TextEditor::textColourId, juce::Colour (0xFF000000));
    l.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void styleBox (juce::TextEditor& t, bool multiLine)
{
    t.setMultiLine (multiLine, multiLine);
    // Return must not insert a line even in a multi-line box: this way it reaches
    // textEditorReturnKeyPressed of the box's listener, which confirms the dialog.
    t.setReturnKeyStartsNewLine (false);
    t.setReadOnly (false);
    t.setScrollbarsShown (true);
    t.setCaretVisible (true);
    t.setPopupMenuEnabled (true);
}

/** Cancel at the left and OK at the right of a row at y, both heard by the dialog. */
void addCancelAndOk (juce::Component& dialog, juce::Button::Listener& listener, juce::Button& cancel, int cancelX,
                     juce::Button& ok, int okX, int y)
{
    cancel.setButtonText ("Cancel");
    cancel.setBounds (cancelX, y, 104, 24);
    ok.setButtonText ("OK");
    ok.setBounds (okX, y, 104, 24);
    for (auto* b : { &cancel, &ok })
    {
        b->addListener (&listener);
        dialog.addAndMakeVisible (b);
    }
}

// Frame for the small dialogs. Its close button ends the modal state with 0 directly, without
// passing through the content's finish, so the content's handler does not run and no text is read.
class PresetDialogWindow : public juce::DialogWindow
{
public:
    PresetDialogWindow (const juce::String& title, juce::Component* content)
        : juce::DialogWindow (title, juce::Colour (0xFFF0FFFF), true, true)
    {
        // The window takes its size from the content, which must therefore have called setSize in
        // its constructor. The centring below then uses the size just taken over.
        setContentOwned (content, true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
        setAlwaysOnTop (true);
        setWantsKeyboardFocus (false);
    }
    void closeButtonPressed() override { exitModalState (0); }
};
} // namespace

SaveAsPresetComponent::SaveAsPresetComponent (const juce::String& initialName)
{
    styleLabel (label);
    label.setBounds (16, 16, 96, 24);
    addAndMakeVisible (label);
    styleBox (presetName, false);
    presetName.setText (initialName, false);
    presetName.setCaretPosition (initialName.length());
    presetName.setBounds (120, 16, 272, 24);
    presetName.addListener (this);
    addAndMakeVisible (presetName);
    addCancelAndOk (*this, *this, cancelButton, 24, okButton, 288, 64);
    // The size follows from the row of buttons: OK ends at 288 + 104 = 392 and 64 + 24 = 88, which
    // leaves a margin of 16 at the right and at the bottom. Moving a control means adapting these
    // numbers by hand, as resized does nothing.
    setSize (408, 104);
}

void SaveAsPresetComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
}

EditInfoComponent::EditInfoComponent (const juce::String& info)
{
    addCancelAndOk (*this, *this, cancelButton, 16, okButton, 336, 128);
    styleBox (infoText, true);
    infoText.setText (info, false);
    infoText.setBounds (16, 40, 424, 72);
    infoText.addListener (this);
    addAndMakeVisible (infoText);
    styleLabel (infoLabel);
    infoLabel.setBounds (16, 8, 120, 24);
    addAndMakeVisible (infoLabel);
    setSize (464, 180);
}

void EditInfoComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
}

SaveAsPresetInfoComponent::SaveAsPresetInfoComponent()
{
    styleLabel (label);
    label.setBounds (16, 16, 96, 24);
    addAndMakeVisible (label);
    styleBox (presetName, false);
    presetName.setBounds (120, 16, 320, 24);
    presetName.addListener (this);
    addAndMakeVisible (presetName);
    styleLabel (infoLabel);
    infoLabel.setBounds (16, 48, 96, 24);
    addAndMakeVisible (infoLabel);
    // Unlike the name box, this one gets no listener, so Return typed here ends nothing.
    styleBox (infoText, true);
    infoText.setBounds (16, 80, 424, 72);
    addAndMakeVisible (infoText);
    addCancelAndOk (*this, *this, cancelButton, 16, okButton, 336, 168);
    setSize (464, 216);
}

void SaveAsPresetInfoComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
}

void runPresetDialog (const juce::String& title, juce::Component* content, juce::Component& owner,
                      std::function<void (int)> done)
{
    kvShowModalWindow (new PresetDialogWindow (title, content), owner, std::move (done));
}

namespace
{
/** The content's texts are read as its result is given, while the content surely exists. */
template <typename Content, typename Read>
void readOnConfirm (Content* content, Read read)
{
    // Setting onResult replaces the default ending in finish, so the handler has to end the modal
    // state itself or the dialog would stay open. The raw content pointer is good for as long as
    // the handler can run, because the content owns the handler.
    content->onResult = [content, read] (int result)
    {
        // Reading comes before the modal state ends, since the window may delete the content once
        // it has ended.
        if (result != 0)
            read (*content);
        KvDialogContent::endModalState (*content, result);
    };
}
} // namespace

void PresetSaveAsDialog::run (juce::Component& owner, bool askInfo, Confirmed confirmed)
{
    // Shared by the read handler and the completion function, so the texts outlive the content
    // that they were typed into. Without askInfo the second string is not written and stays empty.
    auto typed = std::make_shared<std::pair<juce::String, juce::String>>();
    juce::Component* content;
    if (askInfo)
    {
        auto* c = new SaveAsPresetInfoComponent();
        readOnConfirm (c, [typed] (SaveAsPresetInfoComponent& d) { *typed = { d.getPresetName(), d.getInfoText() }; });
        content = c;
    }
    else
    {
        auto* c = new SaveAsPresetComponent ({});
        readOnConfirm (c, [typed] (SaveAsPresetComponent& d) { typed->first = d.getPresetName(); });
        content = c;
    }
    runPresetDialog ("Save As", content, owner,
                     [typed, confirmed = std::move (confirmed)] (int result)
                     {
                         // An empty confirmed is allowed and skipped, as calling an empty
                         // std::function would throw.
                         if (result != 0 && confirmed)
                             confirmed (typed->first, typed->second);
                     });
}

void EditInfoDialog::run (juce::Component& owner, const juce::String& info,
                          std::function<void (const juce::String&)> confirmed)
{
    auto typed = std::make_shared<juce::String>();
    auto* content = new EditInfoComponent (info);
    readOnConfirm (content, [typed] (EditInfoComponent& d) { *typed = d.getInfoText(); });
    runPresetDialog ("Edit Info", content, owner,
                     [typed, confirmed = std::move (confirmed)] (int result)
                     {
                         if (result != 0 && confirmed)
                             confirmed (*typed);
                     });
}

void RenameDialog::run (juce::Component& owner, const juce::String& name,
                        std::function<void (const juce::String&)> confirmed)
{
    auto typed = std::make_shared<juce::String>();
    // Renaming uses the same content as saving without info, but starts from the current name,
    // with the caret at its end.
    auto* content = new SaveAsPresetComponent (name);
    readOnConfirm (content, [typed] (SaveAsPresetComponent& d) { *typed = d.getPresetName(); });
    runPresetDialog ("Rename", content, owner,
                     [typed, confirmed = std::move (confirmed)] (int result)
                     {
                         if (result != 0 && confirmed)
                             confirmed (*typed);
                     });
}

//==============================================================================
int PresetListItemModel::getNumRows()
{
    return editor.getPresets().size();
}

void PresetListItemModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    if (selected)
        g.fillAll (lf.findColour (juce::TextEditor::highlightColourId));
    // A list box also paints the empty rows below the last item, so the row can lie past the end
    // of the array and must be checked before the name is read.
    if (! juce::isPositiveAndBelow (row, editor.getPresets().size()))
        return;
    g.setColour (lf.findColour (juce::TextEditor::textColourId));
    g.setFont ((float) height * 0.7f);
    // Names are kept as UTF-8 in a std::string. Building a juce::String from the bare char pointer
    // would not read characters outside ASCII correctly, so the conversion is explicit here and
    // wherever else names are read.
    const auto& name = editor.getPresets().getReference (row).name;
    g.drawText (juce::String::fromUTF8 (name.c_str()), 5, 0, width, height, juce::Justification::centredLeft, true);
}

// The row number is ignored: the rename goes to the lowest selected row, which with several rows
// selected need not be the one clicked.
void PresetListItemModel::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    editor.renameSelected();
}

void PresetListItemModel::deleteKeyPressed (int)
{
    editor.deleteSelected();
}

PresetListEditor::PresetListEditor() : juce::Component ("PresetListEditor")
{
    listBox.setModel (&model);
    listBox.setMultipleSelectionEnabled (true);
    addAndMakeVisible (listBox);
}

PresetListEditor::~PresetListEditor()
{
    // The presets are declared after the list box and are therefore destroyed before it. Without
    // its model the box can no longer ask for rows of an array that is gone.
    listBox.setModel (nullptr);
}

void PresetListEditor::resized()
{
    listBox.setBounds (getLocalBounds().reduced (4));
}

void PresetListEditor::setPresets (const KvPresetArray& p)
{
    presets = p;
    // Updating adapts the box to the new number of rows. The repaint is for the case where the
    // count stays the same and only the names differ.
    listBox.updateContent();
    listBox.repaint();
}

// Returns a snapshot of the selection, so that the callers can change the selection and the array
// while they still go through the old row numbers. The ascending order is a rule that deleting and
// moving rely on.
juce::Array<int> PresetListEditor::selectedRows() const
{
    juce::Array<int> rows;
    const auto set = listBox.getSelectedRows();
    for (int i = 0; i < set.size(); ++i)
        rows.add (set[i]);
    return rows; // ascending
}

bool PresetListEditor::renameRow (int row, const juce::String& newName)
{
    if (newName.isEmpty() || ! juce::isPositiveAndBelow (row, presets.size()))
        return false;
    // The row's own name is left out of the names to compare with, so that confirming the dialog
    // without a change does not clash with itself.
    juce::StringArray others;
    for (int i = 0; i < presets.size(); ++i)
        if (i != row)
            others.add (juce::String::fromUTF8 (presets.getReference (i).name.c_str()));
    presets.getReference (row).name = makeUniquePresetName (others, newName, {}).toStdString();
    listBox.repaint();
    return true;
}

void PresetListEditor::renameSelected()
{
    const auto rows = selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows[0];
    // The dialog answers after this method has returned, when the editor may be gone or the array
    // shorter. The safe pointer covers the first case, the range check in renameRow the second.
    juce::Component::SafePointer<PresetListEditor> self (this);
    RenameDialog::run (*this, juce::String::fromUTF8 (presets.getReference (row).name.c_str()),
                       [self, row] (const juce::String& name)
                       {
                           if (self != nullptr)
                               self->renameRow (row, name);
                       });
}

void PresetListEditor::deleteSelected()
{
    const auto rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Each removal shifts the later rows down by one, so the k-th row to go has moved by k. With
    // rows 1, 3 and 4 of A B C D E, the removals are at 1, 2 and 2, and A C remains.
    for (int k = 0; k < rows.size(); ++k)
        presets.remove (rows[k] - k);
    // The old selection now points at other presets. The row that moved into the first gap is
    // selected instead, or the last one if the gap was at the end: in the example above min (1, 1)
    // = 1, which is C.
    listBox.deselectAllRows();
    if (! presets.isEmpty())
        listBox.selectRow (juce::jmin (rows[0], presets.size() - 1));
    listBox.updateContent();
}

// Moves every selected row up by one, or none at all if the first is already at the top, so that
// the selected rows keep their distances. Going in ascending order, rows 1 and 2 of A B C D give B
// A C D and then B C A D, with rows 0 and 1 selected afterwards.
void PresetListEditor::moveSelectedUp()
{
    const auto rows = selectedRows();
    if (rows.isEmpty() || rows[0] <= 0)
        return;
    juce::SparseSet<int> moved;
    for (int row : rows)
    {
        presets.move (row, row - 1);
        // The end of a range is exclusive, so this adds the single row row - 1.
        moved.addRange ({ row - 1, row });
    }
    listBox.setSelectedRows (moved, juce::dontSendNotification);
    listBox.scrollToEnsureRowIsOnscreen (rows[0] - 1);
    listBox.repaint();
}

void PresetListEditor::moveSelectedDown()
{
    const auto rows = selectedRows();
    if (rows.isEmpty() || rows.getLast() >= presets.size() - 1)
        return;
    juce::SparseSet<int> moved;
    // Downwards the last row has to go first. For rows 1 and 2 of A B C D this gives A B D C and
    // then A D B C. In ascending order the first move would put B at row 2, and the second would
    // move B again instead of C.
    for (int i = rows.size() - 1; i >= 0; --i)
    {
        presets.move (rows[i], rows[i] + 1);
        moved.addRange ({ rows[i] + 1, rows[i] + 2 });
    }
    listBox.setSelectedRows (moved, juce::dontSendNotification);
    listBox.scrollToEnsureRowIsOnscreen (rows.getLast() + 1);
    listBox.repaint();
}

//==============================================================================
PresetMgrComponent::PresetMgrComponent()
{
    addAndMakeVisible (list);
    struct Row
    {
        juce::TextButton* b;
        int x, y;
    } rows[] = { { &renameButton, 16, 320 }, { &deleteButton, 96, 320 }, { &upButton, 176, 320 },
                 { &downButton, 256, 320 },  { &cancelButton, 16, 368 }, { &okButton, 256, 368 } };
    for (const auto& r : rows)
    {
        r.b->setButtonText (r.b->getName());
        r.b->setBounds (r.x, r.y, 72, 24);
        r.b->addListener (this);
        addAndMakeVisible (r.b);
    }
    setSize (352, 408);
}

void PresetMgrComponent::resized()
{
    // The list keeps this place and size however large the manager window makes the content, and
    // the buttons likewise stay where the constructor put them.
    list.setBounds (16, 16, 320, 288);
}

void PresetMgrComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
    g.setColour (juce::Colour (0xFF808080));
    // The frame lies one pixel outside the list, because a child component is drawn over its
    // parent and would cover a frame at its own bounds.
    g.drawRect (list.getBounds().expanded (1), 1);
}

// The first four buttons change the list's copy at once and leave the window open. Cancel and OK
// end it through finish, and only OK gets the edited copy read.
void PresetMgrComponent::buttonClicked (juce::Button* b)
{
    if (b == &renameButton)
        list.renameSelected();
    else if (b == &deleteButton)
        list.deleteSelected();
    else if (b == &upButton)
        list.moveSelectedUp();
    else if (b == &downButton)
        list.moveSelectedDown();
    else if (b == &cancelButton)
        finish (*this, 0);
    else if (b == &okButton)
        finish (*this, 1);
}

namespace
{
class PresetMgrWindow : public juce::DocumentWindow
{
public:
    PresetMgrWindow() : juce::DocumentWindow ("Preset Manager", juce::Colours::white, juce::DocumentWindow::allButtons, true) {}
    void closeButtonPressed() override { exitModalState (0); }
};
} // namespace

void runPresetManagerWindow (juce::Component& owner, const KvPresetArray& users,
                             std::function<void (const KvPresetArray&)> confirmed)
{
    auto* window = new PresetMgrWindow();
    auto* content = new PresetMgrComponent();
    content->setPresets (users);
    auto edited = std::make_shared<KvPresetArray>();
    readOnConfirm (content, [edited] (PresetMgrComponent& d) { *edited = d.getPresets(); });
    // With false the window does not shrink to the content's own 352 by 408. The content is fitted
    // to the window bounds set below instead.
    window->setContentOwned (content, false);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                          ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                          : juce::Rectangle<int> (0, 0, 1700, 1200);
    // Starts at a quarter of the screen and takes half its width and 0.7 of its height, but at
    // least 850 by 600. A user area of 1280 by 1000 gives 640 by 700, of which the width is raised
    // to 850.
    window->setBounds ((int) (area.getWidth() * 0.25), (int) (area.getHeight() * 0.25),
                       std::max (850, (int) (area.getWidth() * 0.5)), std::max (600, (int) (area.getHeight() * 0.7)));
    window->setVisible (true);
    kvShowModalWindow (window, owner,
                       [edited, confirmed = std::move (confirmed)] (int result)
                       {
                           if (result != 0 && confirmed)
                               confirmed (*edited);
                       });
}
