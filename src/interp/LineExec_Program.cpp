// Program begin and end, pause, the plain modal setters, feed, tools, spindle
// and coolant.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "interp/MachinePort.h"
#include "core/RelaxedAtomic.h"
#include "core/Report.h"
#include "settings/SettingsStruct.h"

namespace Interpreter
{

namespace
{
// Turns program commands into changes of the interpreter's modal state and into MotionCmd records.
// The plain setters only store their value in owner->state.modal, while the spindle, coolant and
// tool commands store theirs first and then send a record through Emit, which hands it to
// MotionCmd_Process. Cmd_Program_Begin, the normal program end and Cmd_Raw instead flush the
// pending line themselves and call EmitRecord, so their record leaves behind the lines already
// waiting. Zero means success; a failure travels up through PassOn, which is given the name of the
// command it passes through.
int Emit(LineExecCls& exec, MotionCmd::Data& rec, const char* name)
{
    const int r = exec.MotionCmd_Process(&rec);
    return r != 0 ? exec.PassOn(r, name) : 0;
}
} // namespace

// ---------------------------------------------------------------- run

int LineExecCls::Cmd_Program_Begin(int line)
{
    (void)line;
    InterpCls& I = *owner;
    // Held until the method returns, so the state reset, the position update and the Begin record
    // all happen under one lock.
    std::lock_guard<PiRecursiveMutex> guard(I.sharedLock);
    ProgramStateCls& st = I.state;
    st.moveCount = 0;
    st.cycleState.Reset();
    I.runRangeOutput = true;
    // Copied before UpdateStatePositions runs, so it holds the modal state the program starts
    // with.
    st.savedOutputState = st.modal;
    bool changed = false;
    // Must come before the record is filled, because Begin carries st.machinePosition.
    int r = I.UpdateStatePositions(&changed);
    if (r != 0)
        return PassOn(r, "Cmd_Program_Begin");

    MotionCmd::Data rec;
    rec.type = MotionCmd::Begin;
    rec.begin.position = st.machinePosition;
    // Stays zero when the run does not follow the machine, when the reading fails or when the
    // machine is not open.
    rec.begin.controllerPosition.SetZero();
    // The backlash offsets in force at the start (the planner seeds its
    // compensation from them), not a position.
    MachineReadings machine;
    if (I.tables.followMachine && ReadMachine(machine) && machine.isOpen)
        rec.begin.controllerPosition.CopyRaw(machine.motorBacklashOffset);
    rec.begin.beginArgument = 0;
    // The || stops at the first failure: if the flush fails, Begin is not sent and r holds the
    // flush error.
    if ((r = FlushPendingLine(false)) != 0 || (r = EmitRecord(&rec)) != 0)
        return PassOn(r, "Cmd_Program_Begin");
    return 0;
}

// The code picks the way out: 0 is logged as an error, 1 and 2 drop the waiting line and send End
// without saving tables, and -1 is the full end with flush, End record and table saves.
int LineExecCls::Cmd_Program_End(int line, int code)
{
    (void)line;
    InterpCls& I = *owner;
    MotionCmd::Data rec;
    rec.type = MotionCmd::End;
    if (code == 0)
        return I.LogError(1, "Cmd_Program_End", true, "Unexpected");
    // The End record always leaves, also when the run ends while its output
    // is off (past the last line of a run range, or before a first line it
    // never reached): the engine waits for it. Nothing is pending then.
    if (code == 1 || code == 2) {
        DiscardPendingLine();
        I.runRangeOutput = true;
        EmitRecord(&rec);
        return 0;
    }
    // Other codes, for example 3, return success with no record and no saves.
    if (code != -1)
        return 0;
    int r;
    // Flushed while runRangeOutput still has the run's own value; output is forced on afterwards,
    // for the End record alone.
    if ((r = FlushPendingLine(false)) != 0)
        return PassOn(r, "Cmd_Program_End");
    I.runRangeOutput = true;
    if ((r = EmitRecord(&rec)) != 0)
        return PassOn(r, "Cmd_Program_End");
    // With deferral on, only a flag is left behind here; it stays true until SaveProgramEndTables
    // runs and clears it.
    if (I.deferProgramEndSaves) {
        I.programEndSavesPending = true;
        return 0;
    }
    return I.SaveProgramEndTables();
}

// Returns 0 even when a write fails, so a full disk does not turn a finished program into a failed
// one. Without saveAtProgramEnd nothing is written, but the changed flags are still cleared.
int InterpCls::SaveProgramEndTables()
{
    InterpCls& I = *this;
    I.programEndSavesPending = false;
    MachineTablesCls& t = I.tables;
    std::lock_guard<PiRecursiveMutex> guard(I.sharedLock);
    // A file that cannot be written keeps its old content; the operator is
    // told in the log (the program itself ended normally).
    if (t.coordSystemsChanged && t.saveAtProgramEnd && !t.coordSystems.WriteFile())
        Report::Log("Unable to write CoordinateSystem.txt", true);
    // Cleared whether or not the file was written, so a later program end writes this table only
    // if it has been changed again.
    t.coordSystemsChanged = false;
    // Success is reported differently here: coordSystems.WriteFile returns true, whereas
    // tools.WriteFile and WriteParameters return 0.
    if (t.toolTableChanged && t.saveAtProgramEnd && t.tools.WriteFile() != 0)
        Report::Log("Unable to write ToolTable.txt", true);
    t.toolTableChanged = false;
    if (t.saveAtProgramEnd && I.WriteParameters() != 0)
        Report::Log("Unable to write Parameters.txt", true);
    return 0;
}

int LineExecCls::Cmd_Clear(int line)
{
    (void)line;
    return DiscardPendingLine();
}

// Sends the caller's record as it stands. The line argument is not copied into it, so the caller
// must have set lineIndex itself if it matters.
int LineExecCls::Cmd_Raw(int line, MotionCmd::Data* rec)
{
    (void)line;
    int r;
    if ((r = FlushPendingLine(false)) != 0 || (r = EmitRecord(rec)) != 0)
        return PassOn(r, "Cmd_Raw");
    return 0;
}

// Sends a record of type 0 that carries only the line index. The tool commands use it after they
// have stored the tool in the modal state.
int LineExecCls::Cmd_Dummy(int line)
{
    MotionCmd::Data rec;
    rec.type = 0;
    rec.lineIndex = line;
    return Emit(*this, rec, "Cmd_Dummy");
}

int LineExecCls::Cmd_StopAndSync(int line)
{
    MotionCmd::Data rec;
    rec.type = MotionCmd::Synchronize;
    rec.lineIndex = line;
    const int r = Emit(*this, rec, "Cmd_StopAndSync");
    // Emit has already passed the error on under this command's name, so it is returned as it is.
    if (r != 0)
        return r;
    // The stop follows a change of offsets, scaling or rotation: where the
    // tool stands in program coordinates follows from its machine position
    // again, so that the next incremental word counts from there. (The
    // engine does the same from the controller's position once the machine
    // has reached the stop; runs without a machine have only this.)
    ProgramStateCls& st = owner->state;
    if (!st.machinePosition.IsAnyUnset()) {
        // Converted into a local first, so a failed conversion leaves the old workPosition whole
        // and does not fail the line.
        Position9 work;
        if (owner->conv.ToWork(st.machinePosition, &work, true) == 0)
            st.workPosition = work;
    }
    return 0;
}

int LineExecCls::Cmd_Pause(int line, uint8_t optional)
{
    MotionCmd::Data rec;
    rec.type = MotionCmd::Pause;
    rec.lineIndex = line;
    // Handed on as given; the modal pauseEnabled setting is not consulted here.
    rec.pause.optional = optional;
    return Emit(*this, rec, "Cmd_Pause");
}

namespace
{
// Shared by Cmd_StepPause and EmitMark, so a pause that waited with the joined lines carries the
// same fields as one sent at once.
void FillStepPause(MotionCmd::Data& rec, int line, uint32_t lineCount, const std::string& text)
{
    rec.type = MotionCmd::Pause;
    rec.lineIndex = line;
    rec.pause.optional = 0;
    rec.pause.step = MotionCmd::StepOpen;
    rec.pause.lineCount = lineCount;
    // One character is kept free for the closing zero: a text of exactly kTextChars characters
    // loses its last one.
    const size_t n = std::min(text.size(), static_cast<size_t>(MotionCmd::kTextChars - 1));
    std::memcpy(rec.pause.text, text.data(), n);
    rec.pause.text[n] = 0;
}
} // namespace

int LineExecCls::Cmd_StepPause(int line, uint32_t lineCount, const std::string& text)
{
    // While single step is off the pause does not stop the lines being
    // joined: it waits with them.
    if (pendingHead != nullptr && RelaxedLoad(gSettings.singleStepEnabled) == 0) {
        // pendingMarkCount, not the vector's size, says how many marks are in use. With 2 in use
        // and a size of 2 the vector grows and slot 2 is filled; with 0 in use and a size of 3,
        // slot 0 is reused along with its string buffer.
        if (pendingMarkCount == pendingMarks.size())
            pendingMarks.emplace_back();
        // Taken only after the vector has grown, since growing can move the elements and leave an
        // earlier reference dangling.
        PendingMark& m = pendingMarks[pendingMarkCount++];
        // Remembers how many lines were already joined, which fixes the place of the pause among
        // them.
        m.afterLine = pendingCount;
        m.line = line;
        m.lineCount = lineCount;
        m.text.assign(text);
        return 0;
    }
    MotionCmd::Data rec;
    FillStepPause(rec, line, lineCount, text);
    return Emit(*this, rec, "Cmd_StepPause");
}

// The index is not checked and must be below pendingMarkCount. The mark goes straight to
// EmitRecord, and the caller gets the bare result without PassOn.
int LineExecCls::EmitMark(size_t index)
{
    const PendingMark& m = pendingMarks[index];
    MotionCmd::Data rec;
    FillStepPause(rec, m.line, m.lineCount, m.text);
    return EmitRecord(&rec);
}

// ---------------------------------------------------------------- modal setters

int LineExecCls::Cmd_SetUnits(int, int value)
{
    // Stored unchecked, like the values of the setters below. Cmd_SpindleSpeed reads 1 as inch
    // units and everything else as metric.
    owner->state.modal.units = value;
    return 0;
}

int LineExecCls::Cmd_SetPlane(int, int value)
{
    // A plane outside 0 to 2 is accepted here and refused only when a command such as a spline
    // move needs its axes.
    owner->state.modal.plane = value;
    return 0;
}

int LineExecCls::Cmd_SetDistanceMode(int, int value)
{
    owner->state.modal.distanceMode = value;
    // The rotary axes follow the linear ones, so a separate ABC mode has to be set afterwards:
    // mode 1 here and then ABC 0 gives 1 and 0, while the reverse order gives 1 and 1.
    owner->state.modal.distanceModeABC = value;
    return 0;
}

int LineExecCls::Cmd_SetArcCentreMode(int, int value)
{
    owner->state.modal.arcCentreMode = value;
    return 0;
}

int LineExecCls::Cmd_SetDistanceModeABC(int, int value)
{
    owner->state.modal.distanceModeABC = value;
    return 0;
}

int LineExecCls::Cmd_SetPolarMode(int, int value)
{
    owner->state.modal.polarMode = value;
    return 0;
}

int LineExecCls::Cmd_SetCycleReturnMode(int, int value)
{
    owner->state.modal.cycleReturnMode = value;
    return 0;
}

int LineExecCls::Cmd_SetFeedMode(int, int value)
{
    // The stored feeds are not converted: each mode has its own field, so returning to a mode
    // finds its last feed again.
    owner->state.modal.feedMode = value;
    return 0;
}

int LineExecCls::Cmd_EnableFeedOverride(int, int value)
{
    owner->state.modal.feedOverrideEnabled = value;
    return 0;
}

int LineExecCls::Cmd_EnableSpindleOverride(int, int value)
{
    owner->state.modal.spindleOverrideEnabled = value;
    return 0;
}

int LineExecCls::Cmd_EnablePause(int, int value)
{
    owner->state.modal.pauseEnabled = value;
    return 0;
}

int LineExecCls::Cmd_EnableTHC(int, int value)
{
    owner->state.modal.thcEnabled = value;
    return 0;
}

int LineExecCls::Cmd_EnableTransform(int, int value)
{
    owner->state.modal.transEnabled = value;
    return 0;
}

int LineExecCls::Cmd_EnableWarp(int, int value)
{
    owner->state.modal.warpEnabled = value;
    return 0;
}

int LineExecCls::Cmd_EnableCustom(int, int value)
{
    owner->state.modal.customEnabled = value;
    return 0;
}

// ---------------------------------------------------------------- feed and spindle

int LineExecCls::Cmd_FeedSpeed(int, double F)
{
    InterpCls& I = *owner;
    ModalStateCls& m = I.state.modal;
    // Written as a negated test so that NaN is refused along with zero and negative values.
    if (!(F > 0))
        return I.LogError(1, "Cmd_FeedSpeed", true, "Feed rate must be positive");
    // Inverse time is not a length and is stored as programmed; the other two feeds are converted
    // to millimetres by the units active now, so units must be set before the feed.
    switch (m.feedMode) {
    case 1: m.feedInverseTime = F; return 0;
    case 2: m.feedPerRev = I.ToMillimetres(F); return 0;
    case 0: m.feedPerMinute = I.ToMillimetres(F); return 0;
    default: return I.LogError(1, "Cmd_FeedSpeed", true, "Unexpected");
    }
}

int LineExecCls::Cmd_SetSpindleMode(int, int value, double maxSpeed)
{
    ModalStateCls& m = owner->state.modal;
    m.spindleMode = value;
    // A limit that is NaN, infinite, zero or negative is ignored, and the earlier spindleMaxSpeed
    // stays in force.
    if (value == 1 && std::isfinite(maxSpeed) && maxSpeed > 0)
        m.spindleMaxSpeed = maxSpeed;
    return 0;
}

int LineExecCls::Cmd_SpindleSpeed(int line, double S)
{
    InterpCls& I = *owner;
    ModalStateCls& m = I.state.modal;
    if (S < 0)
        return I.LogError(1, "Cmd_SpindleSpeed", true, "Spindle speed must be positive");
    // Mode 0 takes S as revolutions. Mode 1 takes it as a surface speed in feet or metres and
    // stores millimetres: S100 becomes 30480 with inch units and 100000 otherwise.
    if (m.spindleMode == 0)
        m.spindleRpm = S;
    else if (m.spindleMode == 1)
        m.spindleCss = S * (m.units == 1 ? 304.8 : 1000.0);
    else
        return I.LogError(1, "Cmd_SpindleSpeed", true, "Unexpected");
    // A turning spindle gets a new record at once, in its present direction; for a stopped one the
    // speed only waits in the modal state until Cmd_Spindle.
    if (m.spindle != 0) {
        const int r = Cmd_Spindle(line, m.spindle);
        if (r != 0)
            return PassOn(r, "Cmd_SpindleSpeed");
    }
    return 0;
}

int LineExecCls::Cmd_Spindle(int line, int value)
{
    ModalStateCls& m = owner->state.modal;
    m.spindle = value;
    MotionCmd::Data rec;
    rec.type = MotionCmd::Spindle;
    rec.lineIndex = line;
    // The modal state keeps the raw value while the record gets a sign: 0 stays 0, 1 stays 1, and
    // another value such as 2 becomes -1.
    rec.spindle.direction = value == 0 ? 0 : value == 1 ? 1 : -1;
    // The direction travels in its own field, so the speed goes out without a sign.
    rec.spindle.rpm = std::fabs(m.spindleRpm);
    rec.spindle.direct = 0;
    return Emit(*this, rec, "Cmd_Spindle");
}

namespace
{
// Mist and flood records differ only in their type: value 1 is on.
int EmitCoolant(LineExecCls& exec, MotionCmd::Type type, int line, int value, const char* name)
{
    MotionCmd::Data rec;
    rec.type = type;
    rec.lineIndex = line;
    // Anything but 1 switches off, so 2 gives 0 here although the modal field keeps 2.
    rec.coolant.on = value == 1 ? 1 : 0;
    rec.coolant.direct = 0;
    return Emit(exec, rec, name);
}
} // namespace

int LineExecCls::Cmd_Mist(int line, int value)
{
    owner->state.modal.mist = value;
    return EmitCoolant(*this, MotionCmd::CoolantMist, line, value, "Cmd_Mist");
}

int LineExecCls::Cmd_Flood(int line, int value)
{
    owner->state.modal.flood = value;
    return EmitCoolant(*this, MotionCmd::CoolantFlood, line, value, "Cmd_Flood");
}

// ---------------------------------------------------------------- tools

namespace
{
bool ToolValid(int tool)
{
    // Both ends count as valid: 0 and 300 pass, -1 and 301 do not.
    return tool >= 0 && tool <= 300;
}

// Puts tool with its diameter and offsets from the tables into one tool slot
// of the modal state (the selected or the current tool).
void LoadToolSlot(const InterpCls& I, int tool, int* number, double* diameter, Position9* offsets)
{
    *number = tool;
    I.GetToolGeometry(tool, diameter);
    I.GetToolOffsets(tool, offsets);
}
} // namespace

// Fills the selected slot only; the current tool stays as it was until Cmd_ToolChange. The slot is
// stored before the record is sent and is not restored if sending fails.
int LineExecCls::Cmd_ToolSelect(int line, int tool)
{
    InterpCls& I = *owner;
    if (!ToolValid(tool))
        return I.LogError(1, "Cmd_ToolSelect", true, "Tool number is not valid");
    ModalStateCls& m = I.state.modal;
    LoadToolSlot(I, tool, &m.selectedTool, &m.selectedToolDia, &m.selectedToolOff);
    const int r = Cmd_Dummy(line);
    return r != 0 ? PassOn(r, "Cmd_ToolSelect") : 0;
}

int LineExecCls::Cmd_ToolCurrent(int line, int tool)
{
    InterpCls& I = *owner;
    if (!ToolValid(tool))
        return I.LogError(1, "Cmd_ToolCurrent", true, "Tool number is not valid");
    ModalStateCls& m = I.state.modal;
    LoadToolSlot(I, tool, &m.currentTool, &m.currentToolDia, &m.currentToolOff);
    const int r = Cmd_Dummy(line);
    return r != 0 ? PassOn(r, "Cmd_ToolCurrent") : 0;
}

// Makes the selected tool current by its number, so the range check runs again and the diameter
// and offsets are read afresh from the tables rather than copied from the selected slot.
int LineExecCls::Cmd_ToolChange(int line)
{
    const int r = Cmd_ToolCurrent(line, owner->state.modal.selectedTool);
    return r != 0 ? PassOn(r, "Cmd_ToolChange") : 0;
}

int LineExecCls::Cmd_ToolSet(int line, int tool)
{
    InterpCls& I = *owner;
    if (!ToolValid(tool))
        return I.LogError(1, "Cmd_ToolSet", true, "Tool number is not valid");
    ModalStateCls& m = I.state.modal;
    LoadToolSlot(I, tool, &m.selectedTool, &m.selectedToolDia, &m.selectedToolOff);
    // Copied from the slot just loaded instead of looked up a second time, so the selected and the
    // current tool are sure to agree.
    m.currentTool = tool;
    m.currentToolDia = m.selectedToolDia;
    m.currentToolOff = m.selectedToolOff;
    const int r = Cmd_Dummy(line);
    return r != 0 ? PassOn(r, "Cmd_ToolSet") : 0;
}

} // namespace Interpreter
