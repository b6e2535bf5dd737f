// The log window opened by the main form: its lines as they arrive from
// several threads, its actions, the reports in it, selection and copy
// through the window's peer, its pixels, and the reports against a
// controller link.

#include "MainFormTestSupport.h"
#include "XGrab.h"

#include "FakeController.h"
#include "core/Report.h"
#include "ui/dialogs/Form_Log.h"
#include "ui/dialogs/Form_LogReports.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/view3d/Comp_OpenGL.h"

#include <atomic>
#include <memory>
#include <thread>

namespace SceneTest
{
void KeepGLDriversLoaded();
}

namespace
{
using namespace MainFormTest;

// Every test starts with the main form open and the log window still closed. A test may report
// lines before it calls Open(), and the window then shows them as well.
class LogWindow : public FormEnv
{
protected:
    void SetUp() override
    {
        FormEnv::SetUp();
        MakeTable();
        OpenForm();
        gSettings.displayLogX = gSettings.displayLogY = -1;
        // The size is fixed because later checks lean on it: at a height of 400 fewer than 30
        // lines fit, which is what the check of the first visible line in OddLinesAndTheLineLimit
        // counts on.
        gSettings.displayLogW = 600;
        gSettings.displayLogH = 400;
    }

    // Also serves to open the window again after it was closed. The checks are EXPECT and not
    // ASSERT because a function that returns a value cannot use ASSERT.
    Form_Log& Open()
    {
        form->ShowLog();
        GuiTest::Settle();
        Form_Log* log = form->GetLogForm();
        EXPECT_NE(log, nullptr);
        // Keys reach a window with the input focus.
        MyDocumentWindow* w = form->GetLogWindow();
        // The focus is asked for again on each try, since the window system may grant it late or
        // drop an early request.
        EXPECT_TRUE(GuiTest::WaitFor([w] {
            w->getPeer()->grabFocus();
            return w->getPeer()->isFocused();
        }));
        return *log;
    }

    // Chooses the drop-down's item as the operator does.
    void Choose(Form_Log& log, int id)
    {
        // The synchronous notification runs the action before this call returns. The drop-down
        // must then be back at 0: choosing the id it already holds would count as no change, and
        // the same action could not be run twice in a row.
        log.GetActions().setSelectedId(id, juce::sendNotificationSync);
        GuiTest::Settle();
        EXPECT_EQ(log.GetActions().getSelectedId(), 0);
    }

    // Pixels of the view's text area (without its scroll bars).
    juce::Image TextPixels(Form_LogView& view)
    {
        // The message loop runs first so that pending repaints reach the screen before it is
        // grabbed. The scroll bars are trimmed off because their pixels would spoil the exact
        // count of 0 for an empty view.
        GuiTest::RunLoop(100);
        const int bar = view.getLookAndFeel().getDefaultScrollbarWidth();
        const juce::Rectangle<int> area = view.getScreenBounds().withTrimmedRight(bar).withTrimmedBottom(bar);
        return GuiTest::GrabScreenArea(area);
    }

    // Counts pixels that differ in any way from the given colour, smoothed glyph edges included.
    // With the background colour passed in, 0 means that no text was painted at all.
    static int CountOther(const juce::Image& image, juce::uint32 argb)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt(x, y).getARGB() != argb ? 1 : 0;
        return n;
    }
};

TEST_F(LogWindow, OpenedEmptyShowsOneEmptyLine)
{
    Form_Log& log = Open();
    // The view counts the empty line after the last line end, so n finished lines make n + 1. The
    // other line counts in these tests include that extra one.
    EXPECT_EQ(log.GetView().GetNumLines(), 1);
    EXPECT_EQ(log.GetText(), "");
    EXPECT_EQ(CountOther(TextPixels(log.GetView()), 0xfff5f5f5), 0);

    Report::Log("G-code loaded");
    GuiTest::Settle();
    EXPECT_EQ(log.GetText(), "G-code loaded\n");
    // Only a lower bound, since the exact number of glyph pixels depends on the font.
    EXPECT_GT(CountOther(TextPixels(log.GetView()), 0xfff5f5f5), 20);
}

// The two writers may interleave in any way, so only the order within each thread is checked. A
// lost, doubled or swapped line makes its number differ from the counter of its thread.
TEST_F(LogWindow, LinesFromTwoThreadsArriveEachInOrder)
{
    Form_Log& log = Open();
    const int perThread = 2000;
    auto writer = [perThread](char name) {
        for (int i = 0; i < perThread; ++i)
            Report::Log(std::string(1, name) + std::to_string(i));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    // The message thread stands still in these joins, so Report::Log must not wait for it or the
    // test would hang. The lines show up afterwards, while WaitFor runs the loop: 2 * 2000 + 1 =
    // 4001 with the empty last one.
    a.join();
    b.join();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return log.GetView().GetNumLines() == 2 * perThread + 1; }, 20));
    int nextA = 0, nextB = 0;
    for (int i = 0; i < 2 * perThread; ++i)
    {
        const juce::String line = log.GetView().GetLine(i);
        // The reference picks the counter by the line's first letter, so the increment below moves
        // only that thread's count.
        int& next = line[0] == 'a' ? nextA : nextB;
        EXPECT_EQ(line.substring(1).getIntValue(), next) << line;
        ++next;
    }
    EXPECT_EQ(nextA, perThread);
    EXPECT_EQ(nextB, perThread);
}

