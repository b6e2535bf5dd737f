/*
 * Collects pairs of source and destination points and turns them into one step of the machine
 * interpreter's transformation. The vector pairs holds the data in display units: the combos feed
 * it through FillPair, the cell editors through SetCellText and point files through LoadFromFile,
 * and Refresh makes the table show it again. Refused cells are remembered by row and column in
 * marks, apart from the labels, which the table reuses; whatever moves or replaces pairs must
 * therefore move or drop marks too. OK runs Fit, which converts to millimetres and changes the
 * interpreter only when the points can be fitted.
 */
#include "ui/dialogs/Form_DlgPoints.h"

#include <cmath>

#include "controller/MachineState.h"
#include "core/Report.h"
#include "core/SafeFile.h"
#include "core/Vector3.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/dialogs/Form_DlgWarp.h"
#include "ui/dialogs/TransformDialogParts.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/NumberText.h"
#include "ui/toolkit/UIColours.h"

namespace Parts = TransformDialogParts;
using Interpreter::PointPair;

namespace
{
constexpr int kX = 30;
constexpr int kDestX = 216;

bool AllSet(const Position9& p)
{
    for (double v : p.axis)
        if (!Position9::IsSetValue(v))
            return false;
    return true;
}

// Maps table columns 1 to 4 to the fields of a pair. Any other column gets a shared dummy, so the
// reference stays valid but a write to it reaches no pair; the callers check the column first.
double& Field(PointPair& p, int column)
{
    static double dummy;
    switch (column)
    {
        case 1: return p.sourceX;
        case 2: return p.sourceY;
        case 3: return p.destX;
        case 4: return p.destY;
        default: return dummy;
    }
}

double FieldValue(const PointPair& p, int column)
{
    return Field(const_cast<PointPair&>(p), column);
}

void AddChoices(MyComboBox& combo)
{
    combo.addItem("---", Form_DlgPoints::kNone);
    combo.addItem(Translate("DlgPoints/Zero"), Form_DlgPoints::kZero);
    combo.addItem(Translate("DlgPoints/G-Code Line"), Form_DlgPoints::kLine);
    combo.addItem(Translate("DlgPoints/Position"), Form_DlgPoints::kPosition);
    combo.addItem(Translate("DlgPoints/Camera"), Form_DlgPoints::kCamera);
    combo.SetSelectedId(Form_DlgPoints::kNone);
    combo.height = 26;
}
} // namespace

// ---------------------------------------------------------------- cells

Form_DlgPoints::EditableTextCustomComponent::EditableTextCustomComponent(Form_DlgPoints& dialog) : owner(dialog)
{
    // Single click off, double click on, and losing the focus keeps the typed text instead of
    // discarding it.
    setEditable(false, true, false);
    setJustificationType(juce::Justification::centred);
    setColour(juce::Label::textColourId, juce::Colours::black);
    setColour(juce::TextEditor::textColourId, juce::Colours::black);
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
}

// The label covers its cell and takes the click, so it has to select the row itself. Without this,
// Update and Delete, which work on the selected row, would act on another pair or on none.
void Form_DlgPoints::EditableTextCustomComponent::mouseDown(const juce::MouseEvent& event)
{
    owner.table.selectRowsBasedOnModifierKeys(row, event.mods, false);
    juce::Label::mouseDown(event);
}

// The label's text is only a request: SetCellText stores or refuses it and then refreshes the
// table, which fills the label from the stored value again through SetCell.
void Form_DlgPoints::EditableTextCustomComponent::textWasEdited()
{
    owner.SetCellText(row, column, getText());
}

void Form_DlgPoints::EditableTextCustomComponent::editorShown(juce::TextEditor*)
{
    // The operator types again: the mark goes, and the message about it.
    owner.UnmarkCell(row, column);
}

// The table hands the same label to another cell when it scrolls, so text and mark are both read
// again from the dialog for the new position.
void Form_DlgPoints::EditableTextCustomComponent::SetCell(int newRow, int newColumn)
{
    row = newRow;
    column = newColumn;
    setText(owner.GetCellText(row, column), juce::dontSendNotification);
    ShowMark(owner.IsMarked(row, column));
}

