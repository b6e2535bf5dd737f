/*
 * Gives scripts and programs numbered access (ids 1 to 488) to the modal state, the machine
 * readings, the program figures, the settings and the panel selection. InstallSystemParams hooks
 * two thunks into the state's globalParams with the context as their user pointer. Reads end in
 * GetLookupParam, which picks a helper by id range. Writes end in SetLookupParam, which sets a few
 * modal fields directly and turns the others into a SysParamCmd. RunCommand gives that command to
 * the context's execCmd or, without one, to ApplySysParamCmd.
 */
#include "interp/SystemParams.h"

#include <atomic>

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "interp/Conversions.h"
#include "interp/InterpErrors.h"
#include "interp/InterpState.h"
#include "interp/LineList.h"
#include "interp/ProgramFigures.h"
#include "interp/MachinePort.h"
#include "interp/Transform.h"
#include "settings/SettingsStruct.h"

namespace Interpreter {

namespace {

// Stands for "no value": a probe position or camera height without a machine, or a command number
// that was not given.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double Flag(bool b) { return b ? 1.0 : 0.0; }
// NaN fails this comparison and so counts as zero, which makes a switch written with NaN go off.
bool NonZero(double v) { return std::fabs(v) >= 1e-13; }
// The tolerance lets a computed 90.1 match the literal; doubles near 90 lie about 1.4e-14 apart,
// so a few rounding steps are allowed. NaN matches no code.
bool Equals(double v, double code) { return std::fabs(v - code) < 1e-13; }

// Any component above the offset threshold (unset components count as none).
bool AnyOffset(const Position9& p)
{
    for (int i = 0; i < 9; ++i)
        if (std::fabs(p.axis[i]) > 1e-11)
            return true;
    return false;
}

// The machine's reported values (ids 173-234); 0 without a machine.
double MachineValue(int id)
{
    MachineReadings s;
    // The readings are fetched again for each id, so two ids read one after the other may come
    // from different moments.
    if (!ReadMachine(s))
        return 0.0;
    // Nine ids, one for each axis: id 180 gives axis[3].
    if (id >= 177 && id <= 185)
        return s.motorPosition.axis[id - 177];
    if (id >= 186 && id <= 194)
        return s.machinePosition.axis[id - 186];
    switch (id) {
    case 173: return static_cast<double>(s.isOpen);
    case 174: return static_cast<double>(s.isValid);
    // The serial is reported only for controller type 258; other types read 0.
    case 175: return static_cast<double>(s.controllerType) == 258.0 ? static_cast<double>(s.serial) : 0.0;
    case 176: return static_cast<double>(s.firmwareVersion);
    case 195: return static_cast<double>(s.speed);
    case 196: return static_cast<double>(s.acceleration);
    case 197: return static_cast<double>(s.spindleSpeed);
    case 198: return static_cast<double>(s.bufferAvailable);
    case 199: return static_cast<double>(s.bufferEmpty);
    case 200: return static_cast<double>(s.bufferUtil);
    case 201: return static_cast<double>(s.sourceIndex);
    case 203: return static_cast<double>(s.output);
    case 204: return static_cast<double>(s.outputFreq1);
    case 205: return static_cast<double>(s.outputDuty1);
    case 206: return static_cast<double>(s.outputFreq2);
    case 207: return static_cast<double>(s.outputDuty2);
    case 208: return static_cast<double>(s.outputFreq3);
    case 209: return static_cast<double>(s.outputDuty3);
    case 210: return static_cast<double>(s.extIn1);
    case 211: return static_cast<double>(s.extIn2);
    case 212: return static_cast<double>(s.extOut1);
    case 213: return static_cast<double>(s.extOut2);
    case 214: return static_cast<double>(s.input);
    case 215: return static_cast<double>(s.limit);
    case 216: return static_cast<double>(s.jog);
    case 217: return static_cast<double>(s.jogPot);
    case 218: return static_cast<double>(s.ctrl);
    case 219: return static_cast<double>(s.aux1);
    case 220: return static_cast<double>(s.aux2);
    case 221: return static_cast<double>(s.aux3);
    case 222: return static_cast<double>(s.aux4);
    case 223: return static_cast<double>(s.error);
    case 224: return static_cast<double>(s.spindleIdxRpm);
    case 225: return static_cast<double>(s.spindleIdxVal);
    case 226: return static_cast<double>(s.spindleRpm);
    case 227: return static_cast<double>(s.spindleDir);
    case 228: return static_cast<double>(s.spindleVal);
    case 229: return static_cast<double>(s.mpgRpm);
    case 230: return static_cast<double>(s.mpgDir);
    case 231: return static_cast<double>(s.mpgVal);
    case 232: return static_cast<double>(s.encRpm);
    case 233: return static_cast<double>(s.encDir);
    case 234: return static_cast<double>(s.encVal);
    default: return 0.0;
    }
}

// The loaded program and its preview (ids 235-293).
double ProgramValue(int id)
{
    // The length and the line count come from the program itself and are answered before the
    // preview is asked for, so they work without one.
    if (id == 235)
        return (double)gProgram.GetTotalLength();
    if (id == 236)
        return (double)gProgram.GetLineCount();
    PreviewFigures f;
    // Without preview figures the limit line reads -1, while the lengths, times and extents read
    // 0.
    if (!ReadPreviewFigures(f))
        return id == 239 ? -1.0 : 0.0;
    switch (id) {
    case 237: return f.totalLength;
    case 238: return f.totalTime;
    case 239: return (double)f.limitLine;
    default: break;
    }
    // Six groups of nine axes follow from id 240. Id 265 is 25 past the start, so group 2 and axis
    // 7: traverseMin.axis[7]. The last id, 293, gives group 5 and axis 8. The subtraction relies
    // on ids 235 to 239 having been answered above.
    const int group = (id - 240) / 9;
    const int axis = (id - 240) % 9;
    switch (group) {
    case 0: return f.extentsMin.axis[axis];
    case 1: return f.extentsMax.axis[axis];
    case 2: return f.traverseMin.axis[axis];
    case 3: return f.traverseMax.axis[axis];
    case 4: return f.feedMin.axis[axis];
    case 5: return f.feedMax.axis[axis];
    default: return 0.0;
    }
}

// The settings record (ids 294-477).
double SettingsValue(int id)
{
    const SettingsStruct& s = gSettings;
    // A run of nine consecutive ids backed by one array. Exactly one of d and i is set, depending
    // on whether the setting is stored as double or int.
    struct AxisGroup {
        int first;
        const double* d;
        const int* i;
    };
    // The runs leave gaps at 366 to 368 and at 432, and end at 450; the switch below serves those
    // single settings. A new row must not overlap another, since the first match wins.
    const AxisGroup groups[] = {
        {294, s.motorStepsPerUnit, nullptr},  {303, s.motorMaxSpeed, nullptr},
        {312, s.motorMaxAcceleration, nullptr}, {321, s.motorMaxDeceleration, nullptr},
        {330, s.motorLimitNeg, nullptr},      {339, s.motorLimitPos, nullptr},
        {348, nullptr, s.motorLimitNegAct},   {357, nullptr, s.motorLimitPosAct},
        {369, s.motionLimitNeg, nullptr},     {378, s.motionLimitPos, nullptr},
        {387, nullptr, s.motionLimitNegAct},  {396, nullptr, s.motionLimitPosAct},
        {405, nullptr, s.homeOrder},          {414, nullptr, s.homeDir},
        {423, s.homePos, nullptr},            {433, nullptr, s.refLimitNegPin},
        {442, nullptr, s.refLimitPosPin},
    };
    // Id 350 falls in the run that starts at 348, so it returns motorLimitNegAct[2] converted to
    // double.
    for (const AxisGroup& g : groups)
        if (id >= g.first && id < g.first + 9)
            return g.d != nullptr ? g.d[id - g.first] : (double)g.i[id - g.first];
    switch (id) {
    case 366: return s.motionMaxSpeed;
    case 367: return s.motionMaxAcceleration;
    case 368: return s.motionMaxDeceleration;
    case 432: return s.homeSwitchHysteresis;
    case 451: return s.refSensorPin[0];
    case 452: return s.refSensorPin[1];
    case 453: return s.speedTraverse;
    case 454: return s.speedTraverseABC;
    case 455: return s.speedFeed;
    case 456: return s.speedHome;
    case 457: return s.speedProbe;
    case 458: return s.speedSpindle;
    case 459: return s.probeSensorPos[0];
    case 460: return s.probeSensorPos[1];
    case 461: return s.probeSensorPos[2];
    case 462: return s.probeSensorSizeZ;
    case 463: return s.probeSensorSizeXY;
    case 464: return s.probeSensorDistZ;
    case 465: return s.probeSensorDistXY;
    case 466: return s.ioOutputSpindlePin;
    case 467: return s.ioOutputSpindleDirPin;
    case 468: return s.ioOutputSpindleSpeedPin;
    case 469: return s.ioOutputSpindleSpeedMin;
    case 470: return s.ioOutputSpindleSpeedMax;
    case 471: return s.ioOutputSpindleUsePWM;
    case 472: return s.ioOutputSpindleUsePWMFreq;
    case 473: return s.ioOutputSpindleUseRC;
    case 474: return s.ioOutputSpindleTimeStart;
    case 475: return s.ioOutputSpindleTimeStop;
    case 476: return s.ioOutputMistPin;
    case 477: return s.ioOutputFloodPin;
    default: return 0.0;
    }
}

// The program panel's selection (ids 478-488); 0 without a panel.
double PanelValue(int id)
{
    PanelSelection selection;
    if (!ReadPanelSelection(selection))
        return 0.0;
    // The row counts from 0 and is reported from 1, which leaves 0 free to mean that no line is
    // selected: row 0 reads 1, a negative row reads 0.
    if (id == 488) {
        const int row = selection.line;
        return row < 0 ? 0.0 : (double)row + 1.0;
    }
    const Position9& p = selection.position;
    // A position with even one unset component is withheld whole. Ids 479 to 487 then read 0, and
    // only id 478 tells this from a real position at zero.
    const bool complete = p.IsAllSet();
    if (id == 478)
        return Flag(complete);
    return complete ? p.axis[id - 479] : 0.0;
}

// Null until SetMachineSwitchesReader installs a reader; until then the switch ids show the modal
// state.
std::atomic<MachineSwitchesReader> gSwitchesReader{nullptr};

// The spindle and coolant ids (55-60): the machine's for a reader outside
// its runs, else the modal state's.
double SwitchValue(const ProgramStateCls& st, int id)
{
    const ModalStateCls& m = st.modal;
    // The modal values are the fallback, replaced one by one below. A reader may know the spindle
    // and not the coolant, and then only the spindle comes from the machine.
    int spindle = m.spindle, mist = m.mist, flood = m.flood;
    MachineSwitchesView view;
    // The pointer is loaded once, so the null test and the call use the same reader. A false
    // answer leaves the modal values in force.
    if (MachineSwitchesReader reader = gSwitchesReader.load(); reader != nullptr && reader(&st, &view)) {
        if (view.spindleKnown)
            spindle = view.spindle;
        if (view.mistKnown)
            mist = view.mist;
        if (view.floodKnown)
            flood = view.flood;
    }
    switch (id) {
    // The stored 1, 2 and 0 read back as the M-code numbers 3, 4 and 5, the same numbers
    // SetLookupParam accepts for this id.
    case 55: return spindle == 1 ? 3.0 : spindle == 2 ? 4.0 : 5.0;
    case 56: return Flag(spindle == 1 || spindle == 2);
    case 57: return Flag(spindle == 1);
    case 58: return Flag(spindle == 2);
    case 59: return Flag(mist != 0);
    default: return Flag(flood != 0);
    }
}

// The modal state and the interpreter's own values (ids 1-172).
double StateValue(SystemParamsContext& c, int id)
{
    ProgramStateCls& st = *c.state;
    const ModalStateCls& m = st.modal;
    // Taken out first because these ids may have to show the machine's switches instead of the
    // modal state.
    if (id >= 55 && id <= 60)
        return SwitchValue(st, id);
    if (id >= 1 && id <= 9)
        return st.workPosition.axis[id - 1];
    if (id >= 10 && id <= 18)
        return st.machinePosition.axis[id - 10];
    // Ids 29 to 37 give the probe position as the machine reports it, ids 20 to 28 the same point
    // in work coordinates. Without a machine the first kind reads NaN and the second 0.
    if (id >= 20 && id <= 37) {
        MachineReadings machine;
        if (!ReadMachine(machine))
            return id >= 29 ? kNaN : 0.0;
        if (id >= 29)
            return machine.probePosition.axis[id - 29];
        // The conversion uses the modal state as it is now, so the same probe reading can give
        // another work position after an offset has changed.
        ConversionsCls conv(&m, c.transform, c.tables);
        Position9 work;
        conv.ToWork(machine.probePosition, &work, false);
        return work.axis[id - 20];
    }
    // This range and those below it hold one value for each of nine axes. The ids between them are
    // flags and single values, left to the switch.
    if (id >= 63 && id <= 71)
        return m.coordOffsets.axis[id - 63];
    if (id >= 83 && id <= 91)
        return m.workOffset.axis[id - 83];
    if (id >= 93 && id <= 101)
        return m.toolOffset.axis[id - 93];
    if (id >= 103 && id <= 111)
        return m.currentToolOff.axis[id - 103];
    if (id >= 113 && id <= 121)
        return m.selectedToolOff.axis[id - 113];
    if (id >= 124 && id <= 132)
        return m.axisOffset.axis[id - 124];
    if (id >= 150 && id <= 158)
        return m.home1.axis[id - 150];
    if (id >= 159 && id <= 167)
        return m.home2.axis[id - 159];

    switch (id) {
    case 19: {
        MachineReadings machine;
        return ReadMachine(machine) ? static_cast<double>(machine.probeTriggered) : 0.0;
    }
    case 38: return m.units != 0 ? 20.0 : 21.0;
    // The stored plane numbers do not follow the G-code order: 0 is 17, 1 is 19 and 2 is 18.
    // ApplySysParamCmd writes the same mapping, so both must change together.
    case 39: return m.plane == 1 ? 19.0 : m.plane == 2 ? 18.0 : 17.0;
    case 40: return m.distanceMode != 0 ? 91.0 : 90.0;
    case 41: return m.arcCentreMode != 0 ? 91.1 : 90.1;
    case 42: return m.distanceModeABC != 0 ? 91.2 : 90.2;
    case 43: return m.polarMode != 0 ? 16.0 : 15.0;
    case 44: return m.cycleReturnMode != 0 ? 98.0 : 99.0;
    case 45: return m.feedMode == 1 ? 93.0 : m.feedMode == 2 ? 95.0 : 94.0;
    // The feed that belongs to the active mode. Mode 93 has no stored rate here and reads 0; ids
    // 47 and 48 give the two rates whatever the mode.
    case 46: return m.feedMode == 1 ? 0.0 : m.feedMode == 2 ? m.feedPerRev : m.feedPerMinute;
    case 47: return m.feedPerMinute;
    case 48: return m.feedPerRev;
    case 49: return m.spindleMode != 0 ? 96.0 : 97.0;
    case 50: return m.spindleMode != 0 ? m.spindleCss : m.spindleRpm;
    case 51: return m.spindleRpm;
    case 52: return m.spindleCss;
    case 53: return m.selectedTool;
    case 54: return m.currentTool;
    // Going through an unsigned type keeps a set bit 31 from turning the result negative; alone it
    // reads 2147483648.
    case 61: return (double)(uint32_t)m.outputBits;
    case 62: return m.coordSystem;
    case 72: return m.coordRotation;
    case 73: return Flag(m.transEnabled != 0);
    case 74: return c.transform != nullptr ? c.transform->GetA0() : 0.0;
    case 75: return c.transform != nullptr ? c.transform->GetB0() : 0.0;
    case 76: return c.transform != nullptr ? c.transform->GetC0() : 0.0;
    case 77: return c.transform != nullptr ? c.transform->GetA1() : 0.0;
    case 78: return c.transform != nullptr ? c.transform->GetB1() : 0.0;
    case 79: return c.transform != nullptr ? c.transform->GetC1() : 0.0;
    case 80: return Flag(m.warpEnabled != 0);
    case 81: return Flag(m.customEnabled != 0);
    case 82: return Flag(AnyOffset(m.workOffset));
    case 92: return Flag(AnyOffset(m.toolOffset));
    case 102: return m.currentToolDia;
    case 112: return m.selectedToolDia;
    case 122: return m.latheMode != 0 ? 7.0 : 8.0;
    case 123: return Flag(AnyOffset(m.axisOffset));
    case 133: {
        // Only the three scale factors count, not the centre. A factor within 1e-11 of 1 is taken
        // as unscaled.
        bool scaled = false;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(m.scaleFactors.comp[i] - 1.0) > 1e-11)
                scaled = true;
        return Flag(scaled);
    }
    case 134: case 135: case 136: return m.scaleFactors.comp[id - 134];
    case 137: case 138: case 139: return m.scaleCentre.comp[id - 137];
    case 140: return Flag(NonZero(m.rotationAngle));
    case 141: return m.rotationAngle;
    case 142: case 143: case 144: return m.rotationCentre.comp[id - 142];
    case 145: return m.toolComp == 1 ? 41.0 : m.toolComp == 2 ? 42.0 : 40.0;
    case 146: return m.toolCompDia;
    case 147: return m.blendMode != 0 ? 61.0 : 64.0;
    case 148: return m.blendTol;
    case 149: return m.camTol;
    // The motion code is stored times ten to keep its decimal: 382 reads as 38.2.
    case 168: return m.motion / 10.0;
    case 169: return st.frameIndex;
    case 170: case 171: {
        double x = 0, y = 0;
        MachineReadings machine;
        // Without a machine the height is NaN, and so is the offset, unless both camera points
        // share one height: their midpoint does not depend on z.
        const double z = ReadMachine(machine) ? machine.machinePosition.z : kNaN;
        CameraOffsetAt(gSettings.cameraOffset1, gSettings.cameraOffset2, z, &x, &y);
        return id == 170 ? x : y;
    }
    case 172: return st.numbered[0];
    default: return 0.0;
    }
}

int RunCommand(SystemParamsContext& c, SysParamCmd& cmd)
{
    // Manual input belongs to no program line, so its commands carry -1.
    cmd.lineIndex = c.state->manualInput ? -1 : c.state->GetFrameLineIndex();
    int code = 0;
    // An installed executor takes the command over completely; the modal state is then not changed
    // here.
    if (c.execCmd != nullptr)
        code = c.execCmd(c.execUser, cmd);
    else
        code = ApplySysParamCmd(*c.state, c.tables, c.errors, cmd);
    // Failures from both paths are logged with their code. A bad tool number applied directly has
    // already logged its own text, so it makes a second entry here.
    if (code != 0 && c.errors != nullptr)
        c.errors->LogError(code, "SetLookupParam", false, nullptr);
    return code;
}

// The user pointer is the context given to InstallSystemParams, so each call works on that
// context's state.
double GetLookupThunk(void* user, int id)
{
    return GetLookupParam(*static_cast<SystemParamsContext*>(user), id);
}

int SetLookupThunk(void* user, int id, double value)
{
    return SetLookupParam(*static_cast<SystemParamsContext*>(user), id, value);
}

}  // namespace

