// The interpreter's state containers: the modal state with its reset
// defaults, the machine tables that preview and export interpreters copy from
// the machine interpreter, the program state with its 101 frames, and the
// O-word table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/Position9.h"
#include "core/RelaxedAtomic.h"
#include "core/Vector3.h"
#include "interp/BlockRecord.h"
#include "interp/CoordSysTable.h"
#include "interp/InterpTexts.h"
#include "interp/LineList.h"
#include "interp/NamedParams.h"
#include "interp/ToolTable.h"

namespace Interpreter {

class InterpCls;

// ---------------------------------------------------------------------------
// Modal state: every field is readable as a named system parameter.

class ModalStateCls {
public:
    ModalStateCls() { SetDefaults(); }

    // The modal defaults of a reset, with the values the settings give
    // (`units`, `speedFeed`, `speedSpindle`, `motionBlendTolerance`,
    // `motionCAMTolerance`) read from gSettings now.
    void SetDefaults();

    int units;             // 0 millimetres (G21), 1 inches (G20)          _units
    int plane;             // 0 XY (G17), 1 YZ (G19), 2 ZX (G18)            _plane
    int distanceMode;      // 0 absolute (G90), 1 incremental (G91)        _distancemode
    int arcCentreMode;     // 0 absolute (G90.1), 1 incremental (G91.1)    _distancemode_ijk
    int distanceModeABC;   // 0 absolute (G90.2), 1 incremental (G91.2)    _distancemode_abc
    int polarMode;         // 0 off (G15), 1 on (G16)                      _polarmode
    int cycleReturnMode;   // non-zero initial point (G98), 0 R point (G99) _cyclereturnmode
    int feedMode;          // 0 per minute (G94), 1 inverse time (G93), 2 per revolution (G95)
    double feedPerMinute;  // _feedspeed_upm
    double feedInverseTime;
    double feedPerRev;     // _feedspeed_upr
    int spindleMode;       // 0 RPM (G97), non-zero surface speed (G96)
    double spindleRpm;     // _spindlespeed_rpm
    double spindleCss;     // _spindlespeed_css
    double spindleMaxSpeed;  // maximum speed in surface-speed mode; unset when none
    int selectedTool;
    int currentTool;
    double selectedToolDia;
    Position9 selectedToolOff;
    double currentToolDia;
    Position9 currentToolOff;
    // Status decoding switches these three off on another thread without the
    // interpreter's lock (an emergency stop), hence atomic.
    RelaxedAtomic<int> spindle;  // 0 off, 1 clockwise, 2 counter-clockwise
    RelaxedAtomic<int> mist;
    RelaxedAtomic<int> flood;
    int outputBits;        // bit i for output i + 1
    bool outputOn[8];
    double outputFreq[8];
    double outputDuty[8];
    int feedOverrideEnabled;    // M50
    int spindleOverrideEnabled; // M51
    int pauseEnabled;           // M53
    int thcEnabled;             // M54
    int transEnabled;      // _trans_en
    int warpEnabled;       // _warp_en
    int customEnabled;     // _custom_en
    int coordSystem;       // 1..300
    Position9 coordOffsets;
    double coordRotation;
    Position9 workOffset;  // G92
    Position9 toolOffset;
    int latheMode;         // non-zero diameter (G7), 0 radius (G8)
    Position9 axisOffset;  // G52
    Vector3 scaleCentre;
    Vector3 scaleFactors;
    Vector3 rotationCentre;
    double rotationAngle;
    int toolComp;          // 0 off (G40), 1 left (G41), 2 right (G42)
    double toolCompDia;
    int blendMode;         // 0 blending (G64), non-zero exact stop (G61)
    double blendTol;
    double camTol;
    Position9 home1;
    Position9 home2;
    int motion;            // G code times 10
};

// ---------------------------------------------------------------------------
// Machine tables: copied by private interpreters from the machine interpreter.

class MachineTablesCls {
public:
    MachineTablesCls();
    MachineTablesCls(const MachineTablesCls&) = delete;
    MachineTablesCls& operator=(const MachineTablesCls&) = delete;

    void CopyFrom(const MachineTablesCls& other);

    PathListCls folders;               // subprogram folders
    CoordSysTableCls coordSystems;
    bool coordSystemsChanged;          // a command changed a coordinate system
    ToolTableCls tools;

