#pragma once
// The warp dialog: the machine interpreter's warp grid in a table (X, Y, Z
// with four decimals), the grid resolution (transWarpRes, written at once),
// Load (a point file of axis-word lines replaces the grid), the switch of the
// warp (_warp_en) and Reset (clears the grid). Its changes act at once; OK runs
// the preview again and closes, Cancel (or the title bar) puts back the grid
// the dialog found. Always modal. Message thread only.

#include <memory>
#include <vector>

#include "core/Position9.h"
#include "ui/dialogs/Form_DlgFrame.h"
#include "ui/toolkit/MyBaseComp.h"

class MySlider;
class MySeparatorH;

class Form_DlgWarp : public Form_DlgFrame, public juce::TableListBoxModel, public MyBaseComp::Listener
{
public:
    Form_DlgWarp();
    ~Form_DlgWarp() override;

    MySlider& GetResolutionRow() const { return *resolution; }
    juce::Label& GetCountLabel() { return countLabel; }
    juce::TableListBox& GetTable() { return table; }
    juce::TextButton& GetLoadButton() { return loadButton; }
    juce::TextButton& GetSwitchButton() { return switchButton; }
    juce::TextButton& GetResetButton() { return resetButton; }
    // The text of a cell as the table shows it (column 1..3).
    juce::String GetCellText(int row, int column) const;

    // Replaces the grid by the points of the file; an unreadable file is
    // logged and changes nothing. False when it could not be read.
    bool LoadFile(const juce::File& file);
    // Opens the file chooser, then LoadFile.
    void ChooseAndLoad();
    void Switch();
    void Reset();

    void DoubleValueChanged(MyBaseComp* sender, double value) override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;

protected:
    bool OnOk() override;

private:
    void ShowSwitch();
    void ShowCount();

    std::unique_ptr<MySeparatorH> separator1;
    juce::Label resolutionLabel;
    std::unique_ptr<MySlider> resolution;
    juce::Label countLabel;
    juce::TableListBox table;
    std::unique_ptr<MySeparatorH> separator2;
    juce::TextButton loadButton;
    juce::TextButton switchButton;
    juce::TextButton resetButton;
    std::unique_ptr<MySeparatorH> separator3;
    std::unique_ptr<juce::FileChooser> chooser;

    // The grid and the undo depth when the dialog was opened; put back unless
    // OK closed it.
    std::vector<Position9> foundGrid;
    int foundUndoCount = 0;
    bool accepted = false;
};

// The file chooser of the transformation dialogs' point files: the system's
// dialog with "Point Files|*.pts;*.txt|All Files|*" while displayDialogNative
// is set, else the toolkit's own with "*".
std::unique_ptr<juce::FileChooser> MakePointFileChooser(const juce::String& title);
