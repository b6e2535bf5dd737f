#pragma once
// The motion engine: runs every machine job. A program (or a piece of G-code
// text) is interpreted line by line on the engine's thread "MotionEngine";
// every record the interpreter emits goes into the ring (buffer), the
// registered planner is stepped on the same thread and hands each planned
// step and record to InterpolatorOutput, which drives the controller through
// gMachineState. The engine also watches the connection, waits for inputs,
// dialogs and controller events a program asks for, re-synchronises the
// interpreter with the machine position after probing or a stop, and reports
// the end of a job through a completion callback and alerts.
//
// Source files: MotionEngine.cpp (construction, thread, controls, planner
// registration, alerts and immediate commands), MotionEngine_Run.cpp (the
// run loop: states, end of job, events, probe log), MotionEngine_Jobs.cpp
// (Start, Execute, injection, the interpreter's record callback),
// MotionEngine_Output.cpp (the output to the controller and the comment
// commands), MotionEngine_Jog.cpp (jogging), MotionEngine_Pause.cpp (the
// job's pause, the resume and the spindle and coolant around them).
//
// Threads. The product's engine runs its loop on its own thread: its owner
// makes it, publishes it as gMotionEngine, then calls StartThread (the loop
// reads the global, so it must be set before the thread starts). An engine
// whose thread is not started (tests, tools, the planner's headless runs) is
// driven by its owner with RunPass, one pass per call.
//
// Job state (state): 0 idle, 1 starting (subprogram scan), 2 manual (a jog),
// 3 running, 4 stopping (the planner was told to stop), 5 finishing (waiting
// up to 1000 ms for the controller to drain). Read without a lock.
//
// Control value (ctrl): a MotionCmd::Ctrl. The SetCtrl... operations are its
// only writers; each one checks the current value under ctrlLock, changes it
// when the rule allows and returns whether it was accepted:
//
//   SetCtrlPauseBegin     0        -> 1
//   SetCtrlPause          0..1     -> 2
//   SetCtrlPauseEnd       2        -> 3
//   SetCtrlPauseNone      0..3     -> 0   (true without change at 0)
//   SetCtrlStopSoftBegin  0..6     -> 6   (true without change at 6)
//   SetCtrlStopSoft       0..6     -> 7
//   SetCtrlStopSoftNone   6, 7     -> 0
//   SetCtrlStopHardBegin  0..8     -> 8   (true without change at 8)
//   SetCtrlStopHard       0..8     -> 9
//   SetCtrlStopHardNone   0, 8, 9  -> 0   (true without change at 0)
//
// So a pause never replaces a stop, a soft stop never replaces a hard stop,
// and a hard stop replaces everything. The pause of a running program is
// its own state (PauseState, one value changed with the control value under
// ctrlLock): a planner's going on (SetCtrlPauseNone from 3) lands at 1 when
// the operator's Pause came as the resume completed, so that it pauses
// again at once. One exception keeps an operator's
// release: a planner confirming (SetCtrlStopHard) a hard stop that was
// released within the same planner call is refused; the job ends anyway. Every change raises the state event
// (EngineEvents::stateChanged: the command table posts a refresh) and calls
// the installed change callback, with the mutex still held.
//
// Locks (all but ctrlLock, the switch record's and ringWriteLock recursive,
// with priority inheritance), in the order they may nest: codeLock ->
// stateLock -> the interpreter's sharedLock -> the MachineState lock;
// codeLock -> ctrlLock, stateLock -> ctrlLock (the pause state's
// transitions, the control value and an operator's switch queued are under
// ctrlLock); the switch record's lock (taken under ctrlLock) and
// ringWriteLock are leaves (the ring's own lock inside ringWriteLock); the
// MachineState lock -> ctrlLock (a driver raising the hard stop); jogLock -> stateLock, jogLock -> ctrlLock, jogLock -> the
// MachineState lock (jogging); holdLock (the idle hold) is a leaf. The
// thread and lock table is src/motion/README.md.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "controller/ControllerEvents.h"
#include "core/MotionCmd.h"
#include "core/PiMutex.h"
#include "core/WakeEvent.h"
#include "interp/LineList.h"
#include "motion/MotionCmdBuffer.h"
#include "motion/PauseState.h"
#include "motion/SwitchRecord.h"

class MotionInterp;
namespace Interpreter
{
class InterpCls;
class ProgramFrameCls;
class ProgramStateCls;
struct MachineSwitchesView;
} // namespace Interpreter

// Receives every record an interpreter emits, with the user pointer given
// along with it. Returns non-zero when the record was taken, 0 when refused.
using ProcessCallback = int (*)(void* user, MotionCmd::Data* record);

class MotionEngine : private juce::Thread, private ControllerEventListener
{
    // The tests' look at the types of the locks the engine thread shares.
    friend struct EngineLockProbe;

public:
    enum State : int
    {
        StateIdle = 0,
        StateStarting = 1,
        StateManual = 2,
        StateRunning = 3,
        StateStopping = 4,
        StateFinishing = 5,
    };

    // Icon of an alert: warnings for every engine error, information for a
    // program's dialog.
    enum class AlertIcon
    {
        Warning,
        Info,
    };

    // One alert waiting for the operator's answer.
    struct Alert
    {
        int id = 0;
        AlertIcon icon = AlertIcon::Warning;
        std::string title;
        std::string message;
        // A program's dialog (msgdlg): its program waits for this answer.
        bool programDialog = false;
    };

    // Called after each change of the control value, while the control mutex
    // is held: it must only post work.
    using CtrlChangedCallback = void (*)();
    // Completion callback of a job (may be null).
    using CompletionCallback = void (*)();
    // Shows an alert (the window side). Called on the posting thread right
    // after the alert was queued; the presenter answers it later with
    // AnswerAlert. Headless (no presenter) the alert waits in the queue.
    using AlertPresenter = std::function<void(const Alert&)>;

