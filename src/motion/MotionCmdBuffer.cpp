#include "motion/MotionCmdBuffer.h"

#include <cmath>
#include <mutex>
#include <new>

#include <juce_core/juce_core.h>

#include "core/RelaxedAtomic.h"
#include "settings/SettingsStruct.h"

using MotionCmd::Data;

namespace
{
// Group g of a nine-axis value as a three-vector.
Vector3 Group(const Position9& p, int g)
{
    return Vector3(p.axis[g * 3], p.axis[g * 3 + 1], p.axis[g * 3 + 2]);
}

// The angle between two directions; 0 when either has no length.
double AngleBetween(const Vector3& a, const Vector3& b)
{
    const double la = a.Length(), lb = b.Length();
    if (!(la > 1e-10) || !(lb > 1e-10))
        return 0.0;
    double c = a.Dot(b) / (la * lb);
    if (c > 1.0)
        c = 1.0;
    else if (c < -1.0)
        c = -1.0;
    return std::acos(c);
}
} // namespace

MotionCmdBuffer::MotionCmdBuffer(int capacity)
{
    nextDirection.SetUnset();
    int n = capacity < kMinSize ? kMinSize : (capacity > kMaxSize ? kMaxSize : capacity);
    while (n >= kMinSize) {
        slots.reset(new (std::nothrow) std::atomic<Data*>[static_cast<size_t>(n)]);
        if (slots)
            break;
        n /= 2;
    }
    if (!slots)
        return;
    size = n;
    for (int i = 0; i < size; ++i)
        slots[i].store(nullptr);
}

MotionCmdBuffer::~MotionCmdBuffer()
{
    ClearPending();
    for (int i = 0; i < size; ++i)
        delete slots[i].exchange(nullptr);
    writeIdx = readIdx = sentIdx = freeIdx = 0;
}

int MotionCmdBuffer::GetFull() const
{
    return size > 0 ? Count(freeIdx.load(), writeIdx.load()) : 0;
}

int MotionCmdBuffer::GetFree() const
{
    return size > 0 ? (size + freeIdx.load() - writeIdx.load() - 1) % size : 0;
}

int MotionCmdBuffer::GetUnread() const
{
    return size > 0 ? Count(readIdx.load(), writeIdx.load()) : 0;
}

int MotionCmdBuffer::GetUnreadToPlan() const
{
    int n = GetUnread();
    for (int i = writeIdx.load(); n > 0;) {
        i = Prev(i);
        const Data* r = slots[i].load();
        if (r == nullptr || !r->IsStepPause() || r->pause.step != MotionCmd::StepOpen)
            break;
        --n;
    }
    return n;
}

int MotionCmdBuffer::GetUnsent() const
{
    return size > 0 ? Count(sentIdx.load(), writeIdx.load()) : 0;
}

void MotionCmdBuffer::SetAngles(Data* record, const Position9& next, bool stopAtEnd)
{
    double* angles = record->move.segment.angleToNext;
    for (int g = 0; g < 3; ++g) {
        if (stopAtEnd)
            angles[g] = M_PI;
        else if (next.IsAllSet())
            angles[g] = AngleBetween(Group(record->move.segment.dirEnd, g), Group(next, g));
        else
            angles[g] = 0.0;
    }
}

void MotionCmdBuffer::Place(Data* record)
{
    const int w = writeIdx.load();
    record->auxIndex = w;
    slots[w].store(record);
    writeIdx.store(Wrap(w + 1));
}

bool MotionCmdBuffer::Store(Data* record)
{
    if (!slots || record == nullptr || GetFree() < 1 || slots[writeIdx.load()].load() != nullptr)
        return false;
    if (record->IsMove())
        SetAngles(record, nextDirection, false);
    Place(record);
    return true;
}

int MotionCmdBuffer::PendingLimit() const
{
    const int limit = (size / 2 - 4) / 2;
    return limit > 1 ? limit : 1;
}

