// Jogging on the engine: continuous jogs (a direction and speed the planner
// follows through GetJogDir), step jogs (one line move), jogs from controller
// inputs bound to the jog commands and from the hand wheel, and jogs inside a
// program paused at a stopping pause, after which the program pauses again.
//
// Threads: Jog, JogStep, JogKeepAlive and ClearJogStep come from the message
// thread; the idle and manual work runs on the engine thread. jogLock guards
// the direction and speed and every jog start; a start checks and changes
// the job state under stateLock, as Start does, so that a program start and
// an input jog cannot both take an idle engine. Lock order: jogLock, then
// stateLock, then the interpreter's sharedLock; ctrlLock inside jogLock.

#include "motion/MotionEngine.h"

#include <cmath>

#include "controller/MachineState.h"
#include "core/AxisTables.h"
#include "core/Published.h"
#include "core/Report.h"
#include "interp/Interp.h"
#include "motion/EngineEvents.h"
#include "motion/MotionInterp.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr int kFirstJogId = 1144;
constexpr int kLastJogId = 1195;
// A step jog from the hand wheel repeats at most this often while it turns.
constexpr uint32_t kWheelStepMs = 600;

// Direction bits of the two-axis jog commands (X-Y- .. U+V+).
constexpr uint32_t kPairBits[8] = {5, 9, 6, 10, 0x5000, 0x9000, 0x6000, 0xA000};

// The direction bits of a jog command and whether it is a step command; 0
// for an id that is none.
uint32_t JogCommandDir(int id, bool* step)
{
    *step = false;
    if (id >= 1144 && id <= 1161)
        return 1u << (id - 1144);
    if (id >= 1162 && id <= 1169)
        return kPairBits[id - 1162];
    *step = true;
    if (id >= 1170 && id <= 1187)
        return 1u << (id - 1170);
    if (id >= 1188 && id <= 1195)
        return kPairBits[id - 1188];
    *step = false;
    return 0;
}

// A command's key flags word as a bit of the 32-bit input word: input n (1 to
// 8) of group g (0x1000, 0x2000, 0x4000, 0x8000: 0 to 3) is bit 8 g + n - 1;
// 0 without both.
uint32_t BindingMask(int keyFlags)
{
    const int n = keyFlags & 0xFF;
    if (n < 1 || n > 8)
        return 0;
    int group = -1;
    if (keyFlags & 0x1000)
        group = 0;
    else if (keyFlags & 0x2000)
        group = 1;
    else if (keyFlags & 0x4000)
        group = 2;
    else if (keyFlags & 0x8000)
        group = 3;
    if (group < 0)
        return 0;
    return 1u << (8 * group + n - 1);
}

// The controller's jog word as an input word: its 8 input bits moved to the
// place of the group its flags name (none group 0, 0x400 group 1, 0x200
// group 2, 0x100 group 3).
uint32_t InputWord(uint16_t jog)
{
    const uint32_t bits = jog & 0xFFu;
    int shift = 0;
    if (jog & 0x400)
        shift = 8;
    else if (jog & 0x200)
        shift = 16;
    else if (jog & 0x100)
        shift = 24;
    return bits << shift;
}

// The hand wheel's axis direction bits and mode index (0 to 6) from the
// control word c: bit 0x800 the A B C bank, 0x8 / 0x10 / both the first,
// second or third axis, 0x2 and 0x4 the mode (0x400 the second set of
// modes). 0 without an axis.
uint32_t WheelDirection(uint32_t c, int mpgDir, int* mode)
{
    const int bank = (c & 0x800) ? 3 : 0;
    int axis = -1;
    if ((c & 0x18) == 0x18)
        axis = bank + 2;
    else if (c & 0x8)
        axis = bank;
    else if (c & 0x10)
        axis = bank + 1;
    const bool a = (c & 0x2) != 0, b = (c & 0x4) != 0;
    if (!(c & 0x400))
        *mode = a && b ? 3 : a ? 1 : b ? 2 : 0;
    else
        *mode = a && b ? 6 : a ? 4 : b ? 5 : 0;
    if (axis < 0)
        return 0;
    return 1u << (2 * axis + (mpgDir < 1 ? 0 : 1));
}

// The fields of the machine state the jog work reads, under its lock.
struct JogInputs
{
    bool valid = false;
    bool firmwareOk = false;
    bool bufferEmpty = false;
    uint16_t jog = 0;
    uint16_t jogPot = 0;
    uint32_t ctrl = 0;
    double mpgRpm = 0;
    int mpgDir = 0;
};