// By the texts checked here, id 1 clears, 2 shows the computer report, 3 the device report and 4
// the USB and HID lists. A report replaces what the view shows, while the lines kept by Report
// stay as they are until id 1 removes them too.
TEST_F(LogWindow, EachActionTwiceAndClearRemovesTheReport)
{
    Report::Log("kept");
    Form_Log& log = Open();
    for (int round = 0; round < 2; ++round)
    {
        Choose(log, 2);
        EXPECT_TRUE(log.GetText().startsWith("Files:\n  Exe: ")) << round;
        Choose(log, 3);
        EXPECT_EQ(log.GetText(), "Device not connected!") << round;
        Choose(log, 4);
        EXPECT_TRUE(log.GetText().startsWith("USB devices:")) << round;
        EXPECT_TRUE(log.GetText().contains("HID devices:")) << round;
    }
    // The main form's lines are untouched by a report.
    EXPECT_EQ(Report::LogLines(), std::vector<std::string>{"kept"});

    // A line during a report comes after it.
    Choose(log, 3);
    Report::Log("late");
    GuiTest::Settle();
    // The device text has no line end of its own, so the late line continues directly behind it.
    EXPECT_EQ(log.GetText(), "Device not connected!late\n");

    // Clearing has to empty both the view and the stored lines. The second round shows that a
    // report can still fill the view after a clear.
    for (int round = 0; round < 2; ++round)
    {
        Choose(log, 2);
        Choose(log, 1);
        EXPECT_EQ(log.GetText(), "") << round;
        EXPECT_TRUE(Report::LogLines().empty());
    }

    // Closed and opened again: the log, not the report.
    Report::Log("after");
    GuiTest::Settle();
    Choose(log, 2);
    // Closing goes through the window's own handler, as a click on its close button would. Opening
    // it again fills the view from the stored lines, so the report shown last is gone.
    form->GetLogWindow()->closeButtonPressed();
    GuiTest::Settle();
    EXPECT_EQ(Open().GetText(), "after\n");
}

TEST_F(LogWindow, OddLinesAndTheLineLimit)
{
    Form_Log& log = Open();
    const std::string longLine(100000, 'x');
    Report::Log("caf\xe9");
    Report::Log("");
    Report::Log(longLine);
    Report::Log("two\nlines\r\nand\rthree");
    GuiTest::Settle();
    Form_LogView& view = log.GetView();
    // The last call alone gives four lines, since "\n", "\r\n" and a lone "\r" each break once.
    // With the three lines before it and the empty one at the end that makes 3 + 4 + 1 = 8.
    ASSERT_EQ(view.GetNumLines(), 8);
    // The byte 0xe9 alone is not valid UTF-8 and must come out as the one letter it stands for in
    // the code page, not be dropped or cut the line short.
    EXPECT_EQ(view.GetLine(0), juce::String::fromUTF8("caf\xc3\xa9"));
    EXPECT_EQ(view.GetLine(1), "");
    EXPECT_EQ(view.GetLine(2).length(), 100000);
    EXPECT_EQ(view.GetLine(3), "two");
    EXPECT_EQ(view.GetLine(6), "three");
    // The long line scrolled to its end paints.
    view.GetHorizontalScrollBar().scrollToBottom(juce::sendNotificationSync);
    // The offset is in pixels, so 100000 characters scrolled to the end pass this bound as long as
    // each is wider than one pixel.
    EXPECT_GT(view.GetHorizontalOffset(), 100000);
    EXPECT_GT(CountOther(TextPixels(view), 0xfff5f5f5), 20);

    // Beyond the limit the oldest lines go.
    for (int i = 0; i < static_cast<int>(Form_LogView::kMaxLines); ++i)
        log.AppendLog("line " + std::to_string(i));
    EXPECT_EQ(view.GetNumLines(), static_cast<int>(Form_LogView::kMaxLines));
    EXPECT_EQ(view.GetLine(0), "line 1");
    EXPECT_EQ(view.GetLine(view.GetNumLines() - 2), "line 99999");
    EXPECT_EQ(view.GetLine(view.GetNumLines() - 1), "");
    // The view follows the end.
    EXPECT_GE(view.GetFirstVisibleLine(), view.GetNumLines() - 30);
}

