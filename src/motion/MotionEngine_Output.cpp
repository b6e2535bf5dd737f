// The output to the controller: every planned step and every record without
// motion becomes one controller operation through gMachineState's
// forwarders, after waiting for room in the controller's motion buffer (for
// a step of a spindle-synchronised move, until the controller holds only a
// few milliseconds of entries ahead, SpindleSyncAhead).
// Positions become motor steps (rounded to nearest, halves to even); the
// program's comment commands (status text, dialog, standard output, user
// file, probe log, running a program) are carried out here.

#include "motion/MotionEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "controller/MachineState.h"
#include "core/CodePage.h"
#include "interp/ExecWhitelist.h"
#include "interp/Interp.h"
#include "motion/MotionInterp.h"
#include "settings/Profile.h"
#include "settings/SettingsStruct.h"
#include "core/Report.h"

using namespace MotionCmd;

namespace
{
// Letter i belongs to axis i of the nine-value position and step arrays; the step fault messages
// use it to name the axis.
const char kAxisNames[] = "XYZABCUVW";

// Rounded to the nearest integer, a value exactly halfway to the even one.
double RoundHalfEven(double x)
{
    // floor also rounds down below zero, so d lies in 0 to 1 for either sign. 2.5 gives f = 2,
    // which is even, and stays 2; 3.5 gives f = 3 and goes to 4; -2.5 gives f = -3, whose fmod is
    // -1, and goes to -2. The callers have already turned away values that are not finite.
    double f = std::floor(x);
    const double d = x - f;
    if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0))
        f += 1.0;
    return f;
}

// Decides which sender a record goes to: SendMove for these four types, SendRecord for the rest.
// FollowsSpindle also asks it before it reads the move part of a record.
bool IsMoveType(int type)
{
    return type == MoveTraverse || type == MoveLine || type == MoveArc || type == Jog;
}

// Brings the length a record states into 0 to kDataBytes before it is handed on with the data
// pointer: -1 becomes 0, and anything above kDataBytes is cut to it.
uint32_t DataLength(int32_t length)
{
    if (length < 0)
        return 0;
    return length > kDataBytes ? static_cast<uint32_t>(kDataBytes) : static_cast<uint32_t>(length);
}

// The same file: names compared after resolving the path.
bool IsProfileFile(const juce::File& file)
{
    // Without an absolute profile folder there is nothing to compare with, and no file counts as
    // one of the profile.
    const juce::File profile = GetProfileFolder();
    if (profile == juce::File() || !juce::File::isAbsolutePath(profile.getFullPathName()))
        return false;
    // isAChildOf looks at every level, so files in subfolders of the scripts folder count too.
    if (file.isAChildOf(profile.getChildFile(ProfileFiles::ScriptsFolder)))
        return true;
    // From here on only files directly in the profile folder matter; other subfolders are not
    // covered.
    if (file.getParentDirectory() != profile)
        return false;
    const juce::String name = file.getFileName();
    static const char* const kOwn[] = {
        ProfileFiles::Settings, ProfileFiles::Keys,      ProfileFiles::ToolTable, ProfileFiles::Parameters,
        ProfileFiles::Scripts,  ProfileFiles::BtnBottom, ProfileFiles::BtnLeft,   ProfileFiles::BtnRight,
        ProfileFiles::BtnTop,   ProfileFiles::Obj3D,     "CoordinateSystem.txt",
    };
    for (const char* own : kOwn)
        if (name == own)
            return true;
    // The state files are numbered from 1, and StateCount itself is included.
    for (int i = 1; i <= ProfileFiles::StateCount; ++i)
        if (name == ProfileFiles::State(i))
            return true;
    // Beyond the fixed names, any file ending in .settings counts, in upper or lower case.
    return name.endsWithIgnoreCase(".settings");
}

