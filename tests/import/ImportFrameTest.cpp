// The import thread frame on the CSV import: the messages of a conversion, a
// second start while one runs, destroying a running thread, a missing file,
// and the pacing of the progress messages under a made-up clock.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <new>
#include <stdexcept>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "core/MessagePost.h"
#include "import/CSV2GCode.h"
#include "import/ImportFrame.h"
#include "interp/LineList.h"
#include "settings/SettingsReaders.h"

namespace
{
// Each row becomes one program line, so the count also sets the expected program size. The tests
// that stop a conversion midway need this many rows to keep it busy long enough.
constexpr int kBigRows = 1000000;

// One call on the receiver, in order of arrival; for a state, value holds the code as a double.
struct Message
{
    char kind; // 'p' progress, 's' state
    double value;
};

// Both kinds of call go into one sequence so that their order can be checked; states repeats the
// codes so that WaitForStates can count them. No lock guards the vectors: the tests rely on the
// calls arriving while RunPostedCalls runs on their own thread.
class Recorder : public ImportMessageReceiver
{
public:
    void ImportProgress(double value) override { messages.push_back({'p', value}); }
    void ImportState(int code) override
    {
        messages.push_back({'s', (double)code});
        states.push_back(code);
    }
    std::vector<Message> messages;
    std::vector<int> states;
};

std::vector<std::string> ProgramLines()
{
    std::vector<std::string> out;
    for (int n = 0; n < gProgram.GetLineCount(); ++n)
        out.push_back(gProgram.GetLineString(n, 0).toStdString());
    return out;
}

// The input files are written once for the suite, as the big one has a million rows. Each test
// starts with gProgram holding the single line "keep", which shows afterwards whether an import
// replaced the program or left it alone.
class ImportFrameTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TestSupport::TempDir>("brev-import-frame");
        std::string rows;
        // The longest row, "1000000" and its line end, takes 8 bytes, so the string never grows
        // while it is filled.
        rows.reserve(9 * kBigRows);
        for (int i = 1; i <= kBigRows; ++i)
            rows += std::to_string(i) + "\n";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test reads it.
        std::ofstream(Path("big.csv")) << rows;
        std::ofstream(Path("small.csv")) << "1 2\n";
    }
    static void TearDownTestSuite() { folder.reset(); }
    static std::string Path(const char* name) { return (folder->path / name).string(); }

    void SetUp() override
    {
        // Calls left over from earlier work run before this recorder is registered, or they would
        // be counted as this test's messages.
        RunPostedCalls();
        SetImportMessageReceiver(&recorder);
        gProgram.Clear();
        const char keep[] = "keep";
        gProgram.AppendLine(4, keep);
        gProgram.BuildIndex();
    }
    void TearDown() override
    {
        RunPostedCalls();
        // The recorder is a member of the fixture and dies with it, so the global receiver must
        // let go of it here.
        SetImportMessageReceiver(nullptr);
        gProgram.Clear();
    }

    // Runs the posted calls until count states came; false at the deadline.
    bool WaitForStates(size_t count, double seconds = 120)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The count is the total since the test began, not the number of new states: a test
        // waiting for a second import asks for 2. The deadline is looked at only when no call was
        // pending.
        while (recorder.states.size() < count) {
            if (RunPostedCalls() == 0) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }

    static std::unique_ptr<TestSupport::TempDir> folder;
    Recorder recorder;
};

std::unique_ptr<TestSupport::TempDir> ImportFrameTest::folder;

TEST_F(ImportFrameTest, ConversionPostsProgressThenFinishes)
{
    CSV2GCodeThread thread;
    ASSERT_TRUE(thread.StartConversion(Path("big.csv")));
    ASSERT_TRUE(WaitForStates(1));
    RunPostedCalls();
    const std::vector<Message>& m = recorder.messages;
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m.front().kind, 'p');
    EXPECT_EQ(m.front().value, 100);
    // A leading 0 is skipped only if a positive fraction follows. With 100, 0, 0.3, 0, state the
    // rise starts at index 2; with 100, 0, 0, state both zeros belong to the closing run counted
    // below.
    size_t i = 1;
    // The first fraction is 0 when reading the file took over 100 ms.
    if (m.size() > 2 && m[1].kind == 'p' && m[1].value == 0 && m[2].kind == 'p' && m[2].value > 0)
        i = 2;
    double previous = 0;
    for (; i < m.size() && m[i].kind == 'p' && m[i].value != 0; ++i) {
        EXPECT_GT(m[i].value, previous);
        EXPECT_LT(m[i].value, 1.0);
        previous = m[i].value;
    }
    size_t zeros = 0;
    for (; i < m.size() && m[i].kind == 'p'; ++i, ++zeros)
        EXPECT_EQ(m[i].value, 0);
    EXPECT_GE(zeros, 1u);
    // Exactly one message is left after the zeros, so the state comes last and comes once.
    ASSERT_EQ(i + 1, m.size());
    EXPECT_EQ(m[i].kind, 's');
    EXPECT_EQ(m[i].value, kImportStateFinished);

    // The rows stand between two "%" lines, so row n is at index n and the closing "%" at kBigRows
    // + 1.
    ASSERT_EQ(gProgram.GetLineCount(), kBigRows + 2);
    EXPECT_EQ(gProgram.GetLineString(0, 0), "%");
    EXPECT_EQ(gProgram.GetLineString(1, 0), "G01 X1.0");
    EXPECT_EQ(gProgram.GetLineString(kBigRows, 0), "G01 X1000000.0");
    EXPECT_EQ(gProgram.GetLineString(kBigRows + 1, 0), "%");
    EXPECT_EQ(juce::String(gProgram.GetFileName()), juce::String(Path("big.csv")));
}

