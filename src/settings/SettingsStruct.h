/*
 * Lays the program's settings out as one flat block of memory that loading, saving, the interface
 * and the worker threads share. The key table describes a persisted field by its byte offset and
 * kind, so load and save reach it through that description and not by its member name. A load
 * fills the block and works out the derived fields. While the program runs, some fields change by
 * themselves, and a save first pulls in the simulated controller's values before it writes.
 * GetSettings hands the host the address of this same block, not a copy, so the field order and
 * types here are also what the host sees.
 */
#pragma once
// SettingsStruct: the one settings record of the program, held in gSettings.
//
// Every configurable value is a plain field: 32-bit integers (flags hold 0 or
// 1), doubles, ARGB colours (32-bit unsigned, alpha in the top byte), fixed
// zero-terminated wide texts and arrays (per-axis arrays have nine elements in
// the order X Y Z A B C U V W). LoadSettings fills it from the profile's
// settings file, SaveSettings writes it back (settings/Settings.h).
//
// The record has no lock: only the message thread writes it; other threads
// read fields directly.

#include <cstdint>

using SettingsColour = uint32_t;

// Sets the length of the per-axis arrays and with it the offsets of the fields after them. The key
// table holds one key per array element, so another value here also changes which keys exist in
// the settings file.
constexpr int kSettingsAxes = 9;

// Keep the members plain numbers and fixed arrays: the record is zero-filled at start, copied
// whole by the settings window and addressed by byte offset, and a member that owns memory, such
// as std::string, fits none of the field kinds. A new field is neither loaded nor saved until the
// key table has an entry whose kind matches its type.
struct SettingsStruct
{
    // Fields without a key of their own.
    int saveDisabled;          // while non-zero SaveSettings does not write the file
    wchar_t profileName[4097]; // name of the current profile
    // Because of the closing slash, a profile's folder name can be appended directly. Code that
    // sets this path has to keep the slash.
    wchar_t profilePath[4096]; // folder holding the profile folders, ending with "/"

    // Information and general.
    wchar_t password[33];
    int settingsUnlocked; // set once the settings window was opened; cleared by LoadSettings
    // The controller's and the system's identification is written by the running program, on a
    // connection and when the 3D view starts. A settings window copy made earlier must therefore
    // take over the newer values before it replaces the record.
    int firmware;
    int serial;
    wchar_t os[32];
    // CopyToWide with a capacity of 32 leaves room for 31 characters and the terminator; longer
    // text is cut.
    wchar_t cpu[32];
    int mem;
    wchar_t gfx[96];
    int commCnt;
    int commSd;
    int commRd;
    int commErr;
    int commDpl;
    // The load adds the one, not the save: a file holding 41 gives 42 here, and the next save
    // writes 42. Loading twice without a save between gives 42 both times.
    int cnt; // number of program starts
    // Each save adds the minutes since the previous save before writing, so saves ten minutes
    // apart raise it by ten. Writing back an old copy of the record without TakeLiveSettingsFields
    // would lose the minutes added meanwhile.
    int tim; // accumulated running time, minutes
    int settingsPageNumber;
    wchar_t description[260];
    int units; // 0 millimetres, 1 inches
    int machineType;
    wchar_t notes[1040];
    wchar_t lang[260];

    // Window layout.
    int displayX;
    int displayY;
    int displayW;
    int displayH;
    int displayState;
    int displayBar1;
    int displayBar2;
    int displayTabPos;
    int displayTabState;
    int displayTabStateScroll[5];
    // Dialog, log and editor places change in the record while the settings window holds its copy,
    // as do those of the main window. They are merged field by field, so a moved window stays
    // where the operator put it.
    int displayDlgX;
    int displayDlgY;
    int displayLogX;
    int displayLogY;
    int displayLogW;
    int displayLogH;
    int displayEditX;
    int displayEditY;
    int displayEditW;
    int displayEditH;
    int displayCamX;
    int displayCamY;
    int displayCamW;
    int displayCamH;
    double displayCamSld;
    double displayCamScale;
    int displayNumberOfPosRows;
    int displayNumberOfDecimals;
    int displayAxisOrder[kSettingsAxes];