std::string Trimmed(const std::string& s)
{
    // Moves a and b inwards over blanks. For a text of blanks alone a reaches b, the second loop
    // does not run, and the result is empty.
    size_t a = 0, b = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// Whether the program of an exec command exists: a path (relative to the
// working folder) names a file, a bare name is found on the search path.
bool ProgramExists(const std::string& program)
{
    // A slash anywhere makes it a path. getChildFile takes an absolute path as it is and resolves
    // any other against the working folder.
    if (program.find('/') != std::string::npos)
        return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(program.c_str())).existsAsFile();
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    juce::StringArray folders;
    // The empty quote set makes the colon the sole special character, so folder names with blanks
    // or quotes stay whole. Empty entries are skipped in the loop below.
    folders.addTokens(juce::String::fromUTF8(path), ":", "");
    for (const juce::String& folder : folders)
        if (folder.isNotEmpty() && juce::File(folder).getChildFile(juce::String::fromUTF8(program.c_str())).existsAsFile())
            return true;
    return false;
}

// For messages the operator should see at once: the same text goes to the log and to the status
// line.
void ReportText(const std::string& text)
{
    Report::Log(text, true);
    Report::SetStatus(text);
}
} // namespace

// ---------------------------------------------------------------- steps and flags

bool MotionEngine::ToSteps32(double value, double stepsPerUnit, int32_t* out)
{
    // On failure *out keeps its old value, so callers must look at the result before using it.
    const double x = value * stepsPerUnit;
    if (!std::isfinite(x))
        return false;
    // The range is checked after rounding and before the cast, because casting a double outside
    // the integer's range is undefined. 2147483647.4 rounds to 2147483647 and passes; 2147483647.5
    // rounds to the even 2147483648 and is refused.
    const double r = RoundHalfEven(x);
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return false;
    *out = static_cast<int32_t>(r);
    return true;
}

// The 16-bit counterpart of ToSteps32, used for backlash amounts. 0.05 units at 400 steps per unit
// give 20; a result beyond -32768 to 32767 is refused, not clipped.
bool MotionEngine::ToSteps16(double value, double stepsPerUnit, int16_t* out)
{
    const double x = value * stepsPerUnit;
    if (!std::isfinite(x))
        return false;
    const double r = RoundHalfEven(x);
    if (r < static_cast<double>(std::numeric_limits<int16_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int16_t>::max()))
        return false;
    *out = static_cast<int16_t>(r);
    return true;
}

// Picks the flag byte of a move by the first rule that fits: feed mode, then probing, then record
// type. A probing move in feed mode 2 therefore gets 0x80, while one with probe 1 in another feed
// mode gets 0x41, whatever its type.
uint8_t MotionEngine::MoveFlags(const MotionCmd::Data& record)
{
    const MovePayload& m = record.move;
    if (m.feedMode == 2 || m.feedMode == 3 || m.feedMode == 4)
        return 0x80;
    if (m.probe >= 1)
        return static_cast<uint8_t>((m.probe | 0x40) & 0xFF);
    switch (record.type) {
    case MoveTraverse: return 0x11;
    case MoveLine: return 0x12;
    case MoveArc: return 0x13;
    case MotionCmd::Jog: return 0x20;
    default: return 0;
    }
}

// Keeps and logs the reason, nothing more. The caller has to return false right after it; that
// result travels up through SendMove or SendRecord to whoever called InterpolatorOutput.
void MotionEngine::StepFault(const std::string& message)
{
    stepFaultMessage = message;
    Report::Log(message, true);
}

// ---------------------------------------------------------------- the output

bool MotionEngine::FollowsSpindle(const MotionCmd::Data& record)
{
    // Feed mode 2 shares its flag byte with 3 and 4 in MoveFlags but does not count here, so its
    // steps may fill the controller's buffer as usual.
    return IsMoveType(record.type) && (record.move.feedMode == 3 || record.move.feedMode == 4);
}