// Finds the camera offset at height z on the straight line through two points, each given as x, y
// and the height it holds for. Heights outside the two points are extrapolated, not clamped.
void CameraOffsetAt(const double p1[3], const double p2[3], double z, double* x, double* y)
{
    // Equal heights would make the interpolation below divide by zero, so the midpoint is used
    // whatever z is.
    if (p1[2] == p2[2]) {
        *x = (p1[0] + p2[0]) / 2.0;
        *y = (p1[1] + p2[1]) / 2.0;
    } else if (z == p1[2]) {
        *x = p1[0];
        *y = p1[1];
    } else if (z == p2[2]) {
        *x = p2[0];
        *y = p2[1];
    } else {
        // With p1 = (10, 0, 0), p2 = (20, 4, 100) and z = 25, t is 0.25 and the offset is x =
        // 12.5, y = 1. The exact end heights are answered above and return their points without
        // rounding.
        const double t = (z - p1[2]) / (p2[2] - p1[2]);
        *x = (1.0 - t) * p1[0] + t * p2[0];
        *y = (1.0 - t) * p1[1] + t * p2[1];
    }
}

// The ranges are tested in rising order, so each test relies on the ones before it and a new one
// must keep that order. Only ids up to 172 need a state; the others also work with a null one. Ids
// outside 1 to 488 read 0.
double GetLookupParam(SystemParamsContext& context, int id)
{
    if (id < 1 || id > 488)
        return 0.0;
    if (id <= 172)
        return context.state != nullptr ? StateValue(context, id) : 0.0;
    // Must stand before the machine range, where this id has no case and would read 0.
    if (id == 202)
        return -1.0;  // the motion ring keeps no executed line yet: none
    if (id <= 234)
        return MachineValue(id);
    if (id <= 293)
        return ProgramValue(id);
    if (id <= 477)
        return SettingsValue(id);
    return PanelValue(id);
}

