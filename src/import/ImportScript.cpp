/*
 * Runs user scripts during an import inside a Duktape heap whose global functions and objects read
 * and drive a GCode_ImportWriter. Create builds the heap and registers those names, RunFile
 * executes a script source so that its functions become globals, and the hook methods then look up
 * such a global by name and call it. RunFile and the hooks go through RunProtected, which lets a
 * script thread do the work while the caller waits; script functions enter that thread's gate
 * before they touch the writer. When a run is given up, the engine and its Internals pass to the
 * script thread, ctx becomes null and later hooks return without running. The test host at the end
 * has a heap of its own, no writer and no script thread.
 */
#include "import/ImportScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <duktape.h>

#include "core/SafeFile.h"
#include "core/TextHelpers.h"
#include "import/GCodeImportWriter.h"
#include "script/ScriptThread.h"
#include "settings/Profile.h"
#include "settings/Translations.h"
#include "core/Report.h"

// While set, Create returns null before it builds anything, so a test can take the path of an
// import without a script heap.
std::atomic<bool> ImportScriptHeap::failCreationForTest{false};

namespace
{
// Key of the hidden property that holds an object's record.
const char kRecordKey[] = "\xFF\xFF" "data";
// Key of the heap in the global stash.
const char kHeapKey[] = "\xFF\xFF" "importHeap";
// Only the test host looks this file up, in the profile; RunFile gets its file from the caller.
const char kScriptFile[] = "Scripts.txt";

// A heap may hold this many bytes; past that an allocation fails and the
// running script gets an error instead of taking all memory.
constexpr size_t kHeapBudget = size_t(256) << 20;

// The arguments of a hook call and of the run of the script file.
struct CallArgs
{
    // Name of the global function that CallGlobal looks up.
    std::string hook;
    // Tells an absent text from an empty one: an empty text is still passed, as the argument "".
    bool hasText = false;
    std::string text;
    std::vector<double> numbers;
};

// One source to compile and run. The path serves as the file name in the engine's error messages.
struct FileRun
{
    std::string path;
    std::string source;
};

// The user data of the heap's allocators. Since Duktape hands that pointer back for a context, it
// is also how a script function finds its thread from ctx alone.
struct Budget
{
    // Payload bytes now allocated, without the headers. It stays at or below kHeapBudget, so the
    // subtraction kHeapBudget - used cannot wrap.
    size_t used = 0;
    // The thread a hook runs on while the import thread waits (null: the
    // calling thread itself).
    Interpreter::ScriptThread* thread = nullptr;
};

// Every block carries its size in front, so the budget knows what it frees.
constexpr size_t kHeader = 16;

// Allocator for the engine: a null result for a non-zero size makes Duktape collect garbage and
// try again before the script gets its error.
void* BudgetAlloc(void* udata, duk_size_t size)
{
    auto* b = static_cast<Budget*>(udata);
    if (size == 0)
        return nullptr;
    // Compared with the remainder instead of adding first, so a huge size cannot overflow the sum.
    // With 200 MiB in use, a request of 56 MiB passes and one byte more is refused.
    if (size > kHeapBudget - b->used)
        return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (p == nullptr)
        return nullptr;
    std::memcpy(p, &size, sizeof size);
    b->used += size;
    // The engine sees the address behind the header; free and realloc step back by the same
    // kHeader. Sixteen bytes, more than the size itself needs, keep the payload on a 16-byte
    // boundary where malloc gives one.
    return p + kHeader;
}

void BudgetFree(void* udata, void* ptr)
{
    // Freeing null is allowed, as with free, and there is no header to read in that case.
    if (ptr == nullptr)
        return;
    auto* p = static_cast<unsigned char*>(ptr) - kHeader;
    size_t size;
    std::memcpy(&size, p, sizeof size);
    static_cast<Budget*>(udata)->used -= size;
    std::free(p);
}

// Keeps the contract of realloc: null allocates, size 0 frees, and a failure leaves the old block
// and the count as they were.
void* BudgetRealloc(void* udata, void* ptr, duk_size_t size)
{
    if (ptr == nullptr)
        return BudgetAlloc(udata, size);
    if (size == 0) {
        BudgetFree(udata, ptr);
        return nullptr;
    }
    auto* b = static_cast<Budget*>(udata);
    auto* p = static_cast<unsigned char*>(ptr) - kHeader;
    size_t old;
    std::memcpy(&old, p, sizeof old);
    // Only growth is checked, and only by the difference: going from 100 to 160 bytes needs 60
    // left in the budget, while shrinking passes even when the budget is used up.
    if (size > old && size - old > kHeapBudget - b->used)
        return nullptr;
    auto* q = static_cast<unsigned char*>(std::realloc(p, size + kHeader));
    if (q == nullptr)
        return nullptr;
    // The header is rewritten only after realloc succeeded; until then the old block must keep its
    // old size for a later BudgetFree.
    std::memcpy(q, &size, sizeof size);
    b->used = b->used - old + size;
    return q + kHeader;
}

// Reached only by a fault of the engine itself (every script runs
// protected): there is no safe way on.
void ImportScriptFatal(void*, const char* msg)
{
    std::fprintf(stderr, "*** FATAL ERROR: %s\n", msg != nullptr ? msg : "no message");
    std::fflush(stderr);
    // Duktape does not allow its fatal handler to return, so the process ends here.
    std::abort();
}

// The lock and the box are function statics, made on first use, so they work whatever the order in
// which other static objects are built.
std::mutex& BoxLock()
{
    static std::mutex lock;
    return lock;
}

ImportScriptMessageBox& Box()
{
    static ImportScriptMessageBox box;
    return box;
}

// The object records the script objects point to.
enum class RecordKind
{
    Settings,
    Position,
    State
};

// What a script object refers to through its hidden pointer. The pointer is not counted by the
// engine, so a record has to outlive the heap; the writer is borrowed.
struct ScriptRecord
{
    const char* name;
    RecordKind kind;
    GCode_ImportWriter* writer;
};

// Script functions receive nothing but ctx, so RegisterAll leaves the heap's address in the global
// stash, which script code cannot reach. Null when the entry is missing.
ImportScriptHeap* HeapOf(duk_context* ctx)
{
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kHeapKey);
    void* p = duk_get_pointer(ctx, -1);
    duk_pop_2(ctx);
    return static_cast<ImportScriptHeap*>(p);
}

