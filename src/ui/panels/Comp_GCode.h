#pragma once
// The program panel beside the 3D view: the loaded program as a numbered,
// coloured listing whose selection drives the 3D view's highlighted lines,
// the simulated position and the simulation slider below it, the program's
// bookmarks and searches, and the manual-data-input line at the bottom.
//
// Message thread, except SelectRowASync / SelectRowNoSimUpdateASync (any
// thread; they post) and ReadPublishedSelection (any thread: the selected row
// and simulated position as last published, under a lock of their own).

#include "core/Position9.h"
#include "interp/ProgramFigures.h"
#include "ui/panels/Comp_GCodeRow.h"
#include "ui/panels/Comp_MDI.h"
#include "ui/view3d/Comp_Sim.h"
#include "ui/view3d/ProgramListingLink.h"

#include <string>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <cstdint>
#include <vector>

class Comp_GCode : public juce::Component,
                   public juce::ListBoxModel,
                   public juce::KeyListener,
                   public ProgramListingLink
{
public:
    Comp_GCode();
    ~Comp_GCode() override;
    Comp_GCode(const Comp_GCode&) = delete;
    Comp_GCode& operator=(const Comp_GCode&) = delete;

    // The panel's simulated position of the selected line (axes unset where
    // the simulation gave none).
    Position9 GetSimPosition() const { return simPosition; }
    // The first selected row, or -1 when nothing is selected.
    int GetSelectedLine() const;
    // The manual-data-input line.
    Comp_MDI* GetMDI() { return &mdi; }
    Comp_Sim& GetSim() { return sim; }
    juce::ListBox& GetListBox() { return listBox; }
    // Gives the input line the keyboard focus.
    virtual void FocusMDI();

    // Selects row alone (none when negative) without moving the simulation
    // and sets the simulated position.
    void SetSelection(int row, const Position9& position);

    // The selected row and simulated position as last published: any thread.
    // False while no panel exists.
    static bool ReadPublishedSelection(Interpreter::PanelSelection& out);

    // Refreshes the listing after a change of the preview or of the display
    // settings (flag: 1 after a reset, an error or an abort, 0 after a
    // finished pass; recorded for tests).
    virtual void UpdateContent(int flag);
    // Post a selection to the message thread (any thread); delivered, it acts
    // on the panel then existing. The NoSimUpdate form is recorded.
    static void SelectRowASync(int line);
    virtual void SelectRowNoSimUpdateASync(int line);
    const std::vector<int>& GetContentUpdates() const { return contentUpdates; }
    const std::vector<int>& GetAsyncSelections() const { return asyncSelections; }

    // ---- 3D view seam (ProgramListingLink; the view finds gCompGCode)
    // Selects a program line (0-based) as a click in the listing would,
    // with the simulation of the line; the NoSimUpdate form leaves the
    // simulated position alone. Both are recorded for tests.
    void SelectLine(int line) override;
    void SelectLineNoSimUpdate(int line) override;
    // Shows or hides the 3D view's simulation markers at a position, and
    // stores it as the simulated position (unset when hidden).
    void SetSimPosition(bool shown, const Position9& position) override;
    // Calls recorded: "SelectLine N", "SelectLineNoSimUpdate N", "SetSimPosition 0|1".
    const std::vector<std::string>& GetRecordedCalls() const { return recordedCalls; }
    void ClearRecordedCalls() { recordedCalls.clear(); }

    // ---- listing operations of the Program menu; each is recorded by name
    // ("NextLine", "MoveSimulation 0.25", ...).
    virtual void NextLine();
    virtual void NextPage();
    virtual void PreviousLine();
    virtual void PreviousPage();
    // Moves the simulation slider by a signed fraction of its range.
    virtual void MoveSimulation(double delta);
    // Select the first row of the next comment block, the next tool change
    // or the next spindle command below the selection.
    virtual void FindComment();
    virtual void FindToolchange();
    virtual void FindSpindle();
    virtual void ShowMDIHistory();
    void ClearMDIHistory() { mdi.ClearHistory(); }
    virtual void SelectNextBookmark();
    virtual void SelectPreviousBookmark();
    virtual void SelectAllBookmarks();
    // Toggles the bookmark of every selected row, and deselects them.
    virtual void ToggleBookmarks();
    // The rows a page holds.
    virtual int GetRowsOnScreen() const;

    // ---- searches over gProgram (code page 1252), while the preview
    // reports a loaded program
    // The rows: the program's line count while loaded, else 0.
    int GetLineCount() const;
    // The nearest row at or above row (a negative row counts as 0) holding a
    // tool word "T" before its comment: its index + 1; -1 when none or
    // nothing is loaded. Rows beginning with "/" never count.
    int FindToolchangeBackward(int row) const;
    // The first row below row (from row 0 when row is negative) holding a
    // tool word before its comment; -1 when none.
    int FindToolchangeForward(int row) const;
    // As the tool searches for a spindle word: backward any of "M05" "M5"
    // "M03" "M3" "M04" "M4", forward any of "M03" "M3" "M05" "M5", each not
    // followed by another digit (M30 is none).
    int FindSpindleBackward(int row) const;
    int FindSpindleForward(int row) const;
    // Where a line's comment begins in its trimmed text: 0 for a line
    // beginning with "/", else the first ";" or "(", whichever comes first;
    // -1 without a comment.
    static int CommentPosition(const juce::String& trimmed);
    // Whether the trimmed line holds one of the patterns (any case; one
    // ending in a digit not followed by another digit) before its comment.
    static bool HasWordBeforeComment(const juce::String& trimmed, std::initializer_list<const char*> patterns);

    // ---- bookmarks (rows of the program, kept sorted)
    // Toggles the bookmark of the rows first to end - 1 (rows beyond the
    // program are left out); nothing when first is not below end.
    virtual void AddBookmarkRange(int first, int end);
    virtual void ClearBookmarks();
    // The lowest and highest bookmarked row of the program; 0 when there is
    // none (bookmarks beyond the end of a shorter program do not count).
    int GetFirstBookmark() const;
    int GetLastBookmark() const;
    std::vector<int> GetBookmarks() const;
    bool IsBookmarked(int row) const { return row >= 0 && row < (int) bookmarks.size() && bookmarks[(size_t) row] != 0; }

    // ---- juce::ListBoxModel
    int getNumRows() override { return GetLineCount(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged(int lastRowSelected) override;

    // ---- juce::KeyListener (of the list box)
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;

    // ---- juce::Component
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The line-number column's width and the advance per code character.
    float GetLineNumberWidth() const { return lineNumberWidth; }
    float GetCodeDigitWidth() const { return codeDigitWidth; }

    // The items of the row menu (with the row's commands) or of the panel's
    // own menu, from the command table's current states.
    static juce::PopupMenu BuildMenu(bool rowMenu);

protected:
    // Selects row alone and scrolls it about half a page above the bottom.
    virtual void SelectAndCentre(int row);
    void ToggleBookmark(int row);
    // Walks the rows from start by step (+1 or -1) for a line with one of
    // the patterns before its comment.
    int SearchRows(int start, int step, std::initializer_list<const char*> patterns) const;

    // One flag per row (rows without a flag beyond the end are not
    // bookmarked): toggling a block of rows costs one pass over it.
    std::vector<uint8_t> bookmarks;
    int bookmarkCount = 0;
    std::vector<int> contentUpdates;
    std::vector<int> asyncSelections;
    std::vector<std::string> recordedCalls;

    Position9 simPosition;

private:
    // The list box follows the program's row count.
    void SyncRowCount() const;
    // Stores the simulated position, shows or hides the 3D marker there.
    void ShowSimPosition(const Position9& position);
    void Publish();
    void FontsForRowHeight(int rowHeight);
    // Selects exactly these rows, with one selection update.
    void SetSelectedRows(const juce::SparseSet<int>& rows, bool scroll);

    int colourSetInUse = 0;
    juce::ListBox listBox;
    juce::Font lineNumberFont;
    juce::Font codeFont;
    float lineNumberDigitWidth = 0;
    float lineNumberWidth = 0;
    float codeDigitWidth = 0;
    bool simUpdateEnabled = true;
    mutable int knownRowCount = 0;
    Comp_Sim sim;
    Comp_MDI mdi;
    std::vector<ListingRun> runs;   // reused by each painted row
    std::vector<char> rowBytes;
};

// The program panel; null until the main window creates it.
extern Comp_GCode* gCompGCode;