bool MotionCmdBuffer::Write(const Data* record)
{
    if (!slots || record == nullptr)
        return false;
    const bool isMove = record->IsMove();
    const bool stops = record->IsSpeedZero();
    Position9 next;
    next.SetUnset();
    if (isMove)
        next = record->move.segment.dirStart;
    const bool flush = next.IsAllSet() || stops;
    const int waiting = static_cast<int>(pending.size());
    // A record that would take the pending list past its limit goes in with
    // the pending ones and a dwell of no time after it (see the header).
    const bool forced = !flush && waiting + 1 > PendingLimit();
    const int needed = flush ? waiting + (stops ? 1 : 0) : (forced ? waiting + 2 : 0);
    if (needed > GetFree())
        return false;

    // Everything that may fail comes before the first change.
    std::unique_ptr<Data> copy(new (std::nothrow) Data(*record));
    std::unique_ptr<Data> dwell;
    if (copy == nullptr)
        return false;
    if (forced) {
        dwell.reset(new (std::nothrow) Data());
        if (dwell == nullptr)
            return false;
        dwell->type = MotionCmd::Delay;
        dwell->delay.seconds = 0;
        dwell->delay.sync = 0;
        dwell->lineIndex = record->lineIndex;
    } else if (!stops) {
        try {
            pending.reserve(static_cast<size_t>(flush ? 1 : waiting + 1));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (isMove)
        copy->move.segment.angleToNext[0] = copy->move.segment.angleToNext[1] =
            copy->move.segment.angleToNext[2] = 0.0;

    if (flush || forced) {
        for (Data* rec : pending) {
            if (rec->IsMove())
                SetAngles(rec, next, forced);
            Place(rec);
        }
        pending.clear();
    }
    nextDirection = next;
    if (stops) {
        if (isMove)
            SetAngles(copy.get(), nextDirection, false);
        Place(copy.release());
        return true;
    }
    if (forced) {
        Place(copy.release());
        Place(dwell.release());
        return true;
    }
    pending.push_back(copy.release());
    return true;
}

bool MotionCmdBuffer::FlushPending()
{
    size_t stored = 0;
    while (stored < pending.size() && Store(pending[stored]))
        ++stored;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(stored));
    if (!pending.empty())
        return false;
    nextDirection.SetUnset();
    return true;
}

void MotionCmdBuffer::ClearPending()
{
    for (Data* rec : pending)
        delete rec;
    pending.clear();
    nextDirection.SetUnset();
}

Data* MotionCmdBuffer::Read()
{
    if (!slots || GetFull() == 0 || GetUnread() == 0)
        return nullptr;
    const int r = readIdx.load();
    Data* rec = slots[r].load();
    if (rec == nullptr)
        return nullptr;
    readIdx.store(Wrap(r + 1));
    // A single step's pause is decided as the planner takes it: it plans
    // to stop there only while single step is on.
    rec->DecideStep(RelaxedLoad(gSettings.singleStepEnabled) != 0);
    return rec;
}

Data* MotionCmdBuffer::Peek(int slot) const
{
    if (!slots || slot < 0 || slot >= size)
        return nullptr;
    return slots[slot].load();
}

Data* MotionCmdBuffer::PeekRead() const
{
    return Peek(readIdx.load());
}

void MotionCmdBuffer::SetReadIdx(int slot)
{
    if (!slots || slot < 0 || slot >= size)
        return;
    // Only a position among the held records (or just after the last one).
    if (Count(freeIdx.load(), slot) > GetFull())
        return;
    // The records read again are decided again: a single step's pause that
    // was to pass waits for the next reading (one that stops stays one: the
    // records before it were stored for a stop).
    const int read = readIdx.load();
    if (Count(freeIdx.load(), slot) < Count(freeIdx.load(), read))
        for (int i = slot; i != read; i = Wrap(i + 1))
            if (Data* r = slots[i].load(); r != nullptr && r->IsStepPause() && r->pause.step == MotionCmd::StepPasses)
                r->pause.step = MotionCmd::StepOpen;
    readIdx.store(slot);
}

void MotionCmdBuffer::SetSentIdx(int slot)
{
    if (slot >= 0 && slot < size)
        sentIdx.store(slot);
}

void MotionCmdBuffer::Destroy(int slot)
{
    delete slots[slot].exchange(nullptr);
    // The slot will hold another record: GetExecutedLine must look again.
    if (slot == executedIndex)
        executedIndex = -2;
}

void MotionCmdBuffer::FreeLocked(int slot)
{
    if (!slots || slot < 0 || slot >= size)
        return;
    // One reading of the writer's and reader's indices: they only move on
    // (the writer adds records, the reader reads them), which only makes
    // this release fewer records than it could.
    const int w = writeIdx.load();
    int full = Count(freeIdx.load(), w);
    if (full == 0)
        return;
    const int unread = Count(readIdx.load(), w);
    const int d = Count(slot, w);
    while (full > unread && full > d) {
        const int f = freeIdx.load();
        Destroy(f);
        freeIdx.store(Wrap(f + 1));
        --full;
    }
}

void MotionCmdBuffer::Free(int slot)
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    FreeLocked(slot);
}

void MotionCmdBuffer::FreeUnread()
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    for (Data* rec : pending)
        delete rec;
    pending.clear();
    if (!slots)
        return;
    while (GetUnread() > 0) {
        const int w = Prev(writeIdx.load());
        Destroy(w);
        writeIdx.store(w);
    }
}

bool MotionCmdBuffer::WaitFree(int n)
{
    if (n <= 0)
        return true;
    if (n >= size)
        return false;
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    while (GetFree() < n) {
        if (juce::Thread::currentThreadShouldExit() ||
            juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32>(kWaitFreeTimeoutMs))
            return false;
        juce::Thread::sleep(1);
    }
    return true;
}

const MotionCmd::Data* MotionCmdBuffer::HandedOverLocked(int slot) const
{
    // Only a record handed to the controller can be executing. A slot that
    // is empty, or holds a record not handed over yet, is a report from
    // before the records it named were released and the ring moved on.
    const int f = freeIdx.load();
    const int full = GetFull();
    const int at = Count(f, slot);
    const int sent = Count(f, sentIdx.load());
    const Data* rec = slots[slot].load();
    if (rec == nullptr || at >= full || sent >= full || at > sent)
        return nullptr;
    return rec;
}

int MotionCmdBuffer::PeekExecutedLine(int slot) const
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    if (!slots || slot < 0 || slot >= size)
        return -1;
    if (slot == executedIndex)
        return executedLine;
    const Data* rec = HandedOverLocked(slot);
    return rec == nullptr ? executedLine : rec->lineIndex;
}

int MotionCmdBuffer::GetExecutedLine(int slot)
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    if (!slots || slot < 0 || slot >= size) {
        executedLine = -1;
        executedIndex = slot;
        return -1;
    }
    if (slot == executedIndex)
        return executedLine;
    // A slot not handed over changes nothing (releasing behind it would
    // release records the planner still holds).
    const Data* rec = HandedOverLocked(slot);
    if (rec == nullptr)
        return executedLine;
    executedLine = rec->lineIndex;
    const int p = Prev(slot);
    if (p != freeIdx.load())
        FreeLocked(p);
    executedIndex = slot;
    return executedLine;
}
