#pragma once
// The command table: one CommandItem per command id.
//
// This is the part the settings, translation and interpreter code use: looking
// an item up by id, its menu path and display name, recomputing the command
// states, and the script file of a command in the profile's "Scripts" folder.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct CommandItem
{
    int id = -1;
    int parentId = -1;
    // Menu path, e.g. "Machine/Move/To Zero"; a leading "/" marks an internal
    // command without a menu entry, a leading "@" a new menu group.
    juce::String path;
    // Translation of the path's key, cut to the part after its last "/".
    juce::String name;
    bool enabled = true;
    bool ticked = false;
    // The controller input bound to the command: low 8 bits the input number
    // 1 to 8, one of the bits 0x1000, 0x2000, 0x4000, 0x8000 its input group
    // 0 to 3; 0 none.
    int keyFlags = 0;
};

class Command
{
public:
    // Id of the "Machine/Start" command, whose script runs before a program.
    static constexpr int kStartId = 228;
    // Command ids run from 0 to kCount - 1.
    static constexpr int kCount = 1203;

    Command();
    virtual ~Command();

    // The item of an id; null when the id is negative, not below the table's
    // length, or has no item.
    CommandItem* GetItem(int id);

    // Puts an item into the table (replacing one with the same id); ignored
    // for an id outside the table.
    void SetItem(int id, const juce::String& path, const juce::String& name);

    // Recomputes the enabled and ticked states of every command. Counts its calls.
    void Refresh();
    int GetRefreshCount() const { return refreshCount; }

    // Posts a Refresh to the message thread; callable from any thread (the
    // motion engine calls it with its control mutex held). Requests that
    // come while one is still waiting share it.
    void RefreshASync();
    // RefreshASync calls so far.
    int GetRefreshRequestCount() const { return refreshRequests.load(); }

    // The host's callback (null: none): Execute hands it the id of every
    // command it dispatched. Replaces an earlier one; callable from any thread.
    using HostCallback = void (*)(int id);
    void SetCallback(HostCallback callback) { hostCallback.store(callback); }
    HostCallback GetCallback() const { return hostCallback.load(); }

    // Text commands of a command line (this start's or a later start's) or of
    // the pipe. Not read yet: the text is ignored.
    void ProcessCommandLine(const juce::String& text, bool replyToPipe);

    // Opens a file as the loaded program (the file's full path).
    void OpenFile(const juce::String& path);

private:
    std::vector<std::unique_ptr<CommandItem>> items;
    int refreshCount = 0;
    std::atomic<int> refreshRequests{0};
    std::atomic<bool> refreshPosted{false};
    std::atomic<HostCallback> hostCallback{nullptr};
};

// The one command table; exists while the main window exists, null before.
extern Command* gCommand;

// The script file name of a menu path: leading "/" removed, "/" to ".",
// spaces to "_", characters unsafe in file names dropped, "Machine." to "_";
// e.g. "Machine/Move/To Zero" gives "_Move.To_Zero".
juce::String GetCommandScriptName(const juce::String& menuPath);
// The command's script file: "Scripts/" + name + ".gcode" in the profile folder.
juce::File GetCommandScriptFile(const CommandItem& item);
// The text of the command's script file, decoded as ReadTextFile does (bytes
// that are not UTF-8 are read as code page 1252); empty for a null item or
// when the file does not exist or cannot be read.
juce::String GetCommandScript(const CommandItem* item);
juce::String GetCommandScript(const CommandItem& item);

// Runs fn on the message thread. While a JUCE message manager exists the call
// goes through its queue. Without one (tests, command-line tools) the calls
// wait in order until RunPostedCalls runs them on the calling thread, which
// then stands for the message thread.
void PostToMessageThread(std::function<void()> fn);
// Runs the calls posted so far without a message manager (and those they
// post meanwhile); returns how many ran.
int RunPostedCalls();
