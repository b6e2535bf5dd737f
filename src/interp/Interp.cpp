// The interpreter instance: construction, set-up from a source instance, the
// subprogram scan, the run cycle and the program check.

#include "interp/Interp.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "interp/CodeTables.h"
#include "interp/MachinePort.h"
#include "settings/SettingsStruct.h"
#include "core/RelaxedAtomic.h"
#include "core/Report.h"

Interpreter::InterpCls gInterpreter;

namespace Interpreter
{

namespace
{
// Resolver of the instance's expression evaluator: names read as named
// parameters (global ones begin with "_", others are the frame's locals).
bool ResolveName(void* data, const std::string& name, double* value)
{
    auto* self = static_cast<InterpCls*>(data);
    if (self == nullptr || name.empty())
        return false;
    double v;
    if (name[0] == '_')
        v = self->state.globalParams.GetNamedParam(name.c_str());
    else
        v = self->state.Current().localParams.GetNamedParam(name.c_str());
    if (std::isnan(v))
        return false;
    *value = v;
    return true;
}
} // namespace

InterpCls::InterpCls()
    : lookupLink(this), readerLink(this), reader(line, errorLog), exec(this)
{
    errorLog.Initialise(&line, &state.frames[0].frameLine);
    transform.Clear();
    conv.Bind(&state.modal, &transform, &tables);
    conv.SetErrorSink(&InterpCls::ConversionError, this);
    state.globalParams.SetOwner(this);
    values.AddDefaultValues();
    values.SetResolver(this, &ResolveName);
    functions.AddDefaultFunctions();
    expression.SetValueList(&values);
    expression.SetFunctionList(&functions);
    lineBuffer[0] = 0;
    WireReader();
}

InterpCls::~InterpCls()
{
    exec.DiscardPendingLine();
    script.reset();
    UninstallSystemParams(sysParams);
}

ScriptBlockContext* InterpCls::GetScript()
{
    if (script == nullptr) {
        ScriptService* service = GetScriptService();
        if (service != nullptr)
            script = service->CreateContext(*this);
    }
    return script.get();
}

int InterpCls::CallScriptForward(Position9& a, Position9& b)
{
    ScriptService* service = GetScriptService();
    return service != nullptr ? service->KinematicsForward(tables.scriptKinematics, a, b) : 1;
}

int InterpCls::CallScriptInverse(Position9& a, Position9& b)
{
    ScriptService* service = GetScriptService();
    return service != nullptr ? service->KinematicsInverse(tables.scriptKinematics, a, b) : 1;
}

// Every link between the reader and the state this instance keeps elsewhere,
// and the system parameters of this instance.
void InterpCls::WireReader()
{
    sysParams.state = &state;
    sysParams.tables = &tables;
    sysParams.transform = &transform;
    sysParams.errors = &errorLog;
    sysParams.execCmd = &InterpCls::ExecSysParamCmd;
    sysParams.execUser = this;
    InstallSystemParams(sysParams);
    reader.LinkValues(&sysParams);

    reader.programState = &state.readerState;
    reader.frameLevel = &state.frameIndex;
    reader.lineNumber = &state.frames[0].frameLine;
    reader.skipTarget = &skipLabel;
    reader.pendingDialog = &state.dialogRequest;
    reader.showDialog = [](void* user) -> int { return static_cast<InterpCls*>(user)->exec.ShowDlg(); };
    reader.showDialogUser = this;
    reader.optionalBlock = tables.skipOptionalBlocks;
    reader.strictNumbers = tables.strictNumbers;
}

// A write to a settable system parameter runs the command of the matching
// G or M word.
int InterpCls::ExecSysParamCmd(void* user, const SysParamCmd& cmd)
{
    auto* self = static_cast<InterpCls*>(user);
    CommandRecord c(kCmdNone, cmd.lineIndex);
    const int a = cmd.intArg;
    auto pick = [a](std::initializer_list<std::pair<int, int>> map) {
        for (const auto& m : map)
            if (m.first == a)
                return m.second;
        return -1;
    };
    int v = a;
    switch (cmd.type) {
    case kSysCmdUnits: c.type = kCmdUnits; v = pick({{20, 1}, {21, 0}}); break;
    case kSysCmdPlane: c.type = kCmdPlane; v = pick({{17, 0}, {19, 1}, {18, 2}}); break;
    case kSysCmdDistanceMode: c.type = kCmdDistanceMode; v = pick({{90, 0}, {91, 1}}); break;
    case kSysCmdArcDistanceMode: c.type = kCmdArcCentreMode; v = pick({{90, 0}, {91, 1}}); break;
    case kSysCmdRotaryDistanceMode: c.type = kCmdDistanceModeABC; v = pick({{90, 0}, {91, 1}}); break;
    case kSysCmdPolarMode: c.type = kCmdPolarMode; v = pick({{15, 0}, {16, 1}}); break;
    case kSysCmdCycleReturnMode: c.type = kCmdCycleReturnMode; v = pick({{98, 1}, {99, 0}}); break;
    case kSysCmdFeedMode: c.type = kCmdFeedMode; v = pick({{94, 0}, {93, 1}, {95, 2}}); break;
    case kSysCmdSpindleMode:
        c.type = kCmdSpindleMode;
        v = pick({{96, 1}, {97, 0}});
        c.num[0] = cmd.numbers[0];
        break;
    case kSysCmdSelectTool: c.type = kCmdToolSelect; break;
    case kSysCmdCurrentTool: c.type = kCmdToolCurrent; break;
    case kSysCmdSpindle: c.type = kCmdSpindle; v = pick({{3, 1}, {4, 2}, {5, 0}}); break;
    case kSysCmdMist: c.type = kCmdMist; break;
    case kSysCmdFlood: c.type = kCmdFlood; break;
    case kSysCmdLatheMode: c.type = kCmdLatheMode; v = pick({{7, 1}, {8, 0}}); break;
    case kSysCmdBlendMode:
        c.type = kCmdBlendMode;
        v = pick({{61, 1}, {64, 0}});
        c.num[0] = cmd.numbers[0];
        c.num[1] = cmd.numbers[1];
        break;
    case kSysCmdHome1:
    case kSysCmdHome2: {
        c.type = kCmdHomeSet;
        v = cmd.type == kSysCmdHome1 ? 1 : 2;
        // The command takes program units.
        c.words = cmd.position;
        if (self->state.modal.units == 1)
            for (int i : {0, 1, 2, 6, 7, 8})
                c.words.AxisRef(i) = c.words.GetAxis(i) / 25.4;
        break;
    }
    default:
        return self->LogError(1, "SetLookupParam", true, "Unexpected");
    }
    if (v < 0)
        return self->LogError(1, "SetLookupParam", true, "Unexpected");
    c.value[0] = v;
    return self->exec.ExecCmd(c);
}

void InterpCls::ConversionError(void* user, const char* message)
{
    auto* self = static_cast<InterpCls*>(user);
    self->errorLog.LogError(1, "ResolveTarget", true, "%s", message);
}

int InterpCls::LogError(int code, const char* name, bool withLine, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int r = errorLog.LogErrorV(code, name, withLine, format, args);
    va_end(args);
    return r;
}

// ---------------------------------------------------------------- set-up

void InterpCls::ResetForSetup()
{
    pathUser = nullptr;
    pathCallback = nullptr;
    pathPointPerLine = false;
    processUser = nullptr;
    processCallback = nullptr;
    operatorWaitUser = nullptr;
    operatorWaitCallback = nullptr;
    operatorCancelCallback = nullptr;
    deferProgramEndSaves = false;
    programEndSavesPending = false;
    stepPaused = false;
    stepCommands = false;
    stepText.clear();
    stepLine = -1;
    lineCount = 0;
    errorLog.Clear();
    line.Clear();
    exec.DiscardPendingLine();
    skipLabel.Clear();
    skipValue = Position9::kUnset;
    skipToNumber = 0;
    dialogAccepted = false;
    splinePoints.Reset();   // no G5 tangent or G5.2 points carry into the next run
    oWordLevel = 0;
    for (int i = 0; i < kFrameCount; ++i) {
        frameOWordLevel[i] = 0;
        frameEndCallbacks[i] = nullptr;
    }
    if (script != nullptr)
        script->Reset();
}

int InterpCls::CopySource(MachineTablesCls* sourceTables, ProgramStateCls* sourceState)
{
    if (sourceTables != nullptr && sourceTables != &tables)
        tables.CopyFrom(*sourceTables);

    if (sourceState != nullptr) {
        state.Reset(false);
        if (sourceState != &state) {
            std::memcpy(state.numbered, sourceState->numbered, sizeof(state.numbered));
            state.globalParams.Merge(sourceState->globalParams);
            state.modal = sourceState->modal;
        }
    } else {
        state.Reset(true);
    }
    return 0;
}

int InterpCls::Setup(LineListCls* prog, MachineTablesCls* sourceTables, ProgramStateCls* sourceState)
{
    std::lock_guard<PiRecursiveMutex> own(sharedLock);
    program = prog;
    ResetForSetup();
    CopySource(sourceTables, sourceState);
    state.frameIndex = 0;
    state.frames[0].frameName.Set("MAIN", 4);
    state.frames[0].frameLine = 0;
    state.frames[0].frameProgram = program;
    state.globalParams.SetOwner(this);
    state.manualInput = false;
    runRangeOutput = true;
    state.savedOutputState = state.modal;
    reader.optionalBlock = tables.skipOptionalBlocks;
    reader.strictNumbers = tables.strictNumbers;
    return 0;
}

int InterpCls::SetupFrom(LineListCls* prog, InterpCls& source)
{
    if (&source == this)
        return Setup(prog, &tables, &state);
    // The source's writers hold its lock while they change tables, state or
    // transformation, so the copy sees one consistent state.
    std::lock_guard<PiRecursiveMutex> guard(source.sharedLock);
    int r = Setup(prog, &source.tables, &source.state);
    transform.CopyFrom(source.transform);
    return r;
}

void InterpCls::SetRunContext(void* user, PathCallback callback, double resolution)
{
    pathUser = user;
    pathCallback = callback;
    pathResolution = resolution;
}

void InterpCls::SetProcessCallback(void* user, ProcessCallbackFn callback)
{
    processUser = user;
    processCallback = callback;
}

void InterpCls::SetOperatorWaitCallback(void* user, OperatorWaitFn callback, OperatorCancelFn cancel)
{
    operatorWaitUser = user;
    operatorWaitCallback = callback;
    operatorCancelCallback = cancel;
}

bool InterpCls::OperatorCancelRequested()
{
    return operatorCancelCallback != nullptr && operatorCancelCallback(operatorWaitUser);
}

void InterpCls::CallOperatorWait(bool waiting)
{
    if (operatorWaitCallback != nullptr)
        operatorWaitCallback(operatorWaitUser, waiting);
}

int InterpCls::CallPathCallback(int lineIndex, const Position9* point, int kind)
{
    if (pathCallback == nullptr)
        return 1;
    return pathCallback(pathUser, lineIndex, point, kind, state.modal.feedPerMinute);
}

int InterpCls::CallProcessCallback(MotionCmd::Data* record)
{
    if (processCallback == nullptr)
        return 1;
    return processCallback(processUser, record);
}

double InterpCls::GetPathResolution() const
{
    return pathResolution > 0 ? pathResolution : gSettings.displayResolution;
}

bool InterpCls::EvalExpression(const char* text, double* value)
{
    if (text == nullptr || value == nullptr)
        return false;
    try {
        expression.Parse(text);
        *value = expression.Evaluate();
        return true;
    } catch (...) {
        return false;
    }
}

int InterpCls::ReadParameters(const std::wstring& fileName)
{
    bool changed = false;
    UpdateStatePositions(&changed);
    return Interpreter::ReadParameters(state, tables, fileName, &parameterFile);
}

int InterpCls::WriteParameters()
{
    return Interpreter::WriteParameters(state, parameterFile);
}

int InterpCls::GetToolGeometry(int tool, double* diameter) const
{
    *diameter = 0;
    if (tool < 0 || tool > 300)
        return 0;
    if (const ToolRec* rec = tables.tools.Get(tool))
        *diameter = rec->diameter;
    return 0;
}

int InterpCls::GetToolOffsets(int tool, Position9* offsets) const
{
    offsets->SetZero();
    if (tool < 0 || tool > 300)
        return 0;
    if (const ToolRec* rec = tables.tools.Get(tool))
        *offsets = rec->offsets;
    return 0;
}

// ---------------------------------------------------------------- run cycle

int InterpCls::StartProgram()
{
    state.readerState = 0;
    state.frameIndex = 0;
    for (ProgramFrameCls& f : state.frames)
        f.Reset();
    state.frames[0].frameName.Set("MAIN", 4);
    state.frames[0].frameLine = 0;
    state.frames[0].frameProgram = program;
    skipLabel.Clear();
    skipValue = Position9::kUnset;
    oWordLevel = 0;
    for (int i = 0; i < kFrameCount; ++i) {
        frameOWordLevel[i] = 0;
        frameEndCallbacks[i] = nullptr;
    }
    loopPasses = 0;
    // The run options are final now (callers set them after Setup).
    reader.strictNumbers = tables.strictNumbers;
    return 0;
}

int InterpCls::ScanSubs()
{
    LineListCls* prog = state.frames[0].frameProgram;
    if (prog == nullptr || prog->GetLineCount() <= 0)
        return -1;
    int index = state.frames[0].frameLine;
    int len = prog->GetLine(index, lineBuffer);
    if (len < 0)
        return -1;
    int r = 0;
    if (len > 0)
        r = ScanLine(lineBuffer, len);
    state.frames[0].frameLine = index + 1;
    return r;
}

// One line of the subprogram scan: registers O-word definitions.
int InterpCls::ScanLine(char* text, int length)
{
    (void)length;
    return reader.ReadSubs(text);
}

// Shared with LineExec_OWords.cpp.
bool OWordRerunsLine(const OWordCls& b);

bool InterpCls::InsideALine()
{
    for (int i = 1; i <= state.frameIndex && i < kFrameCount; ++i) {
        const OWordCls* block = state.oWords.FindOWord(state.frames[i].frameName.Text());
        if (block != nullptr && block->block != nullptr && OWordRerunsLine(*block))
            return true;
    }
    return false;
}

int InterpCls::ProcessLine()
{
    lineCount = lineCount + 1;
    // A line of its own begins (not one of the script an M code of a line
    // runs): its text goes with its single step's pause.
    const bool lineBegins = tables.engineRun && !InsideALine();
    bool fromScript = false;
    int len;
    // Lines a script generated run before the next program line.
    if (script != nullptr && !scriptOutputHeld && script->HasOutputLine()) {
        len = script->TakeOutputLine(lineBuffer, (int)sizeof(lineBuffer));
        if (len >= (int)sizeof(lineBuffer)) {
            script->ClearOutput();
            return LogError(1, "ProcessLine", true, "Script line too long");
        }
        if (len <= 0)
            return 0;
        fromScript = true;
    } else {
        LineListCls* prog = state.GetProgram();
        if (prog == nullptr || prog->GetLineCount() <= 0)
            return -1;
        int index = state.GetLine();
        len = prog->GetLine(index, lineBuffer);
        if (len < 0) {
            // A subroutine or macro whose text ends before its "endsub",
            // a definition in the main program that is never closed, or a
            // skip to an O-word that never comes (an "if" whose "endif" is
            // missing or misnamed would otherwise pass over the rest of the
            // program and end as if it had run).
            if (state.frameIndex != 0 || skipLabel.IsNotEmpty())
                return LogError(1, "ProcessLine", true, "Unexpected end of file");
            if (tables.endOfFileIsError)
                return LogError(1, "ProcessLine", true, "Unexpected end of file");
            return -1;
        }
        // An empty line is passed over, except inside a script block, where
        // it is a line of the script.
        if (len == 0 && state.readerState != 2) {
            AdvanceFrameLine();
            return 0;
        }
    }

    if (lineBegins) {
        stepText.assign(lineBuffer, static_cast<size_t>(len));
        stepLine = GetFrameLineIndex();
        stepCommands = false;
    }
    int r = reader.ReadLine(lineBuffer, len, fromScript);
    if (r == 0) {
        r = exec.ExecLine();
        // The repeated run is an ordinary run of the line: it advances the
        // frame, so the line is not executed a third time by the next call.
        while (r == 0 && line.repeatLine) {
            line.repeatLine = false;
            r = exec.ExecLine();
        }
    }
    if (r != 0) {
        if (tables.engineRun)
            Report::SetStatus("");
        stepPaused = false;
        return r;
    }
    // A machine run follows every line that executed a command with a
    // single step's pause, once the line is done (the scripts of its codes
    // included); whether it stops is decided later, as the machine comes
    // near it (MotionCmd::PauseStep). The operator switches single step on
    // and off while the program runs.
    stepCommands = stepCommands || line.commandCount > 0;
    if (tables.engineRun && stepCommands && !InsideALine()) {
        stepCommands = false;
        stepPaused = RelaxedLoad(gSettings.singleStepEnabled) != 0;
        r = exec.Cmd_StepPause(stepLine, lineCount.load(), stepText);
        if (r != 0) {
            stepPaused = false;
            Report::SetStatus("");
        }
        return r;
    }
    stepPaused = false;
    return 0;
}

int InterpCls::UpdateStatePositions(bool* changed)
{
    Position9 oldController = state.controllerPosition;
    Position9 oldMachine = state.machinePosition;
    MachineReadings machine;
    if (tables.followMachine && ReadMachine(machine) && machine.isOpen && machine.isValid)
        state.controllerPosition = machine.machinePosition;
    // An axis nobody reported reads as the origin, so that a run without a
    // controller starts from a known position.
    if (state.controllerPosition.IsAnyUnset()) {
        Position9 zero;
        state.controllerPosition.FillUnset(zero);
    }
    bool diff = state.machinePosition.IsNotEqual(oldMachine) || state.controllerPosition.IsNotEqual(oldController);
    if (changed != nullptr)
        *changed = diff;
    state.machinePosition = state.controllerPosition;
    Position9 work;
    int r = conv.ToWork(state.machinePosition, &work, true);
    if (r != 0)
        return LogError(r, "UpdateStatePositions", false, nullptr);
    state.workPosition = work;
    return 0;
}

// ---------------------------------------------------------------- options

long long RunLoopCap(int loopLimit)
{
    if (loopLimit <= 0)
        return 0;
    const long long passes = (long long)loopLimit + 1;
    const long long cap = 2 * passes * passes;
    return cap > 10000 ? cap : 10000;
}

void ApplyRunOptions(MachineTablesCls& t, int kind)
{
    switch (kind) {
    case 0:  // profile set-up of the machine interpreter
        t.skipOptionalBlocks = gSettings.gcodeOptionalBlock != 0;
        t.saveAtProgramEnd = true;
        t.followMachine = true;
        t.allowDialogs = t.allowCommentCommands = t.allowScripts = true;
        t.loopLimit = 0;
        t.engineRun = false;
        break;
    case 1:  // engine start
        t.saveAtProgramEnd = true;
        t.followMachine = true;
        t.allowDialogs = t.allowCommentCommands = t.allowScripts = true;
        t.loopLimit = 0;
        t.engineRun = true;
        break;
    case 2:  // program check
        t.saveAtProgramEnd = false;
        t.followMachine = true;
        t.allowDialogs = t.allowCommentCommands = t.allowScripts = false;
        t.loopLimit = 10;
        t.engineRun = false;
        break;
    default:  // preview and exports
        t.saveAtProgramEnd = false;
        t.followMachine = false;
        t.allowDialogs = t.allowCommentCommands = t.allowScripts = false;
        t.loopLimit = gSettings.displayLoopLimit;
        t.engineRun = false;
        break;
    }
    t.scriptKinematics = false;
    t.endOfFileIsError = false;
    // The machine and the program check refuse a value that is no number (the
    // square root of a negative, an overflow, a parameter without a value):
    // taken as an absent word it would leave its axis standing while the
    // others move. The preview draws what it can.
    t.strictNumbers = kind != 3;
    if (kind != 1) {
        t.firstLine = 0;
        t.lastLine = 0;
    }
}

namespace
{
// Tells the operator which lines of the tool table file hold no tool; they
// stay in the file when the table is written again.
void ReportToolTableLines(const ToolTableCls& tools)
{
    const std::string file = "ToolTable.txt";
    if (tools.FileUnreadable())
        Report::Log(file + " could not be read: the tool table is empty and the file is not rewritten", true);
    constexpr size_t kShown = 20;
    const std::vector<UnreadLine>& lines = tools.UnreadLines();
    for (size_t i = 0; i < lines.size() && i < kShown; ++i) {
        std::string text = lines[i].text.substr(0, 80);
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        if (lines[i].text.size() > 80)
            text += "...";
        Report::Log(file + " line " + std::to_string(lines[i].number) + " not read (" + lines[i].reason +
                        "); the line stays in the file: " + text,
                    true);
    }
    if (lines.size() > kShown)
        Report::Log(file + ": " + std::to_string(lines.size() - kShown) +
                        " more lines not read; they stay in the file",
                    true);
}
}  // namespace

int SetupMachineInterpreter(InterpCls& interp, const juce::File& profileFolder, bool keepState)
{
    std::lock_guard<PiRecursiveMutex> guard(interp.sharedLock);
    // Keeping the state: the run state goes, parameters and modal state stay.
    interp.Setup(nullptr, nullptr, keepState ? &interp.state : nullptr);
    ClearPathList(interp.tables.folders);
    SetPathList(interp.tables.folders, gSettings.gcodeSubprocedureFolders);
    const juce::String scripts = profileFolder.getChildFile("Scripts").getFullPathName();
    SetPathList(interp.tables.folders, scripts.toWideCharPointer());
    interp.tables.coordSystems.Clear();
    interp.tables.coordSystems.ReadFile(
        profileFolder.getChildFile("CoordinateSystem.txt").getFullPathName().toWideCharPointer());
    interp.tables.tools.Clear();
    interp.tables.tools.ReadFile(profileFolder.getChildFile("ToolTable.txt").getFullPathName().toWideCharPointer());
    ReportToolTableLines(interp.tables.tools);
    ApplyRunOptions(interp.tables, 0);
    interp.state.globalParams.SetNamedParam("_start_firstline", 0, 0, 0.0);
    interp.state.globalParams.SetNamedParam("_start_lastline", 0, 0, 0.0);
    const std::wstring parameters = profileFolder.getChildFile("Parameters.txt").getFullPathName().toWideCharPointer();
    if (!keepState) {
        interp.ReadParameters(parameters);
        return 0;
    }
    // The parameter file holds what the interpreter saved of its own state
    // (work offset, home positions), never newer than the state it keeps:
    // it stays bound for the saves, and the offsets the tables give the
    // active coordinate system and tool are what the state already holds.
    const ModalStateCls modal = interp.state.modal;
    interp.ReadParameters(parameters);
    interp.state.modal = modal;
    return 0;
}

// ---------------------------------------------------------------- runs

int RunProgram(InterpCls& interp)
{
    int r;
    while ((r = interp.ScanSubs()) == 0) {
    }
    if (r != -1)
        return r;
    interp.StartProgram();
    r = interp.exec.Cmd_Program_Begin(-1);
    if (r == 0) {
        while ((r = interp.ProcessLine()) == 0) {
        }
    }
    int e = interp.exec.Cmd_Program_End(-1, r);
    if (r == -1 && e != 0)
        return e;
    return r;
}

juce::String InterpCls::CheckGCode(int sourceType, const juce::String& text, const juce::String& path,
                                   const juce::MemoryBlock* buffer)
{
    auto interp = std::make_unique<InterpCls>();
    auto list = std::make_unique<LineListCls>();
    list->Clear();
    int count = 0;
    switch (sourceType) {
    case 0: {
        juce::String t = text;
        juce::StringArray parts;
        parts.addLines(t);
        for (const juce::String& p : parts)
            list->AppendText(p, 1250);
        count = list->BuildIndex();
        break;
    }
    case 1:
        if (list->LoadFromPath(path) < 0)
            count = -1;
        else
            count = list->BuildIndex();
        break;
    case 2:
        if (buffer != nullptr && buffer->getSize() > 0)
            list->LoadFromMemory(static_cast<const char*>(buffer->getData()), (int)buffer->getSize());
        count = list->BuildIndex();
        break;
    default:
        break;
    }

    int last = 0;
    if (count == 0) {
        interp->LogError(1, "CheckGCode", true, "Program is empty");
        last = 1;
    } else if (count < 0) {
        interp->LogError(1, "CheckGCode", true, "Unable to open file");
        last = 1;
    } else {
        interp->SetupFrom(list.get(), gInterpreter);
        interp->state.manualInput = (sourceType == 0);
        ApplyRunOptions(interp->tables, 2);
        interp->reader.optionalBlock = interp->tables.skipOptionalBlocks;
        interp->reader.strictNumbers = interp->tables.strictNumbers;
        int r = 0;
        bool stop = false;
        LineListCls* prog = interp->state.frames[0].frameProgram;
        for (int i = 0; i < prog->GetLineCount(); i++) {
            int len = prog->GetLine(i, interp->lineBuffer);
            if (len <= 0)
                continue;
            interp->state.frames[0].frameLine = i;
            r = interp->ScanLine(interp->lineBuffer, len);
            if (r == 1) {
                stop = true;
                break;
            }
            if (r != 0)
                break;
        }
        if (stop) {
            last = 1;
        } else {
            interp->StartProgram();
            r = interp->exec.Cmd_Program_Begin(-1);
            if (r == 0) {
                while ((r = interp->ProcessLine()) == 0) {
                }
            }
            interp->exec.Cmd_Program_End(-1, r);
            last = r;
        }
    }
    juce::String result = interp->GetErrorText();
    if (result.isEmpty() && last == 1)
        result = "Unknown error!";
    interp->exec.DiscardPendingLine();
    return result;
}

} // namespace Interpreter
