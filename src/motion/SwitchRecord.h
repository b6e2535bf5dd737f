#pragma once
// The spindle and the coolant in one place, owned by the motion engine.
//
// - What the machine was told: each switch known or not. A new connection and
//   an emergency stop make them unknown (the controller switches them on its
//   own terms then); every record that reaches the controller changes them: a
//   job's records, the immediate ones, and the outputs and coolant records on
//   a pin that carries a switch (every switch on that pin).
// - The records queued for the controller outside the ring (the operator's
//   switches, the override's restatement, a planner's spindle commands). They
//   count from the moment they are queued: Now() is what the machine turns
//   once they are out, so a second click before the first went out acts on
//   the first. A record dropped unsent leaves nothing behind.
// - What the running job has in force at the point of its motion: what the
//   machine was told when it started (the controller's report for a switch
//   that is not known), then every record sent while the job's state follows
//   the machine, a planner's own spindle commands of a synchronised move
//   among them, but not the spindle stop a planner gives for a pause. The
//   engine says with every sent record whether the job's state follows it:
//   it stands still from the moment the job is held at a pause until the
//   resume has brought the machine back to it (PauseState::frozen).
// - The count of changes when the job was held, so that the resume brings
//   back what was switched meanwhile, also a switch that ended as it was (a
//   spindle switched off and on again waits its start time again).
//
// Whose turn it is (the running job's or the operator's) is the engine's
// pause state (PauseState), not this record's: the engine decides, under
// its control lock, whether an operator's record is queued at all.
//
// The interpreter's modal spindle and coolant are the program's read-ahead:
// nothing reads them as the machine's state. The engine sets them from what
// the machine was told (the report for a switch not known) when a job starts
// and when it ends, and they follow it while no job runs.
//
// One lock, a leaf: each operation holds it for its own fields only, never
// around a controller call, so any thread reads at any time without waiting
// for the machine.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/MotionCmd.h"
#include "core/PiMutex.h"

struct SwitchState
{
    int spindle = 0;      // 1 clockwise, -1 counter-clockwise, 0 stopped
    double rpm = 0.0;     // the speed last commanded, never negative (0: none); a stop keeps it
    int mist = 0;         // 1 on
    int flood = 0;        // 1 on
    bool spindleKnown = false;
    bool mistKnown = false;
    bool floodKnown = false;

    // The interpreter's form of the spindle: 0 off, 1 clockwise, 2 counter-clockwise.
    int ModalSpindle() const { return spindle > 0 ? 1 : spindle < 0 ? 2 : 0; }
    bool operator==(const SwitchState& o) const;
    bool operator!=(const SwitchState& o) const { return !(*this == o); }
};

class SwitchRecord
{
    // The tests' look at the types of the locks the engine thread shares.
    friend struct EngineLockProbe;

public:
    // Where a record outside the ring comes from.
    enum class Source
    {
        Operator,   // a switch of the operator's: refused while a running job owns the switches
        Planner,    // a planner's (or a host's) spindle command: part of the running job
        Other,      // anything else (the override's restatement, an output of no switch)
    };

    SwitchRecord() = default;
    ~SwitchRecord();
    SwitchRecord(const SwitchRecord&) = delete;
    SwitchRecord& operator=(const SwitchRecord&) = delete;

    // ---- what the machine is told
    // What reached the controller.
    SwitchState Told() const;
    // What reached it, with the queued records on top, in order.
    SwitchState Now() const;
    // A state's unknown switches taken from the controller's report: the
    // spindle's reported speed and direction; a coolant's output bit (off
    // without an output). The one fallback for a switch the record does not
    // know: the report lags a command by up to a poll, so it never overrides
    // a known switch.
    static SwitchState FillFromReport(SwitchState s, double reportedSpindle, uint32_t outputs);
    // Counts every change of Now() (for displays that look for one).
    uint32_t Version() const { return version.load(); }

    // Queues a record for the controller (the engine thread sends it).
    // forPause: a planner's spindle stop given for a pause (the job's own
    // state keeps the spindle).
    void Queue(std::unique_ptr<MotionCmd::Data> record, Source source, bool forPause = false);
    int QueuedCount() const { return queuedCount.load(); }
    // Engine thread: the oldest queued record, still queued (null when none).
    const MotionCmd::Data* Front() const;
    // Engine thread: the oldest queued record goes (destroyed); sent: it
    // reached the controller; jobFollows: the running job's state takes it.
    void PopFront(bool sent, bool jobFollows);
    // Every queued record goes unsent; true when one of them was an operator's.
    bool DropQueued();

    // A record of the job (its ring, code given at a pause, the resume's
    // code) reached the controller.
    void Sent(const MotionCmd::Data& record, bool jobFollows);
    // The controller no longer has what it was told (a new connection, an
    // emergency stop).
    void Forget();

    // ---- the job
    // The job's first line is about to be read: its state is what the machine
    // was told, the controller's report (given as a state) for a switch not
    // known. Returns that state, every switch known.
    SwitchState BeginJob(const SwitchState& reported);
    // The job stands held at its pause: the changes made from now on until
    // the resume are counted.
    void MarkHeld();
    // The G-code lines that bring the machine back to the job's state (the
    // spindle first, then the coolant switched off, then on), and the speed
    // the job's spindle turns at; no line when nothing was switched since the
    // hold and nothing differs.
    std::vector<std::string> ResumeCode(double* rpm) const;

    // The pins that carry the switches, from the settings.
    struct Pins
    {
        int spindle = 0, mist = 0, flood = 0;
    };
    static Pins CurrentPins();
    // Whether a record changes a switch (and so belongs to this record).
    static bool TouchesSwitches(const MotionCmd::Data& record, const Pins& pins);

private:
    struct Entry
    {
        std::unique_ptr<MotionCmd::Data> record;
        Source source;
        bool forPause;
    };
    // Changes counted per switch: spindle, mist, flood.
    struct Counts
    {
        unsigned spindle = 0, mist = 0, flood = 0;
    };
    static void Apply(SwitchState& s, Counts* counts, const MotionCmd::Data& r, const Pins& pins);
    void NoteSent(const MotionCmd::Data& record, bool jobFollows);
    void Changed() { version.fetch_add(1); }

    mutable PiMutex lock;
    SwitchState told;
    Counts toldCounts;
    std::deque<Entry> queued;
    std::atomic<int> queuedCount{0};
    SwitchState job;
    Counts heldCounts;
    std::atomic<uint32_t> version{0};
};
