// Construction of the command table with its shortcut keys, the "Command"
// thread, posted refreshes and the command script files.

#include "app/Command.h"
#include "app/CommandPipe.h"
#include "app/Alerts.h"

#include <deque>
#include <map>
#include <mutex>

#include <juce_events/juce_events.h>

#include "core/SafeFile.h"
#include "interp/StartScript.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

Command* gCommand = nullptr;

namespace
{
// What a start from a chosen line runs first: the Start command's script
// (empty without the command table).
std::string StartScriptOfCommandTable()
{
    if (gCommand == nullptr)
        return {};
    const CommandItem* item = gCommand->GetItem(Command::kStartId);
    if (item == nullptr)
        return {};
    return GetCommandScript(item).toStdString();
}
} // namespace

Command::Command()
    : juce::Thread("Command")
{
    SubscribeCommandToEngineEvents();
    Interpreter::SetStartScriptSource(&StartScriptOfCommandTable);

    // The text-command pipe; without it text commands come only from
    // command lines.
    pipe = TextCommandPipe::Create(kPipeName);

    items.reserve(static_cast<size_t>(kCount));
    for (int id = 0; id < kCount; ++id)
    {
        std::unique_ptr<CommandItem> item = CreateItem(id);
        if (item->path.startsWithChar('/'))
            item->name = item->path.substring(1);
        items.push_back(std::move(item));
    }

    // The keys from "Keys.txt" (LoadKeysFile). A file that was refused, or
    // lines that were skipped, are shown once the main window runs its
    // messages.
    juce::String keysProblem;
    const std::vector<CommandKeyEntry> entries
        = LoadKeysFile(GetKeysFile(), keysProblem, [this](const juce::String& path) {
              for (const auto& item : items)
                  if (item != nullptr && item->path == path)
                      return true;
              return false;
          });
    if (keysProblem.isNotEmpty())
        PostToMessageThread([keysProblem] { ShowOperatorWarning(keysProblem); });
    ApplyKeys(entries);

    // The pipe reader's thread.
    startThread(juce::Thread::Priority::low);   // just below normal (4 of 0..10)
}

Command::~Command()
{
    // Each wait of the thread is short (below), so it is waited for until it
    // has ended, never killed; a thread whose start the scheduler delayed
    // runs its body once and ends.
    signalThreadShouldExit();
    notify();
    stopThread(-1);
    pipe.reset();
    keyList.clear();
    items.clear();
}

void Command::run()
{
    if (pipe == nullptr)
        return;
    // Each wait is short, so a stop request is seen within about 100 ms.
    while (!threadShouldExit())
    {
        juce::String text;
        if (pipe->ReadRecord(text, 100) && !threadShouldExit())
            ProcessCommandLine(text, true);
    }
}

bool Command::WriteToPipe(const void* bytes, int length, int timeoutMs)
{
    if (bytes == nullptr || length <= 0 || pipe == nullptr)
        return false;
    return pipe->Write(bytes, length, timeoutMs);
}

void Command::RefreshASync()
{
    ++refreshRequests;
    if (refreshPosted.exchange(true))
        return;
    PostToMessageThread([] {
        Command* c = gCommand;
        if (c == nullptr)
            return;
        c->refreshPosted.store(false);
        c->Refresh();
    });
}

juce::String GetCommandScriptName(const juce::String& menuPath)
{
    juce::String s = menuPath;
    while (s.startsWithChar('/'))
        s = s.substring(1);
    s = s.replaceCharacter('/', '.').replaceCharacter(' ', '_');
    s = s.removeCharacters("\\/:*?\"<>|[]()^#%&!@+={}'~");
    // "Machine." becomes "_", scanning on after each replacement.
    juce::String out;
    int pos = 0;
    for (;;)
    {
        const int hit = s.indexOf(pos, "Machine.");
        if (hit < 0)
            break;
        out += s.substring(pos, hit) + "_";
        pos = hit + 8;
    }
    out += s.substring(pos);
    return out;
}

juce::File GetProfileScriptsFolder()
{
    const juce::String folder = WideToString(gSettings.profilePath, 4096)
                                + WideToString(gSettings.profileName, 4097);
    if (folder.isEmpty() || !juce::File::isAbsolutePath(folder))
        return {};
    return juce::File(folder).getChildFile("Scripts");
}

juce::File GetCommandScriptFile(const CommandItem& item)
{
    const juce::File scripts = GetProfileScriptsFolder();
    if (scripts == juce::File())
        return {};
    return scripts.getChildFile(GetCommandScriptName(item.path) + ".gcode");
}

juce::String GetCommandScript(const CommandItem* item)
{
    if (item == nullptr)
        return {};
    const juce::File f = GetCommandScriptFile(*item);
    if (f == juce::File())
        return {};
    // A script is often edited by hand: its bytes are checked before they
    // become text (not UTF-8: code page 1252), never handed to JUCE's
    // readers as they are.
    juce::String text;
    if (!ReadTextFile(f, text))
        return {};
    return text;
}

juce::String GetCommandScript(const CommandItem& item)
{
    return GetCommandScript(&item);
}
