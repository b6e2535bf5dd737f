// Comment commands: the Comment records of the motion stream, the parameter
// commands "array," and "arrchr,", the file names of the log and probe
// commands, and the exec whitelist.

#include <cmath>

#include "FlowTestSupport.h"
#include "interp/ExecWhitelist.h"

using namespace Interpreter;

namespace
{
class CommentCmdTest : public RunTestBase
{
protected:
    // Picks the Comment records from the stream in the order they were sent.
    std::vector<MotionCmd::Data> Comments(FlowRun& run)
    {
        std::vector<MotionCmd::Data> out;
        for (const MotionCmd::Data& r : run.collector.records)
            if (r.type == MotionCmd::Comment)
                out.push_back(r);
        return out;
    }
};
} // namespace

TEST_F(CommentCmdTest, CommandWordsBecomeCommentRecords)
{
    struct Case
    {
        const char* line;
        int subCommand;   // 0: a plain remark
        const char* text;
    };
    // Letter case of the command word does not count, but the text after the comma is kept as it
    // stands, with its leading blank. In print, #1 is replaced by its value with three decimals,
    // so 3 becomes 3.000. Text after logclose is dropped.
    const Case cases[] = {
        {"(MSG,Tool change)", MotionCmd::CommentMsg, "Tool change"},
        {"(msg, Tool change)", MotionCmd::CommentMsg, " Tool change"},
        {"(msgdlg,Title|Text)", MotionCmd::CommentMsgDlg, "Title|Text"},
        {"(print,x=#1)", MotionCmd::CommentPrint, "x=3.000"},
        {"(log,line)", MotionCmd::CommentLog, "line"},
        {"(logopen,/tmp/brev-run.log)", MotionCmd::CommentLogOpen, "/tmp/brev-run.log"},
        {"(logappend,run.log)", MotionCmd::CommentLogAppend, "run.log"},
        {"(logclose now)", MotionCmd::CommentLogClose, ""},
        {"(probeopen,points.txt)", MotionCmd::CommentProbeOpen, "points.txt"},
        {"(probeclose)", MotionCmd::CommentProbeClose, ""},
        {"(exec,/usr/bin/tool a b)", MotionCmd::CommentExec, "/usr/bin/tool a b"},
        {"(execwait,tool)", MotionCmd::CommentExecWait, "tool"},
        {"(a remark)", 0, nullptr},
        {"G0 X1 ;msg,hello", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new run per case keeps records and parameters of one line out of the next.
        FlowRun run;
        ASSERT_EQ(-1, run.Run(std::string("#1=3\n") + c.line + "\nM2\n")) << run.Error();
        const std::vector<MotionCmd::Data> got = Comments(run);
        if (c.subCommand == 0) {
            // A plain remark sends nothing, and neither does a command word behind a semicolon:
            // commands count in brackets.
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(c.subCommand, got[0].comment.subCommand);
        EXPECT_STREQ(c.text, got[0].comment.text);
        EXPECT_EQ(1, got[0].lineIndex);
    }
}

TEST_F(CommentCmdTest, CommandsOffStillSetParameters)
{
    FlowRun run;
    // Option kind 3 holds back the Comment records. The array command still has to write its
    // parameters, because later lines of the program may read them.
    ASSERT_EQ(-1, run.Run("(print,x)\n(array,10,1)\nM2\n", 3)) << run.Error();
    EXPECT_TRUE(Comments(run).empty());
    EXPECT_EQ(1.0, run.Num(10));
    EXPECT_EQ(1.0, run.Num(11));
}

// Both commands write the number of values to the start parameter and the values to those that
// follow it.
TEST_F(CommentCmdTest, ArrayAndCharacterCommands)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run("(array,100,5,6,7)\n(array,0,1,2)\n(array,-5,9)\n"
                          "(arrchr,200,AB)\n(arrchr,300,)\n(array,20,7.9,x)\nM2\n"))
        << run.Error();
    // For (array,100,5,6,7) the count 3 goes to #100 and 5, 6 and 7 go to #101 to #103.
    EXPECT_EQ(3.0, run.Num(100));
    EXPECT_EQ(5.0, run.Num(101));
    EXPECT_EQ(6.0, run.Num(102));
    EXPECT_EQ(7.0, run.Num(103));
    // A start index of 0 or below writes nothing and is no error. Had (array,0,1,2) been carried
    // out, #1 and #2 would now hold 1 and 2.
    EXPECT_EQ(0.0, run.Num(1));
    EXPECT_EQ(0.0, run.Num(2));
    // arrchr stores character codes, so AB gives the count 2, then 65 and 66. An empty text still
    // writes its count of 0.
    EXPECT_EQ(2.0, run.Num(200));
    EXPECT_EQ(65.0, run.Num(201));
    EXPECT_EQ(66.0, run.Num(202));
    EXPECT_EQ(0.0, run.Num(300));
    EXPECT_EQ(2.0, run.Num(20));
    EXPECT_EQ(7.0, run.Num(21));   // fractions are cut
    EXPECT_EQ(0.0, run.Num(22));   // no number reads 0
}

// A list that runs past #5000 is cut there without an error, and the count tells how many values
// were really stored.
TEST_F(CommentCmdTest, ArrayStopsAtTheLastParameter)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run("(array,4999,1,2)\nM2\n")) << run.Error();
    // Two values from #4999 would need #5001, so one is stored and the count is 1, not 2.
    EXPECT_EQ(1.0, run.Num(4999));
    EXPECT_EQ(1.0, run.Num(5000));
    FlowRun chars;
    ASSERT_EQ(-1, chars.Run("(arrchr,4998,XYZ)\nM2\n")) << chars.Error();
    // From #4998 there is room for X (88) and Y (89). Z is dropped and the count is 2.
    EXPECT_EQ(2.0, chars.Num(4998));
    EXPECT_EQ(88.0, chars.Num(4999));
    EXPECT_EQ(89.0, chars.Num(5000));
}