int MotionEngine::SpindleSyncAhead()
{
    // The cycle time is in seconds. The negated comparison also catches a value that is not a
    // number, which would otherwise reach the division.
    const double cycleMs = gSettings.cycleTime * 1000.0;
    if (!(cycleMs > 0.0))
        return 2;
    // Turns the time ahead into whole cycles, rounded up. The tiny subtraction keeps a quotient
    // like 5.0000000001, left by floating-point division, at 5 instead of 6, while 4.2 still
    // becomes 5. At least 2 entries are allowed, however long the cycle.
    return std::max(2, static_cast<int>(std::ceil(kSpindleSyncAheadMs / cycleMs - 1e-9)));
}

// Blocks the calling thread until the controller can take one more operation. False means that
// nothing may be sent: there is no machine state, the connection was lost or replaced, or the
// thread is to end.
bool MotionEngine::WaitForRoom(bool followsSpindle)
{
    MachineState* ms = gMachineState;
    if (ms == nullptr)
        return false;
    for (;;) {
        int64_t connectTime;
        {
            // The lock covers just the reading of the counters and is released before the sleep,
            // so other threads can reach the machine state meanwhile.
            std::lock_guard<PiRecursiveMutex> guard(ms->lock);
            if (ms->bufferAvailable > 0 && (!followsSpindle || ms->bufferQueued < SpindleSyncAhead()))
                return true;
        }
        // A plain sleep, not the thread's event: the wakes of requests
        // would end it early and poll the controller more often than each
        // millisecond.
        waitCount.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A stop on its way to the controller goes first: no poll of ours
        // competes with it for the machine-state lock.
        if (!ms->IsStopRequested())
            ms->UpdateNow();
        {
            std::lock_guard<PiRecursiveMutex> guard(ms->lock);
            connectTime = ms->connectTime;
        }
        // Zero means no connection; a stamp other than the remembered one means a new connection,
        // whose buffer does not belong to this run. outputLostConnection lets this be told apart
        // from the thread's end, which returns false as well.
        if (connectTime == 0 || connectTime != connectionStamp.load()) {
            outputLostConnection.store(true);
            return false;
        }
        if (threadShouldExit())
            return false;
    }
}

// Entry point for one planned step or one record. True means it is dealt with, whether sent,
// passed over or swallowed; false means that the output cannot go on.
bool MotionEngine::InterpolatorOutput(int slot, MotionCmd::Data* record, const double* position, bool backlash)
{
    if (record == nullptr)
        return false;
    // While text runs, the operations carry slot -1 and the buffer's sent index stays where it is.
    // lastOutputSlot still takes the real slot further down.
    const int sent = runsText.load() ? -1 : slot;
    if (record->IsStepPause() && !record->IsSpeedZero()) {
        // A single step's pause that passes gives the controller nothing to
        // do: the motion runs on through it without a cycle of its own.
        if (sent >= 0)
            buffer.SetSentIdx(sent);
        if (slot >= 0)
            lastOutputSlot = slot;
        return true;
    }
    // The wait comes before the look at hardStopUnseen, so that an emergency stop engaged during
    // the wait still holds this record back.
    if (!WaitForRoom(FollowsSpindle(*record)))
        return false;
    // Nothing more of a job reaches the controller once an emergency stop
    // was engaged during it: the controller dropped what it held, and a stop
    // released before the planner noticed must not let the rest run.
    if (hardStopUnseen.load()) {
        // True here is no sign of sending: the flag records that something was dropped, and
        // neither slot index moves.
        outputSwallowed = true;
        return true;
    }
    const bool ok = IsMoveType(record->type) ? SendMove(sent, *record, position, backlash)
                                             : SendRecord(sent, *record, position);
    // After a failed send both indices still name the last record that went through.
    if (!ok)
        return false;
    if (sent >= 0)
        buffer.SetSentIdx(sent);
    if (slot >= 0)
        lastOutputSlot = slot;
    return true;
}

