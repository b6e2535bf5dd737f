/*
 * Moves the program's settings between one flat record and a keyed store. A table gives each key
 * its kind, byte offset, limits and default; LoadSettings and SaveSettings walk it in the same
 * order, and keys that need more than a plain copy are marked with a special case. That order
 * matters, since some values are computed from keys loaded earlier. Hooks and the colour listener
 * have to be registered before LoadSettings to take part in it. A second list names the live
 * fields, whose values can be captured and later merged into a copy of the record.
 */
#include "settings/Settings.h"

#include "core/MotionCmd.h"
#include "settings/Profile.h"
#include "settings/RecentFiles.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <unordered_map>

// The one record in use: LoadSettings fills it, the live source updates it and SaveSettings writes
// it out.
SettingsStruct gSettings;

// Hands out the address of the record itself, not a copy, so a caller's writes take effect at once
// and reach the store with the next save. No lock is taken here.
extern "C" SettingsStruct* GetSettings()
{
    return &gSettings;
}

// The release 2018.4.24, written without its dots.
const char* const kSettingsVersion = "2018424";

namespace SettingsKeys
{
namespace
{
// Bounds the angle settings in radians and gives the fixed camera perspective that LoadSettings
// sets.
constexpr double kPi = 3.14159265358979323846;

// Pairs a rule with its bounds so that a table row can name both in one argument; the Builder
// copies them into the KeyDesc.
struct LimitRule
{
    Rule rule;
    // Both bounds are inclusive. Only Range reads lo; MinusOneOr reads hi alone, and Flag has its
    // 0 and 1 built into LimitInt.
    double lo, hi;
};
// Numbers pass unchanged, except that LimitDouble still replaces a NaN with the default.
const LimitRule NONE{Rule::None, 0, 0};
const LimitRule FLAG{Rule::Flag, 0, 1};
LimitRule R(double lo, double hi) { return {Rule::Range, lo, hi}; }
// Meant for int keys: LimitInt turns a negative number into -1 and caps the rest at hi, while
// LimitDouble does not act on this rule.
LimitRule M1(double hi) { return {Rule::MinusOneOr, -1, hi}; }
// Marks a field whose value LoadSettings derives itself, so no limit applies to it.
const LimitRule COMPUTED{Rule::Computed, 0, 0};

// +-1000000, the range of most lengths.
const LimitRule LEN = {Rule::Range, -1000000, 1000000};

// Collects the table rows in call order. That order is kept through loading and saving, so a row
// whose value depends on another field must be added after the row for that field.
class Builder
{
public:
    std::vector<KeyDesc> keys;

