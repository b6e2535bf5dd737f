/*
 * Checks the named system parameters by writing interpreter state, settings or machine readings
 * directly and asking for the result by name, then in the other direction by writing a name and
 * looking at the state. An Instance ties state, tool table, transform and error log together
 * through one context, and the lookups work on that context. Preview figures, the panel selection,
 * the machine port and gSettings lie outside an Instance, so the tests that touch them put them
 * back or keep them in a local object. Expected values are mostly G-code numbers, while the state
 * holds small internal codes, so the tables double as the list of how one maps to the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FakeMachinePort.h"
#include "interp/InterpErrors.h"
#include "interp/InterpState.h"
#include "interp/ProgramFigures.h"
#include "interp/SystemParams.h"
#include "interp/Transform.h"
#include "settings/SettingsStruct.h"

using namespace Interpreter;

namespace
{

// One interpreter's parameter state with the system parameters installed.
struct Instance
{
    // The context below holds the addresses of these members, so an Instance must stay where it
    // was built: a copy would carry a context that still points into the first one.
    ProgramStateCls state;
    MachineTablesCls tables;
    TransformCls transform;
    ErrorLogCls errors;
    BlockCls block;
    int frame0Line = 0;
    SystemParamsContext context;

    // The names are registered first and the context is filled completely before it is handed to
    // InstallSystemParams.
    Instance()
    {
        errors.Initialise(&block, &frame0Line);
        RegisterNamedParams(state.globalParams);
        context.state = &state;
        context.tables = &tables;
        context.transform = &transform;
        context.errors = &errors;
        InstallSystemParams(context);
    }
    // The destructor body runs before the members are destroyed, so the parameters are uninstalled
    // while the state and the context they refer to still exist.
    ~Instance() { UninstallSystemParams(context); }

    double Get(const char* name) { return state.globalParams.GetNamedParam(name); }
    // Clears the log first, so a message or trail found afterwards belongs to this write. The
    // result comes from lastLookupResult: 0 when the write went through, otherwise the code of the
    // failure, such as 1 for a bad tool number or whatever the executor returned.
    int Set(const char* name, double value)
    {
        errors.Clear();
        state.globalParams.SetNamedParam(name, 0, 0, value);
        return state.globalParams.lastLookupResult;
    }
};

// One row of a read table: the parameter name and the value its lookup must give.
struct ReadCase
{
    const char* name;
    double expected;
};

// The preview's figures and the panel's selection the installed readers give.
PreviewFigures gFigures;
// The line in here counts from 0 with -1 for none, while the parameter counts from 1: 4 reads as 5
// and -1 as 0.
PanelSelection gSelection;

// The readers are installed as plain function addresses and carry no data of their own, which is
// why what they return sits in globals that a test can change between two lookups.
bool ReadFigures(PreviewFigures& out)
{
    out = gFigures;
    return true;
}

bool ReadSelection(PanelSelection& out)
{
    out = gSelection;
    return true;
}

// Takes the readers out again when the test's scope ends, also when it ends early. It is declared
// first in a test and so destroyed last, after the Instance that may use the readers. The values
// in gFigures and gSelection stay as they are.
struct GlobalsReset
{
    ~GlobalsReset()
    {
        SetPreviewFiguresReader(nullptr);
        SetPanelSelectionReader(nullptr);
    }
};

} // namespace

// Gives the fields values that differ from their neighbours where possible, so that a lookup wired
// to the wrong field shows up. The transform is left as constructed, which is why _trans_a0 and
// _trans_b1 read 1 and _trans_b0 reads 0.
TEST(SystemParams, ModalStateReadsTable)
{
    Instance in;
    ModalStateCls& m = in.state.modal;
    in.state.workPosition = Position9::FromValues(1, 2, 3, 4, 5, 6, 7, 8, 9);
    in.state.machinePosition = Position9::FromValues(11, 12, 13, 14, 15, 16, 17, 18, 19);
    // Modes are stored as small codes and read as G numbers: units 1 gives 20 and 0 gives 21,
    // plane 2 gives 18, and toolComp 2 gives 42.
    m.units = 1;
    m.plane = 2;
    m.distanceMode = 1;
    m.arcCentreMode = 0;
    m.distanceModeABC = 1;
    m.polarMode = 1;
    m.cycleReturnMode = 0;
    // The mode picks what _feedspeed returns: with 2 it is feedPerRev, 0.2, although feedPerMinute
    // holds 500. The _upm and _upr names return their own field whatever the mode.
    m.feedMode = 2;
    m.feedPerMinute = 500;
    m.feedPerRev = 0.2;
    // Mode 1 makes _spindlespeed return spindleCss, 150, and not the 1200 of spindleRpm; mode 0 is
    // tried further down.
    m.spindleMode = 1;
    m.spindleRpm = 1200;
    m.spindleCss = 150;
    m.selectedTool = 4;
    m.currentTool = 3;
    // Reads as M numbers: 2 gives _spindle 4 and sets _spindle_ccw, 0 gives 5.
    m.spindle = 2;
    m.mist = 1;
    m.flood = 0;
    // The bits are read as an unsigned 32-bit number, so -1, all bits set, comes back as
    // 4294967295 and not as -1.
    m.outputBits = -1;
    m.coordSystem = 2;
    m.coordOffsets = Position9::FromValues(100, 0, 0, 0, 0, 0, 0, 0, 0);
    m.coordRotation = 30;
    m.transEnabled = 1;
    m.warpEnabled = 0;
    m.workOffset.SetZero();
    // Small enough for _workoff to report that no offset is active, yet _workoff_y must still
    // return it unchanged. It is twice the 1e-12 tolerance of the comparison below, so a reading
    // of 0 would fail.
    m.workOffset.y = 2e-12;
    m.toolOffset.SetZero();
    m.toolOffset.z = 25;
    m.currentToolDia = 6;
    m.currentToolOff = Position9::FromValues(0, 0, 25, 0, 0, 0, 0, 0, 0);
    m.selectedToolDia = 8;
    m.latheMode = 1;
    m.axisOffset.SetZero();
    // A single factor other than 1 is enough for _axisscale to read 1.
    m.scaleFactors = Vector3(1, 1, 2);
    m.scaleCentre = Vector3(5, 6, 7);
    m.rotationAngle = 15;
    m.rotationCentre = Vector3(1, 2, 3);
    m.toolComp = 2;
    m.toolCompDia = 3;
    m.blendMode = 0;
    m.blendTol = 0.01;
    m.camTol = 0.02;
    m.home1 = Position9::FromValues(0, 0, 50, 0, 0, 0, 0, 0, 0);
    m.home2 = Position9::FromValues(0, 0, 0, 0, 0, 0, 0, 0, 9);
    // Motion codes are held in tenths, so 382 reads as 38.2.
    m.motion = 382;
    in.state.frameIndex = 3;
    in.state.numbered[0] = 77;

    const ReadCase cases[] = {
        {"_x", 1},           {"_w", 9},           {"_machine_x", 11},  {"_machine_c", 16},
        {"_units", 20},      {"_plane", 18},      {"_distancemode", 91},
        {"_distancemode_ijk", 90.1},              {"_distancemode_abc", 91.2},
        {"_polarmode", 16},  {"_cyclereturnmode", 99},                {"_feedmode", 95},
        {"_feedspeed", 0.2}, {"_feedspeed_upm", 500},                 {"_feedspeed_upr", 0.2},
        {"_spindlemode", 96}, {"_spindlespeed", 150},                {"_spindlespeed_rpm", 1200},
        {"_spindlespeed_css", 150},               {"_selected_tool", 4}, {"_current_tool", 3},
        {"_spindle", 4},     {"_spindle_on", 1},  {"_spindle_cw", 0},  {"_spindle_ccw", 1},
        {"_mist", 1},        {"_flood", 0},       {"_output", 4294967295.0},
        {"_coord_system_num", 2},                 {"_coord_system_x", 100},
        {"_coord_system_rot", 30},                {"_trans_en", 1},    {"_trans_a0", 1},
        {"_trans_b0", 0},    {"_trans_b1", 1},    {"_warp_en", 0},
        {"_workoff", 0},     {"_workoff_y", 2e-12}, {"_tooloff", 1},   {"_tooloff_z", 25},
        {"_current_tool_dia", 6},                 {"_current_tool_off_z", 25},
        {"_selected_tool_dia", 8},                {"_lathemode", 7},   {"_axisoff", 0},
        {"_axisscale", 1},   {"_axisscale_k", 2}, {"_axisscale_x", 5}, {"_axisscale_z", 7},
        {"_axisrot", 1},     {"_axisrot_ang", 15}, {"_axisrot_y", 2},  {"_toolcomp", 42},
        {"_toolcomp_dia", 3}, {"_blendmode", 64}, {"_blend_tol", 0.01}, {"_blend_camtol", 0.02},
        {"_home1_z", 50},    {"_home2_w", 9},     {"_motion", 38.2},   {"_level", 3},
        {"_returnvalue", 77},
    };
    for (const ReadCase& c : cases)
        EXPECT_NEAR(in.Get(c.name), c.expected, 1e-12) << c.name;

    // The feed of the current mode; the lookup never converts units.
    m.feedMode = 1;
    // Units are still 1 from the setup above, so a conversion would show in the 500 expected next.
    EXPECT_EQ(in.Get("_feedspeed"), 0) << "inverse time";
    m.feedMode = 0;
    EXPECT_EQ(in.Get("_feedspeed"), 500);
    m.spindleMode = 0;
    EXPECT_EQ(in.Get("_spindlespeed"), 1200);
    m.spindle = 0;
    EXPECT_EQ(in.Get("_spindle"), 5);
    m.blendMode = 1;
    EXPECT_EQ(in.Get("_blendmode"), 61);
}

// Without a machine, a preview or a selection the lookups still answer: mostly with 0, but with -1
// for _line and _file_limit, where 0 could be mistaken for a line.
TEST(SystemParams, OtherSubsystemsAbsent)
{
    GlobalsReset reset;
    NoMachinePort noPort;
    SetPreviewFiguresReader(nullptr);
    SetPanelSelectionReader(nullptr);
    Instance in;
    const ReadCase cases[] = {
        {"_probe", 0},        {"_probe_work_x", 0}, {"_hw_isinit", 0},  {"_hw_serial", 0},
        {"_hw_machine_x", 0}, {"_hw_spindle_dir", 0}, {"_line", -1},    {"_file_totallen", 0},
        {"_file_limit", -1},  {"_file_min_x", 0},   {"_selected_gcode", 0},
        {"_selected_gcode_x", 0},                  {"_selected_gcode_line", 0},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(in.Get(c.name), c.expected) << c.name;
    // Kept out of the table because NaN is not equal to itself and EXPECT_EQ could never pass.
    // _probe_work_x, by contrast, reads 0 in the same situation.
    EXPECT_TRUE(std::isnan(in.Get("_probe_x"))) << "no probe position without a machine";
    EXPECT_EQ(GetLookupParam(in.context, 0), 0);
    EXPECT_EQ(GetLookupParam(in.context, 489), 0);
}

// The port is not passed to the Instance; its readings reach the lookups because the object
// exists, so it has to stay alive until the last Get.
TEST(SystemParams, OtherSubsystemsPresent)
{
    GlobalsReset reset;
    FakeMachinePort port;
    MachineReadings& machine = port.readings;
    machine.isOpen = 1;
    machine.isValid = 1;
    machine.motorPosition = Position9::FromValues(1, 2, 3, 4, 5, 6, 7, 8, 9);
    machine.machinePosition = Position9::FromValues(10, 20, 30, 0, 0, 0, 0, 0, 0);
    machine.probePosition = Position9::FromValues(15, 0, -2, 0, 0, 0, 0, 0, 0);
    machine.spindleSpeed = 900;
    machine.spindleRpm = 880;
    machine.spindleDir = -1;
    machine.controllerType = 258;
    machine.serial = 4711;
    machine.bufferAvailable = 77;
    machine.output = 5;
    machine.encDir = -1;
    machine.probeTriggered = 1;
    gFigures.totalLength = 123.5;
    gFigures.totalTime = 60;
    gFigures.limitLine = 17;
    gFigures.extentsMin = Position9::FromValues(-1, -2, -3, 0, 0, 0, 0, 0, 0);
    gFigures.extentsMax = Position9::FromValues(1, 2, 3, 0, 0, 0, 0, 0, 0);
    gFigures.traverseMin = Position9::FromValues(-4, 0, 0, 0, 0, 0, 0, 0, 0);
    gFigures.traverseMax = Position9::FromValues(4, 0, 0, 0, 0, 0, 0, 0, 0);
    gFigures.feedMin = Position9::FromValues(0, -5, 0, 0, 0, 0, 0, 0, 0);
    gFigures.feedMax = Position9::FromValues(0, 5, 0, 0, 0, 0, 0, 0, 0);
    SetPreviewFiguresReader(&ReadFigures);
    gSelection = {4, Position9::FromValues(1, 2, 3, 0, 0, 0, 0, 0, 0)};
    SetPanelSelectionReader(&ReadSelection);

    Instance in;
    // _probe_work_x is the probe position less the active offsets: 15 - 5 = 10. The other offsets
    // are set to zero so that only the work offset counts, and _probe_x stays at 15.
    in.state.modal.workOffset = Position9::FromValues(5, 0, 0, 0, 0, 0, 0, 0, 0);
    in.state.modal.coordOffsets.SetZero();
    in.state.modal.toolOffset.SetZero();
    in.state.modal.axisOffset.SetZero();
    const ReadCase cases[] = {
        {"_hw_isinit", 1},      {"_hw_isvalid", 1},   {"_hw_motor_w", 9},   {"_hw_machine_z", 30},
        {"_hw_spindle", 900},   {"_hw_spindle_rpm", 880}, {"_hw_spindle_dir", -1},
        {"_hw_serial", 4711},   {"_hw_bufferavail", 77}, {"_hw_output", 5}, {"_hw_enc_dir", -1},
        {"_probe", 1},          {"_probe_x", 15},     {"_probe_z", -2},     {"_probe_work_x", 10},
        {"_file_totallen", 123.5}, {"_file_totaltime", 60}, {"_file_limit", 17},
        {"_file_min_z", -3},    {"_file_max_y", 2},   {"_file_mintrav_x", -4},
        {"_file_maxtrav_x", 4}, {"_file_minfeed_y", -5}, {"_file_maxfeed_y", 5},
        {"_selected_gcode", 1}, {"_selected_gcode_y", 2}, {"_selected_gcode_line", 5},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(in.Get(c.name), c.expected) << c.name;

    // An incomplete simulated position reads as none.
    Position9 partial = Position9::FromValues(1, 2, 3, 0, 0, 0, 0, 0, 0);
    // One unset axis discards the whole position, so _selected_gcode_x gives 0 although x itself
    // holds 1.
    partial.w = Position9::kUnset;
    gSelection = {-1, partial};
    EXPECT_EQ(in.Get("_selected_gcode"), 0);
    EXPECT_EQ(in.Get("_selected_gcode_x"), 0);
    EXPECT_EQ(in.Get("_selected_gcode_line"), 0);
}

TEST(SystemParams, SettingsAndCameraOffset)
{
    GlobalsReset reset;
    Instance in;
    // The settings are global and are put back by the last line of this test. Keep to EXPECT
    // checks in between, since an ASSERT that fails returns at once and would leave the changed
    // values to the tests that follow.
    SettingsStruct saved = gSettings;
    gSettings.motorStepsPerUnit[0] = 400;
    // Array indexes count from 0 in the axis order X Y Z A B C U V W, so 8 is the W axis. Sensor
    // names count from 1, so refSensorPin[1] is _sensor2_pin.
    gSettings.motorLimitPosAct[8] = 1;
    gSettings.homeOrder[2] = 1;
    gSettings.refSensorPin[1] = 12;
    gSettings.speedProbe = 50;
    gSettings.probeSensorPos[2] = -10;
    gSettings.ioOutputFloodPin = 7;
    gSettings.motionMaxDeceleration = 900;
    const ReadCase cases[] = {
        {"_motorspu_x", 400}, {"_motorlimit_wp_en", 1}, {"_home_order_z", 1},
        {"_sensor2_pin", 12}, {"_speed_probe", 50},     {"_sensor_z", -10},
        {"_io_coolant_flood", 7}, {"_motion_maxdec", 900},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(in.Get(c.name), c.expected) << c.name;

    // Camera offset: same heights give the mean; otherwise interpolated at
    // the machine's Z (and extrapolated outside the two heights).
    gSettings.cameraOffset1[0] = 10;
    gSettings.cameraOffset1[1] = 20;
    gSettings.cameraOffset1[2] = 0;
    gSettings.cameraOffset2[0] = 30;
    gSettings.cameraOffset2[1] = 40;
    gSettings.cameraOffset2[2] = 0;
    FakeMachinePort port;
    MachineReadings& machine = port.readings;
    machine.machinePosition.SetZero();
    // Both heights are 0 here, which leaves no height difference to interpolate over. The result
    // is the mean at every Z: (10 + 30) / 2 = 20 for X and (20 + 40) / 2 = 30 for Y.
    for (double z : {-50.0, 0.0, 12.0})
    {
        machine.machinePosition.z = z;
        EXPECT_EQ(in.Get("_cam_offset_x"), 20) << z;
        EXPECT_EQ(in.Get("_cam_offset_y"), 30) << z;
    }
    // The heights are now 0 and 10. At Z5 X is 10 + 20 * 5 / 10 = 20, at Z10 Y is the second
    // offset, 40, and at Z20 X runs on to 10 + 20 * 20 / 10 = 50.
    gSettings.cameraOffset2[2] = 10;
    machine.machinePosition.z = 5;
    EXPECT_DOUBLE_EQ(in.Get("_cam_offset_x"), 20);
    machine.machinePosition.z = 10;
    EXPECT_DOUBLE_EQ(in.Get("_cam_offset_y"), 40);
    machine.machinePosition.z = 20;
    EXPECT_DOUBLE_EQ(in.Get("_cam_offset_x"), 50);
    gSettings = saved;
}

// No executor is set in the context, so each accepted write changes the state directly.
TEST(SystemParams, WritesTable)
{
    Instance in;
    ModalStateCls& m = in.state.modal;
    in.tables.tools.Get(1)->diameter = 3;
    in.tables.tools.Get(1)->offsets = Position9::FromValues(0, 0, 12, 0, 0, 0, 0, 0, 0);
    struct WriteCase
    {
        const char* name;
        double value;
        const char* readBack;
        double expected;
    };
    // The rows run in order on one Instance, and some depend on the row before: 22 is refused and
    // leaves the 20 that 70 has set, and 90.10001 leaves 91.1. A refused value still returns 0.
    // Tool numbers are rounded, 0.5 to 1 and -0.4 to 0, and switches turn any clearly nonzero
    // value into 1, while 1e-14 counts as 0.
    const WriteCase cases[] = {
        {"_units", 70, "_units", 20},
        {"_units", 22, "_units", 20},           // not accepted: nothing changes
        {"_units", 21, "_units", 21},
        {"_plane", 18, "_plane", 18},
        {"_plane", 19, "_plane", 19},
        {"_distancemode", 91, "_distancemode_abc", 91.2},
        {"_distancemode", 90, "_distancemode", 90},
        {"_distancemode_ijk", 91.1, "_distancemode_ijk", 91.1},
        {"_distancemode_ijk", 90.10001, "_distancemode_ijk", 91.1},
        {"_distancemode_ijk", 90.1, "_distancemode_ijk", 90.1},
        {"_distancemode_abc", 91.2, "_distancemode_abc", 91.2},
        {"_polarmode", 16, "_polarmode", 16},
        {"_cyclereturnmode", 98, "_cyclereturnmode", 98},
        {"_feedmode", 93, "_feedmode", 93},
        {"_spindlemode", 96, "_spindlemode", 96},
        {"_selected_tool", 0.5, "_selected_tool", 1},
        {"_selected_tool", 0.5, "_selected_tool_dia", 3},
        {"_selected_tool", -0.4, "_selected_tool", 0},
        {"_current_tool", 1, "_current_tool_off_z", 12},
        {"_spindle", 4, "_spindle_ccw", 1},
        {"_spindle_on", 0.5, "_spindle", 3},
        {"_spindle_cw", 0, "_spindle", 5},
        {"_spindle_ccw", 1, "_spindle", 4},
        {"_mist", 2, "_mist", 1},
        {"_flood", 1, "_flood", 1},
        {"_trans_en", 1, "_trans_en", 1},
        {"_warp_en", 1e-14, "_warp_en", 0},
        {"_custom_en", -1, "_custom_en", 1},
        {"_lathemode", 7, "_lathemode", 7},
        {"_blendmode", 61, "_blendmode", 61},
        {"_blendmode", 64, "_blendmode", 64},
        {"_x", 99, "_x", 0},                    // read-only: the live value comes back
        {"_hw_isinit", 5, "_hw_isinit", 0},
    };
    in.state.workPosition.SetZero();
    for (const WriteCase& c : cases)
    {
        EXPECT_EQ(in.Set(c.name, c.value), 0) << c.name << "=" << c.value;
        EXPECT_NEAR(in.Get(c.readBack), c.expected, 1e-12) << c.name << "=" << c.value;
    }

    // Work offsets store as given; home positions take program units.
    m.units = 1;
    m.home1.SetZero();
    EXPECT_EQ(in.Set("_workoff_x", 12.5), 0);
    EXPECT_EQ(m.workOffset.x, 12.5);
    EXPECT_EQ(in.Set("_home1_x", 12.5), 0);
    EXPECT_DOUBLE_EQ(m.home1.x, 317.5);
    EXPECT_EQ(in.Set("_home2_a", 12.5), 0);
    EXPECT_DOUBLE_EQ(m.home2.a, 12.5) << "angles never scale";
    EXPECT_EQ(m.home1.y, 0) << "only the written axis changes";

    // A tool outside the table fails, recorded under SetLookupParam too.
    EXPECT_EQ(in.Set("_selected_tool", 301), 1);
    EXPECT_STREQ(in.errors.GetMessage(), "Tool number is not valid");
    EXPECT_NE(in.errors.GetTrailText().find("SetLookupParam"), std::string::npos)
        << in.errors.GetTrailText();
    EXPECT_EQ(in.Get("_selected_tool"), 0) << "the last valid selection stays";
    EXPECT_EQ(SetLookupParam(in.context, 54, std::nan("")), 0) << "no number: nothing to do";
}

// With an executor set, a mode write becomes a command for it, and its return code travels back
// through the lookup to the caller of Set.
TEST(SystemParams, WritesRunThroughTheInstancesExecutor)
{
    Instance in;
    struct Seen
    {
        int count = 0;
        SysParamCmd last;
    } seen;
    in.context.execUser = &seen;
    // The lambda captures nothing and gets its record through execUser. It answers 7 to an
    // argument of 5 so that the test can tell the executor's own code from the 1 of a failed
    // lookup.
    in.context.execCmd = [](void* user, const SysParamCmd& cmd) {
        auto* s = static_cast<Seen*>(user);
        s->count++;
        s->last = cmd;
        return cmd.intArg == 5 ? 7 : 0;
    };
    // The line of the outermost frame is what the command must carry as its lineIndex.
    in.state.frames[0].frameLine = 12;
    EXPECT_EQ(in.Set("_spindle", 3), 0);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.last.type, kSysCmdSpindle);
    EXPECT_EQ(seen.last.intArg, 3);
    EXPECT_EQ(seen.last.lineIndex, 12);
    EXPECT_EQ(in.state.modal.spindle, 0) << "the executor acts, not the lookup";
    EXPECT_EQ(in.Set("_spindle", 5), 7) << "the executor's code is returned";
    EXPECT_NE(in.errors.GetTrailText().find("SetLookupParam"), std::string::npos);
    EXPECT_EQ(in.Set("_blendmode", 61), 0);
    // 61 arrives as 0 in the first number, and the second is NaN because this write gives no value
    // for it.
    EXPECT_EQ(seen.last.numbers[0], 0);
    EXPECT_TRUE(std::isnan(seen.last.numbers[1]));
    EXPECT_EQ(in.Set("_workoff_z", 1), 0);
    // Two spindle writes and one blend mode write make 3; the work offset adds none.
    EXPECT_EQ(seen.count, 3) << "a work offset is stored without a command";
}

TEST(SystemParams, EachInstanceReadsItsOwnState)
{
    Instance machine;
    Instance preview;
    machine.state.modal.units = 0;
    preview.state.modal.units = 1;
    EXPECT_EQ(machine.Get("_units"), 21);
    EXPECT_EQ(preview.Get("_units"), 20);
    // A copied parameter list keeps reading its own instance.
    preview.state.globalParams.Merge(machine.state.globalParams);
    EXPECT_EQ(preview.Get("_units"), 20);
    EXPECT_EQ(machine.Get("_units"), 21);
}

// Unlike a write by name, loading does not convert: with inch units the 3 for home1.w stays 3 and
// does not become 76.2. A number that is not a stored offset is accepted with 0 and changes
// nothing.
TEST(SystemParams, LoadLookupParamStoresOffsetsOnly)
{
    Instance in;
    in.state.modal.units = 1;
    EXPECT_EQ(LoadLookupParam(in.context, 83, 12.5), 0);
    EXPECT_EQ(in.state.modal.workOffset.x, 12.5);
    EXPECT_EQ(LoadLookupParam(in.context, 158, 3), 0);
    EXPECT_EQ(in.state.modal.home1.w, 3);
    EXPECT_EQ(LoadLookupParam(in.context, 160, 4), 0);
    EXPECT_EQ(in.state.modal.home2.y, 4);
    const int before = in.state.modal.currentTool;
    EXPECT_EQ(LoadLookupParam(in.context, 54, 9), 0);
    EXPECT_EQ(in.state.modal.currentTool, before);
}
