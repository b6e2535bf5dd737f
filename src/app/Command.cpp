#include "app/Command.h"

#include <deque>
#include <mutex>

#include <juce_events/juce_events.h>

#include "core/SafeFile.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

Command* gCommand = nullptr;

Command::Command()
    : items(static_cast<size_t>(kCount))
{
}

Command::~Command() = default;

CommandItem* Command::GetItem(int id)
{
    if (id < 0 || id >= static_cast<int>(items.size()))
        return nullptr;
    return items[static_cast<size_t>(id)].get();
}

void Command::SetItem(int id, const juce::String& path, const juce::String& name)
{
    if (id < 0 || id >= static_cast<int>(items.size()))
        return;
    auto item = std::make_unique<CommandItem>();
    item->id = id;
    item->path = path;
    item->name = name;
    items[static_cast<size_t>(id)] = std::move(item);
}

void Command::Refresh()
{
    ++refreshCount;
}

void Command::ProcessCommandLine(const juce::String&, bool)
{
}

void Command::OpenFile(const juce::String& path)
{
    gProgram.Clear();
    if (gProgram.LoadFromPath(path) > 0)
        gProgram.BuildIndex();
    Refresh();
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

namespace
{
std::mutex gPostedLock;
std::deque<std::function<void()>> gPosted;
} // namespace

void PostToMessageThread(std::function<void()> fn)
{
    if (!fn)
        return;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) {
        juce::MessageManager::callAsync(std::move(fn));
        return;
    }
    std::lock_guard<std::mutex> guard(gPostedLock);
    gPosted.push_back(std::move(fn));
}

int RunPostedCalls()
{
    int count = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> guard(gPostedLock);
            if (gPosted.empty())
                return count;
            fn = std::move(gPosted.front());
            gPosted.pop_front();
        }
        fn();
        ++count;
    }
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

juce::File GetCommandScriptFile(const CommandItem& item)
{
    const juce::String folder = WideToString(gSettings.profilePath, 4096)
                                + WideToString(gSettings.profileName, 4097);
    if (folder.isEmpty() || !juce::File::isAbsolutePath(folder))
        return {};
    return juce::File(folder).getChildFile("Scripts").getChildFile(GetCommandScriptName(item.path) + ".gcode");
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