    // Builds the ring with the setting motionEngineBuffer and the default
    // planner.
    MotionEngine();
    // Stops the thread (waiting until it has ended: every wait of the thread
    // ends on its exit request), resets the job, deletes an owned planner and
    // the queued immediate records.
    ~MotionEngine() override;
    // Starts the "MotionEngine" thread at the highest priority; it runs the
    // loop until the engine is destroyed.
    void StartThread();
    // Ends the loop and waits until the thread has ended, leaving the engine
    // in place (the main window's shutdown, before the objects the loop
    // reaches are deleted). A registration under way ends first, so none
    // starts the thread again afterwards.
    void StopThread();
    // Keeps the thread between two passes, with no job, while the caller
    // replaces what the loop reads without a lock (the settings record).
    // Waits at most timeoutMs for the thread to get there; false when it did
    // not (a job runs, or the pass outlasted the wait), and then nothing is
    // held. True at once when the thread does not run (its owner calls
    // RunPass). Every true answer is ended by one ReleaseIdle; holds nest.
    bool HoldIdle(int timeoutMs);
    void ReleaseIdle();
    MotionEngine(const MotionEngine&) = delete;
    MotionEngine& operator=(const MotionEngine&) = delete;

    // ---- jobs
    // Starts a job: the loaded program gProgram (empty text) or the given
    // G-code text (lines split at LF, CR or CR LF), from firstLine to lastLine
    // (0: from the start / to the end), repeatCount runs in all. False when
    // refused: a job runs ("Machine is running!"), the firmware is not
    // accepted, a text line is longer than 511 bytes, or the interpreter's
    // set-up failed. The callback is called at the end of the job, and at once
    // when a job runs or the firmware is not accepted.
    bool Start(CompletionCallback callback, int firstLine, int lastLine, int repeatCount,
               const juce::String& text);
    int GetEngineState() const { return state.load(); }
    // Sets the job state directly (the debug command only).
    void SetEngineState(int value)
    {
        state.store(value);
        Wake();
    }
    // The planner's state as last seen by the engine.
    int GetInterpState() const { return plannerState.load(); }
    // The state the last job really ended in: InterpStopped (its end, or a
    // stop the controller's event asked for), InterpStopSoft or
    // InterpStopHard (a requested stop the planner carried out), or the
    // planner's error state (InterpErrConnection for a lost controller);
    // InterpIdle from Start until the job ends.
    int GetJobEndState() const { return jobEndState.load(); }
    MotionCmdBuffer& GetBuffer() { return buffer; }
    int GetRepeatCount() const { return repeatCount.load(); }
    // Stops the thread, resets the job, drops the queued immediate records
    // and takes the planner: an external one (not deleted by the engine), or
    // with null a new default planner; then starts the thread again when it
    // was running. A job that was running ends as after a disconnection,
    // without its alert.
    // Registrations from several threads at once run one after the other.
    void RegisterInterpolator(MotionInterp* planner);
    MotionInterp* GetInterpolator() const { return interp.load(); }

    // The process callback the engine installs in gInterpreter: with a null
    // user pointer returns 0; otherwise writes the record into the ring
    // (records the ring refuses wait in order and are stored before the next
    // line) and returns 1.
    static int InterpreterOutputCB(void* user, MotionCmd::Data* record);

    // ---- the loop
    // One pass of the engine's loop: poll the controller, check the
    // connection, then the work of the job state. The thread calls it over
    // and over; a stepped engine's owner calls it.
    void RunPass();
    // Asks the loop (and every wait inside it) to end: the thread's exit
    // request, also for a stepped engine.
    void RequestExit()
    {
        signalThreadShouldExit();
        Wake();
    }
    // Ends the thread's wait at rest at once. Every request calls it after
    // it is in place (a job, a jog, an immediate command, a change of the
    // control value, an event code, a hold, new jog bindings); the driver
    // calls it when the simulator's test inputs change. Never blocks.
    void Wake() { wakeEvent.Signal(); }
    // The thread waits at rest: idle with nothing to do (for tests).
    bool IsResting() const { return resting.load(); }
    bool ExitRequested() const { return threadShouldExit(); }

    // ---- controls
    // The current MotionCmd::Ctrl value (read without the mutex).
    int GetCtrl() const { return ctrl.load(); }
    // True while a hard stop (the emergency stop) holds the machine.
    bool HardStopHeld() const
    {
        const int c = ctrl.load();
        return c == MotionCmd::CtrlStopHardBegin || c == MotionCmd::CtrlStopHard;
    }
    // The event code a controller (or a host) posts: 122 awaited event, 201
    // the same with latched probe positions, 102 resume paused, 121 stop;
    // 0 none. Read without the lock, written under the control mutex.
    int GetCtrlAbort() const { return ctrlAbort.load(); }
    void SetCtrlAbort(int value);

    bool SetCtrlPauseBegin();
    bool SetCtrlPause();
    bool SetCtrlPauseEnd();
    bool SetCtrlPauseNone();
    bool SetCtrlStopSoftBegin();
    bool SetCtrlStopSoft();
    bool SetCtrlStopSoftNone();
    bool SetCtrlStopHardBegin();
    bool SetCtrlStopHard();
    bool SetCtrlStopHardNone();

    // The controller's stop flag (status decoding, through the controller
    // events the engine subscribes to while it lives). Raise: a hard stop
    // (8) when the control value is 7 or less, remembered as the
    // controller's; false otherwise. Release: withdraws the hard stop only
    // when the controller's flag raised it and nobody has set the control
    // value since; a hard stop an operator or a host asked for stays until
    // it is released (SetCtrlStopHardNone, or the controller's stop being
    // released).
    bool RaiseControllerStop();
    bool ReleaseControllerStop();

