// Text commands: the words of a command line or of the pipe, their actions
// (posted to the message thread) and their queries (answered at once).

#include "app/Command.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <juce_events/juce_events.h>

#include "app/CommandPipe.h"
#include "controller/MachineState.h"
#include "core/Position9.h"
#include "core/SafeFile.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "interp/NamedParams.h"
#include "motion/MotionEngine.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "app/WindowSeam.h"
#include "core/Report.h"

namespace
{
std::mutex gHandlersLock;
MachineActionHandlers gHandlers;

// The machine values the queries read: the status the last poll published,
// read without the machine-state lock. A client may ask many thousand times
// a second; a reader descheduled while it held that lock kept the engine
// thread from its next controller call, and the controller ran empty.
using Snapshot = MachineState::Status;

Snapshot TakeSnapshot()
{
    const MachineState* state = gMachineState;
    if (state != nullptr)
        return state->ReadStatus();
    Snapshot s;
    s.machinePosition.SetUnset();
    return s;
}

Position9 MachinePosition(const Snapshot& s, bool inch)
{
    return Position9::ToInch(s.machinePosition, inch);
}

Position9 WorkPosition(const Snapshot& s, bool inch)
{
    Position9 work = s.machinePosition;
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.ToWork(s.machinePosition, &work);
    }
    return Position9::ToInch(work, inch);
}

int EngineCtrl()
{
    const MotionEngine* e = gMotionEngine;
    return e != nullptr ? e->GetCtrl() : 0;
}

// The rest of the text after the prefix, without double quotes at its ends.
juce::String Argument(const juce::String& text, int prefixLength)
{
    juce::String a = text.substring(prefixLength);
    while (a.startsWithChar('"'))
        a = a.substring(1);
    while (a.endsWithChar('"'))
        a = a.dropLastCharacters(1);
    return a;
}

// "a|b\c" as lines; an empty argument gives no line at all.
juce::String GCodeLines(const juce::String& argument)
{
    if (argument.isEmpty())
        return {};
    juce::String out;
    for (auto p = argument.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == '|' || c == '\\')
            out << "\n";
        else
            out += juce::String::charToString(c);
    }
    return out;
}

const char kAxisLetters[] = "xyzabcuvw";

// The axis of a one-letter suffix after the prefix ("posx": 0); -1 none.
int AxisWord(const juce::String& text, const char* prefix)
{
    const int n = static_cast<int>(std::strlen(prefix));
    if (text.length() != n + 1 || !text.startsWith(prefix))
        return -1;
    const char* hit = std::strchr(kAxisLetters, static_cast<int>(text[n]));
    return hit != nullptr && text[n] != 0 ? static_cast<int>(hit - kAxisLetters) : -1;
}

// The bit number of "<prefix>1" .. "<prefix><last>", 1-based; 0 none.
int NumberedWord(const juce::String& text, const char* prefix, int last)
{
    const int n = static_cast<int>(std::strlen(prefix));
    if (text.length() != n + 1 || !text.startsWith(prefix))
        return 0;
    const int digit = static_cast<int>(text[n]) - '0';
    return digit >= 1 && digit <= last ? digit : 0;
}

// How the value of a write was read.
enum class ValueRead
{
    Number,        // a number, or text that is no number at all (0)
    OutOfRange,    // too large or small for a double, or not finite
    TextAfter,     // a number followed by more than white space
};

// A decimal number read independently of the C locale, with white space
// allowed before and after it. Text that is not a number at all gives 0.
ValueRead ParseValue(const std::string& s, double& value)
{
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0;
    while (i < s.size() && space(s[i]))
        ++i;
    if (i < s.size() && s[i] == '+')
        ++i;
    value = 0.0;
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    double v = 0.0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        return ValueRead::OutOfRange;
    if (r.ec != std::errc())
        return ValueRead::Number;   // not a number: 0
    for (const char* p = r.ptr; p != last; ++p)
        if (!space(*p))
            return ValueRead::TextAfter;
    if (!std::isfinite(v))
        return ValueRead::OutOfRange;
    value = v;
    return ValueRead::Number;
}

