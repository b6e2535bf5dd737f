#pragma once
// The G and M code tables of the interpreter's dialect.
//
// Every G code is one row with its code times 10 (G38.2 is 382), its modal
// group, the address letters it allows and requires, a title and a help text
// for the operator. Every M code is one row with its number, its M group and
// its letters. The two index arrays map a code to its row (-1 = no such code)
// and are filled once by InitCodeTables; afterwards every interpreter
// instance reads them without a lock.

namespace Interpreter
{

struct GCodeDef
{
    int code;            // G number times 10
    int group;           // modal group 0..20
    char words[32];      // allowed letters in [0..22], required letters in [23..31]
    const char* title;
    const char* description;
};

struct MCodeDef
{
    int code;            // M number
    int group;           // M group 0..8
    char words[12];      // allowed letters in [0..5], required letters in [6..11]
    const char* title;
    const char* description;
};

constexpr int kGCodeCount = 98;
constexpr int kMCodeCount = 38;
constexpr int kGCodeIndexSize = 1000;   // indexed by G code times 10
constexpr int kMCodeIndexSize = 100;    // indexed by M number

// G modal groups.
enum GGroup
{
    GGroupNonModal = 0, GGroupMotion = 1, GGroupUnits = 2, GGroupPlane = 3,
    GGroupDistance = 4, GGroupArcDistance = 5, GGroupRotaryDistance = 6,
    GGroupPolar = 7, GGroupCycleReturn = 8, GGroupFeedMode = 9,
    GGroupSpindleMode = 10, GGroupCoordSystem = 11, GGroupToolOffset = 12,
    GGroupLatheMode = 13, GGroupWorkOffset = 14, GGroupAxisOffset = 15,
    GGroupScale = 16, GGroupRotation = 17, GGroupCompensation = 18,
    GGroupBlend = 19, GGroupMacroCall = 20,
    GGroupCount = 21
};

// M groups; group 9 is the reader's group of M numbers the table does not list.
enum MGroup
{
    MGroupSwitches = 0, MGroupModalState = 1, MGroupProgram = 2, MGroupTool = 3,
    MGroupSpindle = 4, MGroupCoolantOff = 5, MGroupMist = 6, MGroupFlood = 7,
    MGroupInputOutput = 8, MGroupOther = 9,
    MGroupCount = 10
};

extern const GCodeDef gGCodeTable[kGCodeCount];
extern const MCodeDef gMCodeTable[kMCodeCount];
extern int gGCodeIndex[kGCodeIndexSize];
extern int gMCodeIndex[kMCodeIndexSize];

// Fills both index arrays. Safe to call from any thread, any number of times:
// the arrays are built once and never rewritten while others read them.
void InitCodeTables();

// Row of a G code (times 10) or -1; out-of-range codes give -1.
int GCodeRow(int code10);
// Row of an M code or -1; out-of-range codes give -1.
int MCodeRow(int code);
// The row itself, or null.
const GCodeDef* FindGCode(int code10);
const MCodeDef* FindMCode(int code);

// The allowed and required letters of a row ("*" among the required letters
// means at least one axis word).
inline const char* GCodeAllowedWords(const GCodeDef& d) { return d.words; }
inline const char* GCodeRequiredWords(const GCodeDef& d) { return d.words + 23; }
inline const char* MCodeAllowedWords(const MCodeDef& d) { return d.words; }
inline const char* MCodeRequiredWords(const MCodeDef& d) { return d.words + 6; }

// A G code (times 10) as the operator writes it: "G1", "G38.2".
// buffer should hold at least 16 bytes.
const char* FormatGCode(int code10, char* buffer, int size);

} // namespace Interpreter
