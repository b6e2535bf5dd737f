#pragma once
// The motion engine's control value (pause, soft stop, hard stop), its ring
// of motion records and the process-callback type through which an
// interpreter hands over its records.
//
// The control value is a MotionCmd::Ctrl. The SetCtrl... operations are its
// only writers; each one checks the current value under the engine's control
// mutex, changes it when the rule allows and returns whether it was accepted:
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
// and a hard stop replaces everything. Every change notifies the command
// system (the installed change callback, called with the mutex still held).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/MotionCmd.h"
#include "motion/MotionCmdBuffer.h"

// Receives every record an interpreter emits, with the user pointer given
// along with it. Returns non-zero when the record was taken, 0 when refused.
using ProcessCallback = int (*)(void* user, MotionCmd::Data* record);

class MotionEngine
{
public:
    // Called after each change of the control value, while the control mutex
    // is held: it must only post work (the command system's state refresh).
    using CtrlChangedCallback = void (*)();

    MotionEngine();
    ~MotionEngine();
    MotionEngine(const MotionEngine&) = delete;
    MotionEngine& operator=(const MotionEngine&) = delete;

    // The current MotionCmd::Ctrl value (read without the mutex).
    int GetCtrl() const { return ctrl.load(); }

    // The job state: 0 idle, 1 starting, 2 manual, 3 running, 4 stopping,
    // 5 finishing (read without a lock).
    int GetEngineState() const { return state.load(); }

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

    // Installs the change notification (null: none). Shared by all engines.
    static void SetCtrlChangedCallback(CtrlChangedCallback cb);

    // ---- jog request read by the planner
    // The continuous jog's direction bits (bit 2i axis i negative, 2i + 1
    // positive) and, through speed (may be null), its speed in units per
    // second; under jogLock.
    uint32_t GetJogDir(double* speed);
    // Sets the continuous jog's direction bits and speed under jogLock.
    void SetJogRequest(uint32_t dir, double speed);

    // ---- commands outside the ring
    // Takes a heap record (spindle, spindle command, ...): queued while the
    // controller's firmware is accepted, destroyed otherwise.
    void AddImmediate(MotionCmd::Data* record);
    // Hands the queued records (not moves or probes) to the controller output
    // with slot index -1 and destroys them.
    void SendImmediate();
    void ClearImmediate();

    // The ring of motion records between the interpreter and the planner;
    // its capacity is the setting motionEngineBuffer at construction.
    MotionCmdBuffer buffer;

private:
    // When allowed(current) holds: sets the value to next (notifying only
    // when it changes) and returns true; otherwise returns false.
    template <typename Allowed>
    bool Transition(Allowed allowed, int next);

    std::mutex ctrlLock;
    std::atomic<int> ctrl{MotionCmd::CtrlNone};
    std::atomic<int> ctrlAbort{0};

    std::mutex jogLock;
    uint32_t jogDir = 0;
    double jogSpeed = 0;

    std::mutex immediateLock;
    std::vector<MotionCmd::Data*> immediate;   // owned

protected:
    std::atomic<int> state{0};
};

// The one motion engine; null while none exists (and in tests that do not
// make one).
extern MotionEngine* gMotionEngine;
