/*
 * Shows the loaded program as a list of rows above a simulation bar and the mdi field, and keeps
 * the selection, the preview's highlighted lines and the 3D view's simulated position together. A
 * selection change arrives in selectedRowsChanged, which highlights the rows and, while
 * simUpdateEnabled is set, looks up where the first row's motion ends and passes that to
 * ShowSimPosition. Row and position are copied under a lock for other threads, which must not
 * touch the list box. Rows count from 0, preview entries and shown line numbers from 1.
 * SyncRowCount has to run before the list box's selection is used, since the program can change
 * size beneath it.
 */
#include "ui/panels/Comp_GCode.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <mutex>

#include "app/Command.h"
#include "core/CodePage.h"
#include "core/PiMutex.h"
#include "core/MessagePost.h"
#include "interp/LineList.h"
#include "preview/GCodeLoader.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_GCodeFonts.h"
#include "ui/panels/KeyCommand.h"
#include "ui/toolkit/UIColours.h"
#include "ui/view3d/Comp_OpenGL.h"

Comp_GCode* gCompGCode = nullptr;

namespace
{
// The 3D view reaches the listing through its link.
ProgramListingLink* CurrentListing()
{
    return gCompGCode;
}

// The constant exists for its initialiser, which registers CurrentListing during static
// initialisation, before a panel exists; until then the function returns null.
const bool gListingNamed = (SetProgramListingSource(&CurrentListing), true);

// What other threads read of the panel (the system parameters): published by
// the message thread at every change, never read from the list box there.
PiMutex gPublishedLock;
// False before the first Publish and again once the panel is destroyed; ReadPublishedSelection
// then returns false and leaves its output untouched.
bool gPublishedValid = false;
Interpreter::PanelSelection gPublished;

constexpr int kMinRowHeight = 15;
// The listing's menu entries.
constexpr int kMoveSubmenuId = 879;
constexpr int kFirstJogId = Command::kFirstJogInputId;
constexpr int kLastJogId = Command::kLastJogInputId;

int RowHeightSetting()
{
    // The minimum also keeps the fonts usable, as FontsForRowHeight takes up to 4 pixels off this
    // height.
    return std::max(gSettings.displayGCodeTextSize, kMinRowHeight);
}

float DigitWidth(const juce::Font& font)
{
    // Painting places text by character count times this width, which relies on the listing's
    // typeface giving its characters equal widths.
    return font.getStringWidthFloat("0123456789") / 10.0f;
}

// The preview highlights the selected lines (entries are row + 1).
void SelectInPreview(const juce::SparseSet<int>& rows)
{
    GCode_Loader* loader = gGCodeLoader;
    if (loader == nullptr)
        return;
    loader->SelectionEnterWrite();
    loader->ClearSelection();
    for (int k = 0; k < rows.getNumRanges(); ++k)
    {
        // The end of a range is exclusive: rows 3 to 5 come as {3, 6} and become the entries 4, 5
        // and 6.
        const juce::Range<int> range = rows.getRange(k);
        for (int row = range.getStart(); row < range.getEnd(); ++row)
            loader->AddSelection(row + 1);
    }
    loader->SelectionExitWrite();
}

// The position and slider length of a selected row: the end of the nearest
// row at or above it (51 rows at most) whose line made a single toolpath run.
void FindRowPosition(int first, Position9& position, double& length)
{
    // An unset position and a length of -1 mean "not found"; every early return below leaves them
    // so.
    position.SetUnset();
    length = -1.0;
    const GCode_Loader* loader = gGCodeLoader;
    if (loader == nullptr || first < 0)
        return;
    const int lowest = first - 50;
    for (int row = first; row >= 0 && row >= lowest; --row)
    {
        int last = -1;
        bool single = false;
        {
            // Held while the line record, its runs and the vertex are read, and taken anew for
            // each row. While a pass is running the search gives up.
            const juce::ScopedReadLock hold(loader->GetToolpathLock());
            if (loader->IsPassRunning())
                return;
            const Interpreter::LineRecord* record = gProgram.GetLineRecord(row);
            if (record == nullptr || record->attachments == nullptr)
                continue;
            const ToolpathLineRun* run = record->attachments;
            single = run->next == nullptr;
            // A run that starts at vertex 10 with 4 vertices ends at 13.
            last = run->first + run->count - 1;
            const ToolpathVertex* v = run->first > 0 && run->count > 0 ? loader->GetVertex(last) : nullptr;
            // A line without motion shares the runs of a line above it: it
            // has no run of its own.
            if (v == nullptr || v->line != row)
                continue;
            if (single)
            {
                position = Position9::FromValues(v->x, v->y, v->z, v->a, v->b, v->c, v->u, v->v, v->w);
                length = v->length;
            }
        }
        // The nearest row with motion of its own ends the search even when it made several runs;
        // position and length then stay unset.
        return;
    }
    // Reached when no row in the search range had motion of its own. With at least 50 rows above,
    // the length is estimated from the row's place in the program: row 499 of 1000 gives half the
    // total. The position stays unset.
    if (lowest >= 0)
    {
        const int count = gProgram.GetLineCount();
        if (count > 0)
            length = (double) (first + 1) / count * loader->GetTotalLength();
    }
}

// The set of sorted, separate runs of rows. It is built as one range with
// the gaps taken out in ascending order: each step then touches only the
// set's last range (adding the runs one by one sorts the set each time).
juce::SparseSet<int> MakeRowSet(const std::vector<juce::Range<int>>& runs)
{
    juce::SparseSet<int> rows;
    if (runs.empty())
        return rows;
    // The runs {2, 4} and {7, 9} become {2, 9} with {4, 7} taken out.
    rows.addRange({runs.front().getStart(), runs.back().getEnd()});
    for (size_t k = 1; k < runs.size(); ++k)
        rows.removeRange({runs[k - 1].getEnd(), runs[k].getStart()});
    return rows;
}

juce::String TrimmedLine(int row)
{
    return gProgram.GetLineString(row, 1252).trim();
}

bool HasComment(const juce::String& trimmed)
{
    return trimmed.startsWithChar('/') || trimmed.containsChar(';') || trimmed.containsChar('(');
}

// Runs a picked menu item while the panel still exists.
void RunPicked(int result)
{
    // The menu reports 0 when it is closed without a choice; other results are command ids and can
    // be executed as they are.
    if (result == 0 || gCompGCode == nullptr)
        return;
    if (Command* command = gCommand)
        command->Execute(result, nullptr, 0);
}
} // namespace

