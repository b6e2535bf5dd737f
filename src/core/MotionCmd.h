#pragma once
// The motion record: every executable action (moves, waits, outputs,
// messages ...) travels from its producer to the machine as one
// MotionCmd::Data. The record is a fixed-size, type-tagged value:
//
//   header   type, lineIndex, auxIndex, probing
//   payload  one per type, all sharing the same storage (a union)
//   tail     nullBlock, dataExHead, dataExCount
//
// The field layout is read by planners outside this library through the
// exported C interface: keep every field, its type and its order as they are.
//
// Reaching the payload fields: each type's payload is a plain struct member
// of the union, named after the type:
//   rec.move.speed, rec.move.position      MoveTraverse, MoveLine, MoveArc
//   rec.begin.position                      Begin
//   rec.delay.seconds, rec.comment.text     Delay, Comment
// (The same field name sits at different places in different payloads -
// position, direct, value, length, data, argument, replyLength - and
// Position9 zeroes itself on construction, so the payloads cannot be
// anonymous structs.)
//
// DataEx: a record owns a singly linked list of further records (the
// compensation moves the planners append). Copying a record never shares
// that list: a copy gets an empty list; a move hands the list over.

#include <cstdint>

#include "core/Position9.h"
#include "core/Vector3.h"

// Geometry block of a move (the move itself, and the blends at its start
// and end).
struct MotionSegment
{
    Position9 delta;            // end minus start
    double lengths[3];          // path length of the XYZ, ABC and UVW groups
    double angleToNext[3];      // per group, angle to the next move's start direction
    Position9 dirStart;         // unit direction at the start, per group
    Position9 dirEnd;           // unit direction at the end, per group
    Position9 ratio;            // per-axis share of the move
    Position9 extra;            // a further per-axis value kept by the planners
};

// A move's lead-in (blendStart) and lead-out (blendEnd) segment: half of a
// corner-blending arc, or a straight backlash take-up. Same size as
// MotionSegment (51 doubles). Arc angles are measured in the frame that turns
// arcNormal onto +Z; a point at angle t is arcCenter + the inverse of that
// rotation applied to (arcRadius cos t, arcRadius sin t, 0), per group.
struct BlendSegment
{
    Position9 end;              // end point of the segment
    double length[3];           // length per group (XYZ, ABC, UVW)
    double arcRadius[3];        // arc radius per group
    Position9 arcCenter;        // arc centre, per group
    Position9 arcNormal;        // unit normal of the arc's plane per group, z >= 0
    double sweep[3];            // signed sweep per group
    double angleFrom[3];        // start angle per group
    double angleTo[3];          // end angle per group
    Position9 dir;              // unit direction per group of a straight lead-in
};

