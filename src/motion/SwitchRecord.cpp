// The spindle and the coolant: what the machine was told, what is queued for
// it, what the running job has in force and what its pause holds.

#include "motion/SwitchRecord.h"

#include <cmath>

#include "settings/SettingsStruct.h"

using namespace MotionCmd;

bool SwitchState::operator==(const SwitchState& o) const
{
    return spindle == o.spindle && rpm == o.rpm && mist == o.mist && flood == o.flood &&
           spindleKnown == o.spindleKnown && mistKnown == o.mistKnown && floodKnown == o.floodKnown;
}

SwitchRecord::~SwitchRecord() = default;

SwitchRecord::Pins SwitchRecord::CurrentPins()
{
    const SettingsStruct& g = gSettings;
    auto pin = [](int p) { return p >= 1 && p <= 8 ? p : 0; };
    return {pin(g.ioOutputSpindlePin), pin(g.ioOutputMistPin), pin(g.ioOutputFloodPin)};
}

bool SwitchRecord::TouchesSwitches(const MotionCmd::Data& r, const Pins& pins)
{
    switch (r.type) {
    case Spindle:
    case SpindleCmd:
    case CoolantMist:
    case CoolantFlood:
        return true;
    case Output: {
        // Output 0 is every output.
        const int n = r.output.number;
        auto carries = [n](int pin) { return pin != 0 && (n == 0 || n == pin); };
        return carries(pins.spindle) || carries(pins.mist) || carries(pins.flood);
    }
    default:
        return false;
    }
}