void Form_DlgPoints::EditableTextCustomComponent::ShowMark(bool on)
{
    // SetCell calls this at each refresh, so an unchanged mark ends here without a repaint.
    if (marked == on)
        return;
    marked = on;
    setColour(juce::Label::backgroundColourId,
              on ? juce::Colours::white.interpolatedWith(kRefusedFieldColour, 0.35f) : juce::Colours::transparentBlack);
    setColour(juce::Label::outlineColourId, on ? kRefusedFieldColour : juce::Colours::transparentBlack);
    repaint();
}

// ---------------------------------------------------------------- dialog

Form_DlgPoints::Form_DlgPoints() : Form_DlgFrame("Points", 460, kX, 280, "DlgPoints/Points")
{
    const juce::Colour text = GetUIColour(12).withAlpha(0.9f);
    separator1 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator1);
    separator1->setBounds(kX, GetHeadingBottom() + 11, 400, separator1->height);
    int y = separator1->getBottom() + 6;

    sourceLabel.setText(Translate("DlgPoints/Source"), juce::dontSendNotification);
    destLabel.setText(Translate("DlgPoints/Destination"), juce::dontSendNotification);
    sourceLabel.setBounds(kX, y, 150, 22);
    destLabel.setBounds(kDestX, y, 150, 22);
    for (juce::Label* l : {&sourceLabel, &destLabel})
    {
        l->setColour(juce::Label::textColourId, text);
        addAndMakeVisible(*l);
    }
    y += 22 + 6;

    sourceCombo = std::make_unique<MyComboBox>();
    destCombo = std::make_unique<MyComboBox>();
    AddChoices(*sourceCombo);
    AddChoices(*destCombo);
    Parts::AddRow(*this, *sourceCombo, *sourceCombo);
    Parts::AddRow(*this, *destCombo, *destCombo);
    sourceCombo->setBounds(kX, y, 150, 26);
    destCombo->setBounds(kDestX, y, 150, 26);
    y += 26 + 14;

    addButton.setButtonText(Translate("DlgPoints/Add"));
    updateButton.setButtonText(Translate("DlgPoints/Update"));
    deleteButton.setButtonText(Translate("DlgPoints/Delete"));
    addButton.onClick = [this] { AddPair(); };
    updateButton.onClick = [this] { UpdatePair(); };
    deleteButton.onClick = [this] { DeletePair(); };
    int x = kX;
    for (juce::TextButton* b : {&addButton, &updateButton, &deleteButton})
    {
        b->setBounds(x, y, 70, 26);
        addAndMakeVisible(*b);
        x += 80;
    }
    y += 26 + 22;

    table.setModel(this);
    Parts::SetUpTable(table, 4);
    table.setBounds(kX, y, 397, 200);
    addAndMakeVisible(table);
    y = table.getBottom() + 11;

    separator2 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator2);
    separator2->setBounds(kX, y, 400, separator2->height);
    y = separator2->getBottom() + 6;
    saveButton.setButtonText(Translate("DlgPoints/Save ..."));
    loadButton.setButtonText(Translate("DlgPoints/Load ..."));
    saveButton.onClick = [this] { ChooseAndSave(); };
    loadButton.onClick = [this] { ChooseAndLoad(); };
    saveButton.setBounds(kX, y, 70, 26);
    loadButton.setBounds(kX + 80, y, 70, 26);
    addAndMakeVisible(saveButton);
    addAndMakeVisible(loadButton);
    PlaceButtonRow(y, 280);
}

Form_DlgPoints::~Form_DlgPoints()
{
    // The table is a member and outlives this body; without a model it can no longer call back
    // into a dialog that is being destroyed.
    table.setModel(nullptr);
}

void Form_DlgPoints::Refresh()
{
    table.updateContent();
    table.repaint();
}

