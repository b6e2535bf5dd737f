// O-word subroutines and control flow: subroutine definitions, calls (also
// from M98 and G65) and returns (also M99), conditionals and loops.
//
// Control flow moves the current frame's line index and skips lines: while
// skipLabel is set every line is passed over until an O-word with that label
// comes (ExecLine passes the other lines, ExecOWord the other O-words).
// Control-flow labels carry the name of their frame (the reader makes them
// unique per frame); subroutine names are plain.
//
// Block record fields used here (OWordCls): count is the iteration count,
// flag1 "done" (branch taken, loop left), flag2 "continue"; the repetitions
// left, the M98 sequence number, the M code of a generated macro and whether
// the saved line runs again are kept in loopState (see the accessors below).
//
// Behaviour chosen where the plain rules would misbehave:
// - "repeat" with a count of 0, a negative count or NaN skips its body.
// - "continue" in a while or repeat loop starts the next pass (the loop's end
//   line tests it); in a do loop the closing "while" decides, as before.
//   "break" and "continue" are accepted in repeat loops too.
// - When a loop goes back for its next pass, the blocks opened inside the
//   body are dropped, so an "if" left by "continue" or "break" opens anew.
// - Subroutine names that would reach outside the subprogram folders ("/",
//   "\" or "..") are refused.
// - The numbered program names M98 and G65 give are compared without leading
//   blanks ("P100" calls "O100").

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

#include "core/SafeFile.h"
#include "interp/CodeTables.h"
#include "interp/IntRounding.h"
#include "interp/Interp.h"
#include "interp/LineExec.h"