JogInputs ReadJogInputs()
{
    JogInputs v;
    MachineState* ms = gMachineState;
    if (ms == nullptr)
        return v;
    std::lock_guard<PiRecursiveMutex> guard(ms->lock);
    v.valid = ms->isValid != 0;
    v.firmwareOk = ms->firmwareOk != 0;
    v.bufferEmpty = ms->bufferEmpty != 0;
    v.jog = ms->jog;
    v.jogPot = ms->jogPot;
    v.ctrl = ms->ctrl;
    v.mpgRpm = ms->mpgRpm;
    v.mpgDir = ms->mpgDir;
    return v;
}

bool WheelTurns(const JogInputs& m)
{
    return m.mpgDir != 0 && std::fabs(m.mpgRpm) > 1;
}

bool InputPressed(const JogInputs& m)
{
    return (m.jog & 0xFF) != 0;
}

// A requested speed: not a finite number of at least 0 counts as 0; then at
// least floor.
double JogSpeedAtLeast(double v, double floor)
{
    const double s = std::isfinite(v) && v > 0 ? v : 0.0;
    return s > floor ? s : floor;
}

// A manual job has begun: the command states follow (the Stop and the Pause
// enabled for every road, the pipe's among them, which asks them). Only
// posts, as every state event does.
void TellManualJobBegun()
{
    if (const EngineEvents* events = GetEngineEvents(); events != nullptr && events->stateChanged != nullptr)
        events->stateChanged();
}

// The speed of a continuous hand-wheel jog in mode index mode.
double WheelSpeed(const JogInputs& m, int mode)
{
    const double v = gSettings.speedTraverse / 60.0 * (std::fabs(m.mpgRpm) / 100.0) * gSettings.ioMPGModeValue[mode];
    return std::isfinite(v) && v > 0 ? v : 0.0;
}
} // namespace

uint32_t MotionEngine::JogNow()
{
    return juce::Time::getMillisecondCounter();
}

double MotionEngine::JogPotSpeed(double pot)
{
    const double full = gSettings.speedTraverse / 60.0;
    const double v = full * (1.0 - std::log(pot / gSettings.jogPotCenterR0 + 1.0) / gSettings.jogPotCenterR1);
    return std::isfinite(v) && v > 0 ? v : 0.0;
}

// ---------------------------------------------------------------- the request

uint32_t MotionEngine::GetJogDir(double* speed)
{
    std::lock_guard<PiRecursiveMutex> guard(jogLock);
    if (speed != nullptr)
        *speed = jogSpeed;
    return jogDir;
}

void MotionEngine::SetJogRequest(uint32_t dir, double speed)
{
    std::lock_guard<PiRecursiveMutex> guard(jogLock);
    jogDir = dir;
    jogSpeed = speed;
    Wake();
}

void MotionEngine::JogKeepAlive()
{
    jogTime.store(JogNow());
}

void MotionEngine::ClearJogStep()
{
    jogStepActive.store(false);
    Wake();
}

void MotionEngine::UpdateInputJog()
{
    jogBindingsDirty.store(true);
    Wake();
}

// ---------------------------------------------------------------- starts

bool MotionEngine::TakeJogRequest(uint32_t dir, double speed)
{
    if (jogInputActive.load() || jogMPGActive.load() || ctrlAbort.load() != 0 || !ReadJogInputs().firmwareOk)
        return false;
    // While the emergency stop holds the machine no jog starts (a key still
    // held when it is released must not move the machine); ending one is
    // always taken.
    if (dir != 0 && HardStopHeld())
        return false;
    jogDir = dir;
    jogSpeed = JogSpeedAtLeast(speed, 0.01);
    jogTime.store(JogNow());
    return true;
}

bool MotionEngine::Jog(uint32_t dir, double speed)
{
    std::lock_guard<PiRecursiveMutex> guard(jogLock);
    if (!TakeJogRequest(dir, speed))
        return false;
    StartJog(dir);
    return true;
}

bool MotionEngine::StartSourceJog(uint32_t dir, double speed)
{
    std::lock_guard<PiRecursiveMutex> guard(jogLock);
    return TakeJogRequest(dir, speed) && StartJog(dir);
}

bool MotionEngine::SetUpManualJob(bool engineText)
{
    if (gInterpreter.SetupFrom(nullptr, gInterpreter) != 0)
        return false;
    Interpreter::ApplyRunOptions(gInterpreter.tables, 1);
    gInterpreter.state.manualInput = engineText;
    gInterpreter.SetProcessCallback(this, &MotionEngine::InterpreterOutputCB);
    gInterpreter.SetOperatorWaitCallback(this, &MotionEngine::OperatorWait, &MotionEngine::OperatorCancel);
    gInterpreter.StartProgram();
    {
        std::lock_guard<PiMutex> ring(ringWriteLock);
        overflow.clear();
    }
    if (gInterpreter.exec.Cmd_Program_Begin(-1) != 0) {
        DropUnread();
        return false;
    }
    runsText.store(engineText);
    jobFirstLine = 0;
    NoteJobConnection();
    repeatCount.store(0);
    // A manual job reports to nobody when it ends.
    completionCallback.store(nullptr);
    return true;
}