bool MotionEngine::SendMove(int slot, const MotionCmd::Data& record, const double* position, bool backlash)
{
    MachineState* ms = gMachineState;
    MotionInterp* planner = interp.load();
    // With no controller or no position there is nothing to send, and the step counts as done, not
    // as a fault.
    if (ms == nullptr || position == nullptr)
        return true;
    const uint8_t flags = MoveFlags(record);
    const float velocity = planner != nullptr ? static_cast<float>(planner->GetVelocity()) : 0.0f;
    const float acceleration = planner != nullptr ? static_cast<float>(planner->GetAcceleration()) : 0.0f;
    const double* perUnit = gSettings.motorStepsPerUnit;

    // Converts all nine axes before anything is sent, so a fault on the last axis leaves no
    // half-built move behind. With the offset, position 10 and a backlash value of 0.02 at 400
    // steps per unit give 4008 steps; without it 4000.
    auto steps = [&](bool withOffset, int32_t* out) {
        for (int i = 0; i < 9; ++i) {
            double v = position[i];
            if (withOffset && planner != nullptr)
                v += planner->GetBacklashValue(i);
            if (!ToSteps32(v, perUnit[i], &out[i])) {
                StepFault(std::string("Axis ") + kAxisNames[i] +
                          ": position out of the motor step range, the job stops.");
                return false;
            }
        }
        return true;
    };
    // The planner's backlash amount of each axis in motor steps; without a planner all are 0.
    auto amounts = [&](int16_t* out) {
        for (int i = 0; i < 9; ++i) {
            const double b = planner != nullptr ? planner->GetBacklash(i) : 0.0;
            if (!ToSteps16(b, perUnit[i], &out[i])) {
                StepFault(std::string("Axis ") + kAxisNames[i] +
                          ": backlash out of the motor step range, the job stops.");
                return false;
            }
        }
        return true;
    };

    int32_t s[9];
    int16_t b[9];
    // The setting decides how backlash reaches the controller: 0 sends plain positions, 1 sends a
    // backlash step as an operation of its own that carries amounts and no position, 2 puts the
    // offset into the positions and sends the amounts with every move.
    switch (gSettings.motorBacklashType) {
    case 0:
        if (!steps(false, s))
            return false;
        ms->Move(slot, s, nullptr, velocity, acceleration, flags);
        return true;
    case 1:
        if (backlash) {
            if (!amounts(b))
                return false;
            ms->MoveBacklash(slot, b);
            return true;
        }
        if (!steps(false, s))
            return false;
        ms->Move(slot, s, nullptr, velocity, acceleration, flags);
        return true;
    case 2:
        if (!steps(true, s) || !amounts(b))
            return false;
        ms->Move(slot, s, b, velocity, acceleration, flags);
        return true;
    default:
        return true;
    }
}

