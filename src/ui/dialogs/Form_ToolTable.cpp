/*
 * Edits the interpreter's tool table on a copy. The constructor copies the used records into
 * entries under sharedLock; Add, Update and Delete change entries alone, and Apply, run by OK,
 * writes them back under the lock and saves the file, so Cancel discards the changes. List and
 * fields show one entry and meet in ShowSelection, reached from a click in the list, a dialled
 * number or a button. It also remembers what the fields hold, from which FieldsEdited tells edits
 * not yet stored; TakePendingEdits stores those before Apply. A row of the list is an index into
 * entries, kept sorted by number.
 */
#include "ui/dialogs/Form_ToolTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "core/Report.h"
#include "core/SafeFile.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/Form_DlgCoord.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

namespace
{
constexpr int kFirstTool = 1;
constexpr int kLastTool = Interpreter::kToolCount - 1;   // 300
constexpr int kListX = 30;
constexpr int kListWidth = 120;
constexpr int kListHeight = 291;
constexpr int kRowHeight = 18;
constexpr int kColumnX = 160;          // the right column
constexpr int kColumnWidth = 430;
constexpr int kFieldX = 210;
constexpr int kGap = 11;
constexpr int kSmallGap = 6;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 26;
constexpr int kListedBytes = 40;       // of a name in the list
constexpr int kNameChars = 63;         // the name field's input limit
const double kNoDefault = std::numeric_limits<double>::quiet_NaN();

// The number slider also goes to 0, which names no tool and so can be neither added nor updated.
bool ValidNumber(int n)
{
    return n >= kFirstTool && n <= kLastTool;
}
} // namespace

// ---------------------------------------------------------------- MySlider3

Form_ToolTable::MySlider3::MySlider3(const char* letters)
{
    for (size_t i = 0; i < 3; ++i)
    {
        auto s = std::make_unique<MySlider>();
        s->SetLabelText(juce::String::charToString(static_cast<juce::juce_wchar>(letters[i])) + ":");
        s->SetRange(-100000.0, 100000.0, 0.001, 0.1, 200.0, 0.0);
        s->SetValue(0.0);
        addAndMakeVisible(*s);
        addAndMakeVisible(*s->GetLabel());
        sliders[i] = std::move(s);
    }
}

Form_ToolTable::MySlider3::~MySlider3() = default;

void Form_ToolTable::MySlider3::resized()
{
    const int xs[3] = {24, 158, 292};
    for (size_t i = 0; i < 3; ++i)
        sliders[i]->setBounds(xs[i], 0, 110, 22);
}

// ---------------------------------------------------------------- names

juce::String Form_ToolTable::NameText(const char* name, size_t maxBytes)
{
    // strnlen stops at maxBytes, so a name that fills its array without a zero is not read past
    // the end.
    return TextFromFileBytes(name, strnlen(name, maxBytes));
}

