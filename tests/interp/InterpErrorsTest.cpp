/*
 * Checks how ErrorLogCls collects an error on its way up a call chain: each level logs its name,
 * the first message stays, and the report joins that message with the text of the failing line.
 * The log writes its code into the BlockCls given to Initialise and takes the line text from
 * there, while the line number comes from a separate frame 0 line. Tests change both after
 * Initialise, and the changes still count in the report.
 */
#include <gtest/gtest.h>

#include <string>

#include "interp/BlockRecord.h"
#include "interp/InterpErrors.h"

using Interpreter::BlockCls;
using Interpreter::ErrorLogCls;

namespace
{

struct Instance
{
    // The constructor body runs after the member initialisers, so frame0Line already holds 9 here
    // although it is declared below.
    Instance() { errors.Initialise(&block, &frame0Line); }
    BlockCls block;
    ErrorLogCls errors;
    int frame0Line = 9;
    char line[64] = "G2 X10 Y5 R-1";
};

} // namespace

TEST(InterpErrors, CodeZeroWithoutPendingErrorChangesNothing)
{
    Instance in;
    // Code 0 with nothing pending is the plain success path, so even the true flag and a message
    // leave no trace.
    EXPECT_EQ(in.errors.LogError(0, "ExecLine", true, "ignored"), 0);
    EXPECT_EQ(in.errors.GetTrailCount(), 0);
    EXPECT_FALSE(in.errors.HasErrorMessage());
    EXPECT_EQ(in.block.errorCode, 0);
    EXPECT_EQ(in.errors.GetErrorText(), juce::String());
}

TEST(InterpErrors, TrailGrowsOneNamePerLevelAndKeepsTheFirstMessage)
{
    Instance in;
    in.block.lineText = in.line;
    EXPECT_EQ(in.errors.LogError(1, "Cmd_MoveArc", true, "Radius %s too small", "R-1"), 1);
    EXPECT_EQ(in.errors.LogError(1, "ExecCmd", false, nullptr), 1);
    EXPECT_EQ(in.errors.LogError(1, "ExecLine", false, nullptr), 1);
    // A callback refusal passed on: the message and the line stay.
    EXPECT_EQ(in.errors.LogError(2, "MotionCmd_Process", false, nullptr), 2);
    // Code 0 while an error is pending adds "LogError".
    EXPECT_EQ(in.errors.LogError(0, "ProcessLine", false, "not used"), 0);
    // The trail runs from the newest name to the oldest, so the place where the error began stands
    // last.
    EXPECT_EQ(in.errors.GetTrailText(), "LogError < MotionCmd_Process < ExecLine < ExecCmd < Cmd_MoveArc");
    // The last code that is not 0 wins: 2 replaced 1, and the later call with code 0 did not reset
    // it.
    EXPECT_EQ(in.block.errorCode, 2);
    EXPECT_STREQ(in.errors.GetMessage(), "Radius R-1 too small");
    // The line with index 9 is line 10 for the operator.
    EXPECT_EQ(in.errors.GetErrorText().toStdString(), "Radius R-1 too small\n\nLine (10):\nG2 X10 Y5 R-1");

    in.errors.Clear();
    EXPECT_EQ(in.errors.GetTrailCount(), 0);
    EXPECT_EQ(in.errors.GetErrorLineIndex(), -1);
    EXPECT_FALSE(in.errors.HasErrorMessage());
}

TEST(InterpErrors, LineOfFrameZeroWithTheFailingSubprogramLine)
{
    Instance in;
    in.frame0Line = 3;   // the main program's line that called the subprogram
    char subLine[] = "G1 X1 Q7";
    in.block.lineText = subLine;
    in.errors.LogError(1, "ExecLine", true, "'%s' word without command that uses it", "Q");
    EXPECT_EQ(in.errors.GetErrorText().toStdString(),
              "'Q' word without command that uses it\n\nLine (4):\nG1 X1 Q7");
    // The line has 8 characters and the buffer 8 bytes, so 7 characters and the terminator fit and
    // the final 7 is cut off.
    char buffer[8];
    int number = 0;
    in.errors.GetErrorLine(buffer, sizeof(buffer), &number);
    EXPECT_STREQ(buffer, "G1 X1 Q");
    EXPECT_EQ(number, 4);
}

TEST(InterpErrors, LimitsOfNamesMessagesAndLines)
{
    Instance in;
    const std::string longLine(700, 'L');
    // lineText is a plain char pointer, so longLine must stay alive and unchanged while the log
    // reads it.
    in.block.lineText = const_cast<char*>(longLine.c_str());
    const std::string message(600, 'm');
    const std::string name(100, 'n');
    in.errors.LogError(1, name.c_str(), true, "%s", message.c_str());
    EXPECT_EQ(std::string(in.errors.GetMessage()), message.substr(0, 510));
    EXPECT_EQ(in.errors.GetTrailText(), name.substr(0, 79));
    char buffer[1024];
    int number = 0;
    in.errors.GetErrorLine(buffer, sizeof(buffer), &number);
    EXPECT_EQ(std::string(buffer), longLine.substr(0, 511));
}

TEST(InterpErrors, MessageWithoutLineAndSetError)
{
    Instance in;
    in.errors.LogError(1, "run", false, "Unknown error!");
    EXPECT_EQ(in.errors.GetErrorText().toStdString(), "Unknown error!");

    in.errors.Clear();
    // Set back by hand, so the 1 expected below can only come from SetError.
    in.block.errorCode = 0;
    in.block.lineText = in.line;
    in.errors.SetError("Polar angle is required if at origin");
    EXPECT_EQ(in.block.errorCode, 1);
    EXPECT_EQ(in.errors.GetTrailCount(), 0);
    EXPECT_EQ(in.errors.GetErrorText().toStdString(),
              "Polar angle is required if at origin\n\nLine (10):\nG2 X10 Y5 R-1");

    // A code without message: nothing to show, the runner substitutes its own.
    in.errors.Clear();
    in.errors.LogError(1, "ExecLine", true, nullptr);
    EXPECT_EQ(in.errors.GetErrorText(), juce::String());
}
