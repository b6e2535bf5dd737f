// Starting jobs, G-code run now or injected into a paused program, the
// "Machine/Start" script, and the interpreter's record callback with the
// records the ring could not take yet.

#include "motion/MotionEngine.h"

#include "controller/MachineState.h"
#include "core/CodePage.h"
#include "core/Published.h"
#include "core/RelaxedAtomic.h"
#include "interp/Interp.h"
#include "motion/EngineEvents.h"
#include "motion/MotionInterp.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "core/Report.h"

namespace
{
// Engine text goes into a program in this code page.
constexpr int kTextCodePage = 1250;

const char* const kLineTooLong = "Line too long (more than 511 characters)";

// The gInterpreter sharedLock holds of the calling thread (see InterpHold).
thread_local int tInterpHolds = 0;
// Holds let go of while a line waits for an operator.
thread_local int tReleasedHolds = 0;

std::string ErrorTitle()
{
    return Translate("Error").toStdString();
}

// The lines of a text, split at LF, CR or CR LF, each in the code page for
// engine text. False (with no lines) when a line takes more than
// kLineListAppendMax bytes.
bool TextToLines(const juce::String& text, std::vector<std::string>& lines)
{
    lines.clear();
    std::vector<wchar_t> line;
    auto finish = [&lines, &line]() {
        std::vector<char> bytes(line.size() * 4 + 2);
        line.push_back(0);
        const int n = UcsToBytesCP(line.data(), bytes.data(), (int)bytes.size(), kTextCodePage);
        line.clear();
        if (n > Interpreter::kLineListAppendMax)
            return false;
        lines.emplace_back(bytes.data(), (size_t)n);
        return true;
    };
    auto p = text.getCharPointer();
    bool pending = false;
    while (!p.isEmpty()) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == '\r' || c == '\n') {
            if (c == '\r' && *p == '\n')
                ++p;
            if (!finish()) {
                lines.clear();
                return false;
            }
            pending = false;
            continue;
        }
        line.push_back((wchar_t)c);
        pending = true;
    }
    if (pending && !finish()) {
        lines.clear();
        return false;
    }
    return true;
}

void AppendLines(Interpreter::LineListCls& list, const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        list.AppendLine((int)l.size(), l.c_str());
}

bool FirmwareAccepted()
{
    MachineState* ms = gMachineState;
    if (ms == nullptr)
        return false;
    std::lock_guard<PiRecursiveMutex> guard(ms->lock);
    return ms->firmwareOk != 0;
}

} // namespace

bool MotionEngine::ControllerEmpty()
{
    MachineState* ms = gMachineState;
    if (ms == nullptr)
        return false;
    std::lock_guard<PiRecursiveMutex> guard(ms->lock);
    return ms->bufferEmpty != 0;
}

bool MotionEngine::InJobCall()
{
    return tInterpHolds > 0;
}

MotionEngine::InterpHold::InterpHold()
{
    gInterpreter.sharedLock.lock();
    ++tInterpHolds;
}

MotionEngine::InterpHold::~InterpHold()
{
    --tInterpHolds;
    gInterpreter.sharedLock.unlock();
}

// ---------------------------------------------------------------- Start

void MotionEngine::NoteJobConnection()
{
    int64_t stamp = 0;
    if (MachineState* ms = gMachineState) {
        std::lock_guard<PiRecursiveMutex> guard(ms->lock);
        stamp = ms->connectTime;
    }
    jobConnection.store(stamp);
}

