/*
 * Cuts a row of G-code into coloured runs in one pass over its characters, and maps a run's role
 * to its colour. A fresh scanner is built per row, so no bracket or comment state passes from row
 * to row. For each character it checks the room left, then lengthens the pending run or closes it
 * and starts another. Only closing a run stores it and takes its width off the room, so the flush
 * after the loop is what delivers the last run.
 */
#include "ui/panels/Comp_GCodeRow.h"

#include "settings/SettingsStruct.h"

#include <algorithm>

namespace
{
class RowColourer
{
public:
    RowColourer(std::vector<ListingRun>& out, float cw, float w) : runs(out), charWidth(cw), room(w) {}

    void Run(const juce::String& text, bool optionalBlock)
    {
        auto p = text.getCharPointer();
        for (int i = 0; !p.isEmpty(); ++i)
        {
            const juce::juce_wchar ch = p.getAndAdvance();
            // Counts characters, not UTF-8 bytes, so a run's start and length fit
            // juce::String::substring.
            index = i;
            // 1. No room for three more characters: the rest is "...".
            if (3.0f * charWidth > room)
            {
                // The pending run is dropped and the dots take its place. With charWidth 10 and
                // width 50, "G1X25" goes: G1 leaves 30, X leaves 20, and at the 5 the pending 2
                // gives way to "...".
                pendingStart = 0;
                pendingLength = 0;
                role = ListingRole::Other;
                ellipsis = true;
                break;
            }
            Step(ch, optionalBlock);
        }
        Flush();
    }

private:
    void Step(juce::juce_wchar ch, bool optionalBlock)
    {
        // 2. and 3. Inside brackets or the rest of the line.
        if (depth != 0 || rest)
        {
            // Inside brackets the tests for comments and O-words are skipped, so the "/" of [1/2]
            // stays in the expression.
            if (rest)
            {
                Append();
                return;
            }
        }
        else
        {
            // 4. Comments and O-words.
            if (ch == '/')
            {
                // With optionalBlock, "/G1 /x" draws the first "/" as Other, and the second starts
                // a comment.
                if (!optionalBlock || slash)
                {
                    BeginRest(ListingRole::Comment);
                    return;
                }
                slash = true;
            }
            else if (ch == '(' || ch == ';')
            {
                BeginRest(ListingRole::Comment);
                return;
            }
            else if (ch == 'O' || ch == 'o')
            {
                BeginRest(ListingRole::OWord);
                return;
            }
        }
        // 5. Brackets and parameters.
        if (ch == '[' || ch == ']')
        {
            // A bracket starts a run of its own and what follows inside is appended to it: [1+[2]]
            // gives "[1+", "[2", "]" and "]".
            numberExpected = numberStarted = false;
            depth += ch == '[' ? 1 : -1;
            Start(ListingRole::Expression);
            return;
        }
        if (depth != 0)
        {
            rest = false;
            Append();
            return;
        }
        if (ch == '#')
        {
            numberExpected = numberStarted = false;
            parameter = true;
            Start(ListingRole::Number);
            return;
        }
        // Each character of a parameter is a run in the same role: #12 gives "#", "1" and "2". The
        // room therefore shrinks as it goes, and a long parameter can break off to "..." in the
        // middle.
        if (parameter)
        {
            if (ch == ' ')
            {
                Start(role);
                return;
            }
            if (ch == '<')
            {
                named = true;
                Start(role);
                return;
            }
            if (ch != '>' && (named || juce::CharacterFunctions::isDigit(ch)))
            {
                Start(role);
                return;
            }
            // The parameter ends; the character starts a run of its own.
            numberExpected = true;
            named = false;
        }
        Word(ch);
    }

