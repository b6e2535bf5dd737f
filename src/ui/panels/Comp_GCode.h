#pragma once
// The program panel as far as the system parameters and the menus use it: the
// simulated position of the selected line, the selected row, the bookmarks
// and the tool and spindle searches over the program. The listing itself is
// added with the panels; until then this is an empty component whose values
// are set by whoever owns the selection. Message thread.

#include "core/Position9.h"
#include "ui/panels/Comp_MDI.h"
#include "ui/view3d/ProgramListingLink.h"

#include <string>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <set>
#include <vector>

class Comp_GCode : public juce::Component, public ProgramListingLink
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
    int GetSelectedLine() const { return selectedLine; }
    // The manual-data-input line.
    Comp_MDI* GetMDI() { return &mdi; }
    // Gives the input line the keyboard focus.
    virtual void FocusMDI() {}

    // Set by the listing when the selection or its simulation changes.
    void SetSelection(int row, const Position9& position)
    {
        selectedLine = row;
        simPosition = position;
    }

    // Refreshes the listing after a change of the preview (1 after a reset,
    // an error or an abort, 0 after a finished pass). Headless it records
    // the flags it was given.
    virtual void UpdateContent(int flag) { contentUpdates.push_back(flag); }
    // Selects the program row on the message thread without moving the
    // simulation. Headless it records the lines it was given.
    virtual void SelectRowNoSimUpdateASync(int line) { asyncSelections.push_back(line); }
    const std::vector<int>& GetContentUpdates() const { return contentUpdates; }
    const std::vector<int>& GetAsyncSelections() const { return asyncSelections; }


    // ---- 3D view seam (ProgramListingLink; the view finds gCompGCode)
    // Selects a program line (0-based) as a click in the listing would,
    // with the simulation of the line; the NoSimUpdate form leaves the
    // simulated position alone. Both are recorded for tests.
    void SelectLine(int line) override;
    void SelectLineNoSimUpdate(int line) override;
    // Shows or hides the 3D view's simulation markers at a position.
    void SetSimPosition(bool shown, const Position9& position) override;
    // Calls recorded: "SelectLine N", "SelectLineNoSimUpdate N", "SetSimPosition 0|1".
    const std::vector<std::string>& GetRecordedCalls() const { return recordedCalls; }
    void ClearRecordedCalls() { recordedCalls.clear(); }

    // ---- listing operations of the Program menu. The listing moves its own
    // selection; headless each is recorded by name ("NextLine",
    // "MoveSimulation 0.25", ...) and the searches select through SelectLine.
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
    // Toggles the bookmark of the selected row.
    virtual void ToggleBookmarks();
    // The rows a page holds; none headless.
    virtual int GetRowsOnScreen() const { return 0; }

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
    // As the tool searches for a spindle word: backward the first found of
    // "M05" "M5" "M03" "M3" "M04" "M4", forward of "M03" "M3" "M05" "M5".
    int FindSpindleBackward(int row) const;
    int FindSpindleForward(int row) const;
    // Where a line's comment begins in its trimmed text: 0 for a line
    // beginning with "/", else the later of the first ";" and the first "(";
    // -1 without a comment.
    static int CommentPosition(const juce::String& trimmed);

    // ---- bookmarks (rows of the program, kept sorted)
    // Toggles the bookmark of the rows first to end - 1 (rows beyond the
    // program are left out); nothing when first is not below end.
    virtual void AddBookmarkRange(int first, int end);
    virtual void ClearBookmarks() { bookmarks.clear(); }
    // The lowest and highest bookmarked row of the program; 0 when there is
    // none (bookmarks beyond the end of a shorter program do not count).
    int GetFirstBookmark() const;
    int GetLastBookmark() const;
    std::vector<int> GetBookmarks() const { return {bookmarks.begin(), bookmarks.end()}; }

protected:
    // Selects a row found by a search or a bookmark and shows it.
    virtual void SelectAndCentre(int row) { SelectLine(row); }
    void ToggleBookmark(int row);
    // Walks the rows from start by step (+1 or -1) for a line whose word
    // (the first of the patterns found) lies before its comment.
    int SearchRows(int start, int step, std::initializer_list<const char*> patterns) const;

    std::set<int> bookmarks;
    std::vector<int> contentUpdates;
    std::vector<int> asyncSelections;
    std::vector<std::string> recordedCalls;
    // ---- end of the 3D view seam

    Position9 simPosition;
    int selectedLine = -1;

private:
    Comp_MDI mdi;
};

// The program panel; null until the main window creates it, and headless.
extern Comp_GCode* gCompGCode;