void Form_ToolTable::StoreName(const juce::String& text, char (&name)[Interpreter::kToolNameLen + 1])
{
    const std::string bytes = text.toStdString();
    // The limit is in bytes of UTF-8, while the name field counts characters. When the text is
    // cut, bytes[length] is the first byte left out; if it continues a character, the cut moves
    // back. With a limit of 4, the 5 bytes of "abcé" would split the last letter, so 3 are kept.
    size_t length = std::min(bytes.size(), static_cast<size_t>(Interpreter::kToolNameLen));
    // Back to the start of a character: never half of one.
    while (length > 0 && length < bytes.size() && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(name, bytes.data(), length);
    name[length] = 0;
}

// ---------------------------------------------------------------- the dialog

Form_ToolTable::Form_ToolTable()
{
    setName("ToolTable");
    {
        // Held only while the records are copied; from then on the dialog works on entries.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        for (int n = kFirstTool; n <= kLastTool; ++n)
        {
            const Interpreter::ToolRec* rec = gInterpreter.tables.tools.Get(n);
            // A number of 0 or less marks a free slot; Apply writes -1 there.
            if (rec != nullptr && rec->number > 0)
                entries.push_back(*rec);
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Interpreter::ToolRec& a, const Interpreter::ToolRec& b) { return a.number < b.number; });

    DialogParts::SetUpTitle(title, Translate("DlgToolTable/Tool Table"));
    title.setFont(juce::Font(20.0f, juce::Font::bold));
    addAndMakeVisible(title);
    addAndMakeVisible(upperSeparator);

    list.setModel(this);
    list.setRowHeight(kRowHeight);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    list.setOutlineThickness(1);
    addAndMakeVisible(list);

    toolHeading.SetText(Translate("DlgToolTable/Tool"));
    addAndMakeVisible(toolHeading);
    noSlider.SetLabelText(Translate("DlgToolTable/No") + ":");
    noSlider.SetRange(0.0, kLastTool, 1.0, 0.0, 0.0, 0.0);
    noSlider.SetValue(0.0);
    diameterSlider.SetLabelText(Translate("DlgToolTable/Diameter") + ":");
    diameterSlider.SetRange(0.0, 10000.0, 0.001, 0.1, 50.0, 0.0);
    diameterSlider.SetValue(0.0);
    nameEditor.SetLabelText(Translate("DlgToolTable/Name") + ":");
    nameEditor.setInputRestrictions(kNameChars);
    offsetHeading.SetText(Translate("DlgToolTable/Offset"));
    addAndMakeVisible(offsetHeading);
    const char* const letters[3] = {"XYZ", "ABC", "UVW"};
    for (size_t r = 0; r < 3; ++r)
    {
        offsetRows[r] = std::make_unique<MySlider3>(letters[r]);
        addAndMakeVisible(*offsetRows[r]);
        for (int i = 0; i < 3; ++i)
            offsetRows[r]->GetSlider(i).SetListener(this);
    }
    for (MyBaseComp* row : std::initializer_list<MyBaseComp*>{&noSlider, &diameterSlider, &nameEditor})
    {
        row->SetListener(this);
        addAndMakeVisible(*row->GetLabel());
    }
    addAndMakeVisible(noSlider);
    addAndMakeVisible(diameterSlider);
    addAndMakeVisible(nameEditor);

    addButton.setButtonText(Translate("DlgToolTable/Add"));
    updateButton.setButtonText(Translate("DlgToolTable/Update"));
    deleteButton.setButtonText(Translate("DlgToolTable/Delete"));
    okButton.setButtonText(Translate("OK"));
    cancelButton.setButtonText(Translate("Cancel"));
    for (juce::TextButton* b : {&addButton, &updateButton, &deleteButton, &okButton, &cancelButton})
    {
        b->addListener(this);
        addAndMakeVisible(*b);
    }
    addButton.setEnabled(false);
    updateButton.setEnabled(false);
    deleteButton.setEnabled(false);
    addAndMakeVisible(lowerSeparator);

    // Left: the list under the title; right: the tool's fields.
    title.setBounds(kListX, 0, 560, 22);
    upperSeparator.setBounds(kListX, 33, 530, upperSeparator.height);
    const int listY = upperSeparator.getBottom() + kSmallGap;
    list.setBounds(kListX, listY, kListWidth, kListHeight);
    // y runs down the right column from the list's top edge; the buttons below are placed from the
    // list's bottom edge instead.
    int y = listY;
    toolHeading.setBounds(kColumnX, y, kColumnWidth, toolHeading.height);
    y = toolHeading.getBottom();
    noSlider.setBounds(kFieldX, y, 100, noSlider.height);
    diameterSlider.setBounds(410, y, 140, diameterSlider.height);
    y = noSlider.getBottom() + kGap;
    nameEditor.setBounds(kFieldX, y, 340, nameEditor.height);
    y = nameEditor.getBottom() + kGap;
    offsetHeading.setBounds(kColumnX, y, kColumnWidth, offsetHeading.height);
    y = offsetHeading.getBottom();
    for (auto& row : offsetRows)
    {
        y += kSmallGap;
        row->setBounds(kColumnX, y, kColumnWidth, row->height);
        y = row->getBottom();
    }
    const int buttonsY = list.getBottom() - kButtonHeight;
    addButton.setBounds(190, buttonsY, kButtonWidth, kButtonHeight);
    updateButton.setBounds(270, buttonsY, kButtonWidth, kButtonHeight);
    deleteButton.setBounds(350, buttonsY, kButtonWidth, kButtonHeight);
    lowerSeparator.setBounds(kListX, list.getBottom() + 22, 530, lowerSeparator.height);
    const int okY = lowerSeparator.getBottom() + kSmallGap;
    okButton.setBounds(410, okY, kButtonWidth, kButtonHeight);
    cancelButton.setBounds(490, okY, kButtonWidth, kButtonHeight);
    setSize(kWidth, okY + kButtonHeight + kGap + juce::jmax(0, gSettings.displayMenuDlgSize));
}

Form_ToolTable::~Form_ToolTable()
{
    // The list is a member and this object is its model, so the link is cut before the members are
    // destroyed.
    list.setModel(nullptr);
    for (juce::TextButton* b : {&addButton, &updateButton, &deleteButton, &okButton, &cancelButton})
        b->removeListener(this);
}

MySlider& Form_ToolTable::GetOffsetSlider(int axis)
{
    // Axes count row by row, XYZ, ABC, UVW: axis 5 is row 1, slider 2, the C field. An index
    // outside 0 to 8 is taken to the nearest end.
    const int a = juce::jlimit(0, 8, axis);
    return offsetRows[static_cast<size_t>(a / 3)]->GetSlider(a % 3);
}

int Form_ToolTable::DialledNumber() const
{
    return static_cast<int>(std::lround(noSlider.GetValue()));
}

int Form_ToolTable::RowOf(int number) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].number == number)
            return static_cast<int>(i);
    return -1;
}

