// The G-code editor's tokeniser over documents: each token's text and type,
// the line-start rule read from the document, and the colour scheme.

#include "JuceTestEnvironment.h"

#include "settings/SettingsStruct.h"
#include "ui/dialogs/GCodeTokeniser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Token = std::pair<std::string, int>;
using Tokens = std::vector<Token>;

// Short names for the tokeniser's types, so a row in the tables below reads as text and type. They
// are plain ints because Token holds its type as an int, as readNextToken returns it.
enum
{
    Err = GCodeTokeniser::tokenError,
    Oth = GCodeTokeniser::tokenOther,
    G = GCodeTokeniser::tokenGWord,
    M = GCodeTokeniser::tokenMWord,
    Ax = GCodeTokeniser::tokenAxisWord,
    Ijk = GCodeTokeniser::tokenIJKRWord,
    N = GCodeTokeniser::tokenNWord,
    O = GCodeTokeniser::tokenOWord,
    S = GCodeTokeniser::tokenSWord,
    T = GCodeTokeniser::tokenTWord,
    F = GCodeTokeniser::tokenFWord,
    Num = GCodeTokeniser::tokenNumber,
    Par = GCodeTokeniser::tokenParameter,
    Expr = GCodeTokeniser::tokenExpression,
    Com = GCodeTokeniser::tokenComment,
    Scr = GCodeTokeniser::tokenScript,
};

// Tokens from the iterator on to the document's end (the text of each token
// without the whitespace skipped before it).
Tokens Read(GCodeTokeniser& tokeniser, juce::CodeDocument& doc, juce::CodeDocument::Iterator it)
{
    Tokens out;
    // The bound ends a run that would otherwise go on without end; running out of it is reported
    // as a failure below.
    for (int guard = 0; guard < 100000; ++guard)
    {
        // Blanks are skipped on a copy only. The tokeniser gets the iterator still standing before
        // them and has to skip them itself, while the copy marks where the token's text begins.
        juce::CodeDocument::Iterator start(it);
        start.skipWhitespace();
        // The empty line after a final line end is no character.
        if (start.isEOF() || start.peekNextChar() == 0)
            return out;
        const int type = tokeniser.readNextToken(it);
        // Measured from the first character that is not blank, so a call that only skips
        // whitespace counts as no progress too.
        if (it.getPosition() <= start.getPosition())
        {
            ADD_FAILURE() << "no progress at " << start.getPosition() << " in " << doc.getAllContent();
            return out;
        }
        // The text runs to where the tokeniser stopped, so whatever it took at the end belongs to
        // the token: "; note\nG0" gives "; note\n" with its line end, and "X Y1" gives "X " with
        // its blank.
        const juce::String text = doc.getTextBetween(juce::CodeDocument::Position(doc, start.getPosition()),
                                                     juce::CodeDocument::Position(doc, it.getPosition()));
        out.emplace_back(text.toStdString(), type);
    }
    ADD_FAILURE() << "too many tokens";
    return out;
}

// Reads a whole text with a new document and a new tokeniser, so nothing carries over from one row
// of a table to the next.
Tokens Tokenise(const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    GCodeTokeniser tokeniser;
    return Read(tokeniser, doc, juce::CodeDocument::Iterator(doc));
}

// Writes tokens as [text|type] for the failure message, with the type as its number.
std::string Show(const Tokens& tokens)
{
    std::string s;
    for (const Token& t : tokens)
        s += "[" + t.first + "|" + std::to_string(t.second) + "] ";
    return s;
}

// The tests write to the global gSettings, which the tokeniser reads. The fixture keeps a copy and
// puts it back after each test, also when an assertion ended the test early.
class Tokeniser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = gSettings;
    }
    void TearDown() override { gSettings = saved; }
    SettingsStruct saved;
};

// One row: a document and the tokens expected from it, in order.
struct Case
{
    const char* text;
    Tokens tokens;
};

