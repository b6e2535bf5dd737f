#pragma once
// The motion record ring between the interpreter (the writer) and the planner
// (the reader). Records are released once the controller has executed them.
//
// Slots 0 .. size-1; indices advance by one and wrap to 0. Walking forward
// from freeIdx the ring holds the records read but not yet released
// (freeIdx .. readIdx), then the unread ones (readIdx .. writeIdx). One slot
// always stays empty, so at most size-1 records are held.
//
// Moves are held back in a pending list until the direction of the next move
// is known; each then gets the angle from its end direction to that move's
// start direction (angleToNext, per axis group). A record that stops motion
// (IsSpeedZero) flushes the pending list at once.
//
// The ring never drops or overwrites a record: Write takes a record only when
// everything it would store fits, otherwise it returns false, changes nothing,
// and the writer retries once the reader has released records.
//
// The reader cannot always release records before more arrive: the planner
// goes past the last move it has read, and the records after it, only once a
// further move or a record that stops motion is in the ring; until then it
// holds them, together with at most half the ring of looked-ahead records,
// while the controller keeps two executed ones. A long run of records that
// neither move nor stop (outputs, coolant, spindle) would therefore fill the
// ring with records nobody can release. So the pending list never holds more
// than PendingLimit() records: the record that would take it past that is
// stored together with the pending ones, the waiting move among them marked
// to end at rest, and followed by a dwell of no time (a Delay of 0 seconds,
// as "G4 P0" makes, stored with the line of that record), which stops motion
// so that the planner can go past them. With the limit at most
// (size / 2 - 4) / 2 such a write, and any other, fits into the slots the
// reader and controller leave free even when they can release nothing more,
// so writing never locks up. Up to PendingLimit() - 1 records between two
// moves keep the corner angle.
//
// Threads: Read, Peek, SetReadIdx and the counts run on the engine thread.
// Write and Store run under the engine's ring writer lock (ringWriteLock):
// on the engine thread, or on the message thread for a jog started at idle
// or at a pause. Free and FreeUnread take the ring's lock, and so does
// GetExecutedLine, which runs on any thread (display refresh, text commands,
// the interpreter's line parameter) and releases records itself. Slots and
// indices are atomics so that those readers never see a torn value.

#include <atomic>
#include <memory>
#include <vector>

#include "core/MotionCmd.h"
#include "core/PiMutex.h"
#include "core/Position9.h"

class MotionCmdBuffer
{
    // The tests' look at the types of the locks the engine thread shares.
    friend struct EngineLockProbe;

public:
    static constexpr int kMinSize = 32;
    static constexpr int kMaxSize = 1048576;
    // WaitFree gives up after this long.
    static constexpr int kWaitFreeTimeoutMs = 600000;

    // capacity is held to kMinSize .. kMaxSize; when the slot array cannot be
    // allocated the capacity is halved until it can (below kMinSize the ring
    // has no slots: every operation then does nothing and reports 0 or null).
    explicit MotionCmdBuffer(int capacity);
    ~MotionCmdBuffer();
    MotionCmdBuffer(const MotionCmdBuffer&) = delete;
    MotionCmdBuffer& operator=(const MotionCmdBuffer&) = delete;

    int GetSize() const { return size; }
    int GetWriteIdx() const { return writeIdx.load(); }
    int GetReadIdx() const { return readIdx.load(); }
    int GetSentIdx() const { return sentIdx.load(); }
    int GetFreeIdx() const { return freeIdx.load(); }

    int GetFull() const;    // records held
    int GetFree() const;    // slots that can still be filled
    int GetUnread() const;  // records written and not yet read
    // The unread records but the single step's pauses not decided yet at
    // their end: the interpreter reads on past those as if they were not
    // there (they stop only once decided to).
    int GetUnreadToPlan() const;
    int GetUnsent() const;  // records written after the last one sent

    // Records written but not yet stored into a slot.
    int GetPendingCount() const { return static_cast<int>(pending.size()); }
    // The most records the pending list holds: (size / 2 - 4) / 2, at least 1.
    int PendingLimit() const;

