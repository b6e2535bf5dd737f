/*
 * Shows the commands in a table and lets the user give each one a key, an MDI text and an input
 * pin, changing the ShortcutEntry records held by the owner form in place. refreshComponentForCell
 * puts a MyKeyCode or MyInputCombo into the cells. These pass edits to CaptureKey, CommitText,
 * ChoosePin or ClearBindings, which set the entry's clash flags and finish in Changed, where ended
 * clashes are dropped and the row is repainted. The row number is also the command index, so a
 * reused editor must be bound to its new row before it reports anything.
 */
#include "ui/settings/Form_Settings_Keys.h"

#include "app/Command.h"
#include "app/KeyPressText.h"
#include "core/Report.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/KeyValue.h"
#include "ui/toolkit/StopControls.h"

#include <algorithm>

namespace
{
const juce::Colour kClashColour(0xffffa07au);   // light salmon
const juce::Colour kSelectedColour(0xffadd8e6u);
const juce::Colour kOddRowColour(0xffeeeeeeu);
const juce::Colour kCellLine = juce::Colours::black.withAlpha(0.2f);
const float kFontHeight = 13.5f;

// Both 0 and -1 count as no pin; -1 is the id of the "---" item in the pin box. The clash checks
// use this so that entries without a pin do not clash with each other.
bool HasPin(int pin)
{
    return pin != 0 && pin != -1;
}

// Entries whose name starts with "@" refuse a new key, text or pin. Clearing is still possible,
// through "---" in the pin box or through ClearBindings.
bool KeepsBindings(const ShortcutEntry& e)
{
    return e.name.startsWithChar('@');
}

juce::String KeyText(int64_t key)
{
    return juce::String::fromUTF8(KeyPressToText(key).c_str());
}

// Draws a line one pixel wide at the right edge. The painted cells and both kinds of editor call
// it, so the column lines run on unbroken through rows with and without editors.
void DrawCellLine(juce::Graphics& g, int width, int height)
{
    g.setColour(kCellLine);
    g.fillRect(width - 1, 0, 1, height);
}
} // namespace

// ---------------------------------------------------------------- cell editors

Form_Settings_Keys::MyKeyCode::MyKeyCode(Form_Settings_Keys& owner) : page(owner)
{
    setFont(juce::Font(kFontHeight, juce::Font::plain));
    // The colours are fully transparent so that the row background, which marks clashes and the
    // selection, shows through the editor.
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00ffffffu));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(0x00ffffffu));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0x00ffffffu));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0x00ffffffu));
    setColour(juce::TextEditor::textColourId, juce::Colours::black);
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    setSelectAllWhenFocused(false);
    // JUCE asks a component's key listeners before the component's own key handling. Listening to
    // itself lets the cell take a key before the text editor acts on it.
    addKeyListener(this);
}

Form_Settings_Keys::MyKeyCode::~MyKeyCode()
{
    removeKeyListener(this);
}

// Called on each refresh, because one editor serves different rows over time. Capture mode (the
// Code column) makes the text read-only and hides the caret, as the text there comes from
// CaptureKey; the MDI column stays a normal text field.
void Form_Settings_Keys::MyKeyCode::Bind(int newRow, int newColumn, bool shouldCapture)
{
    row = newRow;
    column = newColumn;
    capture = shouldCapture;
    // Capturing, the cell takes every key, the stop keys among them.
    StopControls::MarkTakesEveryKey(*this, capture);
    setReadOnly(capture);
    setCaretVisible(!capture);
}

bool Form_Settings_Keys::MyKeyCode::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // In an MDI cell the key is passed on, so the text editor handles it as typing.
    if (!capture)
        return false;
    // Every key is the shortcut, with its modifiers; none cancels.
    page.CaptureKey(row, KeyValueOf(key));
    // Reports the key as used even when CaptureKey refused it for an "@" entry, so it does not go
    // on to trigger something else.
    return true;
}

void Form_Settings_Keys::MyKeyCode::focusLost(FocusChangeType cause)
{
    juce::TextEditor::focusLost(cause);
    // A Code cell has nothing to commit here, since each key was stored as it was pressed. An MDI
    // text is stored only now, when the field is left.
    if (capture)
        return;
    if (!page.CommitText(row, getText()))
    {
        // Refused: the cell shows the text kept.
        if (const ShortcutEntry* e = page.GetOwner().GetCommand(row))
            setText(e->text, false);
    }
}