    // Installs the change notification (null: none). Shared by all engines.
    static void SetCtrlChangedCallback(CtrlChangedCallback cb);

    // ---- the spindle and the coolant, and the job's pause
    // The one record of the spindle and the coolant (SwitchRecord.h): every
    // road reads and changes them there.
    SwitchRecord& Switches() { return switches; }
    const SwitchRecord& Switches() const { return switches; }
    // What turns now: the switch record with its queue, and for a switch it
    // does not know the controller's last published report. Any thread,
    // without waiting for the machine.
    SwitchState SwitchesNow() const;
    // What the machine was told, the report for a switch not known.
    SwitchState MachineSwitches() const;
    // The controller's last published report of the spindle and the coolant
    // (a coolant without an output: off), every switch known.
    static SwitchState ReportedSwitches();
    // Where the running program's pause stands (PauseState.h): one value,
    // read without a lock, changed only by the engine's transition code.
    PauseState GetPause() const { return PauseState::Unpack(pauseWord.load()); }
    // The operator's Pause (the command, its key and button, the pipe's
    // "pause"), answered by the pause state: a running program pauses, a held
    // one resumes, a resume on its way is taken back (the job stays paused,
    // the switches free, what it had still to send dropped, its waits ended),
    // and a Pause that comes as a resume completes pauses the job again. A
    // jog: 0 -> 1, and 2 -> 3. False when refused (nothing changes).
    bool OperatorPause();
    // The Pause from behind another window (a box, a dialog, a tool window,
    // a menu): it holds a moving job (a running program, one about to go on,
    // a jog) and takes a resume on its way back, but never resumes a held or
    // pausing one. False when refused (nothing changes).
    bool OperatorHold();
    // The resume of a paused job (a host's eng_SetCtrlPauseEnd). The engine
    // thread resumes a program once it stands at rest at its pause: it first
    // brings the spindle and coolant back to the job's state as the
    // program's own codes would (the profile's M3/M4/M5/M7/M8/M9 scripts with
    // their waits, run in the job), waits until they are carried out, and
    // only then lets the planner go on (control value 2 -> 3); one asked
    // while the job still comes to rest is taken up once it stands. A manual
    // job (a jog) goes on at once. False when the job was not paused
    // (nothing changes); true without a change while a resume is on its way.
    bool ResumePause();
    // A program stands held at its pause: the operator may switch the
    // spindle and the coolant now.
    bool IsHeld() const { return GetPause().stage == PauseState::Stage::Held; }
    // A resume is asked for or on its way, and the planner still stands.
    bool IsResuming() const { return GetPause().stage == PauseState::Stage::Resuming; }
    // The machine stands paused or comes to rest at a pause (a program's, or
    // a jog's).
    bool IsPaused() const;
    // A running job (not a jog from idle) owns the spindle and the coolant:
    // every time but while it is held at a pause.
    bool JobOwnsSwitches() const { return GetPause().OwnsSwitches(); }
    // The controller was connected anew while the engine stood held (the
    // settings' apply and load): what the machine was told is no longer
    // known, and the interpreter takes the machine's spindle and coolant.
    void ConnectionReplaced();
    // Tests: called on the engine thread at the moments where an operator's
    // press races the engine's own step; null: none.
    enum class Moment
    {
        BeforeResumeDone,   // a resume carried out, before it lets the planner go on
        AfterResumeDone,    // and just after (the control value 3)
        BeforeCodeGoesIn,   // code given at a stop is in the interpreter, before it goes on
        AfterCodeGoesIn,    // and just after (the control value 3)
        PassBegins,         // a running job's pass begins, before the pause's work
    };
    using MomentHook = void (*)(MotionEngine& engine, Moment moment);
    static void SetMomentHook(MomentHook hook);
    // A switch of the spindle or the coolant refused: true, with the reason
    // in the log, while the job owns them (JobOwnsSwitches).
    bool RefusesSwitches() const;
    static void LogSwitchesRefused();
    // Whether the output carries the spindle's on/off or a coolant
    // (ioOutputSpindlePin, ioOutputMistPin, ioOutputFloodPin).
    static bool IsSwitchOutput(int pin);

    // ---- G-code now or into a paused program
    // Whether Execute would accept code now: the controller's buffer is empty,
    // its firmware accepted, no code pending and no text job loaded, and the
    // engine idle or paused at a stopping pause of a program (not of given
    // text: IsTextJobAtStop) that no code or jog has been accepted at yet. Code accepted at a pause stays pending until it has
    // run, and the program's next stopping pause is a new one.
    bool CanExecute();
    // True while the job that just ended still runs its completion callback
    // (which posts the job's follow-up): idle, but its end not yet told.
    bool IsCompleting() const { return completing.load(); }
    // Idle: starts the text as a job (one run). Paused at a stopping pause:
    // the text runs as a subprogram at the pause, after which the program
    // pauses again; code the engine could not inject before the program went
    // on is dropped (and logged), never run at a later pause. False
    // otherwise, and for a line longer than 511 bytes.
    bool Execute(const juce::String& text, CompletionCallback callback);

    // ---- commands outside the ring
    // Takes a heap record (spindle, spindle command, mist, flood, output)
    // and queues it in the switch record; returns at once. The engine thread
    // sends it while the controller's firmware is accepted and destroys it
    // otherwise. An operator's switch (the spindle, coolant and output
    // switches) is refused while a running program owns the spindle and the
    // coolant: false, the record destroyed and the reason logged. A planner's
    // spindle command (eng_SpindleStop, eng_SpindleReverse) is part of the
    // running job; its stop given for a pause is the pause's.
    bool AddImmediate(MotionCmd::Data* record, SwitchRecord::Source source = SwitchRecord::Source::Other);
    // Sends the queued records in order (not moves or probes; none while the
    // firmware is not accepted) and destroys them; no lock is held while they
    // wait for controller room.
    void SendImmediate();
    void ClearImmediate();