Comp_GCode::Comp_GCode()
{
    simPosition.SetUnset();
    colourSetInUse = gSettings.displayColorSet;
    listBox.setModel(this);
    addAndMakeVisible(listBox);
    listBox.addMouseListener(this, false);
    listBox.addKeyListener(this);
    listBox.setMultipleSelectionEnabled(true);
    listBox.setOutlineThickness(1);
    listBox.setColour(juce::ListBox::outlineColourId,
                      gUIColours[10][juce::jlimit(0, kUIColourSets - 1, colourSetInUse)]);
    listBox.setColour(juce::ListBox::textColourId, juce::Colour(0xff000000));
    listBox.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xffffffff));
    const int rowHeight = RowHeightSetting();
    listBox.setRowHeight(rowHeight);
    FontsForRowHeight(rowHeight);
    // A first width for the empty listing; UpdateContent adds one digit for each digit of the line
    // count.
    lineNumberWidth = 2 * lineNumberDigitWidth;
    addAndMakeVisible(sim);
    addAndMakeVisible(mdi);
    // Last, because it reads the list box; from here on other threads get a valid selection.
    Publish();
}

Comp_GCode::~Comp_GCode()
{
    {
        // Readers are turned away before the members go, and the lock is released again before the
        // list box is taken apart.
        std::lock_guard<PiMutex> hold(gPublishedLock);
        gPublishedValid = false;
    }
    listBox.removeKeyListener(this);
    listBox.removeMouseListener(this);
    listBox.setModel(nullptr);
}

void Comp_GCode::FontsForRowHeight(int rowHeight)
{
    juce::Typeface::Ptr face = GetListingTypeface();
    // A row of 15 pixels gets an 11 pixel number font and a 14 pixel code font. The digit widths
    // belong to these fonts, so they are measured again here and the row painting can rely on
    // them.
    lineNumberFont = juce::Font(face).withHeight((float) (rowHeight - 4));
    codeFont = juce::Font(face).withHeight((float) (rowHeight - 1)).withHorizontalScale(1.05f);
    lineNumberDigitWidth = DigitWidth(lineNumberFont);
    codeDigitWidth = DigitWidth(codeFont);
}

// ---- what other threads read

void Comp_GCode::Publish()
{
    // Read before the lock is taken: GetSelectedLine may update the list box, which can come back
    // to Publish through selectedRowsChanged.
    const int row = GetSelectedLine();
    std::lock_guard<PiMutex> hold(gPublishedLock);
    gPublishedValid = true;
    gPublished.line = row;
    gPublished.position = simPosition;
}

bool Comp_GCode::ReadPublishedSelection(Interpreter::PanelSelection& out)
{
    std::lock_guard<PiMutex> hold(gPublishedLock);
    if (!gPublishedValid)
        return false;
    out = gPublished;
    return true;
}

// ---- rows and selection

int Comp_GCode::GetLineCount() const
{
    return IsProgramLoaded() ? gProgram.GetLineCount() : 0;
}

void Comp_GCode::SyncRowCount() const
{
    const int count = GetLineCount();
    if (count != knownRowCount)
    {
        // Stored before the update, because updateContent may report a changed selection, and the
        // handler's Publish leads back here; the nested call then finds equal counts and does
        // nothing.
        knownRowCount = count;
        const_cast<juce::ListBox&>(listBox).updateContent();
    }
}