// At most 511 bytes of UTF-8, never cut inside a character.
std::string NameBytes(const juce::String& name)
{
    std::string s = name.toStdString();
    if (s.size() > 511)
    {
        size_t n = 511;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    return s;
}

// The parameters whose writing switches the spindle or the coolant.
bool IsSwitchParameter(const juce::String& name)
{
    for (const char* own : {"_spindle", "_spindle_on", "_spindle_cw", "_spindle_ccw", "_mist", "_flood"})
        if (name.equalsIgnoreCase(own))
            return true;
    return false;
}

// The text of a value that the interpreter's reader reads back as the same
// number: plain digits with at most one point (the reader takes no exponent),
// the shortest such text: a few hundred characters for the largest and the
// smallest magnitudes. False when it cannot be written.
bool PlainDecimal(double value, std::string& text)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return false;
    text.assign(buf, r.ptr);
    return true;
}

// ---- the pipe's writes of the spindle's and the coolant's parameters
//
// Each runs as a line of code once the engine takes code: at rest a job of
// its own, at a program's stopping pause code inside it. They run one at a
// time in the order they came: one that comes while the last still runs (or
// while the engine takes no code for another reason) waits its turn, looked
// at again every few milliseconds without blocking; one whose turn comes
// while a program runs is refused. A job's end brings the command states
// back once the machine is at rest. Message thread only, but the count of
// ended jobs, which their completion raises on the engine thread.

constexpr int kTurnMs = 10;                       // between two looks
constexpr juce::uint32 kGiveUpMs = 30000;         // a write waits at most this long
constexpr juce::uint32 kRestWaitMs = 300;         // the refresh waits for the machine at rest

struct SwitchWrite
{
    juce::String line;
    juce::uint32 since = 0;
};

struct SwitchWrites
{
    std::deque<SwitchWrite> waiting;
    bool jobRuns = false;         // the last write runs as a job at rest
    unsigned endsAtStart = 0;     // the count of ended jobs when it started
    bool refreshOwed = false;     // its job ended, the states not yet refreshed
    juce::uint32 endSeenAt = 0;
    bool turnPlanned = false;
};

SwitchWrites gSwitchWrites;
std::atomic<unsigned> gSwitchJobsEnded{0};

void SwitchWriteTurn();

// The completion of a write's job (engine thread): counts it and hands the
// rest to the message thread.
void SwitchWriteJobEnded()
{
    ++gSwitchJobsEnded;
    PostToMessageThread(&SwitchWriteTurn);
}

// The next look on the message thread. Owned by JUCE's shutdown
// (DeletedAtShutdown), which stops it with the message manager.
class SwitchWriteTimer : public juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~SwitchWriteTimer() override
    {
        stopTimer();
        clearSingletonInstance();
    }
    void timerCallback() override
    {
        stopTimer();
        gSwitchWrites.turnPlanned = false;
        SwitchWriteTurn();
    }
    JUCE_DECLARE_SINGLETON(SwitchWriteTimer, true)
};

JUCE_IMPLEMENT_SINGLETON(SwitchWriteTimer)

void PlanSwitchWriteTurn()
{
    SwitchWrites& w = gSwitchWrites;
    if (w.turnPlanned)
        return;
    w.turnPlanned = true;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // None once JUCE's shutdown has deleted it: nothing runs any more.
        if (SwitchWriteTimer* timer = SwitchWriteTimer::getInstance())
            timer->startTimer(kTurnMs);
        return;
    }
    // Without a message manager (tests, tools) the calling thread stands for
    // the message thread: it waits and posts the look for RunPostedCalls.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTurnMs));
    PostToMessageThread([] {
        gSwitchWrites.turnPlanned = false;
        SwitchWriteTurn();
    });
}

void RefreshCommandStates()
{
    if (Command* command = gCommand)
        command->Refresh();
}