// The record of `this`, or null.
const ScriptRecord* RecordOfThis(duk_context* ctx)
{
    // A script may detach a function and call it without its object, as in var f = Position.getX;
    // f(). Then `this` carries no record and the result is null, which the callers have to handle.
    duk_push_this(ctx);
    const ScriptRecord* record = nullptr;
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_string(ctx, -1, kRecordKey);
        record = static_cast<const ScriptRecord*>(duk_get_pointer(ctx, -1));
        duk_pop(ctx);
    }
    duk_pop(ctx);
    return record;
}

// Raises for a non-number, NaN or an infinity, so no such value gets into the program text or the
// target. Callers use it before they enter the gate, because the jump would skip LeaveWriter.
double RequireFinite(duk_context* ctx, duk_idx_t index)
{
    const double v = duk_require_number(ctx, index);
    if (!std::isfinite(v))
        (void)duk_error(ctx, DUK_ERR_RANGE_ERROR, "number is not finite");
    return v;
}

// A hook runs on a script thread while the import thread waits; given up,
// it runs on alone and must not reach the writer any more. The functions
// that touch the writer (or a record's writer) do so inside the thread's gate
// and call the engine only outside it, since an engine error jumps out of
// the function.
Interpreter::ScriptThread* ThreadOf(duk_context* ctx)
{
    duk_memory_functions functions;
    std::memset(&functions, 0, sizeof(functions));
    duk_get_memory_functions(ctx, &functions);
    const auto* budget = static_cast<const Budget*>(functions.udata);
    return budget != nullptr ? budget->thread : nullptr;
}

// False when the hook was given up: the caller raises, touching nothing.
bool EnterWriter(duk_context* ctx)
{
    // Without a thread the script runs on the caller's own thread and needs no gate. Each true
    // result must be matched by one LeaveWriter on every path.
    Interpreter::ScriptThread* thread = ThreadOf(ctx);
    return thread == nullptr || thread->Enter();
}

void LeaveWriter(duk_context* ctx)
{
    if (Interpreter::ScriptThread* thread = ThreadOf(ctx))
        thread->Leave();
}

// duk_error does not return; the return type only lets callers write the raise as their return
// statement.
duk_ret_t RaiseStopped(duk_context* ctx)
{
    return duk_error(ctx, DUK_ERR_ERROR, "Script stopped");
}

// The heap's writer; its object is reached only inside the gate.
ImportScriptHeap* CheckedHeap(duk_context* ctx)
{
    // Only the pointer is fetched here. Once a hook was given up the object behind it may be gone,
    // so callers use GetWriter after EnterWriter has succeeded.
    ImportScriptHeap* heap = HeapOf(ctx);
    if (heap == nullptr)
        (void)duk_error(ctx, DUK_ERR_ERROR, "no import writer");
    return heap;
}

// ---------------------------------------------------------------------------
// Global functions

void ShowForwarded(void* user)
{
    // Does the showing for FnMsg, either called directly or forwarded to the waiting import
    // thread.
    ShowImportScriptMessage(juce::String::fromUTF8(static_cast<const char*>(user)));
}

duk_ret_t FnMsg(duk_context* ctx)
{
    const char* text = duk_require_string(ctx, 0);
    // The box is shown and waited for by the import thread, which stops
    // waiting when it is asked to exit.
    Interpreter::ScriptThread* thread = ThreadOf(ctx);
    // No gate is entered: the message does not touch the writer. The text remains on the value
    // stack during the call, which keeps its pointer valid.
    if (thread == nullptr)
        ShowForwarded(const_cast<char*>(text));
    else if (!thread->Forward(&ShowForwarded, const_cast<char*>(text)))
        return RaiseStopped(ctx);
    return 0;
}