int Comp_GCode::GetSelectedLine() const
{
    SyncRowCount();
    // The first selected row, or -1 when none is selected.
    return listBox.getSelectedRow(0);
}

int Comp_GCode::GetRowsOnScreen() const
{
    const int height = listBox.getRowHeight();
    // Whole rows only: 205 pixels at a row height of 20 give 10.
    return height > 0 ? listBox.getViewport()->getMaximumVisibleHeight() / height : 0;
}

void Comp_GCode::SetSelectedRows(const juce::SparseSet<int>& rows, bool scroll)
{
    SyncRowCount();
    // One selection update for the whole set (JUCE tells the model at once).
    listBox.setSelectedRows(rows, juce::sendNotification);
    if (scroll && !rows.isEmpty())
        listBox.scrollToEnsureRowIsOnscreen(rows[0]);
}

void Comp_GCode::SelectAndCentre(int row)
{
    SyncRowCount();
    // Rows outside the program are ignored, so the callers that step by a line or a page need no
    // check of their own.
    if (row < 0 || row >= GetLineCount())
        return;
    juce::SparseSet<int> rows;
    rows.addRange({row, row + 1});
    SetSelectedRows(rows, false);
    // Two scrolls bring the row towards the middle. Moving down to row 100 with 20 rows on screen,
    // row 110 is first brought in at the bottom, and row 100 is then already visible halfway up.
    listBox.scrollToEnsureRowIsOnscreen(std::min(row + GetRowsOnScreen() / 2, GetLineCount() - 1));
    listBox.scrollToEnsureRowIsOnscreen(row);
}

void Comp_GCode::SetSelection(int row, const Position9& position)
{
    SyncRowCount();
    // With updates off, selectedRowsChanged only publishes and does not look up a position of its
    // own. The given position is stored before the selection changes, so both are published
    // together, and the flag's former state is put back afterwards.
    const bool enabled = simUpdateEnabled;
    simUpdateEnabled = false;
    juce::SparseSet<int> rows;
    if (row >= 0 && row < GetLineCount())
        rows.addRange({row, row + 1});
    simPosition = position;
    SetSelectedRows(rows, false);
    simUpdateEnabled = enabled;
}

void Comp_GCode::selectedRowsChanged(int)
{
    const juce::SparseSet<int> rows = listBox.getSelectedRows();
    SelectInPreview(rows);
    const int first = rows.isEmpty() ? -1 : rows[0];
    const GCode_Loader* loader = gGCodeLoader;
    const double total = loader != nullptr ? loader->GetTotalLength() : 0.0;
    // Without a toolpath length there is no position to look up; the new row is published with the
    // position already held. The negated comparison refuses a NaN total too.
    if (!simUpdateEnabled || !IsProgramLoaded() || !(total > 0.0))
    {
        Publish();
        return;
    }
    Position9 position;
    double length = -1.0;
    FindRowPosition(first, position, length);
    // The row and its position are published together.
    ShowSimPosition(position);
    // The bar shows the fraction of the path: 250 of 1000 gives 0.25. Without a length it stays
    // where it was.
    if (length >= 0.0)
        sim.SetValueSilent(length / total);
}

void Comp_GCode::ShowSimPosition(const Position9& position)
{
    simPosition = position;
    Publish();
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        // Only a complete position is shown. Otherwise the view is told to hide its marker, and
        // the second argument is a mere placeholder.
        if (position.IsAllSet())
            view->SetSimPosition(true, position);
        else
        {
            Position9 zero;
            view->SetSimPosition(false, zero);
        }
    }
}

// ---- 3D view seam

void Comp_GCode::SelectLine(int line)
{
    recordedCalls.push_back("SelectLine " + std::to_string(line));
    simUpdateEnabled = true;
    SelectAndCentre(line);
}

void Comp_GCode::SelectLineNoSimUpdate(int line)
{
    recordedCalls.push_back("SelectLineNoSimUpdate " + std::to_string(line));
    // The list box reports the selection before SelectAndCentre returns, so the flag needs to be
    // off only around this call. The simulated position then stays as it is.
    simUpdateEnabled = false;
    SelectAndCentre(line);
    simUpdateEnabled = true;
}

void Comp_GCode::SetSimPosition(bool shown, const Position9& position)
{
    recordedCalls.push_back(std::string("SetSimPosition ") + (shown ? "1" : "0"));
    Position9 p = position;
    if (!shown)
        p.SetUnset();
    ShowSimPosition(p);
}

void Comp_GCode::SelectRowASync(int line)
{
    // The posted call carries only the line number and looks the panel up when it runs, since the
    // panel may be gone by then.
    PostToMessageThread([line] {
        if (Comp_GCode* panel = gCompGCode)
            panel->SelectLine(line);
    });
}

