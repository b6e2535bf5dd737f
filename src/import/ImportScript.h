#pragma once
// The script hooks of the drawing imports.
//
// With "Enable Scripts" on, the import writer's header creates a JavaScript
// heap (duktape) of its own, runs the profile's "Scripts.txt" in it and keeps
// it until its footer (or the next header, or its destructor). The writer
// then calls the script's functions of eight fixed names (the hooks) at fixed
// points of the program. Each heap serves exactly one writer: the global
// functions and the objects Position, Settings and State act on the writer
// whose heap calls them, so imports on several threads never mix.
//
// Global functions: msg(text), addGCodeLine(text), moveTraverse(),
// moveFeed(feed), setSpindleOn(speed), setSpindleOff(), setMistOn(),
// setFloodOn(), setMistFloodOff(). Values are in output units. A missing or
// wrongly typed required argument, and a number that is not finite, is a
// script error in the calling hook.
//
// Hook calls run protected: a hook that is not defined gives the default
// output silently; a hook that fails gives the default output, and its error
// is written to the log once per hook and import.
//
// The script file and each hook run on the heap's script thread while the
// import thread waits (script/ScriptThread.h): the functions reach the writer
// only while the import thread waits, and msg's box is shown and waited for
// by the import thread itself. When the import thread is asked to exit (a new
// import, the stop, quitting), a running hook is given up at once: the log
// says "Script stopped", the heap stays with its script thread (a script that
// never ends keeps it, detached), and the writer's later hooks give the
// default output.

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <juce_core/juce_core.h>

#include "script/ScriptThread.h"

class GCode_ImportWriter;

// The box of the script function msg, called on the import thread; it returns
// when the box has been closed. Without one (tests, headless tools) msg
// returns at once. Install it at start-up, while no import runs (the
// application's is in ui/dialogs/ImportScriptBox.h).
using ImportScriptMessageBox = std::function<void(const juce::String& text)>;
void SetImportScriptMessageBox(ImportScriptMessageBox box);
void ShowImportScriptMessage(const juce::String& text);

// The bytes of a UTF-8 text that fit into limit bytes, cut between whole
// characters.
std::string CutUtf8(const juce::String& text, size_t limit);

class ImportScriptHeap
{
public:
    // Bytes of a path or file name handed to the script.
    static constexpr size_t kNameLimit = 1039;
    // Test hook: the next creations fail while set.
    static std::atomic<bool> failCreationForTest;

    // A heap for the writer with the global functions and objects; null when
    // the engine cannot be created.
    static std::unique_ptr<ImportScriptHeap> Create(GCode_ImportWriter& writer);
    ~ImportScriptHeap();
    ImportScriptHeap(const ImportScriptHeap&) = delete;
    ImportScriptHeap& operator=(const ImportScriptHeap&) = delete;

    // Reads and runs the script file in the global scope; false with the
    // error text.
    bool RunFile(const juce::File& file, juce::String& error);

    // The hooks. A move hook answers true when it ran and its result is true
    // (JavaScript truthiness).
    bool CallMoveHook(const char* hook, const double* args, int count);
    void CallHeaderHook(const juce::String& fileName);
    void CallLayerChangeHook(const juce::String& name, int toolNumber, double diameter);
    void CallFooterHook();

    GCode_ImportWriter& GetWriter() const { return writer; }

private:
    struct HookCall;
    struct Internals;
    explicit ImportScriptHeap(GCode_ImportWriter& writer);
    bool Call(HookCall& call);
    void ReportError(const char* hook, const char* error);
    // duk_safe_call(ctx, fn, udata, 0, 1) on the script thread; false when
    // the import thread was asked to stop meanwhile and gave the call up (the
    // heap then went with the script thread: ctx is null from here on).
    bool RunProtected(duk_safe_call_function fn, void* udata, duk_int_t& rc);
    static void Dispose(duk_hthread* ctx, void* internals);

    GCode_ImportWriter& writer;
    std::unique_ptr<Internals> internals;   // budget, object records, call arguments
    duk_hthread* ctx = nullptr;
    std::shared_ptr<Interpreter::ScriptThread> thread;   // started at the first call
    std::set<std::string> reported;
};

// A stand-alone script host for trying conversion functions: a heap of its
// own with msg(text, title), int2str, num2str, str2int, str2num, the global
// "parent" (the pointer value) and "Test" (the global object); it runs the
// profile's "Scripts.txt" when it exists, then each line of text (its first
// 256 characters). The text of the first error, empty when all went well.
juce::String ImportScriptTest(void* parent, const juce::String& text);