namespace MotionCmd
{

enum Type : int32_t
{
    Begin = 1,
    End = 2,
    MoveTraverse = 3,
    MoveLine = 4,
    MoveArc = 5,
    Jog = 6,
    Probe = 7,
    Delay = 8,
    SetPosition = 9,
    Pause = 10,
    Spindle = 11,
    SpindleCmd = 12,
    CoolantMist = 13,
    CoolantFlood = 14,
    Output = 15,
    OutputPWM = 16,
    ExtOut = 17,
    TXOut = 18,
    I2C = 19,
    Input = 20,
    ExtIn = 21,
    Aux = 22,
    THC = 23,
    WaitInput = 24,
    MotionMode = 25,
    Synchronize = 26,
    Comment = 27,
};

// Name of a type ("MoveLine"), "Unknown" for any value outside 1..27.
const char* Typ2Str(int type);

// The control value that the motion engine and the planners consult while
// records flow. 4 and 5 are not used. Only the motion engine changes it.
enum Ctrl : int32_t
{
    CtrlNone = 0,
    CtrlPauseBegin = 1,
    CtrlPause = 2,
    CtrlPauseEnd = 3,
    CtrlStopSoftBegin = 6,
    CtrlStopSoft = 7,
    CtrlStopHardBegin = 8,
    CtrlStopHard = 9,
};

// Comment sub-commands (the comment keyword that produces each).
enum CommentCommand : int32_t
{
    CommentMsg = 1,          // "msg,"
    CommentMsgDlg = 2,       // "msgdlg," (stops the program)
    CommentPrint = 3,        // "print,"
    CommentLog = 4,          // "log,"
    CommentLogOpen = 5,      // "logopen,"
    CommentLogAppend = 6,    // "logappend,"
    CommentLogClose = 7,     // "logclose"
    CommentProbeOpen = 8,    // "probeopen,"
    CommentProbeClose = 9,   // "probeclose"
    CommentExec = 10,        // "exec,"
    CommentExecWait = 11,    // "execwait,"
};

constexpr int kDataBytes = 480;     // ExtOut, TXOut, I2C payload data
constexpr int kTextChars = 1024;    // Comment text, NUL included
// The most lines the interpreter joins into one line (a longer run goes out
// as several): with the single step's pauses the joined line leaves as one
// piece per line, and the planners blend the corner after them over the
// pieces of the last joined line, as they blend the joined line's.
constexpr int kMostJoinedLines = 256;

// Whether optional pauses stop the machine (the setting pauseOptionalEnabled).
// The settings code installs a reader; until one is installed the setting's
// default (enabled) applies.
using PauseOptionalEnabledFn = bool (*)();
void SetPauseOptionalEnabledSource(PauseOptionalEnabledFn fn);
bool PauseOptionalEnabled();

struct Data;

// One node of the DataEx list.
struct data_node_struct
{
    Data* data;
    data_node_struct* next;
};

// Payloads. Fields not used by a type are 0. "byte" fields are uint8_t.

struct MovePayload            // MoveTraverse, MoveLine, MoveArc
{
    double speed;             // path speed, machine units per second
    int32_t feedMode;         // 0 final speed, 1 inverse time, 2/3 per rev, 4 spindle-synchronised
    double feedValue;         // programmed feed value
    uint8_t speedZero;        // the move must end at zero speed
    int32_t probe;            // probe mode of a probing move, else 0
    int32_t ignoreLimits;     // 0..3, per-move override of the ignoreLimits setting
    double velocityEnd[7];    // planner output per speed region
    double velocityMax[7];
    double accelerationMax[7];
    double decelerationMax[7];
    double regionBounds[8];   // region boundaries as fractions 0..1 (upper bound of regions 0..6)
    Position9 positionStart;
    Position9 position;       // end position
    MotionSegment segment;
    int32_t plane;            // arcs: 0 XY, -1 YZ, -2 ZX; 0 for lines
    double radius;
    double arcLength;
    Vector3 helix;
    Vector3 center;
    Vector3 normal;
    double angle;             // signed sweep in radians
    double angleStart;
    double angleEnd;
    BlendSegment blendStart;  // lead-in: the second half of the corner arc, or a take-up
    BlendSegment blendEnd;    // lead-out: the first half of the next corner's arc
};

struct BeginPayload
{
    Position9 position;            // the interpreter's position at the start
    // The backlash offset of each axis at the start (the planners read it as
    // backlashStart): the machine's motor backlash offsets when the run
    // follows the machine, else 0.
    Position9 controllerPosition;
    int32_t beginArgument;
};

struct ProbePayload
{
    int32_t probeMode;        // 2 for G31, 1..5 for G38.1..G38.5
    int32_t probeValue;       // P word of G31, 0 for G38.x
};

struct DelayPayload
{
    double seconds;
    uint8_t sync;             // wait for the controller after the dwell
};

struct SetPositionPayload
{
    int32_t axisMask;         // bit i for each given axis i
    Position9 values;         // given axes in millimetres, 0 for the others
};

// A single step's pause (PausePayload::step): the interpreter of a machine
// run writes one after every line that executed a command, whether single
// step is on or not. Whether it stops is decided once, by the first of: the
// engine taking it from the interpreter while single step is on (it stops);
// the planner reading it from the ring (it stops while single step is on,
// else it passes). A stop not yet reached passes after all once single step
// is switched off (the motion comes to rest there, as planned, and goes on).
// A pause that passes is never sent to the controller.
enum PauseStep : uint8_t
{
    StepNone = 0,     // no step's pause (M0, M1, the engine's own)
    StepOpen = 1,     // a step's pause, not decided yet: it does not stop
    StepStops = 2,    // a step's pause that stops the program
    StepPasses = 3,   // a step's pause that does not stop
};

struct PausePayload
{
    uint8_t optional;         // an optional stop
    uint8_t step;             // PauseStep
    uint8_t codeEnd;          // the engine's pause that ends code or a jog given at a program's stop
    uint32_t lineCount;       // a step's: the interpreter's line count after its line
    char text[kTextChars];    // a step's: the text of its line, NUL-terminated
};

struct SpindlePayload
{
    int32_t direction;        // 1 clockwise, -1 counter-clockwise, 0 stop
    double rpm;               // never negative
    uint8_t direct;           // 1 from a direct operator command, 0 from a program
};

struct SpindleCmdPayload
{
    int32_t command;          // 1 stop, 2 reverse
    uint8_t direct;
};

struct CoolantPayload         // CoolantMist, CoolantFlood
{
    uint8_t on;
    uint8_t direct;
};

struct OutputPayload
{
    int32_t number;           // 1..8, or 0 for all eight
    int32_t value;            // 0/1, or for number 0 a bit mask (bit 0 = output 1)
    uint8_t direct;
};

struct OutputPWMPayload
{
    int32_t number;           // 1..8
    double frequency;         // Hz
    double duty;              // on when above 0
};

struct ExtOutPayload
{
    int32_t device;           // 1 or 2
    int32_t value;            // address or pin word
    int32_t length;           // 1..480
    uint8_t data[kDataBytes];
    int32_t argument;
    int32_t replyLength;      // non-zero: the controller answers with that many bytes
};

struct TXOutPayload
{
    int32_t length;
    uint8_t data[kDataBytes];
};

struct I2CPayload
{
    int32_t value;            // address
    int32_t length;
    uint8_t data[kDataBytes];
    int32_t argument;
    int32_t replyLength;      // bytes to read back, at most 480
};

struct InputPayload           // Input, ExtIn, Aux
{
    int32_t device;           // Input, Aux: 0; ExtIn: 1 or 2
    int32_t value;            // Input: 1..8 (0 all); Aux: 1..4
    int32_t argument;
    int32_t replyLength;      // Input 4, ExtIn 1, Aux 2
};

struct THCPayload
{
    uint8_t on;
};

struct WaitInputPayload
{
    int32_t device;           // always 0
    int32_t value;            // input 1..8
};

struct MotionModePayload
{
    uint8_t blend;            // 1 path blending, 0 exact stop
    double tolerance;         // blending tolerance, 0 for exact stop
};

struct CommentPayload
{
    int32_t subCommand;       // CommentCommand
    char text[kTextChars];    // NUL-terminated, in the program's code page
};

// The record's fields in their declared order. Plain and trivially
// copyable; Data adds the ownership of the DataEx list.
struct DataFields
{
    // Header.
    int32_t type;             // MotionCmd::Type
    int32_t lineIndex;        // producing program line, -1 for none
    int32_t auxIndex;         // ring-buffer slot, -1 before it is stored
    uint8_t probing;          // set on the straight move of a probing cycle