    // ---- the output to the controller
    // Sends one planned step or record (see MotionEngine_Output.cpp). False
    // when the controller went away while the output waited for room, the
    // engine was told to exit meanwhile, or a position or backlash amount
    // cannot be expressed in motor steps (the job then stops with an alert).
    bool InterpolatorOutput(int slot, MotionCmd::Data* record, const double* position, bool backlash);

    // A spindle-synchronised move (a thread, G33, or a rigid tap, G33.1)
    // takes its speed from the spindle the controller reports, and the
    // planner's spindle reversals and stops reach the spindle in motion
    // order. While such a move's steps go out, the controller holds at most
    // SpindleSyncAhead entries it has not yet executed, whatever the device
    // buffer: what is queued ahead is what the planner sees of the spindle
    // late, and what a tap runs on into its hole after a reversal. It is
    // sized by time, kSpindleSyncAheadMs of controller cycles (at least 2
    // entries): longer than the hold-ups a busy machine gives the engine
    // thread, so the controller never runs out of the move's motion, and
    // short enough that a tap at 15 mm/s runs on only 0.15 mm more. Every
    // other record fills the device buffer.
    static constexpr int kSpindleSyncAheadMs = 10;
    static int SpindleSyncAhead();
    // A step of such a move: a traverse, line or arc in feed mode 3 or 4.
    static bool FollowsSpindle(const MotionCmd::Data& record);

    // Motor steps of an axis value: value x steps per unit, rounded to the
    // nearest integer, halves to even. False when not finite or outside
    // 32 bits (16 bits: the backlash form).
    static bool ToSteps32(double value, double stepsPerUnit, int32_t* out);
    static bool ToSteps16(double value, double stepsPerUnit, int16_t* out);
    // The move flags byte of a move record.
    static uint8_t MoveFlags(const MotionCmd::Data& record);
    // The alert text of a planner error state (InterpErrZeroSpeed to
    // InterpErrProbe); "" for any other state.
    static const char* PlannerErrorText(int plannerState);

    // ---- alerts
    // Queues an alert for the operator and logs it; returns at once. The
    // two-argument form uses the warning icon.
    static void ShowAlertWindowAsync(AlertIcon icon, const std::string& title, const std::string& message);
    static void ShowAlertWindowAsync(const std::string& title, const std::string& message);
    // Alerts still waiting for an answer, oldest first.
    static std::vector<Alert> GetPendingAlerts();
    // Answers an alert: OK (Return) or Escape, which raises the emergency
    // stop unless a hard stop stands (it never releases one). The answer to
    // a program's dialog lets its program go on; no other answer does. False
    // for an id that is not waiting.
    static bool AnswerAlert(int id, bool escape);
    // Installs the presenter (empty: none, alerts wait in the queue).
    static void SetAlertPresenter(AlertPresenter presenter);

    // ---- jogging (MotionEngine_Jog.cpp)
    // Direction bits: bit 2i moves axis i (X Y Z A B C U V W) negative, bit
    // 2i + 1 positive. Speeds in units per second.
    //
    // Continuous jog: sets the direction and speed the planner follows (at
    // least 0.01) and starts a manual job from idle, or a jog inside a program
    // paused at a stopping pause. Direction 0 stops a running jog. False while
    // an input or hand-wheel jog runs, an event is pending or the firmware is
    // not accepted.
    bool Jog(uint32_t dir, double speed);
    // One line move by step (at least 0.001) in the directions at speed (at
    // least 0.01), from idle or at a stopping pause. False while a step is
    // not released (ClearJogStep), a continuous jog runs, an event is pending,
    // the firmware is not accepted, no axis is named, the step is not a finite
    // number, or the engine is busy otherwise.
    bool JogStep(uint32_t dir, double step, double speed);
    // Begins a manual job (idle) or a jog inside a program paused at a
    // stopping pause; false for direction 0 and in any other state. The
    // state is checked and changed under stateLock, as Start does.
    bool StartJog(uint32_t dir);
    // The continuous jog's direction bits and speed (under jogLock).
    uint32_t GetJogDir(double* speed);
    // Sets the continuous jog's direction bits and speed under jogLock (the
    // jog operations, and headless runs of the planner).
    void SetJogRequest(uint32_t dir, double speed);
    // The jog panel keeps its jog alive while its button is held.
    void JogKeepAlive();
    // The key or button of a step jog was released.
    void ClearJogStep();
    // How many pauses and stops were asked (the control value entered the
    // pause from 0 or 3, a soft stop from below it, or a hard stop), on any
    // road and from any thread; read without a lock. A continuous jog comes
    // to rest at each as at its release, and the keyboard jog starts none
    // from a key held then until that key is pressed anew.
    uint32_t HaltsAsked() const { return haltsAsked.load(); }
    // The command input bindings changed: rebuilt at the next idle pass.
    void UpdateInputJog();
    // The jog speed from the jog potentiometer's value (0 to 1023): full
    // speedTraverse / 60 at 0, half at jogPotCenter; never negative, and 0
    // where the curve gives no finite speed.
    static double JogPotSpeed(double pot);
    // The flags of the jog sources (read by other threads and tests).
    bool IsJogInputActive() const { return jogInputActive.load(); }
    bool IsJogMPGActive() const { return jogMPGActive.load(); }
    bool IsJogStepActive() const { return jogStepActive.load(); }
    // The controller's connection time the engine's last pass took up (0:
    // none): readers of what the machine was told follow a new connection
    // once it is taken up.
    int64_t SeenConnection() const { return connectionStamp.load(); }

