// The Program menu on a loaded program: the tool and spindle blocks and the
// searches behind them, optional blocks, Undo and Reset of the program
// transformation, Paste of text and paths, the simulation steps and the
// dialogs a busy machine keeps closed.

#include "ui/mainwindow/MainForm.h"
#include "RunControlSupport.h"
#include "core/Report.h"

#include <fstream>

using namespace RunControlTest;

namespace
{
// The tool and spindle fixture, one row per line.
const char kTools[] = "(Test)\n"          // 0
                      "G21\n"             // 1
                      "T1 M6\n"           // 2
                      "M3 S1000\n"        // 3
                      "G1 X1 F600\n"      // 4
                      "M5\n"              // 5
                      "T2 M6 (second)\n"  // 6
                      "M03 S500\n"        // 7
                      "G1 X2\n"           // 8
                      "(T9 in comment)\n" // 9
                      "/T3\n"             // 10
                      "M30\n";            // 11

class RecordingForm : public MainForm
{
public:
    void ShowDialog(int kind) override { dialogs.push_back(kind); }
    void ShowEditor() override { ++editors; }
    std::vector<int> dialogs;
    int editors = 0;
};

std::vector<int> Rows(int first, int end)
{
    std::vector<int> rows;
    for (int r = first; r < end; ++r)
        rows.push_back(r);
    return rows;
}
} // namespace

class ProgramMenu : public RunEnv
{
protected:
    std::string ProgramText()
    {
        std::string text;
        for (int i = 0; i < gProgram.GetLineCount(); ++i)
            text += gProgram.GetLineString(i, 1252).toStdString() + "\n";
        return text;
    }
};

TEST_F(ProgramMenu, ToolAndSpindleBlocks)
{
    Load(kTools);
    struct Case
    {
        int id;
        int selected;
        std::vector<int> bookmarks;
    };
    const Case cases[] = {
        {209, -1, Rows(0, 2)},   // no selection: from row 0 to the row before the first tool change
        {209, 4, Rows(2, 6)},    // from the tool change above to the row before the next
        {209, 6, Rows(6, 12)},   // on a tool change row; no tool change after it
        {209, 2, Rows(2, 6)},
        {210, 4, Rows(3, 5)},    // from M3 to the row before M5
        {210, 8, Rows(7, 12)},   // M30 is no spindle row: to the end of the program
        {210, -1, Rows(0, 3)},   // nothing above row 0: from row 0 to the row before M3
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id) + ", selected " + std::to_string(c.selected));
        panel.SetSelection(c.selected, Position9());
        panel.AddBookmarkRange(10, 12);   // replaced by the block
        Cmd().Execute(c.id);
        EXPECT_EQ(panel.GetBookmarks(), c.bookmarks);
    }
}

TEST_F(ProgramMenu, ToolBlockWhenRowZeroIsAToolChange)
{
    Load("T1 M6\nG1 X1 F600\nT2 M6\nG1 X2\n");
    Cmd().Execute(209);
    EXPECT_EQ(panel.GetBookmarks(), Rows(0, 2));
}

TEST_F(ProgramMenu, BlocksOfAProgramWithoutToolOrSpindleLinesSpanIt)
{
    Load("G1 X1 F600\nG1 X2\nG1 X3\n");
    for (int id : {209, 210})
    {
        panel.SetSelection(1, Position9());
        Cmd().Execute(id);
        EXPECT_EQ(panel.GetBookmarks(), Rows(0, 3)) << id;
    }
    // Nothing loaded: no rows, no bookmarks.
    loader.Clear();
    Cmd().Execute(209);
    EXPECT_TRUE(panel.GetBookmarks().empty());
    EXPECT_EQ(panel.GetFirstBookmark(), 0);
    EXPECT_EQ(panel.GetLastBookmark(), 0);
}