void SwitchWriteTurn()
{
    SwitchWrites& w = gSwitchWrites;
    MotionEngine* engine = gMotionEngine;
    if (engine == nullptr)
    {
        // No machine: nothing runs, and nothing is left for another.
        w.waiting.clear();
        w.jobRuns = false;
        w.refreshOwed = false;
        return;
    }
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (w.jobRuns && (gSwitchJobsEnded.load() != w.endsAtStart ||
                      (engine->GetEngineState() == MotionEngine::StateIdle && !engine->IsCompleting())))
    {
        w.jobRuns = false;
        w.refreshOwed = true;
        w.endSeenAt = now;
    }
    while (!w.waiting.empty())
    {
        const SwitchWrite& next = w.waiting.front();
        if (!w.jobRuns)
        {
            if (engine->RefusesSwitches())
            {
                // A running program's (the reason is in the log).
                w.waiting.pop_front();
                continue;
            }
            // At rest only once the last job's completion has been told, so
            // that its count belongs to that job.
            const bool atRest = engine->GetEngineState() == MotionEngine::StateIdle;
            if ((!atRest || !engine->IsCompleting()) && engine->CanExecute())
            {
                const unsigned ends = gSwitchJobsEnded.load();
                if (engine->Execute(next.line, &SwitchWriteJobEnded))
                {
                    w.waiting.pop_front();
                    w.jobRuns = atRest;
                    w.endsAtStart = ends;
                    w.refreshOwed = false;
                    RefreshCommandStates();
                    continue;
                }
            }
        }
        if (now - next.since >= kGiveUpMs)
        {
            Report::Log("param: \"" + next.line.toStdString() + "\" was not run: the machine took no code for " +
                            std::to_string(kGiveUpMs / 1000) + " s",
                        true);
            w.waiting.pop_front();
            continue;
        }
        break;
    }
    if (w.refreshOwed && (!IsMachineBusy() || now - w.endSeenAt >= kRestWaitMs))
    {
        w.refreshOwed = false;
        RefreshCommandStates();
    }
    if (!w.waiting.empty() || w.jobRuns || w.refreshOwed)
        PlanSwitchWriteTurn();
}

// A write of a switch parameter as a line of code, in turn (message thread).
void QueueSwitchWrite(const juce::String& line)
{
    if (gMotionEngine == nullptr)
        return;
    gSwitchWrites.waiting.push_back({line, juce::Time::getMillisecondCounter()});
    SwitchWriteTurn();
}

} // namespace

void SetMachineActionHandlers(const MachineActionHandlers& handlers)
{
    std::lock_guard<std::mutex> guard(gHandlersLock);
    gHandlers = handlers;
}

MachineActionHandlers GetMachineActionHandlers()
{
    std::lock_guard<std::mutex> guard(gHandlersLock);
    return gHandlers;
}

void Command::Reply(const char* text, bool replyToPipe)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (replyToPipe && pipe != nullptr)
    {
        const int len = static_cast<int>(strnlen(text, 1023));
        if (len > 0)
            WriteToPipe(text, len, 250);
    }
}