    // The default travels as a double, which holds any 32-bit int exactly; ReadKey casts it back.
    void Int(const std::string& key, size_t off, double def, LimitRule r, Special sp = Special::None)
    {
        keys.push_back({key, Kind::Int, off, 0, 0, r.rule, r.lo, r.hi, def, "", sp});
    }
    void Dbl(const std::string& key, size_t off, double def, LimitRule r, Special sp = Special::None)
    {
        keys.push_back({key, Kind::Double, off, 0, 0, r.rule, r.lo, r.hi, def, "", sp});
    }
    // The default is text because ReadKey sends it through the same ParseColour as a stored
    // colour.
    void Col(const std::string& key, size_t off, const char* def, Special sp = Special::None)
    {
        keys.push_back({key, Kind::Colour, off, 0, 0, Rule::None, 0, 0, 0, def, sp});
    }
    // capacity counts wchar_t places including the terminator. A negative maxChars means as many
    // characters as fit, so the password's capacity of 33 leaves 32 characters.
    void Txt(const std::string& key, size_t off, int capacity, int maxChars = -1)
    {
        keys.push_back({key, Kind::Text, off, capacity, maxChars < 0 ? capacity - 1 : maxChars,
                        Rule::None, 0, 0, 0, "", Special::None});
    }
    // Adds a key without a field. The offset of 0 is only a filler: ReadKey and WriteKey skip this
    // kind, and the special case alone decides what happens.
    void Store(const std::string& key, Special sp)
    {
        keys.push_back({key, Kind::Store, 0, 0, 0, Rule::None, 0, 0, 0, "", sp});
    }
    // Arrays, element by element; defs gives each element's default (the last repeats).
    void IntArr(const std::string& key, size_t off, int n, std::vector<double> defs, LimitRule r)
    {
        // The index is appended without a separator, giving ioInputInvert0, ioInputInvert1 and so
        // on. These are the stored names, so another scheme would no longer find the saved values.
        for (int i = 0; i < n; ++i)
            Int(key + std::to_string(i), off + sizeof(int) * i, Def(defs, i), r);
    }
    void DblArr(const std::string& key, size_t off, int n, std::vector<double> defs, LimitRule r)
    {
        // Same naming as IntArr, but the offset advances by the size of a double.
        for (int i = 0; i < n; ++i)
            Dbl(key + std::to_string(i), off + sizeof(double) * i, Def(defs, i), r);
    }

private:
    // Picks the default for element i and repeats the last one past the end: with {1, 1, 1, 0},
    // element 5 uses index min(5, 3) = 3 and gets 0.
    static double Def(const std::vector<double>& d, int i)
    {
        // The empty test has to come first, because size() - 1 would wrap around to a huge index
        // on an empty list.
        return d.empty() ? 0.0 : d[std::min<size_t>(static_cast<size_t>(i), d.size() - 1)];
    }
};

// Byte position of a field in the record; the accessors below add it to the record's address.
#define OFF(f) offsetof(SettingsStruct, f)
// #f turns the field name into the stored key, so renaming a field also renames its key, and
// values saved under the old name are no longer found.
#define INT(f, def, r) b.Int(#f, OFF(f), def, r)
#define DBL(f, def, r) b.Dbl(#f, OFF(f), def, r)
#define COL(f, def) b.Col(#f, OFF(f), def)
// The size is divided by sizeof(wchar_t) because capacity is in characters, not bytes, and wchar_t
// is wider on some platforms than on others.
#define TXT(f) b.Txt(#f, OFF(f), static_cast<int>(sizeof(SettingsStruct::f) / sizeof(wchar_t)))
// The element count comes from the field's declared size, so lengthening the array in the record
// adds the extra keys by itself, with the last default repeated.
#define INTARR(f, defs, r) b.IntArr(#f, OFF(f), static_cast<int>(sizeof(SettingsStruct::f) / sizeof(int)), defs, r)
#define DBLARR(f, defs, r) b.DblArr(#f, OFF(f), static_cast<int>(sizeof(SettingsStruct::f) / sizeof(double)), defs, r)

// Each axis is assigned to itself by default.
const std::vector<double> kAxisIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// Switches on the first three axes; the trailing 0 serves axis 3 and those after it.
const std::vector<double> kXYZOn = {1, 1, 1, 0};
// Lower ends for the first three axes; the 0 is used from axis 3 on, where kXYZOn also leaves the
// limit switched off.
const std::vector<double> kLimitNeg = {-20, -20, -10, 0};
const std::vector<double> kLimitPos = {200, 350, 40, 0};

// Soft limits and motion range: the order in which they are stored differs
// between the two groups.
void MotorLimits(Builder& b)
{
    // Yields motorLimitNeg0, motorLimitNegAct0, motorLimitNeg1 and so on; the positive ends follow
    // only after the last axis.
    for (int i = 0; i < kSettingsAxes; ++i)
    {
        const std::string n = std::to_string(i);
        // The offset is that of the array plus i elements. min(i, 3) keeps the index inside the
        // four defaults, so axis 5 takes the last one.
        b.Dbl("motorLimitNeg" + n, OFF(motorLimitNeg) + sizeof(double) * i, kLimitNeg[std::min(i, 3)], LEN);
        b.Int("motorLimitNegAct" + n, OFF(motorLimitNegAct) + sizeof(int) * i, kXYZOn[std::min(i, 3)], FLAG);
    }
    for (int i = 0; i < kSettingsAxes; ++i)
    {
        const std::string n = std::to_string(i);
        b.Dbl("motorLimitPos" + n, OFF(motorLimitPos) + sizeof(double) * i, kLimitPos[std::min(i, 3)], LEN);
        b.Int("motorLimitPosAct" + n, OFF(motorLimitPosAct) + sizeof(int) * i, kXYZOn[std::min(i, 3)], FLAG);
    }
}

// Here the four keys of an axis stay together: lower end, its switch, upper end, its switch, then
// the next axis.
void MotionLimits(Builder& b)
{
    for (int i = 0; i < kSettingsAxes; ++i)
    {
        const std::string n = std::to_string(i);
        b.Dbl("motionLimitNeg" + n, OFF(motionLimitNeg) + sizeof(double) * i, kLimitNeg[std::min(i, 3)], LEN);
        b.Int("motionLimitNegAct" + n, OFF(motionLimitNegAct) + sizeof(int) * i, kXYZOn[std::min(i, 3)], FLAG);
        b.Dbl("motionLimitPos" + n, OFF(motionLimitPos) + sizeof(double) * i, kLimitPos[std::min(i, 3)], LEN);
        b.Int("motionLimitPosAct" + n, OFF(motionLimitPosAct) + sizeof(int) * i, kXYZOn[std::min(i, 3)], FLAG);
    }
}

// The four switch/delay/pause groups of the drawing import.
void CadOnOff(Builder& b, const std::string& prefix, size_t spindle, size_t flood, size_t mist, size_t delay,
              size_t pause)
{
    // The key is joined from prefix and suffix, so importCAD_TopOff gives importCAD_TopOffSpindle.
    // The macros can't do that with a field name, hence the offsets come in as arguments and must
    // be passed in the order of the parameters.
    b.Int(prefix + "Spindle", spindle, 0, FLAG);
    b.Int(prefix + "Flood", flood, 0, FLAG);
    b.Int(prefix + "Mist", mist, 0, FLAG);
    // The one double in the group: its field must be a double, as the offset alone carries no
    // type.
    b.Dbl(prefix + "Delay", delay, 0, R(0, 180));
    b.Int(prefix + "Pause", pause, 0, FLAG);
}

// Lists the keys in the order in which they are loaded and saved. Rows may be regrouped only if
// displayMenuSize stays ahead of displayMenuDlgSize and fileRecentSize ahead of fileRecentCount,
// because LoadSettings uses the first of each pair when it reaches the second.
std::vector<KeyDesc> BuildTable()
{
    Builder b;

    // Information and general.
    b.Txt("password", OFF(password), 33);
    // These three have no field in the record. LoadSettings passes over them and SaveSettings
    // writes them from the clock, the start time and the version constant.
    b.Store("applicatonStart", Special::AppStart);
    b.Store("applicatonEnd", Special::AppEnd);
    b.Store("version", Special::Version);
    INT(firmware, 0, NONE);
    INT(serial, 0, NONE);
    TXT(os);
    TXT(cpu);
    INT(mem, 0, NONE);
    TXT(gfx);
    INT(commCnt, 0, NONE);
    INT(commSd, 0, NONE);
    INT(commRd, 0, NONE);
    INT(commErr, 0, NONE);
    INT(commDpl, 0, NONE);
    // LoadSettings adds one after reading, so the value counts loads.
    b.Int("cnt", OFF(cnt), 0, NONE, Special::Count);
    // Running time in minutes; it is read as stored and grows only in SaveSettings.
    b.Int("tim", OFF(tim), 0, NONE, Special::RunTime);
    INT(settingsPageNumber, 0, NONE);
    TXT(description);
    INT(units, 0, FLAG);
    INT(machineType, 1, NONE);
    TXT(notes);
    TXT(lang);

    // Window layout.
    INT(displayX, 0, R(0, 10000));
    INT(displayY, 0, R(0, 10000));
    INT(displayW, 0, R(0, 10000));
    INT(displayH, 0, R(0, 10000));
    INT(displayState, 0, FLAG);
    INT(displayBar1, 260, R(50, 10000));
    INT(displayBar2, 260, R(50, 10000));
    INT(displayTabPos, 0, R(0, 3));
    INT(displayTabState, 0, R(0, 6));
    INTARR(displayTabStateScroll, {0}, NONE);
    // With this rule a stored -37 is loaded as -1 and 12000 as 10000, while 0 stays a valid value.
    INT(displayDlgX, -1, M1(10000));
    INT(displayDlgY, -1, M1(10000));
    INT(displayLogX, -1, M1(10000));
    INT(displayLogY, -1, M1(10000));
    INT(displayLogW, 542, M1(10000));
    INT(displayLogH, 480, M1(10000));
    INT(displayEditX, -1, M1(10000));
    INT(displayEditY, -1, M1(10000));
    INT(displayEditW, 480, M1(10000));
    INT(displayEditH, 310, M1(10000));
    INT(displayCamX, -1, M1(10000));
    INT(displayCamY, -1, M1(10000));
    INT(displayCamW, 480, M1(10000));
    INT(displayCamH, 310, M1(10000));
    DBL(displayCamSld, 100, R(5, 500));
    DBL(displayCamScale, 10, R(0.0001, 1000));
    INT(displayNumberOfPosRows, 4, R(1, 9));
    INT(displayNumberOfDecimals, 3, R(1, 4));
    INTARR(displayAxisOrder, kAxisIndex, M1(9));

    // User-interface options.
    INT(displayDoEval, 1, FLAG);
    INT(displaySpindleRPM, 0, R(0, 2));
    INT(displaySpindleCmd, 0, FLAG);
    INT(displayCoolantCmd, 0, FLAG);
    INT(displayStateGCodes, 1, FLAG);
    INT(displayStateMCodes, 1, FLAG);
    INT(displayStateOtherCodes, 1, FLAG);
    INT(displayJogPanel, 0, FLAG);
    INT(displayJogCrossXY, 0, FLAG);
    INT(displayJogCrossUV, 0, FLAG);
    DBL(displayResolution, 0.1, R(0, 100));
    INT(displayRefresh, 150, R(50, 1000));
    INT(display3DRefresh, 250, R(50, 2500));
    INT(displayLineLimit, 2500000, R(0, 2000000000));
    INT(displayTimeLimit, 60, R(0, 3600));
    INT(displayLoopLimit, 100, R(0, 1000000));
    INT(displayMenuSize, 24, R(16, 64));
    // Needs displayMenuSize, loaded further up. The stored number is written on each save but not
    // read back.
    b.Int("displayMenuDlgSize", OFF(displayMenuDlgSize), 0, COMPUTED, Special::MenuDlgSize);
    INT(displayToolbarSize, 42, R(16, 128));
    INT(displayHint, 1, FLAG);
    INT(displayDialogNative, 1, FLAG);
    INT(displayDialogOptionModal, 0, FLAG);
    INT(displayDialogOptionApply, 0, FLAG);
    INT(displayGCodeTextSize, 15, R(15, 100));
    DBL(displayHandleSize, 1, R(1, 20));
    INT(displayWorkPosBtnMode, 1, R(0, 2));
    INT(displayMachinePosBtnMode, 1, FLAG);
    INT(displayCommandHistory, 0, FLAG);
    INT(displayAutoReload1, 1, FLAG);
    INT(displayAutoReload2, 1, FLAG);
    INT(displayColorSet, 1, R(0, 3));

    // 3D view.
    DBL(displayCameraPanX, 0, NONE);
    DBL(displayCameraPanY, 0, NONE);
    // About -kPi / 6, the same angle that LoadSettings gives the two perspective fields.
    DBL(displayCameraAngleX, -0.52359879, NONE);
    DBL(displayCameraAngleY, -0.52359879, NONE);
    DBL(displayCameraAngleZ, 0, NONE);
    DBL(displayCameraFieldOfView, 0.1, NONE);
    // Saved like other fields, yet replaced by a fixed angle on each load, so a change lasts only
    // until then.
    b.Dbl("displayCameraPerspectiveX", OFF(displayCameraPerspectiveX), 0, COMPUTED, Special::CameraPerspective);
    b.Dbl("displayCameraPerspectiveY", OFF(displayCameraPerspectiveY), 0, COMPUTED, Special::CameraPerspective);
    // One full turn in either direction, in radians: about -6.283 to 6.283.
    DBL(displayCameraRotationX, 0, R(-2 * kPi, 2 * kPi));
    DBL(displayCameraRotationY, 0, R(-2 * kPi, 2 * kPi));
    DBL(displayCameraRotationZ, 0, R(-2 * kPi, 2 * kPi));
    DBL(displayCameraScaleX, 1, R(-10, 10));
    DBL(displayCameraScaleY, 1, R(-10, 10));
    DBL(displayCameraScaleZ, 1, R(-10, 10));
    INT(displayAxisLink, 0, NONE);
    INTARR(displayAxisEnabled, kXYZOn, FLAG);
    DBLARR(displayAxisOrigin, {0}, LEN);
    DBLARR(displayAxisOrientation, {0}, R(-360, 360));
    INT(displayFollowPosition, 0, NONE);
    INT(displayGrid, 1, NONE);
    INT(displayAxesLines, 1, NONE);
    INT(displayAxesCenter, 1, NONE);
    INT(displayLimits, 1, NONE);
    INT(displayExtents, 1, NONE);
    INT(displayToolpathHistory, 0, NONE);
    INT(displayGauges, 7, NONE);
    INT(displayHoover, 1, NONE);
    INT(displayCompleted, 1, NONE);
    INT(displayDepthTest, 0, NONE);
    INT(displayMultisample, 1, NONE);
    INT(displayObjects, 0, NONE);
    INT(displayPanelPos, 1, NONE);
    INT(displayPanel3D, 1, NONE);
    INT(displayPanelGCode, 1, NONE);

    // Colours.
    b.Col("displayColorCustom", OFF(displayColorCustom), "0xff136c74", Special::ColourCustom);
    // Colour defaults are hex text with alpha in the first two digits, followed by red, green and
    // blue.
    COL(color3DBack, "0xff000000");
    COL(color3DAxes, "0xff8b0000");
    COL(color3DGrid, "0xffa9a9a9");
    COL(color3DLimits, "0xffff8c00");
    COL(color3DExtents, "0xff2f4f4f");
    COL(color3DExtentsFeed, "0xff556b2f");
    COL(color3DGauges, "0xffa4a4a4");
    DBL(color3DAlpha, 0.3, R(0, 1));
    DBL(color3DThickness, 1, R(1, 5));
    COL(color3DToolpathTraverse, "0xff008080");
    COL(color3DToolpathLine, "0xfff5deb3");
    COL(color3DToolpathArc, "0xfff5deb3");
    COL(color3DToolpathSync, "0xffffff00");
    COL(color3DToolpathProbe, "0xffff00ff");
    COL(color3DToolpathSelected, "0xffff0000");
    COL(color3DToolpathCompleted, "0xff53cc42");
    COL(color3DToolpathHover, "0xff4781c7");
    COL(color3DToolpathHistory, "0xff282828");
    COL(color3DPositionPos, "0xffffff00");
    COL(color3DPositionSim, "0xffff4500");
    COL(color3DPositionG28, "0xff556B2f");
    COL(color3DPositionG30, "0xff2f4f4f");
    COL(color3DWire, "0xffff0000");
    // The alpha of 80 hex is 128 out of 255, about half transparent; the other default colours in
    // this table are opaque.
    COL(color3DWireSkin, "0x80f0e68c");
    COL(colorGCodeLineNo, "0xff800080");
    COL(colorGCodeGWord, "0xffffa000");
    COL(colorGCodeMWord, "0xff00a6a6");
    COL(colorGCodeAxisWord, "0xff0000ff");
    COL(colorGCodeIJKRWord, "0xff8080ff");
    COL(colorGCodeNWord, "0xff483d8b");
    COL(colorGCodeOWord, "0xffaa6a00");
    COL(colorGCodeSWord, "0xff800000");
    COL(colorGCodeTWord, "0xff0000ff");
    COL(colorGCodeFWord, "0xffff00ff");
    COL(colorGCodeNumber, "0xff008000");
    COL(colorGCodeParam, "0xff008000");
    COL(colorGCodeExpression, "0xff007b80");
    COL(colorGCodeComment, "0xff808080");
    COL(colorGCodeScript, "0xfffd9191");
    COL(colorGCodeOther, "0xff808080");
    COL(colorGCodeError, "0xffff0000");
    COL(colorCam, "0xff000000");

    // Files, program folders, connection, simulation, camera offsets.
    TXT(fileLastOpen);
    // Has to be loaded before the list in the next row, which LoadRecentFiles cuts to this size.
    INT(fileRecentSize, 30, R(0, 100));
    b.Store("fileRecentCount", Special::RecentFiles);
    TXT(gcodeSubprocedureFolders);
    TXT(gcodeExecWhitelist);
    INT(connectionTypeUSB, 1, FLAG);
    INT(connectionTypeNetwork, 0, FLAG);
    INT(connectionAdapterIP, 0, NONE);
    INT(connectionPort, 4357, R(1024, 32768));
    INT(connectionPrimaryDevice, 0, NONE);
    INT(connectionPrimarySerial, 0, NONE);
    INT(connectionPrimaryIP, 0, NONE);
    INT(connectionPrimaryPort, 0, NONE);
    // Written without TXT because the text is held to 255 characters although its 260 places could
    // take 259.
    b.Txt("connectionPrimaryIdent", OFF(connectionPrimaryIdent), 260, 255);
    DBL(transWarpRes, 1, R(0, 100));
    DBLARR(simPosition, {0}, R(-2000000000, 2000000000));
    DBLARR(simBacklash, {0}, R(0, 2000000000));
    INT(simBacklashEnabled, 0, FLAG);
    INT(gcodeOptionalBlock, 1, FLAG);
    DBLARR(cameraOffset1, {0}, LEN);
    DBLARR(cameraOffset2, {0}, LEN);

    // Motors, reference inputs, torch-height control.
    INT(motorStepWidth, 12, R(1, 250));
    INT(motorEnable, 1, FLAG);
    INT(motorEnableInvert, 0, FLAG);
    INT(motorEnableEStop, 0, FLAG);
    INT(motorEnableDynamic, 0, FLAG);
    INTARR(motorOutputOrder, kAxisIndex, M1(9));
    INTARR(motorOutputReverse, {0}, R(0, 8));
    INTARR(motorOutputInvert, {0}, R(0, 8));
    // The lower bound is above zero, so a loaded value is never zero or negative, whatever the
    // store holds.
    DBLARR(motorStepsPerUnit, {100}, R(0.00001, 20000000));
    DBLARR(motorBacklash, {0}, R(0, 10));
    INT(motorBacklashType, 1, R(0, 2));
    DBLARR(motorMaxSpeed, {40}, R(0, 1000000));
    DBLARR(motorMaxAcceleration, {25}, R(0, 100000000));
    DBLARR(motorMaxDeceleration, {25}, R(0, 100000000));
    // Adds the limit rows at this point, so they are stored between the accelerations and the
    // reference pins.
    MotorLimits(b);
    INTARR(refLimitNegPin, {0}, R(0, 9));
    INTARR(refLimitPosPin, {0}, R(0, 9));
    INTARR(refSensorPin, {0}, R(0, 8));
    INT(thcAxis, -1, M1(8));
    INTARR(thcPin, {0}, R(0, 8));
    DBL(thcRangeMin, 0, LEN);
    DBL(thcRangeMax, 0, LEN);
    INT(thcSpeed, 10, R(1, 1000));

    // Speeds, homing, probing, run options.
    DBL(speedTraverse, 2400, R(0.001, 1000000));
    DBL(speedTraverseABC, 2400, R(0.001, 1000000));
    DBL(speedFeed, 2100, R(0.001, 1000000));
    DBL(speedHome, 100, R(0.001, 1000000));
    DBL(speedProbe, 100, R(0.001, 1000000));
    DBL(speedSpindle, 24000, R(0, 1000000));
    DBL(speedTraverseOverride, 1, R(0.01, 2.5));
    DBL(speedFeedOverride, 1, R(0.01, 2.5));
    DBL(speedSpindleOverride, 1, R(0.01, 2.5));
    INTARR(homeOrder, {0}, R(0, 9));
    // Leaves just three values: -1 for a negative number, 0, and 1 for anything larger.
    INTARR(homeDir, {0}, M1(1));
    DBLARR(homePos, {0}, LEN);
    DBL(homeSwitchHysteresis, 2, R(0, 1000000));
    DBLARR(probeSensorPos, {0}, LEN);
    DBL(probeSensorSizeZ, 1.6, LEN);
    DBL(probeSensorSizeXY, 0, R(0, 1000000));
    DBL(probeSensorDistZ, 3, R(0, 1000000));
    DBL(probeSensorDistXY, 10, R(0, 1000000));
    INT(singleStepEnabled, 0, FLAG);
    INT(pauseOptionalEnabled, 1, FLAG);
    INT(ignoreLimits, 0, R(0, 3));

    // Motion planning, kinematics, motion range, jogging.
    DBL(cycleTime, 0.001, R(0.001, 0.5));
    INT(motionEngineBuffer, 131072, R(32, 1048576));
    INT(deviceBuffer, 128, R(4, 128));
    INT(deviceMaxPacket, 5, R(1, 20));
    INT(readAhead, 500, R(2, 10000));
    DBL(curveTolerance, 0.05, R(0.0001, 100));
    INT(arcInterpolation, 0, FLAG);
    DBL(motionCAMTolerance, 0.001, R(0, 100));
    INT(motionBlendBacklash, 0, R(0, 2));
    DBLARR(motionJoinAngle, {0}, R(0, kPi));
    // Three quarters of kPi is about 2.356 radians, or 135 degrees.
    DBLARR(motionBreakAngle, {3 * kPi / 4}, R(0, kPi));
    DBLARR(motionBlendTolerance, {1.5}, R(0, 100));
    // The store holds a name instead of the number, so the default and rule in this row are not
    // used by LoadSettings, which falls back to 1 on its own.
    b.Int("motionKinematics", OFF(motionKinematics), 1, NONE, Special::Kinematics);
    DBL(motionMaxSpeed, 40, R(0, 1000000));
    DBL(motionMaxAcceleration, 25, R(0, 100000000));
    DBL(motionMaxDeceleration, 25, R(0, 100000000));
    MotionLimits(b);
    DBL(jogSpeed, 12, R(0.01, 1000000));
    DBL(jogStep, 0.1, R(0.001, 25));
    INT(jogTimeout, 5000, R(1000, 30000));
    // Loading this row also computes the two constants below it, so their rows need no reading.
    b.Int("jogPotCenter", OFF(jogPotCenter), 167, R(kJogPotCenterMin, kJogPotCenterMax), Special::JogPotCenter);
    b.Dbl("jogPotCenterR1", OFF(jogPotCenterR1), 0, COMPUTED, Special::JogPotConstant);
    b.Dbl("jogPotCenterR0", OFF(jogPotCenterR0), 0, COMPUTED, Special::JogPotConstant);

    // Inputs and outputs, motor drivers.
    INTARR(ioOutputInvert, {0}, FLAG);
    INT(ioOutputRCServoLo, 800, R(200, 3000));
    INT(ioOutputRCServoHi, 2400, R(200, 3000));
    INT(ioOutputSpindlePin, 0, R(0, 8));
    INT(ioOutputSpindleDirPin, 0, R(0, 8));
    INT(ioOutputSpindleSpeedPin, 0, R(0, 8));
    DBL(ioOutputSpindleSpeedMin, 1200, R(0, 1000000));
    DBL(ioOutputSpindleSpeedMax, 24000, R(0, 1000000));
    INT(ioOutputSpindleUsePWM, 0, FLAG);
    INT(ioOutputSpindleUsePWMFreq, 12000, R(10, 500000));
    INT(ioOutputSpindleUseRC, 0, FLAG);
    DBL(ioOutputSpindleTimeStart, 0, R(0, 30));
    DBL(ioOutputSpindleTimeStop, 0, R(0, 30));
    INT(ioOutputMistPin, 0, R(0, 8));
    INT(ioOutputFloodPin, 0, R(0, 8));
    INTARR(ioInputInvert, {0}, FLAG);
    INTARR(ioLimitInvert, {0}, FLAG);
    INTARR(ioJogInvert, {0}, FLAG);
    INT(ioExtFreq, 100000, R(1000, 10000000));
    INT(ioExtSEL1Invert, 0, FLAG);
    INT(ioExtSEL2Invert, 0, FLAG);
    INT(ioTXBaudRate, 115200, R(1200, 2000000));
    INT(ioI2CFreq, 400000, R(1000, 3400000));
    INT(ioEStopEnabled, 0, FLAG);
    INT(ioEStopInvert, 0, FLAG);
    INT(ioErrorEnabled, 0, FLAG);
    INT(ioErrorInvert, 0, FLAG);
    INT(ioMPGEnabled, 0, FLAG);
    INT(ioMPGPPR, 100, R(0, 6000));
    INT(ioMPGReverse, 0, FLAG);
    // The braces sit inside parentheses because the preprocessor would otherwise split the list at
    // its commas and see too many macro arguments.
    INTARR(ioMPGMode, std::vector<double>({0, 1, 0, 0, 1, 1, 1}), FLAG);
    DBLARR(ioMPGModeValue, std::vector<double>({0, 0.1, 0.1, 1, 10, 0.1, 0.01}), R(0, 25));
    INT(ioSpindlePPR, 100, R(0, 6000));
    INT(ioSpindleReverse, 0, FLAG);
    INT(ioSpindleIdxPPR, 1, R(0, 6000));
    INT(ioSpindleIdxInvert, 0, FLAG);
    INT(ioSpindleIdxDebounce, 1000, R(0, 50000));
    INT(ioEncPPR, 100, R(0, 6000));
    INT(ioEncReverse, 0, FLAG);
    DBL(driverCurrent, 0.5, R(0, 2.5));
    INT(driverMicrostepping, 4, R(1, 6));

    // Drawing import.
    INT(importCAD_ScriptEnabled, 0, FLAG);
    // Keys whose names begin with importCAD_, importGerber_ or importNCDrill_ also become live
    // fields, because LiveFields selects them by prefix. A new row with such a name joins them
    // without further work.
    INT(importCAD_UnitsMM, 1, FLAG);
    DBL(importCAD_Scale, 1, R(0, 10000));
    INT(importCAD_Extents, 0, R(0, 5));
    INT(importCAD_InterpolateArcs, 0, FLAG);
    INT(importCAD_Loops, 1, R(1, 1000));
    DBL(importCAD_FeedSpeed, 1500, R(0, 1000000));
    DBL(importCAD_PlungeSpeed, 100, R(0, 1000000));
    INT(importCAD_UseToolChange, 0, FLAG);
    INT(importCAD_UseToolChangePause, 0, FLAG);
    INT(importCAD_UseSpindle, 1, FLAG);
    DBL(importCAD_SpindleSpeed, 24000, R(0, 1000000));
    INT(importCAD_UseFlood, 0, FLAG);
    INT(importCAD_UseMist, 0, FLAG);
    INT(importCAD_Mode, 0, FLAG);
    INT(importCAD_UseUVW, 0, FLAG);
    INT(importCAD_Plane, 0, R(0, 2));
    INT(importCAD_SafeHeightEnabled, 1, FLAG);
    DBL(importCAD_SafeHeight, 5, LEN);
    DBL(importCAD_StartHeight, 0, LEN);
    DBL(importCAD_StepDown, 0, LEN);
    DBL(importCAD_CutHeight, 0, LEN);
    INT(importCAD_TabEnabled, 0, FLAG);
    DBL(importCAD_TabDistance, 0, R(0, 1000000));
    DBL(importCAD_TabSize, 0, R(0, 1000000));
    INT(importCAD_TangKnifeEnabled, 0, FLAG);
    // The offsets follow the parameter order of CadOnOff: spindle, flood, mist, delay, pause. Two
    // swapped int fields would still compile and store each value under the other's key.
    CadOnOff(b, "importCAD_BottomOff", OFF(importCAD_BottomOffSpindle), OFF(importCAD_BottomOffFlood),
             OFF(importCAD_BottomOffMist), OFF(importCAD_BottomOffDelay), OFF(importCAD_BottomOffPause));
    CadOnOff(b, "importCAD_TopOff", OFF(importCAD_TopOffSpindle), OFF(importCAD_TopOffFlood),
             OFF(importCAD_TopOffMist), OFF(importCAD_TopOffDelay), OFF(importCAD_TopOffPause));
    CadOnOff(b, "importCAD_TopOn", OFF(importCAD_TopOnSpindle), OFF(importCAD_TopOnFlood),
             OFF(importCAD_TopOnMist), OFF(importCAD_TopOnDelay), OFF(importCAD_TopOnPause));
    CadOnOff(b, "importCAD_BottomOn", OFF(importCAD_BottomOnSpindle), OFF(importCAD_BottomOnFlood),
             OFF(importCAD_BottomOnMist), OFF(importCAD_BottomOnDelay), OFF(importCAD_BottomOnPause));

    // Gerber import.
    INT(importGerber_ScriptEnabled, 0, FLAG);
    DBL(importGerber_FeedSpeed, 1500, R(0, 1000000));
    DBL(importGerber_PlungeSpeed, 100, R(0, 1000000));
    DBL(importGerber_SafeHeight, 5, LEN);
    DBL(importGerber_StartHeight, 0, LEN);
    INT(importGerber_UseToolChange, 0, FLAG);
    INT(importGerber_Mirror, 0, FLAG);
    DBL(importGerber_PCBSizeX, 0, R(0, 1000000));
    DBL(importGerber_PCBSizeY, 0, R(0, 1000000));
    INT(importGerber_UseSpindle, 1, FLAG);
    DBL(importGerber_SpindleSpeed, 24000, R(0, 1000000));
    INT(importGerber_UseFlood, 0, FLAG);
    INT(importGerber_UseMist, 0, FLAG);
    INT(importGerber_UsePolygons, 1, FLAG);
    INT(importGerber_UseTracks, 1, FLAG);
    INT(importGerber_UsePads, 1, FLAG);
    INT(importGerber_UsePadsWithHoles, 1, FLAG);
    INT(importGerber_MarkPadsCircle, 0, FLAG);
    INT(importGerber_MarkPadsRectangle, 0, FLAG);
    INT(importGerber_MarkPadsOval, 0, FLAG);
    INT(importGerber_MarkPadsPolygon, 0, FLAG);
    INT(importGerber_MarkPadsOther, 0, FLAG);
    DBL(importGerber_MarkPadsCutHeight, -0.15, LEN);
    INT(importGerber_MarkPadsPause, 0, FLAG);
    INT(importGerber_MarkPadsToolNumber, 1, R(0, 10000));
    INT(importGerber_DrillPadsCircle, 0, FLAG);
    INT(importGerber_DrillPadsRectangle, 0, FLAG);
    INT(importGerber_DrillPadsOval, 0, FLAG);
    INT(importGerber_DrillPadsPolygon, 0, FLAG);
    INT(importGerber_DrillPadsOther, 0, FLAG);
    DBL(importGerber_DrillPadsCutHeight, -3, LEN);
    INT(importGerber_DrillPadsPause, 0, FLAG);
    INT(importGerber_DrillPadsToolNumber, 2, R(0, 10000));
    INT(importGerber_CutModeIsolation, 1, FLAG);
    INT(importGerber_CutModeCenterline, 0, FLAG);
    INT(importGerber_CutModePasses, 1, NONE);
    DBL(importGerber_CutModeCutHeight, -0.15, LEN);
    INT(importGerber_CutModePause, 0, FLAG);
    INT(importGerber_CutModeToolNumber, 3, R(0, 10000));
    DBL(importGerber_CutModeToolDiameter, 0.2, R(0, 1000000));
    INT(importGerber_ClearCopperEnabled, 0, FLAG);
    INT(importGerber_ClearCopperOutline, 1, FLAG);
    DBL(importGerber_ClearCopperBorder, 0, R(0, 100));
    DBL(importGerber_ClearCopperCutHeight, -0.15, LEN);
    INT(importGerber_ClearCopperPause, 0, FLAG);
    INT(importGerber_ClearCopperToolNumber, 4, R(0, 10000));
    DBL(importGerber_ClearCopperToolDiameter, 0.2, R(0, 1000000));

    // Drill import.
    INT(importNCDrill_ScriptEnabled, 0, FLAG);
    DBL(importNCDrill_FeedSpeed, 1500, R(0, 1000000));
    DBL(importNCDrill_PlungeSpeed, 100, R(0, 1000000));
    DBL(importNCDrill_SafeHeight, 5, LEN);
    DBL(importNCDrill_StartHeight, 0, LEN);
    DBL(importNCDrill_CutHeight, -3, LEN);
    INT(importNCDrill_UseToolChange, 0, FLAG);
    INT(importNCDrill_UseSpindle, 1, FLAG);
    INT(importNCDrill_UseFlood, 0, FLAG);
    INT(importNCDrill_UseMist, 0, FLAG);
    INT(importNCDrill_Mirror, 0, FLAG);
    DBL(importNCDrill_PCBSizeX, 0, R(0, 100000));
    DBL(importNCDrill_PCBSizeY, 0, R(0, 100000));

    return b.keys;
}

#undef OFF
#undef INT
#undef DBL
#undef COL
#undef TXT
#undef INTARR
#undef DBLARR

// Reaches the field by its byte offset, hence the step through char*. The row's kind is not
// checked here, so callers must choose the accessor by kind, as ReadKey and WriteKey do.
int& IntField(const KeyDesc& d, SettingsStruct& s)
{
    return *reinterpret_cast<int*>(reinterpret_cast<char*>(&s) + d.offset);
}
// The const overload returns the value, which is all that saving needs.
int IntField(const KeyDesc& d, const SettingsStruct& s)
{
    return *reinterpret_cast<const int*>(reinterpret_cast<const char*>(&s) + d.offset);
}
// Only for rows of kind Double: on an int row it would also touch the bytes of the neighbouring
// field.
double& DblField(const KeyDesc& d, SettingsStruct& s)
{
    return *reinterpret_cast<double*>(reinterpret_cast<char*>(&s) + d.offset);
}
double DblField(const KeyDesc& d, const SettingsStruct& s)
{
    return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(&s) + d.offset);
}
SettingsColour& ColField(const KeyDesc& d, SettingsStruct& s)
{
    return *reinterpret_cast<SettingsColour*>(reinterpret_cast<char*>(&s) + d.offset);
}
SettingsColour ColField(const KeyDesc& d, const SettingsStruct& s)
{
    return *reinterpret_cast<const SettingsColour*>(reinterpret_cast<const char*>(&s) + d.offset);
}
// Gives the first character of the text; the row's capacity must go along with it, since the
// pointer carries no length.
wchar_t* TxtField(const KeyDesc& d, SettingsStruct& s)
{
    return reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(&s) + d.offset);
}
const wchar_t* TxtField(const KeyDesc& d, const SettingsStruct& s)
{
    return reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(&s) + d.offset);
}
} // namespace