    // User-interface options.
    int displayDoEval;
    int displaySpindleRPM;
    int displaySpindleCmd;
    int displayCoolantCmd;
    int displayStateGCodes;
    int displayStateMCodes;
    int displayStateOtherCodes;
    int displayJogPanel;
    int displayJogCrossXY;
    int displayJogCrossUV;
    double displayResolution;
    int displayRefresh;
    int display3DRefresh;
    int displayLineLimit;
    int displayTimeLimit;
    int displayLoopLimit;
    int displayMenuSize;
    // Derived at load, so assigning displayMenuSize alone leaves this at its old value until it is
    // computed again.
    int displayMenuDlgSize; // computed from displayMenuSize
    int displayToolbarSize;
    int displayHint;
    int displayDialogNative;
    int displayDialogOptionModal;
    int displayDialogOptionApply;
    int displayGCodeTextSize;
    double displayHandleSize;
    int displayWorkPosBtnMode;
    int displayMachinePosBtnMode;
    int displayCommandHistory;
    int displayAutoReload1;
    int displayAutoReload2;
    // Set 3 is not stored colour by colour as a set: it is derived from displayColorCustom, which
    // LoadSettings passes to the custom colour listener.
    int displayColorSet; // 0 dark, 1 grey, 2 light, 3 custom

    // 3D view.
    double displayCameraPanX;
    double displayCameraPanY;
    // The mouse in the 3D view and the View menu write the camera fields directly into the record,
    // so they too count as live fields when an edited copy goes back.
    double displayCameraAngleX;
    double displayCameraAngleY;
    double displayCameraAngleZ;
    double displayCameraFieldOfView;
    // Load sets this to -pi/6, about -0.5236 radians or -30 degrees, whatever the file holds. A
    // value assigned while running lasts until the next load.
    double displayCameraPerspectiveX; // set at load, not read
    double displayCameraPerspectiveY; // set at load, not read
    double displayCameraRotationX;
    double displayCameraRotationY;
    double displayCameraRotationZ;
    double displayCameraScaleX;
    double displayCameraScaleY;
    double displayCameraScaleZ;
    int displayAxisLink;
    int displayAxisEnabled[kSettingsAxes];
    double displayAxisOrigin[kSettingsAxes];
    double displayAxisOrientation[kSettingsAxes];
    int displayFollowPosition;
    int displayGrid;
    int displayAxesLines;
    int displayAxesCenter;
    int displayLimits;
    int displayExtents;
    int displayToolpathHistory;
    int displayGauges;
    int displayHoover;
    int displayCompleted;
    int displayDepthTest;
    int displayMultisample;
    int displayObjects;
    int displayPanelPos;
    int displayPanel3D;
    int displayPanelGCode;

    // Colours.
    SettingsColour displayColorCustom;
    // Colours are stored as text without leading zeros, and reading keeps the last eight
    // hexadecimal digits. "0xff102030" yields the digits 0ff102030, of which ff102030 remain.
    // 0x00102030 is written as "0x102030" and reads back unchanged, with alpha 0; a text of six
    // digits therefore means fully transparent, not opaque.
    SettingsColour color3DBack;
    SettingsColour color3DAxes;
    SettingsColour color3DGrid;
    SettingsColour color3DLimits;
    SettingsColour color3DExtents;
    SettingsColour color3DExtentsFeed;
    SettingsColour color3DGauges;
    double color3DAlpha;
    double color3DThickness;
    SettingsColour color3DToolpathTraverse;
    SettingsColour color3DToolpathLine;
    SettingsColour color3DToolpathArc;
    SettingsColour color3DToolpathSync;
    SettingsColour color3DToolpathProbe;
    SettingsColour color3DToolpathSelected;
    SettingsColour color3DToolpathCompleted;
    SettingsColour color3DToolpathHover;
    SettingsColour color3DToolpathHistory;
    SettingsColour color3DPositionPos;
    SettingsColour color3DPositionSim;
    SettingsColour color3DPositionG28;
    SettingsColour color3DPositionG30;
    SettingsColour color3DWire;
    SettingsColour color3DWireSkin;
    SettingsColour colorGCodeLineNo;
    SettingsColour colorGCodeGWord;
    SettingsColour colorGCodeMWord;
    SettingsColour colorGCodeAxisWord;
    SettingsColour colorGCodeIJKRWord;
    SettingsColour colorGCodeNWord;
    SettingsColour colorGCodeOWord;
    SettingsColour colorGCodeSWord;
    SettingsColour colorGCodeTWord;
    SettingsColour colorGCodeFWord;
    SettingsColour colorGCodeNumber;
    SettingsColour colorGCodeParam;
    SettingsColour colorGCodeExpression;
    SettingsColour colorGCodeComment;
    SettingsColour colorGCodeScript;
    SettingsColour colorGCodeOther;
    SettingsColour colorGCodeError;
    SettingsColour colorCam;

