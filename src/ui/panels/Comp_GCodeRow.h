#pragma once
// How the program listing colours one row: the row's characters split into
// runs, each drawn in the colour of its role. The rules are the listing's
// own (simpler than the editor's tokeniser): words, axis and arc letters,
// numbers, parameters, bracket expressions, comments and O-words.
//
// Each run is drawn left-aligned at the cursor, which advances by a fixed
// width per character; once less than three character widths remain the
// rest of the row becomes "..." in the other colour. Message thread; no state.

#include <juce_graphics/juce_graphics.h>

#include <vector>

enum class ListingRole
{
    Other,
    GWord,
    MWord,
    NWord,
    SWord,
    TWord,
    FWord,
    AxisWord,
    IJKRWord,
    OWord,
    Number,
    Expression,
    Comment,
};

// One run of a row: characters start .. start + length - 1 of its text, or
// "..." when ellipsis is set.
struct ListingRun
{
    int start = 0;
    int length = 0;
    ListingRole role = ListingRole::Other;
    bool ellipsis = false;
};

// Splits text into its runs. optionalBlock: a first "/" marks an optional
// block (drawn as other text) instead of a comment. charWidth is the advance
// per character, width the room left after the line number. Runs that would
// start beyond the room are never made, so a long row costs only what shows.
void ColourListingRow(const juce::String& text, bool optionalBlock, float charWidth, float width,
                      std::vector<ListingRun>& runs);

// The colour of a role from the G-code colour settings.
juce::Colour ListingRoleColour(ListingRole role);
