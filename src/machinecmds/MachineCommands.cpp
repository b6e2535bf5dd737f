#include "machinecmds/MachineCommands.h"

#include "core/RelaxedAtomic.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <juce_events/juce_events.h>

#include "app/Command.h"
#include "app/StopRule.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "interp/Interp.h"
#include "machinecmds/MachineWindowSeam.h"
#include "motion/MotionEngine.h"
#include "motion/MotionInterp.h"
#include "settings/SettingsStruct.h"
#include "preview/GCodeLoader.h"

namespace
{
// ---- looped runs
//
// Every run a handler of this file starts opens a new chain; the follow-up's
// restarts continue the chain they belong to. Stop and an engaged emergency
// stop end the current chain, so that none of its follow-ups (one may be
// waiting between two runs) starts another repetition. Message thread, but
// read by the completion callbacks on the engine thread.
std::atomic<unsigned> gChain{0};
std::atomic<unsigned> gEndedChain{~0u};

unsigned BeginChain()
{
    return ++gChain;
}

void EndChain()
{
    gEndedChain.store(gChain.load());
}

bool ChainGoesOn(unsigned chain)
{
    return chain == gChain.load() && gEndedChain.load() != chain;
}

// How a job ended, noted by the completion callback on the thread that
// calls it (the engine's, or the caller's of a refused start).
struct JobEnd
{
    unsigned chain = 0;
    // The callback answered a start the engine refused because a job runs.
    bool refused = false;
    // The job reached its end: not refused, stopped or ended by an error.
    bool normal = false;
};

JobEnd NoteJobEnd()
{
    JobEnd end;
    end.chain = gChain.load();
    MotionEngine* engine = gMotionEngine;
    if (engine == nullptr)
        return end;
    if (engine->GetEngineState() != MotionEngine::StateIdle)
    {
        end.refused = true;
        return end;
    }
    // A stop ends as InterpStopSoft or InterpStopHard, a planner error or a
    // lost controller as its error state, a refused start as InterpIdle. A
    // G-code error stops the planner like the program's end, and leaves its
    // text in the interpreter.
    if (engine->GetJobEndState() != InterpStopped)
        return end;
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    end.normal = gInterpreter.GetErrorText().isEmpty();
    return end;
}

// The follow-ups waiting for their time, on the message thread. Owned by
// JUCE's shutdown (DeletedAtShutdown): calls still waiting when the message
// manager goes are dropped with it, not left behind as timers nobody frees.
class LaterCalls : public juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~LaterCalls() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void Add(std::function<void()> fn, int ms)
    {
        waiting.push_back({juce::Time::getMillisecondCounter() + (juce::uint32) ms, std::move(fn)});
        if (!isTimerRunning())
            startTimer(ms);
    }

    void timerCallback() override
    {
        const juce::uint32 now = juce::Time::getMillisecondCounter();
        std::vector<std::function<void()>> due;
        for (auto it = waiting.begin(); it != waiting.end();)
        {
            if ((juce::int32) (now - it->first) >= 0)
            {
                due.push_back(std::move(it->second));
                it = waiting.erase(it);
            }
            else
                ++it;
        }
        if (waiting.empty())
            stopTimer();
        // A call may add another (a follow-up that looks again).
        for (auto& fn : due)
            fn();
    }

    JUCE_DECLARE_SINGLETON(LaterCalls, true)

private:
    std::vector<std::pair<juce::uint32, std::function<void()>>> waiting;
};

JUCE_IMPLEMENT_SINGLETON(LaterCalls)

// Runs fn on the message thread after about 10 ms, without blocking it. With
// no message manager (tests, tools) the calling thread stands for the message
// thread: it sleeps and posts the call for RunPostedCalls.
void Later(std::function<void()> fn)
{
    constexpr int kRetryMs = 10;
    if (juce::MessageManager* mm = juce::MessageManager::getInstanceWithoutCreating();
        mm != nullptr && mm->isThisTheMessageThread())
    {
        LaterCalls::getInstance()->Add(std::move(fn), kRetryMs);
        return;
    }
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // From another thread: the wait starts once the message thread has it.
        PostToMessageThread([f = std::move(fn)]() mutable { LaterCalls::getInstance()->Add(std::move(f), kRetryMs); });
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    PostToMessageThread(std::move(fn));
}

struct FollowUp
{
    bool reload = false;
    JobEnd end;
    int busyLooks = 0;
    bool refreshed = false;
};