void Command::ProcessCommandLine(const juce::String& text, bool replyToPipe)
{
    if (text.isEmpty())
        return;
    if (text.startsWithChar('/') || text.startsWithChar('-') || text.startsWithIgnoreCase("profile"))
        return;

    auto enabled = [this](int id) {
        const CommandItem* item = GetItem(id);
        return item != nullptr && item->enabled.load();
    };
    auto postMachine = [](void (*MachineActionHandlers::*which)()) {
        PostToMessageThread([which] {
            if (auto fn = GetMachineActionHandlers().*which)
                fn();
        });
    };
    char buf[1024];
    auto reply = [&](const char* fmt, auto... values) {
        std::snprintf(buf, sizeof buf, fmt, values...);
        Reply(buf, replyToPipe);
    };

    // ---- actions
    if (text == "estop")
        return postMachine(&MachineActionHandlers::emergencyStop);
    if (text == "start")
        return enabled(228) ? postMachine(&MachineActionHandlers::start) : void();
    if (text == "stop")
        return enabled(229) ? postMachine(&MachineActionHandlers::stop) : void();
    if (text == "pause")
        return enabled(230) ? postMachine(&MachineActionHandlers::pause) : void();
    if (text == "isestop")
    {
        const int c = EngineCtrl();
        return reply("%d", (c == MotionCmd::CtrlStopHardBegin || c == MotionCmd::CtrlStopHard) ? 1 : 0);
    }
    if (text == "ispause")
    {
        const MotionEngine* engine = gMotionEngine;
        return reply("%d", engine != nullptr && engine->IsPaused() ? 1 : 0);
    }
    if (text.startsWith("open "))
    {
        // A refused record is answered, so that a client can tell it from
        // one that is being carried out.
        const juce::String name = Argument(text, 5);
        if (name.isEmpty())
            return reply("%s", "refused: no file name");
        if (!enabled(3))
            return reply("%s", "refused: File/Open is not available now");
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(name);
        // Looked at without opening: a named pipe would not answer.
        const std::string notAFile = NotARegularFile(file.getFullPathName().toRawUTF8());
        if (!notAFile.empty())
            return reply("refused: not a file: %s: %s", file.getFullPathName().toRawUTF8(), notAFile.c_str());
        if (!file.existsAsFile())
            return reply("refused: file not found: %s", file.getFullPathName().toRawUTF8());
        PostToMessageThread([file] {
            if (Command* c = gCommand)
                c->OpenFile(file);
        });
        return;
    }
    if (text.startsWith("gcode "))
    {
        if (!enabled(224))
            return;
        const juce::String lines = GCodeLines(Argument(text, 6));
        PostToMessageThread([lines] {
            if (Command* c = gCommand)
                c->LoadProgramText(lines);
        });
        return;
    }
    struct FileAction
    {
        const char* word;
        int id;
        void (Command::*handler)();
    };
    static const FileAction fileActions[] = {{"close", 2, &Command::On_File_Close},
                                             {"exit", 152, &Command::On_File_Exit}};
    for (const FileAction& a : fileActions)
    {
        if (text != a.word)
            continue;
        if (enabled(a.id))
            PostToMessageThread([handler = a.handler] {
                if (Command* c = gCommand)
                    (c->*handler)();
            });
        return;
    }
    if (text == "show" || text == "hide")
    {
        const bool shown = text == "show";
        PostToMessageThread([shown] { Window::SetVisible(shown); });
        return;
    }
    if (text.startsWith("mdi "))
    {
        const juce::String line = Argument(text, 4);
        PostToMessageThread([line] { Window::ExecuteMdiLine(line); });
        return;
    }
    if (text.startsWith("param "))
        return ProcessParam(Argument(text, 6), replyToPipe);

    // ---- state queries
    const bool posMachine = text == "posmachine";
    const bool pos = text == "pos";
    const int machineAxis = AxisWord(text, "posmachine");
    const int workAxis = AxisWord(text, "pos");
    if (posMachine || pos || machineAxis >= 0 || workAxis >= 0)
    {
        const Snapshot s = TakeSnapshot();
        const bool inch = inchDisplay.load(std::memory_order_relaxed);
        const Position9 p = (posMachine || machineAxis >= 0) ? MachinePosition(s, inch) : WorkPosition(s, inch);
        if (posMachine || pos)
            return reply("X: %lf\nY: %lf\nZ: %lf\nA: %lf\nB: %lf\nC: %lf\nU: %lf\nV: %lf\nW: %lf", p.x, p.y, p.z,
                         p.a, p.b, p.c, p.u, p.v, p.w);
        return reply("%lf", p.axis[machineAxis >= 0 ? machineAxis : workAxis]);
    }
    const double lengthDivisor = inchDisplay.load(std::memory_order_relaxed) ? 25.4 : 1.0;
    if (text == "speed")
        return reply("%lf", TakeSnapshot().speed * 60.0 / lengthDivisor);
    if (text == "accel")
        return reply("%lf", TakeSnapshot().acceleration / lengthDivisor);
    if (text == "spindle")
    {
        const Snapshot s = TakeSnapshot();
        const int mode = gSettings.displaySpindleRPM;
        return reply("%lf", mode == 1 ? s.spindleIdxRpm : mode == 2 ? s.spindleDir * s.spindleRpm : s.spindleSpeed);
    }
    struct BitWord
    {
        const char* word;
        uint32_t Snapshot::*field;
        int bits;
    };
    static const BitWord words[] = {
        {"input", &Snapshot::input, 8},
        {"jog", &Snapshot::jog, 8},
        {"limit", &Snapshot::limit, 9},
        {"output", &Snapshot::output, 8},
    };
    for (const BitWord& w : words)
    {
        if (text == w.word)
            return reply("%08X", static_cast<unsigned>(TakeSnapshot().*w.field));
        if (const int bit = NumberedWord(text, w.word, w.bits))
            return reply("%d", static_cast<int>((TakeSnapshot().*w.field >> (bit - 1)) & 1u));
        if (std::strcmp(w.word, "jog") == 0)
        {
            const int jogBit = text == "joga1" ? 9 : text == "joga2" ? 8 : text == "jogs" ? 10 : -1;
            if (jogBit >= 0)
                return reply("%d", static_cast<int>((TakeSnapshot().jog >> jogBit) & 1u));
            if (text == "jogpot")
                return reply("%d", static_cast<int>(TakeSnapshot().jogPot));
        }
    }
    if (const int aux = NumberedWord(text, "aux", 4))
        return reply("%d", static_cast<int>(TakeSnapshot().aux[aux - 1]));
    if (text == "buffer")
        return reply("%d", TakeSnapshot().bufferAvailable);
    if (text == "bufferpercent")
        return reply("%lf", TakeSnapshot().bufferUtil);
    if (text == "linecount")
        return reply("%d", static_cast<int>(gProgram.GetLineCount()));
    if (text == "line")
    {
        MotionEngine* e = gMotionEngine;
        const int slot = TakeSnapshot().sourceIndex;
        return reply("%d", e != nullptr ? e->GetBuffer().PeekExecutedLine(slot) : -1);
    }
}