// Builds the table at the first call, so it can be used from other static initialisers. The
// reference and the rows stay valid and unchanged afterwards.
const std::vector<KeyDesc>& GetKeyTable()
{
    static const std::vector<KeyDesc> table = BuildTable();
    return table;
}

// Returns a pointer into the shared table, which the caller must not free, or nullptr for an
// unknown key. Names must match exactly, including case.
const KeyDesc* FindKey(const std::string& key)
{
    // The map stores positions in the table and is built once, so later look-ups do not search the
    // rows one by one.
    static const std::unordered_map<std::string, size_t> index = [] {
        std::unordered_map<std::string, size_t> m;
        const auto& t = GetKeyTable();
        // emplace keeps the first row if a name occurs twice.
        for (size_t i = 0; i < t.size(); ++i)
            m.emplace(t[i].key, i);
        return m;
    }();
    auto it = index.find(key);
    return it == index.end() ? nullptr : &GetKeyTable()[it->second];
}

// Shifts in each hex digit and ignores other characters. In 0xff8b0000 the leading 0 adds nothing,
// the x is skipped and the rest gives ff8b0000. Text without hex digits gives 0, which is fully
// transparent.
SettingsColour ParseColour(const juce::String& text)
{
    uint32_t v = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        // The result is negative for a character that is no hex digit, such as the x.
        const int digit = juce::CharacterFunctions::getHexDigitValue(p.getAndAdvance());
        if (digit >= 0)
            v = (v << 4) | static_cast<uint32_t>(digit); // the last eight digits remain
    }
    return v;
}

