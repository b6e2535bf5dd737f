#pragma once
// The tool table editor: a list of the tools 1..300 of the machine
// interpreter's tool table and the fields of one tool (number, diameter,
// name, nine offsets) with Add, Update and Delete.
//
// The dialog edits a working copy; OK writes it into gInterpreter's tool
// table under the interpreter's lock (numbers the list no longer holds
// become free records, tool 0 is never touched) and writes "ToolTable.txt";
// a failed write is logged and shown, the table in memory keeps the edit.
// Cancel leaves both alone. OK closes the window holding the dialog with 2,
// Cancel with 1.
//
// OK first takes the fields as the operator left them: edits to the shown
// tool's fields are stored as Update stores them, and fields filled for a
// free number (Add offered, not pressed) add that tool as Add does. While a
// field is marked refused, OK applies nothing and the window stays open
// with the refusal shown beside that field.
//
// Names are shown as the program reads file text (UTF-8, else code page
// 1252) and stored as UTF-8 cut at a whole character within 39 bytes; a
// name the operator did not touch keeps its bytes. Update keeps a tool's I,
// J and Q (no field shows them). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

#include "interp/ToolTable.h"
#include "ui/toolkit/MyBaseComp.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

class Form_ToolTable : public juce::Component,
                       public juce::ListBoxModel,
                       public MyBaseComp::Listener,
                       public juce::Button::Listener
{
public:
    // One row of three offset sliders.
    class MySlider3 : public MyBaseComp, public juce::Component
    {
    public:
        explicit MySlider3(const char* letters);
        ~MySlider3() override;
        MySlider& GetSlider(int i) { return *sliders[static_cast<size_t>(i)]; }
        void resized() override;

    private:
        std::array<std::unique_ptr<MySlider>, 3> sliders;
    };

    Form_ToolTable();
    ~Form_ToolTable() override;

    // The working list, sorted by number.
    const std::vector<Interpreter::ToolRec>& GetEntries() const { return entries; }
    juce::ListBox& GetList() { return list; }
    MySlider& GetNoSlider() { return noSlider; }
    MySlider& GetDiameterSlider() { return diameterSlider; }
    MyTextEditor& GetNameEditor() { return nameEditor; }
    // Axis 0..8 (X..W).
    MySlider& GetOffsetSlider(int axis);
    juce::TextButton& GetAddButton() { return addButton; }
    juce::TextButton& GetUpdateButton() { return updateButton; }
    juce::TextButton& GetDeleteButton() { return deleteButton; }
    juce::TextButton& GetOkButton() { return okButton; }
    juce::TextButton& GetCancelButton() { return cancelButton; }

    // The text of a stored name as the dialog shows it.
    static juce::String NameText(const char* name, size_t maxBytes);
    // The name field's text as stored: UTF-8 cut at a whole character within
    // kToolNameLen bytes, NUL-terminated.
    static void StoreName(const juce::String& text, char (&name)[Interpreter::kToolNameLen + 1]);

    // OK: the list into the machine's tool table and its file. False when
    // the file could not be written (the table holds the edit all the same).
    bool Apply();

    void paint(juce::Graphics& g) override;

    // MyBaseComp::Listener
    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    // juce::Button::Listener
    void buttonClicked(juce::Button* button) override;
    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow(int row) override;

    static constexpr int kWidth = 590;

private:
    int DialledNumber() const;
    int RowOf(int number) const;
    void ShowSelection(int row);
    void FillFromFields(Interpreter::ToolRec& rec, bool keepName);
    void Add();
    void Update();
    void Delete();
    void SelectRow(int row);
    // The first field marked refused, or null.
    MySlider* RefusedField();
    // Whether the fields differ from what ShowSelection put into them.
    bool FieldsEdited() const;
    // Stores what the fields hold and OK has not: Update for the shown
    // tool, Add for a free number. False (nothing stored, the refusal
    // shown) while a field is marked refused.
    bool TakePendingEdits();

    std::vector<Interpreter::ToolRec> entries;
    // The name text a selected entry was shown with: its stored bytes stay
    // while the field still holds it.
    juce::String shownName;
    // The diameter and the offsets as ShowSelection set them.
    double shownDiameter = 0.0;
    std::array<double, 9> shownOffsets{};
    // What OK says beside a refused field whose own message has gone.
    MyFieldMessage refusalMessage;

    juce::Label title;
    MySeparatorH upperSeparator;
    juce::ListBox list;
    MyLabel toolHeading;
    MySlider noSlider;
    MySlider diameterSlider;
    MyTextEditor nameEditor;
    MyLabel offsetHeading;
    std::array<std::unique_ptr<MySlider3>, 3> offsetRows;
    juce::TextButton addButton;
    juce::TextButton updateButton;
    juce::TextButton deleteButton;
    MySeparatorH lowerSeparator;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
};