// Returns 0 also when nothing was written: for a read-only id, a value that is not an accepted
// code, or a null state. A nonzero result can only come from RunCommand.
int SetLookupParam(SystemParamsContext& context, int id, double value)
{
    if (context.state == nullptr)
        return 0;
    ModalStateCls& m = context.state->modal;
    SysParamCmd cmd;
    cmd.type = 0;
    cmd.lineIndex = -1;
    cmd.intArg = 0;
    // The command starts with no axis and no number given, so whoever executes it can tell a given
    // value from a missing one.
    cmd.position.SetUnset();
    cmd.numbers[0] = kNaN;
    cmd.numbers[1] = kNaN;

    // Picks the code among the accepted ones; false when value is none of them.
    auto pick = [&](int type, std::initializer_list<std::pair<double, int>> codes) {
        for (const auto& c : codes)
            if (Equals(value, c.first)) {
                // The command is filled only on a match. Otherwise act stays false and the write
                // is dropped without an error.
                cmd.type = type;
                cmd.intArg = c.second;
                return true;
            }
        return false;
    };

    // The work offset is stored as given, without a command and without conversion from inches.
    if (id >= 83 && id <= 91) {
        m.workOffset.axis[id - 83] = value;
        return 0;
    }
    if (id >= 150 && id <= 167) {
        // Both home positions share this code: id 163 gives 13 % 9 = 4, axis 4 of the second home.
        const int axis = (id - 150) % 9;
        // Axes 3 to 5 are rotary and keep their degrees; the others are lengths. In inch mode,
        // writing 2 to id 152 sends 50.8 for axis 2 of the first home.
        const bool linear = axis < 3 || axis > 5;
        cmd.type = id < 159 ? kSysCmdHome1 : kSysCmdHome2;
        cmd.position.axis[axis] = (linear && m.units != 0) ? value * 25.4 : value;
        return RunCommand(context, cmd);
    }

    bool act = false;
    switch (id) {
    // 70 and 71 are accepted as other names for 20 and 21; the command carries only the latter.
    case 38: act = pick(kSysCmdUnits, {{20, 20}, {70, 20}, {21, 21}, {71, 21}}); break;
    case 39: act = pick(kSysCmdPlane, {{17, 17}, {18, 18}, {19, 19}}); break;
    case 40: act = pick(kSysCmdDistanceMode, {{90, 90}, {91, 91}}); break;
    // The command type already tells this mode from the plain distance mode, so the decimal is
    // dropped and intArg is 90 or 91, as it is for id 42.
    case 41: act = pick(kSysCmdArcDistanceMode, {{90.1, 90}, {91.1, 91}}); break;
    case 42: act = pick(kSysCmdRotaryDistanceMode, {{90.2, 90}, {91.2, 91}}); break;
    case 43: act = pick(kSysCmdPolarMode, {{15, 15}, {16, 16}}); break;
    case 44: act = pick(kSysCmdCycleReturnMode, {{98, 98}, {99, 99}}); break;
    case 45: act = pick(kSysCmdFeedMode, {{93, 93}, {94, 94}, {95, 95}}); break;
    case 49: act = pick(kSysCmdSpindleMode, {{96, 96}, {97, 97}}); break;
    case 53:
    case 54: {
        // NaN and infinity name no tool, so the write is ignored instead of failing.
        if (!std::isfinite(value))
            return 0;
        const double r = std::round(value);
        cmd.type = id == 53 ? kSysCmdSelectTool : kSysCmdCurrentTool;
        // The range test keeps the cast to int defined. A number too large, such as 1e12, becomes
        // -1, which ApplySysParamCmd refuses as a tool number; 2.5 becomes tool 3.
        cmd.intArg = (r >= -2147483647.0 && r <= 2147483647.0) ? (int)r : -1;
        act = true;
        break;
    }
    case 55: act = pick(kSysCmdSpindle, {{3, 3}, {4, 4}, {5, 5}}); break;
    case 56:
    case 57:
        cmd.type = kSysCmdSpindle;
        // Zero gives the stop code 5, so writing 0 to id 57 also stops a spindle that turns the
        // other way; id 58 does the same. Id 56 has no direction of its own and starts with code
        // 3.
        cmd.intArg = NonZero(value) ? 3 : 5;
        act = true;
        break;
    case 58:
        cmd.type = kSysCmdSpindle;
        cmd.intArg = NonZero(value) ? 4 : 5;
        act = true;
        break;
    case 59:
    case 60:
        cmd.type = id == 59 ? kSysCmdMist : kSysCmdFlood;
        cmd.intArg = NonZero(value) ? 1 : 0;
        act = true;
        break;
    // These three enable flags are set at once in the modal state; no command is made, so execCmd
    // does not see the change.
    case 73: m.transEnabled = NonZero(value) ? 1 : 0; return 0;
    case 80: m.warpEnabled = NonZero(value) ? 1 : 0; return 0;
    case 81: m.customEnabled = NonZero(value) ? 1 : 0; return 0;
    case 122: act = pick(kSysCmdLatheMode, {{7, 7}, {8, 8}}); break;
    case 147:
        act = pick(kSysCmdBlendMode, {{61, 61}, {64, 64}});
        // Code 61 goes out with a tolerance of 0, while 64 leaves the number as NaN, not given.
        // Only execCmd can use it, since ApplySysParamCmd sets just the mode.
        if (act && cmd.intArg == 61)
            cmd.numbers[0] = 0.0;
        break;
    default: break;
    }
    return act ? RunCommand(context, cmd) : 0;
}

