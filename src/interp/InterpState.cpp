#include "interp/InterpState.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "interp/StateFiles.h"
#include "settings/SettingsStruct.h"

namespace Interpreter {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// O-word names compare case-sensitively. Only the first 511 characters are
// kept, so a longer name is compared by those: looking it up again finds the
// entry it made instead of adding a second one.
bool SameOWordName(const TextCls& entry, const char* name)
{
    return std::strncmp(entry.Text(), name, kOWordNameLen) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Modal state

void ModalStateCls::SetDefaults()
{
    units = gSettings.units > 0 ? 1 : 0;
    plane = 0;
    distanceMode = 0;
    arcCentreMode = 1;
    distanceModeABC = 0;
    polarMode = 0;
    cycleReturnMode = 0;
    feedMode = 0;
    feedPerMinute = gSettings.speedFeed;
    feedInverseTime = 0.0;
    feedPerRev = 0.0;
    spindleMode = 0;
    spindleRpm = gSettings.speedSpindle;
    spindleCss = 0.0;
    spindleMaxSpeed = kNaN;
    selectedTool = 0;
    currentTool = 0;
    selectedToolDia = 0.0;
    selectedToolOff.SetZero();
    currentToolDia = 0.0;
    currentToolOff.SetZero();
    spindle = 0;
    mist = 0;
    flood = 0;
    outputBits = 0;
    for (int i = 0; i < 8; ++i) {
        outputOn[i] = false;
        outputFreq[i] = 0.0;
        outputDuty[i] = 0.0;
    }
    feedOverrideEnabled = 1;
    spindleOverrideEnabled = 1;
    pauseEnabled = 1;
    thcEnabled = 1;
    transEnabled = 1;
    warpEnabled = 1;
    customEnabled = 1;
    coordSystem = 1;
    coordOffsets.SetZero();
    coordRotation = 0.0;
    workOffset.SetZero();
    toolOffset.SetZero();
    latheMode = 0;
    axisOffset.SetZero();
    scaleCentre.SetUnset();
    scaleFactors.SetOne();
    rotationCentre.SetUnset();
    rotationAngle = 0.0;
    toolComp = 0;
    toolCompDia = 0.0;
    blendMode = 0;
    blendTol = std::max({gSettings.motionBlendTolerance[0], gSettings.motionBlendTolerance[1],
                         gSettings.motionBlendTolerance[2]});
    camTol = gSettings.motionCAMTolerance;
    home1.SetZero();
    home2.SetZero();
    motion = 800;
}

// ---------------------------------------------------------------------------
// Machine tables

MachineTablesCls::MachineTablesCls()
    : coordSystemsChanged(false),
      toolTableChanged(false),
      skipOptionalBlocks(false),
      saveAtProgramEnd(false),
      followMachine(false),
      allowDialogs(false),
      allowCommentCommands(false),
      allowScripts(false),
      scriptKinematics(false),
      endOfFileIsError(false),
      strictNumbers(false),
      loopLimit(0),
      firstLine(0),
      lastLine(0),
      engineRun(false)
{
}

void MachineTablesCls::CopyFrom(const MachineTablesCls& other)
{
    if (&other == this)
        return;
    CopyPathList(folders, other.folders);
    coordSystems.Clear();
    coordSystems.CopyFrom(other.coordSystems);
    coordSystemsChanged = other.coordSystemsChanged;
    tools.Clear();
    tools.CopyFrom(other.tools);
    toolTableChanged = other.toolTableChanged;
    skipOptionalBlocks = other.skipOptionalBlocks;
    saveAtProgramEnd = other.saveAtProgramEnd;
    followMachine = other.followMachine;
    allowDialogs = other.allowDialogs;
    allowCommentCommands = other.allowCommentCommands;
    allowScripts = other.allowScripts;
    scriptKinematics = other.scriptKinematics;
    endOfFileIsError = other.endOfFileIsError;
    strictNumbers = other.strictNumbers;
    loopLimit = other.loopLimit;
    firstLine = other.firstLine;
    lastLine = other.lastLine;
    engineRun = other.engineRun;
}

// ---------------------------------------------------------------------------
// O-word table

OWordCls::OWordCls()
    : next(nullptr),
      line(0),
      kind(0),
      level(-1),
      external(false),
      count(0),
      flag1(false),
      flag2(false),
      loopState{},
      callback(nullptr),
      owner(nullptr)
{
}

OWordCls::~OWordCls() = default;

int OWordTableCls::Count() const
{
    int n = 0;
    for (OWordCls* e = head; e != nullptr; e = e->next)
        ++n;
    return n;
}

OWordCls* OWordTableCls::FindOWord(const char* name, int32_t minLevel)
{
    if (name == nullptr)
        return nullptr;
    OWordCls* prev = nullptr;
    for (OWordCls* e = head; e != nullptr; prev = e, e = e->next) {
        if (e->level < minLevel || !SameOWordName(e->name, name))
            continue;
        if (prev != nullptr) {
            prev->next = e->next;
            e->next = head;
            head = e;
        }
        return e;
    }
    return nullptr;
}

OWordCls* OWordTableCls::AddOWord(const char* name, int32_t line, int32_t kind, int32_t level, int32_t minLevel)
{
    if (name == nullptr)
        name = "";
    OWordCls* e = FindOWord(name, minLevel);
    if (e == nullptr) {
        e = new OWordCls();
        const size_t len = strnlen(name, kOWordNameLen);
        e->name.Set(name, static_cast<int>(len));
        e->next = head;
        head = e;
    }
    e->line = line;
    e->kind = kind;
    e->level = level;
    e->external = false;
    e->count = 0;
    e->flag1 = false;
    e->flag2 = false;
    std::memset(e->loopState, 0, sizeof(e->loopState));
    e->block.Clear();
    return e;
}

void OWordTableCls::RemoveOWord(OWordCls* entry)
{
    if (entry == nullptr)
        return;
    OWordCls* prev = nullptr;
    for (OWordCls* e = head; e != nullptr; prev = e, e = e->next) {
        if (e != entry)
            continue;
        (prev != nullptr ? prev->next : head) = e->next;
        delete e;
        return;
    }
}

int32_t OWordTableCls::RemoveOWordsFromLevel(int32_t level)
{
    int32_t removed = 0;
    OWordCls** link = &head;
    while (*link != nullptr) {
        OWordCls* e = *link;
        if (e->level >= level) {
            *link = e->next;
            delete e;
            ++removed;
        } else {
            link = &e->next;
        }
    }
    return removed;
}

void OWordTableCls::ClearOWords()
{
    while (head != nullptr) {
        OWordCls* e = head;
        head = e->next;
        delete e;
    }
}

// ---------------------------------------------------------------------------
// Frames and program state

ProgramFrameCls::ProgramFrameCls() : frameLine(0), frameProgram(nullptr), modalStored(false), modalRestore(false) {}

void ProgramFrameCls::Reset()
{
    frameName.Clear();
    frameLine = 0;
    frameProgram = nullptr;
    localNumbered.Clear();
    localParams.Clear();
    frameModal.SetDefaults();
    modalStored = false;
    modalRestore = false;
}

void CycleStateCls::Reset()
{
    cycleCode = 800;
    for (double& v : values)
        v = kNaN;
    startLevel = kNaN;
}

ProgramStateCls::ProgramStateCls()
    : readerState(0),
      frameIndex(0),
      lineSuspended(false),
      dialogRequest(nullptr),
      manualInput(false),
      executedLines(0),
      moveCount(0)
{
    for (double& v : numbered)
        v = 0.0;
    cycleState.Reset();
    controllerPosition.SetUnset();
    machinePosition.SetUnset();
    workPosition.SetUnset();
}

ProgramStateCls::~ProgramStateCls()
{
    delete dialogRequest;
    dialogRequest = nullptr;
}

ProgramFrameCls& ProgramStateCls::Current()
{
    return (frameIndex >= 0 && frameIndex < kFrameCount) ? frames[frameIndex] : frames[0];
}

void ProgramStateCls::Reset(bool full)
{
    frameIndex = 0;
    for (ProgramFrameCls& f : frames)
        f.Reset();
    readerState = 0;
    lineSuspended = false;
    executedLines = 0;
    moveCount = 0;
    oWords.ClearOWords();
    delete dialogRequest;
    dialogRequest = nullptr;
    if (!full)
        return;
    for (double& v : numbered)
        v = 0.0;
    globalParams.Clear();
    modal.SetDefaults();
    cycleState.Reset();
    controllerPosition.SetUnset();
    machinePosition.SetUnset();
    workPosition.SetUnset();
}

// ---------------------------------------------------------------------------
// Parameter file

int ReadParameters(ProgramStateCls& state, const MachineTablesCls& tables, const std::wstring& fileName,
                   std::wstring* parameterFile)
{
    ModalStateCls& modal = state.modal;
    state.moveCount = 0;
    state.cycleState.Reset();
    modal.feedPerMinute = gSettings.speedFeed;
    modal.spindleRpm = gSettings.speedSpindle;

    if (const CoordSysRec* rec = tables.coordSystems.Get(modal.coordSystem)) {
        modal.coordOffsets = rec->offsets;
        modal.coordRotation = rec->rotation;
    }
    if (const ToolRec* tool = tables.tools.Get(modal.currentTool))
        modal.toolOffset = tool->offsets;

    RegisterNamedParams(state.globalParams);

    const std::wstring name = StateFiles::LimitFileName(fileName);
    if (parameterFile != nullptr)
        *parameterFile = name;
    FILE* file = StateFiles::OpenFile(name, "r");
    if (file == nullptr)
        return -1;
    if (!ParseParameterFile(file, state.globalParams, modal))
        StateFiles::LogStoppedRead(name);
    return 0;
}

int WriteParameters(const ProgramStateCls& state, const std::wstring& parameterFile)
{
    return WriteParameterFile(parameterFile, state.modal);
}

}  // namespace Interpreter
