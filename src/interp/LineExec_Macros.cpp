// Generated subroutines: a frame pushed with its own program text under a
// generated name ("tmp" and 8 characters), used by M-code macros (a file
// "M<code>.gcode" in a subprogram folder replaces the code), by macro texts
// the motion engine injects, and by the start-from-line sequence.
//
// The generated text is "O<name>sub", the macro's lines and "O<name>endsub".
// When its "endsub" runs (ExecOWord), the line saved at the call is put back
// and runs once more for what it has left (the M code and its words are
// cleared from the copy, and so are the assignments, the comment and the F, S
// and T words that already ran), except after a macro for M2 or M30, which
// ends the program.
//
// Behaviour chosen here:
// - A frame is pushed only while one is left (frames 0..100); otherwise the
//   call fails with "O-word 'call' has too many levels '%s'".
// - _lastm, _lastm_p, _lastm_q and _lastm_r are set in the global parameters
//   of the instance that runs the line: a preview running on its own thread
//   must not write into the machine interpreter's lists.
// - A macro file found for a line that came from a script is refused with
//   "Macro inside script is not allowed".
// - CallMacroSub is meant for the time between two lines (after ProcessLine
//   returned): the text runs from the next ProcessLine on and the program
//   then goes on where it was; no line is run again.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>

#include <juce_core/juce_core.h>

#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineExec.h"

namespace Interpreter
{

// Shared with LineExec_OWords.cpp.
void SetOWordMacroCode(OWordCls& b, int32_t v);
void SetOWordRerunsLine(OWordCls& b, bool v);

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int NoopFrameEnd(InterpCls*, ProgramFrameCls*)
{
    return 0;
}

void GeneratedName(char* out)
{
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 35);
    std::memcpy(out, "tmp", 3);
    for (int i = 0; i < 8; ++i)
        out[3 + i] = kChars[pick(engine)];
    out[11] = 0;
}

bool SameFile(const LineListCls* program, const juce::File& file)
{
    if (program == nullptr || program->GetFileName() == nullptr)
        return false;
    return juce::File(juce::String(program->GetFileName())) == file;
}
} // namespace

ProgramFrameCls* LineExecCls::PushSubCall(FrameEndCallback onEnd, BlockCls* lineCopy)
{
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    char name[16];
    do
        GeneratedName(name);
    while (st.oWords.FindOWord(name) != nullptr);

    if (st.frameIndex < 0 || st.frameIndex >= kFrameCount - 1) {
        I.LogError(1, "PushSubCall", true, "O-word 'call' has too many levels '%s'", name);
        return nullptr;
    }

    ProgramFrameCls& caller = st.Current();
    for (int i = 1; i <= 30; ++i)
        caller.localNumbered.Set(i, st.numbered[i]);
    I.line.paramSets.Apply(st.numbered, kNumberedParamCount);

    OWordCls* block = st.oWords.AddOWord(name, 0, 7, -1);
    if (block == nullptr) {
        I.LogError(1, "PushSubCall", true, "Out of memory");
        return nullptr;
    }
    block->owner = owner;
    if (block->text != nullptr)
        block->text->Clear();
    else
        block->text.reset(new (std::nothrow) LineListCls());
    if (block->text == nullptr) {
        st.oWords.RemoveOWord(block);
        I.LogError(1, "PushSubCall", true, "Out of memory");
        return nullptr;
    }
    block->external = true;
    if (lineCopy != nullptr) {
        if (block->block == nullptr)
            block->block.reset(new (std::nothrow) BlockCls());
        if (block->block == nullptr) {
            st.oWords.RemoveOWord(block);
            I.LogError(1, "PushSubCall", true, "Out of memory");
            return nullptr;
        }
        if (lineCopy != block->block.get())
            block->block->CopyFrom(*lineCopy);
        SetOWordRerunsLine(*block, true);
    }

    const int index = st.frameIndex + 1;
    ProgramFrameCls& f = st.frames[index];
    f.Reset();
    f.frameName.Set(name, (int)std::strlen(name));
    f.frameLine = 0;
    f.frameProgram = block->text.get();
    I.frameEndCallbacks[index] = onEnd;
    I.frameOWordLevel[index] = I.oWordLevel;
    st.frameIndex = index;
    I.skipLabel.Set(name, (int)std::strlen(name));
    I.skipToNumber = 0;
    return &f;
}

int LineExecCls::CallMacroSub(const char* name, LineListCls* text)
{
    InterpCls& I = *owner;
    if (text == nullptr)
        return I.LogError(1, "CallMacroSub", true, "Unexpected");
    ProgramFrameCls* frame = PushSubCall(&NoopFrameEnd, nullptr);
    if (frame == nullptr)
        return PassOn(1, "CallMacroSub");
    LineListCls* out = frame->frameProgram;
    const char* generated = frame->frameName.Text();
    out->AppendFormat("O<%s>sub", generated);
    char buffer[kReaderBufferSize];
    for (int i = 0; i < text->GetLineCount(); ++i) {
        const int n = text->GetLine(i, buffer);
        if (n < 0 || n >= (int)sizeof(buffer) || (n > 0 && out->AppendLine(n, buffer) == 0)) {
            out->Clear();
            out->AppendFormat("O<%s>sub", generated);
            out->AppendFormat("O<%s>endsub", generated);
            out->BuildIndex();
            return I.LogError(1, "CallMacroSub", true, "Line too long in macro '%s'", name != nullptr ? name : "");
        }
    }
    out->AppendFormat("O<%s>endsub", generated);
    out->BuildIndex();
    return 0;
}