void Command::ProcessParam(const juce::String& argument, bool replyToPipe)
{
    // Pieces at every "=", empty ones kept.
    juce::StringArray pieces;
    int from = 0;
    for (;;)
    {
        const int at = argument.indexOfChar(from, '=');
        if (at < 0)
        {
            pieces.add(argument.substring(from));
            break;
        }
        pieces.add(argument.substring(from, at));
        from = at + 1;
    }
    if (pieces.size() < 1 || pieces.size() > 2)
        return;
    const juce::String name = pieces[0].trim();
    if (name.isEmpty())
        return;
    const std::string nameBytes = NameBytes(name);
    const long n = std::strtol(nameBytes.c_str(), nullptr, 10);
    const bool global = nameBytes[0] == '_';

    Interpreter::InterpCls& in = gInterpreter;
    // The engine runs the same interpreter line by line under this lock;
    // named lookups reorder its lists and writes insert into them.
    std::lock_guard<PiRecursiveMutex> guard(in.sharedLock);
    if (pieces.size() == 1)
    {
        double value = 0.0;
        if (n >= 1 && n <= 5000)
            value = in.state.numbered[n];
        else if (n <= 0 && global)
        {
            const Interpreter::NamedParamRec* rec = in.state.globalParams.FindNamedParam(nameBytes.c_str());
            if (rec != nullptr)
            {
                value = rec->value;
                if (in.state.modal.units == 1 && rec->unitClass == Interpreter::kUnitLength)
                    value /= 25.4;
                else if (in.state.modal.units == 1 && rec->unitClass == Interpreter::kUnitStepsPerLength)
                    value *= 25.4;   // steps per inch
            }
        }
        else if (n <= 0)
            value = in.state.frames[0].localParams.GetNamedParam(nameBytes.c_str());
        char buf[1024];
        std::snprintf(buf, sizeof buf, "%lf", value);
        Reply(buf, replyToPipe);
        return;
    }
    double value = 0.0;
    const ValueRead read = ParseValue(pieces[1].toStdString(), value);
    if (read != ValueRead::Number)
    {
        Report::Log("param: \"" + nameBytes + "\" was not written: \"" + pieces[1].toStdString() + "\" " +
                        (read == ValueRead::TextAfter ? "is more than a number" : "is out of range"),
                    true);
        return;
    }
    if (n <= 0 && global && IsSwitchParameter(name))
    {
        // Writing the spindle's or the coolant's parameter switches them, and
        // outside a program there is no place in it for the record: the write
        // runs as a line of code through the engine, as manual data input
        // runs it (a job of its own at rest, inside a program stopped at its
        // pause); a running program's spindle and coolant are its own.
        std::string digits;
        const std::string text = "#<" + nameBytes + ">=";
        if (!PlainDecimal(value, digits) || text.size() + digits.size() > 511)
        {
            Report::Log("param: \"" + nameBytes + "\" was not written: its value does not fit a line of code", true);
            return;
        }
        const juce::String line = juce::String::fromUTF8((text + digits).c_str());
        PostToMessageThread([line] { QueueSwitchWrite(line); });
        return;
    }
    if (n >= 1 && n <= 5000)
        in.state.numbered[n] = value;
    else if (n <= 0)
        (global ? in.state.globalParams : in.state.frames[0].localParams)
            .SetNamedParam(nameBytes.c_str(), 0, Interpreter::kUnitNone, value);
}