juce::String Form_DlgPoints::GetCellText(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(pairs.size()) || column < 1 || column > 4)
        return {};
    // The limit is for display only: a setting of 0 shows one decimal and 6 shows four, while the
    // pair keeps its full value.
    const int decimals = juce::jlimit(1, 4, gSettings.displayNumberOfDecimals);
    return Parts::Fixed(FieldValue(pairs[static_cast<size_t>(row)], column), decimals);
}

// Works out the possible points first, in display units, and then lets each combo pick one for its
// half of the pair. A point that is unknown stays unset and changes nothing.
void Form_DlgPoints::FillPair(PointPair& pair) const
{
    const bool inches = gSettings.units == 1;
    Position9 line;
    line.SetUnset();
    if (const Comp_GCode* panel = gCompGCode)
    {
        const Position9 sim = panel->GetSimPosition();
        if (AllSet(sim))
            line = Position9::ToInch(Parts::ToWork(sim), inches);
    }
    const Position9 machineMm = Parts::MachinePosition();
    const Position9 machine = Position9::ToInch(machineMm, inches);
    Position9 camera;
    camera.SetUnset();
    if (AllSet(machineMm))
    {
        const Vector3 p1(gSettings.cameraOffset1[0], gSettings.cameraOffset1[1], gSettings.cameraOffset1[2]);
        const Vector3 p2(gSettings.cameraOffset2[0], gSettings.cameraOffset2[1], gSettings.cameraOffset2[2]);
        Vector3 offset;
        // The camera offset depends on height: the two stored offset points are evaluated at the
        // machine's Z. They are in millimetres, hence machineMm and not the converted position.
        Vector3::CrossingAtZ(p1, p2, &offset, machineMm.axis[2]);
        // Brings the offset to display units: 50.8 mm becomes 2 inches before it is added to a
        // machine position already in inches.
        const double k = inches ? 25.4 : 1.0;
        // Gives the axes that are not computed a set value, since AllSet looks at all of them.
        camera.SetZero();
        camera.axis[0] = machine.axis[0] + offset.x / k;
        camera.axis[1] = machine.axis[1] + offset.y / k;
    }
    const auto apply = [&](int id, double& x, double& y) {
        const Position9* p = nullptr;
        switch (id)
        {
            case kZero: x = 0.0; y = 0.0; return;
            case kLine: p = &line; break;
            case kPosition: p = &machine; break;
            case kCamera: p = &camera; break;
            default: return;
        }
        // Both coordinates are checked before either is written, so x and y change together or not
        // at all.
        if (AllSet(*p) && std::isfinite(p->axis[0]) && std::isfinite(p->axis[1]))
        {
            x = p->axis[0];
            y = p->axis[1];
        }
    };
    apply(sourceCombo->GetSelectedId(), pair.sourceX, pair.sourceY);
    apply(destCombo->GetSelectedId(), pair.destX, pair.destY);
}

bool Form_DlgPoints::IsMarked(int row, int column) const
{
    return marks.count({row, column}) != 0;
}

void Form_DlgPoints::ShowMarks()
{
    // The cells shown take the marks here; a cell the table makes or fills
    // later takes its mark in SetCell.
    for (int r = 0; r < static_cast<int>(pairs.size()); ++r)
        for (int c = 1; c <= 4; ++c)
            if (auto* cell = dynamic_cast<EditableTextCustomComponent*>(table.getCellComponent(c, r)))
                cell->ShowMark(IsMarked(r, c));
}

void Form_DlgPoints::MarkCell(int row, int column, const juce::String& reason)
{
    marks.insert({row, column});
    ShowMarks();
    messageCell = {row, column};
    // The table wants the column first, unlike marks and messageCell. A cell scrolled out of view
    // may have no component; the message is then placed at the table.
    juce::Component* cell = table.getCellComponent(column, row);
    message.Show(cell != nullptr ? *cell : static_cast<juce::Component&>(table), reason);
}

void Form_DlgPoints::UnmarkCell(int row, int column)
{
    if (marks.erase({row, column}) == 0)
        return;
    if (messageCell == std::make_pair(row, column))
    {
        messageCell = {-1, 0};
        message.Hide();
    }
    ShowMarks();
}