void Form_Settings_Keys::MyKeyCode::mouseDown(const juce::MouseEvent& e)
{
    // The editor covers the cell and gets the click itself, so it has to select the row in the
    // table.
    page.table.selectRowsBasedOnModifierKeys(row, e.mods, false);
    juce::TextEditor::mouseDown(e);
    // A double click in the Code column clears the key, the MDI text and the pin of the row, not
    // the key alone.
    if (capture && e.getNumberOfClicks() >= 2)
        page.ClearBindings(row);
}

void Form_Settings_Keys::MyKeyCode::paintOverChildren(juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren(g);
    DrawCellLine(g, getWidth(), getHeight());
}

Form_Settings_Keys::MyInputCombo::MyInputCombo(Form_Settings_Keys& owner) : page(owner)
{
    setColour(juce::ComboBox::backgroundColourId, juce::Colour(0x00ffffffu));
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0x00ffffffu));
    setColour(juce::ComboBox::textColourId, juce::Colours::black);
    setColour(juce::ComboBox::arrowColourId, juce::Colours::lightgrey);
    setWantsKeyboardFocus(false);
    addListener(this);
}

void Form_Settings_Keys::MyInputCombo::Fill(int newRow, int newColumn, const ShortcutEntry& entry)
{
    row = newRow;
    column = newColumn;
    // Filling must send no notification. Otherwise comboBoxChanged would take the refill for a
    // choice of the user and write to the entry of the new row.
    clear(juce::dontSendNotification);
    addItem("---", -1);
    // The item id is the pin value that gets stored. Jog commands choose among four groups of
    // eight, so "Jog 3+S" is 0x2000 + 3 = 0x2003; the other commands choose "Input 3" as 0x100 + 3
    // = 0x103. Changing these numbers would change the meaning of stored pins.
    if (entry.id >= Command::kFirstJogInputId && entry.id <= Command::kLastJogInputId)
    {
        static const struct
        {
            const char* suffix;
            int bits;
        } kGroups[] = {{"", 0x1000}, {"+S", 0x2000}, {"+A1", 0x4000}, {"+A2", 0x8000}};
        for (const auto& group : kGroups)
        {
            if (group.bits != 0x1000)
                addSeparator();
            for (int n = 1; n <= 8; ++n)
                addItem("Jog " + juce::String(n) + group.suffix, group.bits + n);
        }
    }
    else
    {
        for (int n = 1; n <= 8; ++n)
            addItem("Input " + juce::String(n), 0x100 + n);
    }
    // Id 0 selects nothing in a JUCE combo box, so an entry without a pin shows an empty box and
    // not "---".
    setSelectedId(HasPin(entry.pin) ? entry.pin : 0, juce::dontSendNotification);
}

void Form_Settings_Keys::MyInputCombo::comboBoxChanged(juce::ComboBox*)
{
    if (page.GetOwner().GetCommand(row) == nullptr)
        return;
    const int id = getSelectedId();
    page.ChoosePin(row, id);
    // Goes back to the empty box that Fill shows for an entry without a pin. With "---" no longer
    // selected, it can be chosen again and still count as a change.
    if (id == -1)
        setSelectedId(0, juce::dontSendNotification);
}

void Form_Settings_Keys::MyInputCombo::paint(juce::Graphics& g)
{
    juce::ComboBox::paint(g);
    DrawCellLine(g, getWidth(), getHeight());
}

// ---------------------------------------------------------------- page