    // Run options.
    bool toolTableChanged;
    bool skipOptionalBlocks;
    bool saveAtProgramEnd;
    bool followMachine;
    bool allowDialogs;
    bool allowCommentCommands;
    bool allowScripts;
    bool scriptKinematics;
    bool endOfFileIsError;
    bool strictNumbers;                // a NaN or infinite value, or a function's domain error, fails the line
    int loopLimit;
    int firstLine;
    int lastLine;
    bool engineRun;
};

// ---------------------------------------------------------------------------
// O-word table

class OWordTableCls;

class OWordCls {
public:
    OWordCls();
    ~OWordCls();
    OWordCls(const OWordCls&) = delete;
    OWordCls& operator=(const OWordCls&) = delete;

    enum Kind { kSub = 1, kLabel = 2, kMacroFrame = 7 };

    OWordCls* next;        // the table's order: most recently found or added first
    TextCls name;          // the label after "O" (at most 511 characters)
    int32_t line;          // line index of the definition in its program
    int32_t kind;
    // Own text when loaded from a subprogram file or made for a macro call;
    // null for a definition in the program (most entries: it is large).
    std::unique_ptr<LineListCls> text;
    bool external;         // the text was loaded from a subprogram file
    int32_t count;
    bool flag1;
    bool flag2;
    uint8_t loopState[16];
    int (*callback)(InterpCls* owner, OWordCls* entry);
    InterpCls* owner;
    std::unique_ptr<BlockCls> block;   // the line a macro frame runs again; null otherwise

    // The frame level; -1 lives until the table is cleared. Only the table
    // sets it (AddOWord): the table is indexed by it.
    int32_t Level() const { return level; }

private:
    friend class OWordTableCls;
    using NameSlot = std::pair<const std::string, OWordCls*>;

    int32_t level = -1;
    // Kept by the table that holds the entry (null while none does).
    const OWordTableCls* table = nullptr;
    OWordCls* prev = nullptr;        // the table's order
    NameSlot* nameSlot = nullptr;    // the table's index entry of this name
    OWordCls* nameNext = nullptr;    // the entries of this name, in the table's order
    OWordCls* namePrev = nullptr;
    OWordCls* levelNext = nullptr;   // the entries of this level, in no order
    OWordCls* levelPrev = nullptr;
};

constexpr int kOWordNameLen = 511;

// The O-words by name: definitions, macro frames and the open control
// blocks. Entries are kept in one list, most recently found or added first,
// and indexed by name and by level, so that a look-up, an addition and a
// removal cost the same however many subroutines a program defines.
class OWordTableCls {
public:
    OWordTableCls() = default;
    ~OWordTableCls() { ClearOWords(); }
    OWordTableCls(const OWordTableCls&) = delete;
    OWordTableCls& operator=(const OWordTableCls&) = delete;

    // First entry with that name (compared case-sensitively over the 511
    // characters a name keeps) whose level is at least minLevel, moved to the
    // front; null when missing. A frame finds only its own control blocks by
    // passing the first level it opens: a recursive call, whose frame has the
    // caller's name and so the caller's labels, never meets the caller's.
    OWordCls* FindOWord(const char* name, int32_t minLevel = INT32_MIN);
    // Reuses an entry of that name at minLevel or deeper (moved to the front,
    // its text kept) or inserts a new one at the front; then sets line, kind
    // and level and resets the control-flow state and the block. Null when
    // out of memory.
    OWordCls* AddOWord(const char* name, int32_t line, int32_t kind, int32_t level,
                       int32_t minLevel = INT32_MIN);
    // Destroys the entry (nothing for null or an entry of another table).
    void RemoveOWord(OWordCls* entry);
    // Destroys every entry whose level is at least the given one.
    int32_t RemoveOWordsFromLevel(int32_t level);
    void ClearOWords();

    OWordCls* First() const { return head; }
    int Count() const { return count; }

private:
    // The three chains an entry stands in (the list, its name's entries and
    // its level's entries) are each linked through a pair of its members.
    using Link = OWordCls* OWordCls::*;
    static void PushFront(OWordCls*& first, OWordCls* e, Link next, Link prev);
    static void Unlink(OWordCls*& first, OWordCls* e, Link next, Link prev);

