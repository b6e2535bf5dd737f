#pragma once
// The program preview: a thread ("GCodeLoader") that interprets the loaded
// program (gProgram) with a private interpreter and turns every reported
// point into the toolpath, the per-line runs, the extents and the totals.
//
// Threads and locks:
// - A pass runs on the loader's thread; Start, Clear, Reload, Stop and the
//   accessors are called on the message thread (the tools and tests call
//   RunPass on their own thread instead of starting one).
// - The toolpath lock (GetToolpathLock, a read/write lock whose writer may
//   take it again) guards the store, the line runs in gProgram's records and
//   the flags toolpathReady and toolpathCleared. A pass marks itself running
//   under the write lock before it clears or rebuilds anything and publishes
//   its toolpath under it; while IsPassRunning() the store accessors answer
//   as for an empty store and readers must not walk the line runs.
// - The results read by other threads (loaded, totals, extents, limit line,
//   line counter, error text) are published under a small lock of their own
//   that nothing else is taken under.
// - The selection list has a read/write lock the callers take themselves.
// Start, Reload, Clear and the destructor stop a running pass silently and
// wait for its end; Stop only asks it to end (state 3) and returns at once.
//
// Progress and end states go to the preview listener (SetPreviewListener),
// the window's side of the preview; without one, or when it takes nothing,
// the progress goes to the reporting service and an error or an abort to the
// log.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/Position9.h"
#include "interp/ProgramFigures.h"
#include "preview/ToolpathStore.h"

namespace Interpreter
{
class InterpCls;
}
namespace MotionCmd
{
struct Data;
}

// Hears the progress and the end states of every preview pass (the codes of
// SetStateSink), on the thread that posts them, in the order they are posted:
// a pass's thread, or the caller of Start, Clear, Reload and the destructor.
// Each answers whether it took the message; false leaves it to the preview's
// own report (the progress value; an error or an abort in the log).
class PreviewListener
{
public:
    virtual ~PreviewListener() = default;
    virtual bool PreviewProgress(double value) = 0;
    virtual bool PreviewState(int code, const juce::String& text) = 0;
};

// Installs the listener of every preview (null: none). Any thread; the
// listener must outlive the passes that may call it.
void SetPreviewListener(PreviewListener* listener);

class GCode_Loader : public juce::Thread
{
public:
    GCode_Loader();
    ~GCode_Loader() override;

    // ---- results (any thread)
    double GetTotalLength() const;   // millimetres
    double GetTotalTime() const;     // seconds
    int GetLimitLine() const;        // line the line or time limit stopped at; -1 otherwise
    int GetLineCounter() const;      // program lines processed by the last pass
    Position9 GetExtentsMin() const;
    Position9 GetExtentsMax() const;
    Position9 GetTraverseExtentsMin() const;
    Position9 GetTraverseExtentsMax() const;
    Position9 GetFeedExtentsMin() const;
    Position9 GetFeedExtentsMax() const;
    // Message of the last failed pass; empty after a successful one.
    juce::String GetErrorText() const;
    // End state of the last pass: 1 finished, 2 error, 3 aborted; 0 before
    // the first pass ended and after Clear.
    int GetEndState() const { return endState.load(); }

    // ---- the toolpath (the caller holds the toolpath lock, as a reader)
    juce::ReadWriteLock& GetToolpathLock() const { return toolpathLock; }
    bool IsPassRunning() const { return passRunning.load(); }
    int GetVertexCount() const;
    int GetChunkCount() const;
    // Bytes of the blocks mapped for vertices and line runs, kept between
    // passes (0 while a pass runs).
    size_t GetHeldBlockBytes() const;
    ToolpathVertex* GetVertex(int n) const;
    ToolpathVertex* GetVertexChunk(int k, int* count) const;
    int FindVertexByLength(float length) const;
    // Changes whenever the store or the line runs change (a pass starts or
    // publishes, the preview is discarded): what was derived from them is stale.
    uint32_t GetToolpathVersion() const { return toolpathVersion.load(); }

    // ---- selected program lines (line index + 1); the caller holds the
    // selection lock: the write lock around Clear/Add, the read lock around
    // the getters.
    void ClearSelection();
    void AddSelection(int32_t value);
    int GetSelectionCount() const { return (int)selection.size(); }
    // Entry k; -1 when k >= the count, 0 when k is negative.
    int32_t GetSelection(int k) const;
    // Changes with every ClearSelection and AddSelection.
    uint32_t GetSelectionVersion() const { return selectionVersion.load(); }
    void SelectionEnterWrite() const { selectionLock.enterWrite(); }
    void SelectionExitWrite() const { selectionLock.exitWrite(); }
    void SelectionEnterRead() const { selectionLock.enterRead(); }
    void SelectionExitRead() const { selectionLock.exitRead(); }

    // The preview's path callback (installed with the interpreter's
    // SetRunContext, user = the loader): takes one point of the program line
    // lineIndex of gProgram. Kind is the MoveType, feed the feed per minute.
    // 1 goes on, 0 refuses (which stops the interpreter).
    static int MotionCallback(void* user, int lineIndex, const Position9* point, int kind, double feed);

