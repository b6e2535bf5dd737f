#pragma once
// Shared set-up of the machine-command tests: the engine tests' profile,
// interpreter and machine state, a real command table, the modifier keys the
// test holds, and the fixtures of the built-in and default scripts.

#include "EngineTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "app/Command.h"
#include "core/Published.h"
#include "machinecmds/BuiltInMacros.h"
#include "machinecmds/DefaultScripts.h"
#include "machinecmds/ScriptCommands.h"

namespace MachineScriptTest
{

// The modifier keys the test holds (1 Shift, 2 Ctrl, 4 Alt).
inline int gHeldKeys = 0;
inline int ReadTestKeys()
{
    return gHeldKeys;
}

// The text with every line feed as carriage return and line feed.
inline std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

inline std::string Fixture(const std::string& name)
{
    return TestSupport::ReadAll(TestSupport::FixturePath("machinecmds", name));
}

inline bool FixtureExists(const std::string& name)
{
    return std::filesystem::is_regular_file(TestSupport::FixturePath("machinecmds", name));
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A recording "xdg-open" first in PATH for the object's life: each start
// appends its arguments, one per line, to a file.
class RecordingOpener
{
public:
    RecordingOpener()
    {
        const std::filesystem::path script = dir.path / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                              << record.string() << "'; done\nprintf 'end\\n' >> '" << record.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath = path != nullptr ? path : "";
        setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);
    }
    ~RecordingOpener() { setenv("PATH", oldPath.c_str(), 1); }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // The recorded arguments once the expected number of starts ended.
    std::vector<std::string> Wait(int starts)
    {
        std::vector<std::string> lines;
        EngineTest::WaitFor(
            [&] {
                lines = Lines();
                return std::count(lines.begin(), lines.end(), "end") >= starts;
            },
            10.0);
        return lines;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TestSupport::TempDir dir{"brev-opener"};
    std::filesystem::path record = dir.path / "opened.txt";
    std::string oldPath;
};

class ScriptEnv : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        gHeldKeys = 0;
        previousReader = SetHeldModifierKeysReader(&ReadTestKeys);
    }
    void TearDown() override
    {
        SetHeldModifierKeysReader(previousReader);
        EngineEnv::TearDown();
        std::error_code ec;
        std::filesystem::permissions(ScriptsDir(), std::filesystem::perms::owner_all, ec);
    }

    Command& Cmd()
    {
        // The engine's thread looks the table up while the test runs.
        if (Published(gCommand) == nullptr)
            Publish(gCommand, new Command);
        return *gCommand;
    }

    std::filesystem::path ScriptsDir() const { return ProfileFolder() / "Scripts"; }
    std::filesystem::path ScriptPath(int id)
    {
        return ScriptsDir() / (GetCommandScriptName(Cmd().GetItem(id)->path) + ".gcode").toStdString();
    }
    std::string ScriptBytes(int id) { return TestSupport::ReadAll(ScriptPath(id)); }

    // The names in the "Scripts" folder.
    std::set<std::string> ListScripts() const
    {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(ScriptsDir(), ec))
            names.insert(e.path().filename().string());
        return names;
    }

    HeldModifierKeysReader previousReader = nullptr;
};

} // namespace MachineScriptTest