void Comp_GCode::SelectRowNoSimUpdateASync(int line)
{
    asyncSelections.push_back(line);
    PostToMessageThread([line] {
        if (Comp_GCode* panel = gCompGCode)
            panel->SelectLineNoSimUpdate(line);
    });
}

// ---- preview refresh and layout

void Comp_GCode::UpdateContent(int flag)
{
    // The flag is only recorded; the refresh below is the same for every value.
    contentUpdates.push_back(flag);
    const int rowHeight = RowHeightSetting();
    if (listBox.getRowHeight() != rowHeight)
    {
        listBox.setRowHeight(rowHeight);
        FontsForRowHeight(rowHeight);
    }
    const int count = GetLineCount();
    // Two digit widths leave room for the colon and a margin, and each digit of the count adds
    // one: 1234 lines give six widths.
    lineNumberWidth = 2 * lineNumberDigitWidth;
    for (int n = count; n > 0; n /= 10)
        lineNumberWidth += lineNumberDigitWidth;
    // Bookmarks outlast a refresh as long as the program has rows.
    if (count <= 0)
    {
        bookmarks.clear();
        bookmarkCount = 0;
    }
    sim.SetValueSilent(0.0);
    // Without rows the range shrinks to one tiny step, so it never has zero length.
    if (count > 0)
        sim.GetSlider().setRange(0.0, 1.0, 0.000001);
    else
        sim.GetSlider().setRange(0.0, 0.000001, 0.000001);
    sim.GetSlider().setValue(0.0, juce::dontSendNotification);
    Position9 unset;
    unset.SetUnset();
    ShowSimPosition(unset);
    if (Comp_OpenGL* view = gCompOpenGL)
        view->ReloadToolpath();
    // The list box is updated even when the count is unchanged, because another program can have
    // the same number of rows; SyncRowCount would see no difference.
    knownRowCount = count;
    listBox.updateContent();
    const bool enabled = simUpdateEnabled;
    // Selecting row 0 scrolls the list to the top, and deselecting leaves no row selected. Updates
    // are off meanwhile so that row 0 does not set a simulated position.
    simUpdateEnabled = false;
    if (count > 0)
        listBox.selectRow(0, false, true);
    listBox.deselectAllRows();
    simUpdateEnabled = enabled;
    listBox.updateContent();
    listBox.repaint();
    resized();
}

void Comp_GCode::resized()
{
    const int x = 0;
    const int y = 0;
    const int w = getWidth();
    const int h = getHeight();
    // The panel is filled from the bottom up: mdi field, bar, then the list with what is left. At
    // height 400 with an empty mdi field, the field takes 30 pixels from y = 368, the bar 15 from
    // y = 351, and the list is 349 high.
    int usable = h < 2 ? 0 : h - 2;
    const int lines = mdi.GetLineCount();
    // An empty field gets 30 pixels, and three lines get 70. In a low panel the mdi field takes
    // what there is first, and bar and list shrink to nothing.
    const int mdiHeight = std::min(lines == 0 ? 30 : 20 * lines + 10, usable);
    mdi.setBounds(x + 1, y + usable - mdiHeight, std::max(w - 1, 0), mdiHeight);
    usable -= mdiHeight;
    if (usable > 1)
    {
        const int simHeight = std::min(usable - 2, 15);
        sim.setBounds(x + 1, y + (usable - 2) - simHeight, std::max(w - 1, 0), simHeight);
        usable = usable - 2 > 14 ? usable - 17 : 0;
    }
    else
    {
        sim.setBounds(x + 1, y, std::max(w - 1, 0), 0);
        usable = 0;
    }
    listBox.setBounds(x, y, w, usable < 2 ? 0 : usable - 2);
}

void Comp_GCode::paint(juce::Graphics&)
{
    // The comparison keeps setColour, which makes the list box repaint, from running at every
    // paint. The index is limited because the setting may lie outside the colour table.
    if (gSettings.displayColorSet != colourSetInUse)
    {
        colourSetInUse = gSettings.displayColorSet;
        listBox.setColour(juce::ListBox::outlineColourId,
                          gUIColours[10][juce::jlimit(0, kUIColourSets - 1, colourSetInUse)]);
    }
}

// ---- row painting