void Form_DlgPoints::UnmarkRow(int row)
{
    // The condition before the question mark is the whole test, "row below 0, or same row". erase
    // returns the following entry, so the loop does not step on from a removed one.
    for (auto it = marks.begin(); it != marks.end();)
        it = row < 0 || it->first == row ? marks.erase(it) : std::next(it);
    if (row < 0 || messageCell.first == row)
    {
        messageCell = {-1, 0};
        message.Hide();
    }
    ShowMarks();
}

void Form_DlgPoints::AddPair()
{
    // A new row: the marks of the others stay.
    PointPair pair;
    FillPair(pair);
    pairs.push_back(pair);
    Refresh();
    table.selectRow(static_cast<int>(pairs.size()) - 1);
}

void Form_DlgPoints::UpdatePair()
{
    const int row = table.getSelectedRow();
    if (row < 0 || row >= static_cast<int>(pairs.size()))
        return;
    UnmarkRow(row);
    FillPair(pairs[static_cast<size_t>(row)]);
    Refresh();
}

void Form_DlgPoints::DeletePair()
{
    const int row = table.getSelectedRow();
    if (row < 0 || row >= static_cast<int>(pairs.size()))
        return;
    // The row's marks go; those below move up with their rows. The message
    // goes: its cell may have moved.
    UnmarkRow(row);
    // Set entries cannot be changed in place, so a new set is built. With row 2 deleted, a mark at
    // (4, 3) becomes (3, 3) and one at (1, 2) stays. The deleted row's own marks had to go first,
    // or they would pass to the pair that moves up.
    std::set<std::pair<int, int>> moved;
    for (const auto& m : marks)
        moved.insert({m.first > row ? m.first - 1 : m.first, m.second});
    marks = std::move(moved);
    messageCell = {-1, 0};
    message.Hide();
    pairs.erase(pairs.begin() + row);
    Refresh();
    // The pair that moved up is selected, so repeated Delete works down the list; deleting the
    // last of three selects row 1.
    if (row < static_cast<int>(pairs.size()))
        table.selectRow(row);
    else if (row > 0)
        table.selectRow(row - 1);
    else
        table.deselectAllRows();
}

void Form_DlgPoints::SetCellText(int row, int column, const juce::String& text)
{
    if (row >= 0 && row < static_cast<int>(pairs.size()) && column >= 1 && column <= 4)
    {
        double value = 0.0;
        juce::String reason;
        if (ReadFieldNumber(text, gSettings.displayDoEval != 0, {}, value, reason))
        {
            Field(pairs[static_cast<size_t>(row)], column) = value;
            UnmarkCell(row, column);
        }
        else
        {
            Report::Log("Points: " + reason.toStdString() + "; the cell keeps its value");
            Refresh(); // the cell shows its value again
            MarkCell(row, column, reason);
            return;
        }
    }
    Refresh();
}

bool Form_DlgPoints::SaveToFile(const juce::File& chosen)
{
    juce::File file = chosen;
    // "plate" becomes "plate.txt", while a name with a dot anywhere, such as "plate.v2", stays as
    // it is.
    if (!file.getFileName().containsChar('.'))
        file = juce::File(file.getFullPathName() + ".txt");
    const std::string text = Interpreter::FormatPointPairText(pairs);
    if (file.isDirectory() || !ReplaceFileSafely(file.getFullPathName().toStdString(), text.data(), text.size()))
    {
        Report::Log("Points: the file " + file.getFullPathName().toStdString() + " cannot be written");
        return false;
    }
    return true;
}

bool Form_DlgPoints::LoadFromFile(const juce::File& file)
{
    std::string bytes, error;
    if (!Interpreter::ReadTransformFile(file.getFullPathName().toStdString(), &bytes, &error))
    {
        Report::Log("Points: " + error + "; the pairs were not changed");
        return false;
    }
    // Marks are kept by row number and would otherwise land on the new pairs.
    UnmarkRow(-1);
    pairs = Interpreter::ParsePointPairText(bytes);
    table.deselectAllRows();
    Refresh();
    return true;
}