void Form_ToolTable::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(0));
}

// ---------------------------------------------------------------- the list

int Form_ToolTable::getNumRows()
{
    return static_cast<int>(entries.size());
}

void Form_ToolTable::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
    {
        g.setColour(juce::Colours::deepskyblue);
        g.fillRect(2, 2, width - 4, height - 4);
    }
    juce::String text = "???";
    if (row >= 0 && row < static_cast<int>(entries.size()))
    {
        const Interpreter::ToolRec& rec = entries[static_cast<size_t>(row)];
        text = juce::String(rec.number) + " : " + NameText(rec.name, kListedBytes);
    }
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(14.0f));
    g.drawFittedText(text, 6, 0, width - 2, height, juce::Justification::centredLeft, 1);
}

juce::MouseCursor Form_ToolTable::getMouseCursorForRow(int)
{
    return juce::MouseCursor::PointingHandCursor;
}

void Form_ToolTable::selectedRowsChanged(int lastRowSelected)
{
    ShowSelection(lastRowSelected);
}

void Form_ToolTable::ShowSelection(int row)
{
    if (row >= 0 && row < static_cast<int>(entries.size()))
    {
        const Interpreter::ToolRec& rec = entries[static_cast<size_t>(row)];
        noSlider.SetValue(rec.number);
        diameterSlider.SetValue(rec.diameter);
        shownName = NameText(rec.name, sizeof rec.name);
        nameEditor.SetText(shownName);
        for (int i = 0; i < 9; ++i)
            GetOffsetSlider(i).SetValue(rec.offsets.axis[i]);
        updateButton.setEnabled(true);
        deleteButton.setEnabled(true);
        addButton.setEnabled(false);
    }
    else
    {
        // The dialled number is left as it is: it may be the free number the operator wants to
        // add.
        diameterSlider.SetValue(0.0);
        shownName.clear();
        nameEditor.SetText({});
        for (int i = 0; i < 9; ++i)
            GetOffsetSlider(i).SetValue(0.0);
        updateButton.setEnabled(false);
        deleteButton.setEnabled(false);
        addButton.setEnabled(ValidNumber(DialledNumber()));
    }
    // As the fields hold them (on their grid, in their range): a field
    // differs from here only when the operator changed it.
    shownDiameter = diameterSlider.GetValue();
    for (int i = 0; i < 9; ++i)
        shownOffsets[static_cast<size_t>(i)] = GetOffsetSlider(i).GetValue();
}