void RunFollowUp(FollowUp f)
{
    // Looks at the busy machine before the states are computed.
    constexpr int kBusyLooks = 27;
    if (!f.refreshed)
    {
        if (IsMachineBusy() && f.busyLooks < kBusyLooks)
        {
            ++f.busyLooks;
            Later([f] { RunFollowUp(f); });
            return;
        }
        f.refreshed = true;
        // Without the command table (it goes first at shutdown, and the
        // engine with it before any posted call runs again; a program
        // without one) there are no states to refresh.
        if (Command* command = gCommand)
        {
            if (f.reload && gSettings.displayAutoReload2 != 0)
                command->On_Program_Reload();
            else
                command->Refresh();
        }
    }

    if (f.end.refused || !f.end.normal)
        return;
    MotionEngine* engine = gMotionEngine;
    if (engine == nullptr || !ChainGoesOn(f.end.chain))
        return;
    if (engine->GetCtrl() >= MotionCmd::CtrlStopHardBegin)
    {
        // An emergency stop engaged between two runs (an alert closed
        // with Escape) ends the loop as the command does.
        EndChain();
        return;
    }
    const int remaining = engine->GetRepeatCount();
    if (remaining <= 0)
        return;
    if (engine->GetEngineState() != MotionEngine::StateIdle)
    {
        // Started only once the engine is idle: never through a start the
        // engine refuses with "Machine is running!".
        Later([f] { RunFollowUp(f); });
        return;
    }
    engine->Start(&_MotionEngine_CB, 0, 0, remaining, juce::String());
}

void PostFollowUp(bool reload)
{
    FollowUp f;
    f.reload = reload;
    f.end = NoteJobEnd();
    PostToMessageThread([f] { RunFollowUp(f); });
}

// ---- starts

bool MayStart()
{
    return IsControllerConnected() && !IsMachineBusy();
}

void StartRun(int firstLine, int lastLine, int count)
{
    MotionEngine* engine = gMotionEngine;
    if (engine == nullptr)
        return;
    BeginChain();
    // A refusal is reported by the engine itself.
    engine->Start(&_MotionEngine_CB, firstLine, lastLine, count, juce::String());
}

void Refresh()
{
    if (Command* command = gCommand)
        command->Refresh();
}

enum class Stretch
{
    FromSelectedLine,
    BookmarkToBookmark,
    BeginningToBookmark,
    BookmarkToEnd,
};

void StartStretch(Command& command, Stretch stretch)
{
    if (!MayStart())
        return;
    if (IsProgramLoaded())
    {
        ProgramListingMarks marks;
        if (!MachineWindow::GetProgramListingMarks(marks))
            return;
        int first = 0;
        int last = 0;
        switch (stretch)
        {
            case Stretch::FromSelectedLine: first = marks.selectedLine; break;
            case Stretch::BookmarkToBookmark:
                first = marks.firstBookmark;
                last = marks.lastBookmark;
                break;
            case Stretch::BeginningToBookmark: last = marks.lastBookmark; break;
            case Stretch::BookmarkToEnd: first = marks.firstBookmark; break;
        }
        StartRun(first, last, 1);
    }
    command.Refresh();
}

void EngageStop(MachineState& machine)
{
    EndChain();
    machine.SetStop(true);
}

// The run options are read by a running job on the engine thread.
void Toggle(int& flag, Command& command, int id)
{
    RelaxedStore(flag, RelaxedLoad(flag) == 0 ? 1 : 0);
    if (CommandItem* item = command.GetItem(id))
        item->ticked.store(flag != 0);
}
} // namespace

namespace
{
// The emergency stop at the moment given (StopRule).
void EmergencyStopAt(const StopRule::Moment& now)
{
    MachineState* machine = gMachineState;
    GCode_Loader* loader = gGCodeLoader;
    if (loader != nullptr && loader->IsRunning())
    {
        // A busy machine is stopped before anything else; the preview's pass
        // is only asked to end (it is not waited for).
        if (machine != nullptr && IsMachineBusy())
            EngageStop(*machine);
        loader->Stop();
        return;
    }
    if (machine == nullptr)
        return;
    switch (StopRule::Decide(StopRule::Control::EmergencyStop, now))
    {
        case StopRule::Act::Engage: EngageStop(*machine); break;
        case StopRule::Act::Release: machine->SetStop(false); break;
        default: break;
    }
}

// The Pause at the moment given (StopRule).
void PauseAt(const StopRule::Moment& now)
{
    MotionEngine* engine = gMotionEngine;
    if (engine == nullptr)
        return;
    if (StopRule::Decide(StopRule::Control::Pause, now) == StopRule::Act::Hold)
        engine->OperatorHold();
    else
        engine->OperatorPause();
}

// No window stands in front of the pipe.
StopRule::Moment OutsideTheWindow()
{
    StopRule::Moment now = StopRule::Now();
    now.windowAbove = false;
    return now;
}
} // namespace