// A conversion whose thread waits at its start, before the conversion's
// body, until it is let go.
class HeldConversion : public CSV2GCodeThread
{
public:
    // The signal must come first: stopThread(-1) waits without limit, and a thread still blocked
    // on release would never end. Both happen here, before the members that run() uses are
    // destroyed.
    ~HeldConversion() override
    {
        release.signal();
        stopThread(-1);
    }
    void run() override
    {
        release.wait(-1);
        CSV2GCodeThread::run();
    }
    // Manual reset: once signalled it stays so, and the destructor may signal it again.
    juce::WaitableEvent release{true};
};

// A conversion reads gSettings with no lock: it counts as a settings reader
// from the moment it is started (before its body runs) until it has ended.
// Its thread is held before the body, so that the count is seen there however
// soon the conversion would end.
TEST_F(ImportFrameTest, AConversionCountsAsASettingsReaderUntilItEnds)
{
    ASSERT_FALSE(SettingsReaders::AnyRunning());
    HeldConversion thread;
    ASSERT_TRUE(thread.StartConversion(Path("small.csv")));
    EXPECT_TRUE(SettingsReaders::AnyRunning());
    thread.release.signal();
    ASSERT_TRUE(WaitForStates(1));
    // The state can arrive while the thread is still on its way out, so its end is awaited
    // separately before the reader count is checked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (thread.isThreadRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(thread.isThreadRunning());
    EXPECT_FALSE(SettingsReaders::AnyRunning());
    RunPostedCalls();
    EXPECT_EQ(recorder.states, std::vector<int>({kImportStateFinished}));
}

TEST_F(ImportFrameTest, SecondStartStopsTheFirst)
{
    CSV2GCodeThread thread;
    ASSERT_TRUE(thread.StartConversion(Path("big.csv")));
    ASSERT_TRUE(thread.StartConversion(Path("small.csv")));
    ASSERT_TRUE(WaitForStates(2));
    RunPostedCalls();
    EXPECT_EQ(recorder.states, std::vector<int>({kImportStateFailed, kImportStateFinished}));
    EXPECT_EQ(ProgramLines(), std::vector<std::string>({"%", "G01 X1.0 Y2.0", "%"}));
}