    // Payload.
    union {
        MovePayload move;
        BeginPayload begin;
        ProbePayload probe;
        DelayPayload delay;
        SetPositionPayload setPosition;
        PausePayload pause;
        SpindlePayload spindle;
        SpindleCmdPayload spindleCmd;
        CoolantPayload coolant;
        OutputPayload output;
        OutputPWMPayload outputPWM;
        ExtOutPayload extOut;
        TXOutPayload txOut;
        I2CPayload i2c;
        InputPayload input;
        InputPayload extIn;
        InputPayload aux;
        THCPayload thc;
        WaitInputPayload waitInput;
        MotionModePayload motionMode;
        CommentPayload comment;
    };

    // Tail. The nine doubles after the payload: for moves the backlash
    // offsets in force when the record was analysed (`backlash`); every
    // other type keeps them 0, and the array getters hand them out for
    // non-moves (`nullBlock`).
    union {
        double nullBlock[9];
        Position9 backlash;
    };
    data_node_struct* dataExHead;
    int32_t dataExCount;

    DataFields() {}
};

struct Data : DataFields
{
    using data_node_struct = MotionCmd::data_node_struct;

    Data();
    ~Data();
    // A copy takes every field but gets an empty DataEx list of its own.
    Data(const Data& other);
    Data& operator=(const Data& other);
    // A move hands the DataEx list over; the source is left with none.
    Data(Data&& other) noexcept;
    Data& operator=(Data&& other) noexcept;