    // ---- the job's flags, read by other threads
    bool IsDialogOpen() const { return dialogOpen.load(); }
    int GetWaitInput() const { return waitInput.load(); }
    // At a stopping pause of the program (M0, M1, a single step), from the
    // moment it was sent until the planner leaves it.
    bool IsAtProgramStop() const { return GetPause().atStop; }
    // At a single step's stop that the program had read lines past (single
    // step was switched on while those lines were on their way): the
    // interpreter stands beyond the stop, so code and jogs are not taken
    // there. From the moment the stop was sent until the planner leaves it.
    bool LinesReadPastStop() const { return stepReadPast.load(); }
    // At a stop of a job that runs given text (manual input run from idle):
    // code is not taken there (CanExecute), a jog is.
    bool IsTextJobAtStop() const { return runsText.load() && GetPause().atStop; }
    // The text the last program comment put on the status line or in a dialog.
    std::string GetStatusText();

    // The ring of motion records between the interpreter and the planner;
    // its capacity is the setting motionEngineBuffer at construction.
    MotionCmdBuffer buffer;

    // The engine thread's give-way in ms (0: none) after workedMs of work
    // without a wait, the controller holding queued entries of cycleMs each.
    static int GiveWayMs(int64_t workedMs, int queued, double cycleMs);

protected:
    // ---- controller events (ControllerEvents): the engine subscribes when
    // built and unsubscribes first thing when destroyed. Called on the
    // drivers' threads (engine, USB, network, message thread); each takes
    // only ctrlLock, briefly.
    void ControllerStopRaised() override;
    void ControllerStopWithdrawn() override;
    void ControllerStopCommanded() override;
    void ControllerStopReleased() override;
    void ControllerInputsChanged() override;
    void ControllerEventReported(int code) override;
    bool IsHardStopInForce() const override;

    std::atomic<int> state{StateIdle};
    // The job waits for an operator's answer: its message, an input.
    std::atomic<bool> dialogOpen{false};
    std::atomic<int> waitInput{0};
    // The spindle and the coolant.
    SwitchRecord switches;
    // The one transition of the pause state: the event through
    // PauseState::Next; when taken, the control value it gives is stored and
    // the switch record marks the hold. PauseEvent takes ctrlLock,
    // PauseEventLocked runs under it.
    bool PauseEvent(const PauseState::Input& in);
    bool PauseEvent(PauseState::Event e)
    {
        PauseState::Input in;
        in.event = e;
        return PauseEvent(in);
    }

private:
    // ---- thread and loop (MotionEngine.cpp, MotionEngine_Run.cpp)
    void run() override;
    void StopEngineThread();
    // Sleeps ms milliseconds, waking early when told to exit.
    void Sleep(int ms);
    // What the thread's sleeps wait on (Sleep, IdleWait): no lock, so a
    // waking thread held off the processor never holds the engine back; the
    // exit request signals it too.
    ThreadWakeEvent wakeEvent{*this};
    // The end of an idle pass: on the engine's own thread with nothing under
    // way, waits until the status poll has news (the driver's answer: the
    // time to a real controller's next poll, the simulator's rest) or a
    // request wakes it (Wake); otherwise sleeps 1 ms as before.
    void IdleWait();
    bool HasIdleWork() const;
    std::atomic<bool> resting{false};
    // The thread's own waits so far (Sleep, IdleWait, StayHeld): passes that
    // went on kMaxRunWithoutWaitMs without one give way as long as they
    // worked (kMaxGiveWayMs at most, for one pass of long work), so that the
    // thread in its real-time class takes half a core at most; while the
    // controller holds motion, no longer than a quarter of what it holds,
    // and not at all below 1 ms (GiveWayMs), so that a machine fed by that
    // work never runs dry.
    std::atomic<uint32_t> waitCount{0};
    static constexpr int kMaxRunWithoutWaitMs = 5;
    static constexpr int kMaxGiveWayMs = 100;
    void IdleWork();
    void StartingWork();
    void RunningWork();
    // A stop or an emergency stop answers a program's waiting dialog
    // (msgdlg) as Cancel: its alert is withdrawn and the program's hold
    // released, so that the job stops.
    void CancelProgramDialog();
    static void WithdrawProgramDialogs();
    static void QueueAlert(AlertIcon icon, const std::string& title, const std::string& message,
                           bool programDialog);
    // The interpreter's question while a line waits for an operator dialog
    // (dlg): a stop, an emergency stop or the thread's end answers it as
    // Cancel.
    static bool OperatorCancel(void* user);
    void FinishingWork();
    void HandleDisconnection(bool withAlert);
    void EndOfJob();
    void HandleEvent();
    void StopPlanner(bool clearRepeat);
    void PlannerErrorAlert(int plannerState);
    void WriteProbeLog(bool eventForm);
    // Releases the ring records the controller has executed.
    void ReleaseExecuted();
    // Drops the records not yet read by the planner (ring and waiting ones).
    void DropUnread();
    // The job reset: files closed, flags cleared, pending code and own
    // program cleared.
    void JobReset();
    void ClearPauseAndSoftStop();
    void NotifyCtrlChanged();

    // ---- the planner
    int PlannerState();
    void SetPlannerState(int value);

    // The controller has carried out everything it was sent (false without
    // a machine state).
    static bool ControllerEmpty();