// Leading zeros are not written, so 0 becomes 0x0; ParseColour reads the same value back because
// missing digits count as zero.
juce::String ColourToText(SettingsColour c)
{
    // The longest result is 0x with eight digits and a terminator, 11 characters in all.
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%x", static_cast<unsigned>(c));
    return buf;
}

// Brings a number read from the store into the range its row allows and returns the corrected
// value; nothing reports that it was changed.
int LimitInt(const KeyDesc& d, int v)
{
    switch (d.rule)
    {
    case Rule::Flag:
        // Any positive number counts as on: 5 gives 1, while 0 and -3 give 0.
        return v > 0 ? 1 : 0;
    case Rule::Range:
        // The bounds are stored as doubles and cast for an int comparison. With R(16, 128), 10
        // becomes 16 and 200 becomes 128.
        if (v < static_cast<int>(d.lo))
            return static_cast<int>(d.lo);
        if (v > static_cast<int>(d.hi))
            return static_cast<int>(d.hi);
        return v;
    case Rule::MinusOneOr:
        // With M1(8), -7 gives -1, 0 stays 0 and 12 gives 8.
        if (v < 0)
            return -1;
        if (v > static_cast<int>(d.hi))
            return static_cast<int>(d.hi);
        return v;
    case Rule::None:
    case Rule::Computed:
        break;
    }
    return v;
}