void Form_DlgPoints::ChooseAndSave()
{
    // The chooser runs on after this method returns, so a member keeps it alive. The dialog may be
    // gone when the answer comes, which the SafePointer shows as null; a cancelled choice gives an
    // empty File.
    chooser = MakePointFileChooser(TRANS("Save"));
    juce::Component::SafePointer<Form_DlgPoints> self(this);
    chooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                             juce::FileBrowserComponent::warnAboutOverwriting,
                         [self](const juce::FileChooser& fc) {
                             const juce::File file = fc.getResult();
                             if (self != nullptr && file != juce::File())
                                 self->SaveToFile(file);
                         });
}

void Form_DlgPoints::ChooseAndLoad()
{
    chooser = MakePointFileChooser(TRANS("Open"));
    juce::Component::SafePointer<Form_DlgPoints> self(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [self](const juce::FileChooser& fc) {
                             const juce::File file = fc.getResult();
                             if (self != nullptr && file != juce::File())
                                 self->LoadFromFile(file);
                         });
}

bool Form_DlgPoints::Fit(juce::String* reason)
{
    const int n = static_cast<int>(pairs.size());
    // A plane affine map has six unknowns and each pair gives two equations, so three pairs are
    // the least that can fix it.
    if (n < 3)
    {
        *reason = Translate("DlgPoints/A fit needs at least three point pairs") + " (" + juce::String(n) + ").";
        return false;
    }
    // The fit works in millimetres, whatever the display units.
    const double k = gSettings.units == 1 ? 25.4 : 1.0;
    std::vector<Vector3> from, to;
    for (const PointPair& p : pairs)
    {
        // With k = 25.4 a source of 2 and 1 inches enters the fit as 50.8 and 25.4; Z stays 0
        // because the map is plane.
        from.push_back(Vector3::Make(p.sourceX * k, p.sourceY * k, 0.0));
        to.push_back(Vector3::Make(p.destX * k, p.destY * k, 0.0));
    }
    Interpreter::TransformCls::Fit fit = {};
    if (!Interpreter::TransformCls::FitPoints(from.data(), n, to.data(), n, &fit))
    {
        *reason = Translate("DlgPoints/The source points lie on one line: no transformation fits them.");
        return false;
    }
    bool taken = false;
    // The result is read right after this call, so the callback must have run by then. FromPoints
    // can still refuse the fit; the preview is reloaded only when it did not.
    Parts::EditInterpreter([&](Interpreter::InterpCls& interp) { taken = interp.transform.FromPoints(&fit); });
    if (!taken)
    {
        *reason = Translate("DlgPoints/The fitted transformation is singular: the destination points lie on one line.");
        return false;
    }
    Parts::ReloadPreview();
    return true;
}

// The return value decides whether the dialog closes. The warning box is asynchronous, so it does
// not block the message thread while the pairs stay open for correction.
bool Form_DlgPoints::OnOk()
{
    juce::String reason;
    if (Fit(&reason))
        return true;
    Report::Log("Points: " + reason.toStdString() + " The transformation was not changed.");
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, Translate("DlgPoints/Points"),
                                           reason);
    return false;
}

int Form_DlgPoints::getNumRows()
{
    return static_cast<int>(pairs.size());
}

void Form_DlgPoints::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll(juce::Colour(0xFFADD8E6));
    else if (row % 2 == 1)
        g.fillAll(juce::Colour(0xFFEEEEEE));
}

void Form_DlgPoints::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    g.setColour(juce::Colour(0xFF000000));
    g.drawText(GetCellText(row, column), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(0xFF000000).withAlpha(0.2f));
    g.fillRect(width - 1, 0, 1, height);
}

// The table owns the cells: a component passed in must be handed back or deleted, and here it is
// always reused. The cast holds because no other type is created for this table.
juce::Component* Form_DlgPoints::refreshComponentForCell(int row, int column, bool, juce::Component* existing)
{
    auto* cell = static_cast<EditableTextCustomComponent*>(existing);
    if (cell == nullptr)
        cell = new EditableTextCustomComponent(*this);
    cell->SetCell(row, column);
    return cell;
}
