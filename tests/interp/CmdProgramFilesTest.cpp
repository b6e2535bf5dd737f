// The profile files a program end writes: the coordinate systems and the tool
// table when G10 changed them, the parameter file always, and nothing when
// the program failed or the run does not save.

#include "CmdRunSupport.h"
#include "TestSupport.h"
#include "core/Report.h"

using namespace Interpreter;

namespace
{
class CmdProgramFilesTest : public CmdRunTest
{
protected:
    // Runs the program on an instance set up from the profile folder, as the
    // machine interpreter is.
    int RunInProfile(const std::string& text, bool save = true)
    {
        SetupMachineInterpreter(*interp, juce::File(folder.path.string()));
        interp->tables.saveAtProgramEnd = save;
        interp->tables.followMachine = false;
        list = std::make_unique<LineListCls>();
        list->LoadFromMemory(text.c_str(), (int)text.size());
        list->BuildIndex();
        interp->SetupFrom(list.get(), *interp);
        collector.records.clear();
        collector.Install(*interp);
        return RunProgram(*interp);
    }
    std::filesystem::path File(const char* name) const { return folder.path / name; }
    void Write(const char* name, const std::string& text)
    {
        std::ofstream out(File(name), std::ios::binary);
        out << text;
    }

    TestSupport::TempDir folder{"brev-cmds"};
};
} // namespace

TEST_F(CmdProgramFilesTest, NormalEndWritesChangedTables)
{
    ASSERT_FALSE(folder.path.empty());
    ASSERT_EQ(-1, RunInProfile("G10 L2 P2 X5 Y-1 R15\nG10 L1 P3 Z-10 D6\nG0 X10\nG92 X0\nM2\n")) << Error();
    EXPECT_FALSE(interp->tables.coordSystemsChanged);
    EXPECT_FALSE(interp->tables.toolTableChanged);
    ASSERT_TRUE(std::filesystem::exists(File("CoordinateSystem.txt")));
    ASSERT_TRUE(std::filesystem::exists(File("ToolTable.txt")));
    ASSERT_TRUE(std::filesystem::exists(File("Parameters.txt")));

    // A fresh set-up from the folder reads back what the program stored.
    auto again = std::make_unique<InterpCls>();
    SetupMachineInterpreter(*again, juce::File(folder.path.string()));
    const CoordSysRec* cs = again->tables.coordSystems.Get(2);
    EXPECT_EQ(2, cs->number);
    EXPECT_DOUBLE_EQ(5, cs->offsets.x);
    EXPECT_DOUBLE_EQ(-1, cs->offsets.y);
    EXPECT_DOUBLE_EQ(15, cs->rotation);
    const ToolRec* t = again->tables.tools.Get(3);
    EXPECT_EQ(3, t->number);
    EXPECT_DOUBLE_EQ(-10, t->offsets.z);
    EXPECT_DOUBLE_EQ(6, t->diameter);
    EXPECT_DOUBLE_EQ(10, again->state.modal.workOffset.x);
}

TEST_F(CmdProgramFilesTest, UnchangedTablesAndFailedRunsKeepTheFiles)
{
    const std::string coords = "1 1 2 3 0 0 0 0 0 0 0\n";
    const std::string tools = "T1 D2\n";
    const std::string params = "keep\n";
    Write("CoordinateSystem.txt", coords);
    Write("ToolTable.txt", tools);
    Write("Parameters.txt", params);

    // The program fails after changing both tables: no file is touched and
    // the End record still goes out.
    EXPECT_EQ(1, RunInProfile("G10 L2 P1 X5\nG10 L1 P3 Z-10\nG0 X10\nG92 X0\nT301\nM2\n"));
    EXPECT_EQ("Tool number is not valid", Error());
    EXPECT_EQ(MotionCmd::End, collector.records.back().type);
    EXPECT_EQ(coords, TestSupport::ReadAll(File("CoordinateSystem.txt")));
    EXPECT_EQ(tools, TestSupport::ReadAll(File("ToolTable.txt")));
    EXPECT_EQ(params, TestSupport::ReadAll(File("Parameters.txt")));

    // A run that does not save leaves every file as it was.
    ASSERT_EQ(-1, RunInProfile("G10 L2 P1 X5\nG10 L1 P3 Z-10\nM2\n", false)) << Error();
    EXPECT_EQ(coords, TestSupport::ReadAll(File("CoordinateSystem.txt")));
    EXPECT_EQ(tools, TestSupport::ReadAll(File("ToolTable.txt")));
    EXPECT_EQ(params, TestSupport::ReadAll(File("Parameters.txt")));
    EXPECT_FALSE(interp->tables.coordSystemsChanged);

    // Without G10 the tables are not rewritten; the parameter file is.
    ASSERT_EQ(-1, RunInProfile("G0 X1\nM2\n")) << Error();
    EXPECT_EQ(coords, TestSupport::ReadAll(File("CoordinateSystem.txt")));
    EXPECT_EQ(tools, TestSupport::ReadAll(File("ToolTable.txt")));
    EXPECT_NE(params, TestSupport::ReadAll(File("Parameters.txt")));
}

TEST_F(CmdProgramFilesTest, ToolTableLinesThatHoldNoToolAreReportedAndKept)
{
    Write("ToolTable.txt", "T1 D2\nT4 D3 Zabc\n\ngarbage line\n");
    Report::ClearLog();
    ASSERT_EQ(-1, RunInProfile("G10 L1 P7 R1\nM2\n")) << Error();
    EXPECT_TRUE(Report::LogContains(
        "ToolTable.txt line 2 not read (the word \"Zabc\" has no readable number); the line stays in the file: "
        "T4 D3 Zabc"));
    EXPECT_TRUE(Report::LogContains("ToolTable.txt line 4 not read"));
    const std::string written = TestSupport::ReadAll(File("ToolTable.txt"));
    EXPECT_EQ(0u, written.find("T1 D2.0 "));
    EXPECT_NE(std::string::npos, written.find("\nT7 D2.0 "));
    EXPECT_NE(std::string::npos, written.find("\nT4 D3 Zabc\ngarbage line\n"));
}