double LimitDouble(const KeyDesc& d, double v)
{
    // A value that is not a number takes the key's default: no setting is
    // meant to be NaN, and the upper limit (a maximum speed, a full override)
    // is the worst guess for a damaged value.
    if (std::isnan(v))
        return d.defNumber;
    // Range is the only rule that acts on doubles; the others let the value through.
    if (d.rule != Rule::Range)
        return v;
    // Infinity ends here at the upper bound, and negative infinity falls through to the lower one.
    // An override range of 0.01 to 2.5 turns 3 into 2.5 and 0 into 0.01.
    if (v >= d.hi)
        return d.hi;
    if (v > d.lo)
        return v;
    return d.lo;
}

// Copies one key from the store to its field, handing over the row's default for use when the
// store has no value. Limits are applied after reading, so the default passes through them as
// well.
void ReadKey(const KeyDesc& d, const MySettings& store, SettingsStruct& s)
{
    switch (d.kind)
    {
    case Kind::Int:
        IntField(d, s) = LimitInt(d, store.ReadInt(d.key, static_cast<int>(d.defNumber)));
        break;
    case Kind::Double:
        DblField(d, s) = LimitDouble(d, store.ReadDouble(d.key, d.defNumber));
        break;
    case Kind::Colour:
        ColField(d, s) = ParseColour(store.ReadText(d.key, d.defText));
        break;
    case Kind::Text:
        // Longer text is cut to maxChars and the field is always terminated.
        CopyToWide(TxtField(d, s), d.capacity, d.maxChars, store.ReadText(d.key, d.defText));
        break;
    // No field belongs to this kind; LoadSettings deals with it through the special case.
    case Kind::Store:
        break;
    }
}