void Form_ToolTable::SelectRow(int row)
{
    // The list has to learn of a new row before it can select it, so updateContent comes first.
    list.updateContent();
    list.selectRow(row);
    list.repaintRow(row);
    // selectRow reports nothing when the row was selected already.
    ShowSelection(row);
}

void Form_ToolTable::DoubleValueChanged(MyBaseComp* sender, double)
{
    refusalMessage.Hide(); // a field took a value: what OK said is stale
    // Other fields only change what is shown; their values reach entries through Update, Add or
    // OK.
    if (sender != &noSlider)
        return;
    const int n = DialledNumber();
    // Dialling a number that has an entry selects it; any other number clears the fields, and Add
    // is offered if it is valid.
    const int row = ValidNumber(n) ? RowOf(n) : -1;
    if (row >= 0)
    {
        SelectRow(row);
        return;
    }
    // deselectAllRows reports nothing when no row was selected, as when going from one free number
    // to the next; the direct call still refreshes the Add button.
    list.deselectAllRows();
    ShowSelection(-1);
}

// ---------------------------------------------------------------- buttons

void Form_ToolTable::FillFromFields(Interpreter::ToolRec& rec, bool keepName)
{
    rec.diameter = diameterSlider.GetValue();
    const juce::String name = nameEditor.getText();
    // A name nobody edited keeps its bytes as they are, since decoding them for the field and
    // encoding them again might change them. A new record has no such bytes and always takes the
    // field's text.
    if (!keepName || name != shownName)
        StoreName(name, rec.name);
    for (int i = 0; i < 9; ++i)
        rec.offsets.axis[i] = GetOffsetSlider(i).GetValue();
}

void Form_ToolTable::Add()
{
    const int n = DialledNumber();
    // Checked again although the button is normally disabled for such numbers: RowOf finds the
    // first match, so it would never reach a second record with the same number.
    if (!ValidNumber(n) || RowOf(n) >= 0)
    {
        addButton.setEnabled(false);
        return;
    }
    Interpreter::ToolRec rec{};
    rec.number = n;
    rec.I = 0.0;
    rec.J = 0.0;
    rec.Q = 0;
    FillFromFields(rec, false);
    entries.push_back(rec);
    // The new record went to the end, so its row is known only after sorting: adding 7 to 1, 5, 9
    // puts it in row 2.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Interpreter::ToolRec& a, const Interpreter::ToolRec& b) { return a.number < b.number; });
    SelectRow(RowOf(n));
}

void Form_ToolTable::Update()
{
    const int n = DialledNumber();
    // The dialled number picks the record and is not itself changed, so Update cannot renumber a
    // tool.
    const int row = ValidNumber(n) ? RowOf(n) : -1;
    if (row < 0)
        return;
    // I, J and Q have no field: they stay as the table file gave them.
    FillFromFields(entries[static_cast<size_t>(row)], true);
    // Refreshes the row's text and makes the stored values the ones FieldsEdited compares with.
    SelectRow(row);
}

void Form_ToolTable::Delete()
{
    // Removes the entry only; the interpreter's slot is cleared by Apply, which finds the number
    // missing.
    const int row = list.getSelectedRow(0);
    if (row >= 0 && row < static_cast<int>(entries.size()))
        entries.erase(entries.begin() + row);
    list.updateContent();
    list.deselectAllRows();
    list.repaint();
    // The number stays dialled, so Add is offered for it again. The emptied fields become the
    // remembered values, so OK does not take them for an edit and add the tool back.
    ShowSelection(-1);
}

MySlider* Form_ToolTable::RefusedField()
{
    if (noSlider.IsMarked())
        return &noSlider;
    if (diameterSlider.IsMarked())
        return &diameterSlider;
    for (int i = 0; i < 9; ++i)
        if (GetOffsetSlider(i).IsMarked())
            return &GetOffsetSlider(i);
    return nullptr;
}