int LineExecCls::OfferMCodeMacro(int mCode, bool* started)
{
    InterpCls& I = *owner;
    BlockCls& b = I.line;
    ProgramStateCls& st = I.state;
    *started = false;

    st.globalParams.SetNamedParam("_lastm", 0, 0, (double)mCode);
    st.globalParams.SetNamedParam("_lastm_p", 0, 0, b.P.given ? b.P.value : kNaN);
    st.globalParams.SetNamedParam("_lastm_q", 0, 0, b.Q.given ? b.Q.value : kNaN);
    st.globalParams.SetNamedParam("_lastm_r", 0, 0, b.R.given ? b.R.value : kNaN);

    if (st.modal.customEnabled != 1 || mCode < 0)
        return 0;

    char fileName[32];
    std::snprintf(fileName, sizeof(fileName), "M%d.gcode", mCode);
    juce::File macro;
    ListNodeRec* node = I.tables.folders.First();
    wchar_t folder[4096];
    while (NextFolder(node, folder, 4096)) {
        const juce::File candidate(juce::String(folder) + "/" + juce::String(fileName));
        if (candidate.existsAsFile()) {
            macro = candidate;
            break;
        }
    }
    if (macro.getFullPathName().isEmpty())
        return 0;
    // Inside its own macro file the code keeps its built-in meaning.
    if (SameFile(st.GetProgram(), macro))
        return 0;
    if (b.fromScript)
        return I.LogError(1, "OfferMCodeMacro", true, "Macro inside script is not allowed");

    LineListCls fileText;
    const int loaded = fileText.LoadFromPath(macro.getFullPathName());
    // A file that could not be read whole (a zero byte, an overlong line) or
    // is no file at all must not stand in for the code as an empty macro.
    const std::string loadError = fileText.GetLoadError();
    if (loaded < 0 && loadError.empty())
        return I.LogError(1, "OfferMCodeMacro", true, "Unable to open file '%s'",
                          macro.getFullPathName().toRawUTF8());
    if (!loadError.empty())
        return I.LogError(1, "OfferMCodeMacro", true, "Unable to read file '%s': %s",
                          macro.getFullPathName().toRawUTF8(), loadError.c_str());
    fileText.BuildIndex();

    const int group = [&] {
        for (int g = 0; g < MGroupCount; ++g)
            if (b.mCodes[g] == mCode)
                return g;
        return -1;
    }();
    ClearMCodeFlags(mCode);
    ProgramFrameCls* frame = PushSubCall(&NoopFrameEnd, &b);
    if (frame == nullptr)
        return PassOn(1, "OfferMCodeMacro");
    OWordCls* block = st.oWords.FindOWord(frame->frameName.Text());
    if (block == nullptr || block->block == nullptr)
        return I.LogError(1, "OfferMCodeMacro", true, "Unexpected");
    SetOWordMacroCode(*block, mCode);

    // What already ran on the line does not run again after the macro.
    BlockCls& saved = *block->block;
    saved.paramSets.Clear();
    saved.namedParamSets.Clear();
    saved.comment.Clear();
    saved.commentClosed = false;
    saved.mWord = false;
    for (int g = 0; g < MGroupCount; ++g)
        if (saved.mCodes[g] != -1)
            saved.mWord = true;
    if (group != MGroupModalState) {
        saved.S.given = false;
        saved.T.given = false;
        if (saved.gCodes[GGroupNonModal] != 100 && saved.gCodes[GGroupMotion] != 320)
            saved.F.given = false;
    }

    LineListCls* out = frame->frameProgram;
    const char* generated = frame->frameName.Text();
    out->AppendFormat("O<%s>sub", generated);
    char buffer[kReaderBufferSize];
    for (int i = 0; i < fileText.GetLineCount(); ++i) {
        const int n = fileText.GetLine(i, buffer);
        if (n < 0)
            break;
        if (n >= (int)sizeof(buffer) || (n > 0 && out->AppendLine(n, buffer) == 0)) {
            // The frame is left to an empty body so that the run stops cleanly.
            out->Clear();
            out->AppendFormat("O<%s>sub", generated);
            out->AppendFormat("O<%s>endsub", generated);
            out->BuildIndex();
            return I.LogError(1, "OfferMCodeMacro", true, "Line too long in '%s'",
                              macro.getFullPathName().toRawUTF8());
        }
    }
    out->AppendFormat("O<%s>endsub", generated);
    out->SetFileName(macro.getFullPathName().toWideCharPointer());
    out->BuildIndex();
    *started = true;
    return 0;
}

} // namespace Interpreter