duk_ret_t FnAddGCodeLine(duk_context* ctx)
{
    duk_size_t length = 0;
    const char* text = duk_require_lstring(ctx, 0, &length);
    ImportScriptHeap* heap = CheckedHeap(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    GCode_ImportWriter& w = heap->GetWriter();
    // A line break in the text ends a program line: each part becomes a
    // line of its own (cut at the line limit), so no program line ever holds
    // a break.
    const char* end = text + length;
    // Walks the text part by part. For "A\r\nB" the first part ends at index 1, the next starts at
    // 3, and two lines result. An empty text still makes one pass.
    for (const char* start = text;;) {
        const char* stop = start;
        while (stop < end && *stop != '\n' && *stop != '\r')
            ++stop;
        // The part is not null-terminated, so the precision sets its end; limiting it to kLineSize
        // first also keeps the value within int.
        w.Printf("%.*s", (int)std::min<size_t>(stop - start, GCode_ImportWriter::kLineSize), start);
        w.FlushLine();
        if (stop == end)
            break;
        // A carriage return with a line feed behind it counts as one break and is stepped over
        // whole; otherwise it would give an extra empty line.
        start = stop + (stop + 1 < end && stop[0] == '\r' && stop[1] == '\n' ? 2 : 1);
        if (start == end)
            break;   // a break at the end adds no empty line
    }
    LeaveWriter(ctx);
    return 0;
}

duk_ret_t FnMoveTraverse(duk_context* ctx)
{
    ImportScriptHeap* heap = CheckedHeap(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    // True selects the traverse, for which the script gives no feed.
    heap->GetWriter().ScriptMove(true, 0);
    LeaveWriter(ctx);
    return 0;
}

duk_ret_t FnMoveFeed(duk_context* ctx)
{
    // Checked before the gate is entered, since a refused value jumps out of the function.
    const double feed = RequireFinite(ctx, 0);
    ImportScriptHeap* heap = CheckedHeap(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    heap->GetWriter().ScriptMove(false, feed);
    LeaveWriter(ctx);
    return 0;
}

// Writes only what changes. With the spindle off and lastS 0, a speed of 12000 writes M3 with an S
// word, the same call again writes nothing, and 18000 then writes an S word alone.
duk_ret_t FnSetSpindleOn(duk_context* ctx)
{
    const double speed = RequireFinite(ctx, 0);
    ImportScriptHeap* heap = CheckedHeap(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    GCode_ImportWriter& w = heap->GetWriter();
    // A speed of 0 or below gives no S word. lastS survives setSpindleOff, so switching off and on
    // again at the same speed writes M3 alone.
    const bool newSpeed = speed > 0 && speed != w.lastS;
    if (!w.spindleOn) {
        w.Printf("M3");
        if (newSpeed) {
            w.Printf(" S");
            w.PrintNumber(speed);
            w.lastS = speed;
        }
        w.FlushLine();
        w.spindleOn = true;
    } else if (newSpeed) {
        w.Printf("S");
        w.PrintNumber(speed);
        w.FlushLine();
        w.lastS = speed;
    }
    LeaveWriter(ctx);
    return 0;
}

// Writes the code and turns the switch when it is not in that state yet.
duk_ret_t Switch(duk_context* ctx, bool GCode_ImportWriter::*state, bool on, const char* code)
{
    ImportScriptHeap* heap = CheckedHeap(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    GCode_ImportWriter& w = heap->GetWriter();
    // A repeated call writes nothing. The member pointer lets one body serve the spindle, mist and
    // flood flags, and the flag must follow the written code or later calls would compare with the
    // wrong state.
    if (w.*state != on) {
        w.Printf("%s", code);
        w.FlushLine();
        w.*state = on;
    }
    LeaveWriter(ctx);
    return 0;
}

duk_ret_t FnSetSpindleOff(duk_context* ctx)
{
    return Switch(ctx, &GCode_ImportWriter::spindleOn, false, "M5");
}

duk_ret_t FnSetMistOn(duk_context* ctx)
{
    return Switch(ctx, &GCode_ImportWriter::mistOn, true, "M7");
}

duk_ret_t FnSetFloodOn(duk_context* ctx)
{
    return Switch(ctx, &GCode_ImportWriter::floodOn, true, "M8");
}

// M9 ends mist and flood together, so one line is written if either is on and both flags are
// cleared. Switch handles a single flag and would leave the other one set.
duk_ret_t FnSetMistFloodOff(duk_context* ctx)
{
    ImportScriptHeap* heap = CheckedHeap(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    GCode_ImportWriter& w = heap->GetWriter();
    if (w.floodOn || w.mistOn) {
        w.Printf("M9");
        w.FlushLine();
        w.floodOn = false;
        w.mistOn = false;
    }
    LeaveWriter(ctx);
    return 0;
}

// The number is the argument count Duktape enforces: missing arguments arrive as undefined and
// extra ones are dropped, so index 0 exists wherever it is read. The null entry ends the list.
const duk_function_list_entry kGlobalFunctions[] = {
    {"msg", FnMsg, 1},
    {"addGCodeLine", FnAddGCodeLine, 1},
    {"moveTraverse", FnMoveTraverse, 0},
    {"moveFeed", FnMoveFeed, 1},
    {"setSpindleOn", FnSetSpindleOn, 1},
    {"setSpindleOff", FnSetSpindleOff, 0},
    {"setMistOn", FnSetMistOn, 0},
    {"setFloodOn", FnSetFloodOn, 0},
    {"setMistFloodOff", FnSetMistFloodOff, 0},
    {nullptr, nullptr, 0},
};

// ---------------------------------------------------------------------------
// Objects

const char kAxisLetters[] = "XYZABCUVW";

// Serves all nine axes: the magic number given at registration, 0 for X up to 8 for W, is the
// index into the target. A foreign `this` reads as 0.
duk_ret_t PositionGet(duk_context* ctx)
{
    const ScriptRecord* r = RecordOfThis(ctx);
    const int axis = duk_get_current_magic(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    // The value is copied inside the gate and pushed after leaving it; a push can run out of
    // memory, and that jump would leave the gate closed behind it.
    const double v = r != nullptr && r->writer != nullptr ? r->writer->scriptTarget.axis[axis] : 0.0;
    LeaveWriter(ctx);
    duk_push_number(ctx, v);
    return 1;
}

// Stores one axis of the script target and writes no program text. On an object without a record
// the value is dropped silently.
duk_ret_t PositionSet(duk_context* ctx)
{
    const double v = RequireFinite(ctx, 0);
    const ScriptRecord* r = RecordOfThis(ctx);
    const int axis = duk_get_current_magic(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    if (r != nullptr && r->writer != nullptr)
        r->writer->scriptTarget.axis[axis] = v;
    LeaveWriter(ctx);
    return 0;
}

// Gives text such as "X1.000000 Y0.000000 Z-2.500000" for Position, with the first three axes
// only. Settings and State give their record's name, and a foreign object the same text as
// Settings.
duk_ret_t RecordToString(duk_context* ctx)
{
    const ScriptRecord* r = RecordOfThis(ctx);
    if (r != nullptr && r->kind == RecordKind::Position && r->writer != nullptr) {
        if (!EnterWriter(ctx))
            return RaiseStopped(ctx);
        // The whole position is copied, so the three numbers belong together and the formatting
        // can happen outside the gate.
        const Position9 t = r->writer->scriptTarget;
        LeaveWriter(ctx);
        duk_push_sprintf(ctx, "X%f Y%f Z%f", t.x, t.y, t.z);
    } else {
        duk_push_string(ctx, r != nullptr ? r->name : "SETTINGS object");
    }
    return 1;
}

// The values are magic numbers, indexes into kSettingsNames and range bounds at once. SettingsGet
// treats kAxesXYZ to kAxesUVW and kSafeHeightEnabled to kUseMist as flags, so a new flag has to go
// inside one of these runs and needs its own case.
enum SettingsValue
{
    kMode,
    kPlane,
    kAxesXYZ,
    kAxesABC,
    kAxesUVW,
    kScale,
    kFeedSpeed,
    kPlungeSpeed,
    kSafeHeight,
    kStartHeight,
    kCutHeight,
    kSafeHeightEnabled,
    kUseToolChange,
    kUseToolChangePause,
    kUseSpindle,
    kUseFlood,
    kUseMist,
    kSettingsSpindleSpeed,
    kSettingsCount
};

// Must keep the order of SettingsValue; a shifted name would return another setting's value.
const char* const kSettingsNames[kSettingsCount] = {
    "Mode",       "Plane",      "AxesXYZ",           "AxesABC",       "AxesUVW",            "Scale",
    "FeedSpeed",  "PlungeSpeed", "SafeHeight",       "StartHeight",   "CutHeight",          "SafeHeightEnabled",
    "UseToolChange", "UseToolChangePause", "UseSpindle", "UseFlood", "UseMist",            "SpindleSpeed"};

duk_ret_t SettingsGet(duk_context* ctx)
{
    const ScriptRecord* r = RecordOfThis(ctx);
    const GCode_ImportWriter* w = r != nullptr ? r->writer : nullptr;
    const int which = duk_get_current_magic(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    // Flags leave here as booleans and the rest goes on as numbers: 2 to 4 and 11 to 16 are flags,
    // while 5 (Scale) and 17 (SpindleSpeed) are not.
    if ((which >= kAxesXYZ && which <= kAxesUVW) || (which >= kSafeHeightEnabled && which <= kUseMist)) {
        bool v = false;
        if (w != nullptr) {
            switch (which) {
            case kAxesXYZ: v = w->AxesXYZ; break;
            case kAxesABC: v = w->AxesABC; break;
            case kAxesUVW: v = w->AxesUVW; break;
            case kSafeHeightEnabled: v = w->SafeHeightEnabled; break;
            case kUseToolChange: v = w->UseToolChange; break;
            case kUseToolChangePause: v = w->UseToolChangePause; break;
            case kUseSpindle: v = w->UseSpindle; break;
            case kUseFlood: v = w->UseFlood; break;
            default: v = w->UseMist; break;
            }
        }
        LeaveWriter(ctx);
        duk_push_boolean(ctx, v);
        return 1;
    }
    double v = 0;
    if (w != nullptr) {
        switch (which) {
        case kMode: v = w->Mode; break;
        case kPlane: v = w->Plane; break;
        case kScale: v = w->Scale; break;
        // Speeds of travel and heights pass through the writer's ToOutput; mode, plane, scale and
        // spindle speed are handed over as stored.
        case kFeedSpeed: v = w->ToOutput(w->FeedSpeed); break;
        case kPlungeSpeed: v = w->ToOutput(w->PlungeSpeed); break;
        case kSafeHeight: v = w->ToOutput(w->SafeHeight); break;
        case kStartHeight: v = w->ToOutput(w->StartHeight); break;
        case kCutHeight: v = w->ToOutput(w->CutHeight); break;
        default: v = w->SpindleSpeed; break;
        }
    }
    LeaveWriter(ctx);
    duk_push_number(ctx, v);
    return 1;
}

// Magic numbers for StateGet and indexes into kStateNames, so both lists must change together.
enum StateValue
{
    kSpeed,
    kSpindle,
    kStateSpindleSpeed,
    kFlood,
    kMist,
    kStateCount
};

const char* const kStateNames[kStateCount] = {"Speed", "Spindle", "SpindleSpeed", "Flood", "Mist"};

duk_ret_t StateGet(duk_context* ctx)
{
    const ScriptRecord* r = RecordOfThis(ctx);
    const GCode_ImportWriter* w = r != nullptr ? r->writer : nullptr;
    const int which = duk_get_current_magic(ctx);
    if (!EnterWriter(ctx))
        return RaiseStopped(ctx);
    // All five values are taken in one visit to the gate, and the switch below then works on
    // copies. Without a record they stay 0 and false.
    double lastF = 0, lastS = 0;
    bool spindle = false, flood = false, mist = false;
    if (w != nullptr) {
        lastF = w->lastF;
        lastS = w->lastS;
        spindle = w->spindleOn;
        flood = w->floodOn;
        mist = w->mistOn;
    }
    LeaveWriter(ctx);
    switch (which) {
    case kSpeed: {
        // The last F cut towards zero, kept within the integer range.
        double f = std::isfinite(lastF) ? std::trunc(lastF) : 0.0;
        // Clamped before the cast, because converting a double outside the integer range is
        // undefined in C++. 1234.9 gives 1234 and 3e9 gives 2147483647.
        f = std::fmax(-2147483648.0, std::fmin(2147483647.0, f));
        duk_push_int(ctx, (duk_int_t)f);
        break;
    }
    case kSpindle: duk_push_boolean(ctx, spindle); break;
    case kStateSpindleSpeed: duk_push_number(ctx, lastS); break;
    case kFlood: duk_push_boolean(ctx, flood); break;
    default: duk_push_boolean(ctx, mist); break;
    }
    return 1;
}

// Defines the accessor property name (getter, and setter when given) and the
// functions "get" + name (and "set" + name) on the object at the stack top.
void DefineAccessor(duk_context* ctx, const char* name, duk_c_function get, duk_c_function set, int magic)
{
    // An absolute index: the pushes below would shift a negative one away from the object.
    const duk_idx_t obj = duk_get_top_index(ctx);
    duk_push_string(ctx, name);
    duk_push_c_function(ctx, get, 0);
    duk_set_magic(ctx, -1, magic);
    // Not configurable, so a script can neither delete the property nor redefine it. Without a
    // setter it is read-only: an assignment is ignored, or raises in strict code.
    duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_CLEAR_CONFIGURABLE;
    if (set != nullptr) {
        duk_push_c_function(ctx, set, 1);
        duk_set_magic(ctx, -1, magic);
        flags |= DUK_DEFPROP_HAVE_SETTER;
    }
    // Expects key, getter and then the optional setter on the stack in that order, matching the
    // flags, and pops them all.
    duk_def_prop(ctx, obj, flags);

    const std::string getName = std::string("get") + name;
    // A second function object is needed for the named form, and since the magic number belongs to
    // the function object it has to be set again.
    duk_push_c_function(ctx, get, 0);
    duk_set_magic(ctx, -1, magic);
    duk_put_prop_string(ctx, obj, getName.c_str());
    if (set != nullptr) {
        const std::string setName = std::string("set") + name;
        duk_push_c_function(ctx, set, 1);
        duk_set_magic(ctx, -1, magic);
        duk_put_prop_string(ctx, obj, setName.c_str());
    }
}

// Leaves the new object on the stack top for the caller to fill and store. The toString function
// is what the engine uses when a script joins the object to a text.
void PushRecordObject(duk_context* ctx, const ScriptRecord* record)
{
    duk_push_object(ctx);
    duk_push_pointer(ctx, const_cast<ScriptRecord*>(record));
    duk_put_prop_string(ctx, -2, kRecordKey);
    duk_push_c_function(ctx, RecordToString, 0);
    duk_put_prop_string(ctx, -2, "toString");
}

// Needed only while Create registers, so it can live on Create's stack; what it points to has to
// last as long as the heap.
struct RegisterArgs
{
    ImportScriptHeap* heap;
    const ScriptRecord* settings;
    const ScriptRecord* position;
    const ScriptRecord* state;
};

// Runs under duk_safe_call because any push may fail for lack of memory. The global object stays
// at the bottom while each record object is built above it and then stored into it by name.
duk_ret_t RegisterAll(duk_context* ctx, void* udata)
{
    const auto* a = static_cast<const RegisterArgs*>(udata);
    duk_push_global_stash(ctx);
    duk_push_pointer(ctx, a->heap);
    duk_put_prop_string(ctx, -2, kHeapKey);
    duk_pop(ctx);

    duk_push_global_object(ctx);
    duk_put_function_list(ctx, -1, kGlobalFunctions);

    PushRecordObject(ctx, a->position);
    for (int k = 0; k < 9; ++k) {
        const char name[2] = {kAxisLetters[k], 0};
        DefineAccessor(ctx, name, PositionGet, PositionSet, k);
    }
    duk_put_prop_string(ctx, -2, "Position");

    PushRecordObject(ctx, a->settings);
    for (int k = 0; k < kSettingsCount; ++k)
        DefineAccessor(ctx, kSettingsNames[k], SettingsGet, nullptr, k);
    duk_put_prop_string(ctx, -2, "Settings");

    PushRecordObject(ctx, a->state);
    for (int k = 0; k < kStateCount; ++k)
        DefineAccessor(ctx, kStateNames[k], StateGet, nullptr, k);
    duk_put_prop_string(ctx, -2, "State");

    duk_pop(ctx);
    return 0;
}

// Compiles the source as a program and calls it. A syntax error is thrown just like a runtime
// error, so the protected call around this function catches both.
duk_ret_t RunSource(duk_context* ctx, void* udata)
{
    const auto* f = static_cast<const FileRun*>(udata);
    // The path must be pushed first: the compile call takes it from the stack as the file name.
    duk_push_lstring(ctx, f->path.data(), f->path.size());
    duk_compile_lstring_filename(ctx, 0, f->source.data(), f->source.size());
    duk_call(ctx, 0);
    duk_pop(ctx);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Message box

void SetImportScriptMessageBox(ImportScriptMessageBox box)
{
    // An empty box is accepted and turns the messages off.
    std::lock_guard<std::mutex> guard(BoxLock());
    Box() = std::move(box);
}

void ShowImportScriptMessage(const juce::String& text)
{
    // The box is copied under the lock and called after its release. It may stay open for long,
    // and holding the lock would block SetImportScriptMessageBox, even from inside the box.
    ImportScriptMessageBox box;
    {
        std::lock_guard<std::mutex> guard(BoxLock());
        box = Box();
    }
    if (box)
        box(text);
}

// Returns at most limit bytes without splitting a character.
std::string CutUtf8(const juce::String& text, size_t limit)
{
    const char* bytes = text.toRawUTF8();
    size_t length = std::strlen(bytes);
    if (length > limit) {
        length = limit;
        // Steps back while the first byte cut off is a continuation byte. "abcé" has 5 bytes; with
        // limit 4 the byte at index 4 continues the é, so the length drops to 3 and "abc" remains.
        while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80)
            --length;
    }
    return std::string(bytes, length);
}

// ---------------------------------------------------------------------------
// Heap

struct ImportScriptHeap::HookCall
{
    // This and the pointers below are borrowed from the caller for the length of Call, which
    // copies what they point to.
    const char* hook;
    const double* numbers = nullptr;
    int count = 0;
    const std::string* text = nullptr;   // first argument, when given
    // Set only when the hook finished without an error.
    bool result = false;
};


// What the heap's functions and a running call reach; it lives as long as the
// heap (a hook given up takes both to its script thread).
struct ImportScriptHeap::Internals
{
    // The allocators hold this address, so Internals is allocated on its own and must outlive the
    // heap it counts for.
    Budget budget;
    ScriptRecord settings{"SETTINGS object", RecordKind::Settings, nullptr};
    ScriptRecord position{"POSITION object", RecordKind::Position, nullptr};
    ScriptRecord state{"SETTINGS object", RecordKind::State, nullptr};
    // The running call's arguments.
    CallArgs call;
    FileRun file;
};

// A heap given up with its hook, freed on its script thread if the hook ever
// ends.
void ImportScriptHeap::Dispose(duk_context* ctx, void* user)
{
    // The order matters: destroying the heap frees its blocks through BudgetFree, which still
    // writes to the budget inside Internals.
    duk_destroy_heap(ctx);
    delete static_cast<Internals*>(user);
}

namespace
{
// The import thread is asked to stop (a new import, the stop, quitting).
bool ImportStopAsked(void*)
{
    // Asks about the thread it is called on, so it gives the wanted answer only on the import
    // thread itself.
    return juce::Thread::currentThreadShouldExit();
}
} // namespace

// Makes no engine yet: ctx stays null until Create sets it. The writer is borrowed by all three
// records and must outlive their use.
ImportScriptHeap::ImportScriptHeap(GCode_ImportWriter& w) : writer(w), internals(std::make_unique<Internals>())
{
    internals->settings.writer = &w;
    internals->position.writer = &w;
    internals->state.writer = &w;
}

// The heap goes first, while Internals still exists. After a given-up hook ctx and thread are both
// null, so nothing is freed twice.
ImportScriptHeap::~ImportScriptHeap()
{
    if (ctx != nullptr)
        duk_destroy_heap(ctx);
    if (thread != nullptr)
        thread->Quit();
}

// True means the call ended, rc holds its outcome and one value, result or error, lies on the
// stack. False means ctx and internals are gone and the caller must not touch either.
bool ImportScriptHeap::RunProtected(duk_safe_call_function fn, void* udata, duk_int_t& rc)
{
    if (thread == nullptr)
        thread = Interpreter::ScriptThread::Start();
    // If no script thread can be started, the call runs here and cannot be given up; budget.thread
    // stays null, so script functions skip the gate.
    if (thread == nullptr) {
        rc = duk_safe_call(ctx, fn, udata, 0, 1);
        return true;
    }
    // Set before the run so that script functions find the gate. It is left set when the hook is
    // given up, because the hook running on must still be refused there.
    internals->budget.thread = thread.get();
    if (!thread->Run(ctx, fn, udata, &ImportStopAsked, nullptr, &ImportScriptHeap::Dispose, internals.get(), rc)) {
        // The heap and what it reaches went with the script thread; later
        // hooks give their default output.
        (void)internals.release();
        // The null ctx is the mark that RunFile and Call test; they have to test it before they
        // use internals, which is null from here on too.
        ctx = nullptr;
        thread.reset();
        Report::Log("Script stopped", true);
        Report::Log("Warning: the stopped import script still runs on a thread of its own", true);
        return false;
    }
    internals->budget.thread = nullptr;
    return true;
}

std::unique_ptr<ImportScriptHeap> ImportScriptHeap::Create(GCode_ImportWriter& writer)
{
    // Each null return below leaves the cleanup to the destructor, which copes with a heap that
    // was only partly built.
    if (failCreationForTest.load())
        return nullptr;
    std::unique_ptr<ImportScriptHeap> heap(new ImportScriptHeap(writer));
    heap->ctx = duk_create_heap(BudgetAlloc, BudgetRealloc, BudgetFree, &heap->internals->budget,
                                ImportScriptFatal);
    if (heap->ctx == nullptr)
        return nullptr;
    RegisterArgs args{heap.get(), &heap->internals->settings, &heap->internals->position,
                      &heap->internals->state};
    if (duk_safe_call(heap->ctx, RegisterAll, &args, 0, 1) != DUK_EXEC_SUCCESS)
        return nullptr;
    // Drops the one result value of the registration, so that the first run starts with an empty
    // stack.
    duk_set_top(heap->ctx, 0);
    return heap;
}

// Executes the file once at its top level; functions it defines stay in the heap for the hooks. On
// false, error holds the reason.
bool ImportScriptHeap::RunFile(const juce::File& file, juce::String& error)
{
    juce::String text;
    if (!ReadTextFile(file, text)) {
        error = "cannot read " + file.getFullPathName();
        return false;
    }
    if (ctx == nullptr) {
        error = "Script stopped";
        return false;
    }
    // The source is kept in Internals and not on this stack, since a script given up may still be
    // reading it after this function has returned.
    FileRun& run = internals->file;
    run.path = CutUtf8(file.getFullPathName(), kNameLimit);
    run.source = text.toStdString();
    duk_int_t rc = DUK_EXEC_SUCCESS;
    if (!RunProtected(RunSource, &run, rc)) {
        error = "Script stopped";
        return false;
    }
    if (rc != DUK_EXEC_SUCCESS) {
        // The text must be copied before the stack is cleared, because the string belongs to the
        // value there. The conversion copes with an error object whose own toString raises.
        error = juce::String::fromUTF8(duk_safe_to_string(ctx, -1));
        duk_set_top(ctx, 0);
        return false;
    }
    duk_set_top(ctx, 0);
    return true;
}

namespace
{
// Leaves the result on the stack: undefined when there is no such global.
duk_ret_t CallGlobal(duk_context* ctx, void* udata)
{
    const auto* a = static_cast<const CallArgs*>(udata);
    duk_get_global_string(ctx, a->hook.c_str());
    // A hook the script does not define is no error: the undefined result later counts as false
    // and nothing is logged. A global that is no function fails in duk_call and is reported.
    if (duk_is_undefined(ctx, -1))
        return 1;
    int n = 0;
    if (a->hasText) {
        // The text, when present, comes before the numbers, which fixes the argument order of the
        // hooks.
        duk_push_lstring(ctx, a->text.data(), a->text.size());
        ++n;
    }
    for (double v : a->numbers)
        duk_push_number(ctx, v);
    duk_call(ctx, n + (int)a->numbers.size());
    return 1;
}
} // namespace

// True only if the hook exists, ran without an error and returned a true value. Missing, failed
// and stopped hooks all give false.
bool ImportScriptHeap::Call(HookCall& call)
{
    if (ctx == nullptr)
        return false;
    // The arguments are the heap's own copy: a hook given up may still read
    // them.
    CallArgs& args = internals->call;
    args.hook = call.hook;
    args.hasText = call.text != nullptr;
    args.text = call.text != nullptr ? *call.text : std::string();
    // With count 0 the pointer may be null; the range is then empty.
    args.numbers.assign(call.numbers, call.numbers + call.count);
    const duk_idx_t top = duk_get_top(ctx);
    duk_int_t rc = DUK_EXEC_SUCCESS;
    if (!RunProtected(CallGlobal, &args, rc))
        return false;
    if (rc != DUK_EXEC_SUCCESS) {
        ReportError(call.hook, duk_safe_to_string(ctx, -1));
        duk_set_top(ctx, top);
        return false;
    }
    // Uses JavaScript's truth rules: undefined, 0 and "" are false, so a hook without a return
    // statement counts as false.
    call.result = duk_to_boolean(ctx, -1) != 0;
    duk_set_top(ctx, top);
    return call.result;
}

void ImportScriptHeap::ReportError(const char* hook, const char* error)
{
    // The first error of each hook name is logged and later ones are dropped, even with another
    // text; a failing move hook could otherwise fill the log with a line per move.
    if (!reported.insert(hook).second)
        return;
    Report::Log(std::string("Script error in ") + hook + ": " + (error != nullptr ? error : ""));
}

// The result is the hook's own answer, unlike the header, layer and footer hooks, whose result is
// ignored.
bool ImportScriptHeap::CallMoveHook(const char* hook, const double* args, int count)
{
    HookCall call{hook, args, count, nullptr};
    return Call(call);
}

void ImportScriptHeap::CallHeaderHook(const juce::String& fileName)
{
    const std::string name = CutUtf8(fileName, kNameLimit);
    HookCall call{"onImportHeader", nullptr, 0, &name};
    Call(call);
}

void ImportScriptHeap::CallLayerChangeHook(const juce::String& name, int toolNumber, double diameter)
{
    // This limit cuts nothing: the call only converts the name to UTF-8, while the header's file
    // name is held to kNameLimit.
    const std::string text = CutUtf8(name, std::numeric_limits<size_t>::max());
    const double numbers[2] = {(double)toolNumber, diameter};
    HookCall call{"onImportLayerChange", numbers, 2, &text};
    Call(call);
}

void ImportScriptHeap::CallFooterHook()
{
    HookCall call{"onImportFooter", nullptr, 0, nullptr};
    Call(call);
}

// ---------------------------------------------------------------------------
// Test host

namespace
{
// Shows the box directly, as the test runs on the calling thread. The second argument is only
// checked: it may be absent, but another type than string raises.
duk_ret_t TestMsg(duk_context* ctx)
{
    const char* text = duk_require_string(ctx, 0);
    (void)duk_opt_string(ctx, 1, "");
    ShowImportScriptMessage(juce::String::fromUTF8(text));
    return 0;
}

duk_ret_t TestInt2Str(duk_context* ctx)
{
    // Cuts the fraction: 2.9 gives "2".
    duk_push_sprintf(ctx, "%d", (int)duk_require_int(ctx, 0));
    return 1;
}

duk_ret_t TestNum2Str(duk_context* ctx)
{
    // Six decimals are written: 1.5 gives "1.500000".
    duk_push_sprintf(ctx, "%f", duk_require_number(ctx, 0));
    return 1;
}

double ReadNumber(duk_context* ctx)
{
    // Accepts strings only; a script that passes a number gets an error.
    return StrToDouble(duk_require_string(ctx, 0), nullptr);
}

duk_ret_t TestStr2Int(duk_context* ctx)
{
    const double v = ReadNumber(ctx);
    // Out of range and not-a-number read as the nearest integer, 0 for NaN.
    const double clamped = std::isnan(v) ? 0.0 : std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(v)));
    duk_push_int(ctx, (duk_int_t)clamped);
    return 1;
}

duk_ret_t TestStr2Num(duk_context* ctx)
{
    duk_push_number(ctx, ReadNumber(ctx));
    return 1;
}

const duk_function_list_entry kTestFunctions[] = {
    {"msg", TestMsg, 2},
    {"int2str", TestInt2Str, 1},
    {"num2str", TestNum2Str, 1},
    {"str2int", TestStr2Int, 1},
    {"str2num", TestStr2Num, 1},
    {nullptr, nullptr, 0},
};

// Registers the functions as globals and the parent as an opaque pointer that scripts can pass on
// but not look into.
duk_ret_t RegisterTest(duk_context* ctx, void* parent)
{
    duk_push_global_object(ctx);
    duk_put_function_list(ctx, -1, kTestFunctions);
    duk_push_pointer(ctx, parent);
    duk_put_prop_string(ctx, -2, "parent");
    // Test is the global object under a second name, so msg and Test.msg are the same function. It
    // is pushed again because storing a property takes the value off the stack.
    duk_push_global_object(ctx);
    duk_put_prop_string(ctx, -2, "Test");
    duk_pop(ctx);
    return 0;
}
} // namespace

// Runs the profile's script file, if there is one, and then the given text in a fresh heap.
// Returns the first error, or an empty text when all went well.
juce::String ImportScriptTest(void* parent, const juce::String& text)
{
    // Declared before the heap is made and used until it is destroyed. Its thread stays null, so
    // all code runs on the caller's thread.
    Budget budget;
    duk_context* ctx = duk_create_heap(BudgetAlloc, BudgetRealloc, BudgetFree, &budget, ImportScriptFatal);
    if (ctx == nullptr)
        return "Failed to create a script engine!";
    juce::String error;
    // Only the first error is kept, but the later sources still run. Clearing the stack after each
    // run removes its result or error value.
    auto run = [&](const std::string& path, const std::string& source) {
        FileRun f{path, source};
        if (duk_safe_call(ctx, RunSource, &f, 0, 1) != DUK_EXEC_SUCCESS && error.isEmpty())
            error = juce::String::fromUTF8(duk_safe_to_string(ctx, -1));
        duk_set_top(ctx, 0);
    };
    if (duk_safe_call(ctx, RegisterTest, parent, 0, 1) != DUK_EXEC_SUCCESS)
        error = juce::String::fromUTF8(duk_safe_to_string(ctx, -1));
    duk_set_top(ctx, 0);
    const juce::File file = GetProfileFile(kScriptFile);
    juce::String source;
    // A failed registration skips the file, and a file that is absent or unreadable is passed over
    // without an error.
    if (error.isEmpty() && file != juce::File() && file.existsAsFile() && ReadTextFile(file, source))
        run(CutUtf8(file.getFullPathName(), ImportScriptHeap::kNameLimit), source.toStdString());
    juce::StringArray lines;
    lines.addLines(text);
    // Each line is compiled as a program of its own in the same heap: a variable set in one line
    // is there in the next, but a statement cannot span two lines. Only the first 256 characters
    // of a line are used.
    for (const juce::String& line : lines)
        run("input", line.substring(0, 256).toStdString());
    duk_destroy_heap(ctx);
    return error;
}