bool MotionEngine::SendRecord(int slot, const MotionCmd::Data& record, const double* position)
{
    MachineState* ms = gMachineState;
    if (ms == nullptr)
        return true;
    // Comes ahead of the switch, so record types without an operation of their own still pass
    // their slot on here.
    ms->Flush(slot);
    MotionInterp* planner = interp.load();
    const double* perUnit = gSettings.motorStepsPerUnit;
    const SettingsStruct& g = gSettings;

    switch (record.type) {
    case Begin: {
        // The planner's position goes first; the one stored in the record serves when none was
        // handed in.
        const double* p = position != nullptr ? position : record.begin.position.axis;
        int32_t s[9];
        for (int i = 0; i < 9; ++i) {
            const double v = p[i] + (planner != nullptr ? planner->GetBacklashValue(i) : 0.0);
            if (!ToSteps32(v, perUnit[i], &s[i])) {
                StepFault(std::string("Axis ") + kAxisNames[i] +
                          ": position out of the motor step range, the job stops.");
                return false;
            }
        }
        ms->Begin(slot, s, record.begin.beginArgument);
        break;
    }
    case End:
    case MotionMode:
        break;
    case Probe: {
        {
            // The old result is cleared under the lock before the probe operation goes out.
            // Cleared afterwards, a quick trigger of this probe could be wiped; not cleared, an
            // earlier trigger could pass for this one.
            std::lock_guard<PiRecursiveMutex> guard(ms->lock);
            ms->probeTriggered = 0;
            ms->probePosition.SetUnset();
        }
        ms->Probe(slot, record.probe.probeMode);
        probeMode.store(record.probe.probeMode);
        waitSync.store(true);
        break;
    }
    case Delay:
        // A delay of zero or less sends nothing and, even with sync set, does not ask for a wait.
        if (record.delay.seconds > 0) {
            ms->Delay(slot, record.delay.seconds);
            if (record.delay.sync != 0)
                waitSync.store(true);
        }
        break;
    case SetPosition: {
        int32_t s[9];
        for (int i = 0; i < 9; ++i) {
            if (!ToSteps32(record.setPosition.values.axis[i], perUnit[i], &s[i])) {
                StepFault(std::string("Axis ") + kAxisNames[i] +
                          ": position out of the motor step range, the job stops.");
                return false;
            }
        }
        // The steps come from the record's own values; the position argument plays no part here.
        // The mask is passed on unchanged.
        ms->SetPosition(slot, record.setPosition.axisMask, s);
        waitSync.store(true);
        break;
    }
    case Pause:
        ms->Marker(slot);
        // The program reads on once its pause is on its way (a stopping one
        // holds the planner there) or was passed (an optional pause that was
        // switched off meanwhile).
        linesHeldAtPause.store(false);
        if (record.IsSpeedZero()) {
            // A single step's stop shows its line. The program may have read
            // lines past it (single step was switched on while they were on
            // their way): its interpreter then stands beyond the machine.
            const bool step = record.IsStepPause();
            // If the pause was read at line count 12 and the interpreter now stands at 15, it has
            // read past the stop; with both at 12 it has not.
            stepReadPast.store(step && gInterpreter.GetLineCount() != record.pause.lineCount);
            // A step's stop marks its line as shown. The next stop of another kind puts the normal
            // status text back, and the exchange clears the mark so that this happens once.
            if (step) {
                const char* text = record.pause.text;
                Report::SetStatus(BytesToString(text, (int)strnlen(text, kTextChars)).toStdString());
                stepTextShown.store(true);
            } else if (stepTextShown.exchange(false)) {
                // Not a step's stop: the line of an earlier one (the given
                // code's, say) is not this stop's.
                Report::SetStatus(GetStatusText());
            }
            // A new stopping pause: it takes code or a jog again; code still
            // waiting from an earlier pause is not run here.
            DropUninjectedCode();
            // The stop is reported after the old code was dropped, so code that arrives in answer
            // to this stop is not thrown away with it. codeEnd tells the pause state whether this
            // pause closes a run of given code.
            PauseState::Input sent;
            sent.event = PauseState::Event::StopSent;
            sent.codeEnd = record.pause.codeEnd != 0;
            PauseEvent(sent);
            waitSync.store(true);
        }
        break;
    case Spindle:
        ms->Spindle(slot, record.spindle.direction, record.spindle.direct != 0,
                    static_cast<float>(record.spindle.rpm));
        NoteSent(record);
        break;
    case SpindleCmd:
        ms->SpindleCmd(slot, record.spindleCmd.command, record.spindleCmd.direct != 0);
        NoteSent(record);
        break;
    case CoolantMist:
    case CoolantFlood: {
        // Pin 0 means that no output is assigned: nothing is switched, but the record is still
        // noted as sent.
        const int pin = record.type == CoolantMist ? g.ioOutputMistPin : g.ioOutputFloodPin;
        if (pin != 0)
            ms->Output(slot, pin, record.coolant.on != 0 ? 1 : 0, record.coolant.direct);
        NoteSent(record);
        break;
    }
    case Output:
        ms->Output(slot, record.output.number, record.output.value, record.output.direct);
        NoteSent(record);
        break;
    case OutputPWM:
        // Program records only: always in motion order.
        ms->OutputPWM(slot, record.outputPWM.number, false, record.outputPWM.frequency, record.outputPWM.duty);
        break;
    case ExtOut:
        ms->ExtOut(slot, record.extOut.device, record.extOut.value, record.extOut.data,
                   DataLength(record.extOut.length));
        break;
    case TXOut:
        ms->TXOut(slot, record.txOut.data, DataLength(record.txOut.length));
        break;
    case I2C:
        ms->I2C(slot, record.i2c.value, record.i2c.data, DataLength(record.i2c.length), record.i2c.argument,
                static_cast<uint32_t>(record.i2c.replyLength));
        // A plain write does not hold the program up; only a transfer that expects a reply asks
        // for the wait.
        if (record.i2c.replyLength != 0)
            waitSync.store(true);
        break;
    case Input:
        ms->Input(slot, record.input.value, record.input.argument, static_cast<uint32_t>(record.input.replyLength));
        waitSync.store(true);
        break;
    case ExtIn:
        ms->ExtIn(slot, record.extIn.device, record.extIn.value, record.extIn.argument,
                  static_cast<uint32_t>(record.extIn.replyLength));
        waitSync.store(true);
        break;
    case Aux:
        ms->Aux(slot, record.aux.value, record.aux.argument, static_cast<uint32_t>(record.aux.replyLength));
        waitSync.store(true);
        break;
    case THC:
        ms->THC(slot, record.thc.on);
        waitSync.store(true);
        break;
    case WaitInput:
        // The range is checked before the store, so 0 or 9 is logged and leaves waitInput as it
        // was.
        if (record.waitInput.value >= 1 && record.waitInput.value <= 8)
            waitInput.store(record.waitInput.value);
        else
            Report::Log("Wait for input " + std::to_string(record.waitInput.value) +
                                 " ignored: inputs are 1 to 8",
                             true);
        break;
    case Synchronize:
        ms->Marker(slot);
        waitSync.store(true);
        break;
    case Comment:
        ms->Marker(slot);
        CommentCommand(record);
        break;
    default:
        // Types without a case of their own still send a marker with their slot.
        ms->Marker(slot);
        break;
    }
    return true;
}