void Comp_GCode::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The tints are translucent and lie over each other, so a selected row still shows its
    // bookmark in the number column.
    g.setColour(juce::Colour(IsBookmarked(row) ? 0xffff0000 : 0xff808080).withAlpha(0.2f));
    g.fillRect(0.0f, 0.0f, lineNumberWidth, (float) height);
    if (selected)
    {
        g.setColour(juce::Colour(0xff0000ff).withAlpha(0.2f));
        g.fillRect(0, 0, width, height);
    }
    // The program can shrink before the list box hears of it, so a row is checked again before its
    // text is read.
    if (!IsProgramLoaded() || row < 0 || row >= gProgram.GetLineCount())
        return;

    const float numberWidth = std::min(lineNumberWidth, (float) width);
    g.setFont(lineNumberFont);
    g.setColour(juce::Colour(gSettings.colorGCodeLineNo));
    g.drawText(juce::String(row + 1) + ":", juce::Rectangle<float>(0.0f, 0.0f, numberWidth, (float) height),
               juce::Justification::centredRight, false);
    float x = numberWidth;
    float room = (float) width - x;
    const float gap = std::min(lineNumberDigitWidth, room);
    x += gap;
    room -= gap;

    // Only what can show is converted: the characters that fit, and a few.
    const int fits = codeDigitWidth > 0 ? (int) std::ceil(std::max(room, 0.0f) / codeDigitWidth) + 8 : 8;
    // Room for 400 pixels at 10 per character gives 40 + 8 = 48 characters, plus one byte for the
    // terminator. The buffer is a member and is reused from row to row.
    rowBytes.resize((size_t) fits + 1);
    // The returned length is not used directly: it is limited to the characters the buffer has
    // room for, and a negative one counts as zero.
    const int full = gProgram.GetLine(row, rowBytes.data(), (int) rowBytes.size());
    const int taken = std::max(0, std::min(full, fits));
    const juce::String text = BytesToStringCP(rowBytes.data(), taken, 1252);

    ColourListingRow(text, gSettings.gcodeOptionalBlock != 0, codeDigitWidth, room, runs);
    g.setFont(codeFont);
    for (const ListingRun& run : runs)
    {
        const juce::String part = run.ellipsis ? juce::String("...") : text.substring(run.start, run.start + run.length);
        g.setColour(ListingRoleColour(run.role));
        g.drawText(part, juce::Rectangle<float>(x, 0.0f, std::max(room, 0.0f), (float) height),
                   juce::Justification::centredLeft, false);
        // The advance never exceeds the room left, so the room does not turn negative and runs
        // past the edge get no width.
        const float advance = std::min((float) run.length * codeDigitWidth, room);
        x += advance;
        room -= advance;
    }
}

// ---- mouse and keys

juce::PopupMenu Comp_GCode::BuildMenu(bool rowMenu)
{
    juce::PopupMenu menu;
    Command* command = gCommand;
    if (command == nullptr)
        return menu;
    if (rowMenu)
    {
        command->AddMenuItem(256, menu);
        menu.addSeparator();
        const CommandItem* move = command->GetItem(kMoveSubmenuId);
        for (int id : {897, 898, 901})
        {
            const CommandItem* item = command->GetItem(id);
            if (item == nullptr)
                continue;
            // These entries are built by hand to put the submenu's name in front of the item's
            // own; the id stays the command's, as RunPicked needs it.
            juce::PopupMenu::Item entry((move != nullptr ? move->name : juce::String()) + "/" + item->name);
            entry.itemID = id;
            entry.isEnabled = item->enabled.load();
            entry.isTicked = item->ticked.load();
            entry.shortcutKeyDescription = item->shortcutText;
            menu.addItem(std::move(entry));
        }
        menu.addSeparator();
    }
    command->AddMenuItem(223, menu);
    command->AddMenuItem(224, menu);
    menu.addSeparator();
    command->AddMenuItem(3, menu);
    command->AddMenuItem(2, menu);
    return menu;
}

void Comp_GCode::listBoxItemClicked(int, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // Refreshed before the menu is built, because BuildMenu copies the enabled and ticked
        // states at that moment.
        if (Command* command = gCommand)
            command->Refresh();
        BuildMenu(true).showMenuAsync(juce::PopupMenu::Options().withMousePosition(), &RunPicked);
        return;
    }
    if (Comp_OpenGL* view = gCompOpenGL)
        view->RepaintView();
}

void Comp_GCode::listBoxItemDoubleClicked(int, const juce::MouseEvent&)
{
    // The presses of the double click have already selected the row and may have set its position;
    // this hides it again.
    Position9 unset;
    unset.SetUnset();
    ShowSimPosition(unset);
    if (Comp_OpenGL* view = gCompOpenGL)
        view->RepaintView();
}

void Comp_GCode::mouseDown(const juce::MouseEvent& e)
{
    // Events of the list box's own area and the panel's margins, not of rows.
    if (e.eventComponent != &listBox && e.eventComponent != this)
        return;
    if (e.mods.isRightButtonDown())
        BuildMenu(false).showMenuAsync(juce::PopupMenu::Options().withMousePosition(), &RunPicked);
}