Form_Settings_Keys::Form_Settings_Keys(Form_Settings& owner) : Form_SettingsBase(owner, juce::translate("Shortcuts"))
{
    // The table takes the room below the heading; the separator of other
    // pages is not shown.
    GetSeparator().setVisible(false);
    heading.SetText(juce::translate("Keyboard Shortcuts"));
    AddRow(heading, {}, this);

    // Only the left edge and the width last: resized keeps these two and replaces the top and the
    // height.
    table.setBounds(50, 0, 500, 300);
    table.setModel(this);
    table.setColour(juce::ListBox::outlineColourId, juce::Colours::grey);
    table.setOutlineThickness(1);
    table.setMultipleSelectionEnabled(false);
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::appearsOnColumnMenu;
    juce::TableHeaderComponent& header = table.getHeader();
    // Equal preferred, minimum and maximum widths fix the columns. They add up to 215 + 95 + 95 +
    // 75 = 480 of the table's 500, which leaves room for the vertical scroll bar.
    header.addColumn("Action", kAction, 215, 215, 215, flags);
    header.addColumn("Code", kCode, 95, 95, 95, flags);
    header.addColumn("MDI", kMdi, 95, 95, 95, flags);
    header.addColumn("Pin", kPin, 75, 75, 75, flags);
    addAndMakeVisible(table);
    // As high as the page area from the start: the table makes the editors
    // of its rows before the page joins the window.
    setSize(getWidth(), owner.GetViewport().getMaximumVisibleHeight());
}

Form_Settings_Keys::~Form_Settings_Keys()
{
    // The cell editors go with the table, before the entries' owner does.
    table.setModel(nullptr);
}

// Formats the text as a key line and parses it again. The text is accepted only if exactly one
// entry comes back with the same path and text, so anything the file format would alter or split
// is refused before it is stored.
bool Form_Settings_Keys::TextReadsBack(const juce::String& path, const juce::String& text)
{
    CommandKeyEntry line;
    line.path = path;
    line.keyText = text;
    const std::vector<CommandKeyEntry> read = Command::ParseKeys(Command::FormatKeyLine(line));
    return read.size() == 1 && read[0].path == path && read[0].keyText == text;
}

// Tells whether the row is to be painted as a clash. A flag alone is not enough: another entry
// must hold the same key, text or pin at this moment, and empty values do not count. It changes no
// flags.
bool Form_Settings_Keys::StillClashes(int row)
{
    const ShortcutEntry* e = GetOwner().GetCommand(row);
    if (e == nullptr || !(e->keyConflict || e->textConflict || e->pinConflict))
        return false;
    for (int i = 0; i < GetOwner().GetCommandCount(); ++i)
    {
        const ShortcutEntry* other = GetOwner().GetCommand(i);
        if (i == row || other == nullptr)
            continue;
        if ((e->keyConflict && e->key != 0 && other->key == e->key)
            || (e->textConflict && e->text.isNotEmpty() && other->text == e->text)
            || (e->pinConflict && HasPin(e->pin) && other->pin == e->pin))
            return true;
    }
    return false;
}

// Lowers flags whose clash is over and never raises one. If rows 2 and 5 share a key and row 2 is
// flagged, giving row 5 another key clears the flag of row 2. The flag stays down afterwards: if
// row 7 then takes that key, row 7 is the one flagged. Each flagged entry is compared with all the
// others.
void Form_Settings_Keys::ClearEndedClashes()
{
    const int count = GetOwner().GetCommandCount();
    for (int i = 0; i < count; ++i)
    {
        ShortcutEntry* e = GetOwner().GetCommand(i);
        if (!(e->keyConflict || e->textConflict || e->pinConflict))
            continue;
        bool key = false, text = false, pin = false;
        for (int j = 0; j < count; ++j)
        {
            const ShortcutEntry* other = GetOwner().GetCommand(j);
            if (j == i)
                continue;
            key = key || (e->key != 0 && other->key == e->key);
            text = text || (e->text.isNotEmpty() && other->text == e->text);
            pin = pin || (HasPin(e->pin) && other->pin == e->pin);
        }
        // True when at least one flag would fall, so rows that stay as they are do not get
        // repainted.
        if (e->keyConflict != (e->keyConflict && key) || e->textConflict != (e->textConflict && text)
            || e->pinConflict != (e->pinConflict && pin))
        {
            e->keyConflict = e->keyConflict && key;
            e->textConflict = e->textConflict && text;
            e->pinConflict = e->pinConflict && pin;
            table.repaintRow(i);
        }
    }
}

// The common end of every edit. The ended clashes go first, because an edit to one row can free
// another. Callers that run inside a table refresh pass updateTable as false, since updateContent
// would start the refresh of the cells again from within.
void Form_Settings_Keys::Changed(int row, bool updateTable)
{
    ClearEndedClashes();
    if (updateTable)
        table.updateContent();
    table.repaintRow(row);
}