    // ---- jobs (MotionEngine_Jobs.cpp)
    void WriteRecord(const MotionCmd::Data* record);
    // Stores the waiting records as far as the ring takes them; true when
    // none is left waiting.
    bool FlushOverflow();
    // Under ringWriteLock: stores the waiting records as far as the ring
    // takes them (true when none is left), and whether none waits.
    bool StoreOverflow();
    bool OverflowEmpty();
    void Inject();
    // After the injected code has run: it is no longer pending.
    void TakeInjectionEnd();
    // Drops code accepted at a pause that the program left (or passed)
    // before the code was injected; the operator is told in the log.
    void DropUninjectedCode();
    // Held at a stopping pause of the program, the planner paused there, and
    // no code or jog taken at this stop yet: where operator code and jogs
    // may go in. Checked under stateLock, and claimed there by the pause
    // state's Take.
    bool AtOperatorPause() const;
    void RunStartScript();
    static int InjectionEnd(Interpreter::InterpCls* owner, Interpreter::ProgramFrameCls* frame);
    // The pause that ends code or a jog given at a program's stop, into the
    // job: once it is sent and the machine is at rest there, the program
    // stands at its stop again (the pause state's StopSent with codeEnd).
    static int EmitCodeEnd(Interpreter::InterpCls& interpreter, int line);
    static void OperatorWait(void* user, bool waiting);
    // Holds gInterpreter's sharedLock around the engine's interpreter calls,
    // counting the calling thread's holds so that a line waiting for an
    // operator lets go of all of them (OperatorWait).
    // The calling thread runs the engine's interpreter calls (it holds an
    // InterpHold): a read of the program's parameters from inside the job.
    static bool InJobCall();
    // The machine's spindle and coolant for readers of gInterpreter's
    // parameters outside the engine's runs (installed in the interpreter).
    static bool ReadMachineSwitches(const Interpreter::ProgramStateCls* state,
                                    Interpreter::MachineSwitchesView* view);
    class InterpHold
    {
    public:
        InterpHold();
        ~InterpHold();
        InterpHold(const InterpHold&) = delete;
        InterpHold& operator=(const InterpHold&) = delete;
    };

    // ---- output (MotionEngine_Output.cpp)
    // Waits until the controller has room for one more entry; for a step of
    // a move that follows the spindle, until it also holds fewer than
    // SpindleSyncAhead entries.
    bool WaitForRoom(bool followsSpindle);
    bool SendMove(int slot, const MotionCmd::Data& record, const double* position, bool backlash);
    bool SendRecord(int slot, const MotionCmd::Data& record, const double* position);
    // A record of the job's (its ring, code given at a pause, the resume's)
    // reached the controller: the switch record takes it; an immediate one
    // is taken when it leaves the switch record's queue.
    void NoteSent(const MotionCmd::Data& record)
    {
        if (sendingImmediate)
            return;
        switches.Sent(record, GetPause().JobFollows());
    }
    void CommentCommand(const MotionCmd::Data& record);
    void RunProgram(const std::string& commandLine, bool wait);
    bool OpenCommentFile(FILE** file, const std::string& name, const char* mode);
    void ReapChildren();
    void StepFault(const std::string& message);

    template <typename Allowed>
    bool Transition(Allowed allowed, int next);

    // One registration at a time (RegisterInterpolator, StopThread): the
    // planner swap, interpExternal and the thread's restart. Taken before
    // every other engine lock, by a caller holding none of them; the thread
    // stopped under it takes it never.
    std::mutex registerLock;

    // The idle hold: the callers' count and whether the thread stands held
    // (both under holdLock, a leaf); holdWanted mirrors holdRequests != 0 for
    // the loop's check without the lock.
    void StayHeld();
    std::mutex holdLock;
    std::condition_variable holdChanged;
    int holdRequests = 0;
    bool holding = false;
    std::atomic<bool> holdWanted{false};

    // Set by the thread when its loop has ended; read after stopping it so
    // that everything the thread did happens before what follows.
    std::atomic<bool> threadDone{true};

    PiRecursiveMutex stateLock;

    // SendImmediate is sending: the switch record counts its records when
    // they leave its queue (engine thread only).
    bool sendingImmediate = false;
    // The output swallowed the record it was given (an emergency stop
    // engaged during the job): it did not reach the controller (engine
    // thread only).
    bool outputSwallowed = false;

    std::atomic<int64_t> connectionStamp{0};
    // The connection (its stamp) the current job started on; set before the
    // job leaves the idle state.
    std::atomic<int64_t> jobConnection{0};
    void NoteJobConnection();
    FILE* userFile = nullptr;
    FILE* probeLog = nullptr;
    PiMutex statusTextLock;
    std::string statusText;
    std::atomic<CompletionCallback> completionCallback{nullptr};
    // True from the end of a job until its completion callback has returned
    // (the engine is idle already by then).
    std::atomic<bool> completing{false};
    int64_t finishStart = 0;
    std::atomic<int> repeatCount{0};

    PiRecursiveMutex codeLock;
    std::string pendingCode;                   // under codeLock
    Interpreter::LineListCls ownProgram;       // under codeLock
    std::atomic<bool> runsText{false};         // the job runs given text (or a jog step)
    int jobFirstLine = 0;

