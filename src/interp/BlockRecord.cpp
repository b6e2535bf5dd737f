/*
 * Holds the words, codes and texts of one program line and answers questions about them by letter.
 * Clear brings a block to its empty state, and Slot maps a letter to its field for the lookups
 * Word and HasWord, on which the checks build. To check a line, the words its codes use are added
 * up by ClaimWords in one WordUseCounts, which UnclaimedWord then compares with the words present;
 * it therefore has to come after the claims. N and M have no slot and are treated separately
 * wherever a letter is looked up.
 */
#include "interp/BlockRecord.h"

#include <cmath>
#include <cstring>

namespace Interpreter
{

// ---------------------------------------------------------------- WordUseCounts

namespace
{
// The counter of every character, built at compile time (so no static
// initialisation order matters): the code checks look letters up for every
// word of every code on every line.
struct LetterIndexTable
{
    // One entry for every value of an unsigned char, so a lookup needs no range check.
    unsigned char index[256];
    constexpr LetterIndexTable() : index{}
    {
        // Must come before the letters are entered: characters not listed below, such as 'G' or
        // '*', then count as Other and not as whichever counter has index 0.
        for (unsigned char& i : index)
            i = WordUseCounts::Other;
        const struct
        {
            char letter;
            int index;
        } letters[] = {
            {'X', WordUseCounts::X}, {'Y', WordUseCounts::Y}, {'Z', WordUseCounts::Z},
            {'A', WordUseCounts::A}, {'B', WordUseCounts::B}, {'C', WordUseCounts::C},
            {'U', WordUseCounts::U}, {'V', WordUseCounts::V}, {'W', WordUseCounts::W},
            {'I', WordUseCounts::I}, {'J', WordUseCounts::J}, {'K', WordUseCounts::K},
            {'P', WordUseCounts::P}, {'Q', WordUseCounts::Q}, {'R', WordUseCounts::R},
            {'D', WordUseCounts::D}, {'E', WordUseCounts::E}, {'H', WordUseCounts::H},
            {'L', WordUseCounts::L}, {'N', WordUseCounts::N}, {'F', WordUseCounts::F},
            {'S', WordUseCounts::S}, {'T', WordUseCounts::T}, {'M', WordUseCounts::M},
        };
        for (const auto& l : letters)
        {
            index[(unsigned char)l.letter] = (unsigned char)l.index;
            // Small letters share the counter of their capital: 'x' and 'X' give the same index.
            index[(unsigned char)(l.letter - 'A' + 'a')] = (unsigned char)l.index;
        }
        index[(unsigned char)'@'] = WordUseCounts::PolarDistance;
        index[(unsigned char)'^'] = WordUseCounts::PolarAngle;
    }
};

constexpr LetterIndexTable kLetterIndex;
} // namespace

int WordUseCounts::IndexOf(char letter)
{
    // char may be signed, and without the cast a byte above 127 would become a negative index.
    return kLetterIndex.index[(unsigned char)letter];
}

// ---------------------------------------------------------------- BlockCls

BlockCls::BlockCls()
    : lineText(nullptr)
{
    Clear();
}

BlockCls::~BlockCls() = default;

namespace
{
void ClearText(TextCls& t)
{
    if (t.text != nullptr || t.length != 0)
        t.Clear();
}
} // namespace

void BlockCls::Clear()
{
    errorCode = 0;
    programEnd = false;
    fromScript = false;
    lineText = nullptr;
    readPos = 0;
    itemCount = 0;
    commandCount = 0;
    // The empty mark is -1 because 0 is itself a code number (G0, M0).
    for (int& g : gCodes)
        g = -1;
    for (int& m : mCodes)
        m = -1;
    // Written out (not a loop over a list of the slots), as this runs for
    // every line read.
    X = Y = Z = A = B = C = U = V = W = WordSlot{false, 0.0};
    I = J = K = P = Q = R = D = E = H = L = WordSlot{false, 0.0};
    polarDistance = polarAngle = F = S = T = macroM = WordSlot{false, 0.0};
    N.given = false;
    N.value = 0;
    mWord = false;
    // Lists and texts are nearly always empty already: clear only the others.
    if (paramSets.First() != nullptr)
        paramSets.Clear();
    if (namedParamSets.First() != nullptr)
        namedParamSets.Clear();
    ClearText(comment);
    commentClosed = false;
    ClearText(scriptText);
    scriptEnd = false;
    scriptBlankLine = false;
    oWordKind = 0;
    ClearText(oWordName);
    // NaN stands for no value. It compares unequal even to itself, so it has to be tested with
    // std::isnan.
    oWordValue = std::nan("");
    dialogLine = false;
    repeatLine = false;
}

void BlockCls::CopyFrom(BlockCls& other)
{
    // Copying a block onto itself would empty its own lists at the Clear calls below before they
    // could be merged.
    if (&other == this)
        return;
    errorCode = other.errorCode;
    programEnd = other.programEnd;
    fromScript = other.fromScript;
    // The reading state is not taken over: the copy has no line text and starts at position 0, so
    // it carries the results of the other block but cannot go on reading its line.
    lineText = nullptr;
    readPos = 0;
    itemCount = other.itemCount;
    commandCount = other.commandCount;
    std::memcpy(gCodes, other.gCodes, sizeof(gCodes));
    std::memcpy(mCodes, other.mCodes, sizeof(mCodes));
    X = other.X; Y = other.Y; Z = other.Z;
    A = other.A; B = other.B; C = other.C;
    U = other.U; V = other.V; W = other.W;
    I = other.I; J = other.J; K = other.K;
    P = other.P; Q = other.Q; R = other.R;
    D = other.D; E = other.E; H = other.H; L = other.L;
    polarDistance = other.polarDistance;
    polarAngle = other.polarAngle;
    N = other.N;
    F = other.F; S = other.S; T = other.T;
    mWord = other.mWord;
    macroM = other.macroM;
    // Emptied first, so that entries from an earlier use of this block do not mix with those of
    // other.
    paramSets.Clear();
    paramSets.Merge(other.paramSets);
    namedParamSets.Clear();
    namedParamSets.Merge(other.namedParamSets);
    comment.Copy(other.comment);
    commentClosed = other.commentClosed;
    scriptText.Copy(other.scriptText);
    scriptEnd = other.scriptEnd;
    scriptBlankLine = other.scriptBlankLine;
    oWordKind = other.oWordKind;
    oWordName.Copy(other.oWordName);
    oWordValue = other.oWordValue;
    dialogLine = other.dialogLine;
    // Unlike the other flags, this one is reset and not copied.
    repeatLine = false;
}

WordSlot* BlockCls::Slot(char letter)
{
    // Shares the letter table of the const version. Casting const away is allowed here because
    // this object is not const.
    return const_cast<WordSlot*>(static_cast<const BlockCls*>(this)->Slot(letter));
}

const WordSlot* BlockCls::Slot(char letter) const
{
    // Small letters are folded to capitals. 'N' and 'M' fall to the default and give nullptr, as
    // does any unknown character, so callers must test the result.
    switch (letter >= 'a' && letter <= 'z' ? (char)(letter - 'a' + 'A') : letter)
    {
    case 'X': return &X;
    case 'Y': return &Y;
    case 'Z': return &Z;
    case 'A': return &A;
    case 'B': return &B;
    case 'C': return &C;
    case 'U': return &U;
    case 'V': return &V;
    case 'W': return &W;
    case 'I': return &I;
    case 'J': return &J;
    case 'K': return &K;
    case 'P': return &P;
    case 'Q': return &Q;
    case 'R': return &R;
    case 'D': return &D;
    case 'E': return &E;
    case 'H': return &H;
    case 'L': return &L;
    case 'F': return &F;
    case 'S': return &S;
    case 'T': return &T;
    case '@': return &polarDistance;
    case '^': return &polarAngle;
    default: return nullptr;
    }
}

double BlockCls::Word(char letter, double d) const
{
    // N has no slot and has to be caught first. 'M' is not caught, so asking for it returns d,
    // just like an absent or unknown word.
    if (letter == 'N' || letter == 'n')
        return GetN(d);
    const WordSlot* s = Slot(letter);
    return (s != nullptr && s->given) ? s->value : d;
}

Position9 BlockCls::GetPosition(double d) const
{
    Position9 p;
    p.x = GetX(d); p.y = GetY(d); p.z = GetZ(d);
    p.a = GetA(d); p.b = GetB(d); p.c = GetC(d);
    p.u = GetU(d); p.v = GetV(d); p.w = GetW(d);
    return p;
}

Vector3 BlockCls::GetXYZ(double d) const { return Vector3(GetX(d), GetY(d), GetZ(d)); }
Vector3 BlockCls::GetABC(double d) const { return Vector3(GetA(d), GetB(d), GetC(d)); }
Vector3 BlockCls::GetUVW(double d) const { return Vector3(GetU(d), GetV(d), GetW(d)); }
Vector3 BlockCls::GetIJK(double d) const { return Vector3(GetI(d), GetJ(d), GetK(d)); }
Vector3 BlockCls::GetPQR(double d) const { return Vector3(GetP(d), GetQ(d), GetR(d)); }

bool BlockCls::HasAnyAxis() const
{
    // Polar words do not count: a line with only '@' and '^' has no axis here.
    return X.given || Y.given || Z.given || A.given || B.given || C.given || U.given || V.given
           || W.given;
}

bool BlockCls::HasWord(char letter) const
{
    // Without these two branches N and M would be reported absent, as Slot knows neither.
    if (letter == 'N' || letter == 'n')
        return N.given;
    if (letter == 'M' || letter == 'm')
        return mWord;
    const WordSlot* s = Slot(letter);
    return s != nullptr && s->given;
}

int BlockCls::PresentWords(char* buffer) const
{
    // The result follows this order, not the order on the line. The buffer needs room for 27
    // characters: up to 26 letters and the closing zero.
    static const char kOrder[] = "XYZABCUVW@^IJKPQRDEHLNFSTM";
    int n = 0;
    for (const char* p = kOrder; *p != 0; ++p)
        if (HasWord(*p))
            buffer[n++] = *p;
    buffer[n] = 0;
    return n;
}

char BlockCls::ClaimWords(const char* words, WordUseCounts& counts)
{
    // Returns the letter in conflict, or 0 when there is none; a null list claims nothing. Counts
    // made before a conflict stay in counts, so after a letter is returned they cover only part of
    // words.
    if (words == nullptr)
        return 0;
    for (const char* p = words; *p != 0; ++p)
    {
        const char c = *p;
        const int i = kLetterIndex.index[(unsigned char)c];
        // Axis and polar words first: most of the allowed words are axes.
        if (i >= WordUseCounts::X && i <= WordUseCounts::PolarAngle)
        {
            // The total is raised before the conflict test. If "XYZ" has been claimed and "XY"
            // follows, the second X makes its counter 2 and 'X' is returned with AxisTotal at 4.
            // The range test above relies on the axis and polar indices lying together.
            counts.counts[WordUseCounts::AxisTotal]++;
            if (++counts.counts[i] > 1)
                return c;
            continue;
        }
        switch (i)
        {
        case WordUseCounts::D:
            counts.counts[i]++;
            if (counts.counts[WordUseCounts::E] > 1)
                return 'E';
            break;
        case WordUseCounts::E:
            counts.counts[i]++;
            if (counts.counts[WordUseCounts::D] > 1)
                return 'D';
            break;
        // Characters without a counter of their own, such as '*', are only counted and never
        // conflict.
        case WordUseCounts::Other:
            counts.counts[WordUseCounts::Other]++;
            break;
        default:
            // I J K P Q R F H L M N S T
            if (++counts.counts[i] > 1)
                return c;
            break;
        }
    }
    return 0;
}

char BlockCls::MissingWord(const char* required) const
{
    // '*' in the list asks for at least one axis word of any kind. The first unmet entry is
    // returned: for "*R", a line with only R gives '*' and a line with only X gives 'R'.
    if (required == nullptr)
        return 0;
    for (const char* p = required; *p != 0; ++p)
    {
        if (*p == '*')
        {
            if (!HasAnyAxis())
                return '*';
        }
        else if (!HasWord(*p))
            return *p;
    }
    return 0;
}

char BlockCls::UnclaimedWord(const WordUseCounts& counts) const
{
    // N, F, S and T are left out, so they may stand on a line without any code claiming them. The
    // order decides which letter is reported first: with X and P both unclaimed, the result is
    // 'X'.
    static const char kOrder[] = "XYZABCUVW@^IJKPQRDEHLM";
    for (const char* p = kOrder; *p != 0; ++p)
        if (HasWord(*p) && counts.Get(*p) == 0)
            return *p;
    return 0;
}

} // namespace Interpreter