bool Comp_GCode::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // As the list box's key listener this runs before the list box handles the key. Returning true
    // keeps the key from it; false lets it move its selection.
    juce::Component* top = getTopLevelComponent();
    auto* window = dynamic_cast<juce::KeyListener*>(top);
    Command* command = gCommand;
    // A jog's key still held after its chord's modifier was let go moves no
    // row: the window's keyboard jog has it (and runs nothing for it).
    if (command != nullptr && IsHeldJogKeyPress(*command, key))
    {
        if (window != nullptr && window != this)
            window->keyPressed(key, this);
        return true;
    }
    // Plain up and down stay with the list box. Mouse buttons are left out of the comparison, so a
    // held button does not turn an arrow into another key.
    if ((key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
        && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        if (Comp_OpenGL* view = gCompOpenGL)
            view->RepaintView();
        return false;
    }
    if (window == nullptr || window == this)
        return true;
    const int id = command != nullptr ? CommandOfKey(*command, key) : 0;
    // A key within the jog range is passed on as a key state change, and any other as a key press.
    // Both end here, so the list box does not act on them too.
    if (id >= kFirstJogId && id <= kLastJogId)
        window->keyStateChanged(true, this);
    else
        window->keyPressed(key, this);
    return true;
}

bool Comp_GCode::keyStateChanged(bool, juce::Component*)
{
    return false;
}

// ---- listing operations

void Comp_GCode::NextLine()
{
    recordedCalls.push_back("NextLine");
    simUpdateEnabled = true;
    // Without a selection the current row is -1, so this selects row 0, while PreviousLine does
    // nothing.
    SelectAndCentre(GetSelectedLine() + 1);
}

void Comp_GCode::PreviousLine()
{
    recordedCalls.push_back("PreviousLine");
    simUpdateEnabled = true;
    const int current = GetSelectedLine();
    if (current >= 0)
        SelectAndCentre(current - 1);
}

void Comp_GCode::NextPage()
{
    recordedCalls.push_back("NextPage");
    simUpdateEnabled = true;
    // A step that would leave the program is ignored, not shortened: from row 10 of 25, with 20
    // rows on screen, the selection stays.
    SelectAndCentre(GetSelectedLine() + GetRowsOnScreen());
}

void Comp_GCode::PreviousPage()
{
    recordedCalls.push_back("PreviousPage");
    simUpdateEnabled = true;
    const int current = GetSelectedLine();
    if (current >= 0)
        SelectAndCentre(current - GetRowsOnScreen());
}

void Comp_GCode::MoveSimulation(double delta)
{
    recordedCalls.push_back("MoveSimulation " + juce::String(delta).toStdString());
    sim.SetValue(sim.GetValue() + delta);
}

void Comp_GCode::FocusMDI()
{
    // JUCE expects a component to be showing when it takes the keyboard focus.
    if (mdi.isShowing())
        mdi.grabKeyboardFocus();
}

void Comp_GCode::ShowMDIHistory()
{
    recordedCalls.push_back("ShowMDIHistory");
    FocusMDI();
    mdi.ShowHistory();
}

void Comp_GCode::FindComment()
{
    const int count = GetLineCount();
    // Starts true so that the row right below the selection never counts as the start of a block.
    // With comments on rows 5, 6 and 9 and row 5 selected, row 6 is passed over and row 9 is
    // found.
    bool previousHadComment = true;
    for (int row = GetSelectedLine() + 1; row < count; ++row)
    {
        const bool comment = HasComment(TrimmedLine(row));
        if (comment && !previousHadComment)
        {
            if (row >= 1)
            {
                simUpdateEnabled = true;
                SelectAndCentre(row);
            }
            return;
        }
        previousHadComment = comment;
    }
}

void Comp_GCode::FindToolchange()
{
    const int target = FindToolchangeForward(GetSelectedLine());
    // Both -1, for nothing found, and row 0 leave the selection alone.
    if (target >= 1 && target < GetLineCount())
    {
        simUpdateEnabled = true;
        SelectAndCentre(target);
    }
}

void Comp_GCode::FindSpindle()
{
    const int target = FindSpindleForward(GetSelectedLine());
    if (target >= 1 && target < GetLineCount())
    {
        simUpdateEnabled = true;
        SelectAndCentre(target);
    }
}

// ---- searches

int Comp_GCode::CommentPosition(const juce::String& trimmed)
{
    // A leading slash makes the whole line a comment. Otherwise the earlier mark counts: "G1 X5 ;
    // (a)" gives 6, and a line without marks gives -1.
    if (trimmed.startsWithChar('/'))
        return 0;
    const int semicolon = trimmed.indexOfChar(';');
    const int paren = trimmed.indexOfChar('(');
    if (semicolon < 0)
        return paren;
    if (paren < 0)
        return semicolon;
    return std::min(semicolon, paren);
}

bool Comp_GCode::HasWordBeforeComment(const juce::String& trimmed, std::initializer_list<const char*> patterns)
{
    const int comment = CommentPosition(trimmed);
    const juce::String code = comment < 0 ? trimmed : trimmed.substring(0, comment);
    for (const char* pattern : patterns)
    {
        // A code ending in a digit ("M3") is none when more digits follow ("M30").
        const int length = (int) std::strlen(pattern);
        const bool numbered = length > 0 && juce::CharacterFunctions::isDigit((juce::juce_wchar) pattern[length - 1]);
        // The search goes on after a refused hit: in "M30 M3" the first place is followed by a
        // digit, the second is accepted. At the end of the text the index yields the terminator,
        // which is no digit.
        for (int at = code.indexOfIgnoreCase(pattern); at >= 0; at = code.indexOfIgnoreCase(at + 1, pattern))
            if (!numbered || !juce::CharacterFunctions::isDigit(code[at + length]))
                return true;
    }
    return false;
}

