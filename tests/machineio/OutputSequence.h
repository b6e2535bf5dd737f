#pragma once
// Records what reaches the controller output, in order, while it stands
// between the planner's output and the engine's: the spindle, coolant and
// output records, the dwells and input waits, and "move" once for each run
// of planned steps; with each, the engine's control value when it went out.

#include <cmath>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "core/MotionCmd.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionEngine.h"

namespace MachineIOTest
{

struct Sent
{
    std::string what;      // "spindle", "spindlecmd", "mist", "flood", "output", "delay", "waitinput", "move"
    int value = 0;         // direction, command, on, output number or input
    double number = 0.0;   // speed of a spindle record, seconds of a dwell, value of an output
    int direct = 0;        // sent at once (an operator's switch), else queued with the motion
    bool operator==(const Sent& o) const
    {
        return what == o.what && value == o.value && std::fabs(number - o.number) < 1e-9 && direct == o.direct;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    os << s.what;
    if (s.what != "move")
        os << " " << s.value << " " << s.number << (s.direct != 0 ? " direct" : " queued");
    return os;
}

inline const Sent kMove{"move", 0, 0.0, 0};

// Installed for its life; install and remove it while no program runs.
class OutputSequence
{
public:
    OutputSequence() { SetInterpolatorOutputSink(&Sink, this); }
    ~OutputSequence() { SetInterpolatorOutputSink(nullptr, nullptr); }
    OutputSequence(const OutputSequence&) = delete;
    OutputSequence& operator=(const OutputSequence&) = delete;

    // What was recorded so far, forgotten.
    std::vector<Sent> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Sent> out;
        out.swap(sent);
        ctrlAt.clear();
        return out;
    }
    // What was recorded since the last Take, up to and with the first move,
    // and the control value at each.
    std::vector<Sent> UpToMove(std::vector<int>* ctrls = nullptr)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Sent> out;
        for (size_t i = 0; i < sent.size(); ++i)
        {
            out.push_back(sent[i]);
            if (ctrls != nullptr)
                ctrls->push_back(ctrlAt[i]);
            if (sent[i].what == "move")
                break;
        }
        return out;
    }
    // What was recorded since the last Take, but the moves.
    std::vector<Sent> Switches()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.what != "move")
                out.push_back(s);
        return out;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return sent.size();
    }
    bool HasMove()
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const Sent& s : sent)
            if (s.what == "move")
                return true;
        return false;
    }
    // Waits until a move was sent after everything taken so far.
    bool WaitForMove(double seconds = 20.0)
    {
        return EngineTest::WaitFor([this] { return HasMove(); }, seconds);
    }

private:
    static bool Sink(void* user, int slot, MotionCmd::Data* r, const double* position, bool backlash)
    {
        auto* self = static_cast<OutputSequence*>(user);
        Sent s;
        switch (r->type)
        {
            case MotionCmd::Spindle: s = {"spindle", r->spindle.direction, r->spindle.rpm, r->spindle.direct}; break;
            case MotionCmd::SpindleCmd: s = {"spindlecmd", r->spindleCmd.command, 0.0, r->spindleCmd.direct}; break;
            case MotionCmd::CoolantMist: s = {"mist", r->coolant.on, 0.0, r->coolant.direct}; break;
            case MotionCmd::CoolantFlood: s = {"flood", r->coolant.on, 0.0, r->coolant.direct}; break;
            case MotionCmd::Output:
                s = {"output", r->output.number, (double) r->output.value, r->output.direct};
                break;
            case MotionCmd::Delay: s = {"delay", 0, r->delay.seconds, 0}; break;
            case MotionCmd::WaitInput: s = {"waitinput", r->waitInput.value, 0.0, 0}; break;
            case MotionCmd::MoveTraverse:
            case MotionCmd::MoveLine:
            case MotionCmd::MoveArc: s.what = "move"; break;
            default: break;
        }
        MotionEngine* engine = gMotionEngine;
        if (!s.what.empty())
        {
            std::lock_guard<std::mutex> guard(self->lock);
            if (s.what != "move" || self->sent.empty() || self->sent.back().what != "move")
            {
                self->sent.push_back(s);
                self->ctrlAt.push_back(engine != nullptr ? engine->GetCtrl() : -1);
            }
        }
        return engine != nullptr && engine->InterpolatorOutput(slot, r, position, backlash);
    }

    std::mutex lock;
    std::vector<Sent> sent;
    std::vector<int> ctrlAt;
};

} // namespace MachineIOTest