void Form_Settings_Keys::CaptureKey(int row, int64_t key)
{
    ShortcutEntry* e = GetOwner().GetCommand(row);
    if (e == nullptr || KeepsBindings(*e))
        return;
    bool conflict = false;
    // Looks for the same key in another row and stops at the first match. The key is stored even
    // when it clashes; only the row edited last gets the flag, and the other holder keeps its own
    // state.
    for (int i = 0; i < GetOwner().GetCommandCount() && !conflict; ++i)
        conflict = i != row && GetOwner().GetCommand(i)->key == key;
    e->key = key;
    e->keyConflict = conflict;
    Changed(row);
}

// Returns false when the text was not taken, which tells focusLost to put the stored text back. An
// unchanged text counts as taken and returns early, so merely passing through a cell updates
// nothing.
bool Form_Settings_Keys::CommitText(int row, const juce::String& text, bool updateTable)
{
    ShortcutEntry* e = GetOwner().GetCommand(row);
    if (e == nullptr || KeepsBindings(*e))
        return false;
    if (text == e->text)
        return true;
    // "Keys.txt" quotes the text and ends the line at a line feed.
    if (text.containsAnyOf("\"\r\n") || !TextReadsBack(e->path, text))
    {
        Report::Log(("MDI text of " + e->path + " not taken (a line break or a double quote cannot be saved): "
                     + text).toStdString());
        return false;
    }
    bool conflict = false;
    // An empty text never clashes, so many entries can go without one.
    for (int i = 0; i < GetOwner().GetCommandCount() && !conflict; ++i)
        conflict = i != row && text.isNotEmpty() && GetOwner().GetCommand(i)->text == text;
    e->text = text;
    e->textConflict = conflict;
    Changed(row, updateTable);
    return true;
}

// Takes the item id of the pin box as the pin. The test for -1 has to come before KeepsBindings,
// or "---" would do nothing for "@" entries.
void Form_Settings_Keys::ChoosePin(int row, int pin)
{
    ShortcutEntry* e = GetOwner().GetCommand(row);
    if (e == nullptr)
        return;
    if (pin == -1)
    {
        // "---" clears, also for an entry that keeps its bindings otherwise.
        e->pin = 0;
        e->pinConflict = false;
        Changed(row);
        return;
    }
    if (KeepsBindings(*e))
        return;
    bool conflict = false;
    for (int i = 0; i < GetOwner().GetCommandCount() && !conflict; ++i)
        conflict = i != row && GetOwner().GetCommand(i)->pin == pin;
    e->pin = pin;
    e->pinConflict = conflict;
    Changed(row);
}

// Works for "@" entries too, as it does not ask KeepsBindings. The row's own flags are reset here,
// and Changed then releases any other row that clashed only with the values removed.
void Form_Settings_Keys::ClearBindings(int row)
{
    ShortcutEntry* e = GetOwner().GetCommand(row);
    if (e == nullptr)
        return;
    e->key = 0;
    e->text.clear();
    e->pin = 0;
    e->keyConflict = e->textConflict = e->pinConflict = false;
    Changed(row);
}

int Form_Settings_Keys::getNumRows()
{
    return GetOwner().GetCommandCount();
}

// The order of the tests is the priority: a clash hides the selection colour, and the selection
// hides the striping. Even rows are left unfilled.
void Form_Settings_Keys::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    if (StillClashes(row))
        g.fillAll(kClashColour);
    else if (selected)
        g.fillAll(kSelectedColour);
    else if (row % 2 == 1)
        g.fillAll(kOddRowColour);
}

void Form_Settings_Keys::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    const ShortcutEntry* e = GetOwner().GetCommand(row);
    if (e == nullptr)
        return;
    juce::String text;
    juce::Font font(kFontHeight, juce::Font::plain);
    int x = 2;
    switch (column)
    {
    case kAction:
        text = e->name;
        // Each level of depth indents the name by 6, so an entry at depth 2 starts at x = 2 + 12 =
        // 14. Headings are told apart by their bold font, larger from menu level 2 up.
        x = 2 + 6 * e->depth;
        if (e->menuLevel == 1)
            font = juce::Font(kFontHeight, juce::Font::bold);
        else if (e->menuLevel >= 2)
            font = juce::Font(15.5f, juce::Font::bold);
        break;
    case kCode:
        text = KeyText(e->key);
        break;
    case kMdi:
        text = e->text;
        break;
    default:
        break;
    }
    g.setColour(juce::Colours::black);
    g.setFont(font);
    g.drawText(text, x, 4, width - 4, height, juce::Justification::topLeft, true);
    DrawCellLine(g, width, height);
}