TEST_F(Tokeniser, EveryRuleAndItsEdges)
{
    // The rows pair a rule with its edges. A G word takes its number along ("G1"), an axis letter
    // leaves it as a token of its own ("X", "10.5"). N is good only at its line's start: after G1
    // the rest of the line, "N10 X5", is one error. An O word needs a known keyword, so "O100 sub"
    // is one token and "O100 foo" an error. An unclosed bracket is an error up to its line end, an
    // unclosed script block up to the document's end.
    const Case cases[] = {
        {"N10 G1 X10.5", {{"N10", N}, {"G1", G}, {"X", Ax}, {"10.5", Num}}},
        {"G1 N10 X5", {{"G1", G}, {"N10 X5", Err}}},
        {"G[#1+2]", {{"G", G}, {"[#1+2]", Expr}}},
        {"#5=10", {{"#5", Par}, {"=", Oth}, {"10", Num}}},
        {"#<_tool>", {{"#<_tool>", Par}}},
        {"#<open", {{"#<open", Err}}},
        {"#[1]", {{"#", Err}, {"[1]", Expr}}},
        {"G.", {{"G.", Err}}},
        {"G", {{"G", Err}}},
        {"G.5", {{"G.5", G}}},
        {"G-1.5.2", {{"G-1.5", G}, {".2", Num}}},
        {"M3.5", {{"M3", M}, {".5", Num}}},
        {"M", {{"M", Err}}},
        {"M#3", {{"M", M}, {"#3", Par}}},
        {"T 12 S1000 F#<f>", {{"T 12", T}, {"S1000", S}, {"F", F}, {"#<f>", Par}}},
        {"f[2*3]", {{"f", F}, {"[2*3]", Expr}}},
        {"O100 sub", {{"O100 sub", O}}},
        {"o<name> endsub", {{"o<name> endsub", O}}},
        {"O#<n> call", {{"O#<n> call", O}}},
        {"O # 12 IF", {{"O # 12 IF", O}}},
        {"O100", {{"O100", Err}}},
        {"O100\n", {{"O100\n", Err}}},
        {"O100 foo", {{"O100 foo", Err}}},
        {"O1 x", {{"O1 x", Err}}},
        {"O1 abcdefghijklmnopq", {{"O1 abcdefghijklmnopq", Err}}},
        {"Osub", {{"O", Err}, {"s", Err}, {"u", Err}, {"b", Err}}},
        {"G1 O100 sub", {{"G1", G}, {"O100 sub", Err}}},
        {"(a (b) c)", {{"(a (b) c)", Com}}},
        {"()", {{"()", Com}}},
        {"(open\nG1", {{"(open\n", Err}, {"G1", G}}},
        {"; note\nG0", {{"; note\n", Com}, {"G0", G}}},
        {"%\nG1", {{"%\n", Oth}, {"G1", G}}},
        {"G1 %", {{"G1", G}, {"%", Err}}},
        {"*", {{"*", Err}}},
        {")", {{")", Err}}},
        {"- 5", {{"- 5", Num}}},
        {"1 2", {{"1 2", Num}}},
        {"-", {{"-", Err}}},
        {"-.", {{"-.", Err}}},
        {"X Y1", {{"X ", Err}, {"Y", Ax}, {"1", Num}}},
        {"@1 ^-2 a.5", {{"@", Ax}, {"1 ", Num}, {"^", Ax}, {"-2", Num}, {"a", Ax}, {".5", Num}}},
        {"I1 j#2 R[1]", {{"I", Ijk}, {"1 ", Num}, {"j", Ijk}, {"#2", Par}, {"R", Ijk}, {"[1]", Expr}}},
        {"E", {{"E", Err}}},
        {"\xc3\xa9", {{"\xc3\xa9", Err}}},
        {"!{\nvar a = 1;\n  !}\nG1", {{"!{\nvar a = 1;\n  !}", Scr}, {"G1", G}}},
        {"!{\nvar a;\n", {{"!{\nvar a;\n", Err}}},
        {"!{\n!x\n!}", {{"!{\n!x\n!}", Scr}}},
        {"!echo 1\nG1", {{"!echo 1\n", Scr}, {"G1", G}}},
        {"G1 !x", {{"G1", G}, {"!x", Err}}},
        {"   N10 G0", {{"N10", N}, {"G0", G}}},
        {"\tO1 if", {{"O1 if", O}}},
        {"G1\rN10", {{"G1", G}, {"N10", N}}},
        {"G1\r\nN20", {{"G1", G}, {"N20", N}}},
    };
    // Set here because the rows expect the behaviour with optional blocks off, whatever the
    // settings held before.
    gSettings.gcodeOptionalBlock = 0;
    // The texts are decoded as UTF-8 for the row with a two-byte character, which has to come back
    // as one error token holding both bytes.
    for (const Case& c : cases)
        EXPECT_EQ(Tokenise(juce::String::fromUTF8(c.text)), c.tokens)
            << "document: " << c.text << "\ngot: " << Show(Tokenise(juce::String::fromUTF8(c.text)));
}

TEST_F(Tokeniser, OptionalBlockOnAndOff)
{
    // Switched on, one slash at the line's start is a token of its own and the block after it is
    // read as usual; a second slash makes the line a comment. Switched off, a single slash is
    // enough for that.
    gSettings.gcodeOptionalBlock = 1;
    EXPECT_EQ(Tokenise("/G1"), (Tokens{{"/", Oth}, {"G1", G}}));
    EXPECT_EQ(Tokenise("//G1\nG0"), (Tokens{{"//G1\n", Com}, {"G0", G}}));
    gSettings.gcodeOptionalBlock = 0;
    EXPECT_EQ(Tokenise("/G1\nG0"), (Tokens{{"/G1\n", Com}, {"G0", G}}));
}