// ---------------------------------------------------------------- comment commands

void MotionEngine::CommentCommand(const MotionCmd::Data& record)
{
    // The text need not end in a zero: strnlen stops at kTextChars at the latest.
    const char* raw = record.comment.text;
    const std::string text = BytesToString(raw, (int)strnlen(raw, kTextChars)).toStdString();
    switch (record.comment.subCommand) {
    case CommentMsg:
        {
            // The lock covers just the stored copy; the status line is set after its release.
            std::lock_guard<PiMutex> guard(statusTextLock);
            statusText = text;
        }
        Report::SetStatus(text);
        break;
    case CommentMsgDlg: {
        {
            std::lock_guard<PiMutex> guard(statusTextLock);
            statusText = text;
        }
        std::string title, message = text;
        const size_t bar = text.find('|');
        // The first bar parts title and message: "Tool|Insert 5" gives "Tool" and "Insert 5". A
        // text starting with a bar has no title and is shown whole. The stored status text keeps
        // the bar in either case.
        if (bar != std::string::npos && bar > 0) {
            title = text.substr(0, bar);
            message = text.substr(bar + 1);
        }
        // Both flags are set before the alert is queued. Set afterwards, they could overwrite what
        // a quickly closed dialog has already reset.
        waitSync.store(true);
        dialogOpen.store(true);
        QueueAlert(AlertIcon::Info, title, message, true);
        break;
    }
    case CommentPrint:
        std::fputs((text + "\n").c_str(), stdout);
        std::fflush(stdout);
        Report::Log(text);
        break;
    case CommentLog:
        // Without an open file the line is dropped silently. Flushing after each line lets other
        // programs read it while the job runs.
        if (userFile != nullptr) {
            std::fprintf(userFile, "%s\n", text.c_str());
            std::fflush(userFile);
        }
        break;
    case CommentLogOpen:
    case CommentLogAppend:
        if (userFile != nullptr)
            std::fclose(userFile);
        // The pointer is cleared before the new file is opened, because OpenCommentFile leaves it
        // alone when it refuses the name. A stale pointer would then be written to and closed a
        // second time.
        userFile = nullptr;
        OpenCommentFile(&userFile, text, record.comment.subCommand == CommentLogOpen ? "wt" : "at");
        break;
    case CommentLogClose:
        if (userFile != nullptr)
            std::fclose(userFile);
        userFile = nullptr;
        break;
    case CommentProbeOpen:
        if (probeLog != nullptr)
            std::fclose(probeLog);
        probeLog = nullptr;
        // The probe log starts empty at each opening; there is no appending form as for the user
        // file.
        OpenCommentFile(&probeLog, text, "wt");
        break;
    case CommentProbeClose:
        if (probeLog != nullptr)
            std::fclose(probeLog);
        probeLog = nullptr;
        break;
    case CommentExec:
    case CommentExecWait:
        RunProgram(text, record.comment.subCommand == CommentExecWait);
        break;
    default:
        break;
    }
}