    std::atomic<bool> waitSync{false};
    std::atomic<bool> resync{false};
    std::atomic<bool> beginPending{false};
    // The ring reader's gate, not the pause's: the job's interpreter wrote a
    // stopping pause (M0, M1 with optional pauses on, a single step, the
    // pause after code given at a pause) that the output has not sent yet,
    // and no further line is read until it is. The machine stands at that
    // pause with the interpreter exactly there, so that the pause's
    // synchronisation finds no difference of position, and code given at the
    // pause runs where the program stands, not after lines read ahead of it.
    // Set by the ring's writer under ringWriteLock, cleared when the output
    // sends the pause or the ring drops it.
    std::atomic<bool> linesHeldAtPause{false};
    // A stopping pause is in the ring after the last record handed to the
    // controller (engine thread, under ringWriteLock).
    bool StoppingPauseUnsent() const;
    // The step's stop sent last had lines read past it (LinesReadPastStop).
    std::atomic<bool> stepReadPast{false};
    // The status line shows the line of the single step's stop sent last
    // (set by the engine thread): a stop that is not a step's (M0, M1, the
    // end of code given at a stop) takes it away.
    std::atomic<bool> stepTextShown{false};
    // Single step as the engine thread saw it at its last running pass; when
    // it went off, the step's stops not yet sent pass (PassStepStops).
    bool stepSeenOn = false;
    // Every single step's stop in the ring or waiting for it that has not
    // gone to the controller becomes one that passes, and the lines held
    // back for them are read on (engine thread).
    void PassStepStops();
    // The re-synchronisation writes a pause after its begin record: a jog's
    // (from idle, or given at a program's stop, which then stands there
    // again).
    std::atomic<bool> pauseAfterResync{false};
    std::atomic<int> eventCode{0};
    std::atomic<int> probeMode{0};
    // Code given at a program's stop (under codeLock with pendingCode): it
    // is in the interpreter, and it has run (set by the injection's end
    // inside the interpreter's call, taken up after it). The stop's claim
    // itself is the pause state's (PauseState::code).
    std::atomic<bool> codeInjected{false};
    std::atomic<bool> injectionEnded{false};

    // ---- the pause (MotionEngine_Pause.cpp)
    // The pause state's word (PauseState::Pack), written only under ctrlLock
    // by PauseEventLocked.
    std::atomic<uint32_t> pauseWord{0};
    bool PauseEventLocked(const PauseState::Input& in);
    // Under ctrlLock: a setter's change of the control value from -> to, as
    // the pause state's event of that change (PauseState::CtrlEvent); false
    // when the state refuses it (nothing changes).
    bool SetCtrlLocked(int from, int to);
    // The command table computes the switches' states again.
    static void NotifySwitchesChanged();
    static void AtMoment(MotionEngine& engine, Moment moment);
    // The pause's work of a pass (engine thread): a job come to rest at its
    // pause is held; a resume asked for is taken up; the resume's records go
    // out one at a time as the job's own would (a dwell, an input wait or a
    // dialog holds the next) while the state stays resuming; the resume ends
    // once the controller has carried them out; a resume the state has left
    // (taken back, stopped) is dropped; a tap that holds a pause back is
    // shown.
    void PauseWork();
    // After the planner's step: a job come to rest at its pause (the control
    // value 2, the planner paused, the controller empty) is held, or a resume
    // asked while it came to rest now finds it standing.
    void NoteAtRest();
    // The resume taken up: the operator's records still queued go first, and
    // the code that brings the switches back runs in the job's interpreter
    // (RunResumeCode).
    void TakeResume();
    // A resume this thread took up and the state has left: what it had still
    // to send goes unsent; taken back (held), its waits end too.
    void DropResume(const PauseState& now);
    // Runs the lines in the job's interpreter (its parameters and scripts),
    // between two of its lines: the records they make, but their motion,
    // are kept for the resume to send. The interpreter's read-ahead (its
    // modal spindle and coolant, its position) is kept as it was. False when
    // the code failed (the job then stops).
    bool RunResumeCode(const std::vector<std::string>& lines, double rpm);
    // What the wait shown on the status line says (empty: none).
    std::string WaitText(const PauseState& s) const;
    void ShowWait(const PauseState& s);
    // The data of the resuming stage (engine thread): a resume this thread
    // took up and has not finished or dropped, the records it still has to
    // send, in order, and the dwell that went out with it (its wait is the
    // spindle's start time).
    struct ResumeData
    {
        bool takenUp = false;
        std::deque<MotionCmd::Data> records;
        double dwell = 0.0;
    };
    ResumeData resume;
    // The wait text on the status line (engine thread).
    std::string waitShown;
    // The record under the planner is a spindle-synchronised move.
    bool SyncMoveUnderWay();

    // The interpreter's read-ahead of the spindle and the coolant, set aside
    // while code given at a pause runs with what the machine has (Inject to
    // the injection's end). Engine thread only.
    struct ReadAhead
    {
        int spindle = 0;      // 0 off, 1 clockwise, 2 counter-clockwise
        int mist = 0;
        int flood = 0;
        int spindleMode = 0;  // G97 / G96
        double spindleRpm = 0.0;
        double spindleCss = 0.0;
        double spindleMaxSpeed = 0.0;
    };
    // Under the interpreter's lock: sets the read-ahead aside and gives the
    // interpreter what the machine has; PutReadAheadBack undoes it.
    ReadAhead SetReadAheadAside(double rpm);
    static void PutReadAheadBack(const ReadAhead& held);
    bool readAheadAside = false;
    ReadAhead asideForCode;
    // The interpreter's modal spindle and coolant take what the machine has
    // (MachineSwitches): a job begins or ends, a new connection, a switch
    // sent while no job runs.
    // The speed only from a spindle the record knows to turn (the report's is
    // a measurement).
    void InterpreterTakesMachine();
    static void InterpreterTakes(const SwitchState& machine, bool rpmKnown);
    // The job's end for the pause state, the switch record and the
    // interpreter.
    void EndJobSwitches();

    // Records how the job ended; the first reason seen counts.
    void RecordJobEnd(int plannerState);
    std::atomic<int> jobEndState{0};

    std::atomic<MotionInterp*> interp{nullptr};
    bool interpExternal = false;
    std::atomic<int> plannerState{0};