TEST_F(ProgramMenu, SearchesReadWordsBeforeTheComment)
{
    struct Case
    {
        const char* line;
        bool tool;
        bool spindleBackward;
        bool spindleForward;
    };
    const Case cases[] = {
        {"T1 M6", true, false, false},
        {"(T1) G0 X1", false, false, false},
        {"T1 (tool)", true, false, false},
        {"/T1 M3", false, false, false},
        {"; T1 (x)", false, false, false},  // the comment starts at the first ";"
        {"t4", true, false, false},
        {"M3 (M5)", false, true, true},      // M3 before the comment counts both ways
        {"M4 S100", false, true, false},     // forward does not look for M4
        {"m05", false, true, true},
        {"M30", false, false, false},        // a pattern followed by a digit is none
        {"M3", false, true, true},
        {"T1 ; x (y", true, false, false},
        {"M05;M3", false, true, true},
        {"G0 X1 (c) M3", false, false, false},
        {"G0 X1 ; M3", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        Load(std::string("G0 X0\n") + c.line + "\n");
        EXPECT_EQ(panel.FindToolchangeBackward(5), c.tool ? 2 : -1);
        EXPECT_EQ(panel.FindToolchangeForward(-1), c.tool ? 1 : -1);
        EXPECT_EQ(panel.FindSpindleBackward(1), c.spindleBackward ? 2 : -1);
        EXPECT_EQ(panel.FindSpindleForward(0), c.spindleForward ? 1 : -1);
    }
    // The Part's example: row 3 "T2 M6", no T after it up to row 10.
    Load("G0 X0\nG0 X1\nG0 X2\nT2 M6\nG0 X3\nG0 X4\nG0 X5\nG0 X6\nG0 X7\nG0 X8\nG0 X9\n");
    EXPECT_EQ(panel.FindToolchangeBackward(10), 4);
    EXPECT_EQ(panel.FindToolchangeForward(3), -1);
    EXPECT_EQ(panel.FindToolchangeForward(1), 3);
}

TEST_F(ProgramMenu, FindAndBookmarkNavigationSelectRows)
{
    Load(kTools);
    panel.SetSelection(-1, Position9());
    Cmd().Execute(195);   // next tool change after no selection: row 2
    EXPECT_EQ(panel.GetSelectedLine(), 2);
    Cmd().Execute(195);
    EXPECT_EQ(panel.GetSelectedLine(), 6);
    Cmd().Execute(196);   // next spindle row after 6: 7
    EXPECT_EQ(panel.GetSelectedLine(), 7);
    panel.SetSelection(-1, Position9());
    Cmd().Execute(194);   // the comment block at row 0 is skipped: row 6 "(second)"
    EXPECT_EQ(panel.GetSelectedLine(), 6);
    panel.AddBookmarkRange(3, 4);
    panel.AddBookmarkRange(8, 9);
    Cmd().Execute(203);
    EXPECT_EQ(panel.GetSelectedLine(), 8);
    Cmd().Execute(204);
    EXPECT_EQ(panel.GetSelectedLine(), 3);
    Cmd().Execute(206);   // toggles the selected row's bookmark off
    EXPECT_EQ(panel.GetBookmarks(), std::vector<int>{8});
    Cmd().Execute(207);
    EXPECT_TRUE(panel.GetBookmarks().empty());
}

TEST_F(ProgramMenu, OptionalBlockTogglesAndRecomputesThePreview)
{
    Load("/G0 X5\nG0 X1\n");
    for (int expected : {0, 1, 0})
    {
        gSettings.gcodeOptionalBlock = 1 - expected;
        const int starts = loader.starts;
        Cmd().Execute(197);
        EXPECT_EQ(gSettings.gcodeOptionalBlock, expected);
        EXPECT_EQ(Cmd().GetItem(197)->ticked.load(), expected != 0);
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            EXPECT_EQ(gInterpreter.tables.skipOptionalBlocks, expected != 0);
        }
        EXPECT_EQ(loader.starts, starts + 1);
        // The preview follows the flag: only with optional blocks enabled
        // is X5 reached.
        EXPECT_NEAR(loader.GetExtentsMax().axis[0], expected != 0 ? 5.0 : 1.0, 1e-9);
    }
}

TEST_F(ProgramMenu, UndoAndResetOfTheTransformation)
{
    Load("G0 X1\n");
    auto count = [] {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return gInterpreter.transform.GetCount();
    };
    auto shiftX = [] {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return gInterpreter.transform.GetC0();
    };
    for (int autoReload : {0, 1})
    {
        SCOPED_TRACE("displayAutoReload1 " + std::to_string(autoReload));
        gSettings.displayAutoReload1 = autoReload;
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.transform.Clear();
            gInterpreter.transform.Shift(1, 0, 0);
            gInterpreter.transform.Shift(2, 0, 0);
        }
        int starts = loader.starts;
        Cmd().Execute(217);
        EXPECT_EQ(count(), 1);
        EXPECT_NEAR(shiftX(), 1.0, 1e-12);
        Cmd().Execute(217);
        Cmd().Execute(217);   // nothing stacked: unchanged, but the preview again
        EXPECT_EQ(count(), 0);
        EXPECT_NEAR(shiftX(), 0.0, 1e-12);
        EXPECT_EQ(loader.starts - starts, 3 * autoReload);

        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.transform.Shift(4, 0, 0);
            gInterpreter.transform.Shift(1, 0, 0);
        }
        starts = loader.starts;
        Cmd().Execute(218);
        EXPECT_EQ(count(), 0);
        EXPECT_FALSE(gInterpreter.transform.IsTransformed());
        Cmd().Execute(218);   // nothing to reset
        EXPECT_EQ(loader.starts - starts, 2 * autoReload);
    }
}

