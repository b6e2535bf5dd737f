/*
 * Turns the loaded program into a drawable toolpath by running it through a private interpreter,
 * usually on the loader's own thread. RunPass drives a pass: Interpret feeds program lines to the
 * interpreter, which calls back with each move's record and then its points, and TakePoint appends
 * vertices, links them to their program line and grows extents and totals. Colour and Inherit then
 * finish the data, and Finish publishes or discards it. During a pass the working state in pass
 * and the store are changed without a lock; the passRunning flag, raised and dropped under the
 * toolpath write lock, keeps readers out meanwhile.
 */
#include "preview/GCodeLoader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"
#include "core/Report.h"

GCode_Loader* gGCodeLoader = nullptr;

namespace
{
// Arc points are at least this far apart in sagitta: a resolution of 0 would
// cut every arc into the most steps the interpreter allows.
constexpr double kMinResolution = 0.001;
// How long Start, Clear and the destructor wait for a pass asked to end.
constexpr int kStopWaitMs = 30000;

// Indexes pass.lo and pass.hi. The first three pairs become published extents; kPlanar stays
// inside the pass, where Colour takes its Z range for shading from it.
enum Extent { kAll, kTraverse, kFeed, kPlanar };

// The two tests are independent because the first point must set both bounds: a pass starts with
// lo at the highest and hi at the lowest value. A NaN coordinate fails both comparisons and leaves
// the bounds as they were.
void Widen(Position9& lo, Position9& hi, const Position9& p)
{
    for (int i = 0; i < 9; ++i) {
        const double v = p.axis[i];
        if (v < lo.axis[i])
            lo.axis[i] = v;
        if (v > hi.axis[i])
            hi.axis[i] = v;
    }
}

// Looks at X, Y, U and V one by one, not at the travelled distance, so a pure Z plunge or a
// rotary-only move does not count.
bool MovesInPlane(const Position9& a, const Position9& b)
{
    return std::fabs(a.x - b.x) > Position9::kEqualTolerance || std::fabs(a.y - b.y) > Position9::kEqualTolerance ||
           std::fabs(a.u - b.u) > Position9::kEqualTolerance || std::fabs(a.v - b.v) > Position9::kEqualTolerance;
}

SettingsColour TypeColour(int type)
{
    switch (type) {
    case (int)MoveType::Traverse: return gSettings.color3DToolpathTraverse;
    case (int)MoveType::Line: return gSettings.color3DToolpathLine;
    case (int)MoveType::Arc: return gSettings.color3DToolpathArc;
    case (int)MoveType::Sync: return gSettings.color3DToolpathSync;
    case (int)MoveType::Probe: return gSettings.color3DToolpathProbe;
    default: return 0xffffffffu;
    }
}

// Versions are drawn from one counter, so that no two previews (one deleted,
// the next made at its address) hand out the same.
uint32_t NextVersion()
{
    // The increment comes first, so the first version handed out is 1 and differs from the 0 that
    // a new loader's version fields start with.
    static std::atomic<uint32_t> counter{0};
    return ++counter;
}
} // namespace

GCode_Loader::GCode_Loader() : juce::Thread("GCodeLoader") {}

GCode_Loader::~GCode_Loader()
{
    // StopSilently gives up after kStopWaitMs. Here there is no giving up: the thread works on
    // this object's members, so the destructor waits without limit until it has ended.
    if (!StopSilently())
        waitForThreadToExit(-1);
    // gProgram's records hold pointers into this object's run pool, so they are set to null before
    // the pool goes away.
    juce::ScopedWriteLock hold(toolpathLock);
    DropRuns();
}

// ---------------------------------------------------------------- results

double GCode_Loader::GetTotalLength() const
{
    std::lock_guard<std::mutex> hold(resultsLock);
    return totalLength;
}

double GCode_Loader::GetTotalTime() const
{
    std::lock_guard<std::mutex> hold(resultsLock);
    return totalTime;
}

int GCode_Loader::GetLimitLine() const
{
    std::lock_guard<std::mutex> hold(resultsLock);
    return limitLine;
}

int GCode_Loader::GetLineCounter() const
{
    std::lock_guard<std::mutex> hold(resultsLock);
    return lineCounter;
}

#define BREV_LOCKED_GETTER(name, field)                 \
    Position9 GCode_Loader::name() const                \
    {                                                   \
        std::lock_guard<std::mutex> hold(resultsLock);  \
        return field;                                   \
    }