    void MoveToFront(OWordCls* e);
    void LinkLevel(OWordCls* e);
    void UnlinkLevel(OWordCls* e);
    // Takes the entry out of the list and the name index and destroys it.
    void Destroy(OWordCls* e);

    OWordCls* head = nullptr;
    int count = 0;
    std::unordered_map<std::string, OWordCls*> byName;   // the first entry of each name
    std::map<int32_t, OWordCls*> byLevel;                // an entry of each level in use
};

// ---------------------------------------------------------------------------
// Program frames and the program state

class ProgramFrameCls {
public:
    ProgramFrameCls();
    ProgramFrameCls(const ProgramFrameCls&) = delete;
    ProgramFrameCls& operator=(const ProgramFrameCls&) = delete;

    // Name cleared, line 0, no program, arguments and locals emptied, the
    // stored modal state set to the defaults, both flags false.
    void Reset();

    TextCls frameName;               // "MAIN", an O-word name or a macro frame's name
    int32_t frameLine;               // 0-based index of the next line
    LineListCls* frameProgram;       // not owned
    LocalNumberedList localNumbered; // call arguments #1..#30
    ParamListCls localParams;        // names without "_"
    ModalStateCls frameModal;        // modal state stored at the call
    bool modalStored;
    bool modalRestore;
};

constexpr int kFrameCount = 101;          // main program and 100 call levels
constexpr int kNumberedParamCount = 5001; // #0 .. #5000

// Canned-cycle state: cycle code and 13 remembered values.
struct CycleStateCls {
    int cycleCode;
    double values[13];
    // The Z level (work coordinates, millimetres) the active drilling cycle
    // started from; NaN until its first block runs. Incremental R levels and
    // the G98 return of later blocks count from it.
    double startLevel;
    void Reset();
};

class ProgramStateCls {
public:
    ProgramStateCls();
    ~ProgramStateCls();
    ProgramStateCls(const ProgramStateCls&) = delete;
    ProgramStateCls& operator=(const ProgramStateCls&) = delete;

    // Resets frames, O-word table, dialog requests and the executor state;
    // full also resets the numbered and global parameters, the modal state,
    // the cycle state and the three positions.
    void Reset(bool full);

    // The current frame: frames[frameIndex] for 0..100, frames[0] otherwise.
    ProgramFrameCls& Current();
    LineListCls* GetProgram() { return Current().frameProgram; }
    int32_t GetLine() { return Current().frameLine; }
    int32_t NextLine() { return Current().frameLine + 1; }
    void SetLine(int32_t n) { Current().frameLine = n; }
    // The main program's line, or -1 while the line is suspended.
    int32_t GetFrameLineIndex() const { return lineSuspended ? -1 : frames[0].frameLine; }

    int readerState;
    int32_t frameIndex;               // _level
    ProgramFrameCls frames[kFrameCount];
    bool lineSuspended;               // no line index and no warp while set
    OWordTableCls oWords;
    DlgRequestCls* dialogRequest;     // owned, or null
    ModalStateCls savedOutputState;
    bool manualInput;
    int executedLines;
    int moveCount;
    double numbered[kNumberedParamCount];
    ParamListCls globalParams;
    ModalStateCls modal;
    CycleStateCls cycleState;
    Position9 controllerPosition;     // machine position as sent, warp included
    Position9 machinePosition;        // the same without warp
    Position9 workPosition;           // the same in program coordinates
};

// Aliases under the names the frame-stack view of the state uses.
using FrameStackCls = ProgramStateCls;
using FrameCls = ProgramFrameCls;

// Reads "Parameters.txt" into the state (the part of the interpreter's
// parameter read after its position refresh): resets the move count and the
// cycle state, takes feed and spindle speed from the settings, copies the
// active coordinate system and the current tool's offsets into the modal
// state, registers the 513 names, stores the file name in *parameterFile and
// reads the file. 0, or -1 when the file cannot be opened (the names are
// registered in any case).
int ReadParameters(ProgramStateCls& state, const MachineTablesCls& tables, const std::wstring& fileName,
                   std::wstring* parameterFile);

// Writes the work offset and the two home positions of the modal state to the
// parameter file. 0 when written or when the name is empty; -1 when the file
// cannot be written.
int WriteParameters(const ProgramStateCls& state, const std::wstring& parameterFile);

}  // namespace Interpreter