namespace
{
// The bytes of a row up to its comment (code page 1252 is one byte per
// character, and every pattern and comment mark is ASCII): the same test as
// HasWordBeforeComment without converting the row.
bool BytesHaveWord(const char* text, int length, std::initializer_list<const char*> patterns)
{
    int begin = 0;
    // The cast to unsigned char keeps bytes above 127 from turning into negative character codes.
    while (begin < length && juce::CharacterFunctions::isWhitespace((juce::juce_wchar) (unsigned char) text[begin]))
        ++begin;
    if (begin < length && text[begin] == '/')
        return false;
    int end = begin;
    while (end < length && text[end] != ';' && text[end] != '(')
        ++end;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (const char* pattern : patterns)
    {
        const int n = (int) std::strlen(pattern);
        const bool numbered = n > 0 && digit(pattern[n - 1]);
        // A match has to end before the comment starts, and the digit test below looks at the next
        // byte only while it still belongs to the code.
        for (int at = begin; at + n <= end; ++at)
        {
            int k = 0;
            while (k < n && lower(text[at + k]) == lower(pattern[k]))
                ++k;
            if (k == n && (!numbered || at + n >= end || !digit(text[at + n])))
                return true;
        }
    }
    return false;
}
} // namespace

int Comp_GCode::SearchRows(int start, int step, std::initializer_list<const char*> patterns) const
{
    const int count = GetLineCount();
    std::vector<char> buffer(Interpreter::kLineListLineBuffer);
    // Works in both directions. A start outside the program, as in an empty one, ends the loop at
    // once and gives -1.
    for (int row = start; row >= 0 && row < count; row += step)
    {
        const int length = gProgram.GetLine(row, buffer.data(), (int) buffer.size());
        if (length > 0 && BytesHaveWord(buffer.data(), std::min(length, (int) buffer.size() - 1), patterns))
            return row;
    }
    return -1;
}

int Comp_GCode::FindToolchangeBackward(int row) const
{
    const int count = GetLineCount();
    // In an empty program this becomes -1, and the search finds nothing.
    const int start = std::min(std::max(row, 0), count - 1);
    const int found = SearchRows(start, -1, {"T"});
    // The backward searches return the row after the hit, the forward ones the hit itself: a match
    // on row 9 gives 10 here.
    return found >= 0 ? found + 1 : -1;
}

int Comp_GCode::FindToolchangeForward(int row) const
{
    return SearchRows(std::max(row + 1, 0), 1, {"T"});
}

int Comp_GCode::FindSpindleBackward(int row) const
{
    const int count = GetLineCount();
    const int start = std::min(std::max(row, 0), count - 1);
    // Both spellings are listed because the text is compared literally: "M3" does not occur in
    // "M03".
    const int found = SearchRows(start, -1, {"M05", "M5", "M03", "M3", "M04", "M4"});
    return found >= 0 ? found + 1 : -1;
}

int Comp_GCode::FindSpindleForward(int row) const
{
    return SearchRows(std::max(row + 1, 0), 1, {"M03", "M3", "M05", "M5"});
}

// ---- bookmarks

void Comp_GCode::ToggleBookmark(int row)
{
    if (row < 0)
        return;
    // The vector reaches only as far as the highest row ever toggled, and rows beyond it count as
    // unmarked. It grows before the reference below is taken, since growing can move its elements.
    if ((size_t) row >= bookmarks.size())
        bookmarks.resize((size_t) row + 1, 0);
    uint8_t& mark = bookmarks[(size_t) row];
    mark = mark != 0 ? 0 : 1;
    // The count has to follow every change of a mark, as GetBookmarks stops after that many rows
    // and ClearBookmarks relies on zero meaning none.
    bookmarkCount += mark != 0 ? 1 : -1;
}

std::vector<int> Comp_GCode::GetBookmarks() const
{
    std::vector<int> rows;
    rows.reserve((size_t) bookmarkCount);
    for (size_t row = 0; row < bookmarks.size() && (int) rows.size() < bookmarkCount; ++row)
        if (bookmarks[row] != 0)
            rows.push_back((int) row);
    return rows;
}

void Comp_GCode::AddBookmarkRange(int first, int end)
{
    first = std::max(first, 0);
    end = std::min(end, GetLineCount());
    if (first >= end)
        return;
    // The rows are toggled, so one that already had a bookmark loses it.
    for (int row = first; row < end; ++row)
        ToggleBookmark(row);
    SyncRowCount();
    juce::SparseSet<int> rows = listBox.getSelectedRows();
    if (rows.overlapsRange({first, end}))
    {
        rows.removeRange({first, end});
        SetSelectedRows(rows, false);
    }
    listBox.repaint();
}