    // Files, program folders, connection, simulation, camera offsets.
    wchar_t fileLastOpen[1040];
    // The recent files themselves are not in this record. They live in gRecentFiles, which
    // LoadSettings rebuilds and SaveSettings writes under their own keys.
    int fileRecentSize;
    wchar_t gcodeSubprocedureFolders[5200];
    wchar_t gcodeExecWhitelist[1040];
    int connectionTypeUSB;
    int connectionTypeNetwork;
    int connectionAdapterIP;
    int connectionPort;
    int connectionPrimaryDevice;
    int connectionPrimarySerial;
    int connectionPrimaryIP;
    int connectionPrimaryPort;
    // 255 characters and the terminator fill 256 of the 260 elements. The limit comes from the
    // key's maxChars, so the array size alone does not tell how much text survives.
    wchar_t connectionPrimaryIdent[260]; // keeps at most 255 characters
    double transWarpRes;
    // The simulated controller's thread keeps its own position and slack and never writes here.
    // These two arrays are current only after RefreshLiveSettings, so call it before copying the
    // record for later write-back.
    double simPosition[kSettingsAxes];
    double simBacklash[kSettingsAxes];
    int simBacklashEnabled;
    int gcodeOptionalBlock;
    // Merging an edited copy works per element: if the window changes element 0 while the camera
    // mark moves element 1, both changes survive.
    double cameraOffset1[3];
    double cameraOffset2[3];

    // Motors, reference inputs, torch-height control.
    int motorStepWidth;
    int motorEnable;
    int motorEnableInvert;
    int motorEnableEStop;
    int motorEnableDynamic;
    int motorOutputOrder[kSettingsAxes];
    int motorOutputReverse[kSettingsAxes];
    int motorOutputInvert[kSettingsAxes];
    // Indexed by axis like the other per-axis arrays: element 2 is Z, element 3 is A.
    double motorStepsPerUnit[kSettingsAxes];
    double motorBacklash[kSettingsAxes];
    int motorBacklashType;
    double motorMaxSpeed[kSettingsAxes];
    double motorMaxAcceleration[kSettingsAxes];
    double motorMaxDeceleration[kSettingsAxes];
    double motorLimitNeg[kSettingsAxes];
    int motorLimitNegAct[kSettingsAxes];
    double motorLimitPos[kSettingsAxes];
    int motorLimitPosAct[kSettingsAxes];
    int refLimitNegPin[kSettingsAxes];
    int refLimitPosPin[kSettingsAxes];
    int refSensorPin[2];
    int thcAxis;
    int thcPin[3];
    double thcRangeMin;
    double thcRangeMax;
    int thcSpeed;

    // Speeds, homing, probing, run options.
    double speedTraverse;
    double speedTraverseABC;
    double speedFeed;
    double speedHome;
    double speedProbe;
    double speedSpindle;
    // The three overrides follow the panels' sliders and the override commands while the program
    // runs, so they may change while the settings window is open.
    double speedTraverseOverride;
    double speedFeedOverride;
    double speedSpindleOverride;
    int homeOrder[kSettingsAxes];
    int homeDir[kSettingsAxes];
    double homePos[kSettingsAxes];
    double homeSwitchHysteresis;
    double probeSensorPos[3];
    double probeSensorSizeZ;
    double probeSensorSizeXY;
    double probeSensorDistZ;
    double probeSensorDistXY;
    int singleStepEnabled;
    int pauseOptionalEnabled;
    int ignoreLimits;