// The reverse of ReadKey, but without limits: a field outside its range is written as it stands
// and corrected at the next load.
void WriteKey(const KeyDesc& d, MySettings& store, const SettingsStruct& s)
{
    switch (d.kind)
    {
    case Kind::Int:
        store.WriteInt(d.key, IntField(d, s));
        break;
    case Kind::Double:
        store.WriteDouble(d.key, DblField(d, s));
        break;
    case Kind::Colour:
        store.WriteText(d.key, ColourToText(ColField(d, s)));
        break;
    case Kind::Text:
        // The capacity bounds the reading even if the field has no terminator.
        store.WriteText(d.key, WideToString(TxtField(d, s), d.capacity));
        break;
    case Kind::Store:
        break;
    }
}
} // namespace SettingsKeys

// Copies text into a fixed wide buffer, cutting it at maxChars characters or at the buffer's end,
// whichever comes first.
void CopyToWide(wchar_t* dest, int capacity, int maxChars, const juce::String& text)
{
    // Without room for even a terminator nothing can be written, so dest is left alone.
    if (dest == nullptr || capacity <= 0)
        return;
    // Keeps the last place for the terminator: a capacity of 33 allows 32 characters, and a
    // capacity of 1 leaves only an empty text.
    if (maxChars > capacity - 1)
        maxChars = capacity - 1;
    int n = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty() && n < maxChars;)
        dest[n++] = static_cast<wchar_t>(p.getAndAdvance());
    // The places behind the terminator are not cleared and keep their earlier contents.
    dest[n] = 0;
}

// Reads up to the terminator or the capacity, whichever comes first; a null pointer gives an empty
// string.
juce::String WideToString(const wchar_t* text, int capacity)
{
    if (text == nullptr)
        return {};
    juce::String out;
    // The index is tested before the character is read, so a completely filled buffer is not
    // overrun.
    for (int i = 0; i < capacity && text[i] != 0; ++i)
    {
        // Where wchar_t is signed, a negative value becomes a very large unsigned one and is
        // caught by the test below.
        const auto c = static_cast<uint32_t>(text[i]);
        // A value that is no Unicode character becomes the replacement character.
        out += static_cast<juce::juce_wchar>(c > 0x10FFFF ? 0xFFFD : c);
    }
    return out;
}

namespace
{
using namespace SettingsKeys;

// Minutes of the current run already added to tim, and the start time they
// were counted from: each save adds only what has passed since the last one.
int64_t sRunTimeStart = 0;
int sRunTimeCounted = 0;

// Set during static initialisation (see Settings.h); constant-initialised, so
// a setter that runs before this file's dynamic initialisation finds them.
KinematicsSettingsHooks sKinematicsHooks;
// Stays null until a listener is registered, and LoadSettings tests for that before calling it.
void (*sCustomColourListener)(uint32_t) = nullptr;
// Set at start-up (see Settings.h).
std::atomic<LiveSettingsSource> sLiveSource{nullptr};

// Rebuilds the list from numbered keys in stored order. It relies on gSettings.fileRecentSize
// being loaded already, which the table order ensures.
void LoadRecentFiles(const MySettings& store)
{
    // Without this a second load would append to the list instead of replacing it.
    gRecentFiles.clear();
    const int count = store.ReadInt("fileRecentCount", 0);
    // A damaged count does not make the loop endless: the list never holds
    // more than 100 entries, and a few thousand keys are far more than any
    // saved list had.
    const int limit = std::min(count, 10000);
    // A zero or negative count skips the loop and leaves the list empty.
    for (int i = 0; i < limit; ++i)
    {
        // A missing or empty entry is passed over and does not end the list.
        const juce::String path = store.ReadText("fileRecent" + juce::String(i), {});
        if (path.isEmpty())
            continue;
        // juce::File expects an absolute path, so a relative one is resolved against the working
        // directory first. Only the existence test uses the result; the list keeps the text as
        // stored.
        const juce::File file = juce::File::isAbsolutePath(path)
                                    ? juce::File(path)
                                    : juce::File::getCurrentWorkingDirectory().getChildFile(path);
        // Files that no longer exist drop out here, and the next save stores the list without
        // them.
        if (!file.exists())
            continue;
        gRecentFiles.add(path);
        // Only kept files count towards the size: with a size of 2 and A missing, the stored A, B,
        // C gives B and C.
        if (gRecentFiles.size() >= gSettings.fileRecentSize)
            break;
    }
}

// Writes the count and then the entries from 0 up. Entries left over from a longer list are not
// removed, but loading reads only as many as the count says.
void SaveRecentFiles(MySettings& store)
{
    store.WriteInt("fileRecentCount", gRecentFiles.size());
    for (int i = 0; i < gRecentFiles.size(); ++i)
        store.WriteText("fileRecent" + juce::String(i), gRecentFiles[i]);
}

// Takes milliseconds since 1970 and gives local time, with the largest unit first and padded
// digits.
juce::String FormatTime(int64_t ms)
{
    return juce::Time(ms).formatted("%Y/%m/%d %H:%M:%S");
}
} // namespace

