#pragma once
// The block record: what the line reader read from one G-code line and what
// the executor then carries out. One per interpreter instance, cleared before
// every line. Word values are stored exactly as written (after parameter and
// expression evaluation, in program units); the reader converts nothing.
//
// Also here: the accessors of the record's words and the three word checks
// that the code checks run per code of a line.

#include <cstring>

#include "core/Position9.h"
#include "core/Vector3.h"
#include "interp/InterpTexts.h"
#include "interp/NamedParams.h"

namespace Interpreter
{

// A value word: given flag and the value as written.
struct WordSlot
{
    bool given;
    double value;
};

// The N word: given flag and the line number.
struct IntWordSlot
{
    bool given;
    int value;
};

// How many codes of a line use each letter; filled by ClaimWords.
struct WordUseCounts
{
    enum Index
    {
        Other = 0,
        X, Y, Z, A, B, C, U, V, W,
        PolarDistance,   // "@"
        PolarAngle,      // "^"
        I, J, K, P, Q, R, D, E, H, L, N, F, S, T, M,
        AxisTotal,       // axis and polar words used
        Count            // 28
    };
    int counts[Count];

    // Inline: every line's code check starts with it. Unrolled into plain
    // stores: a block fill's set-up costs more than these few bytes.
    void Clear()
    {
#pragma GCC unroll 28
        for (int& c : counts)
            c = 0;
    }
    // Counter of a letter ("@", "^" or A..Z in either case); Other for the rest.
    static int IndexOf(char letter);
    int Get(char letter) const { return counts[IndexOf(letter)]; }
};

class BlockCls
{
public:
    BlockCls();
    ~BlockCls();
    BlockCls(const BlockCls&) = delete;
    BlockCls& operator=(const BlockCls&) = delete;

    // Back to the state before a line: error code 0, flags cleared, every G and
    // M group -1, every word absent, lists and texts emptied, O-word value NaN.
    void Clear();
    // Copies every field of other (lists and texts deep); lineText and readPos
    // become 0 and repeatLine false.
    void CopyFrom(BlockCls& other);

    // The line's G code of group 0 is G53.
    bool HasMachineCoordinates() const { return gCodes[0] == 530; }

    // Word accessors: the word's value when given, else d.
    double Word(char letter, double d) const;
    double GetX(double d) const { return X.given ? X.value : d; }
    double GetY(double d) const { return Y.given ? Y.value : d; }
    double GetZ(double d) const { return Z.given ? Z.value : d; }
    double GetA(double d) const { return A.given ? A.value : d; }
    double GetB(double d) const { return B.given ? B.value : d; }
    double GetC(double d) const { return C.given ? C.value : d; }
    double GetU(double d) const { return U.given ? U.value : d; }
    double GetV(double d) const { return V.given ? V.value : d; }
    double GetW(double d) const { return W.given ? W.value : d; }
    double GetI(double d) const { return I.given ? I.value : d; }
    double GetJ(double d) const { return J.given ? J.value : d; }
    double GetK(double d) const { return K.given ? K.value : d; }
    double GetP(double d) const { return P.given ? P.value : d; }
    double GetQ(double d) const { return Q.given ? Q.value : d; }
    double GetR(double d) const { return R.given ? R.value : d; }
    double GetD(double d) const { return D.given ? D.value : d; }
    double GetE(double d) const { return E.given ? E.value : d; }
    double GetH(double d) const { return H.given ? H.value : d; }
    double GetL(double d) const { return L.given ? L.value : d; }
    double GetPolarDistance(double d) const { return polarDistance.given ? polarDistance.value : d; }
    double GetPolarAngle(double d) const { return polarAngle.given ? polarAngle.value : d; }
    double GetN(double d) const { return N.given ? (double)N.value : d; }
    double GetF(double d) const { return F.given ? F.value : d; }
    double GetS(double d) const { return S.given ? S.value : d; }
    double GetT(double d) const { return T.given ? T.value : d; }

    Position9 GetPosition(double d) const;
    Vector3 GetXYZ(double d) const;
    Vector3 GetABC(double d) const;
    Vector3 GetUVW(double d) const;
    Vector3 GetIJK(double d) const;
    Vector3 GetPQR(double d) const;

    bool HasAnyAxis() const;
    bool HasAnyIJK() const { return I.given || J.given || K.given; }
    bool HasPolar() const { return polarDistance.given || polarAngle.given; }
    // "@", "^" or a letter A..Z in either case that has a slot (G and O have none).
    bool HasWord(char letter) const;
    // Writes the letters of the given words in the order X Y Z A B C U V W @ ^
    // I J K P Q R D E H L N F S T M, terminates and returns how many.
    int PresentWords(char* buffer) const;

    // The three word checks.
    // Counts the letters of a code's word list; returns the letter now used
    // twice, or 0.
    static char ClaimWords(const char* words, WordUseCounts& counts);
    // The first required letter the line lacks ("*" = at least one axis word), or 0.
    char MissingWord(const char* required) const;
    // The first given word no code claimed (X Y Z A B C U V W @ ^ I J K P Q R
    // D E H L M; N F S T are never reported), or 0.
    char UnclaimedWord(const WordUseCounts& counts) const;

    // The slot of a value letter (X..W, I..L, F S T, "@", "^"), or null.
    WordSlot* Slot(char letter);
    const WordSlot* Slot(char letter) const;

    // Fields, in the record's order.
    int errorCode;          // code of the last error recorded for the line
    bool programEnd;        // M2, M30 or the closing "%" line
    bool fromScript;        // the line came from the injection (script output) queue
    char* lineText;         // the caller's buffer being read (writable)
    int readPos;            // read position in lineText
    int itemCount;          // words read; 0 = nothing to execute yet
    int commandCount;       // commands the executor ran for the line
    int gCodes[21];         // per modal group, code times 10; -1 none
    int mCodes[10];         // per M group; group 9 = M codes the table does not list
    WordSlot X, Y, Z, A, B, C, U, V, W;
    WordSlot I, J, K, P, Q, R, D, E, H, L;
    WordSlot polarDistance; // "@"
    WordSlot polarAngle;    // "^"
    IntWordSlot N;
    WordSlot F, S, T;
    bool mWord;             // an M word was read
    WordSlot macroM;        // M word read as the argument of G65
    LocalNumberedList paramSets;   // numbered assignments, or O-word call arguments
    ParamListCls namedParamSets;   // named assignments
    TextCls comment;
    bool commentClosed;     // the comment was written in parentheses
    TextCls scriptText;
    bool scriptEnd;         // the collected script is complete and may run
    bool scriptBlankLine;   // a blank line inside a script block: an empty script line
    int oWordKind;          // 0 = no O-word
    TextCls oWordName;
    double oWordValue;      // NaN when none
    bool dialogLine;        // the line defined an operator dialog
    bool repeatLine;        // the executor runs the line once more
};

} // namespace Interpreter