bool Form_ToolTable::FieldsEdited() const
{
    // Exact comparison works because the remembered values were read back from these same fields.
    // The number is not compared: dialling a free number alone makes no tool.
    if (diameterSlider.GetValue() != shownDiameter || nameEditor.getText() != shownName)
        return true;
    for (size_t r = 0; r < offsetRows.size(); ++r)
        for (int i = 0; i < 3; ++i)
            if (offsetRows[r]->GetSlider(i).GetValue() != shownOffsets[r * 3 + static_cast<size_t>(i)])
                return true;
    return false;
}

bool Form_ToolTable::TakePendingEdits()
{
    if (MySlider* refused = RefusedField())
    {
        // The field's own message may have gone: the refusal is said again,
        // at the field's value box as the field says its own.
        MySliderBase::BoubleDisplayComponent* own = refused->GetBubble();
        if (own == nullptr || !own->isShowing())
        {
            juce::Component* box = refused;
            for (juce::Component* child : refused->getChildren())
                if (dynamic_cast<MySliderBase::MySliderBaseLabelComp*>(child) != nullptr)
                    box = child;
            refusalMessage.Show(*box, Translate("DlgToolTable/Refused: fix it or Cancel"));
        }
        return false;
    }
    if (!FieldsEdited())
        return true;
    const int n = DialledNumber();
    // Edits beside a number outside the range belong to no tool; they are left out and OK goes on.
    if (!ValidNumber(n))
        return true;
    // A number with an entry is updated, a free one becomes a new entry, as if the button had been
    // pressed.
    if (RowOf(n) >= 0)
        Update();
    else if (addButton.isEnabled())
        Add();
    return true;
}

bool Form_ToolTable::Apply()
{
    int32_t written = 0;
    {
        // One lock spans clearing, filling and saving, so others that take it see either the old
        // table or the finished new one.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        Interpreter::ToolTableCls& table = gInterpreter.tables.tools;
        for (int n = kFirstTool; n <= kLastTool; ++n)
        {
            // Slots without an entry are emptied, which is how deleted tools leave the table; the
            // rest are overwritten below.
            if (RowOf(n) >= 0)
                continue;
            Interpreter::ToolRec& rec = *table.Get(n);
            rec.number = -1;
            rec.offsets.SetZero();
            rec.diameter = 0.0;
            rec.I = 0.0;
            rec.J = 0.0;
            rec.Q = 0;
            rec.name[0] = 0;
        }
        for (const Interpreter::ToolRec& e : entries)
        {
            // The constructor checks only that a number is above 0, so one beyond the last slot
            // could be here; it is not written.
            if (!ValidNumber(e.number))
                continue;
            Interpreter::ToolRec& rec = *table.Get(e.number);
            rec.number = e.number;
            rec.diameter = e.diameter;
            std::memcpy(rec.name, e.name, sizeof rec.name);
            rec.name[sizeof rec.name - 1] = 0;
            rec.offsets = e.offsets;
            rec.I = e.I;
            rec.J = e.J;
            rec.Q = e.Q;
        }
        written = table.WriteFile();
    }
    // 0 stands for success. On failure the table in memory has already taken the new values.
    if (written == 0)
        return true;
    Report::Log("The tool table file could not be written; the old file stays.", true);
    // The box is asynchronous and has no parent component, because OK closes this dialog right
    // after Apply, whatever it returned.
    if (DialogWindowsAvailable())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, Translate("DlgToolTable/Tool Table"),
                                               Translate("DlgToolTable/The tool table file could not be written."),
                                               Translate("OK"), nullptr, nullptr);
    return false;
}

void Form_ToolTable::buttonClicked(juce::Button* button)
{
    if (button == &addButton)
        Add();
    else if (button == &updateButton)
        Update();
    else if (button == &deleteButton)
        Delete();
    else if (button == &okButton)
    {
        if (!TakePendingEdits())
            return;
        Apply();
        // The window deletes itself with this dialog: nothing may follow.
        DialogParts::CloseWindow(*this, MyDocumentWindow::kOk);
    }
    else if (button == &cancelButton)
        DialogParts::CloseWindow(*this, MyDocumentWindow::kCancel);
}
