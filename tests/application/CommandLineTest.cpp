// The application's handling of a command line, in process.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/Application.h"
#include "host/ApplicationInstance.h"
#include "app/Command.h"
#include "interp/LineList.h"
#include "core/Report.h"
#include "settings/Profile.h"

namespace
{
namespace fs = std::filesystem;

// The folder's name carries the process id, so test processes running side by side keep apart.
// Within one process each object gets the same path: two alive at once would share the folder, and
// the first to go would delete it for both.
struct TempFolder
{
    TempFolder()
    {
        path = fs::temp_directory_path() / ("app-cmdline-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

void WriteFile(const fs::path& path, const std::string& text)
{
    // The stream below does not create folders, so "my dir" has to exist before "part one.nc" can
    // be written into it.
    fs::create_directories(path.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a
    // caller can open or delete the file at once. An existing file is overwritten.
    std::ofstream(path, std::ios::binary) << text;
}

// gCommand with "File/Open ..." present (enabled or not) or missing.
struct CommandTable
{
    // A negative fileOpen leaves item 3 unset, 1 enables it and any other value from 0 up disables
    // it.
    explicit CommandTable(int fileOpen)
    {
        // The global points into this object, so the table must outlive each use of it. The
        // destructor sets null rather than an earlier pointer, so tables must not be nested.
        gCommand = &command;
        if (fileOpen >= 0)
        {
            command.SetItem(3, "File/Open ...", "Open ...");
            command.GetItem(3)->enabled = fileOpen == 1;
        }
    }
    ~CommandTable() { gCommand = nullptr; }
    Command command;
};

void RunMessages()
{
    // Dispatches on the calling thread for 50 milliseconds, enough for calls posted earlier to run
    // before the test looks at their effect.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}
} // namespace

TEST(CommandLine, Decisions)
{
    TempFolder temp;
    const fs::path part = temp.path / "part.nc";
    const fs::path blank = temp.path / "my dir" / "part one.nc";
    WriteFile(part, "G0 X1\n");
    WriteFile(blank, "G0 X1\n");
    const juce::String partText(part.string());
    const juce::String blankText = juce::String::fromUTF8(blank.string().c_str());
    const juce::String cwd = juce::File::getCurrentWorkingDirectory().getFullPathName();
    // Relative names such as "part.nc" are resolved against the working directory, which belongs
    // to the whole process; hence the old one is kept in cwd and set again at the end.
    juce::File::getCurrentWorkingDirectory().getChildFile(temp.path.string()).setAsCurrentWorkingDirectory();

    using K = CommandLineAction::Kind;
    struct Case
    {
        juce::String line;
        int fileOpen; // 1 enabled, 0 disabled, -1 missing
        K kind;
        // For the file kinds this is the full path, even when the line gave a relative one. For
        // Text it is what remains once a leading settings name is taken off: "X.SETTINGS start"
        // leaves "start", and "Other.settings" alone leaves nothing.
        juce::String text;
    };
    // Blanks make the difference in several rows. An unquoted path with a blank opens when the
    // whole line names an existing file, but "my dir/gone one.nc", which does not exist, stays
    // text unless it is quoted. A folder counts as no file.
    const Case cases[] = {
        {partText, 1, K::OpenFile, partText},
        {partText, 0, K::Nothing, partText},
        {partText, -1, K::Nothing, partText},
        {"part.nc", 1, K::OpenFile, partText},
        {"\"" + blankText + "\"", 1, K::OpenFile, blankText},
        {blankText, 1, K::OpenFile, blankText},
        {"\"" + partText, 1, K::Text, "\"" + partText},
        {juce::String(temp.path.string()), 1, K::NoFile, juce::String(temp.path.string())},
        {"X.SETTINGS start", 1, K::Text, "start"},
        {"Other.settings", 1, K::Text, ""},
        {"\"/p/My Profile.settings\" open a.nc", 1, K::Text, "open a.nc"},
        {"/P Shop " + partText, 1, K::Text, "/P Shop " + partText},
        {"hide", 1, K::Text, "hide"},
        {"", 1, K::Text, ""},
        {"missing.nc", 1, K::NoFile, juce::String((temp.path / "missing.nc").string())},
        {"sub/missing", 1, K::NoFile, juce::String((temp.path / "sub/missing").string())},
        {"\"my dir/gone one.nc\"", 1, K::NoFile, juce::String((temp.path / "my dir/gone one.nc").string())},
        {"my dir/gone one.nc", 1, K::Text, "my dir/gone one.nc"},
        {"gcode G0 X1.5", 1, K::Text, "gcode G0 X1.5"},
        {"estop", 1, K::Text, "estop"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line + " / " + juce::String(c.fileOpen));
        CommandTable table(c.fileOpen);
        const CommandLineAction a = DecideCommandLine(c.line);
        EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(a.kind));
        EXPECT_EQ(c.text, a.text);
    }
    // Must come before temp is destroyed, or the process would be left in a deleted directory. A
    // failed EXPECT does not leave the loop, so this line is still reached.
    juce::File(cwd).setAsCurrentWorkingDirectory();
}

TEST(CommandLine, JoinedAsJuceJoinsThemAndUnquoted)
{
    EXPECT_EQ(juce::String("a \"b c\" d"), JoinCommandLine(juce::StringArray{"a", "b c", "d"}));
    // An argument that already has its quotes gets no second pair, although it contains a blank.
    EXPECT_EQ(juce::String("\"x y\""), JoinCommandLine(juce::StringArray{"\"x y\""}));
    EXPECT_EQ(juce::String(""), JoinCommandLine({}));
    EXPECT_EQ(juce::String("b c"), UnquoteArgument("\"b c\""));
    // A single quote character is both first and last in the string, yet it is no pair and stays.
    EXPECT_EQ(juce::String("\""), UnquoteArgument("\""));
    EXPECT_EQ(juce::String("\"b c"), UnquoteArgument("\"b c"));
    EXPECT_EQ(juce::String(""), UnquoteArgument("\"\""));
}

// The open is posted; a file deleted before it runs is reported and the
// loaded program stays. A file still there opens.
TEST(CommandLine, FileGoneBeforeThePostedOpenRuns)
{
    TempFolder temp;
    const fs::path part = temp.path / "part.nc";
    WriteFile(part, "G0 X1\nG0 X2\n");
    CommandTable table(1);
    gProgram.Clear();
    // One line against the file's two, so the line count alone tells which program is loaded. The
    // 6 below is the text's length without its terminating null.
    const char* kept = "G0 X9\n";
    gProgram.LoadFromMemory(kept, 6);
    gProgram.BuildIndex();
    // Without this, a message left by an earlier test could satisfy the log check.
    Report::ClearLog();

    BrevanticApplication app;
    app.anotherInstanceStarted(juce::String(part.string()));
    // No messages have been dispatched since the call above, so the posted open has not run yet
    // and finds the file gone.
    fs::remove(part);
    RunMessages();
    EXPECT_EQ(1, gProgram.GetLineCount());
    EXPECT_TRUE(Report::LogContains("File not found: " + part.string()));

    WriteFile(part, "G0 X1\nG0 X2\n");
    app.anotherInstanceStarted(juce::String(part.string()));
    RunMessages();
    EXPECT_EQ(2, gProgram.GetLineCount());
    gProgram.Clear();
}

// The hand-over message: what is made is read back; anything else is refused.
TEST(CommandLine, HandOverMessages)
{
    // The last text has the greatest length accepted; one character more is refused further down.
    const juce::String texts[] = {"", "hide", "\"/a b/ä.nc\"", juce::String::repeatedString("x", 65536)};
    for (const juce::String& t : texts)
    {
        const std::string m = ApplicationInstance::MakeHandOver(t);
        juce::String back;
        EXPECT_TRUE(ApplicationInstance::ParseHandOver(m.data(), m.size(), back));
        EXPECT_EQ(t, back);
        // The size must match exactly: one byte too few and one too many are both refused.
        EXPECT_FALSE(ApplicationInstance::ParseHandOver(m.data(), m.size() - 1, back));
        const std::string more = m + "x";
        EXPECT_FALSE(ApplicationInstance::ParseHandOver(more.data(), more.size(), back));
    }
    const std::string tooLong = ApplicationInstance::MakeHandOver(juce::String::repeatedString("x", 65537));
    juce::String back;
    EXPECT_FALSE(ApplicationInstance::ParseHandOver(tooLong.data(), tooLong.size(), back));
    std::string other = ApplicationInstance::MakeHandOver("start");
    other[3] = '2';
    EXPECT_FALSE(ApplicationInstance::ParseHandOver(other.data(), other.size(), back));
    EXPECT_FALSE(ApplicationInstance::ParseHandOver("BRV1", 4, back));
    // Bytes that are not UTF-8 read as code page 1252.
    std::string latin = ApplicationInstance::MakeHandOver("ab");
    // Overwriting the last byte keeps the length valid. 0xE4 opens a multi-byte UTF-8 sequence
    // that does not follow here; in code page 1252 it is ä, which UTF-8 writes as C3 A4.
    latin.back() = '\xe4';
    EXPECT_TRUE(ApplicationInstance::ParseHandOver(latin.data(), latin.size(), back));
    EXPECT_EQ(juce::String::fromUTF8("a\xc3\xa4"), back);
}

// What a copy running on a profile does not do of a command line: another
// profile in any form, and what stands beside a profile option.
TEST(CommandLine, WhatIsNotDone)
{
    TempFolder temp;
    // Bare names such as Other are looked up under this folder's Profiles. The setting outlasts
    // the test unless it is reset, as the last line does.
    SetApplicationFolder(juce::File(temp.path.string()));
    const juce::String app(temp.path.string());
    const juce::File running(app + "/Profiles/Default");
    const juce::String other = "The profile " + app + "/Profiles/Other was not loaded: Brevantic runs on the profile "
                             + running.getFullPathName() + " and changes its profile only when it starts.";
    struct Case
    {
        juce::String line;
        juce::StringArray told; // parts of the text, in order; none: empty
    };
    // Naming the running profile again gives no message by itself, but words beside a profile
    // option are reported even then. The message repeats the option as it was typed, /P or -P.
    const Case cases[] = {
        {"", {}},
        {"part.nc", {}},
        {"start", {}},
        {"/p Default", {}},
        {"-P " + app + "/Profiles/Default", {}},
        {"Default.settings start", {}},
        {"/P", {}},
        {"PROFILE Other", {other}},
        {"Other.SETTINGS start", {other}},
        {"-P \"/x y/Shop\"", {"The profile /x y/Shop was not loaded", "run on Shop."}},
        {"/P Default part.nc estop", {"Not acted on: part.nc estop. A command line that names the profile with /P"}},
        {"part.nc -P Default", {"Not acted on: part.nc. A command line that names the profile with -P"}},
        {"/P Other \"my part.nc\"", {other, "Not acted on: \"my part.nc\"."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const juce::String told = CommandLineNotDone(c.line, running);
        if (c.told.isEmpty())
        {
            // The loop below checks nothing for an empty list, so silence has to be tested here.
            EXPECT_EQ(juce::String(), told);
        }
        int at = 0;
        for (const juce::String& part : c.told)
        {
            const int found = told.indexOf(at, part);
            EXPECT_GE(found, at) << told << "\nlacks: " << part;
            // A missing part gives -1; max then keeps the last good position, so the remaining
            // parts are still searched from a valid index.
            at = std::max(at, found);
        }
    }
    SetApplicationFolder({});
}

// A profile folder where the lock file cannot be made: the start runs
// unguarded and names the real reason, not the later look for an existing
// lock file. Checked as a user without the right to write there (root's
// file rights are dropped for the checking thread).
TEST(CommandLine, UnwritableProfileFolderNamesTheRealReason)
{
    TempFolder temp;
    const fs::path profile = temp.path / "Profiles" / "Shop";
    // Made while the folders are still writable. The modes set next take the write right from the
    // profile alone and let another user pass through the two folders above it.
    fs::create_directories(profile);
    ::chmod(profile.c_str(), 0555);
    ::chmod(temp.path.c_str(), 0755);
    ::chmod((temp.path / "Profiles").c_str(), 0755);

    ApplicationInstance::ClaimResult result;
    // The changed user ends with the thread, so the main thread keeps its rights for the clean-up.
    // The join makes result complete before it is read.
    std::thread([&] {
        // Only this thread's file-system user changes.
        if (::geteuid() == 0)
            ::setfsuid(65534);
        result = ApplicationInstance::ClaimProfile(juce::File(profile.string()), "");
    }).join();
    ApplicationInstance::Release();

    // A lock that cannot be made does not stop the start: the claim still counts as the first, and
    // only the message tells of it.
    EXPECT_EQ(static_cast<int>(ApplicationInstance::Claim::First), static_cast<int>(result.claim));
    const juce::String lock(fs::path(profile / "Brevantic.lock").string());
    // EACCES comes from the attempt to create the lock. Opening a file that was never made would
    // give ENOENT instead.
    EXPECT_EQ("the profile " + juce::String(profile.string()) + " is not guarded against a second copy: cannot open "
                  + lock + ": " + juce::String(std::strerror(EACCES)),
              result.message);
    EXPECT_FALSE(fs::exists(profile / "Brevantic.lock"));
    ::chmod(profile.c_str(), 0755);
}