    // 6. Words and numbers.
    void Word(juce::juce_wchar ch)
    {
        const juce::juce_wchar up = juce::CharacterFunctions::toUpperCase(ch);
        ListingRole word = ListingRole::Other;
        switch (up)
        {
        case 'G': word = ListingRole::GWord; break;
        case 'M': word = ListingRole::MWord; break;
        case 'N': word = ListingRole::NWord; break;
        case 'S': word = ListingRole::SWord; break;
        case 'T': word = ListingRole::TWord; break;
        case 'F': word = ListingRole::FWord; break;
        default: break;
        }
        if (word != ListingRole::Other)
        {
            // No number is expected after these letters, so their digits join the letter's run:
            // G54 is one run, while X-1.5 splits into "X" and "-1.5".
            parameter = numberExpected = numberStarted = false;
            Start(word);
            return;
        }
        if (juce::String("XYZABCUVW@^").containsChar(up) || juce::String("IJKR").containsChar(up))
        {
            parameter = numberStarted = false;
            numberExpected = true;
            Start(juce::String("IJKR").containsChar(up) ? ListingRole::IJKRWord : ListingRole::AxisWord);
            return;
        }
        if (juce::CharacterFunctions::isDigit(ch) || ch == '+' || ch == '-' || ch == '.')
        {
            // Only the first character of an expected number starts a run; later ones join what is
            // pending. The end of a parameter expects a number too, so #1-5 ends in one run "-5".
            if (numberExpected && !numberStarted)
            {
                numberExpected = numberStarted = true;
                parameter = false;
                Start(ListingRole::Number);
            }
            else
            {
                parameter = false;
                Append();
            }
            return;
        }
        if (ch == '=')
        {
            numberStarted = parameter = false;
            numberExpected = true;
            Start(ListingRole::Other);
            return;
        }
        numberExpected = numberStarted = parameter = false;
        Start(ListingRole::Other);
    }

    // The rest of the line in one colour, with what is pending.
    void BeginRest(ListingRole r)
    {
        // Changing the role without a flush recolours the pending run as well: in "G1 (a)" the
        // blank joins the comment, while G1, flushed at the blank, keeps its colour.
        role = r;
        rest = true;
        numberExpected = numberStarted = false;
        Append();
    }

    void Append()
    {
        if (pendingLength == 0)
            pendingStart = index;
        ++pendingLength;
    }

    void Start(ListingRole r)
    {
        // The flush comes first because it stores the old run with the role that is replaced next.
        Flush();
        role = r;
        rest = false;
        pendingStart = index;
        pendingLength = 1;
    }

    // Draws the pending run: the cursor advances by its width, at most the room.
    void Flush()
    {
        if (pendingLength == 0 && !ellipsis)
            return;
        ListingRun run;
        run.start = pendingStart;
        run.length = ellipsis ? 3 : pendingLength;
        run.role = role;
        run.ellipsis = ellipsis;
        runs.push_back(run);
        // The cap keeps the room from going below zero when a run is wider than what is left; such
        // a run, a long comment for instance, is still stored at full length.
        room -= std::min((float) run.length * charWidth, room);
        pendingLength = 0;
    }

    std::vector<ListingRun>& runs;
    const float charWidth;
    float room;
    int index = 0;
    int pendingStart = 0;
    int pendingLength = 0;
    ListingRole role = ListingRole::Other;
    int depth = 0;
    bool rest = false;
    bool numberExpected = false;
    bool numberStarted = false;
    bool slash = false;
    bool parameter = false;
    bool named = false;
    bool ellipsis = false;
};
} // namespace

void ColourListingRow(const juce::String& text, bool optionalBlock, float charWidth, float width,
                      std::vector<ListingRun>& runs)
{
    runs.clear();
    RowColourer(runs, charWidth, width).Run(text, optionalBlock);
}

juce::Colour ListingRoleColour(ListingRole role)
{
    const SettingsStruct& s = gSettings;
    // The start value serves a role outside the enum. The settings are read on each call, so a
    // changed colour shows at the next one.
    uint32_t c = s.colorGCodeOther;
    switch (role)
    {
    case ListingRole::Other: c = s.colorGCodeOther; break;
    case ListingRole::GWord: c = s.colorGCodeGWord; break;
    case ListingRole::MWord: c = s.colorGCodeMWord; break;
    case ListingRole::NWord: c = s.colorGCodeNWord; break;
    case ListingRole::SWord: c = s.colorGCodeSWord; break;
    case ListingRole::TWord: c = s.colorGCodeTWord; break;
    case ListingRole::FWord: c = s.colorGCodeFWord; break;
    case ListingRole::AxisWord: c = s.colorGCodeAxisWord; break;
    case ListingRole::IJKRWord: c = s.colorGCodeIJKRWord; break;
    case ListingRole::OWord: c = s.colorGCodeOWord; break;
    case ListingRole::Number: c = s.colorGCodeNumber; break;
    case ListingRole::Expression: c = s.colorGCodeExpression; break;
    case ListingRole::Comment: c = s.colorGCodeComment; break;
    }
    return juce::Colour(c);
}