// The table hands over the cell's present component, and this method must either return it or
// delete it; the table owns what is returned. Cells are reused, so the component may be null, may
// be of the other kind or may still belong to another row.
juce::Component* Form_Settings_Keys::refreshComponentForCell(int row, int column, bool, juce::Component* existing)
{
    const ShortcutEntry* e = GetOwner().GetCommand(row);
    // Action cells and heading rows have no editor and are only painted, so a component left from
    // an earlier use of the cell is deleted.
    if (column == kAction || e == nullptr || e->menuLevel >= 1)
    {
        delete existing;
        return nullptr;
    }
    if (column == kCode || column == kMdi)
    {
        auto* editor = dynamic_cast<MyKeyCode*>(existing);
        if (editor == nullptr)
        {
            delete existing;
            editor = new MyKeyCode(*this);
        }
        const bool capture = column == kCode;
        // The table hands a cell's editor to another row when it scrolls: a
        // text typed for the row it showed goes to that row first.
        const int shown = editor->GetRow();
        const bool typing = !editor->IsCapturing() && shown >= 0 && editor->hasKeyboardFocus(true);
        // Passes false because this already runs inside the table's refresh. The result is not
        // used: a refused text is simply replaced below by the text of the new row.
        if (typing && shown != row)
            CommitText(shown, editor->getText(), false);
        editor->Bind(row, column, capture);
        // An MDI cell being typed into keeps what is typed.
        if (capture || !typing || shown != row)
            editor->setText(capture ? KeyText(e->key) : e->text, false);
        return editor;
    }
    auto* combo = dynamic_cast<MyInputCombo*>(existing);
    if (combo == nullptr)
    {
        delete existing;
        combo = new MyInputCombo(*this);
    }
    // The box is refilled on every refresh, as it never holds an unfinished entry that could be
    // lost.
    combo->Fill(row, column, *e);
    return combo;
}

void Form_Settings_Keys::resized()
{
    // Title, heading and table, each gap held to the room left.
    const int w = getWidth();
    int y = 15;
    int remaining = std::max(0, getHeight() - y);
    // Hands out height from the top and never more than is left. On a page 30 high, 15 remain
    // below the margin, so the title gets 15 instead of 22 and everything after it gets 0 rather
    // than a negative height.
    auto take = [&](int h) {
        h = juce::jlimit(0, remaining, h);
        y += h;
        remaining -= h;
        return h;
    };
    // The top is saved first because take moves y within the same setBounds call, and C++ does not
    // fix the order in which arguments are evaluated.
    int top = y;
    GetTitleLabel().setBounds(kLabelColumn, top, w - kLabelColumn - kRightMargin, take(22));
    take(kGap);
    top = y;
    heading.setBounds(kLabelColumn, top, w - kLabelColumn - kRightMargin, take(heading.height));
    take(kGap);
    // The table takes all the height left above a bottom margin of 20, but never less than 0.
    table.setBounds(table.getX(), y, table.getWidth(), std::max(0, getHeight() - 20 - y));
}

void Form_Settings_Keys::FillParent()
{
    // The page is as high as the window's page area, so the table fills it
    // and scrolls its rows itself.
    if (juce::Component* parent = getParentComponent())
        if (parent->getHeight() > 0 && parent->getHeight() != getHeight())
            setSize(getWidth(), parent->getHeight());
}

void Form_Settings_Keys::parentSizeChanged()
{
    FillParent();
}

// Needed besides parentSizeChanged: a page put into a parent that already has its final size gets
// no size change, so it has to adopt the height on joining. FillParent does nothing when there is
// no parent, when the parent has no height yet or when the heights already agree.
void Form_Settings_Keys::parentHierarchyChanged()
{
    FillParent();
}

// Constructed during static initialisation; no other code in the file refers to it by name.
static SettingsPageListStore<Form_Settings_Keys> shortcutsPage("024 User interface: Shortcuts");