void SwitchRecord::Apply(SwitchState& s, Counts* counts, const MotionCmd::Data& r, const Pins& pins)
{
    auto set = [](int& value, bool& known, unsigned* changes, int next) {
        if ((!known || value != next) && changes != nullptr)
            ++*changes;
        value = next;
        known = true;
    };
    unsigned* spindleChanges = counts != nullptr ? &counts->spindle : nullptr;
    unsigned* mistChanges = counts != nullptr ? &counts->mist : nullptr;
    unsigned* floodChanges = counts != nullptr ? &counts->flood : nullptr;
    // A pin drives every switch it carries.
    auto coolantPin = [&](int pin, int on) {
        if (pin == pins.mist)
            set(s.mist, s.mistKnown, mistChanges, on);
        if (pin == pins.flood)
            set(s.flood, s.floodKnown, floodChanges, on);
    };
    switch (r.type) {
    case Spindle: {
        const int d = r.spindle.direction > 0 ? 1 : r.spindle.direction < 0 ? -1 : 0;
        const double rpm = std::fabs(r.spindle.rpm);
        // A turning spindle's new speed is a change too.
        if (s.spindleKnown && s.spindle == d && d != 0 && s.rpm != rpm && spindleChanges != nullptr)
            ++*spindleChanges;
        set(s.spindle, s.spindleKnown, spindleChanges, d);
        s.rpm = std::isfinite(rpm) ? rpm : 0.0;
        break;
    }
    case SpindleCmd:
        if (r.spindleCmd.command == 1) {
            set(s.spindle, s.spindleKnown, spindleChanges, 0);
        } else if (r.spindleCmd.command == 2) {
            if (s.spindleKnown)
                set(s.spindle, s.spindleKnown, spindleChanges, -s.spindle);
            else if (spindleChanges != nullptr)
                ++*spindleChanges;
        }
        break;
    case CoolantMist:
    case CoolantFlood: {
        const bool mist = r.type == CoolantMist;
        const int on = r.coolant.on != 0 ? 1 : 0;
        const int pin = mist ? pins.mist : pins.flood;
        if (pin != 0)
            coolantPin(pin, on);
        else if (mist)
            set(s.mist, s.mistKnown, mistChanges, on);
        else
            set(s.flood, s.floodKnown, floodChanges, on);
        break;
    }
    case Output: {
        const int n = r.output.number;
        const int on = r.output.value != 0 ? 1 : 0;
        for (int pin : {pins.mist, pins.flood})
            if (pin != 0 && (n == 0 || n == pin))
                coolantPin(pin, on);
        if (pins.spindle != 0 && (n == 0 || n == pins.spindle)) {
            // Off stops the spindle; on releases it in no known way.
            if (on == 0) {
                set(s.spindle, s.spindleKnown, spindleChanges, 0);
            } else {
                s.spindleKnown = false;
                if (spindleChanges != nullptr)
                    ++*spindleChanges;
            }
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- what the machine is told

SwitchState SwitchRecord::Told() const
{
    std::lock_guard<PiMutex> guard(lock);
    return told;
}

SwitchState SwitchRecord::Now() const
{
    const Pins pins = CurrentPins();
    std::lock_guard<PiMutex> guard(lock);
    SwitchState s = told;
    for (const Entry& e : queued)
        Apply(s, nullptr, *e.record, pins);
    return s;
}

SwitchState SwitchRecord::FillFromReport(SwitchState s, double reportedSpindle, uint32_t outputs)
{
    const Pins pins = CurrentPins();
    auto bit = [outputs](int pin) { return pin != 0 && ((outputs >> (pin - 1)) & 1u) != 0 ? 1 : 0; };
    if (!s.spindleKnown) {
        s.spindle = reportedSpindle > 0.0 ? 1 : reportedSpindle < 0.0 ? -1 : 0;
        if (s.spindle != 0)
            s.rpm = std::fabs(reportedSpindle);
    }
    if (!s.mistKnown)
        s.mist = bit(pins.mist);
    if (!s.floodKnown)
        s.flood = bit(pins.flood);
    return s;
}

void SwitchRecord::Queue(std::unique_ptr<MotionCmd::Data> record, Source source, bool forPause)
{
    if (record == nullptr)
        return;
    {
        std::lock_guard<PiMutex> guard(lock);
        queued.push_back({std::move(record), source, forPause});
        queuedCount.fetch_add(1);
    }
    Changed();
}

const MotionCmd::Data* SwitchRecord::Front() const
{
    std::lock_guard<PiMutex> guard(lock);
    return queued.empty() ? nullptr : queued.front().record.get();
}

void SwitchRecord::PopFront(bool sent, bool jobFollows)
{
    {
        std::lock_guard<PiMutex> guard(lock);
        if (queued.empty())
            return;
        Entry& e = queued.front();
        if (sent)
            NoteSent(*e.record, jobFollows && !e.forPause);
        queued.pop_front();
        queuedCount.fetch_sub(1);
    }
    Changed();
}

bool SwitchRecord::DropQueued()
{
    bool operatorSwitch = false;
    {
        std::lock_guard<PiMutex> guard(lock);
        if (queued.empty())
            return false;
        for (const Entry& e : queued)
            operatorSwitch = operatorSwitch || e.source == Source::Operator;
        queuedCount.fetch_sub(static_cast<int>(queued.size()));
        queued.clear();
    }
    Changed();
    return operatorSwitch;
}

void SwitchRecord::NoteSent(const MotionCmd::Data& record, bool jobFollows)
{
    const Pins pins = CurrentPins();
    Apply(told, &toldCounts, record, pins);
    // The job's own state follows what reaches the machine while the job
    // owns the switches; a planner's stop for a pause is the pause's.
    if (jobFollows)
        Apply(job, nullptr, record, pins);
}

void SwitchRecord::Sent(const MotionCmd::Data& record, bool jobFollows)
{
    if (!TouchesSwitches(record, CurrentPins()))
        return;
    {
        std::lock_guard<PiMutex> guard(lock);
        NoteSent(record, jobFollows);
    }
    Changed();
}

void SwitchRecord::Forget()
{
    {
        std::lock_guard<PiMutex> guard(lock);
        told.spindleKnown = told.mistKnown = told.floodKnown = false;
    }
    Changed();
}

// ---------------------------------------------------------------- the job

SwitchState SwitchRecord::BeginJob(const SwitchState& reported)
{
    SwitchState j;
    {
        std::lock_guard<PiMutex> guard(lock);
        j = told;
        if (!j.spindleKnown) {
            j.spindle = reported.spindle;
            if (j.spindle != 0)
                j.rpm = reported.rpm;
        }
        if (!j.mistKnown)
            j.mist = reported.mist;
        if (!j.floodKnown)
            j.flood = reported.flood;
        j.spindleKnown = j.mistKnown = j.floodKnown = true;
        job = j;
    }
    Changed();
    return j;
}

void SwitchRecord::MarkHeld()
{
    std::lock_guard<PiMutex> guard(lock);
    heldCounts = toldCounts;
}

std::vector<std::string> SwitchRecord::ResumeCode(double* rpm) const
{
    std::vector<std::string> code;
    std::lock_guard<PiMutex> guard(lock);
    const SwitchState& want = job;
    const SwitchState& now = told;
    // A switch comes back when it was switched at the pause (also when it
    // ended as it was) or differs from the job's.
    const bool spindle = want.spindleKnown &&
                         (toldCounts.spindle != heldCounts.spindle ||
                          (now.spindleKnown && (now.spindle != want.spindle ||
                                                (want.spindle != 0 && now.rpm != want.rpm))));
    const bool mist = want.mistKnown && (toldCounts.mist != heldCounts.mist ||
                                         (now.mistKnown && now.mist != want.mist));
    const bool flood = want.floodKnown && (toldCounts.flood != heldCounts.flood ||
                                           (now.floodKnown && now.flood != want.flood));
    if (spindle)
        code.push_back(want.spindle > 0 ? "M3" : want.spindle < 0 ? "M4" : "M5");
    // Off before on: mist and flood may share one output.
    const bool mistOff = mist && want.mist == 0;
    const bool floodOff = flood && want.flood == 0;
    if (mistOff && floodOff) {
        code.push_back("M9");
    } else {
        if (mistOff)
            code.push_back("M17");
        if (floodOff)
            code.push_back("M18");
    }
    if (mist && want.mist != 0)
        code.push_back("M7");
    if (flood && want.flood != 0)
        code.push_back("M8");
    if (rpm != nullptr)
        *rpm = want.rpm;
    return code;
}