// Restores a stored value straight into the modal state. It does not pass through SetLookupParam,
// so loading makes no command and execCmd is not called. The result is 0 in every case.
int LoadLookupParam(SystemParamsContext& context, int id, double value)
{
    if (context.state != nullptr)
        LoadPersistentParam(context.state->modal, id, value);
    return 0;
}

// Carries out a command on the modal state alone. It expects codes already filtered by
// SetLookupParam: a code that matches no test falls to the last choice of its line, so units other
// than 20 become metric. It returns 1 only for a bad tool number, before a field has changed, and
// ignores unknown types.
int ApplySysParamCmd(ProgramStateCls& state, MachineTablesCls* tables, ErrorLogCls* errors,
                     const SysParamCmd& cmd)
{
    ModalStateCls& m = state.modal;
    const int a = cmd.intArg;
    switch (cmd.type) {
    case kSysCmdUnits: m.units = a == 20 ? 1 : 0; break;
    case kSysCmdPlane: m.plane = a == 17 ? 0 : a == 19 ? 1 : 2; break;
    case kSysCmdDistanceMode:
        m.distanceMode = a == 91 ? 1 : 0;
        // The plain distance mode sets the rotary axes as well. To give them a different mode, id
        // 42 must be written after id 40.
        m.distanceModeABC = m.distanceMode;
        break;
    case kSysCmdArcDistanceMode: m.arcCentreMode = a == 91 ? 1 : 0; break;
    case kSysCmdRotaryDistanceMode: m.distanceModeABC = a == 91 ? 1 : 0; break;
    case kSysCmdPolarMode: m.polarMode = a == 16 ? 1 : 0; break;
    case kSysCmdCycleReturnMode: m.cycleReturnMode = a == 98 ? 1 : 0; break;
    case kSysCmdFeedMode: m.feedMode = a == 93 ? 1 : a == 95 ? 2 : 0; break;
    case kSysCmdSpindleMode:
        m.spindleMode = a == 96 ? 1 : 0;
        // A write to id 49 gives no speed, so this limit then becomes NaN.
        m.spindleMaxSpeed = cmd.numbers[0];
        break;
    case kSysCmdSelectTool:
    case kSysCmdCurrentTool: {
        // Tools 0 to 300 are accepted. The test comes before the table lookups, so these see only
        // numbers in that range.
        if (a < 0 || a > 300) {
            if (errors != nullptr)
                errors->LogError(1, cmd.type == kSysCmdSelectTool ? "Cmd_SelectTool" : "Cmd_CurrentTool",
                                 true, "%s", "Tool number is not valid");
            return 1;
        }
        double dia = 0;
        Position9 off;
        // Without tables the tool is still taken over, with zero diameter and zero offsets.
        off.SetZero();
        if (tables != nullptr) {
            tables->tools.GetToolDiameter(a, &dia);
            tables->tools.GetToolOffsets(a, &off);
        }
        // Selected and current tool are kept apart, each with its own number, diameter and
        // offsets. Commanding one leaves the other as it was.
        if (cmd.type == kSysCmdSelectTool) {
            m.selectedTool = a;
            m.selectedToolDia = dia;
            m.selectedToolOff = off;
        } else {
            m.currentTool = a;
            m.currentToolDia = dia;
            m.currentToolOff = off;
        }
        break;
    }
    case kSysCmdSpindle: m.spindle = a == 3 ? 1 : a == 4 ? 2 : 0; break;
    case kSysCmdMist: m.mist = a; break;
    case kSysCmdFlood: m.flood = a; break;
    case kSysCmdLatheMode: m.latheMode = a == 7 ? 1 : 0; break;
    case kSysCmdBlendMode: m.blendMode = a == 61 ? 1 : 0; break;
    case kSysCmdHome1:
    case kSysCmdHome2: {
        Position9& home = cmd.type == kSysCmdHome1 ? m.home1 : m.home2;
        // Only axes set in the command are copied. A parameter write sets just one, so the other
        // eight keep their home values; lengths were converted from inches before they came here.
        for (int i = 0; i < 9; ++i)
            if (Position9::IsSetValue(cmd.position.axis[i]))
                home.axis[i] = cmd.position.axis[i];
        break;
    }
    default: break;
    }
    return 0;
}

// A null reader makes ids 55 to 60 follow the modal state again.
void SetMachineSwitchesReader(MachineSwitchesReader reader)
{
    gSwitchesReader.store(reader);
}

// The state keeps the address of the context, not a copy. The context must therefore stay alive
// and in place until UninstallSystemParams is called or another lookup is installed.
void InstallSystemParams(SystemParamsContext& context)
{
    if (context.state != nullptr)
        context.state->globalParams.SetLookup(GetLookupThunk, SetLookupThunk, &context);
}

void UninstallSystemParams(SystemParamsContext& context)
{
    // The lookup is removed only while it still belongs to this context, so a context that goes
    // away late does not take out the one installed after it.
    if (context.state != nullptr && context.state->globalParams.GetLookupUser() == &context)
        context.state->globalParams.SetLookup(nullptr, nullptr, nullptr);
}

}  // namespace Interpreter
