// Every settings key, walked from one table: its name, its field, its default,
// its limit rule, and what out-of-range, malformed and not-a-number values
// become; the order in which a save stores the keys; and the text form each
// value is saved in.

#include "settings/Profile.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <set>
#include <sstream>

namespace
{
// Feeds the angle limits of the table below. Clamped doubles are compared with EXPECT_EQ, so this
// must be the very double the program's own limits are built from; a shorter spelling of pi would
// fail the Above case.
constexpr double kPi = 3.14159265358979323846;

// The shapes a key's limit can take. ApplyLimit turns each one into arithmetic, and MakeProbe
// picks its test values by it, so a new kind needs a branch in both.
enum class Lim
{
    None,
    Flag,
    Range,
    MinusOne,
};

// The limit rule of one key: a shape and, where the shape uses them, its two ends.
struct LimitOf
{
    Lim kind;
    // Both ends belong to the permitted values. They stay 0 and mean nothing for Lim::None.
    double lo = 0, hi = 0;
};
// These constants and LEN are set up in the order they stand here, before a test calls
// ExpectedTable, so the table can copy them into its rows.
const LimitOf NOLIM{Lim::None};
// ApplyLimit ignores the 0 and 1 for a flag, but the Inside case of MakeProbe takes its midpoint
// from them: floor((0 + 1) / 2) = 0.
const LimitOf FLAG{Lim::Flag, 0, 1};
// Clamps to the nearest end: with RNG(50, 10000), 49 becomes 50 and 10001 becomes 10000.
LimitOf RNG(double lo, double hi) { return {Lim::Range, lo, hi}; }
// For keys where -1 is a value of its own beside 0..hi. Each negative number becomes -1 and there
// is no other lower end: with M1(10000), -5 gives -1, 0 stays 0 and 10001 gives 10000.
LimitOf M1(double hi) { return {Lim::MinusOne, -1, hi}; }
// The range shared by the rows for positions, offsets, heights and soft limits.
const LimitOf LEN = RNG(-1000000, 1000000);

using FieldFn = std::function<void*(SettingsStruct&, int)>;

// One field of the record as the key tables list it.
struct Exp
{
    // The name without an index; KeyOf appends the element number for arrays. TXT, COL and SPECIAL
    // make it from the field's name.
    std::string key;
    char kind; // 'i' integer or flag, 'd' double, 'c' colour, 't' text
    // Gives the address of element i inside the record passed in. The type is lost in void*, and
    // the tests cast it back by kind alone: 'i' to int, 'd' to double, 'c' to uint32_t, 't' to
    // wchar_t. A kind that does not fit the field still compiles and then reads the wrong bytes.
    FieldFn field;
    int count; // 1 for a scalar (key without index)
    // Either one number that holds for every element or one number per element. DefOf indexes it
    // unchecked, so a list of more than one must be count long. Texts and colours leave it empty.
    std::vector<double> defs;
    LimitOf lim;
    // The default of a colour, as hexadecimal text with 0x. Text rows leave it empty, and the walk
    // expects their fields to be empty when the key is absent.
    std::string defText = {};
    // The longest text the field takes, counted in characters and not in UTF-8 bytes; the walk
    // expects a longer one to be cut to this length.
    int maxChars = 0;
    // The walk over all cases skips such a row, but its key still counts in the list of saved
    // keys, so the row must stay at its place.
    bool special = false; // computed or with a rule of its own: tested apart
};

// Expands to two initialisers, the accessor and a count of 1, and so fills both field and count of
// Exp. The index passed to the accessor is ignored.
#define S_(f) [](SettingsStruct& s, int) -> void* { return &s.f; }, 1
// The array form of S_, again filling field and count. The static_assert ties n to the record: if
// an array there changes its length, the table stops compiling instead of leaving elements
// untested or reading past the end.
#define A_(f, n)                                                                                                \
    [](SettingsStruct& s, int i) -> void* {                                                                     \
        static_assert(sizeof(SettingsStruct::f) / sizeof(SettingsStruct::f[0]) == n, #f " count");              \
        return &s.f[i];                                                                                         \
    },                                                                                                          \
        n
// Key and field share one name, so a text key cannot be paired with the wrong field. The second
// argument is the number of characters that survive a load.
#define TXT(f, maxChars)                                                                                        \
    Exp{#f, 't', S_(f), {}, NOLIM, "", maxChars}
#define COL(f, text) Exp{#f, 'c', S_(f), {}, NOLIM, text}
// The single 0 is a filler for defs and is not compared with anything, since the tests skip
// special rows when they check values. The row exists for its key and its position.
#define SPECIAL(f, kind) Exp{#f, kind, S_(f), {0}, NOLIM, "", 0, true}

// Each element defaults to its own index, so an order key with these defaults starts out as 0, 1,
// 2 and so on.
const std::vector<double> kAxes = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// On for the first three axes, off for the other six.
const std::vector<double> kXYZ = {1, 1, 1, 0, 0, 0, 0, 0, 0};

// The key tables, in the order a save stores them.
std::vector<Exp> ExpectedTable()
{
    // Moving a row changes what SaveStoresEveryKeyInTableOrder expects. The motorLimit and
    // motionLimit rows are the exception: they are listed field by field here, and that test
    // weaves them into the order of the file. A row gives key, kind, accessor with count, defaults
    // and limit; members left out keep the initial values of Exp.
    return {
        // Information and general.
        TXT(password, 32),
        {"firmware", 'i', S_(firmware), {0}, NOLIM},
        {"serial", 'i', S_(serial), {0}, NOLIM},
        TXT(os, 31),
        TXT(cpu, 31),
        {"mem", 'i', S_(mem), {0}, NOLIM},
        TXT(gfx, 95),
        {"commCnt", 'i', S_(commCnt), {0}, NOLIM},
        {"commSd", 'i', S_(commSd), {0}, NOLIM},
        {"commRd", 'i', S_(commRd), {0}, NOLIM},
        {"commErr", 'i', S_(commErr), {0}, NOLIM},
        {"commDpl", 'i', S_(commDpl), {0}, NOLIM},
        SPECIAL(cnt, 'i'),
        SPECIAL(tim, 'i'),
        {"settingsPageNumber", 'i', S_(settingsPageNumber), {0}, NOLIM},
        TXT(description, 259),
        {"units", 'i', S_(units), {0}, FLAG},
        {"machineType", 'i', S_(machineType), {1}, NOLIM},
        TXT(notes, 1039),
        TXT(lang, 259),
        // Window layout.
        {"displayX", 'i', S_(displayX), {0}, RNG(0, 10000)},
        {"displayY", 'i', S_(displayY), {0}, RNG(0, 10000)},
        {"displayW", 'i', S_(displayW), {0}, RNG(0, 10000)},
        {"displayH", 'i', S_(displayH), {0}, RNG(0, 10000)},
        {"displayState", 'i', S_(displayState), {0}, FLAG},
        {"displayBar1", 'i', S_(displayBar1), {260}, RNG(50, 10000)},
        {"displayBar2", 'i', S_(displayBar2), {260}, RNG(50, 10000)},
        {"displayTabPos", 'i', S_(displayTabPos), {0}, RNG(0, 3)},
        {"displayTabState", 'i', S_(displayTabState), {0}, RNG(0, 6)},
        {"displayTabStateScroll", 'i', A_(displayTabStateScroll, 5), {0}, NOLIM},
        {"displayDlgX", 'i', S_(displayDlgX), {-1}, M1(10000)},
        {"displayDlgY", 'i', S_(displayDlgY), {-1}, M1(10000)},
        {"displayLogX", 'i', S_(displayLogX), {-1}, M1(10000)},
        {"displayLogY", 'i', S_(displayLogY), {-1}, M1(10000)},
        {"displayLogW", 'i', S_(displayLogW), {542}, M1(10000)},
        {"displayLogH", 'i', S_(displayLogH), {480}, M1(10000)},
        {"displayEditX", 'i', S_(displayEditX), {-1}, M1(10000)},
        {"displayEditY", 'i', S_(displayEditY), {-1}, M1(10000)},
        {"displayEditW", 'i', S_(displayEditW), {480}, M1(10000)},
        {"displayEditH", 'i', S_(displayEditH), {310}, M1(10000)},
        {"displayCamX", 'i', S_(displayCamX), {-1}, M1(10000)},
        {"displayCamY", 'i', S_(displayCamY), {-1}, M1(10000)},
        {"displayCamW", 'i', S_(displayCamW), {480}, M1(10000)},
        {"displayCamH", 'i', S_(displayCamH), {310}, M1(10000)},
        {"displayCamSld", 'd', S_(displayCamSld), {100}, RNG(5, 500)},
        {"displayCamScale", 'd', S_(displayCamScale), {10}, RNG(0.0001, 1000)},
        {"displayNumberOfPosRows", 'i', S_(displayNumberOfPosRows), {4}, RNG(1, 9)},
        {"displayNumberOfDecimals", 'i', S_(displayNumberOfDecimals), {3}, RNG(1, 4)},
        {"displayAxisOrder", 'i', A_(displayAxisOrder, 9), kAxes, M1(9)},
        // User-interface options.
        {"displayDoEval", 'i', S_(displayDoEval), {1}, FLAG},
        {"displaySpindleRPM", 'i', S_(displaySpindleRPM), {0}, RNG(0, 2)},
        {"displaySpindleCmd", 'i', S_(displaySpindleCmd), {0}, FLAG},
        {"displayCoolantCmd", 'i', S_(displayCoolantCmd), {0}, FLAG},
        {"displayStateGCodes", 'i', S_(displayStateGCodes), {1}, FLAG},
        {"displayStateMCodes", 'i', S_(displayStateMCodes), {1}, FLAG},
        {"displayStateOtherCodes", 'i', S_(displayStateOtherCodes), {1}, FLAG},
        {"displayJogPanel", 'i', S_(displayJogPanel), {0}, FLAG},
        {"displayJogCrossXY", 'i', S_(displayJogCrossXY), {0}, FLAG},
        {"displayJogCrossUV", 'i', S_(displayJogCrossUV), {0}, FLAG},
        {"displayResolution", 'd', S_(displayResolution), {0.1}, RNG(0, 100)},
        {"displayRefresh", 'i', S_(displayRefresh), {150}, RNG(50, 1000)},
        {"display3DRefresh", 'i', S_(display3DRefresh), {250}, RNG(50, 2500)},
        {"displayLineLimit", 'i', S_(displayLineLimit), {2500000}, RNG(0, 2000000000)},
        {"displayTimeLimit", 'i', S_(displayTimeLimit), {60}, RNG(0, 3600)},
        {"displayLoopLimit", 'i', S_(displayLoopLimit), {100}, RNG(0, 1000000)},
        {"displayMenuSize", 'i', S_(displayMenuSize), {24}, RNG(16, 64)},
        SPECIAL(displayMenuDlgSize, 'i'),
        {"displayToolbarSize", 'i', S_(displayToolbarSize), {42}, RNG(16, 128)},
        {"displayHint", 'i', S_(displayHint), {1}, FLAG},
        {"displayDialogNative", 'i', S_(displayDialogNative), {1}, FLAG},
        {"displayDialogOptionModal", 'i', S_(displayDialogOptionModal), {0}, FLAG},
        {"displayDialogOptionApply", 'i', S_(displayDialogOptionApply), {0}, FLAG},
        {"displayGCodeTextSize", 'i', S_(displayGCodeTextSize), {15}, RNG(15, 100)},
        {"displayHandleSize", 'd', S_(displayHandleSize), {1}, RNG(1, 20)},
        {"displayWorkPosBtnMode", 'i', S_(displayWorkPosBtnMode), {1}, RNG(0, 2)},
        {"displayMachinePosBtnMode", 'i', S_(displayMachinePosBtnMode), {1}, FLAG},
        {"displayCommandHistory", 'i', S_(displayCommandHistory), {0}, FLAG},
        {"displayAutoReload1", 'i', S_(displayAutoReload1), {1}, FLAG},
        {"displayAutoReload2", 'i', S_(displayAutoReload2), {1}, FLAG},
        {"displayColorSet", 'i', S_(displayColorSet), {1}, RNG(0, 3)},
        // 3D view.
        {"displayCameraPanX", 'd', S_(displayCameraPanX), {0}, NOLIM},
        {"displayCameraPanY", 'd', S_(displayCameraPanY), {0}, NOLIM},
        {"displayCameraAngleX", 'd', S_(displayCameraAngleX), {-0.52359879}, NOLIM},
        {"displayCameraAngleY", 'd', S_(displayCameraAngleY), {-0.52359879}, NOLIM},
        {"displayCameraAngleZ", 'd', S_(displayCameraAngleZ), {0}, NOLIM},
        {"displayCameraFieldOfView", 'd', S_(displayCameraFieldOfView), {0.1}, NOLIM},
        SPECIAL(displayCameraPerspectiveX, 'd'),
        SPECIAL(displayCameraPerspectiveY, 'd'),
        {"displayCameraRotationX", 'd', S_(displayCameraRotationX), {0}, RNG(-2 * kPi, 2 * kPi)},
        {"displayCameraRotationY", 'd', S_(displayCameraRotationY), {0}, RNG(-2 * kPi, 2 * kPi)},
        {"displayCameraRotationZ", 'd', S_(displayCameraRotationZ), {0}, RNG(-2 * kPi, 2 * kPi)},
        {"displayCameraScaleX", 'd', S_(displayCameraScaleX), {1}, RNG(-10, 10)},
        {"displayCameraScaleY", 'd', S_(displayCameraScaleY), {1}, RNG(-10, 10)},
        {"displayCameraScaleZ", 'd', S_(displayCameraScaleZ), {1}, RNG(-10, 10)},
        {"displayAxisLink", 'i', S_(displayAxisLink), {0}, NOLIM},
        {"displayAxisEnabled", 'i', A_(displayAxisEnabled, 9), kXYZ, FLAG},
        {"displayAxisOrigin", 'd', A_(displayAxisOrigin, 9), {0}, LEN},
        {"displayAxisOrientation", 'd', A_(displayAxisOrientation, 9), {0}, RNG(-360, 360)},
        {"displayFollowPosition", 'i', S_(displayFollowPosition), {0}, NOLIM},
        {"displayGrid", 'i', S_(displayGrid), {1}, NOLIM},
        {"displayAxesLines", 'i', S_(displayAxesLines), {1}, NOLIM},
        {"displayAxesCenter", 'i', S_(displayAxesCenter), {1}, NOLIM},
        {"displayLimits", 'i', S_(displayLimits), {1}, NOLIM},
        {"displayExtents", 'i', S_(displayExtents), {1}, NOLIM},
        {"displayToolpathHistory", 'i', S_(displayToolpathHistory), {0}, NOLIM},
        {"displayGauges", 'i', S_(displayGauges), {7}, NOLIM},
        {"displayHoover", 'i', S_(displayHoover), {1}, NOLIM},
        {"displayCompleted", 'i', S_(displayCompleted), {1}, NOLIM},
        {"displayDepthTest", 'i', S_(displayDepthTest), {0}, NOLIM},
        {"displayMultisample", 'i', S_(displayMultisample), {1}, NOLIM},
        {"displayObjects", 'i', S_(displayObjects), {0}, NOLIM},
        {"displayPanelPos", 'i', S_(displayPanelPos), {1}, NOLIM},
        {"displayPanel3D", 'i', S_(displayPanel3D), {1}, NOLIM},
        {"displayPanelGCode", 'i', S_(displayPanelGCode), {1}, NOLIM},
        // Colours.
        COL(displayColorCustom, "0xff136c74"),
        COL(color3DBack, "0xff000000"),
        COL(color3DAxes, "0xff8b0000"),
        COL(color3DGrid, "0xffa9a9a9"),
        COL(color3DLimits, "0xffff8c00"),
        COL(color3DExtents, "0xff2f4f4f"),
        COL(color3DExtentsFeed, "0xff556b2f"),
        COL(color3DGauges, "0xffa4a4a4"),
        {"color3DAlpha", 'd', S_(color3DAlpha), {0.3}, RNG(0, 1)},
        {"color3DThickness", 'd', S_(color3DThickness), {1}, RNG(1, 5)},
        COL(color3DToolpathTraverse, "0xff008080"),
        COL(color3DToolpathLine, "0xfff5deb3"),
        COL(color3DToolpathArc, "0xfff5deb3"),
        COL(color3DToolpathSync, "0xffffff00"),
        COL(color3DToolpathProbe, "0xffff00ff"),
        COL(color3DToolpathSelected, "0xffff0000"),
        COL(color3DToolpathCompleted, "0xff53cc42"),
        COL(color3DToolpathHover, "0xff4781c7"),
        COL(color3DToolpathHistory, "0xff282828"),
        COL(color3DPositionPos, "0xffffff00"),
        COL(color3DPositionSim, "0xffff4500"),
        COL(color3DPositionG28, "0xff556b2f"),
        COL(color3DPositionG30, "0xff2f4f4f"),
        COL(color3DWire, "0xffff0000"),
        COL(color3DWireSkin, "0x80f0e68c"),
        COL(colorGCodeLineNo, "0xff800080"),
        COL(colorGCodeGWord, "0xffffa000"),
        COL(colorGCodeMWord, "0xff00a6a6"),
        COL(colorGCodeAxisWord, "0xff0000ff"),
        COL(colorGCodeIJKRWord, "0xff8080ff"),
        COL(colorGCodeNWord, "0xff483d8b"),
        COL(colorGCodeOWord, "0xffaa6a00"),
        COL(colorGCodeSWord, "0xff800000"),
        COL(colorGCodeTWord, "0xff0000ff"),
        COL(colorGCodeFWord, "0xffff00ff"),
        COL(colorGCodeNumber, "0xff008000"),
        COL(colorGCodeParam, "0xff008000"),
        COL(colorGCodeExpression, "0xff007b80"),
        COL(colorGCodeComment, "0xff808080"),
        COL(colorGCodeScript, "0xfffd9191"),
        COL(colorGCodeOther, "0xff808080"),
        COL(colorGCodeError, "0xffff0000"),
        COL(colorCam, "0xff000000"),
        // Files, connection, simulation.
        TXT(fileLastOpen, 1039),
        {"fileRecentSize", 'i', S_(fileRecentSize), {30}, RNG(0, 100)},
        TXT(gcodeSubprocedureFolders, 5199),
        TXT(gcodeExecWhitelist, 1039),
        {"connectionTypeUSB", 'i', S_(connectionTypeUSB), {1}, FLAG},
        {"connectionTypeNetwork", 'i', S_(connectionTypeNetwork), {0}, FLAG},
        {"connectionAdapterIP", 'i', S_(connectionAdapterIP), {0}, NOLIM},
        {"connectionPort", 'i', S_(connectionPort), {4357}, RNG(1024, 32768)},
        {"connectionPrimaryDevice", 'i', S_(connectionPrimaryDevice), {0}, NOLIM},
        {"connectionPrimarySerial", 'i', S_(connectionPrimarySerial), {0}, NOLIM},
        {"connectionPrimaryIP", 'i', S_(connectionPrimaryIP), {0}, NOLIM},
        {"connectionPrimaryPort", 'i', S_(connectionPrimaryPort), {0}, NOLIM},
        TXT(connectionPrimaryIdent, 255),
        {"transWarpRes", 'd', S_(transWarpRes), {1}, RNG(0, 100)},
        {"simPosition", 'd', A_(simPosition, 9), {0}, RNG(-2000000000, 2000000000)},
        {"simBacklash", 'd', A_(simBacklash, 9), {0}, RNG(0, 2000000000)},
        {"simBacklashEnabled", 'i', S_(simBacklashEnabled), {0}, FLAG},
        {"gcodeOptionalBlock", 'i', S_(gcodeOptionalBlock), {1}, FLAG},
        {"cameraOffset1", 'd', A_(cameraOffset1, 3), {0}, LEN},
        {"cameraOffset2", 'd', A_(cameraOffset2, 3), {0}, LEN},
        // Motors, reference inputs, torch-height control.
        {"motorStepWidth", 'i', S_(motorStepWidth), {12}, RNG(1, 250)},
        {"motorEnable", 'i', S_(motorEnable), {1}, FLAG},
        {"motorEnableInvert", 'i', S_(motorEnableInvert), {0}, FLAG},
        {"motorEnableEStop", 'i', S_(motorEnableEStop), {0}, FLAG},
        {"motorEnableDynamic", 'i', S_(motorEnableDynamic), {0}, FLAG},
        {"motorOutputOrder", 'i', A_(motorOutputOrder, 9), kAxes, M1(9)},
        {"motorOutputReverse", 'i', A_(motorOutputReverse, 9), {0}, RNG(0, 8)},
        {"motorOutputInvert", 'i', A_(motorOutputInvert, 9), {0}, RNG(0, 8)},
        {"motorStepsPerUnit", 'd', A_(motorStepsPerUnit, 9), {100}, RNG(0.00001, 20000000)},
        {"motorBacklash", 'd', A_(motorBacklash, 9), {0}, RNG(0, 10)},
        {"motorBacklashType", 'i', S_(motorBacklashType), {1}, RNG(0, 2)},
        {"motorMaxSpeed", 'd', A_(motorMaxSpeed, 9), {40}, RNG(0, 1000000)},
        {"motorMaxAcceleration", 'd', A_(motorMaxAcceleration, 9), {25}, RNG(0, 100000000)},
        {"motorMaxDeceleration", 'd', A_(motorMaxDeceleration, 9), {25}, RNG(0, 100000000)},
        {"motorLimitNeg", 'd', A_(motorLimitNeg, 9), {-20, -20, -10, 0, 0, 0, 0, 0, 0}, LEN},
        {"motorLimitNegAct", 'i', A_(motorLimitNegAct, 9), kXYZ, FLAG},
        {"motorLimitPos", 'd', A_(motorLimitPos, 9), {200, 350, 40, 0, 0, 0, 0, 0, 0}, LEN},
        {"motorLimitPosAct", 'i', A_(motorLimitPosAct, 9), kXYZ, FLAG},
        {"refLimitNegPin", 'i', A_(refLimitNegPin, 9), {0}, RNG(0, 9)},
        {"refLimitPosPin", 'i', A_(refLimitPosPin, 9), {0}, RNG(0, 9)},
        {"refSensorPin", 'i', A_(refSensorPin, 2), {0}, RNG(0, 8)},
        {"thcAxis", 'i', S_(thcAxis), {-1}, M1(8)},
        {"thcPin", 'i', A_(thcPin, 3), {0}, RNG(0, 8)},
        {"thcRangeMin", 'd', S_(thcRangeMin), {0}, LEN},
        {"thcRangeMax", 'd', S_(thcRangeMax), {0}, LEN},
        {"thcSpeed", 'i', S_(thcSpeed), {10}, RNG(1, 1000)},
        // Speeds, homing, probing, run options.
        {"speedTraverse", 'd', S_(speedTraverse), {2400}, RNG(0.001, 1000000)},
        {"speedTraverseABC", 'd', S_(speedTraverseABC), {2400}, RNG(0.001, 1000000)},
        {"speedFeed", 'd', S_(speedFeed), {2100}, RNG(0.001, 1000000)},
        {"speedHome", 'd', S_(speedHome), {100}, RNG(0.001, 1000000)},
        {"speedProbe", 'd', S_(speedProbe), {100}, RNG(0.001, 1000000)},
        {"speedSpindle", 'd', S_(speedSpindle), {24000}, RNG(0, 1000000)},
        {"speedTraverseOverride", 'd', S_(speedTraverseOverride), {1}, RNG(0.01, 2.5)},
        {"speedFeedOverride", 'd', S_(speedFeedOverride), {1}, RNG(0.01, 2.5)},
        {"speedSpindleOverride", 'd', S_(speedSpindleOverride), {1}, RNG(0.01, 2.5)},
        {"homeOrder", 'i', A_(homeOrder, 9), {0}, RNG(0, 9)},
        {"homeDir", 'i', A_(homeDir, 9), {0}, M1(1)},
        {"homePos", 'd', A_(homePos, 9), {0}, LEN},
        {"homeSwitchHysteresis", 'd', S_(homeSwitchHysteresis), {2}, RNG(0, 1000000)},
        {"probeSensorPos", 'd', A_(probeSensorPos, 3), {0}, LEN},
        {"probeSensorSizeZ", 'd', S_(probeSensorSizeZ), {1.6}, LEN},
        {"probeSensorSizeXY", 'd', S_(probeSensorSizeXY), {0}, RNG(0, 1000000)},
        {"probeSensorDistZ", 'd', S_(probeSensorDistZ), {3}, RNG(0, 1000000)},
        {"probeSensorDistXY", 'd', S_(probeSensorDistXY), {10}, RNG(0, 1000000)},
        {"singleStepEnabled", 'i', S_(singleStepEnabled), {0}, FLAG},
        {"pauseOptionalEnabled", 'i', S_(pauseOptionalEnabled), {1}, FLAG},
        {"ignoreLimits", 'i', S_(ignoreLimits), {0}, RNG(0, 3)},
        // Motion planning, kinematics, motion range, jogging.
        {"cycleTime", 'd', S_(cycleTime), {0.001}, RNG(0.001, 0.5)},
        {"motionEngineBuffer", 'i', S_(motionEngineBuffer), {131072}, RNG(32, 1048576)},
        {"deviceBuffer", 'i', S_(deviceBuffer), {128}, RNG(4, 128)},
        {"deviceMaxPacket", 'i', S_(deviceMaxPacket), {5}, RNG(1, 20)},
        {"readAhead", 'i', S_(readAhead), {500}, RNG(2, 10000)},
        {"curveTolerance", 'd', S_(curveTolerance), {0.05}, RNG(0.0001, 100)},
        {"arcInterpolation", 'i', S_(arcInterpolation), {0}, FLAG},
        {"motionCAMTolerance", 'd', S_(motionCAMTolerance), {0.001}, RNG(0, 100)},
        {"motionBlendBacklash", 'i', S_(motionBlendBacklash), {0}, RNG(0, 2)},
        {"motionJoinAngle", 'd', A_(motionJoinAngle, 3), {0}, RNG(0, kPi)},
        {"motionBreakAngle", 'd', A_(motionBreakAngle, 3), {2.356194490192345}, RNG(0, kPi)},
        {"motionBlendTolerance", 'd', A_(motionBlendTolerance, 3), {1.5}, RNG(0, 100)},
        SPECIAL(motionKinematics, 'i'),
        {"motionMaxSpeed", 'd', S_(motionMaxSpeed), {40}, RNG(0, 1000000)},
        {"motionMaxAcceleration", 'd', S_(motionMaxAcceleration), {25}, RNG(0, 100000000)},
        {"motionMaxDeceleration", 'd', S_(motionMaxDeceleration), {25}, RNG(0, 100000000)},
        {"motionLimitNeg", 'd', A_(motionLimitNeg, 9), {-20, -20, -10, 0, 0, 0, 0, 0, 0}, LEN},
        {"motionLimitNegAct", 'i', A_(motionLimitNegAct, 9), kXYZ, FLAG},
        {"motionLimitPos", 'd', A_(motionLimitPos, 9), {200, 350, 40, 0, 0, 0, 0, 0, 0}, LEN},
        {"motionLimitPosAct", 'i', A_(motionLimitPosAct, 9), kXYZ, FLAG},
        {"jogSpeed", 'd', S_(jogSpeed), {12}, RNG(0.01, 1000000)},
        {"jogStep", 'd', S_(jogStep), {0.1}, RNG(0.001, 25)},
        {"jogTimeout", 'i', S_(jogTimeout), {5000}, RNG(1000, 30000)},
        {"jogPotCenter", 'i', S_(jogPotCenter), {167}, RNG(1, 341)},
        SPECIAL(jogPotCenterR1, 'd'),
        SPECIAL(jogPotCenterR0, 'd'),
        // Inputs and outputs, motor drivers.
        {"ioOutputInvert", 'i', A_(ioOutputInvert, 8), {0}, FLAG},
        {"ioOutputRCServoLo", 'i', S_(ioOutputRCServoLo), {800}, RNG(200, 3000)},
        {"ioOutputRCServoHi", 'i', S_(ioOutputRCServoHi), {2400}, RNG(200, 3000)},
        {"ioOutputSpindlePin", 'i', S_(ioOutputSpindlePin), {0}, RNG(0, 8)},
        {"ioOutputSpindleDirPin", 'i', S_(ioOutputSpindleDirPin), {0}, RNG(0, 8)},
        {"ioOutputSpindleSpeedPin", 'i', S_(ioOutputSpindleSpeedPin), {0}, RNG(0, 8)},
        {"ioOutputSpindleSpeedMin", 'd', S_(ioOutputSpindleSpeedMin), {1200}, RNG(0, 1000000)},
        {"ioOutputSpindleSpeedMax", 'd', S_(ioOutputSpindleSpeedMax), {24000}, RNG(0, 1000000)},
        {"ioOutputSpindleUsePWM", 'i', S_(ioOutputSpindleUsePWM), {0}, FLAG},
        {"ioOutputSpindleUsePWMFreq", 'i', S_(ioOutputSpindleUsePWMFreq), {12000}, RNG(10, 500000)},
        {"ioOutputSpindleUseRC", 'i', S_(ioOutputSpindleUseRC), {0}, FLAG},
        {"ioOutputSpindleTimeStart", 'd', S_(ioOutputSpindleTimeStart), {0}, RNG(0, 30)},
        {"ioOutputSpindleTimeStop", 'd', S_(ioOutputSpindleTimeStop), {0}, RNG(0, 30)},
        {"ioOutputMistPin", 'i', S_(ioOutputMistPin), {0}, RNG(0, 8)},
        {"ioOutputFloodPin", 'i', S_(ioOutputFloodPin), {0}, RNG(0, 8)},
        {"ioInputInvert", 'i', A_(ioInputInvert, 8), {0}, FLAG},
        {"ioLimitInvert", 'i', A_(ioLimitInvert, 9), {0}, FLAG},
        {"ioJogInvert", 'i', A_(ioJogInvert, 11), {0}, FLAG},
        {"ioExtFreq", 'i', S_(ioExtFreq), {100000}, RNG(1000, 10000000)},
        {"ioExtSEL1Invert", 'i', S_(ioExtSEL1Invert), {0}, FLAG},
        {"ioExtSEL2Invert", 'i', S_(ioExtSEL2Invert), {0}, FLAG},
        {"ioTXBaudRate", 'i', S_(ioTXBaudRate), {115200}, RNG(1200, 2000000)},
        {"ioI2CFreq", 'i', S_(ioI2CFreq), {400000}, RNG(1000, 3400000)},
        {"ioEStopEnabled", 'i', S_(ioEStopEnabled), {0}, FLAG},
        {"ioEStopInvert", 'i', S_(ioEStopInvert), {0}, FLAG},
        {"ioErrorEnabled", 'i', S_(ioErrorEnabled), {0}, FLAG},
        {"ioErrorInvert", 'i', S_(ioErrorInvert), {0}, FLAG},
        {"ioMPGEnabled", 'i', S_(ioMPGEnabled), {0}, FLAG},
        {"ioMPGPPR", 'i', S_(ioMPGPPR), {100}, RNG(0, 6000)},
        {"ioMPGReverse", 'i', S_(ioMPGReverse), {0}, FLAG},
        {"ioMPGMode", 'i', A_(ioMPGMode, 7), {0, 1, 0, 0, 1, 1, 1}, FLAG},
        {"ioMPGModeValue", 'd', A_(ioMPGModeValue, 7), {0, 0.1, 0.1, 1, 10, 0.1, 0.01}, RNG(0, 25)},
        {"ioSpindlePPR", 'i', S_(ioSpindlePPR), {100}, RNG(0, 6000)},
        {"ioSpindleReverse", 'i', S_(ioSpindleReverse), {0}, FLAG},
        {"ioSpindleIdxPPR", 'i', S_(ioSpindleIdxPPR), {1}, RNG(0, 6000)},
        {"ioSpindleIdxInvert", 'i', S_(ioSpindleIdxInvert), {0}, FLAG},
        {"ioSpindleIdxDebounce", 'i', S_(ioSpindleIdxDebounce), {1000}, RNG(0, 50000)},
        {"ioEncPPR", 'i', S_(ioEncPPR), {100}, RNG(0, 6000)},
        {"ioEncReverse", 'i', S_(ioEncReverse), {0}, FLAG},
        {"driverCurrent", 'd', S_(driverCurrent), {0.5}, RNG(0, 2.5)},
        {"driverMicrostepping", 'i', S_(driverMicrostepping), {4}, RNG(1, 6)},
        // Drawing import.
        {"importCAD_ScriptEnabled", 'i', S_(importCAD_ScriptEnabled), {0}, FLAG},
        {"importCAD_UnitsMM", 'i', S_(importCAD_UnitsMM), {1}, FLAG},
        {"importCAD_Scale", 'd', S_(importCAD_Scale), {1}, RNG(0, 10000)},
        {"importCAD_Extents", 'i', S_(importCAD_Extents), {0}, RNG(0, 5)},
        {"importCAD_InterpolateArcs", 'i', S_(importCAD_InterpolateArcs), {0}, FLAG},
        {"importCAD_Loops", 'i', S_(importCAD_Loops), {1}, RNG(1, 1000)},
        {"importCAD_FeedSpeed", 'd', S_(importCAD_FeedSpeed), {1500}, RNG(0, 1000000)},
        {"importCAD_PlungeSpeed", 'd', S_(importCAD_PlungeSpeed), {100}, RNG(0, 1000000)},
        {"importCAD_UseToolChange", 'i', S_(importCAD_UseToolChange), {0}, FLAG},
        {"importCAD_UseToolChangePause", 'i', S_(importCAD_UseToolChangePause), {0}, FLAG},
        {"importCAD_UseSpindle", 'i', S_(importCAD_UseSpindle), {1}, FLAG},
        {"importCAD_SpindleSpeed", 'd', S_(importCAD_SpindleSpeed), {24000}, RNG(0, 1000000)},
        {"importCAD_UseFlood", 'i', S_(importCAD_UseFlood), {0}, FLAG},
        {"importCAD_UseMist", 'i', S_(importCAD_UseMist), {0}, FLAG},
        {"importCAD_Mode", 'i', S_(importCAD_Mode), {0}, FLAG},
        {"importCAD_UseUVW", 'i', S_(importCAD_UseUVW), {0}, FLAG},
        {"importCAD_Plane", 'i', S_(importCAD_Plane), {0}, RNG(0, 2)},
        {"importCAD_SafeHeightEnabled", 'i', S_(importCAD_SafeHeightEnabled), {1}, FLAG},
        {"importCAD_SafeHeight", 'd', S_(importCAD_SafeHeight), {5}, LEN},
        {"importCAD_StartHeight", 'd', S_(importCAD_StartHeight), {0}, LEN},
        {"importCAD_StepDown", 'd', S_(importCAD_StepDown), {0}, LEN},
        {"importCAD_CutHeight", 'd', S_(importCAD_CutHeight), {0}, LEN},
        {"importCAD_TabEnabled", 'i', S_(importCAD_TabEnabled), {0}, FLAG},
        {"importCAD_TabDistance", 'd', S_(importCAD_TabDistance), {0}, RNG(0, 1000000)},
        {"importCAD_TabSize", 'd', S_(importCAD_TabSize), {0}, RNG(0, 1000000)},
        {"importCAD_TangKnifeEnabled", 'i', S_(importCAD_TangKnifeEnabled), {0}, FLAG},
        {"importCAD_BottomOffSpindle", 'i', S_(importCAD_BottomOffSpindle), {0}, FLAG},
        {"importCAD_BottomOffFlood", 'i', S_(importCAD_BottomOffFlood), {0}, FLAG},
        {"importCAD_BottomOffMist", 'i', S_(importCAD_BottomOffMist), {0}, FLAG},
        {"importCAD_BottomOffDelay", 'd', S_(importCAD_BottomOffDelay), {0}, RNG(0, 180)},
        {"importCAD_BottomOffPause", 'i', S_(importCAD_BottomOffPause), {0}, FLAG},
        {"importCAD_TopOffSpindle", 'i', S_(importCAD_TopOffSpindle), {0}, FLAG},
        {"importCAD_TopOffFlood", 'i', S_(importCAD_TopOffFlood), {0}, FLAG},
        {"importCAD_TopOffMist", 'i', S_(importCAD_TopOffMist), {0}, FLAG},
        {"importCAD_TopOffDelay", 'd', S_(importCAD_TopOffDelay), {0}, RNG(0, 180)},
        {"importCAD_TopOffPause", 'i', S_(importCAD_TopOffPause), {0}, FLAG},
        {"importCAD_TopOnSpindle", 'i', S_(importCAD_TopOnSpindle), {0}, FLAG},
        {"importCAD_TopOnFlood", 'i', S_(importCAD_TopOnFlood), {0}, FLAG},
        {"importCAD_TopOnMist", 'i', S_(importCAD_TopOnMist), {0}, FLAG},
        {"importCAD_TopOnDelay", 'd', S_(importCAD_TopOnDelay), {0}, RNG(0, 180)},
        {"importCAD_TopOnPause", 'i', S_(importCAD_TopOnPause), {0}, FLAG},
        {"importCAD_BottomOnSpindle", 'i', S_(importCAD_BottomOnSpindle), {0}, FLAG},
        {"importCAD_BottomOnFlood", 'i', S_(importCAD_BottomOnFlood), {0}, FLAG},
        {"importCAD_BottomOnMist", 'i', S_(importCAD_BottomOnMist), {0}, FLAG},
        {"importCAD_BottomOnDelay", 'd', S_(importCAD_BottomOnDelay), {0}, RNG(0, 180)},
        {"importCAD_BottomOnPause", 'i', S_(importCAD_BottomOnPause), {0}, FLAG},
        // Gerber import.
        {"importGerber_ScriptEnabled", 'i', S_(importGerber_ScriptEnabled), {0}, FLAG},
        {"importGerber_FeedSpeed", 'd', S_(importGerber_FeedSpeed), {1500}, RNG(0, 1000000)},
        {"importGerber_PlungeSpeed", 'd', S_(importGerber_PlungeSpeed), {100}, RNG(0, 1000000)},
        {"importGerber_SafeHeight", 'd', S_(importGerber_SafeHeight), {5}, LEN},
        {"importGerber_StartHeight", 'd', S_(importGerber_StartHeight), {0}, LEN},
        {"importGerber_UseToolChange", 'i', S_(importGerber_UseToolChange), {0}, FLAG},
        {"importGerber_Mirror", 'i', S_(importGerber_Mirror), {0}, FLAG},
        {"importGerber_PCBSizeX", 'd', S_(importGerber_PCBSizeX), {0}, RNG(0, 1000000)},
        {"importGerber_PCBSizeY", 'd', S_(importGerber_PCBSizeY), {0}, RNG(0, 1000000)},
        {"importGerber_UseSpindle", 'i', S_(importGerber_UseSpindle), {1}, FLAG},
        {"importGerber_SpindleSpeed", 'd', S_(importGerber_SpindleSpeed), {24000}, RNG(0, 1000000)},
        {"importGerber_UseFlood", 'i', S_(importGerber_UseFlood), {0}, FLAG},
        {"importGerber_UseMist", 'i', S_(importGerber_UseMist), {0}, FLAG},
        {"importGerber_UsePolygons", 'i', S_(importGerber_UsePolygons), {1}, FLAG},
        {"importGerber_UseTracks", 'i', S_(importGerber_UseTracks), {1}, FLAG},
        {"importGerber_UsePads", 'i', S_(importGerber_UsePads), {1}, FLAG},
        {"importGerber_UsePadsWithHoles", 'i', S_(importGerber_UsePadsWithHoles), {1}, FLAG},
        {"importGerber_MarkPadsCircle", 'i', S_(importGerber_MarkPadsCircle), {0}, FLAG},
        {"importGerber_MarkPadsRectangle", 'i', S_(importGerber_MarkPadsRectangle), {0}, FLAG},
        {"importGerber_MarkPadsOval", 'i', S_(importGerber_MarkPadsOval), {0}, FLAG},
        {"importGerber_MarkPadsPolygon", 'i', S_(importGerber_MarkPadsPolygon), {0}, FLAG},
        {"importGerber_MarkPadsOther", 'i', S_(importGerber_MarkPadsOther), {0}, FLAG},
        {"importGerber_MarkPadsCutHeight", 'd', S_(importGerber_MarkPadsCutHeight), {-0.15}, LEN},
        {"importGerber_MarkPadsPause", 'i', S_(importGerber_MarkPadsPause), {0}, FLAG},
        {"importGerber_MarkPadsToolNumber", 'i', S_(importGerber_MarkPadsToolNumber), {1}, RNG(0, 10000)},
        {"importGerber_DrillPadsCircle", 'i', S_(importGerber_DrillPadsCircle), {0}, FLAG},
        {"importGerber_DrillPadsRectangle", 'i', S_(importGerber_DrillPadsRectangle), {0}, FLAG},
        {"importGerber_DrillPadsOval", 'i', S_(importGerber_DrillPadsOval), {0}, FLAG},
        {"importGerber_DrillPadsPolygon", 'i', S_(importGerber_DrillPadsPolygon), {0}, FLAG},
        {"importGerber_DrillPadsOther", 'i', S_(importGerber_DrillPadsOther), {0}, FLAG},
        {"importGerber_DrillPadsCutHeight", 'd', S_(importGerber_DrillPadsCutHeight), {-3}, LEN},
        {"importGerber_DrillPadsPause", 'i', S_(importGerber_DrillPadsPause), {0}, FLAG},
        {"importGerber_DrillPadsToolNumber", 'i', S_(importGerber_DrillPadsToolNumber), {2}, RNG(0, 10000)},
        {"importGerber_CutModeIsolation", 'i', S_(importGerber_CutModeIsolation), {1}, FLAG},
        {"importGerber_CutModeCenterline", 'i', S_(importGerber_CutModeCenterline), {0}, FLAG},
        {"importGerber_CutModePasses", 'i', S_(importGerber_CutModePasses), {1}, NOLIM},
        {"importGerber_CutModeCutHeight", 'd', S_(importGerber_CutModeCutHeight), {-0.15}, LEN},
        {"importGerber_CutModePause", 'i', S_(importGerber_CutModePause), {0}, FLAG},
        {"importGerber_CutModeToolNumber", 'i', S_(importGerber_CutModeToolNumber), {3}, RNG(0, 10000)},
        {"importGerber_CutModeToolDiameter", 'd', S_(importGerber_CutModeToolDiameter), {0.2}, RNG(0, 1000000)},
        {"importGerber_ClearCopperEnabled", 'i', S_(importGerber_ClearCopperEnabled), {0}, FLAG},
        {"importGerber_ClearCopperOutline", 'i', S_(importGerber_ClearCopperOutline), {1}, FLAG},
        {"importGerber_ClearCopperBorder", 'd', S_(importGerber_ClearCopperBorder), {0}, RNG(0, 100)},
        {"importGerber_ClearCopperCutHeight", 'd', S_(importGerber_ClearCopperCutHeight), {-0.15}, LEN},
        {"importGerber_ClearCopperPause", 'i', S_(importGerber_ClearCopperPause), {0}, FLAG},
        {"importGerber_ClearCopperToolNumber", 'i', S_(importGerber_ClearCopperToolNumber), {4}, RNG(0, 10000)},
        {"importGerber_ClearCopperToolDiameter", 'd', S_(importGerber_ClearCopperToolDiameter), {0.2}, RNG(0, 1000000)},
        // Drill import.
        {"importNCDrill_ScriptEnabled", 'i', S_(importNCDrill_ScriptEnabled), {0}, FLAG},
        {"importNCDrill_FeedSpeed", 'd', S_(importNCDrill_FeedSpeed), {1500}, RNG(0, 1000000)},
        {"importNCDrill_PlungeSpeed", 'd', S_(importNCDrill_PlungeSpeed), {100}, RNG(0, 1000000)},
        {"importNCDrill_SafeHeight", 'd', S_(importNCDrill_SafeHeight), {5}, LEN},
        {"importNCDrill_StartHeight", 'd', S_(importNCDrill_StartHeight), {0}, LEN},
        {"importNCDrill_CutHeight", 'd', S_(importNCDrill_CutHeight), {-3}, LEN},
        {"importNCDrill_UseToolChange", 'i', S_(importNCDrill_UseToolChange), {0}, FLAG},
        {"importNCDrill_UseSpindle", 'i', S_(importNCDrill_UseSpindle), {1}, FLAG},
        {"importNCDrill_UseFlood", 'i', S_(importNCDrill_UseFlood), {0}, FLAG},
        {"importNCDrill_UseMist", 'i', S_(importNCDrill_UseMist), {0}, FLAG},
        {"importNCDrill_Mirror", 'i', S_(importNCDrill_Mirror), {0}, FLAG},
        {"importNCDrill_PCBSizeX", 'd', S_(importNCDrill_PCBSizeX), {0}, RNG(0, 100000)},
        {"importNCDrill_PCBSizeY", 'd', S_(importNCDrill_PCBSizeY), {0}, RNG(0, 100000)},
    };
}

// Elements count from 0 and the number follows the name directly. A name that itself ends in a
// digit therefore reads oddly: the three elements of cameraOffset1 are cameraOffset10,
// cameraOffset11 and cameraOffset12.
std::string KeyOf(const Exp& e, int i)
{
    return e.count == 1 ? e.key : e.key + std::to_string(i);
}

// A single default stands for all elements, so {0} serves nine axes, while {-20, -20, -10, ...}
// gives -10 for element 2. Must not be called for texts or colours, whose defs are empty.
double DefOf(const Exp& e, int i)
{
    return e.defs.size() > 1 ? e.defs[static_cast<size_t>(i)] : e.defs[0];
}

// The text a double is stored as: 20 significant digits, general notation.
std::string DoubleText(double v)
{
    // More digits than the 17 a double needs, so reading the text back gives the same double. It
    // also shows the binary value behind a short decimal: 0.1 becomes 0.10000000000000000555, and
    // a save has to produce just that.
    std::ostringstream os;
    // Keeps the decimal point a point and the digits ungrouped, whatever global locale the test
    // program runs under.
    os.imbue(std::locale::classic());
    os << std::setprecision(20) << v;
    return os.str();
}

// The limit rule applied to a number read.
double ApplyLimit(const Exp& e, int elem, double v)
{
    // Has to come before the limits: each comparison with a NaN is false, so the range rule for
    // doubles further down would turn it into the lower limit instead of the default.
    if (e.kind == 'd' && std::isnan(v))
        return DefOf(e, elem);
    switch (e.lim.kind)
    {
    case Lim::None:
        return v;
    // Positive numbers count as on, so 7 and 42 give 1, while 0 and -123456 give 0.
    case Lim::Flag:
        return v > 0 ? 1 : 0;
    case Lim::MinusOne:
        // A negative number is not clamped step by step but becomes -1 at once; the lower end
        // stored in the rule is not consulted.
        return v < 0 ? -1 : (v > e.lim.hi ? e.lim.hi : v);
    case Lim::Range:
        // For ordinary numbers this line and the next clamp to lo..hi alike. They differ in how
        // they would treat a NaN: the integer form would hand it through, the other would give lo.
        if (e.kind == 'i')
            return v < e.lim.lo ? e.lim.lo : (v > e.lim.hi ? e.lim.hi : v);
        return v >= e.lim.hi ? e.lim.hi : (v > e.lim.lo ? v : e.lim.lo);
    }
    // Each of the four kinds has returned by now; this gives the function a value on the path
    // after the switch.
    return v;
}

// Builds the wide text a field should hold, one wchar_t per character. Where wchar_t has 16 bits a
// character above 0xFFFF would lose its upper bits; the texts made here stay within ASCII and é.
std::wstring WideText(const std::string& utf8)
{
    juce::String s = juce::String::fromUTF8(utf8.c_str());
    std::wstring w;
    // getAndAdvance moves the pointer on, which is why the loop has no step of its own. The
    // pointer looks into s, so s must live until the loop ends.
    for (auto p = s.getCharPointer(); !p.isEmpty();)
        w += static_cast<wchar_t>(p.getAndAdvance());
    return w;
}

// One way of filling every key: the text to store (none: key absent) and what
// the field must then hold.
struct Probe
{
    // False leaves the key out of the store. That is not the same as an empty text, which is
    // stored and read like any other value.
    bool present = false;
    // What goes into the store, in UTF-8. In the Inside case it is also what a save must write
    // back, character for character.
    std::string text;
    // The value expected in the field after the limit rule, not the raw number in the text.
    double number = 0;      // 'i', 'd'
    uint32_t colour = 0;    // 'c'
    std::wstring wide;      // 't'
};

// One round of the walk each. The names describe numbers; for colours and texts they are just
// slots for further spellings, so Below stores an empty text in a text key and upper-case digits
// in a colour key.
enum class Case
{
    Absent,
    Below,
    Above,
    Malformed,
    // Doubles get the text nan here. Integers, which have no such value, get a number with spaces
    // before it and other characters after it.
    NotANumber,
    Inside,
};

// Names the round in a failure message, since all keys go through the same few EXPECT lines.
const char* CaseName(Case c)
{
    switch (c)
    {
    case Case::Absent: return "absent";
    case Case::Below: return "below";
    case Case::Above: return "above";
    case Case::Malformed: return "malformed";
    case Case::NotANumber: return "nan/partial";
    case Case::Inside: return "inside";
    }
    return "";
}

// The length is in characters, and each é takes two bytes. LongText(10) gives abcéefghij, which is
// 10 characters in 11 bytes, so code that cut a text by bytes would end too early and fail the
// comparison.
std::string LongText(int n)
{
    // Mixed ASCII and a character outside ASCII (é), n characters long.
    std::string s;
    // Every seventh character, at i = 3, 10, 17 and so on, is the é; the others run through the
    // alphabet by their position.
    for (int i = 0; i < n; ++i)
        s += (i % 7 == 3) ? "\xc3\xa9" : std::string(1, static_cast<char>('a' + i % 26));
    return s;
}

// Cuts between characters, so an é at the limit is kept or dropped whole. A text shorter than
// chars comes back unchanged.
std::string Utf8Prefix(const std::string& utf8, int chars)
{
    juce::String s = juce::String::fromUTF8(utf8.c_str());
    return s.substring(0, chars).toStdString();
}

// Makes both halves of one check: the text to store and the value the field must then hold. The
// result depends on the arguments alone. The walk relies on that, as it calls this once when
// filling the store and again when checking, and both calls must agree.
Probe MakeProbe(const Exp& e, int elem, Case c)
{
    Probe p;
    // Guarded by kind because texts and colours have no defs, and DefOf would read the first
    // element of an empty vector.
    const double def = e.kind == 'i' || e.kind == 'd' ? DefOf(e, elem) : 0;
    if (c == Case::Absent)
    {
        // Number and colour are both filled whatever the kind is; the caller looks at the one that
        // fits. The wide text stays empty, which is the default expected of text keys.
        p.number = def;
        // std::stoul throws on an empty string, so rows without a colour are given a 0 to parse.
        // Base 16 accepts the 0x in front.
        p.colour = static_cast<uint32_t>(std::stoul(e.defText.empty() ? "0" : e.defText, nullptr, 16));
        return p;
    }
    p.present = true;
    switch (e.kind)
    {
    case 'i':
    {
        double v = 0;
        switch (c)
        {
        // A range goes one below its lower end, so for displayBar1 49 is stored and 50 expected. A
        // minus-one key gets -5 and must read -1. With -123456 a flag becomes 0 and a key without
        // limits keeps the number.
        case Case::Below: v = e.lim.kind == Lim::Range ? e.lim.lo - 1 : (e.lim.kind == Lim::MinusOne ? -5 : -123456); break;
        // One above the upper end. The largest such value in the table, 2000000001 for
        // displayLineLimit, still fits a 32-bit int, so this tests the limit and not an overflow.
        // A flag gets 7 and must read 1.
        case Case::Above: v = e.lim.kind == Lim::Range || e.lim.kind == Lim::MinusOne ? e.lim.hi + 1 : (e.lim.kind == Lim::Flag ? 7 : 987654); break;
        // Text without digits reads as 0, and the limit is applied to that 0; the default plays no
        // part. connectionPort becomes 1024, its lower limit, and not 4357.
        case Case::Malformed: p.text = "abc"; p.number = ApplyLimit(e, elem, 0); return p;
        // Leading spaces are skipped and reading stops at the point, which leaves 42. The limit
        // follows as usual: a flag gives 1, displayTabPos gives 3 and displayBar1 gives 50.
        case Case::NotANumber: p.text = "  42.9xyz"; p.number = ApplyLimit(e, elem, 42); return p;
        // The middle of the range, rounded down to a whole number: displayBar1 gives (50 + 10000)
        // / 2 = 5025. The max lifts the -1 of a minus-one key to 0, so M1(9) gives 4. A key
        // without limits gets -31, which covers a negative number being saved again.
        case Case::Inside: v = e.lim.kind == Lim::None ? -31 : std::floor((std::max(e.lim.lo, 0.0) + e.lim.hi) / 2); break;
        default: break;
        }
        // The detour over long long prints a plain whole number; std::to_string of a double would
        // add six decimals, and the saved text would not match.
        p.text = std::to_string(static_cast<long long>(v));
        p.number = ApplyLimit(e, elem, v);
        return p;
    }
    case 'd':
    {
        double v = 0;
        switch (c)
        {
        // Goes below by the size of the lower end, but by at least 1 so that a lower end of 0 is
        // left too. LEN gives -1000000 - 1000000 = -2000000, and RNG(0.0001, 1000) gives -0.9999.
        // Without limits -123.25 must be kept.
        case Case::Below: v = e.lim.kind == Lim::Range ? e.lim.lo - std::max(1.0, std::fabs(e.lim.lo)) : -123.25; break;
        // RNG(0, 1) gives 3, which must come back as 1. A key without limits has to keep 1e300,
        // huge but finite.
        case Case::Above: v = e.lim.kind == Lim::Range ? e.lim.hi * 2 + 1 : 1e300; break;
        // As with integers, unreadable text counts as 0 and not as the default: speedTraverse,
        // with its lower end of 0.001, must read 0.001.
        case Case::Malformed: p.text = "abc"; p.number = ApplyLimit(e, elem, 0); return p;
        // The one readable-looking text that leads to the default, whatever the limit rule is.
        case Case::NotANumber: p.text = "nan"; p.number = def; return p;
        // Three tenths into the range: LEN gives -1000000 + 0.3 * 2000000 = -400000. Without
        // limits it is 0.1, which has no exact binary form and so tests all the digits of the
        // saved text.
        case Case::Inside: v = e.lim.kind == Lim::Range ? e.lim.lo + (e.lim.hi - e.lim.lo) * 0.3 : 0.1; break;
        default: break;
        }
        // Because this text reads back as the same double, the expected number can be worked out
        // from v itself rather than from the text.
        p.text = DoubleText(v);
        p.number = ApplyLimit(e, elem, v);
        return p;
    }
    // Colours have no limit rule; the cases differ in how the hexadecimal text is spelled.
    case 'c':
        switch (c)
        {
        case Case::Below: p.text = "0xFF00FF00"; p.colour = 0xff00ff00; break;
        // Short texts fill the low digits: nothing is added for the missing ones, so the top byte
        // of the colour is 0.
        case Case::Above: p.text = "0xff00"; p.colour = 0x0000ff00; break;
        // A key that is present but empty reads as 0, whereas an absent key takes the default
        // colour.
        case Case::Malformed: p.text = ""; p.colour = 0; break;
        // Without 0x the digits are still read as hexadecimal. These ten do not fit 32 bits, and
        // the last eight remain: 0x1234567890 becomes 0x34567890.
        case Case::NotANumber: p.text = "1234567890"; p.colour = 0x34567890; break;
        // Already lower case and without leading zeros, the form a save writes, so it can be
        // compared with the saved text.
        case Case::Inside: p.text = "0x12ab"; p.colour = 0x12ab; break;
        default: break;
        }
        return p;
    case 't':
        switch (c)
        {
        // Forty characters too many, which the load must drop. The Inside case below has exactly
        // maxChars characters and must lose none.
        case Case::Above: p.text = LongText(e.maxChars + 40); break;
        case Case::Inside: p.text = LongText(e.maxChars); break;
        case Case::Below: p.text = ""; break;
        default: p.text = "abc"; break;
        }
        // One formula serves all the cases: it shortens the text that is too long and leaves the
        // others as they are.
        p.wide = WideText(Utf8Prefix(p.text, e.maxChars));
        return p;
    }
    return p;
}

// Adds nothing to the shared fixture; it gives the tests below their own suite name.
class SettingsKeysTest : public SettingsStoreTest
{
};
} // namespace

// Walks every key of the tables through the cases above: one store holds the
// case's text for every key at once, LoadSettings reads them, and every field
// must hold what the key's rule makes of the text. Values that lie inside the
// limits must then be saved back in exactly the text they were read from.
TEST_F(SettingsKeysTest, EveryKeyReadsWithItsDefaultAndLimits)
{
    const std::vector<Exp> table = ExpectedTable();
    for (Case c : {Case::Absent, Case::Below, Case::Above, Case::Malformed, Case::NotANumber, Case::Inside})
    {
        juce::StringPairArray keys;
        for (const Exp& e : table)
        {
            if (e.special)
                continue;
            // Elements are separate keys in the store, so each one gets its own text and its own
            // check.
            for (int i = 0; i < e.count; ++i)
            {
                const Probe p = MakeProbe(e, i, c);
                // Decoded as UTF-8 because the long texts hold characters outside ASCII.
                if (p.present)
                    keys.set(KeyOf(e, i), juce::String::fromUTF8(p.text.c_str()));
            }
        }
        SetKeys(keys);
        // Starts each round from a fresh record, so a field the load leaves alone cannot pass with
        // the value of the round before.
        gSettings = SettingsStruct{};
        LoadSettings();

        for (const Exp& e : table)
        {
            if (e.special)
                continue;
            for (int i = 0; i < e.count; ++i)
            {
                // Worked out again rather than kept from the filling loop; MakeProbe gives the
                // same result for the same arguments.
                const Probe p = MakeProbe(e, i, c);
                void* f = e.field(gSettings, i);
                // Key, case and stored text identify the failing row, since the line number is
                // shared by the keys of a kind.
                const std::string what = KeyOf(e, i) + " (" + CaseName(c) + ", text \"" + p.text + "\")";
                switch (e.kind)
                {
                case 'i': EXPECT_EQ(*static_cast<int*>(f), static_cast<int>(p.number)) << what; break;
                // Compared exactly and not within a tolerance: a value inside the limits must pass
                // through its text unchanged, and a limited one must land on the limit itself.
                case 'd': EXPECT_EQ(*static_cast<double*>(f), p.number) << what; break;
                case 'c': EXPECT_EQ(*static_cast<uint32_t*>(f), p.colour) << what; break;
                // Builds the string up to the terminating zero, so the field must be terminated
                // even when a text that is too long was cut to fit.
                case 't': EXPECT_EQ(std::wstring(static_cast<wchar_t*>(f)), p.wide) << what; break;
                }
            }
        }

        // The other cases are left out because their texts need not survive: a value may be moved
        // to its limit, and a text such as abc comes back as a number.
        if (c == Case::Inside)
        {
            gSettings.saveDisabled = 1; // keys only
            SaveSettings();
            for (const Exp& e : table)
            {
                if (e.special)
                    continue;
                for (int i = 0; i < e.count; ++i)
                {
                    const Probe p = MakeProbe(e, i, c);
                    // Compares the raw stored text, which checks the format and not just the
                    // value: plain whole numbers, 20 digits for doubles, lower-case colours and
                    // uncut texts.
                    EXPECT_EQ(store->getValue(KeyOf(e, i)).toStdString(), p.text) << KeyOf(e, i) << " saved";
                }
            }
        }
    }
}

// The keys a save stores, in their order: the tables above plus the store-only
// keys at their places; the soft limits of the motors are stored negative side
// first for all axes, the motion range axis by axis.
TEST_F(SettingsKeysTest, SaveStoresEveryKeyInTableOrder)
{
    std::vector<std::string> expected;
    for (const Exp& e : ExpectedTable())
    {
        // The first of the four motorLimit rows adds the keys of all four at once, 2 sides * 9
        // axes * 2 keys = 36: motorLimitNeg0, motorLimitNegAct0, motorLimitNeg1 and so on, then
        // the same for Pos.
        if (e.key == "motorLimitNeg")
        {
            for (const char* side : {"Neg", "Pos"})
                for (int i = 0; i < 9; ++i)
                {
                    expected.push_back(std::string("motorLimit") + side + std::to_string(i));
                    expected.push_back(std::string("motorLimit") + side + "Act" + std::to_string(i));
                }
            continue;
        }
        // Likewise for the motion range, but here the four keys of axis 0 come together before
        // those of axis 1: motionLimitNeg0, motionLimitNegAct0, motionLimitPos0,
        // motionLimitPosAct0, motionLimitNeg1.
        if (e.key == "motionLimitNeg")
        {
            for (int i = 0; i < 9; ++i)
                for (const char* k : {"motionLimitNeg", "motionLimitNegAct", "motionLimitPos", "motionLimitPosAct"})
                    expected.push_back(k + std::to_string(i));
            continue;
        }
        // Searching backwards from position 0 tests whether the key starts with the prefix. It
        // drops the remaining rows of both groups, whose keys are already in the list, and must
        // stay below the two branches above, whose own rows it would match too.
        if (e.key.rfind("motorLimit", 0) == 0 || e.key.rfind("motionLimit", 0) == 0)
            continue;
        for (int i = 0; i < e.count; ++i)
            expected.push_back(KeyOf(e, i));
        // Keys that a save writes without a row in the table, expected directly after the row they
        // follow in the file.
        if (e.key == "password")
            expected.insert(expected.end(), {"applicatonStart", "applicatonEnd", "version"});
        // The count stands alone: the store starts empty, so the list of recent files is empty and
        // no entries follow it.
        if (e.key == "fileRecentSize")
            expected.push_back("fileRecentCount");
    }

    LoadSettings();
    // The file itself is read below, so saving must not be disabled here.
    gSettings.saveDisabled = 0;
    SaveSettings();
    ASSERT_TRUE(SettingsFile().existsAsFile());
    // Read back from disk, so the order checked is the one in the file and not the one in memory.
    auto back = ReadStore(SettingsFile());
    std::vector<std::string> saved;
    // Keys with this prefix are not in the table and are left out of the comparison. The key
    // motionKinematics has no underscore after it, so it stays in.
    for (const juce::String& k : back->getAllProperties().getAllKeys())
        if (!k.startsWith("motionKinematics_"))
            saved.push_back(k.toStdString());
    EXPECT_EQ(saved, expected);

    // Every key of the program's own table is one of them, once.
    std::set<std::string> seen;
    // insert reports false for a key that is already there, so a duplicate in the program's table
    // fails under its own name. The size check that follows then compares the number of distinct
    // keys.
    for (const auto& d : SettingsKeys::GetKeyTable())
        EXPECT_TRUE(seen.insert(d.key).second) << d.key;
    EXPECT_EQ(seen.size(), expected.size());
}

// Covers what the walk leaves out: the special keys, whose values come from other settings or from
// rules of their own, and the list of recent files.
TEST_F(SettingsKeysTest, EmptyStoreGivesTheTableDefaults)
{
    LoadSettings();
    // A load counts itself: it adds 1 to the stored count, which is 0 when the key is absent.
    EXPECT_EQ(gSettings.cnt, 1);
    EXPECT_EQ(gSettings.motionKinematics, 1);
    EXPECT_EQ(gRecentFiles.size(), 0);
    // Goes with the default displayMenuSize of 24. KeysWithRulesOfTheirOwn has two more pairs: 16
    // gives 12 and 64 gives 32.
    EXPECT_EQ(gSettings.displayMenuDlgSize, 20);
    // Minus pi / 6, or -30 degrees, as a full double. The default of displayCameraAngleX is the
    // rounder -0.52359879, so the two are not interchangeable in an exact comparison.
    EXPECT_EQ(gSettings.displayCameraPerspectiveX, -0.5235987755982988);
    EXPECT_EQ(gSettings.displayCameraPerspectiveY, -0.5235987755982988);
    // From the default centre of 167. The expected constants fit k = 1023 / 167 = 6 in whole
    // numbers, with R0 = 167 / (k - 2) = 41.75 and R1 = 2 * ln(k - 1) = 2 * ln 5.
    EXPECT_EQ(gSettings.jogPotCenterR0, 41.75);
    EXPECT_EQ(gSettings.jogPotCenterR1, 3.2188758248682006);
    // Soft limits: X -20..200, Y -20..350, Z -10..40, all active; others 0..0, inactive.
    EXPECT_EQ(gSettings.motorLimitNeg[1], -20);
    EXPECT_EQ(gSettings.motorLimitPos[1], 350);
    EXPECT_EQ(gSettings.motionLimitPos[2], 40);
    EXPECT_EQ(gSettings.motorLimitPosAct[2], 1);
    EXPECT_EQ(gSettings.motorLimitNegAct[3], 0);
}

// The jog potentiometer's centre and the constants of its speed curve: a
// centre above 341 (k = 1023 / centre below 3) gives no finite, positive
// constants, so the file's value is held to 1..341 when it is read.
TEST_F(SettingsKeysTest, JogPotCentreIsHeldWhereTheSpeedCurveExists)
{
    // The expected values follow R1 = 2 * ln(k - 1) and R0 = centre / (k - 2), with k = 1023 /
    // centre rounded down. Centre 341 gives k = 3, so 2 * ln 2 and 341. Centre 342 would give k =
    // 2, a logarithm of 0 and a division by zero, which is why it is held to 341.
    const struct
    {
        // The last row is not a number. It reads as 0 and is then held to 1, so it does not take
        // the default of 167.
        const char* text;
        int centre;
        double r1, r0;
    } cases[] = {
        {"167", 167, 2.0 * std::log(5.0), 41.75},
        {"1", 1, 2.0 * std::log(1022.0), 1.0 / 1021.0},
        {"341", 341, 2.0 * std::log(2.0), 341.0},
        {"342", 341, 2.0 * std::log(2.0), 341.0},
        {"512", 341, 2.0 * std::log(2.0), 341.0},
        {"1023", 341, 2.0 * std::log(2.0), 341.0},
        {"0", 1, 2.0 * std::log(1022.0), 1.0 / 1021.0},
        {"-7", 1, 2.0 * std::log(1022.0), 1.0 / 1021.0},
        {"centre", 1, 2.0 * std::log(1022.0), 1.0 / 1021.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        juce::StringPairArray keys;
        keys.set("jogPotCenter", c.text);
        SetKeys(keys);
        LoadSettings();
        EXPECT_EQ(gSettings.jogPotCenter, c.centre);
        // Allows a few units in the last place, because the expected constants are worked out here
        // by a formula of the test's own.
        EXPECT_DOUBLE_EQ(gSettings.jogPotCenterR1, c.r1);
        EXPECT_DOUBLE_EQ(gSettings.jogPotCenterR0, c.r0);

        // The shared computation gives the same for the same centre, and
        // holds a centre set outside the range.
        SettingsStruct s{};
        // Takes the centre already held, so this checks the computation by itself, apart from
        // loading. Exact equality is right here, as the load must arrive at the same constants.
        s.jogPotCenter = c.centre;
        ComputeJogPotConstants(s);
        EXPECT_EQ(s.jogPotCenterR1, gSettings.jogPotCenterR1);
        EXPECT_EQ(s.jogPotCenterR0, gSettings.jogPotCenterR0);
    }
    // ComputeJogPotConstants must also write the held centre back to the record, so that centre
    // and constants still belong together for a caller that did not load them from a file.
    for (int outside : {-1, 0, 342, 512, 1023, 100000})
    {
        SettingsStruct s{};
        s.jogPotCenter = outside;
        ComputeJogPotConstants(s);
        EXPECT_EQ(s.jogPotCenter, outside < 1 ? 1 : 341) << outside;
        // Checks more than the absence of infinity: a constant of 0, which a logarithm of 1 would
        // give, fails as well.
        EXPECT_TRUE(std::isfinite(s.jogPotCenterR0) && s.jogPotCenterR0 > 0) << outside;
        EXPECT_TRUE(std::isfinite(s.jogPotCenterR1) && s.jogPotCenterR1 > 0) << outside;
    }
}

// Runs three rounds with one set of keys. Entries set in an earlier round stay in the set unless
// they are overwritten, so later rounds still carry them.
TEST_F(SettingsKeysTest, KeysWithRulesOfTheirOwn)
{
    juce::StringPairArray keys;
    keys.set("cnt", "41");
    keys.set("displayMenuSize", "10");
    keys.set("displayMenuDlgSize", "99");        // never read
    keys.set("displayCameraPerspectiveX", "0.5"); // never read
    keys.set("jogPotCenterR0", "5");              // never read
    keys.set("motionKinematics", "trivial");      // letter case counts
    SetKeys(keys);
    LoadSettings();
    EXPECT_EQ(gSettings.cnt, 42);
    EXPECT_EQ(gSettings.displayMenuSize, 16);
    // Goes with the held menu size of 16; the stored 99 has no effect.
    EXPECT_EQ(gSettings.displayMenuDlgSize, 12);
    EXPECT_EQ(gSettings.displayCameraPerspectiveX, -0.5235987755982988);
    EXPECT_EQ(gSettings.motionKinematics, 1);
    // With the file left alone, the save still puts the count of 42 into the store, and the next
    // load starts from there.
    gSettings.saveDisabled = 1;
    SaveSettings();
    LoadSettings(); // loading the saved count again counts once more
    EXPECT_EQ(gSettings.cnt, 43);

    keys.set("displayMenuSize", "64");
    keys.set("jogPotCenter", "400"); // above 341: held to 341 (k = 3)
    SetKeys(keys);
    LoadSettings();
    EXPECT_EQ(gSettings.displayMenuDlgSize, 32);
    EXPECT_EQ(gSettings.jogPotCenter, 341);
    EXPECT_EQ(gSettings.jogPotCenterR1, 2.0 * std::log(2.0));
    EXPECT_EQ(gSettings.jogPotCenterR0, 341.0);

    keys.set("jogPotCenter", "600");
    keys.set("motionKinematics", "Trivial");
    SetKeys(keys);
    LoadSettings();
    EXPECT_EQ(gSettings.jogPotCenter, 341);
    EXPECT_EQ(gSettings.jogPotCenterR0, 341.0);
    EXPECT_EQ(gSettings.motionKinematics, 1);

    // An unknown number must not stop the save. The step ends with a valid model again, so the
    // name it is saved under can be checked too.
    gSettings.motionKinematics = 12345; // no such model: saved as the empty text
    gSettings.saveDisabled = 1;
    SaveSettings();
    // The fallback x tells the two outcomes apart: it would come back if the key were absent,
    // while the empty text shows that the key was stored.
    EXPECT_EQ(store->getValue("motionKinematics", "x"), "");
    // The file said 600; the save writes the centre as held, so the correction lasts. The constant
    // next to it is stored too, although a load does not read it.
    EXPECT_EQ(store->getValue("jogPotCenter"), "341");
    EXPECT_EQ(store->getValue("jogPotCenterR0"), "341");
    gSettings.motionKinematics = 1;
    SaveSettings();
    EXPECT_EQ(store->getValue("motionKinematics"), "Trivial");
}

// A double that reads as not-a-number takes the key's default, not its upper
// limit: a damaged feed override must not become 250 %.
TEST_F(SettingsKeysTest, NotANumberTakesTheDefault)
{
    // Different spellings must all be recognised: lower case, mixed case and a leading minus.
    juce::StringPairArray keys;
    keys.set("speedFeedOverride", "nan");
    keys.set("motorMaxSpeed0", "NaN");
    keys.set("displayCameraPanX", "-nan");
    // Infinity is a number for this purpose: it compares greater than the upper limit and is
    // clamped to it, unlike the NaN keys above.
    keys.set("speedTraverse", "inf");
    SetKeys(keys);
    LoadSettings();
    EXPECT_EQ(gSettings.speedFeedOverride, 1.0);
    EXPECT_EQ(gSettings.motorMaxSpeed[0], 40.0);
    EXPECT_EQ(gSettings.displayCameraPanX, 0.0);
    EXPECT_EQ(gSettings.speedTraverse, 1000000.0); // infinity is above the limit
}

// The walk saves colours that already have the stored form; here a text in another form is read
// and must come back changed.
TEST_F(SettingsKeysTest, ColoursAreSavedInLowerCaseWithoutLeadingZeros)
{
    juce::StringPairArray keys;
    keys.set("displayColorCustom", "0xFF00FF00");
    // Zero keeps one digit: dropping the leading zeros must not leave a bare 0x.
    keys.set("color3DBack", "0x0");
    SetKeys(keys);
    LoadSettings();
    EXPECT_EQ(gSettings.displayColorCustom, 0xff00ff00u);
    gSettings.saveDisabled = 1;
    SaveSettings();
    EXPECT_EQ(store->getValue("displayColorCustom"), "0xff00ff00");
    EXPECT_EQ(store->getValue("color3DBack"), "0x0");
    // This key was not in the store, so its default is written out on the first save.
    EXPECT_EQ(store->getValue("color3DPositionG28"), "0xff556b2f");
}

// Loads one list under three size limits, then saves a shorter list over it.
TEST_F(SettingsKeysTest, RecentFiles)
{
    // Five entries of which 1 and 3 no longer exist.
    juce::StringPairArray keys;
    keys.set("fileRecentCount", "5");
    std::vector<juce::String> existing;
    for (int i = 0; i < 5; ++i)
    {
        const juce::File f = temp.File("prog" + juce::String(i) + ".nc");
        // Entries 1 and 3 get a key but no file. The files that do exist, 0, 2 and 4, are noted in
        // order, as the load has to keep that order when it drops the missing ones.
        if (i != 1 && i != 3)
        {
            f.replaceWithText("G0 X0");
            existing.push_back(f.getFullPathName());
        }
        keys.set("fileRecent" + juce::String(i), f.getFullPathName());
    }
    // Names a file that exists, so if the load went past the count it would show up as a fourth
    // entry.
    keys.set("fileRecent5", existing[0]); // beyond the count: not read
    SetKeys(keys);
    LoadSettings();
    ASSERT_EQ(gRecentFiles.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(gRecentFiles[i], existing[static_cast<size_t>(i)]);

    // Three entries qualify, and the size limit cuts them to two. Before this the key was absent
    // and the default of 30 applied.
    keys.set("fileRecentSize", "2");
    SetKeys(keys);
    LoadSettings();
    EXPECT_EQ(gRecentFiles.size(), 2);

    keys.set("fileRecentSize", "0"); // the first existing entry is still taken
    SetKeys(keys);
    LoadSettings();
    EXPECT_EQ(gRecentFiles.size(), 1);

    // Saving writes the list; entries left from a longer list stay, unread.
    gRecentFiles.clear();
    // A list of one entry, shorter than the five the store still holds.
    gRecentFiles.add(existing[2]);
    gSettings.saveDisabled = 1;
    SaveSettings();
    EXPECT_EQ(store->getValue("fileRecentCount"), "1");
    EXPECT_EQ(store->getValue("fileRecent0"), existing[2]);
    // The old entry is still in the store. It does no harm because the count, now 1, tells the
    // next load where to stop.
    EXPECT_EQ(store->getValue("fileRecent4"), keys["fileRecent4"]);
}

// Each save adds only the minutes since the previous save to the running time.
TEST_F(SettingsKeysTest, RunTimeCountsEachMinuteOnce)
{
    // The start time is a global shared with other tests, so it is put back at the end. The checks
    // in between are EXPECTs, which do not leave the test early.
    const int64_t oldStart = gAppStartTime;
    // The extra second keeps the time clear of the minute boundary: 601 seconds are ten whole
    // minutes, and the test has almost another minute before it would count eleven.
    gAppStartTime = juce::Time::currentTimeMillis() - 10 * 60000 - 1000; // 10 minutes ago
    LoadSettings();
    EXPECT_EQ(gSettings.tim, 0);
    gSettings.saveDisabled = 1;
    SaveSettings();
    EXPECT_EQ(gSettings.tim, 10);
    // Both saves follow at once, so no whole minute has passed since the first. If each save added
    // the time since the start, the total would reach 30.
    SaveSettings();
    SaveSettings();
    EXPECT_EQ(gSettings.tim, 10);
    EXPECT_EQ(store->getValue("tim"), "10");
    gAppStartTime = oldStart;
}

// Follows saveDisabled through its states: disabled, then enabled with changes waiting, then
// enabled with nothing to write.
TEST_F(SettingsKeysTest, SaveWritesTheFileOnlyWhenSomethingChangedAndNotWhenDisabled)
{
    LoadSettings();
    gSettings.saveDisabled = 1;
    SaveSettings();
    EXPECT_FALSE(SettingsFile().exists()); // disabled: keys stored, file not written
    // The save passes the setting on to the store, which is what holds back changes made directly
    // on the store afterwards, as the next lines show.
    EXPECT_TRUE(store->readOnly);
    store->setValue("mdiHistoryCount", 3); // later changes are not written either
    EXPECT_FALSE(SettingsFile().exists());

    gSettings.saveDisabled = 0;
    SaveSettings();
    ASSERT_TRUE(SettingsFile().existsAsFile());
    EXPECT_FALSE(store->readOnly);
    // The change made while saving was disabled was held in memory, not lost: the first enabled
    // save writes it.
    EXPECT_EQ(ReadStore(SettingsFile())->getValue("mdiHistoryCount"), "3");
    EXPECT_EQ(ReadStore(SettingsFile())->getValue("version"), "2018424");

    // A second save with nothing changed writes no file. Only "applicatonEnd"
    // (the time of the save, to the second) can differ: retry when a second
    // boundary fell between the two saves.
    bool checked = false;
    // Five tries at most, so the test ends even on a machine where the saves keep falling into
    // different seconds.
    for (int attempt = 0; attempt < 5 && !checked; ++attempt)
    {
        // Brings the store up to date, so that the save being tested has nothing left to write but
        // a possible new time.
        SaveSettings();
        // With the file gone, any write by the next save shows up as the file being there again.
        SettingsFile().deleteFile();
        const juce::String end = store->getValue("applicatonEnd");
        SaveSettings();
        // The second changed between the saves, so the file may rightly have been written. This
        // try proves nothing and is repeated.
        if (store->getValue("applicatonEnd") != end)
            continue;
        EXPECT_FALSE(SettingsFile().exists());
        checked = true;
    }
    // Fails the test when all five tries fell on a second boundary, rather than letting it pass
    // without having checked anything.
    EXPECT_TRUE(checked);
}