bool MotionEngine::Start(CompletionCallback callback, int firstLine, int lastLine, int count,
                         const juce::String& text)
{
    std::lock_guard<PiRecursiveMutex> code(codeLock);
    std::lock_guard<PiRecursiveMutex> guard(stateLock);
    if (state.load() != StateIdle) {
        ShowAlertWindowAsync(ErrorTitle(), "Machine is running!");
        if (callback != nullptr)
            callback();
        return false;
    }
    JobReset();
    repeatCount.store(0);
    jobEndState.store(InterpIdle);
    if (!FirmwareAccepted()) {
        ShowAlertWindowAsync(ErrorTitle(), "Firmware version is not correct!");
        if (callback != nullptr)
            callback();
        return false;
    }

    std::vector<std::string> lines;
    const bool givenText = text.isNotEmpty();
    if (givenText && !TextToLines(text, lines)) {
        ShowAlertWindowAsync(ErrorTitle(), kLineTooLong);
        return false;
    }
    completionCallback.store(callback);

    Interpreter::LineListCls* program = &gProgram;
    if (givenText) {
        ownProgram.Clear();
        AppendLines(ownProgram, lines);
        ownProgram.BuildIndex();
        program = &ownProgram;
    }
    {
        InterpHold hold;
        if (gInterpreter.SetupFrom(program, gInterpreter) != 0) {
            completionCallback.store(nullptr);
            ownProgram.Clear();
            return false;
        }
        Interpreter::ApplyRunOptions(gInterpreter.tables, 1);
        gInterpreter.state.manualInput = givenText;
        gInterpreter.SetProcessCallback(this, &MotionEngine::InterpreterOutputCB);
        gInterpreter.SetOperatorWaitCallback(this, &MotionEngine::OperatorWait, &MotionEngine::OperatorCancel);
        // The tables a program saves at its end are written once its motion
        // has come to rest (EndOfJob), not while the controller runs down.
        gInterpreter.deferProgramEndSaves = true;
        gInterpreter.tables.firstLine = firstLine;
        gInterpreter.tables.lastLine = lastLine;
        gInterpreter.state.globalParams.SetNamedParam("_start_firstline", 0, 0,
                                                      firstLine > 0 ? firstLine + 1.0 : 0.0);
        gInterpreter.state.globalParams.SetNamedParam("_start_lastline", 0, 0,
                                                      lastLine > 0 ? lastLine + 1.0 : 0.0);
    }
    runsText.store(givenText);
    jobFirstLine = firstLine;
    {
        std::lock_guard<PiMutex> ring(ringWriteLock);
        overflow.clear();
    }
    repeatCount.store(count);
    NoteJobConnection();
    // From here on the job owns the spindle and the coolant.
    PauseEvent(PauseState::Event::Start);
    // The planner is set back to idle by the engine thread when the job
    // starts (the engine owns it).
    state.store(StateStarting);
    Wake();
    return true;
}

// ---------------------------------------------------------------- Execute

bool MotionEngine::AtOperatorPause() const
{
    // Not while a resume is on its way: it has the machine until the planner
    // goes on, or until it is taken back.
    const PauseState s = GetPause();
    return state.load() == StateRunning && plannerState.load() == InterpPaused &&
           s.stage == PauseState::Stage::Held && s.atStop && s.code == PauseState::Code::None &&
           !stepReadPast.load();
}

bool MotionEngine::CanExecute()
{
    std::lock_guard<PiRecursiveMutex> code(codeLock);
    // A job of given text (manual input run from idle) holds that text as its
    // program until it has ended: a stop of it takes a jog, not code, and the
    // operator is told why (IsTextJobAtStop). A jog's job never stands at an
    // operator's pause (it has no pause state).
    if (!ControllerEmpty() || !FirmwareAccepted() || !pendingCode.empty() || ownProgram.GetLineCount() > 0)
        return false;
    return state.load() == StateIdle || AtOperatorPause();
}

bool MotionEngine::Execute(const juce::String& text, CompletionCallback callback)
{
    std::lock_guard<PiRecursiveMutex> code(codeLock);
    // A jog start checks and claims the pause under stateLock too: one of the
    // two goes in at a pause, never both.
    std::lock_guard<PiRecursiveMutex> states(stateLock);
    if (!CanExecute())
        return false;
    if (state.load() == StateIdle)
        return Start(callback, 0, 0, 1, text);
    std::vector<std::string> lines;
    if (!TextToLines(text, lines)) {
        ShowAlertWindowAsync(ErrorTitle(), kLineTooLong);
        return false;
    }
    if (lines.empty() || !PauseEvent(PauseState::Event::Take))
        return false;
    pendingCode = text.toStdString();
    codeInjected.store(false);
    return true;
}