// Derives the two jog potentiometer constants from the centre value and also writes the limited
// centre back. It must run again whenever jogPotCenter changes, or the constants no longer fit it.
void ComputeJogPotConstants(SettingsStruct& s)
{
    // Limiting comes first because the centre is the divisor below, and a zero would stop the
    // program.
    s.jogPotCenter = std::min(std::max(s.jogPotCenter, kJogPotCenterMin), kJogPotCenterMax);
    const int c = s.jogPotCenter;
    // Integer division: the default 167 gives 1023 / 167 = 6, so R1 is 2 * ln(5), about 3.219, and
    // R0 is 167 / 4 = 41.75. With k at 3 or more, k - 2 stays at least 1 and the logarithm stays
    // positive.
    const int k = 1023 / c; // 3 or more
    s.jogPotCenterR1 = 2.0 * std::log(static_cast<double>(k - 1));
    s.jogPotCenterR0 = static_cast<double>(c) / static_cast<double>(k - 2);
}

// Replaces the whole set, so a hook left null in the argument is switched off. If it comes after
// LoadSettings, the stored name could not be looked up and the kinematics are already set to 1.
void SetKinematicsSettingsHooks(const KinematicsSettingsHooks& hooks)
{
    sKinematicsHooks = hooks;
}

// Only one listener is held. A later call replaces it, and nullptr turns the notice off.
void SetCustomColourListener(void (*listener)(uint32_t argb))
{
    sCustomColourListener = listener;
}

// The atomic store lets another thread refresh while the source is being changed. nullptr makes
// RefreshLiveSettings do nothing.
void SetLiveSettingsSource(LiveSettingsSource source)
{
    sLiveSource.store(source);
}

void RefreshLiveSettings()
{
    // The pointer is loaded once, so the test and the call use the same source even if it is
    // swapped in between.
    if (const LiveSettingsSource source = sLiveSource.load())
        source(gSettings);
}