namespace Interpreter
{

// Block kinds of the O-word table.
enum OWordBlockKind
{
    kBlockSub = 1,
    kBlockProgram = 2,
    kBlockDo = 3,
    kBlockWhile = 4,
    kBlockRepeat = 5,
    kBlockIf = 6,
    kBlockMacro = 7
};

// loopState layout: three 32-bit fields at bytes 0, 4 and 8, a flag at 12.
static int32_t LoopStateField(const OWordCls& b, int offset)
{
    int32_t v;
    std::memcpy(&v, b.loopState + offset, 4);
    return v;
}
static void SetLoopStateField(OWordCls& b, int offset, int32_t v)
{
    std::memcpy(b.loopState + offset, &v, 4);
}
int32_t OWordRepetitions(const OWordCls& b)
{
    return LoopStateField(b, 0);
}
void SetOWordRepetitions(OWordCls& b, int32_t v)
{
    SetLoopStateField(b, 0, v);
}
int32_t OWordSequence(const OWordCls& b)
{
    return LoopStateField(b, 4);
}
void SetOWordSequence(OWordCls& b, int32_t v)
{
    SetLoopStateField(b, 4, v);
}
int32_t OWordMacroCode(const OWordCls& b)
{
    return LoopStateField(b, 8);
}
void SetOWordMacroCode(OWordCls& b, int32_t v)
{
    SetLoopStateField(b, 8, v);
}
bool OWordRerunsLine(const OWordCls& b)
{
    return b.loopState[12] != 0;
}
void SetOWordRerunsLine(OWordCls& b, bool v)
{
    b.loopState[12] = v ? 1 : 0;
}

bool IsSafeSubName(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return false;
    return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr
           && std::strstr(name, "..") == nullptr;
}

namespace
{
constexpr int kMaxFrame = kFrameCount - 1;   // frames 0..100

bool IsTrue(double v)
{
    return std::fabs(v) > 1e-6;
}
} // namespace

// Pops the current frame back to its caller: modal state restore, the
// caller's #1..#30, #0 and _returnvalue.
static int PopFrame(LineExecCls& exec, double returnValue)
{
    InterpCls& I = *exec.owner;
    ProgramStateCls& st = I.state;
    const int index = st.frameIndex;
    if (index < 1 || index > kMaxFrame)
        return I.LogError(1, "ExecOWord", true, "Unexpected");
    ProgramFrameCls& f = st.frames[index];
    if (f.modalRestore) {
        if (!f.modalStored)
            return I.LogError(1, "ExecOWord", true, "Modal state can not be restored");
        ModalStateCls stored = f.frameModal;
        const int r = exec.RestoreModalState(stored, false);
        if (r != 0)
            return I.LogError(r, "ExecOWord", false, nullptr);
    }
    f.Reset();
    I.frameEndCallbacks[index] = nullptr;
    // Blocks a return left open inside the subroutine close with it.
    const int callerLevel = I.frameOWordLevel[index];
    I.state.oWords.RemoveOWordsFromLevel(callerLevel + 1);
    I.oWordLevel = callerLevel;
    st.frameIndex = index - 1;
    st.frames[index - 1].localNumbered.Apply(st.numbered, 31);
    const double v = std::isnan(returnValue) ? 0.0 : returnValue;
    st.numbered[0] = v;
    st.globalParams.SetNamedParam("_returnvalue", 0, 0, v);
    return 0;
}

// Closes a control block: clears the skip, lowers the level and drops the
// block with every block opened inside it.
static void CloseBlock(InterpCls& I, OWordCls* block)
{
    I.skipLabel.Clear();
    int level = block->Level() >= 1 ? block->Level() - 1 : I.oWordLevel - 1;
    if (level < 0)
        level = 0;
    I.oWordLevel = level;
    I.state.oWords.RemoveOWord(block);
    I.state.oWords.RemoveOWordsFromLevel(level + 2);
    I.AdvanceFrameLine();
}

// Counts one more loop pass of the run; an error once the run's passes reach
// the cap of the loop limit (no cap without a limit).
static int CountLoopPass(InterpCls& I)
{
    const int limit = I.tables.loopLimit;
    if (limit <= 0)
        return 0;
    const long long cap = RunLoopCap(limit);
    if (++I.loopPasses < cap)
        return 0;
    return I.LogError(1, "ExecOWord", true, "Loop limit reached: the loops of this run ran %lld passes", cap);
}

// Goes back to a loop's first line for its next pass, or closes the loop
// when it was left or the loop limit is reached.
static int LoopBack(InterpCls& I, OWordCls* block)
{
    const int limit = I.tables.loopLimit;
    if (!block->flag1 && (limit == 0 || block->count < limit)) {
        if (const int r = CountLoopPass(I))
            return r;
        block->flag2 = false;
        block->count++;
        I.skipLabel.Clear();
        I.oWordLevel = block->Level();
        I.state.oWords.RemoveOWordsFromLevel(block->Level() + 1);
        I.SetFrameLine(block->line);
    } else {
        CloseBlock(I, block);
    }
    return 0;
}

int LineExecCls::ExecOWord()
{
    InterpCls& I = *owner;
    BlockCls& b = I.line;
    ProgramStateCls& st = I.state;
    OWordTableCls& table = st.oWords;
    const int kind = b.oWordKind;

    if (b.fromScript)
        return I.LogError(1, "ExecOWord", true, "O-word inside script is not allowed");

    // The numbered program of M98 and G65 comes as a right-aligned number.
    if (kind == 7) {
        const char* t = b.oWordName.Text();
        while (*t == ' ')
            ++t;
        const std::string trimmed(t);
        b.oWordName.Set(trimmed.c_str(), (int)trimmed.size());
    }
    const char* name = b.oWordName.Text();

    // Control blocks are looked up among the current frame's own: those
    // opened since the frame was called.
    const int32_t frameBase =
        (st.frameIndex >= 0 && st.frameIndex < kFrameCount) ? I.frameOWordLevel[st.frameIndex] + 1 : 1;
    auto findBlock = [&]() { return table.FindOWord(name, frameBase); };

    // An opening O-word whose name another block holds.
    auto nameTaken = [&](const char* word) -> int {
        I.LogError(1, "ExecOWord", false, "O-word with same name exists '%s'", name);
        return I.LogError(1, "ExecOWord", true, "Unexpected O-word '%s' '%s'", word, name);
    };
    // Opens a block of the name one level deeper; null when out of memory.
    auto openBlock = [&](int blockKind) -> OWordCls* {
        OWordCls* block = table.AddOWord(name, I.GetFrameLine(), blockKind, I.oWordLevel + 1, frameBase);
        if (block != nullptr)
            I.oWordLevel++;
        return block;
    };

    // 1. Skipping: O-words with another label pass.
    if (I.skipLabel.IsNotEmpty() && I.skipLabel.Differs(b.oWordName)) {
        if (kind == 1 && st.frameIndex == -1)
            return I.LogError(1, "ExecOWord", true, "O-word 'sub' should not be nested '%s'", name);
        I.AdvanceFrameLine();
        return 0;
    }
    // A call read while lines were skipped carries no kind: it passes.
    if (kind == 0) {
        I.AdvanceFrameLine();
        return 0;
    }

    // 2. Passing over a subroutine body of the main program.
    if (st.frameIndex == -1) {
        switch (kind) {
        case 3:
            if (I.oWordLevel != 0)
                return I.LogError(1, "ExecOWord", true, "Unexpected");
            I.skipLabel.Clear();
            st.frameIndex = 0;
            I.AdvanceFrameLine();
            return 0;
        case 2:
        case 6:
        case 7:
            I.AdvanceFrameLine();
            return 0;
        default:
            I.LogError(1, "ExecOWord", false, "O-word with same name exists '%s'", name);
            return I.LogError(1, "ExecOWord", true, "O-word 'sub' should not be nested '%s'", name);
        }
    }

    switch (kind) {
    // 3. Definitions met in the flow.
    case 1:
    case 4: {
        if (st.frameIndex == 0) {
            if (kind == 4) {
                I.AdvanceFrameLine();
                return 0;
            }
            if (I.skipLabel.IsNotEmpty())
                return I.LogError(1, "ExecOWord", true, "Unexpected");
            if (I.oWordLevel > 0)
                return I.LogError(1, "ExecOWord", true, "O-word 'sub' should not be nested '%s'", name);
            OWordCls* def = table.FindOWord(name);
            if (def == nullptr || (def->kind != kBlockSub && def->kind != kBlockProgram))
                return I.LogError(1, "ExecOWord", true, "O-word with same name exists '%s'", name);
            st.frameIndex = -1;
            I.skipLabel.Set(name, b.oWordName.Length());
            I.AdvanceFrameLine();
            return 0;
        }
        if (st.Current().frameName.Differs(b.oWordName))
            return I.LogError(1, "ExecOWord", true, "O-word 'sub' should not be nested '%s'", name);
        I.skipLabel.Clear();
        I.AdvanceFrameLine();
        return 0;
    }

    // 4. Returns.
    case 2:
    case 3:
    case 5: {
        const char* word = kind == 3 ? "endsub" : "return";
        if (st.frameIndex <= 0 || st.Current().frameName.Differs(b.oWordName))
            return I.LogError(1, "ExecOWord", true, "Unexpected O-word '%s' without 'sub' '%s'", word, name);
        OWordCls* block = table.FindOWord(name);
        const double value = b.oWordValue;
        if (block != nullptr && block->kind == kBlockMacro) {
            const int index = st.frameIndex;
            const int mCode = OWordMacroCode(*block);
            const bool rerun = OWordRerunsLine(*block) && block->block != nullptr;
            if (rerun)
                b.CopyFrom(*block->block);
            if (FrameEndCallback onEnd = I.frameEndCallbacks[index]) {
                const int r = onEnd(owner, &st.frames[index]);
                if (r != 0)
                    return I.LogError(r, "ExecOWord", false, nullptr);
            }
            table.RemoveOWord(block);
            int r = PopFrame(*this, value);
            if (r != 0)
                return r;
            if (mCode == 2 || mCode == 30)
                return -1;
            // The saved line goes on with its remaining actions; that run
            // ends the line and moves the caller on.
            b.repeatLine = rerun;
            return 0;
        }
        if (block != nullptr && block->kind == kBlockProgram) {
            int left = OWordRepetitions(*block) - 1;
            SetOWordRepetitions(*block, left);
            const int limit = I.tables.loopLimit;
            if (left >= 1 && (limit == 0 || block->count < limit)) {
                if (const int r = CountLoopPass(I))
                    return r;
                block->count++;
                I.skipLabel.Set(name, b.oWordName.Length());
                I.skipToNumber = OWordSequence(*block);
                I.SetFrameLine(block->line);
                return 0;
            }
            if (b.P.given && b.P.value > 0)
                I.skipToNumber = RoundClampToInt(b.P.value);
        }
        int r = PopFrame(*this, value);
        if (r != 0)
            return r;
        I.AdvanceFrameLine();
        return 0;
    }

    // 5. Calls.
    case 6:
    case 7: {
        if (I.skipLabel.IsNotEmpty())
            return I.LogError(1, "ExecOWord", true, "Unexpected");
        if (st.frameIndex >= kMaxFrame || st.frameIndex < 0)
            return I.LogError(1, "ExecOWord", true, "O-word 'call' has too many levels '%s'", name);
        if (!IsSafeSubName(name))
            return I.LogError(1, "ExecOWord", true, "Invalid subprogram name '%s'", name);

        OWordCls* block = table.FindOWord(name);
        if (block == nullptr) {
            ListNodeRec* node = I.tables.folders.First();
            wchar_t folder[4096];
            while (block == nullptr && NextFolder(node, folder, 4096)) {
                const juce::String base = juce::String(folder) + "/" + TextFromFileBytes(name, std::strlen(name));
                for (const juce::String& path : {base, base + ".sub"}) {
                    const juce::File file(path);
                    if (!file.existsAsFile())
                        continue;
                    auto text = std::make_unique<LineListCls>();
                    const int loaded = text->LoadFromPath(path);
                    const std::string loadError = text->GetLoadError();
                    if (loaded <= 0 && !loadError.empty())
                        return I.LogError(1, "ExecOWord", true, "Unable to read file '%s': %s",
                                          path.toRawUTF8(), loadError.c_str());
                    if (loaded <= 0 || text->BuildIndex() <= 0)
                        continue;
                    block = table.AddOWord(name, 0, kBlockSub, -1);
                    if (block == nullptr)
                        return I.LogError(1, "ExecOWord", true, "Out of memory");
                    block->text = std::move(text);
                    block->external = true;
                    break;
                }
            }
        }
        if (block == nullptr || (block->kind != kBlockSub && block->kind != kBlockProgram))
            return I.LogError(1, "ExecOWord", true, "O-word 'call' can not find 'sub' '%s'", name);

        // Caller's arguments are kept with the caller's frame.
        ProgramFrameCls& caller = st.Current();
        for (int i = 1; i <= 30; ++i)
            caller.localNumbered.Set(i, st.numbered[i]);
        b.paramSets.Apply(st.numbered, kNumberedParamCount);

        const int index = st.frameIndex + 1;
        ProgramFrameCls& f = st.frames[index];
        f.Reset();
        f.frameName.Set(name, b.oWordName.Length());
        f.frameLine = block->line;
        f.frameProgram = block->external && block->text != nullptr ? block->text.get() : st.frames[0].frameProgram;
        I.frameEndCallbacks[index] = nullptr;
        I.frameOWordLevel[index] = I.oWordLevel;
        st.frameIndex = index;
        I.skipLabel.Set(name, b.oWordName.Length());
        I.skipToNumber = 0;
        block->count = 0;
        block->flag1 = block->flag2 = false;
        SetOWordRepetitions(*block, 1);
        SetOWordSequence(*block, 0);

        if (block->kind == kBlockProgram && kind == 7) {
            if (b.mCodes[MGroupProgram] == 98) {
                const int L = b.L.given ? RoundClampToInt(b.L.value) : 0;
                SetOWordRepetitions(*block, L > 0 ? L : 1);
                if (b.Q.given) {
                    const int q = RoundClampToInt(b.Q.value);
                    I.skipToNumber = q;
                    SetOWordSequence(*block, q);
                }
            } else if (b.gCodes[GGroupMacroCall] == 650) {
                struct WordParam
                {
                    const WordSlot* slot;
                    int index;
                };
                const WordParam words[] = {{&b.A, 1},  {&b.B, 2},  {&b.C, 3},  {&b.I, 4},  {&b.J, 5},
                                           {&b.K, 6},  {&b.D, 7},  {&b.E, 8},  {&b.F, 9},  {&b.H, 11},
                                           {&b.macroM, 13}, {&b.Q, 17}, {&b.R, 18}, {&b.S, 19}, {&b.T, 20},
                                           {&b.U, 21}, {&b.V, 22}, {&b.W, 23}, {&b.X, 24}, {&b.Y, 25},
                                           {&b.Z, 26}};
                for (const WordParam& w : words)
                    if (w.slot->given)
                        st.numbered[w.index] = w.slot->value;
            }
        }
        return 0;
    }

    // 6. Conditionals.
    case 8: {
        if (findBlock() != nullptr) {
            return nameTaken("if");
        }
        OWordCls* block = openBlock(kBlockIf);
        if (block == nullptr)
            return I.LogError(1, "ExecOWord", true, "Out of memory");
        if (IsTrue(b.oWordValue)) {
            I.skipLabel.Clear();
            block->flag1 = true;
        } else {
            I.skipLabel.Set(name, b.oWordName.Length());
        }
        I.AdvanceFrameLine();
        return 0;
    }
    case 9:
    case 10: {
        OWordCls* block = findBlock();
        if (block == nullptr || block->kind != kBlockIf)
            return I.LogError(1, "ExecOWord", true, "Unexpected O-word '%s' without 'if' '%s'",
                              kind == 9 ? "elseif" : "else", name);
        if (!block->flag1 && (kind == 10 || IsTrue(b.oWordValue))) {
            I.skipLabel.Clear();
            block->flag1 = true;
        } else {
            I.skipLabel.Set(name, b.oWordName.Length());
        }
        I.AdvanceFrameLine();
        return 0;
    }
    case 11: {
        OWordCls* block = findBlock();
        if (block == nullptr || block->kind != kBlockIf)
            return I.LogError(1, "ExecOWord", true, "Unexpected O-word 'endif' without 'if' '%s'", name);
        CloseBlock(I, block);
        return 0;
    }

    // 7. Loops.
    case 12: {
        OWordCls* block = findBlock();
        if (block != nullptr && (block->kind != kBlockDo || block->count == 0)) {
            return nameTaken("do");
        }
        if (block == nullptr) {
            if (openBlock(kBlockDo) == nullptr)
                return I.LogError(1, "ExecOWord", true, "Out of memory");
        }
        I.AdvanceFrameLine();
        return 0;
    }
    case 13: {
        OWordCls* block = findBlock();
        if (block != nullptr && block->kind == kBlockDo) {
            // A "break" has set the done flag: LoopBack then closes.
            if (IsTrue(b.oWordValue))
                return LoopBack(I, block);
            CloseBlock(I, block);
            return 0;
        }
        if (block != nullptr && (block->kind != kBlockWhile || block->count < 1)) {
            return nameTaken("while");
        }
        if (block == nullptr) {
            block = openBlock(kBlockWhile);
            if (block == nullptr)
                return I.LogError(1, "ExecOWord", true, "Out of memory");
        }
        if (IsTrue(b.oWordValue)) {
            block->flag1 = block->flag2 = false;
            I.skipLabel.Clear();
        } else {
            block->flag1 = true;
            I.skipLabel.Set(name, b.oWordName.Length());
        }
        I.AdvanceFrameLine();
        return 0;
    }
    case 14: {
        OWordCls* block = findBlock();
        if (block == nullptr || block->kind != kBlockWhile)
            return I.LogError(1, "ExecOWord", true, "Unexpected O-word 'endwhile' without 'while' '%s'", name);
        if (I.skipLabel.IsEmpty() || (block->flag2 && !block->flag1))
            return LoopBack(I, block);
        CloseBlock(I, block);
        return 0;
    }
    case 15: {
        OWordCls* block = findBlock();
        if (block != nullptr && block->kind != kBlockRepeat) {
            return nameTaken("repeat");
        }
        if (block == nullptr) {
            block = openBlock(kBlockRepeat);
            if (block == nullptr)
                return I.LogError(1, "ExecOWord", true, "Out of memory");
            const int count = RoundClampToInt(b.oWordValue);
            SetOWordRepetitions(*block, count);
            if (count < 1) {
                // Nothing to repeat: the body is skipped.
                block->flag1 = true;
                I.skipLabel.Set(name, b.oWordName.Length());
            }
        }
        I.AdvanceFrameLine();
        return 0;
    }
    case 16: {
        OWordCls* block = findBlock();
        if (block == nullptr || block->kind != kBlockRepeat)
            return I.LogError(1, "ExecOWord", true, "Unexpected O-word 'endrepeat' without 'repeat' '%s'", name);
        const int left = OWordRepetitions(*block) - 1;
        SetOWordRepetitions(*block, left);
        const int limit = I.tables.loopLimit;
        const bool goOn = I.skipLabel.IsEmpty() || block->flag2;
        if (goOn && !block->flag1 && left > 0 && (limit == 0 || block->count < limit))
            return LoopBack(I, block);
        CloseBlock(I, block);
        return 0;
    }
    case 17:
    case 18: {
        if (I.skipLabel.IsNotEmpty()) {
            I.AdvanceFrameLine();
            return 0;
        }
        OWordCls* block = findBlock();
        if (block == nullptr || (block->kind != kBlockDo && block->kind != kBlockWhile && block->kind != kBlockRepeat))
            return I.LogError(1, "ExecOWord", true, "Unexpected O-word '%s' without 'do' or 'while' '%s'",
                              kind == 17 ? "break" : "continue", name);
        I.skipLabel.Set(name, b.oWordName.Length());
        if (kind == 17)
            block->flag1 = true;
        else
            block->flag2 = true;
        I.AdvanceFrameLine();
        return 0;
    }
    default:
        return I.LogError(1, "ExecOWord", true, "Unexpected");
    }
}

} // namespace Interpreter