    // Every field 0, then lineIndex and auxIndex -1. Frees nothing: use only
    // on a record without DataEx entries.
    void Initialize();

    // DataEx list.
    Data* DataEx(int n);                  // entry n from 0; null when out of range
    const Data* DataEx(int n) const;
    int DataExCount() const { return dataExCount; }
    Data* DataExAdd();                    // new empty record appended at the tail
    // Appends an existing heap record (taking ownership) at the tail of the
    // given list and counts it on this record.
    void DataExAdd(data_node_struct** list, Data* rec);
    void DataExClear();
    void DataExRemoveFirst();
    void DataExRemoveLast();

    // Whether the machine must be at rest when this record executes.
    bool IsSpeedZero() const;
    // A single step's pause (any PauseStep but StepNone).
    bool IsStepPause() const { return type == Pause && pause.step != StepNone; }
    // A step's pause not yet decided stops when stops is true, else passes;
    // a decided one and any other record stay as they are.
    void DecideStep(bool stops);

    bool IsMove() const { return type == MoveTraverse || type == MoveLine || type == MoveArc; }

    // Getters answering for the move types only; other types get 0 or a
    // pointer to nullBlock.
    double GetSpeed() const;
    int GetPlane() const;
    double GetRadius() const;
    double GetAngle() const;
    double GetAngleStart() const;
    double GetAngleEnd() const;
    double* GetVelocityEnd();             // 7 doubles
    double* GetVelocityMax();             // 7 doubles
    double* GetAccelerationMax();         // 7 doubles
    double* GetAngleToNext();             // 3 doubles (of the move's segment)
    double* GetDirStart();                // 9 doubles (of the move's segment)
    double* GetDirEnd();                  // 9 doubles (of the move's segment)
    double* GetRatio();                   // 9 doubles (of the move's segment)
    double* GetCenter();                  // 3 doubles
    // End position for moves, start position for Begin, else nullBlock.
    double* GetPosition();
    const double* GetVelocityEnd() const { return const_cast<Data*>(this)->GetVelocityEnd(); }
    const double* GetVelocityMax() const { return const_cast<Data*>(this)->GetVelocityMax(); }
    const double* GetAccelerationMax() const { return const_cast<Data*>(this)->GetAccelerationMax(); }
    const double* GetAngleToNext() const { return const_cast<Data*>(this)->GetAngleToNext(); }
    const double* GetDirStart() const { return const_cast<Data*>(this)->GetDirStart(); }
    const double* GetDirEnd() const { return const_cast<Data*>(this)->GetDirEnd(); }
    const double* GetRatio() const { return const_cast<Data*>(this)->GetRatio(); }
    const double* GetCenter() const { return const_cast<Data*>(this)->GetCenter(); }
    const double* GetPosition() const { return const_cast<Data*>(this)->GetPosition(); }
    // Per group (XYZ, ABC, UVW) the sum of the lengths of the segment and
    // both blends; the largest or smallest of the three sums. 0 for non-moves.
    double GetLengthMax() const;
    double GetLengthMin() const;

private:
    void TakeFieldsWithoutList(const DataFields& other);
    // Destroys the records of a detached list and frees its nodes.
    static void FreeNodes(data_node_struct* node);
};

} // namespace MotionCmd
