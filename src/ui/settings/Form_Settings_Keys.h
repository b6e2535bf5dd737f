#pragma once
// The Shortcuts page ("024 User interface: Shortcuts"): the settings window's
// shortcut entries (Form_Settings::GetCommand) as a table of the action, its
// key ("Code"), its MDI text and its input pin, edited in place. The window
// writes them to "Keys.txt" on OK; an entry whose binding another entry
// still holds is marked and its clashing binding is not written.
//
// A binding that clashes is marked on the entry being changed; a change that
// ends a clash clears the other entries' marks for that binding, so a row is
// painted as clashing only while it still does. Message thread only.

#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/toolkit/MyWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class Form_Settings_Keys : public Form_SettingsBase, public MyBaseComp::Listener, public juce::TableListBoxModel
{
public:
    enum Column
    {
        kAction = 1,
        kCode = 2,
        kMdi = 3,
        kPin = 4
    };

    // The editor of a "Code" cell (capture on: any key pressed becomes the
    // command's key, a double click clears all three bindings) and of an
    // "MDI" cell (capture off: the typed text is committed when the cell
    // loses the keyboard focus).
    class MyKeyCode : public juce::TextEditor, public juce::KeyListener
    {
    public:
        explicit MyKeyCode(Form_Settings_Keys& page);
        ~MyKeyCode() override;

        void Bind(int row, int column, bool capture);
        int GetRow() const { return row; }
        bool IsCapturing() const { return capture; }

        bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
        using juce::TextEditor::keyPressed;
        void focusLost(FocusChangeType cause) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void paintOverChildren(juce::Graphics& g) override;

    private:
        Form_Settings_Keys& page;
        int row = -1;
        int column = 0;
        bool capture = false;
    };

    // The editor of a "Pin" cell: "---" and the inputs the command may be
    // bound to (jog inputs for the jog commands).
    class MyInputCombo : public juce::ComboBox, public juce::ComboBox::Listener
    {
    public:
        explicit MyInputCombo(Form_Settings_Keys& page);

        void Fill(int row, int column, const ShortcutEntry& entry);
        int GetRow() const { return row; }

        void comboBoxChanged(juce::ComboBox* box) override;
        void paint(juce::Graphics& g) override;

    private:
        Form_Settings_Keys& page;
        int row = -1;
        int column = 0;
    };

    explicit Form_Settings_Keys(Form_Settings& owner);
    ~Form_Settings_Keys() override;

    juce::TableListBox& GetTable() { return table; }

    // True when "Keys.txt" would give the text back as it is.
    static bool TextReadsBack(const juce::String& path, const juce::String& text);
    // True while the entry has a mark whose binding another entry still holds.
    bool StillClashes(int row);

    // The cell edits, as the editors make them.
    void CaptureKey(int row, int64_t key);
    // False (nothing changes) when the text would not read back from "Keys.txt".
    // updateTable false: the table is not asked to update its content (for a
    // commit made while it does).
    bool CommitText(int row, const juce::String& text, bool updateTable = true);
    void ChoosePin(int row, int pin);
    void ClearBindings(int row);

    // TableListBoxModel
    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected, juce::Component* existing) override;

    void resized() override;
    void parentSizeChanged() override;
    void parentHierarchyChanged() override;

private:
    // Clears every mark whose binding no other entry holds any more.
    void ClearEndedClashes();
    void Changed(int row, bool updateTable = true);
    void FillParent();

    MyLabel heading;
    juce::TableListBox table;
};