void On_Machine_EmergencyStop()
{
    EmergencyStopAt(StopRule::Now());
}

void On_Pipe_EmergencyStop()
{
    EmergencyStopAt(OutsideTheWindow());
}

void On_Machine_Start()
{
    if (!MayStart())
        return;
    if (IsProgramLoaded())
        StartRun(0, 0, 1);
    Refresh();
}

void On_Machine_Stop()
{
    // Also between two runs of a loop, while the engine is idle.
    EndChain();
    MotionEngine* engine = gMotionEngine;
    if (engine == nullptr || engine->GetEngineState() == MotionEngine::StateIdle)
        return;
    if (engine->GetCtrl() > 5)
        return;   // a soft or hard stop is under way
    engine->SetCtrlStopSoftBegin();
}

void On_Machine_Pause()
{
    // Answered by the engine's pause state: a running job pauses, a paused
    // one resumes, a resume on its way is taken back (the job stays paused);
    // from behind another window the job is only held.
    PauseAt(StopRule::Now());
}

void On_Pipe_Pause()
{
    PauseAt(OutsideTheWindow());
}

void On_Machine_Options_SingleStep(Command& command)
{
    Toggle(gSettings.singleStepEnabled, command, 232);
}

void On_Machine_Options_OptionalPause(Command& command)
{
    Toggle(gSettings.pauseOptionalEnabled, command, 233);
}

void On_Machine_Options_IgnoreLimits(Command& command)
{
    // Any of the bits set switches both off.
    gSettings.ignoreLimits = gSettings.ignoreLimits == 0 ? 3 : 0;
    if (CommandItem* item = command.GetItem(234))
        item->ticked.store(gSettings.ignoreLimits > 0);
}

void On_Machine_Advanced_StartLoop(Command& command)
{
    if (!MayStart())
        return;
    if (!IsProgramLoaded())
    {
        command.Refresh();
        return;
    }
    const int count = AskLoopCount();
    // The dialog ran the message loop: the machine or the program may have
    // changed meanwhile.
    if (count > 0 && MayStart() && IsProgramLoaded())
        StartRun(0, 0, count);
}

void On_Machine_Advanced_StartFromSelectedLine(Command& command)
{
    StartStretch(command, Stretch::FromSelectedLine);
}

void On_Machine_Advanced_StartFromBookmarkToBookmark(Command& command)
{
    StartStretch(command, Stretch::BookmarkToBookmark);
}

void On_Machine_Advanced_StartFromBeginningToBookmark(Command& command)
{
    StartStretch(command, Stretch::BeginningToBookmark);
}

void On_Machine_Advanced_StartFromBookmarkToEnd(Command& command)
{
    StartStretch(command, Stretch::BookmarkToEnd);
}

bool DispatchMachineRunCommand(Command& command, int id)
{
    switch (id)
    {
        case 227: On_Machine_EmergencyStop(); return true;
        case 228: On_Machine_Start(); return true;
        case 229: On_Machine_Stop(); return true;
        case 230: On_Machine_Pause(); return true;
        case 231: return true;   // the Options submenu
        case 232: On_Machine_Options_SingleStep(command); return true;
        case 233: On_Machine_Options_OptionalPause(command); return true;
        case 234: On_Machine_Options_IgnoreLimits(command); return true;
        case 253: return true;   // the Advanced submenu
        case 254: On_Machine_Advanced_StartLoop(command); return true;
        case 256: On_Machine_Advanced_StartFromSelectedLine(command); return true;
        case 257: On_Machine_Advanced_StartFromBookmarkToBookmark(command); return true;
        case 258: On_Machine_Advanced_StartFromBeginningToBookmark(command); return true;
        case 259: On_Machine_Advanced_StartFromBookmarkToEnd(command); return true;
        default: return false;
    }
}

void _MotionEngine_CB()
{
    PostFollowUp(false);
}

void _MotionEngine_CB_Reload()
{
    PostFollowUp(true);
}