bool MotionEngine::OpenCommentFile(FILE** file, const std::string& name, const char* mode)
{
    // Each refusal is reported here, so callers may ignore the result. After a refused name *file
    // is unchanged; after a failed fopen it is null.
    std::string reason;
    if (!Interpreter::IsUsableCommentFileName(name, &reason)) {
        ReportText(reason);
        return false;
    }
    const std::string trimmed = Trimmed(name);
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(trimmed.c_str()));
    // The check runs on the resolved path, the same one that is opened below, and not on the name
    // as written.
    if (IsProfileFile(target)) {
        ReportText("'" + trimmed + "' is a file of the profile and is not written by a program");
        return false;
    }
    *file = std::fopen(target.getFullPathName().toRawUTF8(), mode);
    if (*file == nullptr) {
        ReportText("Unable to open file '" + trimmed + "'");
        return false;
    }
    return true;
}

void MotionEngine::RunProgram(const std::string& commandLine, bool wait)
{
    // The first token is the program, the rest are its arguments. A line without tokens does
    // nothing.
    const std::vector<std::string> tokens = Interpreter::SplitExecCommandLine(commandLine);
    if (tokens.empty())
        return;
    const std::string& program = tokens[0];
    if (!Interpreter::IsExecAllowed(std::wstring(gSettings.gcodeExecWhitelist), program)) {
        ReportText(program + " is not on whitelist!");
        return;
    }
    // On POSIX systems the process is forked before the program is loaded, so a missing program
    // may not show as a failed start. Looking for it first gives a clear message.
    if (!ProgramExists(program)) {
        ReportText("Unable to start '" + program + "': no such program");
        return;
    }
    // The arguments go over as a list, program first, without a shell in between: blanks inside a
    // token stay part of it.
    juce::StringArray args;
    for (const std::string& t : tokens)
        args.add(juce::String::fromUTF8(t.c_str()));
    auto child = std::make_unique<juce::ChildProcess>();
    // Stream flags of 0 ask for no output pipe, so nothing here has to read what the program
    // prints.
    if (!child->start(args, 0)) {
        ReportText("Unable to start '" + program + "'");
        return;
    }
    if (!wait) {
        // The list now owns the process object; ReapChildren removes it once the program has
        // ended.
        children.push_back(std::move(child));
        return;
    }
    for (;;) {
        // Waits in slices of 25 ms, so that a request to end the thread or a control command
        // beyond CtrlPauseEnd is noticed soon. The planner thread stands still until then.
        if (child->waitForProcessToFinish(25))
            return;
        if (threadShouldExit() || ctrl.load() > CtrlPauseEnd) {
            child->kill();
            // kill does not wait for the end itself; this gives the process up to a second to go.
            child->waitForProcessToFinish(1000);
            Report::Log("'" + program + "' was stopped", true);
            return;
        }
    }
}

void MotionEngine::ReapChildren()
{
    if (children.empty())
        return;
    // Asking isRunning also collects the exit state of an ended process on POSIX systems, so none
    // stays behind as a zombie. Programs still running stay in the list for a later call.
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const std::unique_ptr<juce::ChildProcess>& c) { return !c->isRunning(); }),
                   children.end());
}