bool MotionEngine::StartJog(uint32_t dir)
{
    if (dir == 0)
        return false;
    std::lock_guard<PiRecursiveMutex> jog(jogLock);
    std::lock_guard<PiRecursiveMutex> guard(stateLock);
    MotionCmd::Data record;
    record.type = MotionCmd::Jog;
    record.lineIndex = -1;
    const int s = state.load();
    if (s == StateIdle) {
        {
            InterpHold hold;
            if (!SetUpManualJob(false))
                return false;
            gInterpreter.exec.Cmd_Raw(-1, &record);
        }
        pauseAfterResync.store(true);
        state.store(StateManual);
        Wake();
        TellManualJobBegun();
        return true;
    }
    if (AtOperatorPause() && PauseEvent(PauseState::Event::Take)) {
        {
            InterpHold hold;
            gInterpreter.exec.Cmd_Raw(-1, &record);
        }
        pauseAfterResync.store(true);
        jogResyncPending.store(true);
        // Refused only by a stop that came meanwhile: the jog ends with the
        // job, never as the program's.
        if (!PauseEvent(PauseState::Event::Given)) {
            Report::Log("The jog at the stop was not run: the job stops", true);
            return false;
        }
        return true;
    }
    return false;
}

bool MotionEngine::JogStep(uint32_t dir, double step, double speed)
{
    std::lock_guard<PiRecursiveMutex> guard(jogLock);
    if (jogStepActive.load() || ctrlAbort.load() != 0 || jogDir != 0 || HardStopHeld() || !ReadJogInputs().firmwareOk)
        return false;
    Position9 unit;
    AxisDirBitsToPosition(static_cast<int>(dir), &unit);
    if (!unit.IsAnySet() || !std::isfinite(step))
        return false;
    step = step > 0.001 ? step : 0.001;
    speed = JogSpeedAtLeast(speed, 0.01);

    std::lock_guard<PiRecursiveMutex> states(stateLock);
    const int s = state.load();
    const bool fromIdle = s == StateIdle;
    // At a program's stop the step claims it (one code or jog per stop).
    if (!fromIdle && !(AtOperatorPause() && PauseEvent(PauseState::Event::Take)))
        return false;
    {
        InterpHold hold;
        if (fromIdle && !SetUpManualJob(true))
            return false;
        // The target in machine coordinates, as the interpreter takes words:
        // program units for the linear axes, increments in incremental mode.
        const Interpreter::ProgramStateCls& st = gInterpreter.state;
        Position9 words;
        words.SetUnset();
        for (int i = 0; i < 9; ++i) {
            if (!Position9::IsSetValue(unit.axis[i]))
                continue;
            const bool rotary = i >= 3 && i <= 5;
            const bool incremental = (rotary ? st.modal.distanceModeABC : st.modal.distanceMode) == 1;
            double w = unit.axis[i] * step;
            if (!incremental)
                w += st.machinePosition.axis[i];
            if (!rotary && st.modal.units == 1)
                w /= 25.4;
            words.axis[i] = w;
        }
        const uint8_t manual = gInterpreter.state.manualInput;
        gInterpreter.state.manualInput = true;
        const double nan = std::nan("");
        const int r = gInterpreter.exec.Cmd_MoveLine(-1, -1, words, nan, nan, 1, speed, nan);
        if (!fromIdle)
            gInterpreter.state.manualInput = manual;
        if (r != 0) {
            if (fromIdle)
                DropUnread();
            else
                PauseEvent(PauseState::Event::Free);
            return false;
        }
        if (fromIdle)
            gInterpreter.exec.Cmd_StopAndSync(-1);
        else
            EmitCodeEnd(gInterpreter, -1);
    }
    if (fromIdle) {
        state.store(StateManual);
        pauseAfterResync.store(true);
        TellManualJobBegun();
    } else if (!PauseEvent(PauseState::Event::Given)) {
        // Refused only by a stop that came meanwhile: the step ends with the
        // job, never as the program's.
        Report::Log("The jog at the stop was not run: the job stops", true);
        return false;
    }
    // Otherwise the step's own closing pause holds the program again; a
    // re-synchronisation only begins it anew from there.
    jogStepActive.store(true);
    jogTime.store(JogNow());
    Wake();
    return true;
}

// ---------------------------------------------------------------- the engine's work

uint32_t MotionEngine::JogInputDirections(uint32_t word, bool step) const
{
    uint32_t dir = 0;
    for (const JogBinding& b : jogBindings)
        if ((b.mask & word) != 0 && b.step == step)
            dir |= b.dir;
    return dir;
}