    // The program-loaded flag: the last pass finished successfully.
    bool IsLoaded() const { return loaded.load(); }
    // Interprets gProgram anew on the loader's thread; a running pass is
    // stopped silently first.
    virtual void Start();
    // Discards the preview (toolpath, runs, extents, totals); not loaded. A
    // running pass is stopped silently first.
    virtual void Clear();
    // While a program is loaded: Clear, then Start.
    void Reload();
    // True once after Start (a newly loaded program), false after Reload: the
    // message thread asks when a pass finished, to show a new program whole.
    bool TakeNewProgram() { return newProgram.exchange(false); }
    // Asks a running pass to end; it ends at its next point or line with
    // state 3 and the program is discarded. Returns at once.
    void Stop();
    bool IsRunning() const { return isThreadRunning(); }

    // One pass on the calling thread: what the loader's thread runs.
    void RunPass();

    // Receives every end state a pass or Clear posts (4 store changed, 0
    // results reset, 1 finished, 2 error, 3 aborted) with the error text of
    // 2 and 3, on the posting thread. Set while no pass runs.
    using StateSink = void (*)(void* user, int code, const juce::String& text);
    void SetStateSink(StateSink sink, void* user);

    // Set when a finished toolpath with at least one vertex waits to be
    // uploaded, and when the toolpath was discarded; the frame renderer
    // resets them under the toolpath write lock.
    std::atomic<bool> toolpathReady{false};
    std::atomic<bool> toolpathCleared{false};
    // Set to end the running pass early.
    std::atomic<bool> abortRequested{false};

protected:
    void run() override;

    std::atomic<bool> loaded{false};

    // Published results (written under resultsLock).
    double totalLength = 0;
    double totalTime = 0;
    int limitLine = -1;
    int lineCounter = 0;
    Position9 extentsMin, extentsMax;
    Position9 traverseMin, traverseMax;
    Position9 feedMin, feedMax;

private:
    // The working state of the running pass, touched by its thread only.
    struct Pass
    {
        int lineCount = 0;
        int limitLine = -1;
        int lineCounter = 0;
        int prevLine = -1;
        Position9 prevPosition;
        int prevType = 0;
        float prevLength = 0;
        double totalLength = 0;
        double totalTime = 0;
        double origin[9] = {};
        Position9 lo[4], hi[4];   // all, traverse, feed, planar feed
        uint32_t lastProgressTime = 0;
        uint32_t pointsSinceClock = 0;   // points taken since the clock was last read
        double lastProgress = 0;
        bool refused = false;
        std::vector<ToolpathLineRun*> lastRun;   // last run of every line
        // Feed per minute of the feed move whose points come next, as the
        // machine will run it (inverse time and per-revolution feed
        // included); 0 when that move has no feed.
        double moveFeed = 0;
        const Interpreter::InterpCls* interp = nullptr;   // the pass's interpreter
    };

    int TakePoint(int lineIndex, const Position9& point, int type, double feed);
    // Sees every record before its points arrive: keeps a feed move's feed.
    static int RecordCallback(void* user, MotionCmd::Data* record);
    bool AppendVertex(const Position9& p, int type, int line, float length);
    // Ends the pass like a limit at this point and logs why; 0.
    int Refuse(int lineIndex, const char* why);
    bool ShouldEnd() const { return abortRequested.load() || threadShouldExit(); }
    int Interpret(Interpreter::InterpCls& interp, bool& limitHit);
    bool Colour();
    bool Inherit();
    void Finish(bool succeeded);
    void ResetResults();
    // Stops a running pass without its end state; true when none runs.
    bool StopSilently();
    // Drops the runs of gProgram's lines, keeping their blocks for the next
    // pass (toolpath write lock held).
    void DropRuns();
    void PostProgress(double value);
    void PostState(int code, const juce::String& text = {});

    mutable juce::ReadWriteLock toolpathLock;
    mutable juce::ReadWriteLock selectionLock;
    mutable std::mutex resultsLock;
    ToolpathStore store;
    ToolpathRunPool runs;
    std::vector<int32_t> selection;
    Pass pass;
    std::atomic<bool> passRunning{false};
    std::atomic<uint32_t> toolpathVersion{0};    // changed under the toolpath write lock
    std::atomic<uint32_t> selectionVersion{0};   // changed under the selection write lock
    std::atomic<bool> silentStop{false};
    std::atomic<bool> newProgram{false};
    std::atomic<int> endState{0};
    juce::String errorText;
    StateSink stateSink = nullptr;
    void* stateUser = nullptr;
};

// The preview object; null until the main window creates it.
extern GCode_Loader* gGCodeLoader;

// True when there is a preview and its last pass finished: a program is loaded.
bool IsProgramLoaded();

// The figures of gGCodeLoader's last pass; false without a preview. The
// system parameters' preview reader (Interpreter::SetPreviewFiguresReader).
bool GetPreviewFigures(Interpreter::PreviewFigures& out);