TEST_F(ProgramMenu, BusyMachineKeepsDialogsUndoResetAndPasteAway)
{
    RecordingForm form;
    gMainForm = &form;
    Load("G0 X1\n");
    for (int id = 211; id <= 216; ++id)
        Cmd().Execute(id);
    Cmd().Execute(219);
    Cmd().Execute(186);
    EXPECT_EQ(form.dialogs, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(form.editors, 1);

    Connect();
    ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, "G4 P2"));
    ASSERT_TRUE(WaitFor([] { return IsMachineBusy(); }));
    form.dialogs.clear();
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.transform.Shift(1, 0, 0);
    }
    for (int id : {211, 212, 213, 214, 215, 216, 219, 186, 217, 218})
        Cmd().Execute(id);
    Cmd().PasteProgramText("G0 X9\n");
    EXPECT_TRUE(form.dialogs.empty());
    EXPECT_EQ(form.editors, 1);
    EXPECT_EQ(gInterpreter.transform.GetCount(), 1);
    EXPECT_EQ(ProgramText(), "G0 X1\n");
    // Copy XYZ->UVW and the like change nothing.
    for (int id : {220, 221, 222})
        EXPECT_TRUE(Cmd().Execute(id));
    EXPECT_EQ(gInterpreter.transform.GetAxisCopyMode(), 0);
    engine->SetCtrlStopSoftBegin();
    WaitFor([this] { return engine->GetEngineState() == MotionEngine::StateIdle; });
    gMainForm = nullptr;
}

TEST_F(ProgramMenu, PasteOfTextAndPaths)
{
    const std::filesystem::path file = ProfileFolder() / "part.nc";
    std::ofstream(file) << "G0 X7\nG0 Y8\n";
    const std::filesystem::path folder = ProfileFolder() / "folder";
    std::filesystem::create_directories(folder);
    struct Case
    {
        std::string text;
        std::string program;   // afterwards
        const char* logged;    // a log line, or null
    };
    const std::string before = "G0 X1\n";
    const Case cases[] = {
        {"G0 X2\nG0 Y3", "G0 X2\nG0 Y3\n", nullptr},
        {file.string(), "G0 X7\nG0 Y8\n", nullptr},
        {file.string() + "\n", "G0 X7\nG0 Y8\n", nullptr},   // a path with its line end
        {"  " + file.string() + "\r\n", "G0 X7\nG0 Y8\n", nullptr},
        {"", before, nullptr},
        {" \n\t", before, nullptr},
        {folder.string(), before, "is a folder"},
        {std::string("G0 X1\x01\x02\x7f", 9), before, "does not hold G-code text"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Load(before);
        Report::ClearLog();
        Cmd().PasteProgramText(juce::String::fromUTF8(c.text.data(), (int)c.text.size()));
        EXPECT_EQ(ProgramText(), c.program);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(Report::LogContains(c.logged));
        }
    }
}

TEST_F(ProgramMenu, SimulationStepsOneLengthUnit)
{
    Cmd().Execute(192);   // no preview: nothing
    EXPECT_TRUE(panel.GetRecordedCalls().empty());
    Load("G0 X0 Y0\nG1 X4 F600\nG1 Y3\n");
    const double length = loader.GetTotalLength();
    ASSERT_GT(length, 0.0);
    Cmd().Execute(192);
    Cmd().Execute(193);
    // The slider's own selection follows each step; the steps themselves:
    std::vector<std::string> steps;
    for (const std::string& call : panel.GetRecordedCalls())
        if (call.rfind("MoveSimulation", 0) == 0)
            steps.push_back(call);
    EXPECT_EQ(steps, (std::vector<std::string>{"MoveSimulation " + juce::String(1.0 / length).toStdString(),
                                               "MoveSimulation " + juce::String(-1.0 / length).toStdString()}));
}

TEST_F(ProgramMenu, InterpreterChangesWaitForItsLock)
{
    Load("G0 X1\n");
    // No preview: its pass would take the lock as well.
    gGCodeLoader = nullptr;
    for (int id : {197, 217, 218})
    {
        SCOPED_TRACE(id);
        std::atomic<bool> holding{false};
        std::atomic<bool> released{false};
        std::thread holder([&] {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
        });
        ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
        Cmd().Execute(id);
        EXPECT_TRUE(released.load()) << "changed while another thread held the interpreter";
        holder.join();
    }
    gGCodeLoader = &loader;
}