    // Motion planning, kinematics, motion range, jogging.
    double cycleTime;
    int motionEngineBuffer;
    int deviceBuffer;
    int deviceMaxPacket;
    int readAhead;
    double curveTolerance;
    int arcInterpolation;
    double motionCAMTolerance;
    int motionBlendBacklash;
    // With axes numbered in record order, an axis belongs to group index / 3 in integer division:
    // B is axis 4 and falls in group 1, V is axis 7 and falls in group 2.
    double motionJoinAngle[3];      // 0 XYZ, 1 ABC, 2 UVW
    double motionBreakAngle[3];     // 0 XYZ, 1 ABC, 2 UVW
    double motionBlendTolerance[3]; // 0 XYZ, 1 ABC, 2 UVW
    // Ids are translated to names through the kinematics hooks. With no hooks set, a load selects
    // model 1 and a save leaves the stored name and parameters untouched.
    int motionKinematics;           // id of the selected model; the file holds its name
    double motionMaxSpeed;
    double motionMaxAcceleration;
    double motionMaxDeceleration;
    double motionLimitNeg[kSettingsAxes];
    int motionLimitNegAct[kSettingsAxes];
    double motionLimitPos[kSettingsAxes];
    int motionLimitPosAct[kSettingsAxes];
    double jogSpeed;
    double jogStep;
    int jogTimeout;
    // Held to 1..341 because the curve needs 1023 / c to be at least 3. At 342 the division gives
    // 2, which makes R1 zero and R0 a division by zero.
    int jogPotCenter;
    // Change jogPotCenter through ComputeJogPotConstants so that both constants follow. For c =
    // 341, k is 3, R1 = 2 ln 2 = 1.386 and R0 = 341; pot value 341 then gives 1 - ln 2 / 1.386 =
    // 0.5, and 1023 gives 0. Before the first load both are zero, and the speed formula divides by
    // them.
    double jogPotCenterR1; // computed from jogPotCenter
    double jogPotCenterR0; // computed from jogPotCenter

    // Inputs and outputs, motor drivers.
    int ioOutputInvert[8];
    int ioOutputRCServoLo;
    int ioOutputRCServoHi;
    int ioOutputSpindlePin;
    int ioOutputSpindleDirPin;
    int ioOutputSpindleSpeedPin;
    double ioOutputSpindleSpeedMin;
    double ioOutputSpindleSpeedMax;
    int ioOutputSpindleUsePWM;
    int ioOutputSpindleUsePWMFreq;
    int ioOutputSpindleUseRC;
    double ioOutputSpindleTimeStart;
    double ioOutputSpindleTimeStop;
    int ioOutputMistPin;
    int ioOutputFloodPin;
    int ioInputInvert[8];
    // The nine is written out here and does not follow kSettingsAxes.
    int ioLimitInvert[9];
    int ioJogInvert[11];
    int ioExtFreq;
    int ioExtSEL1Invert;
    int ioExtSEL2Invert;
    int ioTXBaudRate;
    int ioI2CFreq;
    int ioEStopEnabled;
    int ioEStopInvert;
    int ioErrorEnabled;
    int ioErrorInvert;
    int ioMPGEnabled;
    int ioMPGPPR;
    int ioMPGReverse;
    int ioMPGMode[7];
    double ioMPGModeValue[7];
    int ioSpindlePPR;
    int ioSpindleReverse;
    int ioSpindleIdxPPR;
    int ioSpindleIdxInvert;
    int ioSpindleIdxDebounce;
    int ioEncPPR;
    int ioEncReverse;
    double driverCurrent;
    int driverMicrostepping;