BREV_LOCKED_GETTER(GetExtentsMin, extentsMin)
BREV_LOCKED_GETTER(GetExtentsMax, extentsMax)
BREV_LOCKED_GETTER(GetTraverseExtentsMin, traverseMin)
BREV_LOCKED_GETTER(GetTraverseExtentsMax, traverseMax)
BREV_LOCKED_GETTER(GetFeedExtentsMin, feedMin)
BREV_LOCKED_GETTER(GetFeedExtentsMax, feedMax)
#undef BREV_LOCKED_GETTER

juce::String GCode_Loader::GetErrorText() const
{
    std::lock_guard<std::mutex> hold(resultsLock);
    return errorText;
}

// Leaves errorText alone on purpose of its callers: Finish resets the figures first and reads the
// message afterwards, while Clear empties the text itself. The mutex is not recursive, so a caller
// must not hold resultsLock.
void GCode_Loader::ResetResults()
{
    std::lock_guard<std::mutex> hold(resultsLock);
    loaded.store(false);
    limitLine = -1;
    lineCounter = 0;
    totalLength = totalTime = 0;
    for (Position9* p : {&extentsMin, &extentsMax, &traverseMin, &traverseMax, &feedMin, &feedMax})
        p->SetZero();
}

// ---------------------------------------------------------------- toolpath

int GCode_Loader::GetVertexCount() const
{
    // A pass appends to the store without holding the toolpath lock, so even a reader that holds
    // it must not look inside until passRunning is false. The accessors below follow the same
    // rule.
    return passRunning.load() ? 0 : store.GetVertexCount();
}

int GCode_Loader::GetChunkCount() const
{
    return passRunning.load() ? 0 : store.GetChunkCount();
}

size_t GCode_Loader::GetHeldBlockBytes() const
{
    if (passRunning.load())
        return 0;
    return (size_t)(store.GetHeldChunkCount() + runs.GetHeldBlockCount()) * ToolpathStore::kChunkBytes;
}

ToolpathVertex* GCode_Loader::GetVertex(int n) const
{
    return passRunning.load() ? nullptr : store.GetVertex(n);
}

