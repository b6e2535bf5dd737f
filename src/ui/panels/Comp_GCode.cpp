#include "ui/panels/Comp_GCode.h"

#include <algorithm>
#include <iterator>

#include "interp/LineList.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"

Comp_GCode* gCompGCode = nullptr;

namespace
{
// The 3D view reaches the listing through its link.
ProgramListingLink* CurrentListing()
{
    return gCompGCode;
}

const bool gListingNamed = (SetProgramListingSource(&CurrentListing), true);
} // namespace

Comp_GCode::Comp_GCode() { simPosition.SetUnset(); }

Comp_GCode::~Comp_GCode() = default;

// ---- 3D view seam

namespace
{
// The preview highlights the selected line (entries are line + 1).
void SelectInPreview(int line)
{
    GCode_Loader* loader = gGCodeLoader;
    if (loader == nullptr)
        return;
    loader->SelectionEnterWrite();
    loader->ClearSelection();
    if (line >= 0)
        loader->AddSelection(line + 1);
    loader->SelectionExitWrite();
}
} // namespace

void Comp_GCode::SelectLine(int line)
{
    recordedCalls.push_back("SelectLine " + std::to_string(line));
    selectedLine = line;
    SelectInPreview(line);
}

void Comp_GCode::SelectLineNoSimUpdate(int line)
{
    recordedCalls.push_back("SelectLineNoSimUpdate " + std::to_string(line));
    selectedLine = line;
    SelectInPreview(line);
}

void Comp_GCode::SetSimPosition(bool shown, const Position9& position)
{
    recordedCalls.push_back(std::string("SetSimPosition ") + (shown ? "1" : "0"));
    if (gCompOpenGL != nullptr)
        gCompOpenGL->SetSimPosition(shown, position);
}

// ---- end of the 3D view seam

// ---- listing operations

namespace
{
// The row the navigation moves from: the selection, but at least 1.
int NavigationRow(int selected)
{
    return selected < 1 ? 1 : selected;
}

juce::String TrimmedLine(int row)
{
    return gProgram.GetLineString(row, 1252).trim();
}

bool HasComment(const juce::String& trimmed)
{
    return trimmed.startsWithChar('/') || trimmed.containsChar(';') || trimmed.containsChar('(');
}
} // namespace

void Comp_GCode::NextLine()
{
    recordedCalls.push_back("NextLine");
    const int target = NavigationRow(selectedLine) + 1;
    if (target < GetLineCount())
        SelectAndCentre(target);
}

void Comp_GCode::PreviousLine()
{
    recordedCalls.push_back("PreviousLine");
    const int target = NavigationRow(selectedLine) - 1;
    if (target >= 0 && target < GetLineCount())
        SelectAndCentre(target);
}

void Comp_GCode::NextPage()
{
    recordedCalls.push_back("NextPage");
    const int target = NavigationRow(selectedLine) + GetRowsOnScreen();
    if (target < GetLineCount())
        SelectAndCentre(target);
}

void Comp_GCode::PreviousPage()
{
    recordedCalls.push_back("PreviousPage");
    const int target = NavigationRow(selectedLine) - GetRowsOnScreen();
    if (target >= 0 && target < GetLineCount())
        SelectAndCentre(target);
}

void Comp_GCode::MoveSimulation(double delta)
{
    recordedCalls.push_back("MoveSimulation " + juce::String(delta).toStdString());
}

void Comp_GCode::ShowMDIHistory()
{
    recordedCalls.push_back("ShowMDIHistory");
}

void Comp_GCode::FindComment()
{
    const int count = GetLineCount();
    bool previousHadComment = true;
    for (int row = selectedLine + 1; row < count; ++row)
    {
        const bool comment = HasComment(TrimmedLine(row));
        if (comment && !previousHadComment)
        {
            if (row >= 1)
                SelectAndCentre(row);
            return;
        }
        previousHadComment = comment;
    }
}

void Comp_GCode::FindToolchange()
{
    const int target = FindToolchangeForward(selectedLine);
    if (target >= 1 && target < GetLineCount())
        SelectAndCentre(target);
}

void Comp_GCode::FindSpindle()
{
    const int target = FindSpindleForward(selectedLine);
    if (target >= 1 && target < GetLineCount())
        SelectAndCentre(target);
}

// ---- searches

int Comp_GCode::GetLineCount() const
{
    return IsProgramLoaded() ? gProgram.GetLineCount() : 0;
}

int Comp_GCode::CommentPosition(const juce::String& trimmed)
{
    if (trimmed.startsWithChar('/'))
        return 0;
    const int semicolon = trimmed.indexOfChar(';');
    const int paren = trimmed.indexOfChar('(');
    return (paren == -1 || semicolon > paren) ? semicolon : paren;
}

int Comp_GCode::SearchRows(int start, int step, std::initializer_list<const char*> patterns) const
{
    const int count = GetLineCount();
    for (int row = start; row >= 0 && row < count; row += step)
    {
        const juce::String line = TrimmedLine(row);
        int word = -1;
        for (const char* pattern : patterns)
        {
            word = line.indexOfIgnoreCase(pattern);
            if (word >= 0)
                break;
        }
        if (word < 0)
            continue;
        const int comment = CommentPosition(line);
        if (comment == -1 || comment > word)
            return row;
    }
    return -1;
}

int Comp_GCode::FindToolchangeBackward(int row) const
{
    const int count = GetLineCount();
    const int start = std::min(std::max(row, 0), count - 1);
    const int found = SearchRows(start, -1, {"T"});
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
    if (bookmarks.erase(row) == 0)
        bookmarks.insert(row);
}

void Comp_GCode::AddBookmarkRange(int first, int end)
{
    first = std::max(first, 0);
    end = std::min(end, GetLineCount());
    for (int row = first; row < end; ++row)
        ToggleBookmark(row);
}

void Comp_GCode::ToggleBookmarks()
{
    recordedCalls.push_back("ToggleBookmarks");
    if (selectedLine >= 0 && selectedLine < GetLineCount())
        ToggleBookmark(selectedLine);
}

int Comp_GCode::GetFirstBookmark() const
{
    const int count = GetLineCount();
    return !bookmarks.empty() && *bookmarks.begin() < count ? *bookmarks.begin() : 0;
}

int Comp_GCode::GetLastBookmark() const
{
    const auto last = bookmarks.lower_bound(GetLineCount());
    return last == bookmarks.begin() ? 0 : *std::prev(last);
}

void Comp_GCode::SelectNextBookmark()
{
    recordedCalls.push_back("SelectNextBookmark");
    const auto next = bookmarks.upper_bound(selectedLine);
    if (next != bookmarks.end() && *next < GetLineCount())
        SelectAndCentre(*next);
}

void Comp_GCode::SelectPreviousBookmark()
{
    recordedCalls.push_back("SelectPreviousBookmark");
    const auto after = bookmarks.lower_bound(selectedLine);
    if (selectedLine >= 0 && after != bookmarks.begin() && *std::prev(after) < GetLineCount())
        SelectAndCentre(*std::prev(after));
}

void Comp_GCode::SelectAllBookmarks()
{
    recordedCalls.push_back("SelectAllBookmarks");
    // Headless the selection holds one row: the first bookmark.
    const int first = GetFirstBookmark();
    if (!bookmarks.empty() && *bookmarks.begin() < GetLineCount())
        SelectAndCentre(first);
}
