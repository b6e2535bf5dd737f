/*
 * Feeds single lines of text to a LineReaderCls and checks either the block record it fills or the
 * message left in the error log. The Reader fixture ties block, error log and reader together
 * through shared pointers, so a test steers the reader by writing to program state, line number or
 * frame level before the next read. Summary() flattens the record into one string, which lets
 * tables of line and expected text cover words, groups and comments. Later tests reuse one reader
 * over several lines, because program state carries over from line to line. The last test reads a
 * whole program from a LineListCls in the same way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interp/LineList.h"
#include "interp/LineReader.h"
#include "TestSupport.h"

using Interpreter::BlockCls;
using Interpreter::ErrorLogCls;
using Interpreter::LineReaderCls;

namespace
{

// A reader on its own, with the program already started ("%" seen or not
// needed), on line 5 of the main program.
struct Reader
{
    Reader()
        : reader(block, errors)
    {
        // The log keeps the address of frame0Line, so a later change of that member shows up in
        // the error text without another call.
        errors.Initialise(&block, &frame0Line);
        *reader.programState = 1;
        lineNumber = 5;
        reader.lineNumber = &lineNumber;
    }

    // Returns the reader's own result: 0 for a line that was read, 1 for a refused one, 2 when a
    // pending dialog was answered with a non-zero result. The length -1 stands for "not known", so
    // the text's own end counts.
    int Read(const std::string& line, bool injected = false)
    {
        std::snprintf(buffer, sizeof(buffer), "%s", line.c_str());
        // Clearing first keeps the message of an earlier line from satisfying the check on this
        // one.
        errors.Clear();
        return reader.ReadLine(buffer, -1, injected);
    }

    // The record in a compact text: G groups, M groups and the given words.
    std::string Summary() const
    {
        // An unused group holds -1, since 0 is a real code (G0 gives g1=0). G codes are stored
        // times ten, so G38.2 appears as 382 and G1 as 10; M codes are stored as written.
        std::string s;
        char text[64];
        for (int g = 0; g < 21; ++g)
            if (block.gCodes[g] != -1)
            {
                std::snprintf(text, sizeof(text), "g%d=%d ", g, block.gCodes[g]);
                s += text;
            }
        for (int m = 0; m < 10; ++m)
            if (block.mCodes[m] != -1)
            {
                std::snprintf(text, sizeof(text), "m%d=%d ", m, block.mCodes[m]);
                s += text;
            }
        if (block.N.given)
        {
            std::snprintf(text, sizeof(text), "N%d ", block.N.value);
            s += text;
        }
        // This string fixes the order of the words in the summary, whatever their order in the
        // line.
        for (char c : std::string("XYZABCUVWIJKPQRDEHLFST@^"))
        {
            const Interpreter::WordSlot* slot = block.Slot(c);
            if (slot->given)
            {
                std::snprintf(text, sizeof(text), "%c%g ", c, slot->value);
                s += text;
            }
        }
        if (block.macroM.given)
        {
            std::snprintf(text, sizeof(text), "macroM%g ", block.macroM.value);
            s += text;
        }
        // A closed comment without text still shows, as "comment[]"; the flag tells it from a line
        // with no comment.
        if (block.comment.IsNotEmpty() || block.commentClosed)
            s += std::string("comment[") + block.comment.Text() + "] ";
        if (block.scriptText.IsNotEmpty())
            s += std::string("script[") + block.scriptText.Text() + "] ";
        if (block.programEnd)
            s += "end ";
        std::snprintf(text, sizeof(text), "items=%d", block.itemCount);
        return s + text;
    }

    // Members are constructed in this order, so block and errors exist before the reader that is
    // bound to them.
    BlockCls block;
    ErrorLogCls errors;
    LineReaderCls reader;
    int frame0Line = 41;
    int lineNumber = 0;
    // Larger than the 511 characters the reader accepts, so a line of exactly that length arrives
    // whole with its terminator.
    char buffer[600];
};

struct LineCase
{
    const char* line;
    const char* expected;   // the record's summary, or the error message
};

} // namespace

TEST(LineReader, ReadsLinesIntoTheBlockRecord)
{
    // Some results are easy to misread. E is a word of its own, so X1e3 is X1 and E3, not 1000.
    // Signs multiply: X--5 is 5 and Y+-2 is -2. N1.00005 and N0.99995 are close enough to a whole
    // number to count as 1. After G65 an M word is an argument and lands in macroM, not in an M
    // group. Comments add nothing to the item count, script text adds one.
    const LineCase cases[] = {
        {"g1 x10 y-2.5", "g1=10 X10 Y-2.5 items=3"},
        {"G1X10Y-2.5", "g1=10 X10 Y-2.5 items=3"},
        {"G38.2 Z-5", "g1=382 Z-5 items=2"},
        {"G1 M3", "g1=10 m4=3 items=2"},
        {"M7 M8", "m6=7 m7=8 items=2"},
        {"G65 P100 M5", "g20=650 P100 macroM5 items=3"},
        {"M100", "m9=100 items=1"},
        {"N10 G0", "g1=0 N10 items=2"},
        {"N1.00005", "N1 items=1"},
        {"N0.99995 X1", "N1 X1 items=2"},
        {"   ", "items=0"},
        {"(only a comment)", "comment[only a comment] items=0"},
        {"(a (nested) comment) G0", "g1=0 comment[a (nested) comment] items=1"},
        {"; text", "comment[ text] items=0"},
        {"G0 // rest", "g1=0 comment[ rest] items=1"},
        {"X1e3", "X1 E3 items=2"},
        {"X--5 Y+-2 Z-.5 A+.25", "X5 Y-2 Z-0.5 A0.25 items=4"},
        {"X 10 F1500 S12000 T3", "X10 F1500 S12000 T3 items=4"},
        {"@5 ^30", "@5 ^30 items=2"},
        {"G17 G90 G21 G54 G94 G1 X0", "g1=10 g2=210 g3=170 g4=900 g9=940 g11=540 X0 items=7"},
        {"G59.3", "g11=593 items=1"},
        {"M2", "m2=2 end items=1"},
        {"M30", "m2=30 end items=1"},
        {"M9", "m5=9 items=1"},
        {"M6 T2", "m3=6 T2 items=2"},
        {"G1 X1 (c) ", "g1=10 X1 comment[c] items=2"},
        {"! print(1)", "script[print(1)] items=1"},
    };
    for (const LineCase& c : cases)
    {
        // A new reader for each case keeps program state and record from leaking into the next.
        Reader r;
        EXPECT_EQ(r.Read(c.line), 0) << c.line << ": " << r.errors.GetMessage();
        EXPECT_EQ(r.Summary(), c.expected) << c.line;
    }
}

TEST(LineReader, RefusesWrongLinesWithTheirMessages)
{
    // Conflicts are named in the order of the line, so both orders of a pair are listed. Order
    // also decides the meaning of M beside G65: M5 before it is a conflict, while after it the
    // first M is an argument and only a second one is refused. Letters count as the same word in
    // either case, as "x1 Y2 x3" shows.
    const LineCase cases[] = {
        {"G1.05", "Unknown G-code 'G1.05'"},
        {"G100", "Unknown G-code 'G100'"},
        {"G1.5", "Unknown G-code 'G1.5'"},
        {"G-1", "Unknown G-code 'G-1'"},
        {"G0 G1", "Commands 'G0' and 'G1' can not be used in same line"},
        {"G90 G91", "Commands 'G90' and 'G91' can not be used in same line"},
        {"G1 M30", "Commands 'G1' and 'M30' can not be used in same line"},
        {"M30 G1", "Commands 'M30' and 'G1' can not be used in same line"},
        {"M30 M3", "Commands 'M30' and 'M3' can not be used in same line"},
        {"M3 M30", "Commands 'M3' and 'M30' can not be used in same line"},
        {"M3 M4", "Commands 'M3' and 'M4' can not be used in same line"},
        {"M7 M9", "Commands 'M7' and 'M9' can not be used in same line"},
        {"M9 M8", "Commands 'M9' and 'M8' can not be used in same line"},
        {"M9 M17", "Commands 'M9' and 'M17' can not be used in same line"},
        {"M5 G65 P1", "Commands 'M5' and 'G65' can not be used in same line"},
        {"M100 G0", "Commands 'M100' and 'G0' can not be used in same line"},
        {"G38.2 M100", "Commands 'G38.2' and 'M100' can not be used in same line"},
        {"M98 P1 M99", "Commands 'M98' and 'M99' can not be used in same line"},
        {"G65 P1 M2 M3", "Multiple M codes in one line"},
        {"M1000", "Unknown M-code 'M1000'"},
        {"M-1", "Unknown M-code 'M-1'"},
        {"X1 X2", "Multiple X codes in one line"},
        {"x1 Y2 x3", "Multiple X codes in one line"},
        {"@1 @2", "Multiple @ codes in one line"},
        {"G0 N10", "N should be first word in line"},
        {"G0 O100", "O should be first word in line"},
        {"N1.5", "Invalid number "},
        {"M3.5", "Invalid number "},
        {"X", "Unexpected end of line"},
        {"X.", "Invalid number "},
        {"G0 $", "Unknown character '$'"},
        {"G0 X1 %", "Unknown character '%'"},
        {"5", "Unknown character '5'"},
        {"G0 \x7f", "Invalid character"},
        {"~", "Invalid character"},
        {"(open", "Unclosed comment"},
        {"(one) (two)", "Multiple comments in one line"},
        {"G0 !x", "! should be first character in script line"},
    };
    for (const LineCase& c : cases)
    {
        Reader r;
        EXPECT_EQ(r.Read(c.line), 1) << c.line << ": " << r.Summary();
        EXPECT_STREQ(r.errors.GetMessage(), c.expected) << c.line;
        // The refusal must be marked in the record too, not only in the return value.
        EXPECT_EQ(r.block.errorCode, 1) << c.line;
    }
}

TEST(LineReader, ErrorTrailAndTextNameTheLine)
{
    Reader r;
    EXPECT_EQ(r.Read("G1 X1 Y"), 1);
    // The trail runs from the outermost method to the one that failed.
    EXPECT_EQ(r.errors.GetTrailText(), "ReadLine < ReadY < ReadNumberValue");
    // Line indexes start at 0 and are shown from 1, so frame0Line 41 is printed as 42.
    EXPECT_EQ(r.errors.GetErrorText().toStdString(), "Unexpected end of line\n\nLine (42):\nG1 X1 Y");

    // X takes 1.2 and stops at the second point, which then fails as a character that starts no
    // word. The error therefore arises in ReadLine itself and the trail has one entry.
    EXPECT_EQ(r.Read("G1 X1.2.3"), 1);
    EXPECT_STREQ(r.errors.GetMessage(), "Unknown character '.'");
    EXPECT_EQ(r.errors.GetTrailText(), "ReadLine");
}

TEST(LineReader, LineLongerThanTheReaderReadsIsRefused)
{
    // 511 characters are read; one more would otherwise be cut off silently.
    std::string longest = "G1 X1 (" + std::string(503, 'c') + ")";
    // 7 characters before the filler, 503 of it and the closing bracket make 511, the longest line
    // accepted.
    ASSERT_EQ(longest.size(), 511u);
    Reader r;
    EXPECT_EQ(r.Read(longest), 0);
    EXPECT_EQ(r.block.X.value, 1);

    // Three characters more, 514 in all; cut at 511 it would look like a valid line that merely
    // lacks its Y5.
    std::string tooLong = "G1 X1 (" + std::string(503, 'c') + ") Y5";
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), "%s", tooLong.c_str());
    EXPECT_EQ(r.reader.ReadLine(buffer, -1, false), 1);
    EXPECT_STREQ(r.errors.GetMessage(), "Line too long (more than 511 characters)");
    EXPECT_TRUE(r.errors.GetErrorText().contains("Line (42):\nG1 X1 (ccc"));

    // The caller's full length counts even when its buffer holds only the start.
    char start[512];
    std::snprintf(start, sizeof(start), "%s", "G1 X1");
    EXPECT_EQ(r.reader.ReadLine(start, 700, false), 1);
    EXPECT_STREQ(r.errors.GetMessage(), "Line too long (more than 511 characters)");
}

// Program state is 0 before the start, 1 while running and 2 inside a script block; another value
// such as 3 is refused.
TEST(LineReader, ProgramStatePercentAndScripts)
{
    Reader r;
    *r.reader.programState = 0;
    EXPECT_EQ(r.Read("%"), 0);
    EXPECT_EQ(*r.reader.programState, 1);
    EXPECT_FALSE(r.block.programEnd);

    // The closing "%" of the main program ends it (not on the first line).
    EXPECT_EQ(r.Read("%"), 0);
    // The closing "%" is recorded as if M2 had been written, so the record ends the program the
    // same way.
    EXPECT_EQ(r.Summary(), "m2=2 end items=1");
    r.lineNumber = 0;
    EXPECT_EQ(r.Read("%"), 0);
    EXPECT_EQ(r.Summary(), "items=0");
    r.lineNumber = 5;
    // At a frame level above 0 a "%" leaves the program running, because only the main program's
    // sign may end it.
    int level = 1;
    r.reader.frameLevel = &level;
    EXPECT_EQ(r.Read("%"), 0);
    EXPECT_EQ(r.Summary(), "items=0");

    // Any other first character starts the program too.
    *r.reader.programState = 0;
    EXPECT_EQ(r.Read("G0"), 0);
    EXPECT_EQ(*r.reader.programState, 1);

    // A script block: "!{" enters it, its lines are script text, "!}" ends it.
    EXPECT_EQ(r.Read("!{ x=1"), 0);
    EXPECT_EQ(r.Summary(), "script[x=1] items=1");
    EXPECT_FALSE(r.block.scriptEnd);
    EXPECT_EQ(*r.reader.programState, 2);
    // Leading blanks are dropped and the rest is taken as it stands; "~" would be an invalid
    // character outside the block.
    EXPECT_EQ(r.Read("   G0 X1 ~ anything"), 0);
    EXPECT_EQ(r.Summary(), "script[G0 X1 ~ anything] items=1");
    // Inside a block "!" may only introduce the closing brace. The refusal leaves the state at 2,
    // so the "!}" below can still close the block.
    EXPECT_EQ(r.Read("!x"), 1);
    EXPECT_STREQ(r.errors.GetMessage(), "Unknown character 'x'");
    EXPECT_EQ(r.Read("!} (done)"), 0);
    EXPECT_TRUE(r.block.scriptEnd);
    EXPECT_EQ(*r.reader.programState, 1);
    EXPECT_EQ(r.Read("!}"), 1);
    EXPECT_STREQ(r.errors.GetMessage(), "Unexpected character '}'");

    *r.reader.programState = 3;
    EXPECT_EQ(r.Read("G0"), 1);
    EXPECT_STREQ(r.errors.GetMessage(), "Unexpected");
}

// Injected lines come from a script, so they may hold words but no "%", O-word or further script.
TEST(LineReader, InjectedLines)
{
    Reader r;
    EXPECT_EQ(r.Read("G0 X1", true), 0);
    EXPECT_TRUE(r.block.fromScript);
    const LineCase cases[] = {
        {"%", "Invalid character"},
        {"O100 sub", "O-word inside script is not allowed"},
        {"!x=1", "Script inside script is not allowed"},
    };
    for (const LineCase& c : cases)
    {
        EXPECT_EQ(r.Read(c.line, true), 1) << c.line;
        EXPECT_STREQ(r.errors.GetMessage(), c.expected);
    }
}

// With the option on, the slash is skipped and the line runs; with it off, the rest of the line
// becomes a comment and no word is recorded.
TEST(LineReader, OptionalBlockSlash)
{
    Reader r;
    r.reader.optionalBlock = true;
    EXPECT_EQ(r.Read("/G0 X1"), 0);
    EXPECT_EQ(r.Summary(), "g1=0 X1 items=2");
    r.reader.optionalBlock = false;
    EXPECT_EQ(r.Read("/G0 X1"), 0);
    EXPECT_EQ(r.Summary(), "comment[G0 X1] items=0");
}

TEST(LineReader, StrictNumbers)
{
    Reader r;
    // A 1 with 400 zeros exceeds the range of a double and becomes infinity, yet the line stays
    // below the length limit, so the number alone decides the result.
    const std::string huge = "X1" + std::string(400, '0');
    EXPECT_EQ(r.Read(huge), 0);
    EXPECT_TRUE(std::isinf(r.block.X.value));
    r.reader.strictNumbers = true;
    EXPECT_EQ(r.Read(huge), 1);
    EXPECT_STREQ(r.errors.GetMessage(), "Invalid number 'INF'");
    // A whole number that does not fit an int is refused, not converted.
    r.reader.strictNumbers = false;
    EXPECT_EQ(r.Read("N" + std::string(30, '9')), 1);
    EXPECT_STREQ(r.errors.GetMessage(), "Invalid number ");
}

TEST(LineReader, SkipTargetStopsReading)
{
    Reader r;
    Interpreter::TextCls target;
    target.Set("100", 3);
    r.reader.skipTarget = &target;
    // Read normally, G0 and G1 would clash in one group. Result 0 with an empty record shows that
    // the words were not even examined.
    EXPECT_EQ(r.Read("G0 X1 G1"), 0);
    EXPECT_EQ(r.Summary(), "items=0");
}

TEST(LineReader, PendingDialogIsShownBeforeTheFirstWord)
{
    struct Shown
    {
        int calls = 0;
        int result = 0;
    } shown;
    Reader r;
    // A lambda without captures converts to a plain function pointer, so the counter and the
    // answer travel through the user pointer.
    r.reader.showDialog = [](void* user) {
        auto* s = static_cast<Shown*>(user);
        s->calls++;
        return s->result;
    };
    r.reader.showDialogUser = &shown;

    *r.reader.pendingDialog = new Interpreter::DlgRequestCls();
    EXPECT_EQ(r.Read("N5 G0 X1"), 0);
    EXPECT_EQ(shown.calls, 1);
    // The reader empties the slot whether the dialog is accepted or not, so the next line does not
    // show the same request again.
    EXPECT_EQ(*r.reader.pendingDialog, nullptr);

    shown.result = 1;
    *r.reader.pendingDialog = new Interpreter::DlgRequestCls();
    // Result 2 sets a declined dialog apart from a line with an error, which gives 1.
    EXPECT_EQ(r.Read("G0 X1"), 2);
    EXPECT_EQ(shown.calls, 2);
    EXPECT_EQ(*r.reader.pendingDialog, nullptr);
}

TEST(LineReader, ProgramFromTheContainerLineByLine)
{
    // Each line is copied into the reader's 512-byte buffer with its full
    // length; the line whose words lie beyond the buffer is refused by number
    // instead of losing its Y word.
    const std::string path = TestSupport::FixturePath("interp", "linelist/program.nc").string();
    Interpreter::LineListCls program;
    ASSERT_GT(program.LoadFromPath(path.c_str()), 0);
    ASSERT_EQ(program.BuildIndex(), 8);

    Reader r;
    *r.reader.programState = 0;
    std::vector<std::string> results;
    for (int n = 0; n < program.GetLineCount(); ++n)
    {
        char buffer[Interpreter::kReaderBufferSize];
        // The returned length is that of the full line, even when the buffer holds only its start;
        // passing it on is what lets the reader notice the cut.
        const int length = program.GetLine(n, buffer);
        // Both numbers must follow the loop: the reader judges "%" by lineNumber, the error text
        // prints frame0Line.
        r.lineNumber = n;
        r.frame0Line = n;
        r.errors.Clear();
        const int result = r.reader.ReadLine(buffer, length, false);
        // The error text quotes the overlong line, so it is cut before "(c" to keep the filler out
        // of the expected value.
        results.push_back(result == 0 ? r.Summary() : r.errors.GetErrorText().upToFirstOccurrenceOf("(c", false, false).toStdString());
    }
    const std::vector<std::string> expected = {
        "items=0",
        "comment[square with a long comment line] items=0",
        "g2=210 g3=170 g4=900 items=3",
        "g1=0 N10 X0 Y0 items=4",
        "Line too long (more than 511 characters)\n\nLine (5):\nG1 X10 F600 ",
        "g1=10 X0 Y10 items=3",
        "m2=30 end items=1",
        "m2=2 end items=1",
    };
    // Comparing whole vectors also checks the number of lines, and that reading goes on normally
    // after the refused one.
    EXPECT_EQ(results, expected);
}
