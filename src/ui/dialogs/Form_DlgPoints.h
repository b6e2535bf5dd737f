#pragma once
// The point-pair dialog: pairs of a source point (where a feature lies in the
// program) and a destination point (where it lies on the workpiece), in
// display units, collected from the selected program line, the machine
// position, the camera position or zero, edited in the table, saved to and
// loaded from point files. OK fits the plane affine map that suits the pairs
// best (least squares, in millimetres) and adds it as one step to the machine
// interpreter's transformation; a fit that fails (fewer than three pairs,
// sources on one line) keeps the dialog open with its pairs and says why.
// Never modal. Message thread only.

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/Position9.h"
#include "interp/TransformFiles.h"
#include "ui/dialogs/Form_DlgFrame.h"
#include "ui/toolkit/MyBaseComp.h"
#include "ui/toolkit/MyWidgets.h"


class Form_DlgPoints : public Form_DlgFrame, public juce::TableListBoxModel, public MyBaseComp::Listener
{
public:
    // The choice combos' items.
    enum Choice
    {
        kNone = 1,
        kZero = 10,
        kLine = 20,
        kPosition = 30,
        kCamera = 40,
    };

    // An editable table cell: double click edits; the edit is stored when
    // the label reports it finished. A cell whose typed text was refused is
    // outlined and tinted red (IsMarked) until it is edited again, however
    // many other cells are refused meanwhile.
    class EditableTextCustomComponent : public juce::Label
    {
    public:
        explicit EditableTextCustomComponent(Form_DlgPoints& owner);
        void mouseDown(const juce::MouseEvent& event) override;
        void textWasEdited() override;
        void SetCell(int newRow, int newColumn);
        int GetRow() const { return row; }
        int GetColumn() const { return column; }
        bool IsMarked() const { return marked; }
        void ShowMark(bool on);

    protected:
        void editorShown(juce::TextEditor* editor) override;

    private:
        bool marked = false;
        Form_DlgPoints& owner;
        int row = 0;
        int column = 0;
    };

    Form_DlgPoints();
    ~Form_DlgPoints() override;

    MyComboBox& GetSourceCombo() const { return *sourceCombo; }
    MyComboBox& GetDestinationCombo() const { return *destCombo; }
    juce::TableListBox& GetTable() { return table; }
    juce::TextButton& GetAddButton() { return addButton; }
    juce::TextButton& GetUpdateButton() { return updateButton; }
    juce::TextButton& GetDeleteButton() { return deleteButton; }
    juce::TextButton& GetSaveButton() { return saveButton; }
    juce::TextButton& GetLoadButton() { return loadButton; }
    const std::vector<Interpreter::PointPair>& GetPairs() const { return pairs; }
    // The text of a cell as the table shows it (column 1..4).
    juce::String GetCellText(int row, int column) const;

    void AddPair();
    void UpdatePair();
    void DeletePair();
    // Fills a pair's fields from the two combos (fields whose combo shows
    // "---", or whose point is not fully set, keep their values).
    void FillPair(Interpreter::PointPair& pair) const;
    // Stores a typed cell: "," reads as "."; text that holds no number is
    // refused: the cell keeps its value, is marked red and the reason shows
    // beside it (and in the log). Every refused cell keeps its mark until
    // it is edited again, its pair is set another way (Update, Delete) or
    // the pairs are loaded; one message shows at a time, beside the cell
    // refused last, and goes with that cell's mark.
    void SetCellText(int row, int column, const juce::String& text);
    // Whether the cell (row, column 1..4) is marked refused.
    bool IsMarked(int row, int column) const;
    const MyFieldMessage& GetMessage() const { return message; }

    // Writes the pairs; false (logged) when the file cannot be written.
    bool SaveToFile(const juce::File& file);
    // Replaces the pairs by the file's; an unreadable file is logged and
    // changes nothing.
    bool LoadFromFile(const juce::File& file);
    void ChooseAndSave();
    void ChooseAndLoad();

    // The fit of OK: true when a step was added. Otherwise why not in reason.
    bool Fit(juce::String* reason);

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected,
                                             juce::Component* existing) override;

protected:
    bool OnOk() override;

private:
    void Refresh();
    // Marks the cell refused and says why beside it (in place of any
    // message shown).
    void MarkCell(int row, int column, const juce::String& reason);
    // Takes the cell's mark away, and the message when it is about it.
    void UnmarkCell(int row, int column);
    // Takes the marks of a row away (all: row -1), and the message about
    // them.
    void UnmarkRow(int row);
    // The shown cells take the marks.
    void ShowMarks();

    std::unique_ptr<MySeparatorH> separator1;
    juce::Label sourceLabel;
    juce::Label destLabel;
    std::unique_ptr<MyComboBox> sourceCombo;
    std::unique_ptr<MyComboBox> destCombo;
    juce::TextButton addButton;
    juce::TextButton updateButton;
    juce::TextButton deleteButton;
    juce::TableListBox table;
    std::unique_ptr<MySeparatorH> separator2;
    juce::TextButton saveButton;
    juce::TextButton loadButton;
    std::vector<Interpreter::PointPair> pairs;
    std::unique_ptr<juce::FileChooser> chooser;
    // The refused cells (row, column).
    std::set<std::pair<int, int>> marks;
    // The cell whose message shows (row -1: none).
    std::pair<int, int> messageCell{-1, 0};
    MyFieldMessage message;
};