ToolpathVertex* GCode_Loader::GetVertexChunk(int k, int* count) const
{
    if (passRunning.load()) {
        // The count is zeroed along with the null result, so that a caller looping over it does
        // nothing.
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    return store.GetVertexChunk(k, count);
}

int GCode_Loader::FindVertexByLength(float length) const
{
    return passRunning.load() ? 0 : store.FindVertexByLength(length);
}

// Takes the pointers out of the records before the pool takes back its runs; the other order would
// leave records pointing at runs that may be handed out again. An empty pool means there is
// nothing to unlink, which saves the walk over the program.
void GCode_Loader::DropRuns()
{
    if (runs.IsEmpty())
        return;
    const int count = gProgram.GetLineCount();
    for (int i = 0; i < count; ++i)
        if (Interpreter::LineRecord* r = gProgram.GetLineRecord(i))
            r->attachments = nullptr;
    runs.Clear();
}

// ---------------------------------------------------------------- selection

void GCode_Loader::ClearSelection()
{
    selectionVersion.store(NextVersion());
    selection.clear();
    selection.shrink_to_fit();
}

void GCode_Loader::AddSelection(int32_t value)
{
    selectionVersion.store(NextVersion());
    // Grows by about half, rounded to a multiple of 8. From empty, m is 1 and (1 + 0 + 8) / 8 * 8
    // asks for 8 entries; when those are full, m is 9 and (9 + 4 + 8) / 8 * 8 asks for 16. The
    // result is greater than m for every size.
    if (selection.size() == selection.capacity()) {
        const size_t m = selection.size() + 1;
        selection.reserve((m + m / 2 + 8) / 8 * 8);
    }
    selection.push_back(value);
}

int32_t GCode_Loader::GetSelection(int k) const
{
    if (k < 0)
        return 0;
    if (k >= (int)selection.size())
        return -1;
    return selection[(size_t)k];
}

// ---------------------------------------------------------------- reporting

void GCode_Loader::SetStateSink(StateSink sink, void* user)
{
    stateSink = sink;
    stateUser = user;
}

namespace
{
std::atomic<PreviewListener*> gPreviewListener{nullptr};
} // namespace

void SetPreviewListener(PreviewListener* listener)
{
    gPreviewListener.store(listener);
}

bool IsProgramLoaded()
{
    const GCode_Loader* loader = gGCodeLoader;
    return loader != nullptr && loader->IsLoaded();
}

// Leaves out untouched when it returns false. The figures are fetched one getter at a time, each
// taking the results lock for itself.
bool GetPreviewFigures(Interpreter::PreviewFigures& out)
{
    const GCode_Loader* loader = gGCodeLoader;
    if (loader == nullptr)
        return false;
    out.totalLength = loader->GetTotalLength();
    out.totalTime = loader->GetTotalTime();
    out.limitLine = loader->GetLimitLine();
    out.extentsMin = loader->GetExtentsMin();
    out.extentsMax = loader->GetExtentsMax();
    out.traverseMin = loader->GetTraverseExtentsMin();
    out.traverseMax = loader->GetTraverseExtentsMax();
    out.feedMin = loader->GetFeedExtentsMin();
    out.feedMax = loader->GetFeedExtentsMax();
    return true;
}

void GCode_Loader::PostProgress(double value)
{
    PreviewListener* listener = gPreviewListener.load();
    if (listener == nullptr || !listener->PreviewProgress(value))
        Report::Progress(value);
}

// Codes 1 to 3 become the end state before anyone is told, so a listener that asks GetEndState
// sees the new one. Code 0 resets it only outside a pass: RunPass also posts 0 after clearing, and
// the previous end state stands until the new pass ends. Code 4 leaves it alone. The sink is
// called whether or not the listener took the message.
void GCode_Loader::PostState(int code, const juce::String& text)
{
    if (code == 1 || code == 2 || code == 3)
        endState.store(code);
    else if (code == 0 && !passRunning.load())
        endState.store(0);
    PreviewListener* listener = gPreviewListener.load();
    if (listener == nullptr || !listener->PreviewState(code, text)) {
        if (code == 2)
            Report::Log(("Error in G-code! " + text).toStdString(), true);
        else if (code == 3)
            Report::Log("Abort! Operation was aborted.", true);
    }
    if (stateSink != nullptr)
        stateSink(stateUser, code, text);
}

// ---------------------------------------------------------------- control

bool GCode_Loader::StopSilently()
{
    if (!isThreadRunning())
        return true;
    // Set ahead of the abort flags, so that a pass which ends because of them finds it when Finish
    // decides whether to report and whether to drop the program.
    silentStop.store(true);
    abortRequested.store(true);
    signalThreadShouldExit();
    if (waitForThreadToExit(kStopWaitMs))
        return true;
    Report::Log("The program preview did not stop", true);
    return false;
}

void GCode_Loader::Start()
{
    if (!StopSilently())
        return;
    loaded.store(false);
    PostProgress(100);
    {
        std::lock_guard<std::mutex> hold(resultsLock);
        lineCounter = 0;
        limitLine = -1;
    }
    // The flags may be lowered only now that the old pass has ended; lowered earlier, that pass
    // could run on. Left raised, abortRequested would end the new pass at its first check.
    silentStop.store(false);
    abortRequested.store(false);
    newProgram.store(true);
    startThread(juce::Thread::Priority::normal);
}

void GCode_Loader::Clear()
{
    if (!StopSilently())
        return;
    PostProgress(100);
    {
        // Store, runs and flags change under one write lock, so a reader sees either the old
        // toolpath or none. The lock is released before PostState, because listener and sink run
        // inside that call and may want the lock themselves.
        juce::ScopedWriteLock hold(toolpathLock);
        store.Clear();
        DropRuns();
        toolpathCleared.store(true);
        toolpathVersion.store(NextVersion());
        toolpathReady.store(false);
    }
    PostState(4);
    ResetResults();
    {
        std::lock_guard<std::mutex> hold(resultsLock);
        errorText.clear();
    }
    PostProgress(0);
    PostState(0);
}

// The loaded flag has to be tested first, since Clear resets it. Clear leaves gProgram's text in
// place, which is what Start interprets again.
void GCode_Loader::Reload()
{
    if (!loaded.load())
        return;
    Clear();
    Start();
    // Start raises this flag, so it can be lowered only afterwards.
    newProgram.store(false);
}

void GCode_Loader::Stop()
{
    if (!isThreadRunning())
        return;
    // silentStop stays false here, which is why Finish reports this end as state 3 and clears the
    // program.
    abortRequested.store(true);
    signalThreadShouldExit();
}

void GCode_Loader::run()
{
    RunPass();
}

// ---------------------------------------------------------------- the pass

void GCode_Loader::RunPass()
{
    pass.lastProgressTime = juce::Time::getMillisecondCounter();
    pass.pointsSinceClock = 0;
    PostProgress(100);
    pass.lastProgress = 0;
    {
        std::lock_guard<std::mutex> hold(resultsLock);
        errorText.clear();
    }
    {
        juce::ScopedWriteLock hold(toolpathLock);
        // Taking the write lock waits for readers that are still walking the old toolpath. Once
        // the flag is up, later readers get empty answers, so the rest of the pass can build
        // without the lock.
        passRunning.store(true);
        store.Clear();
        toolpathReady.store(false);
        toolpathCleared.store(true);
        toolpathVersion.store(NextVersion());
    }
    PostState(4);
    ResetResults();
    PostState(0);

    pass.prevLine = -1;
    pass.prevPosition.SetZero();
    // Type 0 stands for "no point taken yet"; TakePoint tests it before it measures a distance
    // from prevPosition.
    pass.prevType = 0;
    pass.prevLength = 0;
    pass.totalLength = pass.totalTime = 0;
    pass.limitLine = -1;
    pass.lineCounter = 0;
    pass.refused = false;
    pass.moveFeed = 0;
    pass.interp = nullptr;
    for (int i = 0; i < 4; ++i) {
        // Inverted bounds let the first point set both ends. ClearExtremes deals with the pairs no
        // point has reached before they are published.
        pass.lo[i].SetHighest();
        pass.hi[i].SetLowest();
    }
    for (int i = 0; i < 9; ++i)
        pass.origin[i] = gSettings.displayAxisOrigin[i];

    // The index rebuild drops every line's runs; their blocks are kept for
    // this pass's runs.
    const int lineCount = gProgram.BuildIndex();
    runs.Clear();
    pass.lineCount = lineCount;
    bool lineMap = true;
    try {
        // A null entry tells TakePoint that the line has no run yet. A negative line count (the
        // file could not be opened) gives an empty table, and a failed allocation becomes a logged
        // error below instead of an exception leaving the thread.
        pass.lastRun.assign(lineCount > 0 ? (size_t)lineCount : 0, nullptr);
    } catch (const std::bad_alloc&) {
        lineMap = false;
    }

    bool succeeded = false;
    if (ShouldEnd()) {
        // ShouldEnd is also true when only the thread was told to exit. Finish looks at
        // abortRequested alone to tell an abort from an error, so the request is recorded there.
        abortRequested.store(true);
    } else {
        auto interp = std::make_unique<Interpreter::InterpCls>();
        bool limitHit = false;
        int result = 1;
        if (lineCount == 0)
            interp->LogError(1, "run", false, "Program is empty");
        else if (lineCount < 0)
            interp->LogError(1, "run", false, "Unable to open file");
        else if (!lineMap)
            interp->LogError(1, "run", false, "Out of memory");
        else
            result = Interpret(*interp, limitHit);
        pass.interp = nullptr;

        // The order of these tests decides the outcome. A stop comes before everything. A limit or
        // a refusal counts as success with a shortened toolpath and is tested before the error log
        // and the result, since Interpret returns 2 at a limit and that would otherwise end as an
        // unknown error. Of the plain results, -1 alone means the program ran to its end.
        if (ShouldEnd()) {
            abortRequested.store(true);
        } else if (limitHit || pass.refused) {
            succeeded = true;
        } else if (interp->errorLog.HasErrorMessage()) {
            std::lock_guard<std::mutex> hold(resultsLock);
            errorText = interp->GetErrorText();
        } else if (result == -1) {
            succeeded = true;
        } else {
            std::lock_guard<std::mutex> hold(resultsLock);
            errorText = "Unknown error!";
        }
    }
    pass.lastRun.clear();
    pass.lastRun.shrink_to_fit();

    if (succeeded) {
        for (int i = 0; i < 4; ++i) {
            pass.lo[i].ClearExtremes();
            pass.hi[i].ClearExtremes();
        }
        // Both steps return false only when the pass was asked to end, so a failure here is an
        // abort and never an error.
        succeeded = Colour() && Inherit();
        if (!succeeded)
            abortRequested.store(true);
    }
    Finish(succeeded);
}

// Returns -1 when the program ran to its end and another value otherwise; 2 marks a run cut short
// by a limit or a stop. Subroutines are scanned to the end before the first line is processed. The
// clock starts before that scan, so its time counts towards the time limit, although the limit is
// tested only between program lines.
int GCode_Loader::Interpret(Interpreter::InterpCls& interp, bool& limitHit)
{
    const uint32_t start = juce::Time::getMillisecondCounter();
    if (interp.SetupFrom(&gProgram, gInterpreter) != 0)
        return 1;
    interp.SetRunContext(this, &GCode_Loader::MotionCallback,
                         std::max(gSettings.displayResolution, kMinResolution));
    // A run of joined feed lines is drawn as the one line the machine runs,
    // with a point at each program line's end: every line keeps its own
    // stretch to be picked, selected and hovered.
    interp.SetPathPointPerLine(true);
    pass.interp = &interp;
    interp.SetProcessCallback(this, &GCode_Loader::RecordCallback);
    Interpreter::ApplyRunOptions(interp.tables, 3);

    int r;
    while ((r = interp.ScanSubs()) == 0) {
        if (ShouldEnd()) {
            abortRequested.store(true);
            return 2;
        }
    }
    if (r != -1)
        return r;

    interp.StartProgram();
    r = interp.exec.Cmd_Program_Begin(-1);
    const int lineLimit = gSettings.displayLineLimit;
    const int timeLimit = gSettings.displayTimeLimit;
    // Goes on while the calls return 0; a nonzero Cmd_Program_Begin skips the loop. Limits are
    // tested after a line is done: with a line limit of 100, the hundredth processed line is kept
    // and the loop ends there. A limit of 0 or less is off.
    while (r == 0 && (r = interp.ProcessLine()) == 0) {
        ++pass.lineCounter;
        if (lineLimit > 0 && pass.lineCounter >= lineLimit) {
            limitHit = true;
        } else if (timeLimit > 0 &&
                   (double)(juce::Time::getMillisecondCounter() - start) / 1000.0 >= (double)timeLimit) {
            limitHit = true;
        } else if (ShouldEnd()) {
            abortRequested.store(true);
            r = 2;
        }
        if (limitHit) {
            pass.limitLine = interp.GetFrameLineIndex();
            // The moves joined so far belong to the toolpath up to the limit.
            interp.exec.FlushPendingLine(false);
            r = 2;
        }
    }
    // Runs however the loop ended and is told the reason. Its own failure counts only after a
    // clean end; otherwise the earlier result is kept.
    const int e = interp.exec.Cmd_Program_End(-1, r);
    if (r == -1 && e != 0)
        return e;
    return r;
}

int GCode_Loader::MotionCallback(void* user, int lineIndex, const Position9* point, int kind, double feed)
{
    auto* loader = static_cast<GCode_Loader*>(user);
    if (loader == nullptr || point == nullptr)
        return 0;
    return loader->TakePoint(lineIndex, *point, kind, feed);
}

// Runs ahead of the move's points and leaves the feed in pass.moveFeed, where TakePoint picks it
// up for lines and arcs. Other records leave the value as it is, since their points do not use it.
int GCode_Loader::RecordCallback(void* user, MotionCmd::Data* record)
{
    auto* loader = static_cast<GCode_Loader*>(user);
    if (loader == nullptr || record == nullptr)
        return 0;
    if (record->type != MotionCmd::MoveLine && record->type != MotionCmd::MoveArc)
        return 1;
    // A feed move is timed as the machine will run it: its own speed covers
    // inverse time (the move takes 1/F minutes) and per-minute feed; a move
    // fed per revolution whose speed waits for the measured spindle takes
    // the programmed spindle speed.
    const MotionCmd::MovePayload& m = record->move;
    double perMinute = m.speed * 60.0;
    // The sign of the spindle speed does not matter for time: -1000 rpm at 0.2 per revolution
    // gives 200 per minute.
    if (m.feedMode == 2 && loader->pass.interp != nullptr)
        perMinute = std::fabs(loader->pass.interp->state.modal.spindleRpm) * m.feedValue;
    // An infinite, NaN, zero or negative feed becomes 0, for which TakePoint adds length but no
    // time.
    loader->pass.moveFeed = std::isfinite(perMinute) && perMinute > 0 ? perMinute : 0;
    return 1;
}

// Only the first refusal is logged and sets the limit line; later ones change nothing. Returning 0
// lets TakePoint pass the result straight on to the interpreter, which stops. RunPass then keeps
// what was drawn so far as a successful, shortened preview.
int GCode_Loader::Refuse(int lineIndex, const char* why)
{
    if (!pass.refused) {
        pass.refused = true;
        pass.limitLine = lineIndex;
        Report::Log("The program preview stopped at line " + std::to_string(lineIndex + 1) + ": " + why, true);
    }
    return 0;
}

// The display origin is added in double precision before narrowing to float. The extents are kept
// without it, so Colour has to take it off again. The colour member carries the move type until
// Colour replaces it with the final bytes.
bool GCode_Loader::AppendVertex(const Position9& p, int type, int line, float length)
{
    ToolpathVertex* v = store.Append();
    if (v == nullptr)
        return false;
    v->x = (float)(p.x + pass.origin[0]);
    v->y = (float)(p.y + pass.origin[1]);
    v->z = (float)(p.z + pass.origin[2]);
    v->a = (float)(p.a + pass.origin[3]);
    v->b = (float)(p.b + pass.origin[4]);
    v->c = (float)(p.c + pass.origin[5]);
    v->u = (float)(p.u + pass.origin[6]);
    v->v = (float)(p.v + pass.origin[7]);
    v->w = (float)(p.w + pass.origin[8]);
    v->colour.type = type;
    v->line = line;
    v->length = length;
    return true;
}

int GCode_Loader::TakePoint(int lineIndex, const Position9& point, int type, double feed)
{
    // A stop ends the pass at its next point, also inside a line that
    // reports many.
    if (abortRequested.load(std::memory_order_relaxed) || pass.refused)
        return 0;
    Interpreter::LineRecord* record =
        lineIndex >= 0 && lineIndex < pass.lineCount ? gProgram.GetLineRecord(lineIndex) : nullptr;
    if (record == nullptr)
        return Refuse(lineIndex, "a point of a line the program lacks");

    // The clock is read every 64 points only: read for every point
    // it costs more than the rest of the point's bookkeeping.
    if (++pass.pointsSinceClock >= 64) {
        pass.pointsSinceClock = 0;
        const uint32_t now = juce::Time::getMillisecondCounter();
        if (now - pass.lastProgressTime > 100) {
            pass.lastProgressTime = now;
            const double fraction = pass.lineCount > 0 ? (double)lineIndex / pass.lineCount : 0.0;
            if (fraction > pass.lastProgress) {
                PostProgress(fraction);
                pass.lastProgress = fraction;
            }
        }
    }

    const bool hasPrevious = pass.prevType != 0;
    if (hasPrevious) {
        const double d = pass.prevPosition.Distance(point);
        pass.totalLength += d;
        // Feed moves take the feed of their own record; the others the
        // modal feed per minute.
        if (type == (int)MoveType::Line || type == (int)MoveType::Arc)
            feed = pass.moveFeed;
        // The feed is per minute and the total in seconds: a distance of 100 at 600 per minute
        // adds 100 / (600 / 60) = 10 seconds.
        if (feed > 0)
            pass.totalTime += d / (feed / 60.0);
    }

    Widen(pass.lo[kAll], pass.hi[kAll], point);
    if (type == (int)MoveType::Traverse) {
        Widen(pass.lo[kTraverse], pass.hi[kTraverse], point);
    } else if (type >= (int)MoveType::Line && type <= (int)MoveType::Sync) {
        // A cut spans from where it starts: after a rapid that is the
        // rapid's end, which no feed point has reported.
        Widen(pass.lo[kFeed], pass.hi[kFeed], point);
        if (hasPrevious)
            Widen(pass.lo[kFeed], pass.hi[kFeed], pass.prevPosition);
        // Leaves plunges out of the shading range, so that the approach height does not stretch
        // it.
        if (hasPrevious && MovesInPlane(point, pass.prevPosition))
            Widen(pass.lo[kPlanar], pass.hi[kPlanar], point);
    }

    // A strip changes colour with the move type and is drawn chunk by chunk:
    // it restarts by repeating the previous point.
    constexpr int kChunk = ToolpathStore::kChunkVertices;
    // The first point of a pass has nothing to repeat and stands alone, except for an arc, which
    // starts from the zeroed prevPosition.
    bool restart;
    if (hasPrevious)
        restart = type != pass.prevType || store.GetVertexCount() % kChunk == 0;
    else
        restart = type == (int)MoveType::Arc;
    if (restart) {
        // A restart needs two vertices in the same chunk, the repeated one and the new one. With a
        // single slot left, that slot is filled with the previous point in its old type. If a
        // chunk held 1000 vertices and 999 were stored, index 999 would be the filler, 1000 the
        // repeat and 1001 the new point.
        if (store.GetVertexCount() % kChunk == kChunk - 1 &&
            !AppendVertex(pass.prevPosition, pass.prevType, pass.prevLine, pass.prevLength))
            return Refuse(lineIndex, "no memory for the toolpath");
        if (!AppendVertex(pass.prevPosition, type, lineIndex, pass.prevLength))
            return Refuse(lineIndex, "no memory for the toolpath");
    }

    // Read after the filler and the repeat, so n is the index of the point's own vertex and n - 1
    // that of the repeat, if there is one.
    const int n = store.GetVertexCount();
    if (!AppendVertex(point, type, lineIndex, (float)pass.totalLength))
        return Refuse(lineIndex, "no memory for the toolpath");

    // The record points at the first run of the line's chain, this entry at the last, so a line
    // that is run many times in a loop gains runs without its chain being walked.
    ToolpathLineRun*& last = pass.lastRun[(size_t)lineIndex];
    if (last == nullptr) {
        last = runs.Take(n, 1);
        if (last == nullptr)
            return Refuse(lineIndex, "no memory for the line map");
        record->attachments = last;
    } else if (lineIndex == pass.prevLine && type == pass.prevType) {
        // With line and type unchanged, a restart can only come from a chunk boundary. The
        // repeated vertex then follows directly on the run, which stays contiguous with 2 more
        // vertices.
        last->count += restart ? 2 : 1;
    } else {
        // A type change within a line opens a run that includes the repeated start. If vertex 9
        // ended a rapid, the repeat is 10 and the cut's point 11, giving a run of 2 from 10. A
        // line that is come back to later gets a run starting at its own point.
        ToolpathLineRun* run = lineIndex == pass.prevLine && restart ? runs.Take(n - 1, 2) : runs.Take(n, 1);
        if (run == nullptr)
            return Refuse(lineIndex, "no memory for the line map");
        last->next = run;
        last = run;
    }

    // Updated last, because the steps above compare against the previous point. A repeated vertex
    // uses prevLength, so the length along the store does not jump at a restart.
    pass.prevLine = lineIndex;
    pass.prevPosition = point;
    pass.prevType = type;
    pass.prevLength = (float)pass.totalLength;
    return 1;
}

bool GCode_Loader::Colour()
{
    // Lower feed points are more transparent. Extents are without the
    // display origin, the stored coordinates with it.
    const double zmin = pass.lo[kPlanar].z;
    const double zmax = pass.hi[kPlanar].z;
    const double originZ = pass.origin[2];
    const double k = std::min(std::max(gSettings.color3DAlpha, 0.0), 1.0);
    const bool shaded = zmax - zmin > 0;
    // The colours of the move types, looked up once.
    constexpr int kFirstType = (int)MoveType::Traverse, kLastType = (int)MoveType::Probe;
    SettingsColour colours[kLastType + 1];
    for (int t = 0; t <= kLastType; ++t)
        colours[t] = TypeColour(t);
    const int chunkCount = store.GetChunkCount();
    for (int n = 0; n < chunkCount; ++n) {
        if (ShouldEnd())
            return false;
        int count = 0;
        ToolpathVertex* v = store.GetVertexChunk(n, &count);
        for (int i = 0; i < count; ++i, ++v) {
            const int type = v->colour.type;
            const bool known = type >= kFirstType && type <= kLastType;
            int alpha = 255;
            if (shaded && known && type != (int)MoveType::Traverse) {
                const double z = std::min(std::max((double)v->z - originZ, zmin), zmax);
                // With k at 0.5 and Z from -10 to 0, a point at -5 gets (0.5 + 0.5 * 0.5) * 255 =
                // 191.25, stored as 191; the bottom gets 127 and the top 255. The clamp on z is
                // needed because plunge points can lie outside the planar range. Traverses and a
                // flat toolpath stay opaque.
                const double a = (k + (1 - k) * (z - zmin) / (zmax - zmin)) * 255;
                alpha = (int)std::min(std::max(a, 0.0), 255.0);
            }
            const SettingsColour c = known ? colours[type] : TypeColour(type);
            // The setting holds red, green and blue from bit 16 downwards: 0xFF8040 becomes 255,
            // 128, 64. Its top byte is not used, as alpha comes from the height.
            v->colour.rgba[0] = (uint8_t)(c >> 16);
            v->colour.rgba[1] = (uint8_t)(c >> 8);
            v->colour.rgba[2] = (uint8_t)c;
            v->colour.rgba[3] = (uint8_t)alpha;
        }
    }
    return true;
}

bool GCode_Loader::Inherit()
{
    // A line without a point of its own (a comment, a modal-only line) shows
    // the moves that lead to it: it shares the runs of the nearest earlier
    // line with runs. Under a limit only the lines before the limit line.
    const int limit = pass.limitLine >= 0 && gProgram.GetLineRecord(pass.limitLine) != nullptr ? pass.limitLine : -1;
    // A limit line without a record, as after a refusal for an unknown line, counts as no limit
    // here.
    const int end = limit >= 0 ? std::min(limit, pass.lineCount) : pass.lineCount;
    ToolpathLineRun* source = nullptr;
    for (int i = 0; i < end; ++i) {
        if (ShouldEnd())
            return false;
        Interpreter::LineRecord* r = gProgram.GetLineRecord(i);
        if (r == nullptr)
            continue;
        // Lines share the same run objects, so a non-null pointer does not prove that a line has
        // points of its own, and the runs must be released through the pool, not line by line.
        // Lines ahead of the first move keep null.
        if (r->attachments != nullptr)
            source = r->attachments;
        else
            r->attachments = source;
    }
    return true;
}

void GCode_Loader::Finish(bool succeeded)
{
    const bool silent = silentStop.load();
    if (succeeded) {
        {
            // Exactly one of the two flags ends up set, depending on whether there is a vertex.
            // Dropping passRunning under the same lock opens the store to readers together with
            // its new version.
            juce::ScopedWriteLock hold(toolpathLock);
            toolpathReady.store(store.GetVertexCount() > 0);
            toolpathCleared.store(store.GetVertexCount() == 0);
            toolpathVersion.store(NextVersion());
            passRunning.store(false);
        }
        PostState(4);
        PostProgress(0);
        pass.lastProgress = 0;
        {
            std::lock_guard<std::mutex> hold(resultsLock);
            totalLength = pass.totalLength;
            totalTime = pass.totalTime;
            limitLine = pass.limitLine;
            lineCounter = pass.lineCounter;
            extentsMin = pass.lo[kAll];
            extentsMax = pass.hi[kAll];
            traverseMin = pass.lo[kTraverse];
            traverseMax = pass.hi[kTraverse];
            feedMin = pass.lo[kFeed];
            feedMax = pass.hi[kFeed];
            loaded.store(true);
        }
        // Posted last and with no lock held: whoever hears state 1 can call the getters, which
        // take resultsLock, and finds the toolpath, the figures and the loaded flag in place.
        PostState(1);
        return;
    }

    PostProgress(0);
    pass.lastProgress = 0;
    // The program goes with its failed preview, unless a new request
    // superseded the pass: its caller resets or replaces the program itself.
    if (!silent)
        gProgram.Clear();
    {
        juce::ScopedWriteLock hold(toolpathLock);
        // After a silent stop the records still exist and may point at runs, so the pool is left
        // for DropRuns or the next pass. Otherwise gProgram was cleared just before, while
        // passRunning still kept readers off the runs.
        if (!silent)
            runs.Clear();
        toolpathCleared.store(true);
        toolpathVersion.store(NextVersion());
        toolpathReady.store(false);
        passRunning.store(false);
    }
    ResetResults();
    if (silent)
        return;
    const bool aborted = abortRequested.load();
    juce::String text;
    {
        std::lock_guard<std::mutex> hold(resultsLock);
        if (aborted && errorText.isEmpty())
            errorText = "Operation was aborted.";
        text = errorText;
    }
    PostState(aborted ? 3 : 2, text);
    // Lowered for the next pass: RunPass can be called directly, without Start resetting the flag.
    abortRequested.store(false);
}