void MotionEngine::Inject()
{
    Sleep(1);
    std::lock_guard<PiRecursiveMutex> code(codeLock);
    // Code is pending only at a stop of a program job (CanExecute), never
    // of given text.
    if (pendingCode.empty() || codeInjected.load())
        return;
    // The code is the operator's before any of it goes in, so that nothing
    // of it runs as the program's: refused (a stop came first), the code is
    // dropped unrun.
    AtMoment(*this, Moment::BeforeCodeGoesIn);
    if (!PauseEvent(PauseState::Event::Given)) {
        pendingCode.clear();
        Report::Log("The code given at the stop was not run: the job stops", true);
        return;
    }
    // The code stays pending until it has run (TakeInjectionEnd), so that
    // nothing else goes in before the program pauses again; the planner goes
    // on into it.
    codeInjected.store(true);
    AtMoment(*this, Moment::AfterCodeGoesIn);
    std::vector<std::string> lines;
    TextToLines(juce::String::fromUTF8(pendingCode.c_str()), lines);
    InterpHold hold;
    Interpreter::ProgramFrameCls* frame = gInterpreter.exec.PushSubCall(&MotionEngine::InjectionEnd, nullptr);
    if (frame != nullptr && frame->frameProgram != nullptr) {
        Interpreter::LineListCls* t = frame->frameProgram;
        const std::string name = frame->frameName.Text();
        t->Clear();
        t->AppendFormat("O<%s>sub", name.c_str());
        AppendLines(*t, lines);
        t->AppendFormat("O<%s>endsub", name.c_str());
        t->BuildIndex();
        // The code acts on the spindle and coolant the machine has; the
        // program's read-ahead waits aside until the code has run.
        if (!readAheadAside) {
            asideForCode = SetReadAheadAside(-1.0);
            readAheadAside = true;
        }
        return;
    }
    // Nothing of it runs: its end alone goes in, and the program stands at
    // its stop again.
    Report::Log("The code could not be run at the pause: " + gInterpreter.GetErrorText().toStdString(), true);
    EmitCodeEnd(gInterpreter, -1);
    injectionEnded.store(true);
}

void MotionEngine::TakeInjectionEnd()
{
    if (!injectionEnded.exchange(false))
        return;
    std::lock_guard<PiRecursiveMutex> guard(codeLock);
    pendingCode.clear();
    codeInjected.store(false);
}

void MotionEngine::DropUninjectedCode()
{
    std::lock_guard<PiRecursiveMutex> guard(codeLock);
    if (pendingCode.empty() || codeInjected.load())
        return;
    pendingCode.clear();
    Report::Log("The code given at the pause was not run: the program went on before it could be injected", true);
}

int MotionEngine::InjectionEnd(Interpreter::InterpCls* owner, Interpreter::ProgramFrameCls*)
{
    if (owner == nullptr)
        return 0;
    // The program pauses again where the code was injected, with its
    // read-ahead as it was.
    auto* engine = static_cast<MotionEngine*>(owner->processUser);
    if (engine != nullptr && engine->readAheadAside) {
        PutReadAheadBack(engine->asideForCode);
        engine->readAheadAside = false;
    }
    const int r = EmitCodeEnd(*owner, -1);
    if (engine != nullptr)
        engine->injectionEnded.store(true);
    return r;
}

int MotionEngine::EmitCodeEnd(Interpreter::InterpCls& interpreter, int line)
{
    MotionCmd::Data pause;
    pause.type = MotionCmd::Pause;
    pause.lineIndex = line;
    pause.pause.optional = 0;
    pause.pause.codeEnd = 1;
    return interpreter.exec.Cmd_Raw(line, &pause);
}

// ---------------------------------------------------------------- the start script

