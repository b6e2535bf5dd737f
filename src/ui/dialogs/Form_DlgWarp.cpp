/*
 * Shows the interpreter's warp grid in a table and replaces or clears it while the dialog is open.
 * There is no local working copy: LoadFile and Reset edit the live grid, and the table reads its
 * cells straight from it under the interpreter's lock. The constructor therefore keeps the grid it
 * found, and the destructor puts that back unless OnOk has set accepted. After each grid edit
 * ShowCount has to run, or the label and the table stay at the old grid.
 */
#include "ui/dialogs/Form_DlgWarp.h"

#include "core/Report.h"
#include "interp/Interp.h"
#include "interp/TransformFiles.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/dialogs/TransformDialogParts.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/UIColours.h"

namespace Parts = TransformDialogParts;

namespace
{
constexpr int kX = 30;

} // namespace

// Makes the chooser without opening it. The caller must keep the result alive while an
// asynchronous dialog is up, as destroying a FileChooser ends it.
std::unique_ptr<juce::FileChooser> MakePointFileChooser(const juce::String& title)
{
    const bool native = gSettings.displayDialogNative != 0;
    return std::make_unique<juce::FileChooser>(title, juce::File(), native ? "*.pts;*.txt" : "*", native);
}

Form_DlgWarp::Form_DlgWarp() : Form_DlgFrame("Warp", 360, kX, 180, "DlgWarp/Warp")
{
    {
        // Grid and step count are taken under one lock and before any edit, so the pair handed
        // back by the destructor fits together.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        foundGrid = gInterpreter.transform.GetWarpPoints();
        foundUndoCount = gInterpreter.transform.GetCount();
    }
    const juce::Colour text = GetUIColour(12).withAlpha(0.9f);
    separator1 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator1);
    separator1->setBounds(kX, GetHeadingBottom() + 11, 300, separator1->height);
    int y = separator1->getBottom() + 6;

    resolutionLabel.setText(Translate("DlgWarp/Resolution") + ":", juce::dontSendNotification);
    resolutionLabel.setColour(juce::Label::textColourId, text);
    resolutionLabel.setBounds(kX, y, 150, 22);
    addAndMakeVisible(resolutionLabel);
    y += 22;
    resolution = Parts::MakeSlider({}, 0.0, 100.0, 0.01, 0.01, 10.0, gSettings.transWarpRes, 150);
    resolution->SetRange(0.0, 100.0, 0.01, 0.01, 10.0, 1.0);
    resolution->SetValue(gSettings.transWarpRes);
    resolution->SetListener(this);
    Parts::AddRow(*this, *resolution, *resolution);
    Parts::PlaceRow(*resolution, *resolution, kX, y, 150);
    resolution->GetLabel()->setVisible(false);

    countLabel.setFont(juce::Font(16.0f, juce::Font::bold));
    countLabel.setColour(juce::Label::textColourId, text);
    countLabel.setBounds(210, resolution->getBottom() - 24, 170 - 30, 32);
    addAndMakeVisible(countLabel);
    int count = 0;
    {
        // The lock is held just for the read and is free again before the label is set.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        count = gInterpreter.transform.GetWarpPointCount();
    }
    countLabel.setText(Translate("DlgWarp/Count") + ": " + juce::String(count), juce::dontSendNotification);

    y = resolution->getBottom() + 20;
    table.setModel(this);
    Parts::SetUpTable(table, 3);
    table.setBounds(kX, y, 299, 200);
    addAndMakeVisible(table);
    y = table.getBottom() + 11;

    separator2 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator2);
    separator2->setBounds(kX, y, 300, separator2->height);
    y = separator2->getBottom() + 6;
    loadButton.setButtonText(Translate("DlgWarp/Load ..."));
    resetButton.setButtonText(Translate("DlgWarp/Reset"));
    loadButton.onClick = [this] { ChooseAndLoad(); };
    switchButton.onClick = [this] { Switch(); };
    resetButton.onClick = [this] { Reset(); };
    loadButton.setBounds(kX, y, 70, 24);
    switchButton.setBounds(180, y, 70, 24);
    resetButton.setBounds(260, y, 70, 24);
    for (juce::TextButton* b : {&loadButton, &switchButton, &resetButton})
        addAndMakeVisible(*b);
    ShowSwitch();

    separator3 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator3);
    // The buttons are 24 high, so the line sits 17 below them: with y at 400 it is placed at 441.
    separator3->setBounds(kX, y + 24 + 17, 300, separator3->height);
    PlaceButtonRow(separator3->getBottom() + 6, 180);
}