TEST_F(ImportFrameTest, DestroyingARunningThreadReturnsAtOnce)
{
    auto thread = std::make_unique<CSV2GCodeThread>();
    ASSERT_TRUE(thread->StartConversion(Path("big.csv")));
    // Until the conversion is in its rows: its first fraction. (Reading the
    // file before them is one call that a stop waits for.)
    auto inRows = [this] {
        for (const Message& m : recorder.messages)
            if (m.kind == 'p' && m.value < 1)
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A state also ends the loop: the conversion would then be over, and the assertions below stop
    // the test instead of timing the destruction of an idle thread.
    while (!inRows() && recorder.states.empty() && std::chrono::steady_clock::now() < deadline)
        if (RunPostedCalls() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(inRows());
    ASSERT_TRUE(recorder.states.empty());
    // Destroying on another thread lets the test put a time limit on it.
    auto destroyed = std::async(std::launch::async, [&thread] { thread.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    destroyed.wait();
    // The failed state still arrives although the thread object is gone.
    ASSERT_TRUE(WaitForStates(1));
    EXPECT_EQ(recorder.states, std::vector<int>({kImportStateFailed}));
    EXPECT_EQ(ProgramLines(), std::vector<std::string>({"keep"}));
}

TEST_F(ImportFrameTest, MissingFileFailsAndHandsNothingOver)
{
    CSV2GCodeThread::Start(Path("missing.csv"));
    ASSERT_TRUE(WaitForStates(1));
    RunPostedCalls();
    EXPECT_EQ(recorder.states, std::vector<int>({kImportStateFailed}));
    // 100, two zeros and the state: no fraction above 0 is posted for a file that cannot be read.
    ASSERT_EQ(recorder.messages.size(), 4u);
    EXPECT_EQ(recorder.messages[0].value, 100);
    EXPECT_EQ(recorder.messages[1].value, 0);
    EXPECT_EQ(recorder.messages[2].value, 0);
    EXPECT_EQ(ProgramLines(), std::vector<std::string>({"keep"}));

    // The one thread of its kind runs the next import.
    CSV2GCodeThread::Start(Path("small.csv"));
    ASSERT_TRUE(WaitForStates(2));
    EXPECT_EQ(recorder.states.back(), kImportStateFinished);
    EXPECT_EQ(ProgramLines(), std::vector<std::string>({"%", "G01 X1.0 Y2.0", "%"}));
}

TEST_F(ImportFrameTest, ProgressIsPacedBy100Milliseconds)
{
    struct Tick
    {
        uint32_t time;
        double fraction;
    };
    // A fraction is posted when more than 100 ms have passed since the start or the last post.
    // From 1000, the tick at 1100 is exactly 100 later and is held back, 1101 posts 0.3; 1201 is
    // again 100 later, 1202 posts 0.6.
    const std::vector<std::pair<uint32_t, std::vector<Tick>>> runs = {
        {1000, {{1050, 0.1}, {1100, 0.2}, {1101, 0.3}, {1150, 0.4}, {1201, 0.5}, {1202, 0.6}, {5000, 0.7}}},
        // The millisecond counter wraps around.
        {0xFFFFFFF0u, {{0x50, 0.1}, {0x55, 0.2}, {0x60, 0.3}}},
    };
    // In the second run 0x50 is 96 ms after 0xFFFFFFF0 in unsigned arithmetic, 0x55 is 101 ms and
    // posts 0.2, and 0x60 is just 11 ms after that.
    const std::vector<std::vector<double>> posted = {{0.3, 0.6, 0.7}, {0.2}};
    for (size_t r = 0; r < runs.size(); ++r) {
        recorder.messages.clear();
        uint32_t now = runs[r].first;
        // The clock captures now by reference, so setting it before each Step moves the time.
        ImportProgress progress([&now] { return now; }, nullptr);
        for (const Tick& t : runs[r].second) {
            now = t.time;
            // Step returns true for held-back fractions too; the result does not tell whether one
            // was posted.
            EXPECT_TRUE(progress.Step(t.fraction));
        }
        RunPostedCalls();
        std::vector<double> got;
        for (const Message& m : recorder.messages)
            got.push_back(m.value);
        EXPECT_EQ(got, posted[r]) << "run " << r;
    }
}
// A thread whose conversion throws what it is given.
class ThrowingImport : public juce::Thread
{
public:
    explicit ThrowingImport(std::function<void()> raise) : juce::Thread("Throwing"), raise(std::move(raise)) {}
    // The thread is stopped before raise, which run() calls, is destroyed.
    ~ThrowingImport() override { stopThread(-1); }
    void run() override
    {
        ImportFrame::RunReporting(*this, [this](Interpreter::LineListCls& program, ImportProgress&) {
            // This line is missing from the expected program, which shows that a half-built result
            // is dropped.
            program.AppendLine(4, "half");
            raise();
            return 1;
        });
    }

private:
    std::function<void()> raise;
};

// Unlike a missing file, an exception does replace the program: "keep" gives way to a comment line
// with the thread's name and the reason, between "%" lines.
TEST_F(ImportFrameTest, AnExceptionEndsTheImportWithState6AndItsReason)
{
    const struct
    {
        std::function<void()> raise;
        const char* line;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, ";  Throwing stopped: out of memory"},
        {[] { throw std::runtime_error("no room"); }, ";  Throwing stopped: no room"},
        {[] { throw 7; }, ";  Throwing stopped: unknown exception"},
    };
    // The recorder is shared by the cases, so each waits for one state more than the last.
    size_t states = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ThrowingImport thread(c.raise);
        ASSERT_TRUE(thread.startThread());
        ASSERT_TRUE(WaitForStates(++states, 60));
        RunPostedCalls();
        EXPECT_EQ(recorder.states.back(), kImportStateFailed);
        EXPECT_EQ(ProgramLines(), std::vector<std::string>({"%", c.line, "%"}));
    }
}
} // namespace