void MotionEngine::JogIdleWork()
{
    const JogInputs m = ReadJogInputs();
    const uint32_t now = JogNow();

    // 1. Releases.
    if (jogInputActive.load() && (!jogStepActive.load() || !InputPressed(m))) {
        jogStepActive.store(false);
        jogInputActive.store(false);
        jogMPGActive.store(false);
    } else if (jogMPGActive.load()) {
        if (!jogStepActive.load())
            jogMPGActive.store(false);
        else if (m.bufferEmpty && (!WheelTurns(m) || now - jogTime.load() > kWheelStepMs)) {
            jogMPGActive.store(false);
            jogStepActive.store(false);
        }
    }
    if (jogTimedOut.load() && !InputPressed(m) && !WheelTurns(m))
        jogTimedOut.store(false);

    // 2. Bindings.
    if (jogBindingsDirty.exchange(false)) {
        jogBindings.clear();
        const EngineEvents* events = GetEngineEvents();
        if (events != nullptr && events->commandInputBinding != nullptr) {
            for (int id = kFirstJogId; id <= kLastJogId; ++id) {
                const int keyFlags = events->commandInputBinding(id);
                if (keyFlags == 0)
                    continue;
                bool step = false;
                const uint32_t dir = JogCommandDir(id, &step);
                jogBindings.push_back({id, BindingMask(keyFlags), dir, step});
            }
        }
    }

    if (jogTimedOut.load())
        return;

    // 3. An input pressed.
    if (m.valid && InputPressed(m)) {
        const uint32_t word = InputWord(m.jog);
        const uint32_t stepDir = JogInputDirections(word, true);
        const uint32_t dir = JogInputDirections(word, false);
        const double v = JogPotSpeed(m.jogPot);
        if (stepDir != 0) {
            JogStep(stepDir | dir, gSettings.jogStep, v);
            jogInputActive.store(true);
        } else if (dir != 0) {
            StartSourceJog(dir, v);
            jogInputActive.store(true);
        }
        return;
    }

    // 4. The hand wheel turning.
    if (gSettings.ioMPGEnabled == 0 || !WheelTurns(m))
        return;
    int mode = 0;
    const uint32_t dir = WheelDirection(m.ctrl, m.mpgDir, &mode);
    if (dir == 0)
        return;
    if (gSettings.ioMPGMode[mode] != 0) {
        JogStep(dir, gSettings.ioMPGModeValue[mode], gSettings.speedTraverse / 60.0);
        jogMPGActive.store(true);
        return;
    }
    const double v = WheelSpeed(m, mode);
    if (v > 0) {
        StartSourceJog(dir, v);
        jogMPGActive.store(true);
    }
}

void MotionEngine::JogManualWork()
{
    if (!jogInputActive.load() && !jogMPGActive.load())
        return;
    const uint32_t now = JogNow();
    std::lock_guard<PiRecursiveMutex> guard(jogLock);

    // 1. The time-out of a continuous jog: it stops although its input is
    // still pressed or the wheel still turns, and no new one starts until
    // they are let go.
    const int timeout = gSettings.jogTimeout;
    if (timeout > 0 && jogDir != 0 && now - jogTime.load() > static_cast<uint32_t>(timeout)) {
        jogDir = 0;
        jogSpeed = 0;
        jogTime.store(now);
        jogInputActive.store(false);
        jogMPGActive.store(false);
        jogTimedOut.store(true);
        return;
    }

    const JogInputs m = ReadJogInputs();
    // 2. An input jog follows the held inputs (any group, as at its start)
    // and the potentiometer; it lasts at most jogTimeout.
    if (jogInputActive.load()) {
        if (m.valid && InputPressed(m)) {
            jogDir = JogInputDirections(InputWord(m.jog), false);
            jogSpeed = JogPotSpeed(m.jogPot);
            return;
        }
    } else if (WheelTurns(m)) {
        // 3. A hand-wheel jog follows the wheel (the bank as at its start).
        int mode = 0;
        const uint32_t dir = WheelDirection(m.ctrl, m.mpgDir, &mode);
        if (dir != 0 && gSettings.ioMPGMode[mode] == 0) {
            jogDir = dir;
            jogSpeed = WheelSpeed(m, mode);
            jogTime.store(now);
            return;
        }
    }
    // 4. Released: the planner brakes and the manual job ends.
    jogDir = 0;
    jogSpeed = 0;
    jogTime.store(now);
}

bool MotionEngine::JogPauseAgain()
{
    if (!jogResyncPending.load() || state.load() != StateRunning)
        return false;
    // The planner stands still at the program's pause until the jog has run
    // (this point may still be the pause's own); analysing again, the jog has
    // ended.
    if (PlannerState() != InterpAnalyze)
        return false;
    jogResyncPending.store(false);
    return true;
}