TEST_F(LogWindow, SelectAndCopyThroughThePeer)
{
    Report::Log("first line");
    Report::Log("second line");
    GuiTest::Settle();
    Form_Log& log = Open();
    Form_LogView& view = log.GetView();
    // The points aim at half the height of a line, 1 + h / 2 for the first and 1 + h + h / 2 for
    // the second, so that rounding cannot land on a neighbour.
    const int h = view.GetLineHeight();
    // From the start of "first" to after "sec".
    const juce::Point<int> from(3, 1 + h / 2);
    // A known other text goes in first, so the check after Ctrl+C cannot pass on something left in
    // the clipboard.
    juce::SystemClipboard::copyTextToClipboard("nothing");
    GuiTest::MouseDown(view, from);
    // The scroll range is as wide as the longest line, the 11 characters of "second line", plus 2
    // more widths. Dividing by 13 gives the width of one character, and three of them put the end
    // of the drag behind "sec".
    const float charWidth = view.GetHorizontalScrollBar().getMaximumRangeLimit() / (11 + 2);
    GuiTest::MouseDrag(view, {3 + juce::roundToInt(charWidth * 3), 1 + h + h / 2});
    GuiTest::MouseUp(view, {3 + juce::roundToInt(charWidth * 3), 1 + h + h / 2});
    GuiTest::Settle();
    EXPECT_EQ(view.GetSelectedText(), "first line\nsec");
    // The click focused the view once its window had the input focus.
    EXPECT_TRUE(GuiTest::WaitFor([&] {
        view.getPeer()->grabFocus();
        if (view.getPeer()->isFocused() && !view.hasKeyboardFocus(false))
            view.grabKeyboardFocus();
        return view.hasKeyboardFocus(false);
    }, 5));
    GuiTest::Ctrl(*view.getPeer(), 'c');
    GuiTest::Settle();
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "first line\nsec");
    // The selection shows in its colour.
    const juce::Image shot = TextPixels(view);
    // Pixels covered by glyphs have other colours, so only the plain part of the selection matches
    // exactly.
    int selected = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            selected += shot.getPixelAt(x, y).getARGB() == 0xffb4d5fe ? 1 : 0;
    EXPECT_GT(selected, 100);
}

// The live computer report: its entries in order, the displays of the test's screen.
TEST_F(LogWindow, ComputerReportOnThisComputer)
{
    const juce::String text = Form_Log::ShowComputerInfo();
    const char* const labels[] = {"Files:\n  Exe: ", "\n\nVersion:\n  SW: 2018.4.24\n  HW: not connected\n\n",
                                  "Time and date:    ", "System up-time:   ", "Operating system: ",
                                  "Number of CPUs:   ", "Memory size:      ", "OpenGL:\n", "  BindBuffer:     no\n\n",
                                  "Displays 1:\nDisplay 1 (main):\r\n  Total area:     0 0 1280 1024\r\n",
                                  "Orientation:      Upright\r\nMain window:      ", "\n\nNetwork IP addresses:\n",
                                  "Network card MAC addresses:\n", "Host application path:          ",
                                  "Local temp folder:              ", "Common application data folder: "};
    // Each search starts where the label before was found, which enforces the order. A missing
    // label leaves the position alone, so the ones after it are still looked for.
    int from = 0;
    for (const char* label : labels)
    {
        const int at = text.indexOf(from, label);
        EXPECT_GE(at, 0) << label << "\n--- in ---\n" << text;
        if (at >= 0)
            from = at;
    }
    EXPECT_TRUE(text.endsWith("\n"));
    EXPECT_TRUE(text.contains("  127.0.0.1\r\n")) << text;
}

// The OpenGL lines come from the 3D view's context once it has drawn.
TEST_F(LogWindow, ComputerReportNamesTheViewsOpenGL)
{
    auto view = std::make_unique<Comp_OpenGL>();
    view->setSize(200, 150);
    view->addToDesktop(0);
    view->setVisible(true);
    gCompOpenGL = view.get();
    // Two frames and a version text are awaited, because the context has no OpenGL strings to
    // report before it has been set up and has drawn.
    const bool drawn = GuiTest::WaitFor([&] {
        view->RepaintNow();
        return view->GetContext().GetFrameCount() >= 2 && view->GetContext().GetGLVersion().isNotEmpty();
    });
    // The GL driver is loaded now; it stays until the process ends.
    SceneTest::KeepGLDriversLoaded();
    // The text is taken and the view removed before the first ASSERT. A failing ASSERT leaves the
    // test at once, and gCompOpenGL would then still point to a view that is destroyed on the way
    // out.
    const juce::String text = Form_Log::ShowComputerInfo();
    gCompOpenGL = nullptr;
    view.reset();
    ASSERT_TRUE(drawn);
    const juce::String gl = text.fromFirstOccurrenceOf("OpenGL:\n", false, false).upToFirstOccurrenceOf("\n\n", false, false);
    juce::StringArray lines;
    lines.addTokens(gl, "\n", "");
    ASSERT_EQ(lines.size(), 5) << gl;
    // The label with its blanks takes 18 characters, so a longer line proves that a value follows.
    EXPECT_TRUE(lines[0].startsWith("  Vendor:         ") && lines[0].length() > 18) << lines[0];
    EXPECT_TRUE(lines[1].startsWith("  Renderer:       ") && lines[1].containsIgnoreCase("llvmpipe")) << lines[1];
    EXPECT_TRUE(lines[2].startsWith("  Version:        ") && lines[2].length() > 18) << lines[2];
    EXPECT_TRUE(lines[3].startsWith("  Extensions:     GL_")) << lines[3].substring(0, 60);
    EXPECT_TRUE(lines[4] == "  BindBuffer:     yes" || lines[4] == "  BindBuffer:     no") << lines[4];
}

