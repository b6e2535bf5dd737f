// The preview on its own thread: the states it posts, Stop, passes
// superseded by Start and Clear, and readers while passes restart.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PreviewTestSupport.h"

namespace
{
// Take writes the two vectors and Codes copies one, possibly on different threads, so both take
// the lock. Entries at one index belong to the same posted state.
struct StateLog
{
    std::mutex lock;
    std::vector<int> codes;
    std::vector<juce::String> texts;

    // Static, so that it converts to the plain function pointer SetStateSink is given; the log
    // itself comes back through the user pointer and must exist as long as states can be posted.
    static void Take(void* user, int code, const juce::String& text)
    {
        auto* log = static_cast<StateLog*>(user);
        std::lock_guard<std::mutex> hold(log->lock);
        log->codes.push_back(code);
        log->texts.push_back(text);
    }
    // Returns a copy, which the caller can walk after the lock is released while further states
    // arrive.
    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return codes;
    }
};

// Waits for the condition, polling; false after the deadline.
template <typename Condition>
bool WaitFor(Condition condition, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        // The deadline counts only after the condition has failed once more, so a condition that
        // already holds succeeds even with seconds = 0.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A line that reports points for as long as the pass runs.
const char* const kEndless = "o1 while [1]\nG2 X0 Y0 I1000 J0 F100\no1 endwhile\nM2\n";

class PreviewThreadTest : public PreviewTest
{
protected:
    // Sets the sink before the caller can start a pass, so that the log holds the first state too.
    // Unlike Pass of the base class it runs nothing.
    GCode_Loader& Make()
    {
        loader = std::make_unique<GCode_Loader>();
        loader->SetStateSink(&StateLog::Take, &log);
        return *loader;
    }
    // Does not empty gProgram first; a test that loads a second program calls gProgram.Clear()
    // itself.
    void Load(const std::string& text) { gProgram.LoadFromMemory(text.data(), (int)text.size()); }
    // Says only that the loader came to rest, not how: the tests read GetEndState or IsLoaded for
    // that.
    bool Ended() { return WaitFor([this] { return !loader->IsRunning(); }); }

    // Destroyed before the loader, which is a member of the base class; TearDown resets the loader
    // while the log still exists.
    StateLog log;
};
} // namespace

TEST_F(PreviewThreadTest, PassOnItsThreadPostsItsStates)
{
    GCode_Loader& l = Make();
    Load("G0 X1\nG1 X2 F100\nM2\n");
    l.Start();
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(l.IsLoaded());
    EXPECT_EQ(l.GetEndState(), 1);
    // Compares the whole sequence, so an extra, missing or reordered state fails as well.
    EXPECT_EQ(log.Codes(), (std::vector<int>{4, 0, 4, 1}));
    const juce::ScopedReadLock hold(l.GetToolpathLock());
    EXPECT_EQ(l.GetVertexCount(), 3);
}

