// gcode-trace and gcode-preview as a user calls them on a program that cannot
// be loaded whole, or on what is no file at all: they name the reason the
// load gave, not an empty program; and the extents gcode-preview prints.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GcodeRunCall.h"
#include "NotAFileSupport.h"
#include "TestSupport.h"
#include "interp/LineList.h"

namespace
{
using GcodeRunCall::Output;
using GcodeRunCall::ToolFolder;

struct BadProgram
{
    const char* name;
    std::string text;
};

const std::vector<BadProgram>& BadPrograms()
{
    static const std::vector<BadProgram> cases = {
        {"zero.nc", std::string("G0 X1\nG0 X\0" "2\nM2\n", 16)},
        {"long.nc", "G0 X1\n(" + std::string(Interpreter::kLineListMaxLine + 1, 'X') + ")\nM2\n"},
    };
    return cases;
}

// What the load itself reports for the file.
std::string LoadError(const std::string& path)
{
    Interpreter::LineListCls list;
    EXPECT_GE(list.LoadFromPath(path.c_str()), 0);
    return list.GetLoadError();
}
} // namespace

TEST(ProgramToolsLoad, TraceNamesTheReason)
{
    ToolFolder tool(GCODE_TRACE_PATH, "brev-trace-load");
    for (const BadProgram& c : BadPrograms()) {
        SCOPED_TRACE(c.name);
        const std::string path = tool.Program(c.name, c.text);
        const std::string reason = LoadError(path);
        ASSERT_FALSE(reason.empty());
        const Output o = tool.Call(path);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_TRUE(o.out.empty());
        EXPECT_EQ(o.err, reason + "\n");
    }
    const Output empty = tool.Call(tool.Program("empty.nc", ""));
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, "Program is empty\n");
}

TEST(ProgramToolsLoad, PreviewNamesTheReason)
{
    ToolFolder tool(GCODE_PREVIEW_PATH, "brev-preview-load");
    for (const BadProgram& c : BadPrograms()) {
        SCOPED_TRACE(c.name);
        const std::string path = tool.Program(c.name, c.text);
        const std::string reason = LoadError(path);
        ASSERT_FALSE(reason.empty());
        const Output o = tool.Call(path);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.out, (std::vector<std::string>{"state 2", "error " + reason}));
    }
}

// A path that names no regular file is refused unopened: the load answers -1
// at once with a reason that names the path and what it is, and the
// container keeps what it held; the tools end at once with that reason.
TEST(ProgramToolsLoad, WhatIsNoRegularFileIsRefusedUnopened)
{
    NotAFileSupport::NotAFiles paths(".nc");
    ASSERT_TRUE(paths.Complete());
    {
        TestSupport::Watchdog watchdog("loading what is no regular file", 60);
        for (const NotAFileSupport::Case& c : paths.cases) {
            SCOPED_TRACE(c.what);
            Interpreter::LineListCls list;
            ASSERT_EQ(list.LoadFromMemory("G0 X1\n", 6), 6);
            EXPECT_EQ(list.LoadFromPath(c.path.c_str()), -1);
            EXPECT_EQ(list.GetLoadError(), c.path + ": " + c.reason);
            EXPECT_EQ(list.LoadFromPath(juce::String::fromUTF8(c.path.c_str())), -1);
            EXPECT_EQ(list.GetLoadError(), c.path + ": " + c.reason);
            EXPECT_EQ(list.GetTotalLength(), 6);
            EXPECT_EQ(Interpreter::OpenFileRead(juce::String::fromUTF8(c.path.c_str()).toWideCharPointer()), nullptr);
        }
    }
    const ToolFolder trace(GCODE_TRACE_PATH, "brev-trace-load");
    const ToolFolder preview(GCODE_PREVIEW_PATH, "brev-preview-load");
    for (const NotAFileSupport::Case& c : paths.cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = c.path + ": " + c.reason;
        const Output traced = trace.Call("'" + c.path + "'", NotAFileSupport::Deadline());
        EXPECT_EQ(traced.exitCode, 1);
        EXPECT_TRUE(traced.out.empty());
        EXPECT_EQ(traced.err, reason + "\n");
        const Output previewed = preview.Call("'" + c.path + "'", NotAFileSupport::Deadline());
        EXPECT_EQ(previewed.exitCode, 1);
        EXPECT_EQ(previewed.out, (std::vector<std::string>{"state 2", "error " + reason}));
    }
}

// The feed extents of a contour cut after a rapid, without a plunge, start
// where the cut starts: at the rapid's end.
TEST(ProgramToolsLoad, PreviewFeedExtentsStartAtTheCut)
{
    ToolFolder tool(GCODE_PREVIEW_PATH, "brev-preview-extents");
    const Output o = tool.Call(
        tool.Program("cut.nc", "G21 G90 G0 X10 Y-5 Z-1\nG1 X50 Y20 F1000\nG1 X30 Y20 Z0\nM30\n"));
    EXPECT_EQ(o.exitCode, 0);
    ASSERT_GE(o.out.size(), 9u);
    EXPECT_EQ(o.out[0], "state 1");
    EXPECT_EQ(o.out[6], "extents 10.000000 -5.000000 -1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                        "50.000000 20.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(o.out[8], "feed 10.000000 -5.000000 -1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                        "50.000000 20.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
}