TEST_F(CommentCmdTest, LogAndProbeFilesNeedAFileName)
{
    // A real folder is needed, because the check asks the file system whether the name is a
    // folder.
    TestSupport::TempDir dir("brev-comments");
    const std::string folder = dir.path.string();
    // Blanks alone count as no name, and a folder is refused with or without a closing slash.
    const std::string cases[] = {
        "(logopen,)", "(logopen,   )", "(logappend," + folder + ")", "(probeopen," + folder + "/)",
        "(probeopen,.)",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        FlowRun run;
        EXPECT_EQ(1, run.Run(c + "\nM2\n"));
        // The name is checked before the record is sent, so the receiver is not asked to open a
        // bad file.
        EXPECT_TRUE(Comments(run).empty());
        const std::string message = run.Error();
        EXPECT_TRUE(message == "File name is missing" || message.find("is a folder") != std::string::npos) << message;
    }
    std::string reason;
    // The file need not exist yet: nothing here creates probe.txt.
    EXPECT_TRUE(IsUsableCommentFileName(folder + "/probe.txt", &reason));
    EXPECT_FALSE(IsUsableCommentFileName("", &reason));
    EXPECT_EQ("File name is missing", reason);
}

TEST_F(CommentCmdTest, DialogFormsAtExecutionAreUnexpected)
{
    // No program runs here. The line is filled by hand and given straight to ExecComment, so the
    // dialog forms reach execution without passing through a program run.
    InterpCls interp;
    interp.Setup(nullptr, nullptr, nullptr);
    for (const char* text : {"name,Title", "DLG,Depth"}) {
        // Both texts share one interp, so the log and the line are emptied first; otherwise the
        // second check could find the message of the first.
        interp.errorLog.Clear();
        interp.line.Clear();
        interp.line.comment.Set(text, (int)std::strlen(text));
        interp.line.commentClosed = true;
        bool handled = false;
        EXPECT_EQ(1, interp.exec.ExecComment(&handled));
        EXPECT_EQ("Unexpected", ErrorMessage(interp.GetErrorText()));
    }
}

TEST_F(CommentCmdTest, DialogFormAfterAWordEndsTheLineAtExecution)
{
    for (const char* program : {"G0 X1 (name,late)\nM30\n", "G0 X1 (dlg,Depth,2)\nM30\n"}) {
        SCOPED_TRACE(program);
        FlowRun run;
        EXPECT_EQ(1, run.Run(program));
        EXPECT_EQ("Unexpected", run.Error());
        // The message counts lines from 1, unlike lineIndex, which starts at 0. The failed line is
        // the first of the program.
        EXPECT_NE(std::string::npos, run.interp->GetErrorText().toStdString().find("Line (1)"));
        // The refused dialog must not stay behind as an open request.
        EXPECT_EQ(nullptr, run.interp->state.dialogRequest);
    }
}

TEST_F(CommentCmdTest, RefusingCallbackEndsTheLine)
{
    FlowRun run;
    // Prepare is kept apart from Run so that the collector can be set to refuse before the first
    // record arrives.
    run.Prepare("(msg,hello)\nM2\n");
    run.collector.refuse = true;
    // A refusal gives 2 and not the 1 of a program error, so the caller can tell the two apart.
    EXPECT_EQ(2, run.Run());
}

TEST_F(CommentCmdTest, ExecWhitelistMatchesWholeEntries)
{
    struct Case
    {
        const char* whitelist;
        const char* program;
        bool allowed;
    };
    // An entry has to equal either the whole program text or the file name at its end, with letter
    // case. The bare entry tool therefore fits in any folder, while /usr/bin/tool does not fit
    // /tmp/tool. Blanks, tabs, line ends, commas and semicolons part the entries, and empty
    // entries match nothing.
    const Case cases[] = {
        {"tool", "/usr/bin/tool", true},
        {"mytool", "/usr/bin/tool", false},      // part of a longer entry
        {"tool", "/usr/bin/toolkit", false},     // entry part of the name
        {"a;tool,b", "tool", true},
        {"a; b ,\ttool\n", "/opt/tool", true},
        {"a b c", "/bin/b", true},
        {"/usr/bin/tool", "/usr/bin/tool", true}, // the whole program text
        {"/usr/bin/tool", "/tmp/tool", false},
        {"Tool", "/usr/bin/tool", false},         // letter case counts
        {"tool", "", false},
        {"tool", "/usr/bin/", false},             // empty file name
        {"", "tool", false},
        {";;,", "tool", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.whitelist) + " / " + c.program);
        EXPECT_EQ(c.allowed, IsExecAllowed(std::string(c.whitelist), c.program));
        // The overload for wide strings has to give the same answer as the one for narrow strings.
        const juce::String wide(c.whitelist);
        EXPECT_EQ(c.allowed, IsExecAllowed(std::wstring(wide.toWideCharPointer()), c.program));
    }
    // Quotes hold a b together as one token and are removed; the line end is dropped like a blank.
    const std::vector<std::string> tokens = SplitExecCommandLine("  /usr/bin/tool \"a b\"\tc\r\n");
    ASSERT_EQ(3u, tokens.size());
    EXPECT_EQ("/usr/bin/tool", tokens[0]);
    EXPECT_EQ("a b", tokens[1]);
    EXPECT_EQ("c", tokens[2]);
    // Text of blanks alone gives an empty list, so a caller must check before reading the first
    // token.
    EXPECT_TRUE(SplitExecCommandLine(" \t").empty());
}