class LogWithController : public LogWindow
{
protected:
    void SetUp() override
    {
        LogWindow::SetUp();
        // The fake has to listen before the link is made, since Connect() needs the port it was
        // given. A port of 0 counts as a failed start.
        port = fake.StartUdp();
        ASSERT_NE(port, 0);
        MakeEngine(true);
        Connect();
    }
    void TearDown() override
    {
        // The form and the engine go first, while the fake can still answer them; its servers stop
        // after that.
        LogWindow::TearDown();
        fake.StopServers();
    }
    void Connect()
    {
        machine.Connect(4097, 0, 1234, FakeController::LoopbackIp(), port);
        ASSERT_EQ(MachineOpen(), 1);
    }

    FakeController fake;
    int port = 0;
};

TEST_F(LogWithController, DeviceReportOfTheLink)
{
    const juce::String text = Form_Log::ShowDeviceInfo();
    EXPECT_TRUE(text.startsWith("Device: VID: 0x0000 PID: 0x0000\n"
                                "  Serial: 1234\n"
                                "  Type: 2\n"
                                "  SubType: 6\n"
                                "  VersionMain: 20180110\n"
                                "  VersionBoot: 0\n"
                                "  RequestTimeout: "))
        << text;
    // The timeouts and most counters depend on the run, so only their labels and order are
    // checked. The error count is the exception and has to be 0.
    const char* const labels[] = {"\n  ResponseTimeout: ", "\n  CommCnt: ", "\n  RetriesSendCnt: ",
                                  "\n  RetriesReadCnt: ", "\n  ErrorTransferCnt: 0", "\n  DuplicateCnt: "};
    int from = 0;
    for (const char* label : labels)
    {
        const int at = text.indexOf(from, label);
        EXPECT_GT(at, from) << label << "\n" << text;
        from = juce::jmax(from, at);
    }
    EXPECT_EQ(text.indexOf(text.indexOf("DuplicateCnt"), "\n"), -1);
    // The version number 20180110 appears here as a date split by dots, 2018.01.10.
    EXPECT_TRUE(Form_Log::ShowComputerInfo().contains("\n  HW: 2018.01.10\n"));

    machine.Disconnect();
    EXPECT_EQ(Form_Log::ShowDeviceInfo(), "Device not connected!");
}

// A link kept in use by another thread: the report gives up after a while
// instead of holding the message thread.
TEST_F(LogWithController, DeviceReportWhileTheLinkStaysInUse)
{
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        // The lock is recursive, so it has to be held by another thread; the message thread itself
        // would simply get it a second time.
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        held = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The holder lets go only after this line, so a report that waited for the lock without a
    // limit would never return and the test would hang.
    EXPECT_EQ(Form_Log::ShowDeviceInfo(), LogReports::kDeviceBusy);
    release = true;
    holder.join();
    EXPECT_TRUE(Form_Log::ShowDeviceInfo().startsWith("Device: VID: 0x0000 PID: 0x0000\n"));
}

// A disconnect frees the link while reports are made on the message thread.
TEST_F(LogWithController, DisconnectDuringDeviceReports)
{
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        for (int i = 0; i < 15; ++i)
        {
            machine.Disconnect();
            machine.Connect(4097, 0, 1234, FakeController::LoopbackIp(), port);
        }
        done = true;
    });
    int reports = 0;
    while (!done.load())
    {
        const juce::String text = Form_Log::ShowDeviceInfo();
        // A report must describe either a whole link or none. A text with another serial number,
        // taken halfway through a disconnect, fails here.
        EXPECT_TRUE(text == "Device not connected!" || text.startsWith("Device: VID: 0x0000 PID: 0x0000\n  Serial: 1234"))
            << text;
        ++reports;
    }
    toggler.join();
    EXPECT_GT(reports, 0);
}
} // namespace