namespace
{
// One live field: a number (an element of an array field) or a whole text.
struct LiveField
{
    // Bytes from the start of SettingsStruct.
    size_t offset;
    // Also the number of bytes the field takes up in a LiveSettingsFields value list.
    size_t size;
    bool isDouble; // compared as a double (NaN equal to NaN), else byte by byte
};

template <typename T>
void AddLiveField(std::vector<LiveField>& out, size_t offset)
{
    // Arrays are split so that each element is merged on its own: a change to element 0 in the
    // copy does not keep element 1 from taking its current value.
    if constexpr (std::is_array_v<T>)
    {
        using Element = std::remove_extent_t<T>;
        // Text is the exception and stays whole, since merging single characters could mix two
        // strings.
        if constexpr (std::is_same_v<Element, wchar_t>)
            out.push_back({offset, sizeof(T), false});
        else
            for (size_t i = 0; i < std::extent_v<T>; ++i)
                out.push_back({offset + i * sizeof(Element), sizeof(Element), std::is_floating_point_v<Element>});
    }
    else
    {
        out.push_back({offset, sizeof(T), std::is_floating_point_v<T>});
    }
}

// The live fields (Settings.h), with the parts of the program that write them.
const std::vector<LiveField>& LiveFields()
{
    // The order of this list is also the layout of the captured bytes. It is built once and never
    // changed, so captures made at different times match field by field.
    static const std::vector<LiveField> fields = [] {
        std::vector<LiveField> out;
// Takes both type and position from the field itself, so a changed type in the record is followed
// here.
#define LIVE(f) AddLiveField<decltype(SettingsStruct::f)>(out, offsetof(SettingsStruct, f))
        // The simulated controller (the live source).
        LIVE(simPosition);
        LIVE(simBacklash);
        // The feed and spindle panels, the override commands.
        LIVE(speedTraverseOverride);
        LIVE(speedFeedOverride);
        LIVE(speedSpindleOverride);
        // The jog panel, the jog speed commands.
        LIVE(jogSpeed);
        // The Machine menu's options, the Program menu's optional blocks.
        LIVE(singleStepEnabled);
        LIVE(pauseOptionalEnabled);
        LIVE(ignoreLimits);
        LIVE(gcodeOptionalBlock);
        // The View menu: what the 3D view draws and the panels shown.
        LIVE(displayFollowPosition);
        LIVE(displayGrid);
        LIVE(displayAxesLines);
        LIVE(displayAxesCenter);
        LIVE(displayLimits);
        LIVE(displayExtents);
        LIVE(displayToolpathHistory);
        LIVE(displayGauges);
        LIVE(displayHoover);
        LIVE(displayCompleted);
        LIVE(displayDepthTest);
        LIVE(displayMultisample);
        LIVE(displayObjects);
        LIVE(displayPanelPos);
        LIVE(displayPanel3D);
        LIVE(displayPanelGCode);
        // The 3D view's camera (its mouse, the View menu, Reset Windows).
        LIVE(displayCameraPanX);
        LIVE(displayCameraPanY);
        LIVE(displayCameraAngleX);
        LIVE(displayCameraAngleY);
        LIVE(displayCameraAngleZ);
        LIVE(displayCameraFieldOfView);
        LIVE(displayCameraPerspectiveX);
        LIVE(displayCameraPerspectiveY);
        // The camera mark and the camera offset dialog; the warp dialog.
        LIVE(cameraOffset1);
        LIVE(cameraOffset2);
        LIVE(displayCamScale);
        LIVE(transWarpRes);
        // Places and sizes: the main window, its panes and tabs, the
        // dialogs, the log and the editor.
        LIVE(displayX);
        LIVE(displayY);
        LIVE(displayW);
        LIVE(displayH);
        LIVE(displayState);
        LIVE(displayBar1);
        LIVE(displayBar2);
        LIVE(displayTabPos);
        LIVE(displayTabState);
        LIVE(displayTabStateScroll);
        LIVE(displayDlgX);
        LIVE(displayDlgY);
        LIVE(displayLogX);
        LIVE(displayLogY);
        LIVE(displayLogW);
        LIVE(displayLogH);
        LIVE(displayEditX);
        LIVE(displayEditY);
        LIVE(displayEditW);
        LIVE(displayEditH);
        // The last file opened, the language.
        LIVE(fileLastOpen);
        LIVE(lang);
        // The running time, which every save counts up.
        LIVE(tim);
        // The system (the 3D view's start) and the controller (a connection).
        LIVE(os);
        LIVE(cpu);
        LIVE(mem);
        LIVE(gfx);
        LIVE(firmware);
        LIVE(serial);
#undef LIVE
        // The drawing imports' options, which their dialogs store.
        for (const KeyDesc& d : GetKeyTable())
        {
            // rfind with position 0 matches only at the start of the name, which makes it a prefix
            // test.
            const bool import = d.key.rfind("importCAD_", 0) == 0 || d.key.rfind("importGerber_", 0) == 0 ||
                                d.key.rfind("importNCDrill_", 0) == 0;
            if (!import)
                continue;
            if (d.kind == Kind::Double)
                out.push_back({d.offset, sizeof(double), true});
            else if (d.kind == Kind::Int)
                out.push_back({d.offset, sizeof(int), false});
            else if (d.kind == Kind::Colour)
                out.push_back({d.offset, sizeof(SettingsColour), false});
            else if (d.kind == Kind::Text)
                out.push_back({d.offset, sizeof(wchar_t) * static_cast<size_t>(d.capacity), false});
        }
        return out;
    }();
    return fields;
}

// Viewing the record as unsigned char is allowed for any type, so one function serves all fields.
const unsigned char* FieldOf(const SettingsStruct& record, const LiveField& f)
{
    return reinterpret_cast<const unsigned char*>(&record) + f.offset;
}

// Decides whether a field still holds its captured value; f gives the length and the way to
// compare.
bool SameValue(const LiveField& f, const unsigned char* a, const unsigned char* b)
{
    if (f.isDouble)
    {
        // Copied out because the captured bytes lie packed and may not be aligned for a double.
        double x = 0.0, y = 0.0;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        // NaN is unequal even to itself, so without the second test a field holding NaN would
        // count as changed each time.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // For a text this covers the whole buffer, including the places behind the terminator.
    return std::memcmp(a, b, f.size) == 0;
}
} // namespace

// Packs the live values of a record one after another, without gaps or names. The result makes
// sense only to TakeLiveSettingsFields, which walks the same list.
LiveSettingsFields GetLiveSettingsFields(const SettingsStruct& record)
{
    LiveSettingsFields out;
    for (const LiveField& f : LiveFields())
    {
        const unsigned char* p = FieldOf(record, f);
        out.values.insert(out.values.end(), p, p + f.size);
    }
    return out;
}

// Merges three states: taken is what the fields held when copy was made, current is what they hold
// now. A field still equal to taken gets the current value, while a changed one is kept. If
// jogSpeed was 12 and is now 20, a copy with 12 becomes 20 and a copy with 15 stays 15.
void TakeLiveSettingsFields(SettingsStruct& copy, const LiveSettingsFields& taken, const LiveSettingsFields& current)
{
    const std::vector<LiveField>& fields = LiveFields();
    size_t at = 0;
    for (const LiveField& f : fields)
    {
        // Values GetLiveSettingsFields did not make (none, too few): the
        // fields they lack stay as the copy holds them.
        if (at + f.size > taken.values.size() || at + f.size > current.values.size())
            return;
        unsigned char* field = reinterpret_cast<unsigned char*>(&copy) + f.offset;
        if (SameValue(f, field, taken.values.data() + at))
            std::memcpy(field, current.values.data() + at, f.size);
        // Advances for kept fields too, or each later field would be compared with the wrong
        // bytes.
        at += f.size;
    }
}

// Fills gSettings from the store row by row, with extra steps for the special rows. It can be
// called again; each call adds one to cnt and notifies the colour listener again.
void LoadSettings()
{
    // Without a store the record stays as it is, and the pause source at the end is not installed.
    if (gMySettings == nullptr)
        return;
    MySettings& store = *gMySettings;
    SettingsStruct& s = gSettings;
    // Loaded settings ask for the password again.
    s.settingsUnlocked = 0;

    for (const KeyDesc& d : GetKeyTable())
    {
        switch (d.special)
        {
        case Special::AppStart:
        case Special::AppEnd:
        case Special::Version:
        case Special::JogPotConstant:
            break; // written only
        case Special::RecentFiles:
            LoadRecentFiles(store);
            break;
        // The angle is fixed at about -0.524 radians, or -30 degrees, whatever the store holds.
        case Special::CameraPerspective:
            *reinterpret_cast<double*>(reinterpret_cast<char*>(&s) + d.offset) = -SettingsKeys::kPi / 6.0;
            break;
        case Special::MenuDlgSize:
            // Four less than the menu size, but at most 32: the default 24 gives 20 and the
            // largest size, 64, gives 32.
            s.displayMenuDlgSize = std::min(s.displayMenuSize - 4, 32);
            break;
        case Special::Kinematics:
        {
            const juce::String name = store.ReadText("motionKinematics", {});
            const int id = sKinematicsHooks.idOfName != nullptr ? sKinematicsHooks.idOfName(name.toStdString()) : 0;
            // An unknown name or an absent hook ends up at kinematics 1, so the field always holds
            // a positive id after loading.
            s.motionKinematics = id > 0 ? id : 1;
            break;
        }
        case Special::Count:
            ReadKey(d, store, s);
            // Stops at the largest int, since going past it would be undefined.
            if (s.cnt < INT_MAX)
                ++s.cnt;
            break;
        case Special::ColourCustom:
            ReadKey(d, store, s);
            // Runs in the middle of loading: rows further down the table still hold their earlier
            // values when the listener is called.
            if (sCustomColourListener != nullptr)
                sCustomColourListener(static_cast<uint32_t>(s.displayColorCustom));
            break;
        case Special::JogPotCenter:
            // The centre must be in the record before the constants are computed from it.
            ReadKey(d, store, s);
            ComputeJogPotConstants(s);
            break;
        case Special::RunTime:
        case Special::None:
            ReadKey(d, store, s);
            break;
        }
    }

    // From now on the motion record asks the loaded setting whether an
    // optional pause stops the machine.
    MotionCmd::SetPauseOptionalEnabledSource([] { return gSettings.pauseOptionalEnabled != 0; });
}

// Writes gSettings to the store in table order, after fetching the live values. Apart from those
// and the running time, the record is not changed.
void SaveSettings()
{
    if (gMySettings == nullptr)
        return;
    MySettings& store = *gMySettings;
    SettingsStruct& s = gSettings;
    // Has to come before the walk, so that the rows are written with the live source's latest
    // values.
    RefreshLiveSettings();

    {
        // The lock covers only the change of the flag and is released before the keys are written.
        // readOnly stays set during the walk and is cleared just before SaveIfNeeded.
        const juce::ScopedLock sl(store.getLock());
        store.readOnly = true;
    }

    for (const KeyDesc& d : GetKeyTable())
    {
        switch (d.special)
        {
        case Special::AppStart:
            store.WriteText(d.key, FormatTime(gAppStartTime));
            break;
        case Special::AppEnd:
            // Each save writes the present moment, so the stored end time is that of the last
            // save.
            store.WriteText(d.key, FormatTime(juce::Time::currentTimeMillis()));
            break;
        case Special::Version:
            store.WriteText(d.key, kSettingsVersion);
            break;
        case Special::RecentFiles:
            SaveRecentFiles(store);
            break;
        case Special::Kinematics:
        {
            // Without this hook the number cannot be turned into a name, so the key is not written
            // at all.
            if (sKinematicsHooks.nameOfId != nullptr)
                store.WriteText("motionKinematics", juce::String::fromUTF8(sKinematicsHooks.nameOfId(s.motionKinematics).c_str()));
            // Lets the kinematics add keys of their own to the store, right after the name.
            if (sKinematicsHooks.saveParams != nullptr)
                sKinematicsHooks.saveParams(store);
            break;
        }
        case Special::RunTime:
            // Without a start time there is nothing to measure, and tim is written as it is.
            if (gAppStartTime > 0)
            {
                // A new start time begins a new run, so the minutes counted for the former one no
                // longer apply.
                if (sRunTimeStart != gAppStartTime)
                {
                    sRunTimeStart = gAppStartTime;
                    sRunTimeCounted = 0;
                }
                const int64_t elapsed = juce::Time::currentTimeMillis() - gAppStartTime;
                // Adding half a minute rounds to the nearest one: 90 seconds give 120000 / 60000 =
                // 2, and 29 seconds give 0. A clock set back behind the start gives 0 instead of a
                // negative time.
                const int total = elapsed > 0 ? static_cast<int>(std::min<int64_t>(
                                                    (elapsed + 30000) / 60000, INT_MAX))
                                              : 0;
                // Only the new minutes are added: a save after 10 minutes turns 100 into 110, and
                // one after 25 minutes adds 15 more for 125. If the clock goes back, nothing is
                // subtracted.
                if (total > sRunTimeCounted)
                {
                    // Summed in 64 bits so that the cap at INT_MAX is applied before anything can
                    // overflow.
                    const int64_t t = static_cast<int64_t>(s.tim) + (total - sRunTimeCounted);
                    s.tim = static_cast<int>(std::min<int64_t>(t, INT_MAX));
                    sRunTimeCounted = total;
                }
            }
            WriteKey(d, store, s);
            break;
        // Computed fields such as displayMenuDlgSize and the jog constants are written here too,
        // although loading derives them afresh.
        default:
            WriteKey(d, store, s);
            break;
        }
    }

    // With saveDisabled set, the values have gone to the store object but SaveIfNeeded is not
    // called, and readOnly remains true after the return.
    if (s.saveDisabled == 0)
    {
        {
            const juce::ScopedLock sl(store.getLock());
            store.readOnly = false;
        }
        // Called once the block above has released the lock and cleared readOnly.
        store.SaveIfNeeded();
    }
}