void MotionEngine::RunStartScript()
{
    const EngineEvents* events = GetEngineEvents();
    if (events == nullptr || events->startScript == nullptr)
        return;
    const EngineScript start = events->startScript();
    const juce::String& script = start.text;
    if (script.isEmpty())
        return;
    // Lines too long for the interpreter are refused by the macro call.
    Interpreter::LineListCls text;
    auto p = script.getCharPointer();
    juce::String line;
    std::vector<juce::String> parts;
    while (!p.isEmpty()) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == '\r' || c == '\n') {
            if (c == '\r' && *p == '\n')
                ++p;
            parts.push_back(line);
            line.clear();
        } else {
            line += juce::String::charToString(c);
        }
    }
    if (line.isNotEmpty())
        parts.push_back(line);
    for (const juce::String& l : parts) {
        std::vector<wchar_t> wide;
        for (auto q = l.getCharPointer(); !q.isEmpty();)
            wide.push_back((wchar_t)q.getAndAdvance());
        wide.push_back(0);
        std::vector<char> bytes(wide.size() * 4 + 2);
        const int n = UcsToBytesCP(wide.data(), bytes.data(), (int)bytes.size(), kTextCodePage);
        text.AppendLine(n, bytes.data());
    }
    text.BuildIndex();
    int r;
    {
        InterpHold hold;
        r = gInterpreter.exec.CallMacroSub(start.name.toRawUTF8(), &text);
        if (r != 0)
            gInterpreter.exec.Cmd_Program_End(-1, 1);
    }
    if (r != 0)
        StopPlanner(true);
}

// ---------------------------------------------------------------- records of the interpreter

int MotionEngine::InterpreterOutputCB(void* user, MotionCmd::Data* record)
{
    if (user == nullptr || record == nullptr)
        return 0;
    // A single step's pause taken while single step is on stops: no line is
    // read past it until the machine is there.
    if (record->IsStepPause() && RelaxedLoad(gSettings.singleStepEnabled) != 0)
        record->DecideStep(true);
    static_cast<MotionEngine*>(user)->WriteRecord(record);
    return 1;
}

void MotionEngine::WriteRecord(const MotionCmd::Data* record)
{
    // Jogs started at idle or at a pause run the interpreter on the message
    // thread, so the ring's writer side is taken under ringWriteLock.
    std::lock_guard<PiMutex> guard(ringWriteLock);
    if (record->type == MotionCmd::Pause && record->IsSpeedZero())
        linesHeldAtPause.store(true);
    if (overflow.empty() && buffer.Write(record))
        return;
    overflow.push_back(std::make_unique<MotionCmd::Data>(*record));
}

bool MotionEngine::StoreOverflow()
{
    std::lock_guard<PiMutex> guard(ringWriteLock);
    while (!overflow.empty() && buffer.Write(overflow.front().get()))
        overflow.pop_front();
    return overflow.empty();
}

bool MotionEngine::OverflowEmpty()
{
    std::lock_guard<PiMutex> guard(ringWriteLock);
    return overflow.empty();
}

bool MotionEngine::FlushOverflow()
{
    if (StoreOverflow())
        return true;
    // The controller reports only the records it was given something for:
    // the ones after the last of them (a coolant record without an output
    // pin, a dwell of no time, a motion mode) are never reported executed,
    // and a run of them could keep the ring full for good. Once the planner
    // waits for these records with nothing left to read and the controller
    // has executed everything, release what the planner has handed over,
    // keeping the slot before the last one, as the controller would.
    const int size = buffer.GetSize();
    if (lastOutputSlot < 0 || size <= 0 || PlannerState() != InterpAnalyze || buffer.GetUnread() > 0 ||
        !ControllerEmpty())
        return false;
    buffer.Free((lastOutputSlot - 1 + size) % size);
    return StoreOverflow();
}

// ---------------------------------------------------------------- operator dialogs

bool MotionEngine::OperatorCancel(void* user)
{
    const auto* engine = static_cast<const MotionEngine*>(user);
    return engine != nullptr && (engine->ctrl.load() > MotionCmd::CtrlPauseEnd || engine->threadShouldExit());
}

void MotionEngine::OperatorWait(void*, bool waiting)
{
    if (waiting) {
        tReleasedHolds = tInterpHolds;
        for (int i = 0; i < tReleasedHolds; ++i)
            gInterpreter.sharedLock.unlock();
    } else {
        for (int i = 0; i < tReleasedHolds; ++i)
            gInterpreter.sharedLock.lock();
        tReleasedHolds = 0;
    }
}