    // Copies the record into the ring (moves wait in the pending list, see
    // above). False when it does not fit now (nothing changed: write it again
    // later) or when the ring has no slots. Stores at most PendingLimit() + 2
    // records at once.
    bool Write(const MotionCmd::Data* record);
    // Puts one owned record into the slot at writeIdx, with its angles to
    // the current next direction, its auxIndex set to the slot. False when
    // the ring has no slots or that slot is occupied: the record is then not
    // taken and stays the caller's.
    bool Store(MotionCmd::Data* record);
    // Stores the pending records in order against the current next direction
    // as far as they fit; true when none is left pending. Once all are stored
    // the next direction becomes unset.
    bool FlushPending();
    // Destroys the pending records without storing them; the next direction
    // becomes unset.
    void ClearPending();

    // The record at readIdx, advancing readIdx; null when nothing is unread.
    // A single step's pause not yet decided is decided here: it stops while
    // the setting singleStepEnabled is on, else it passes.
    MotionCmd::Data* Read();
    // The record in a slot; null for an index outside the ring or an empty slot.
    MotionCmd::Data* Peek(int slot) const;
    // The record at readIdx without advancing; null when there is none.
    MotionCmd::Data* PeekRead() const;
    // Moves the read position (the planner rewinds its reading). Ignored for
    // an index outside the ring or outside the held records. A single step's
    // pause read again that was to pass is decided anew when it is.
    void SetReadIdx(int slot);
    // The slot of the record last handed to the controller; negative and
    // out-of-ring values are ignored.
    void SetSentIdx(int slot);

    // Releases read records up to, not including, slot. Never releases an
    // unread record; ignored for an index outside the ring.
    void Free(int slot);
    // Drops the pending records and every unread record, newest first.
    void FreeUnread();

    // Waits until at least n slots are free: true then; false at once for
    // n >= size, and false when the calling thread is asked to exit or after
    // kWaitFreeTimeoutMs.
    bool WaitFree(int n);

    // The program line of the record in the slot the controller reports as
    // executing (-1 for an index outside the ring); releases the records
    // before the one preceding it. Remembers the last index and its line.
    // A slot that is empty or holds a record not yet handed to the controller
    // (after SetSentIdx's slot) releases nothing and gives the last line.
    int GetExecutedLine(int slot);
    // The line GetExecutedLine would give for the slot, releasing nothing and
    // remembering nothing (the 3D view's frame reads it).
    int PeekExecutedLine(int slot) const;

private:
    // Index arithmetic on the current size.
    int Wrap(int i) const { return i >= size ? i - size : i; }
    int Prev(int i) const { return i == 0 ? size - 1 : i - 1; }
    int Count(int from, int to) const { return (size + to - from) % size; }
    // Sets angleToNext of a move against the given next direction, or, when
    // the next direction is unknown (stopAtEnd), to pi so the move ends at rest.
    static void SetAngles(MotionCmd::Data* record, const Position9& next, bool stopAtEnd);
    // Puts the record into the slot at writeIdx and advances; the slot is
    // known to be empty.
    void Place(MotionCmd::Data* record);
    void FreeLocked(int slot);
    // The record in the slot when it has been handed to the controller; null
    // otherwise (lock held, slot inside the ring).
    const MotionCmd::Data* HandedOverLocked(int slot) const;
    void Destroy(int slot);

    Position9 nextDirection;                 // all unset when unknown
    std::vector<MotionCmd::Data*> pending;   // owned, in arrival order
    int size = 0;
    std::unique_ptr<std::atomic<MotionCmd::Data*>[]> slots;
    mutable PiRecursiveMutex lock;
    std::atomic<int> writeIdx{0};
    std::atomic<int> readIdx{0};
    std::atomic<int> sentIdx{0};
    std::atomic<int> freeIdx{0};
    // GetExecutedLine's memory, under lock.
    int executedIndex = -1;
    int executedLine = -1;
};