Form_DlgWarp::~Form_DlgWarp()
{
    resolution->SetListener(nullptr);
    // The dialog is the table's own model, so the link is cut before either of them goes away.
    table.setModel(nullptr);
    // Closing in any way other than OnOk lands here with accepted false, and the grid and step
    // count from the constructor replace whatever was loaded or reset.
    if (!accepted)
        Parts::EditInterpreter([this](Interpreter::InterpCls& interp) {
            interp.transform.RestoreWarpGrid(foundGrid, foundUndoCount);
        });
}

// Goes into the settings at each change and doesn't wait for OnOk.
void Form_DlgWarp::DoubleValueChanged(MyBaseComp* sender, double value)
{
    if (sender == resolution.get())
        gSettings.transWarpRes = value;
}

void Form_DlgWarp::ShowSwitch()
{
    switchButton.setButtonText(Translate(Parts::WarpEnabled() ? "DlgWarp/Disable" : "DlgWarp/Enable"));
}

void Form_DlgWarp::ShowCount()
{
    int count = 0;
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        count = gInterpreter.transform.GetWarpPointCount();
    }
    countLabel.setText("Count: " + juce::String(count), juce::dontSendNotification);
    // updateContent asks getNumRows for the new count. A new grid with as many points as the old
    // one leaves that count alone, so repaint is called as well to draw the new values.
    table.updateContent();
    table.repaint();
}

// Reads and parses before touching the grid, so an unreadable file leaves it alone. A file that
// reads well replaces the grid rather than adding to it; if the text yields no points, the grid
// ends up empty. The preview isn't run here but in OnOk.
bool Form_DlgWarp::LoadFile(const juce::File& file)
{
    const std::string path = file.getFullPathName().toStdString();
    std::string bytes, error;
    if (!Interpreter::ReadTransformFile(path, &bytes, &error))
    {
        Report::Log("Warp: " + error + "; the warp grid was not changed");
        return false;
    }
    const std::vector<Position9> points = Interpreter::ParseWarpText(bytes);
    // Clearing and refilling are one edit, so the two belong to a single call of EditInterpreter.
    Parts::EditInterpreter([&](Interpreter::InterpCls& interp) {
        interp.transform.ClearWarpGrid();
        for (const Position9& p : points)
            interp.transform.AddWarpPoint(p);
    });
    ShowCount();
    return true;
}

void Form_DlgWarp::ChooseAndLoad()
{
    chooser = MakePointFileChooser(TRANS("Open"));
    // launchAsync returns at once and the dialog may be closed before a file is picked; the
    // SafePointer then turns null, where a captured this would dangle.
    juce::Component::SafePointer<Form_DlgWarp> self(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [self](const juce::FileChooser& fc) {
                             if (self == nullptr)
                                 return;
                             const juce::File file = fc.getResult();
                             // A cancelled chooser gives an empty File, which leaves the grid as
                             // it is.
                             if (file != juce::File())
                                 self->LoadFile(file);
                         });
}

// Unlike loading and resetting, the switch runs the preview straight away.
void Form_DlgWarp::Switch()
{
    Parts::Toggle(Interpreter::kCmdEnableWarp);
    ShowSwitch();
    Parts::ReloadPreview();
}

// Empties the live grid at once; until OnOk runs, the destructor can still bring the old one back.
void Form_DlgWarp::Reset()
{
    Parts::EditInterpreter([](Interpreter::InterpCls& interp) { interp.transform.ClearWarpGrid(); });
    ShowCount();
}

bool Form_DlgWarp::OnOk()
{
    // Must be set before the dialog goes away, since the destructor decides by it whether the grid
    // stays.
    accepted = true;
    Parts::ReloadPreview();
    return true;
}

// Columns count from 1 and axes from 0, so column 3 shows axis[2]. Anything out of range gives an
// empty text.
juce::String Form_DlgWarp::GetCellText(int row, int column) const
{
    if (column < 1 || column > 9)
        return {};
    // The lock covers both the row check and the read, so the grid can't shrink between them, even
    // if the table still asks for a row of an earlier, larger grid.
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    if (row < 0 || row >= gInterpreter.transform.GetWarpPointCount())
        return {};
    return Parts::Fixed(gInterpreter.transform.GetWarpPoint(row).axis[column - 1], 4);
}

int Form_DlgWarp::getNumRows()
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.transform.GetWarpPointCount();
}

// The selection colour wins over the stripes; without it rows 1, 3, 5 and so on are shaded and the
// even ones keep the table's background.
void Form_DlgWarp::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll(juce::Colour(0xFFADD8E6));
    else if (row % 2 == 1)
        g.fillAll(juce::Colour(0xFFEEEEEE));
}

void Form_DlgWarp::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    g.setColour(juce::Colour(0xFF000000));
    // The text is inset by 2 on both sides, which keeps it clear of the one pixel column line
    // drawn at the right edge.
    g.drawText(GetCellText(row, column), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(0xFF000000).withAlpha(0.2f));
    g.fillRect(width - 1, 0, 1, height);
}