    // Drawing import (DXF, HP-GL).
    int importCAD_ScriptEnabled;
    // The import dialogs write these options into the record, which makes them live fields: one
    // changed in a dialog survives the write-back of a settings copy unless that copy changed it
    // too.
    int importCAD_UnitsMM;
    double importCAD_Scale;
    int importCAD_Extents;
    int importCAD_InterpolateArcs;
    int importCAD_Loops;
    double importCAD_FeedSpeed;
    double importCAD_PlungeSpeed;
    int importCAD_UseToolChange;
    int importCAD_UseToolChangePause;
    int importCAD_UseSpindle;
    double importCAD_SpindleSpeed;
    int importCAD_UseFlood;
    int importCAD_UseMist;
    int importCAD_Mode;
    int importCAD_UseUVW;
    int importCAD_Plane;
    int importCAD_SafeHeightEnabled;
    double importCAD_SafeHeight;
    double importCAD_StartHeight;
    double importCAD_StepDown;
    double importCAD_CutHeight;
    int importCAD_TabEnabled;
    double importCAD_TabDistance;
    double importCAD_TabSize;
    int importCAD_TangKnifeEnabled;
    int importCAD_BottomOffSpindle;
    int importCAD_BottomOffFlood;
    int importCAD_BottomOffMist;
    double importCAD_BottomOffDelay;
    int importCAD_BottomOffPause;
    int importCAD_TopOffSpindle;
    int importCAD_TopOffFlood;
    int importCAD_TopOffMist;
    double importCAD_TopOffDelay;
    int importCAD_TopOffPause;
    int importCAD_TopOnSpindle;
    int importCAD_TopOnFlood;
    int importCAD_TopOnMist;
    double importCAD_TopOnDelay;
    int importCAD_TopOnPause;
    int importCAD_BottomOnSpindle;
    int importCAD_BottomOnFlood;
    int importCAD_BottomOnMist;
    double importCAD_BottomOnDelay;
    int importCAD_BottomOnPause;

    // Gerber import.
    int importGerber_ScriptEnabled;
    // File imports read the record on worker threads without a lock. Ask
    // SettingsReaders::AnyRunning before replacing the whole record, or a running import could see
    // a mix of old and new values.
    double importGerber_FeedSpeed;
    double importGerber_PlungeSpeed;
    double importGerber_SafeHeight;
    double importGerber_StartHeight;
    int importGerber_UseToolChange;
    int importGerber_Mirror;
    double importGerber_PCBSizeX;
    double importGerber_PCBSizeY;
    int importGerber_UseSpindle;
    double importGerber_SpindleSpeed;
    int importGerber_UseFlood;
    int importGerber_UseMist;
    int importGerber_UsePolygons;
    int importGerber_UseTracks;
    int importGerber_UsePads;
    int importGerber_UsePadsWithHoles;
    int importGerber_MarkPadsCircle;
    int importGerber_MarkPadsRectangle;
    int importGerber_MarkPadsOval;
    int importGerber_MarkPadsPolygon;
    int importGerber_MarkPadsOther;
    double importGerber_MarkPadsCutHeight;
    int importGerber_MarkPadsPause;
    int importGerber_MarkPadsToolNumber;
    int importGerber_DrillPadsCircle;
    int importGerber_DrillPadsRectangle;
    int importGerber_DrillPadsOval;
    int importGerber_DrillPadsPolygon;
    int importGerber_DrillPadsOther;
    double importGerber_DrillPadsCutHeight;
    int importGerber_DrillPadsPause;
    int importGerber_DrillPadsToolNumber;
    int importGerber_CutModeIsolation;
    int importGerber_CutModeCenterline;
    int importGerber_CutModePasses;
    double importGerber_CutModeCutHeight;
    int importGerber_CutModePause;
    int importGerber_CutModeToolNumber;
    double importGerber_CutModeToolDiameter;
    int importGerber_ClearCopperEnabled;
    int importGerber_ClearCopperOutline;
    double importGerber_ClearCopperBorder;
    double importGerber_ClearCopperCutHeight;
    int importGerber_ClearCopperPause;
    int importGerber_ClearCopperToolNumber;
    double importGerber_ClearCopperToolDiameter;

    // Drill import (Excellon).
    int importNCDrill_ScriptEnabled;
    double importNCDrill_FeedSpeed;
    double importNCDrill_PlungeSpeed;
    double importNCDrill_SafeHeight;
    double importNCDrill_StartHeight;
    double importNCDrill_CutHeight;
    int importNCDrill_UseToolChange;
    int importNCDrill_UseSpindle;
    int importNCDrill_UseFlood;
    int importNCDrill_UseMist;
    int importNCDrill_Mirror;
    double importNCDrill_PCBSizeX;
    // A field added after this one leaves the offsets of the existing fields alone; one inserted
    // earlier shifts those behind it, so a host that reads through GetSettings must be built with
    // the same layout.
    double importNCDrill_PCBSizeY;
};

// The one settings record; zero-filled until LoadSettings runs.
extern SettingsStruct gSettings;

// Exported: the address of gSettings, for the host.
extern "C" SettingsStruct* GetSettings();