// A blank typed before N10 leaves it at its line's start, whichever
// tokeniser read what before.
TEST_F(Tokeniser, LineStartComesFromTheDocumentAfterAnEdit)
{
    juce::CodeDocument doc;
    doc.replaceAllContent("N10 G1\nG0 X1");
    // Two tokenisers take turns on the documents, so a line-start state kept inside one of them
    // would give wrong types below.
    GCodeTokeniser first, second;
    EXPECT_EQ(Read(first, doc, juce::CodeDocument::Iterator(doc)),
              (Tokens{{"N10", N}, {"G1", G}, {"G0", G}, {"X", Ax}, {"1", Num}}));

    juce::CodeDocument other;
    // This leaves the second tokeniser in the middle of a line, after an N word in the wrong
    // place.
    other.replaceAllContent("G1 N5");
    EXPECT_EQ(Read(second, other, juce::CodeDocument::Iterator(other)), (Tokens{{"G1", G}, {"N5", Err}}));

    doc.insertText(0, " ");
    EXPECT_EQ(Read(first, doc, juce::CodeDocument::Iterator(doc)),
              (Tokens{{"N10", N}, {"G1", G}, {"G0", G}, {"X", Ax}, {"1", Num}}));
    // Line 2 read again on its own, after the edit turned it into "N20 X1".
    doc.replaceSection(8, 10, "N20");
    EXPECT_EQ(Read(second, doc, juce::CodeDocument::Iterator(juce::CodeDocument::Position(doc, 1, 0))),
              (Tokens{{"N20", N}, {"X", Ax}, {"1", Num}}));
    // N20 is no longer first in its line, so the same words that were good a moment ago become one
    // error to the line's end.
    doc.insertText(juce::CodeDocument::Position(doc, 1, 0), "G1 ");
    EXPECT_EQ(Read(second, doc, juce::CodeDocument::Iterator(juce::CodeDocument::Position(doc, 1, 0))),
              (Tokens{{"G1", G}, {"N20 X1", Err}}));
}

TEST_F(Tokeniser, SchemeHasTheSeventeenNamesAndTheCurrentColours)
{
    // The order matters: a name's place is its index for GetTypeName and in the scheme, so GWord
    // is 3, Parameter 13 and Script 16.
    const char* const names[] = {"Error",    "Other", "LineNo", "GWord", "MWord",     "AxisWord",
                                 "IJKRWord", "NWord", "OWord",  "SWord", "TWord",     "FWord",
                                 "Number",   "Parameter", "Expression", "Comment", "Script"};
    // Four different colours, so that entries swapped in the scheme show up.
    gSettings.colorGCodeGWord = 0xffffa000;
    gSettings.colorGCodeError = 0xffff0000;
    gSettings.colorGCodeParam = 0xff008000;
    gSettings.colorGCodeScript = 0xfffd9191;
    GCodeTokeniser tokeniser;
    auto scheme = tokeniser.getDefaultColourScheme();
    // Asserted, not expected, because the loop below indexes the scheme up to 16.
    ASSERT_EQ(scheme.types.size(), 17);
    for (int i = 0; i < 17; ++i)
    {
        EXPECT_EQ(scheme.types[i].name, names[i]);
        EXPECT_STREQ(GCodeTokeniser::GetTypeName(i), names[i]);
    }
    EXPECT_EQ(scheme.types[0].colour, juce::Colour(gSettings.colorGCodeError));
    EXPECT_EQ(scheme.types[3].colour, juce::Colour(0xffffa000));
    EXPECT_EQ(scheme.types[13].colour, juce::Colour(gSettings.colorGCodeParam));
    EXPECT_EQ(scheme.types[16].colour, juce::Colour(gSettings.colorGCodeScript));

    // The same tokeniser has to give the new colour, so the scheme must not be kept from the first
    // call.
    gSettings.colorGCodeGWord = 0xff123456;
    EXPECT_EQ(tokeniser.getDefaultColourScheme().types[3].colour, juce::Colour(0xff123456));
}

// A 10 MB script block without its end, a 262,655-byte line and an opening
// bracket on a long line end in one token each.
TEST_F(Tokeniser, LongDocumentsEndInFewTokens)
{
    juce::String longLine = juce::String::repeatedString("A", 262655);
    Tokens t = Tokenise("(" + longLine);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].second, Err);

    juce::String script("!{\n");
    // 240,000 lines of 44 characters, about 10.5 million in all, with no "!}" among them.
    script << juce::String::repeatedString("var x = 1; // a script line that never ends\n", 240000);
    juce::CodeDocument doc;
    doc.replaceAllContent(script);
    GCodeTokeniser tokeniser;
    juce::CodeDocument::Iterator it(doc);
    // Called directly, without Read: a single call has to take the whole block and leave the
    // iterator at the end.
    EXPECT_EQ(tokeniser.readNextToken(it), Err);
    EXPECT_TRUE(it.isEOF());
}
} // namespace
