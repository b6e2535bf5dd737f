/*
 * Feeds single program lines to a line reader and checks what it leaves behind: the O-word with
 * its label and arguments, the comment text, a pending dialog, script text, or an error message.
 * The table tests pass each row to ExpectRead, which reads the line through the rig and compares
 * either the error or a one-line summary of the block. A reader keeps state from one read to the
 * next, such as the pending dialog, the label being skipped to and an open script block. The reads
 * within a test therefore depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "interp/InterpState.h"
#include "interp/LineReader.h"
#include "interp/SystemParams.h"

#include "ReaderTestSupport.h"

using namespace Interpreter;

namespace
{

// Hands the reader pointers to its own members, so it has to stay in place while the reader is
// used; the rig's deleted copying ensures that.
struct OReader : ReaderRig
{
    // The label a skip is looking for. The reader holds a pointer to it, so a test changes the
    // target with Set between reads.
    TextCls skip;
    int lineNumber = 4;
    int dialogsShown = 0;
    int shownFields = 0;
    std::string shownTitle;

    OReader()
    {
        reader.lineNumber = &lineNumber;
        reader.skipTarget = &skip;
        reader.showDialogUser = this;
        // A lambda without captures converts to a plain function pointer, so the object travels
        // through user. Title and field count are taken here because the request is gone from the
        // state once the read returns.
        reader.showDialog = [](void* user) {
            auto* self = static_cast<OReader*>(user);
            self->dialogsShown++;
            self->shownTitle = self->state.dialogRequest->title.Text();
            self->shownFields = self->state.dialogRequest->FieldCount();
            return 0;
        };
    }

    // Writes the block as kind, label, value, parameters and comment, leaving out what is absent:
    // "O100 call [1] [2+3] [#5]" gives "O6[100] #1=1 #2=5 #3=4.5" when #5 is 4.5.
    std::string Summary()
    {
        std::string s;
        char text[128];
        if (block.oWordKind != 0)
        {
            std::snprintf(text, sizeof(text), "O%d[%s]", block.oWordKind, block.oWordName.Text());
            s += text;
            // NaN stands for no value, so a condition that came out false still shows as "=0".
            if (!std::isnan(block.oWordValue))
            {
                std::snprintf(text, sizeof(text), "=%g", block.oWordValue);
                s += text;
            }
        }
        for (int i = 1; i <= 31; ++i)
        {
            const double v = block.paramSets.Get(i);
            if (!std::isnan(v))
            {
                std::snprintf(text, sizeof(text), " #%d=%g", i, v);
                s += text;
            }
        }
        // The space goes in even when nothing precedes it, which is why expected texts for
        // comment-only lines begin with one.
        if (block.comment.IsNotEmpty())
            s += std::string(" (") + block.comment.Text() + ")";
        return s;
    }
};

struct Case
{
    const char* line;
    const char* expected;   // summary, or the error message when error is set
    bool error;
};

// Reads the case's line and compares the summary or the error message.
void ExpectRead(OReader& r, const Case& c)
{
    // On an expected error only the message is compared; the block may hold what was read before
    // the failure.
    const int result = r.Read(c.line);
    if (c.error)
    {
        EXPECT_NE(result, 0) << c.line;
        EXPECT_STREQ(r.errors.GetMessage(), c.expected) << c.line;
    }
    else
    {
        EXPECT_EQ(result, 0) << c.line << ": " << r.errors.GetMessage();
        EXPECT_EQ(r.Summary(), c.expected) << c.line;
    }
}

} // namespace

TEST(ReaderOWords, OWordTable)
{
    OReader r;
    // These two values feed the table: "O<pt#1>" becomes pt7, [#1*2] gives 14, [#1 lt 10] gives 1
    // and [#1 gt 10] gives 0.
    r.state.numbered[1] = 7;
    r.state.numbered[5] = 4.5;
    // Labels of sub, return, endsub and call stay plain, while those of conditions and loops carry
    // a "#" prefix. An argument that yields no value ends the call's list: as the last one it is
    // accepted, but a further [3] behind it is refused.
    const Case cases[] = {
        {"O100 sub", "O1[100]", false},
        {"O0100 sub", "O1[100]", false},
        {"o<Probe Tool> SUB", "O1[Probe Tool]", false},
        {"O<pt#1> sub", "O1[pt7]", false},
        {"O100 return", "O2[100]", false},
        {"O100 return [5]", "O2[100]=5", false},
        {"O100 endsub [#1*2]", "O3[100]=14", false},
        {"O100", "O4[100]", false},
        {"O100 (note)", "O4[100] (note)", false},
        {"O100 call [1] [2+3] [#5]", "O6[100] #1=1 #2=5 #3=4.5", false},
        {"O100 call [1] (two follows) [2]", "O6[100] #1=1 #2=2 (two follows)", false},
        {"O100 call [1] ; rest", "O6[100] #1=1 ( rest)", false},
        {"O100 call [1] [#<_probe_x>]", "O6[100] #1=1", false},
        {"O100 call [1] [#<_probe_x>] [3]", "Only comment allowed after O-word", true},
        {"O100 while [#1 lt 10]", "O13[#100]=1", false},
        {"O100 if [#1 gt 10]", "O8[#100]=0", false},
        {"O100 elseif [1]", "O9[#100]=1", false},
        {"O100 else", "O10[#100]", false},
        {"O100 endif", "O11[#100]", false},
        {"O100 do", "O12[#100]", false},
        {"O100 endwhile", "O14[#100]", false},
        {"O100 repeat [3]", "O15[#100]=3", false},
        {"O100 endrepeat", "O16[#100]", false},
        {"O100 break", "O17[#100]", false},
        {"O100 continue", "O18[#100]", false},
        {"O100 while", "Expected expression", true},
        {"O100 G0", "Unknown O-word 'G'", true},
        {"O100 call x", "Unknown character 'x'", true},
        {"O100 sub G0", "Only comment allowed after O-word", true},
        {"G0 O100", "O should be first word in line", true},
    };
    // One reader serves the whole table, so a value left over from the previous line would show up
    // in the next summary.
    for (const Case& c : cases)
        ExpectRead(r, c);

    // Thirty arguments are read; a thirty-first is left for the line to refuse.
    std::string call = "O1 call";
    for (int i = 1; i <= 31; ++i)
        call += " [" + std::to_string(i) + "]";
    EXPECT_NE(r.Read(call), 0);
    EXPECT_STREQ(r.errors.GetMessage(), "Only comment allowed after O-word");
    // The thirty arguments read before the refusal remain in the block.
    EXPECT_EQ(r.block.paramSets.Count(), 30);
}

TEST(ReaderOWords, LabelsPerFrameAndWhileSkipping)
{
    OReader r;
    r.state.frameIndex = 2;
    // The frame's name goes before the "#", so O100 inside sub1 is a different label from O100
    // elsewhere.
    r.state.frames[2].frameName.Set("sub1", 4);
    ASSERT_EQ(r.Read("O100 if [1]"), 0);
    EXPECT_EQ(r.Summary(), "O8[sub1#100]=1");
    ASSERT_EQ(r.Read("O100 sub"), 0);
    EXPECT_EQ(r.Summary(), "O1[100]") << "definitions keep the plain label";

    // Passing a definition (level -1): the label only, nothing after it read.
    r.state.frameIndex = -1;
    r.skip.Set("200", 3);
    // Evaluating #<nothing> would fail, so a read that succeeds proves the condition was left
    // alone. The label prefix now comes from the skip target, not from a frame.
    ASSERT_EQ(r.Read("O100 while [#<nothing>]"), 0) << r.errors.GetMessage();
    EXPECT_EQ(r.Summary(), "O13[200#100]");

    // Skipping to another label: conditions are not evaluated.
    r.state.frameIndex = 0;
    // The "#" belongs to the target: frame 0 has no name here, so the label of O300 is built as
    // "#300".
    r.skip.Set("#300", 4);
    ASSERT_EQ(r.Read("O100 if [#<nothing>]"), 0) << r.errors.GetMessage();
    ASSERT_EQ(r.Read("O100 call [#<nothing>]"), 0);
    EXPECT_EQ(r.block.oWordKind, 0) << "a call is dropped while skipping";
    // The label matches the target, so the condition is evaluated and its undefined parameter
    // makes the read fail.
    ASSERT_NE(r.Read("O300 if [#<nothing>]"), 0) << "the target itself is read";
}

TEST(ReaderOWords, Comments)
{
    OReader r;
    r.state.numbered[1] = 2;
    // The number after the comma in a comment sets the decimals: #<n,0> turns 2.6 into 3 and
    // #<p,2> turns 1.23456 into 1.23. Without it three are used, giving 1.235.
    r.state.frames[0].localParams.SetNamedParam("n", 0, 0, 2.6);
    r.state.frames[0].localParams.SetNamedParam("p", 0, 0, 1.23456);
    const Case cases[] = {
        {"(a (nested) comment)", " (a (nested) comment)", false},
        {"(x=#1)", " (x=2.000)", false},
        {"(#<n,0>)", " (3)", false},
        {"(#<p,2> mm)", " (1.23 mm)", false},
        {"(#<p>)", " (1.235)", false},
        {"(#<undefined>)", " (######)", false},
        {"; text", " ( text)", false},
        {"// text", " ( text)", false},
        {"G0 ; x", " ( x)", false},
        {"(one) (two)", "Multiple comments in one line", true},
        {"(open", "Unclosed comment", true},
        {"(name,x", "Unclosed comment", true},
        // After a word a dialog form is a plain comment (execution refuses it).
        {"G0 X1 (name,late)", " (name,late)", false},
        {"G0 X1 (DLG,Depth,2)", " (DLG,Depth,2)", false},
        {"#1=5 (name,late)", " #1=5 (name,late)", false},
        // A plain comment is free text: a "#" that starts no parameter is kept.
        {"(g#)", " (g#)", false},
        {"(a#b)", " (a#b)", false},
        {"(pass #1 of #)", " (pass 2.000 of #)", false},
        {"(#[1+)", " (#[1+)", false},
        // Comment commands still need their values.
        {"(print,#)", "Invalid number ", true},
        {"( msg,a#b)", "Unknown function 'b'", true},
    };
    for (const Case& c : cases)
    {
        ExpectRead(r, c);
        // Checked after failed reads too: neither an unclosed "(name,x" nor a dialog form behind a
        // word may start a dialog.
        EXPECT_EQ(r.state.dialogRequest, nullptr) << c.line;
        EXPECT_FALSE(r.block.dialogLine) << c.line;
    }

    // A comment is cut at its buffer, never written past it.
    std::string lengthy = "(" + std::string(400, 'c');
    // Each " #1" grows from 3 characters to the 6 of " 2.000", so the text would reach 400 + 25 *
    // 6 = 550 characters.
    for (int i = 0; i < 25; ++i)
        lengthy += " #1";
    lengthy += ")";
    // The line itself stays below the limit, so the cut can only come from the expanded values.
    ASSERT_LT(lengthy.size(), 511u);
    ASSERT_EQ(r.Read(lengthy), 0) << r.errors.GetMessage();
    EXPECT_EQ(r.block.comment.Length(), 511);
}

TEST(ReaderOWords, DialogDefinitions)
{
    OReader r;
    ASSERT_EQ(r.Read("(name,Setup Page)"), 0) << r.errors.GetMessage();
    EXPECT_TRUE(r.block.dialogLine);
    EXPECT_TRUE(r.block.comment.IsEmpty());
    ASSERT_NE(r.state.dialogRequest, nullptr);
    EXPECT_STREQ(r.state.dialogRequest->title.Text(), "Setup Page");

    ASSERT_EQ(r.Read("(dlg,Width 1,2,10,0,100)"), 0) << r.errors.GetMessage();
    EXPECT_TRUE(r.block.dialogLine);
    ASSERT_EQ(r.Read("(DLG,Depth,,1.6,,-5)"), 0) << r.errors.GetMessage();
    // The lone 3 lands in the decimals, replacing the 2 given before; default and limits keep
    // their earlier values.
    ASSERT_EQ(r.Read("(dlg,width 1,,,3)"), 0) << "a label found again without regard to case";
    EXPECT_EQ(r.dialogsShown, 0) << "definitions alone on their lines collect first";
    ASSERT_EQ(r.state.dialogRequest->FieldCount(), 2);

    DlgFieldRec* width = r.state.dialogRequest->FindField("Width 1");
    ASSERT_NE(width, nullptr);
    // The parameter name joins title and label with a hyphen after a leading underscore, in lower
    // case and with spaces turned into underscores.
    EXPECT_STREQ(width->paramName, "_setup_page-width_1");
    EXPECT_EQ(width->decimals, 3) << "empty fields are skipped: 3 is the second field";
    EXPECT_EQ(width->defaultValue, 10);
    EXPECT_EQ(width->minimum, 0);
    EXPECT_EQ(width->maximum, 100);
    DlgFieldRec* depth = r.state.dialogRequest->FindField("depth");
    ASSERT_NE(depth, nullptr);
    EXPECT_STREQ(depth->paramName, "_setup_page-depth");
    EXPECT_EQ(depth->decimals, 2) << "1.6 rounded";
    EXPECT_EQ(depth->defaultValue, -5);
    // Depth was given no minimum, so this is the value a field starts with.
    EXPECT_EQ(depth->minimum, -100000);

    // The first line that is no definition shows the dialog and clears the request, so width and
    // depth must be examined before this read.
    ASSERT_EQ(r.Read("G0"), 0);
    EXPECT_EQ(r.dialogsShown, 1);
    EXPECT_EQ(r.shownTitle, "Setup Page");
    EXPECT_EQ(r.shownFields, 2);
    EXPECT_EQ(r.state.dialogRequest, nullptr);

    // Without a pending dialog a field definition is ignored; a new name
    // discards the old dialog unseen.
    ASSERT_EQ(r.Read("(dlg,Lost,1)"), 0);
    EXPECT_FALSE(r.block.dialogLine);
    ASSERT_EQ(r.Read("(name,First)"), 0);
    // The title ends at the next comma; "extra" is not part of it.
    ASSERT_EQ(r.Read("(name,Second,extra)"), 0);
    EXPECT_STREQ(r.state.dialogRequest->title.Text(), "Second");
    EXPECT_EQ(r.dialogsShown, 1);
    ASSERT_EQ(r.Read("(plain)"), 0);
    EXPECT_EQ(r.dialogsShown, 2) << "a plain comment shows the pending dialog";
    EXPECT_EQ(r.Summary(), " (plain)");

    // A line number may stand before a definition.
    ASSERT_EQ(r.Read("N10 (name,Numbered)"), 0) << r.errors.GetMessage();
    EXPECT_TRUE(r.block.dialogLine);
    ASSERT_NE(r.state.dialogRequest, nullptr);
    EXPECT_STREQ(r.state.dialogRequest->title.Text(), "Numbered");
}

// The request lists its fields in the order the program names them; a label
// named again keeps its place.
TEST(ReaderOWords, DialogFieldsKeepTheProgramsOrder)
{
    OReader r;
    for (const char* line : {"(name,Pocket)", "(dlg,Width,1,40)", "(dlg,Depth,1,5)", "(dlg,Corner,1,2)",
                             "(dlg,DEPTH,1,6)"})
        ASSERT_EQ(r.Read(line), 0) << line << ": " << r.errors.GetMessage();
    ASSERT_NE(r.state.dialogRequest, nullptr);
    std::vector<std::string> labels;
    ListNodeRec* node = r.state.dialogRequest->FirstField();
    // NextField moves node on as it returns a field, and null ends the loop.
    while (DlgFieldRec* f = DlgRequestCls::NextField(node))
        labels.push_back(f->label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Width", "Depth", "Corner"}));
    // The second definition changed the default from 5 to 6 in the existing field, whose label
    // keeps its first spelling.
    EXPECT_EQ(r.state.dialogRequest->FindField("depth")->defaultValue, 6);
}

TEST(ReaderOWords, ScriptLines)
{
    OReader r;
    ASSERT_EQ(r.Read("! print(1)"), 0);
    EXPECT_STREQ(r.block.scriptText.Text(), "print(1)");
    EXPECT_TRUE(r.block.scriptEnd);
    // Opens a block that stays open across reads, which the next line relies on to be taken as
    // script.
    ASSERT_EQ(r.Read("!{ x=1"), 0);
    EXPECT_STREQ(r.block.scriptText.Text(), "x=1");
    EXPECT_FALSE(r.block.scriptEnd);
    ASSERT_EQ(r.Read("   O100 = 2"), 0) << "inside a block an O is script text";
    EXPECT_STREQ(r.block.scriptText.Text(), "O100 = 2");
    ASSERT_EQ(r.Read("!}"), 0);
    EXPECT_TRUE(r.block.scriptEnd);
    EXPECT_TRUE(r.block.scriptText.IsEmpty());
    // Back to the value the rig started with, so following lines are read as program text again.
    EXPECT_EQ(r.state.readerState, 1);
}
