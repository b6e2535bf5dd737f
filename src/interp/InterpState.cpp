/*
 * Sets up, resets and copies the interpreter's state, keeps the O-word table and loads the
 * parameter file. A program state holds its frames, modal state, parameters and O-words; Reset
 * returns them to their start values, and ReadParameters then fills the modal state from settings
 * and machine tables. Each O-word entry stands in three linked chains (whole table, same name,
 * same level), which the table's methods must change together. Entry pointers handed out stay
 * valid until that entry is removed or the table is cleared.
 */
#include "interp/InterpState.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "interp/StateFiles.h"
#include "settings/SettingsStruct.h"

namespace Interpreter {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// O-word names compare case-sensitively. Only the first 511 characters are
// kept, so a longer name is looked up by those: looking it up again finds the
// entry it made instead of adding a second one.
std::string NameKey(const char* name)
{
    return std::string(name, strnlen(name, kOWordNameLen));
}

}  // namespace

// ---------------------------------------------------------------------------
// Modal state

void ModalStateCls::SetDefaults()
{
    // The constructor runs this too, so gSettings must hold its values before a modal state is
    // built, and a later settings change shows only after the next call.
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
    // NaN stands for no maximum, which 0 could not be told from a real limit.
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
    // One tolerance serves all axes, so the largest of the three is taken: 0.01, 0.05 and 0.02
    // give 0.05.
    blendTol = std::max({gSettings.motionBlendTolerance[0], gSettings.motionBlendTolerance[1],
                         gSettings.motionBlendTolerance[2]});
    camTol = gSettings.motionCAMTolerance;
    home1.SetZero();
    home2.SetZero();
    // G80, no motion cycle active, in the tenfold coding of this field.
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
    // Without this test a self-copy would clear its own source below.
    if (&other == this)
        return;
    CopyPathList(folders, other.folders);
    coordSystems.Clear();
    coordSystems.CopyFrom(other.coordSystems);
    coordSystemsChanged = other.coordSystemsChanged;
    tools.Clear();
    tools.CopyFrom(other.tools);
    toolTableChanged = other.toolTableChanged;
    // The options are copied one by one, so a new member of the class has to be added here as
    // well.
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

OWordCls* OWordTableCls::FindOWord(const char* name, int32_t minLevel)
{
    if (name == nullptr)
        return nullptr;
    const auto slot = byName.find(NameKey(name));
    if (slot == byName.end())
        return nullptr;
    // The chain holds one name at several levels. With entries at levels 0 and 2 and a minLevel of
    // 2, the one at 0 is passed over wherever it stands.
    for (OWordCls* e = slot->second; e != nullptr; e = e->nameNext) {
        if (e->level < minLevel)
            continue;
        // A look-up therefore changes the order: the front entry is the one last found or added,
        // not the deepest.
        MoveToFront(e);
        return e;
    }
    return nullptr;
}

OWordCls* OWordTableCls::AddOWord(const char* name, int32_t line, int32_t kind, int32_t level, int32_t minLevel)
{
    if (name == nullptr)
        name = "";
    const size_t len = strnlen(name, kOWordNameLen);
    // One look-up finds the name's entries or makes the name's slot.
    OWordCls::NameSlot* slot = nullptr;
    try {
        // Entries keep this address in nameSlot. That works because an unordered_map leaves its
        // elements in place when it rehashes; the address holds until the element is erased.
        slot = &*byName.try_emplace(std::string(name, len), nullptr).first;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    OWordCls* e = slot->second;
    // Shallower entries are skipped as in FindOWord, so a recursive call gets an entry of its own
    // instead of taking over its caller's.
    while (e != nullptr && e->level < minLevel)
        e = e->nameNext;
    if (e != nullptr) {
        MoveToFront(e);
        if (e->level != level) {
            // UnlinkLevel finds the chain through e->level, so it must run before the new level is
            // stored.
            UnlinkLevel(e);
            e->level = level;
            try {
                LinkLevel(e);
            } catch (const std::bad_alloc&) {
                // The entry is in no level chain now and RemoveOWordsFromLevel could not reach it,
                // so it is destroyed rather than left behind.
                Destroy(e);
                return nullptr;
            }
        }
    } else {
        e = new (std::nothrow) OWordCls();
        try {
            // A failed allocation takes the same way out as a failed level link.
            if (e == nullptr)
                throw std::bad_alloc();
            e->level = level;
            // Linking the level may allocate, so it is done before the entry joins the other two
            // chains; on failure there is nothing to unlink from them.
            LinkLevel(e);
        } catch (const std::bad_alloc&) {
            delete e;
            // An empty slot was made by this call and goes again. A filled one belongs to
            // shallower entries of the same name and must stay.
            if (slot->second == nullptr)
                byName.erase(byName.find(slot->first));
            return nullptr;
        }
        e->name.Set(name, static_cast<int>(len));
        e->table = this;
        e->nameSlot = slot;
        PushFront(slot->second, e, &OWordCls::nameNext, &OWordCls::namePrev);
        PushFront(head, e, &OWordCls::next, &OWordCls::prev);
        ++count;
    }
    // New and reused entries both pass here. Text, callback and owner are not touched, so a reused
    // entry still has its former ones.
    e->line = line;
    e->kind = kind;
    e->external = false;
    e->count = 0;
    e->flag1 = false;
    e->flag2 = false;
    std::memset(e->loopState, 0, sizeof(e->loopState));
    if (e->block != nullptr)
        e->block->Clear();
    return e;
}

void OWordTableCls::RemoveOWord(OWordCls* entry)
{
    if (entry == nullptr || entry->table != this)
        return;
    // Destroy does not touch the level chain, so the entry must leave it first or byLevel would
    // keep a pointer to freed memory.
    UnlinkLevel(entry);
    Destroy(entry);
}

int32_t OWordTableCls::RemoveOWordsFromLevel(int32_t level)
{
    int32_t removed = 0;
    // The map is ordered by level, so everything from here to the end qualifies: with levels -1,
    // 0, 2 and 3 in use, a call with 2 removes 2 and 3.
    auto it = byLevel.lower_bound(level);
    while (it != byLevel.end()) {
        // The whole chain of the level goes: its links are left as they are.
        for (OWordCls* e = it->second; e != nullptr;) {
            // Read before Destroy frees the entry.
            OWordCls* following = e->levelNext;
            Destroy(e);
            ++removed;
            e = following;
        }
        it = byLevel.erase(it);
    }
    return removed;
}

void OWordTableCls::ClearOWords()
{
    // The main list reaches every entry, so they are deleted without unlinking. Both indexes hold
    // dangling pointers until they are cleared below.
    while (head != nullptr) {
        OWordCls* e = head;
        head = e->next;
        delete e;
    }
    byName.clear();
    byLevel.clear();
    count = 0;
}

void OWordTableCls::PushFront(OWordCls*& first, OWordCls* e, Link next, Link prev)
{
    // The entry must not stand in this chain already, as its old links are overwritten. The head
    // is passed by reference, so the same code updates the list head or a map value in place.
    e->*prev = nullptr;
    e->*next = first;
    if (first != nullptr)
        first->*prev = e;
    first = e;
}

void OWordTableCls::Unlink(OWordCls*& first, OWordCls* e, Link next, Link prev)
{
    if (e->*next != nullptr)
        (e->*next)->*prev = e->*prev;
    // An entry without a predecessor is taken for the first of its chain, so the caller must pass
    // the head of the very chain the entry is in.
    if (e->*prev != nullptr)
        (e->*prev)->*next = e->*next;
    else
        first = e->*next;
    e->*next = e->*prev = nullptr;
}

void OWordTableCls::MoveToFront(OWordCls* e)
{
    // The entries of a name keep the table's order: the first of the list
    // is the first of its name.
    if (e != head) {
        // Both chains are reordered together. With A1, B, A2 in the list, where A1 and A2 share a
        // name, finding A2 gives A2, A1, B and the name chain A2, A1. The level chain has no order
        // and is left alone.
        Unlink(head, e, &OWordCls::next, &OWordCls::prev);
        PushFront(head, e, &OWordCls::next, &OWordCls::prev);
    }
    OWordCls*& first = e->nameSlot->second;
    if (e != first) {
        Unlink(first, e, &OWordCls::nameNext, &OWordCls::namePrev);
        PushFront(first, e, &OWordCls::nameNext, &OWordCls::namePrev);
    }
}

void OWordTableCls::LinkLevel(OWordCls* e)
{
    // The first entry of a level creates a null map value, which PushFront accepts as an empty
    // chain. Creating it can throw std::bad_alloc, which AddOWord handles.
    PushFront(byLevel[e->level], e, &OWordCls::levelNext, &OWordCls::levelPrev);
}

void OWordTableCls::UnlinkLevel(OWordCls* e)
{
    const auto it = byLevel.find(e->level);
    if (it == byLevel.end())
        return;
    Unlink(it->second, e, &OWordCls::levelNext, &OWordCls::levelPrev);
    // Emptied levels are dropped, so the map holds just the levels in use.
    if (it->second == nullptr)
        byLevel.erase(it);
}

void OWordTableCls::Destroy(OWordCls* e)
{
    // Callers deal with the level chain themselves: it is either unlinked beforehand or dropped
    // whole.
    Unlink(head, e, &OWordCls::next, &OWordCls::prev);
    OWordCls*& first = e->nameSlot->second;
    Unlink(first, e, &OWordCls::nameNext, &OWordCls::namePrev);
    // The last entry of a name takes its slot along. Erasing by iterator avoids handing erase a
    // key that lives in the element being destroyed.
    if (first == nullptr)
        byName.erase(byName.find(e->nameSlot->first));
    --count;
    delete e;
}

// ---------------------------------------------------------------------------
// Frames and program state

ProgramFrameCls::ProgramFrameCls() : frameLine(0), frameProgram(nullptr), modalStored(false), modalRestore(false) {}

void ProgramFrameCls::Reset()
{
    frameName.Clear();
    frameLine = 0;
    // The frame does not own the program, so the pointer is just dropped.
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
    // NaN marks a value not yet given, since 0 is a valid one.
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
    // A plain array of doubles starts with indeterminate values. Numbered parameters begin at 0,
    // whereas the positions below begin unset.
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
    // An index of -1 or 101 falls back to the main frame, so SetLine would then move the main
    // program's line.
    return (frameIndex >= 0 && frameIndex < kFrameCount) ? frames[frameIndex] : frames[0];
}

void ProgramStateCls::Reset(bool full)
{
    frameIndex = 0;
    // The frames drop their program pointers before ClearOWords frees the texts that entries own.
    for (ProgramFrameCls& f : frames)
        f.Reset();
    readerState = 0;
    lineSuspended = false;
    executedLines = 0;
    moveCount = 0;
    oWords.ClearOWords();
    delete dialogRequest;
    // Set to null because the destructor deletes this pointer as well.
    dialogRequest = nullptr;
    // A partial reset keeps parameters, modal state, cycle and positions. Neither kind touches
    // manualInput or savedOutputState.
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

    // Without a record for the active system the modal offsets and rotation stay as they were; the
    // tool offset below follows the same rule.
    if (const CoordSysRec* rec = tables.coordSystems.Get(modal.coordSystem)) {
        modal.coordOffsets = rec->offsets;
        modal.coordRotation = rec->rotation;
    }
    if (const ToolRec* tool = tables.tools.Get(modal.currentTool))
        modal.toolOffset = tool->offsets;

    // Done before the file is opened, so the names exist even when the function returns -1.
    RegisterNamedParams(state.globalParams);

    const std::wstring name = StateFiles::LimitFileName(fileName);
    // Stored before the open is tried, so the caller has a name to write to even if the file does
    // not exist yet.
    if (parameterFile != nullptr)
        *parameterFile = name;
    FILE* file = StateFiles::OpenFile(name, "r");
    if (file == nullptr)
        return -1;
    // A read that stops early is only logged; the result is still 0.
    if (!ParseParameterFile(file, state.globalParams, modal))
        StateFiles::LogStoppedRead(name);
    return 0;
}

int WriteParameters(const ProgramStateCls& state, const std::wstring& parameterFile)
{
    // Only the modal state is handed over, so global parameters are not saved.
    return WriteParameterFile(parameterFile, state.modal);
}

}  // namespace Interpreter