TEST_F(PreviewThreadTest, StopEndsALineOfManyPointsWithStateThree)
{
    // The program loops without end, so the test depends on the loop limit not finishing the pass
    // before Stop does. TearDown restores the setting.
    gSettings.displayLoopLimit = 0;
    GCode_Loader& l = Make();
    Load(kEndless);
    l.Start();
    // Waits for the pass itself, so that Stop meets a pass under way and not one still to begin.
    ASSERT_TRUE(WaitFor([&] { return l.IsPassRunning(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    l.Stop();   // returns at once; the pass ends at its next point
    ASSERT_TRUE(Ended());
    EXPECT_EQ(l.GetEndState(), 3);
    EXPECT_FALSE(l.IsLoaded());
    // The request must not outlive the pass it ended.
    EXPECT_FALSE(l.abortRequested.load());
    EXPECT_EQ(gProgram.GetLineCount(), 0) << "the aborted program is discarded";
    const auto codes = log.Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 3);
    EXPECT_EQ(log.texts.back(), "Operation was aborted.");
}

// The preview runs no script: a script that never ends holds neither the
// pass nor the lines after it.
TEST_F(PreviewThreadTest, AScriptThatNeverEndsDoesNotHoldThePass)
{
    GCode_Loader& l = Make();
    Load("G21\nG0 X1\n!for(;;){}\nG0 X2\nM30\n");
    l.Start();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(l.GetEndState(), 1) << l.GetErrorText();
    EXPECT_EQ(l.GetLimitLine(), -1);
    // The line before the script reaches only X1, so a maximum of 2 shows that the line after it
    // was run.
    EXPECT_EQ(l.GetExtentsMax().x, 2.0);
}

TEST_F(PreviewThreadTest, ClearAndStartSupersedeARunningPassSilently)
{
    gSettings.displayLoopLimit = 0;
    GCode_Loader& l = Make();
    Load(kEndless);
    l.Start();
    ASSERT_TRUE(WaitFor([&] { return l.IsPassRunning(); }));
    l.Start();   // the same program again: the first pass ends without a state
    ASSERT_TRUE(WaitFor([&] { return l.IsPassRunning(); }));
    l.Clear();
    // No wait here: the loader must already be at rest when Clear returns, whereas Stop needs
    // Ended after it.
    EXPECT_FALSE(l.IsRunning());
    // The four lines of kEndless are still there, while a pass ended by Stop leaves none.
    EXPECT_EQ(gProgram.GetLineCount(), 4) << "a superseded pass leaves the program";

    gProgram.Clear();
    Load("G1 X1 F100\nM2\n");
    l.Start();
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(l.IsLoaded());
    // 3 is the end state of a stopped pass; neither of the two superseded passes may have posted
    // it.
    for (int code : log.Codes())
        EXPECT_NE(code, 3);
}

TEST_F(PreviewThreadTest, ReloadOnlyWhenLoaded)
{
    GCode_Loader& l = Make();
    Load("G1 X1 F100\nM2\n");
    // Nothing has been loaded by a pass yet, so this must start no thread and post no state, even
    // though gProgram holds text.
    l.Reload();
    EXPECT_FALSE(l.IsRunning());
    EXPECT_TRUE(log.Codes().empty());
    l.Start();
    ASSERT_TRUE(Ended());
    ASSERT_TRUE(l.IsLoaded());
    l.Reload();
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(l.IsLoaded());
    // The first four codes come from Start, the remaining six from Reload.
    EXPECT_EQ(log.Codes(), (std::vector<int>{4, 0, 4, 1, 4, 0, 4, 0, 4, 1}));
}

TEST_F(PreviewThreadTest, ReadersWhilePassesRestart)
{
    // Moves along X with a half circle every fifth line.
    std::string text = "G0 X0 Y0\nG1 F500\n";
    for (int i = 0; i < 1500; ++i) {
        const std::string x = std::to_string(2 * i + 2);
        // For i = 5 the arc goes from X10 to X12 with its centre 1 further along X, a half circle
        // of radius 1; for i = 6 a straight move follows to X14 Y0.
        text += i % 5 == 0 ? "G2 X" + x + " I1 J0\n(note)\n" : "G1 X" + x + " Y" + std::to_string(i % 2) + "\n";
    }
    text += "M2\n";
    GCode_Loader& l = Make();
    Load(text);

    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            // One lock spans the whole round, so the count, the chunk and the vertices read below
            // belong to the same state. It is released at the end of each round, also by the
            // continue.
            const juce::ScopedReadLock hold(l.GetToolpathLock());
            (void)l.GetTotalLength();
            (void)l.GetExtentsMax();
            // During a pass only the totals above are read. Such a round is not counted in reads.
            if (l.IsPassRunning())
                continue;
            const int n = l.GetVertexCount();
            if (n > 0) {
                int count = 0;
                const ToolpathVertex* chunk = l.GetVertexChunk(0, &count);
                const ToolpathVertex* last = l.GetVertex(n - 1);
                // Half the length of the path; the result may equal n, which is no vertex, so the
                // check below allows it.
                const int k = l.FindVertexByLength(last->length / 2);
                if (chunk == nullptr || k < 0 || k > n)
                    std::abort();
            }
            const int lines = std::min(gProgram.GetLineCount(), 200);
            for (int i = 0; i < lines; ++i)
                for (const ToolpathLineRun* r = gProgram.GetLineRecord(i)->attachments; r != nullptr; r = r->next)
                    if (r->count < 1)
                        std::abort();
            reads.fetch_add(1);
        }
    });
    // The pause runs through 0 to 3 ms, which lets the next call meet the pass at different
    // points. Rounds 2, 5, 8 and so on end with Clear; after the others the next Start supersedes
    // whatever still runs.
    for (int round = 0; round < 25; ++round) {
        l.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        if (round % 3 == 2)
            l.Clear();
    }
    l.Start();
    ASSERT_TRUE(Ended());
    // Without this wait the test could finish before the reader had gone through the vertices and
    // runs even once.
    ASSERT_TRUE(WaitFor([&] { return reads.load() > 0; }));
    // Must come before join, since the reader loops until it sees the flag.
    done = true;
    reader.join();
    EXPECT_TRUE(l.IsLoaded());
    EXPECT_EQ(l.GetEndState(), 1);
}