void Comp_GCode::ToggleBookmarks()
{
    recordedCalls.push_back("ToggleBookmarks");
    SyncRowCount();
    // A copy of the selection, so toggling and deselecting cannot disturb the loop.
    const juce::SparseSet<int> rows = listBox.getSelectedRows();
    const int count = GetLineCount();
    for (int k = 0; k < rows.getNumRanges(); ++k)
    {
        const juce::Range<int> range = rows.getRange(k);
        for (int row = range.getStart(); row < range.getEnd() && row < count; ++row)
            ToggleBookmark(row);
    }
    if (!rows.isEmpty())
        SetSelectedRows({}, false);
    listBox.repaint();
}

void Comp_GCode::ClearBookmarks()
{
    if (bookmarkCount == 0)
    {
        // No mark is set, but the vector may still hold the zeros of bookmarks taken back.
        bookmarks.clear();
        return;
    }
    SyncRowCount();
    // The selected rows that were bookmarked are deselected.
    const juce::SparseSet<int> selected = listBox.getSelectedRows();
    std::vector<juce::Range<int>> kept;
    bool changed = false;
    for (int k = 0; k < selected.getNumRanges(); ++k)
    {
        const juce::Range<int> range = selected.getRange(k);
        for (int row = range.getStart(); row < range.getEnd(); ++row)
        {
            if (IsBookmarked(row))
            {
                changed = true;
                continue;
            }
            // Neighbouring rows join into one run: with rows 2 to 6 selected and 4 bookmarked, {2,
            // 4} and {5, 7} remain. The runs come out in ascending order, as MakeRowSet needs
            // them.
            if (!kept.empty() && kept.back().getEnd() == row)
                kept.back().setEnd(row + 1);
            else
                kept.emplace_back(row, row + 1);
        }
    }
    bookmarks.clear();
    bookmarkCount = 0;
    // Set only after a real change, because each call runs selectedRowsChanged and may move the
    // simulated position.
    if (changed)
        SetSelectedRows(MakeRowSet(kept), false);
    listBox.repaint();
}

int Comp_GCode::GetFirstBookmark() const
{
    // Marks can lie beyond the end of a program that became shorter, so both sizes limit the loop.
    // The result 0 means either row 0 or no bookmark.
    const int limit = std::min(GetLineCount(), (int) bookmarks.size());
    for (int row = 0; row < limit; ++row)
        if (bookmarks[(size_t) row] != 0)
            return row;
    return 0;
}

int Comp_GCode::GetLastBookmark() const
{
    for (int row = std::min(GetLineCount(), (int) bookmarks.size()) - 1; row >= 0; --row)
        if (bookmarks[(size_t) row] != 0)
            return row;
    return 0;
}

void Comp_GCode::SelectNextBookmark()
{
    recordedCalls.push_back("SelectNextBookmark");
    const int limit = std::min(GetLineCount(), (int) bookmarks.size());
    for (int row = std::max(GetSelectedLine() + 1, 0); row < limit; ++row)
        if (bookmarks[(size_t) row] != 0)
        {
            simUpdateEnabled = true;
            SelectAndCentre(row);
            return;
        }
}

void Comp_GCode::SelectPreviousBookmark()
{
    recordedCalls.push_back("SelectPreviousBookmark");
    const int current = GetSelectedLine();
    const int count = GetLineCount();
    // Without a selection this starts below zero and the loop does not run.
    for (int row = std::min(current, (int) bookmarks.size()) - 1; row >= 0; --row)
        if (bookmarks[(size_t) row] != 0)
        {
            if (row < count)
            {
                simUpdateEnabled = true;
                SelectAndCentre(row);
            }
            return;
        }
}

void Comp_GCode::SelectAllBookmarks()
{
    recordedCalls.push_back("SelectAllBookmarks");
    SyncRowCount();
    const int count = GetLineCount();
    // The runs of consecutive bookmarks.
    std::vector<juce::Range<int>> runs;
    const int limit = std::min(count, (int) bookmarks.size());
    for (int row = 0; row < limit; ++row)
    {
        if (bookmarks[(size_t) row] == 0)
            continue;
        if (!runs.empty() && runs.back().getEnd() == row)
            runs.back().setEnd(row + 1);
        else
            runs.emplace_back(row, row + 1);
    }
    const juce::SparseSet<int> rows = MakeRowSet(runs);
    // With no bookmarks the set is empty and the selection is cleared. The scrolling below puts
    // the first bookmark near the middle, as SelectAndCentre does for a single row.
    SetSelectedRows(rows, false);
    if (!rows.isEmpty())
    {
        const int first = rows[0];
        listBox.scrollToEnsureRowIsOnscreen(std::min(first + GetRowsOnScreen() / 2, count - 1));
        listBox.scrollToEnsureRowIsOnscreen(first);
    }
}