    PiMutex ctrlLock;
    std::atomic<int> ctrl{MotionCmd::CtrlNone};
    // The hard stop standing was raised by the controller's stop flag and
    // nobody has set the control value since (under ctrlLock).
    bool stopFromController = false;
    // A hard stop begun while a job runs ends the job even when it is
    // released before the planner has looked at the control value: set as
    // the value enters 8 or 9 during a job, cleared when the job ends (or
    // the engine put the planner into its hard stop); while it is set the
    // output drops what the planner hands over. Counted releases of a hard stop let a planner's
    // confirmation of a stop released within the same planner call leave the
    // release standing (releasesAtPlannerCall and plannerCallOf belong to
    // the thread that runs the planner).
    std::atomic<bool> hardStopUnseen{false};
    std::atomic<uint32_t> hardStopReleases{0};
    // Pauses and stops asked (HaltsAsked), counted by NoteCtrlChange.
    std::atomic<uint32_t> haltsAsked{0};
    uint32_t releasesAtPlannerCall = 0;
    static thread_local const MotionEngine* plannerCallOf;
    // Under ctrlLock, for every change of the control value.
    void NoteCtrlChange(int from, int to);
    static bool IsHardStopValue(int c)
    {
        return c == MotionCmd::CtrlStopHardBegin || c == MotionCmd::CtrlStopHard;
    }
    // One call of the planner's SwitchState, or its hard stop when one begun
    // during the job was released before the planner saw it.
    void StepPlanner(MotionInterp& planner);
    std::atomic<int> ctrlAbort{0};

    // ---- jogging (MotionEngine_Jog.cpp)
    // A controller input bound to a jog command.
    struct JogBinding
    {
        int id;
        uint32_t mask;   // one bit of the 32-bit input word (8 x group + input - 1)
        uint32_t dir;
        bool step;
    };
    // Idle: releases, bindings, input and hand-wheel starts.
    void JogIdleWork();
    // Manual job: after each planner step, keeps an input or hand-wheel jog
    // alive or ends it.
    void JogManualWork();
    // The direction bits of the bindings the input word holds (steps or not).
    uint32_t JogInputDirections(uint32_t word, bool step) const;
    // Starts a continuous jog from an input or the hand wheel (the idle work).
    bool StartSourceJog(uint32_t dir, double speed);
    // Under jogLock: takes the direction and speed (at least 0.01) of a
    // continuous jog and the time of the request; false (nothing taken) while
    // an input or hand-wheel jog runs, an event is pending or the firmware is
    // not accepted.
    bool TakeJogRequest(uint32_t dir, double speed);
    // From idle: the interpreter set up without a program for a manual job
    // and its begin record emitted (under stateLock and the interpreter's
    // lock). engineText: records go out without their slot.
    bool SetUpManualJob(bool engineText);
    // At a synchronisation point of a running program: whether a jog slipped
    // into it at a pause has ended, so that the program is re-synchronised
    // and paused again, also when the jog moved nothing.
    bool JogPauseAgain();
    static uint32_t JogNow();

    // Guards jogDir, jogSpeed and the jog starts; recursive (StartJog runs
    // inside Jog). Taken before stateLock and ctrlLock.
    PiRecursiveMutex jogLock;
    uint32_t jogDir = 0;
    double jogSpeed = 0;
    std::atomic<uint32_t> jogTime{0};          // ms counter of the last start or keep-alive
    std::atomic<bool> jogBindingsDirty{false};
    std::vector<JogBinding> jogBindings;       // the engine thread's
    std::atomic<bool> jogInputActive{false};
    std::atomic<bool> jogMPGActive{false};
    std::atomic<bool> jogStepActive{false};
    // A jog from an input or the hand wheel ended by the time-out: no new
    // one starts until the input is released and the wheel stands.
    std::atomic<bool> jogTimedOut{false};
    // A continuous jog was slipped into a program paused at a pause.
    std::atomic<bool> jogResyncPending{false};

    // The ring's writer side: writing records (the interpreter's callback,
    // on the engine thread or, for jogs started at idle or at a pause, on
    // the message thread), the waiting records, and dropping the unread
    // ones. A leaf but for the ring's own lock inside it.
    PiMutex ringWriteLock;
    // Records the ring refused, in order; stored before the next line
    // (under ringWriteLock).
    std::deque<std::unique_ptr<MotionCmd::Data>> overflow;
    // The ring slot of the last record handed to the controller (text jobs
    // send -1, so the engine releases behind it once the controller is empty).
    int lastOutputSlot = -1;
    // The output gave up because the controller went away.
    std::atomic<bool> outputLostConnection{false};
    // A position that motor steps cannot express: the alert of the stop.
    std::string stepFaultMessage;
    // Programs started by comment commands that were not waited for.
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
};

// The one motion engine; null while none exists (and in tests that do not
// make one).
extern MotionEngine* gMotionEngine;

// Holds gMotionEngine's thread idle between two passes (HoldIdle) from its
// construction until Release or its end; held at once while there is no
// engine. The message thread waits no longer than one controller exchange
// (timeoutMs); an idle pass takes a few milliseconds.
class EngineIdleHold
{
public:
    explicit EngineIdleHold(int timeoutMs) : engine(gMotionEngine)
    {
        if (engine != nullptr && !engine->HoldIdle(timeoutMs)) {
            engine = nullptr;
            held = false;
        }
    }
    ~EngineIdleHold() { Release(); }
    EngineIdleHold(const EngineIdleHold&) = delete;
    EngineIdleHold& operator=(const EngineIdleHold&) = delete;

    // False when the thread did not get idle in time (a job runs).
    bool Held() const { return held; }
    void Release()
    {
        if (engine != nullptr)
            engine->ReleaseIdle();
        engine = nullptr;
    }

private:
    MotionEngine* engine;
    bool held = true;
};
