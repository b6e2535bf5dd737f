// The script files of the profile: the built-in macro table against its
// fixtures, writing and reading script files with their line ends and bad
// input, the M-code defaults, the user-command header and the user-command
// list with its default commands.

#include "MachineScriptSupport.h"
#include "core/Report.h"

#include <climits>
#include <unistd.h>

using namespace MachineScriptTest;

// Adds nothing to ScriptEnv; the name of its own puts these tests in a suite apart from the
// user-command tests below.
class ScriptFiles : public ScriptEnv
{
};

// Checks the table both ways: an id with a fixture file must give that text, and an id without one
// must give an empty text. A macro added without its fixture fails here just like a changed one.
TEST_F(ScriptFiles, EveryBuiltInMacroMatchesItsFixture)
{
    // Counts the fixtures found, since a macro and its fixture that vanished together would still
    // agree as two empty texts.
    int withText = 0;
    for (int id = 0; id < Command::kCount; ++id)
    {
        const std::string name = "macros/" + std::to_string(id) + ".gcode";
        if (FixtureExists(name))
        {
            ++withText;
            EXPECT_EQ(BuiltInMacroText(id), Fixture(name)) << "id " << id;
        }
        else
            EXPECT_EQ(BuiltInMacroText(id), "") << "id " << id;
    }
    EXPECT_EQ(withText, 112);
    EXPECT_EQ(BuiltInMacroIds().size(), 112u);
    // One below the first id and one past the last: both must give an empty text instead of
    // reading outside the table.
    EXPECT_EQ(BuiltInMacroText(-1), "");
    EXPECT_EQ(BuiltInMacroText(Command::kCount), "");
}

TEST_F(ScriptFiles, GetBuiltInScriptWritesTheMacroWithCarriageReturns)
{
    Command& cmd = Cmd();
    for (int id : BuiltInMacroIds())
    {
        const std::string expected = Fixture("macros/" + std::to_string(id) + ".gcode");
        // The returned text keeps its bare line feeds while the file gets CR LF. Reading the file
        // back therefore gives the CR LF form, so the two texts differ although they hold the same
        // lines.
        EXPECT_EQ(GetBuiltInScript(cmd.GetItem(id), true).toStdString(), expected) << "id " << id;
        EXPECT_EQ(ScriptBytes(id), WithCrLf(expected)) << "id " << id;
        // Read back, the text runs the same lines.
        EXPECT_EQ(GetCommandScript(cmd.GetItem(id)).toStdString(), WithCrLf(expected)) << "id " << id;
    }
    // 276 and 577 share their file names with the submenu entries.
    EXPECT_EQ(ListScripts().size(), 112u);

    // The loop above created the folder. It has to go first, or the check below that nothing
    // creates a folder could not hold.
    std::filesystem::remove_all(ScriptsDir());
    // These ids have no macro text, so even with overwriting asked for there is nothing to write.
    for (int id : {882, 905, 1010, 1200})
        EXPECT_EQ(GetBuiltInScript(cmd.GetItem(id), true), "") << "id " << id;
    EXPECT_EQ(GetBuiltInScript(nullptr, true), "");
    EXPECT_FALSE(std::filesystem::exists(ScriptsDir())) << "no file, no folder";
    EXPECT_FALSE(SaveCommandScript(nullptr, "G0 X1", true));
    EXPECT_FALSE(OpenCommandScriptForEdit(nullptr));
}

TEST_F(ScriptFiles, AnExistingScriptIsKeptWithoutOverwrite)
{
    Command& cmd = Cmd();
    WriteBytes(ScriptPath(880), "G0 X1\r\n");
    // Without overwrite the call still returns the macro text, not what the file holds: the file
    // keeps "G0 X1" and the caller gets the built-in lines.
    EXPECT_EQ(GetBuiltInScript(cmd.GetItem(880), false).toStdString(), BuiltInMacroText(880));
    EXPECT_EQ(ScriptBytes(880), "G0 X1\r\n");
    // True does not mean that something was written: a file that exists and may not be overwritten
    // counts as success too.
    EXPECT_TRUE(WriteScriptFile(juce::File(ScriptPath(880).string()), "other", false));
    EXPECT_EQ(ScriptBytes(880), "G0 X1\r\n");
    // With overwrite the new text replaces the old one, and its line feed gets the carriage return
    // on the way to the file.
    EXPECT_TRUE(SaveCommandScript(cmd.GetItem(880), "G0 X2\n", true));
    EXPECT_EQ(ScriptBytes(880), "G0 X2\r\n");
}

TEST_F(ScriptFiles, LineEndsOfWrittenScripts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"G0 X1\nG0 X2", "G0 X1\r\nG0 X2"},          // no final line end added
        {"G0 X1\r\nG0 X2\n", "G0 X1\r\nG0 X2\r\n"},  // CR LF stays single
        {"G0 X1\rG0 X2", "G0 X1\rG0 X2"},            // a lone CR stays
        {"\n\n", "\r\n\r\n"},
        {"", ""},
        {"(Caf\xc3\xa9)\n", "(Caf\xc3\xa9)\r\n"},    // UTF-8, no byte-order mark
    };
    // Neither "deep" nor "er" exists before the first write, so the writer has to create the whole
    // chain of folders. The later cases overwrite the same file, and a shorter text must leave no
    // tail of the longer one before it.
    const juce::File file((ScriptsDir() / "deep" / "er" / "t.gcode").string());
    for (const auto& c : cases)
    {
        ASSERT_TRUE(WriteScriptFile(file, juce::String::fromUTF8(c.first), true)) << c.first;
        EXPECT_EQ(TestSupport::ReadAll(file.getFullPathName().toStdString()), c.second) << c.first;
    }
}

TEST_F(ScriptFiles, ReadingBadScriptFiles)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* text;
    };
    // Reading drops a byte-order mark but changes no line end and trims no blanks. A byte that is
    // not valid UTF-8 is taken as one character: e9 comes back as the two bytes c3 a9.
    const Case cases[] = {
        {"byte-order mark", "\xef\xbb\xbfG0 X1\r\n", "G0 X1\r\n"},
        {"CR alone", "G0 X1\rG0 X2\r", "G0 X1\rG0 X2\r"},
        {"only blanks", "  \t \r\n", "  \t \r\n"},
        {"invalid UTF-8", "(\xe9t\xe9)", "(\xc3\xa9t\xc3\xa9)"},
    };
    const std::filesystem::path path = ScriptsDir() / "r.gcode";
    for (const Case& c : cases)
    {
        WriteBytes(path, c.bytes);
        EXPECT_EQ(ReadScriptFile(juce::File(path.string())).toStdString(), c.text) << c.name;
    }
    std::filesystem::remove(path);
    EXPECT_EQ(ReadScriptFile(juce::File(path.string())), "");
    // The file was removed above because create_directories fails on a path that already names a
    // regular file.
    std::filesystem::create_directories(path);
    EXPECT_EQ(ReadScriptFile(juce::File(path.string())), "") << "a folder of the name";
    EXPECT_EQ(ReadScriptFile(juce::File()), "");
}

// The two obstacles are folders and files in the wrong place, not permissions, so the writes also
// fail for the superuser, whom permission bits would not stop.
TEST_F(ScriptFiles, AFailedWriteIsLoggedAndTheMacroStillReturned)
{
    Command& cmd = Cmd();
    // A folder where the script file should be.
    std::filesystem::create_directories(ScriptPath(880));
    EXPECT_FALSE(SaveCommandScript(cmd.GetItem(880), "G0 X1", true));
    EXPECT_TRUE(Report::LogContains("The script file could not be written"));
    // The failed write costs the file alone: the caller still gets the macro text and can run it.
    EXPECT_EQ(GetBuiltInScript(cmd.GetItem(880), true).toStdString(), BuiltInMacroText(880));
    EXPECT_TRUE(std::filesystem::is_directory(ScriptPath(880)));

    // A file where the "Scripts" folder should be.
    std::filesystem::remove_all(ScriptsDir());
    WriteBytes(ScriptsDir(), "not a folder");
    // The first half logged the same message. Without clearing the log, the check below would pass
    // on that old entry.
    Report::ClearLog();
    EXPECT_FALSE(SaveCommandScript(cmd.GetItem(880), "G0 X1", true));
    EXPECT_TRUE(Report::LogContains("The script file could not be written"));
    EXPECT_EQ(TestSupport::ReadAll(ScriptsDir()), "not a folder");
}

TEST_F(ScriptFiles, MCodeDefaultsOfAFreshProfile)
{
    for (unsigned n = 2; n <= 6; ++n)
        Command::WriteDefaultMCodeScript(n, false);
    EXPECT_EQ(ListScripts(), (std::set<std::string>{"M2.gcode", "M3.gcode", "M4.gcode", "M5.gcode", "M6.gcode"}));
    // M3 and M4 share this tail after their own first word. It dwells for the start delay if that
    // is above 0, and it has no line end after the last line.
    const std::string m3 = "\r\nO<Brevantic> if[#<_io_spindle_start> GT 0]\r\nG04 P#<_io_spindle_start>\r\n"
                           "O<Brevantic> endif";
    EXPECT_EQ(TestSupport::ReadAll(ScriptsDir() / "M2.gcode"), "M2");
    EXPECT_EQ(TestSupport::ReadAll(ScriptsDir() / "M3.gcode"), "M3" + m3);
    EXPECT_EQ(TestSupport::ReadAll(ScriptsDir() / "M4.gcode"), "M4" + m3);
    EXPECT_EQ(TestSupport::ReadAll(ScriptsDir() / "M5.gcode"),
              "M5\r\nO<Brevantic> if[#<_io_spindle_stop> GT 0]\r\nG04 P#<_io_spindle_stop>\r\nO<Brevantic> endif");
    EXPECT_EQ(TestSupport::ReadAll(ScriptsDir() / "M6.gcode"),
              "#<spindle> = #<_spindle> ;store spindle state\r\nM5; stop spindle\r\n"
              "(msgdlg,Change tool #<_current_tool,0> to #<_selected_tool,0>)\r\nM6; toolchange\r\n"
              "O<Brevantic> if[#<spindle> EQ 3] ;restart the spindle as M3 and M4 start it, waiting for it\r\n"
              "M3\r\nO<Brevantic> elseif[#<spindle> EQ 4]\r\nM4\r\nO<Brevantic> endif\r\n");

    // An edited script survives the next start; an emptied one too.
    WriteBytes(ScriptsDir() / "M3.gcode", "M3\r\n(mine)\r\n");
    // What counts here is that the file exists, not what it holds, so an emptied M-code script
    // stays empty. The scripts of machine commands differ: a blank one is replaced by the macro.
    WriteBytes(ScriptsDir() / "M5.gcode", "");
    for (unsigned n = 2; n <= 6; ++n)
        Command::WriteDefaultMCodeScript(n, false);
    EXPECT_EQ(TestSupport::ReadAll(ScriptsDir() / "M3.gcode"), "M3\r\n(mine)\r\n");
    EXPECT_EQ(TestSupport::ReadAll(ScriptsDir() / "M5.gcode"), "");

    // A code without a default gets an empty file when asked for.
    Command::WriteDefaultMCodeScript(7, true);
    // An empty read alone would not prove that the file is there, so its existence is checked
    // first.
    EXPECT_TRUE(std::filesystem::is_regular_file(ScriptsDir() / "M7.gcode"));
    EXPECT_EQ(TestSupport::ReadAll(ScriptsDir() / "M7.gcode"), "");
}

// Uses no fixture, because the header reader works on the text alone and needs neither a profile
// nor an engine.
TEST(UserScriptHeader, Grammar)
{
    struct Case
    {
        const char* text;
        const char* name;
        int mode;
    };
    // Blank lines and lines starting with a semicolon may stand before the header, but a code line
    // or another bracketed comment ends the search. Of several header lines in a row the last one
    // counts. A comma inside quotes belongs to the name, and a blank before the name is kept. The
    // mode is the number at the start of its field: "1x" gives 1, "x1" gives 0, and a value too
    // large or too small stops at the limits of int.
    const Case cases[] = {
        {";drill\n\n(NAME,Drill Cycle, 1)\nG81 R1 Z-2\n", "Drill Cycle", 1},
        {"(name,Probe)\nG38.2 Z-5\n", "Probe", 0},
        {"(name, Drill, 1 )\n", " Drill", 1},
        {"(name,)\nG0 X1\n", "", 0},
        {"G0 X1\n(name,Late, 1)\n", "", 0},
        {"", "", 0},
        {"(name,\"Drill, deep\", 1)", "\"Drill, deep\"", 1},
        {"(name,NoBracket", "NoBracket", 0},
        {"(name,A, 1x)", "A", 1},
        {"(name,A, -1)", "A", -1},
        {"(name,A, 99999999999)", "A", INT_MAX},
        {"(name,A, 4294967297)", "A", INT_MAX},   // never wraps round to 1
        {"(name,A, -99999999999)", "A", INT_MIN},
        {"(name,A, x1)", "A", 0},
        {"(name,A, 1, 5)", "A", 1},
        {"(name,A, 1)))", "A", 1},
        {"(name,First, 1)\r(name,Second, 0)\rG0 X1", "Second", 0},
        {"\t (name,Tabbed, 1)  \r\n", "Tabbed", 1},
        {"(comment)\n(name,After, 1)", "", 0},
    };
    for (const Case& c : cases)
    {
        const UserScriptHeader h = ReadUserScriptHeader(juce::String::fromUTF8(c.text));
        EXPECT_EQ(h.name.toStdString(), c.name) << c.text;
        EXPECT_EQ(h.mode, c.mode) << c.text;
    }
}

class UserScripts : public ScriptEnv
{
protected:
    // File numbers start at 1, while the number of a list entry starts at 0: UD1.gcode is entry
    // number 0 and command 1020.
    std::filesystem::path UD(int n) const { return ScriptsDir() / ("UD" + std::to_string(n) + ".gcode"); }

    // Keeps the order of the list, which the tests rely on: scripts found on disk come first, and
    // defaults added by the reload follow.
    std::vector<std::pair<int, std::string>> List()
    {
        std::vector<std::pair<int, std::string>> out;
        for (int i = 0; i < Cmd().GetUserScriptCount(); ++i)
            out.emplace_back(Cmd().GetUserScript(i)->number, Cmd().GetUserScript(i)->name.toStdString());
        return out;
    }
};

TEST_F(UserScripts, ReloadAddsTheDefaultsIntoFreeNumbers)
{
    WriteBytes(UD(1), "(name,One, 1)\nG0 X1\n");
    WriteBytes(UD(3), "(name,Three)\nG0 X3\n");
    Command& cmd = Cmd();
    cmd.ReloadUserScripts();
    // UD1 and UD3 are listed first, as 0 and 2. The five defaults then take the lowest free files
    // 2, 4, 5, 6 and 7, which makes their numbers 1, 3, 4, 5 and 6.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "One"},      {2, "Three"},    {1, "Square"},     {3, "Rounded Square"},
        {4, "Pocket 1"}, {5, "Pocket 2"}, {6, "Pocket Rect"},
    };
    EXPECT_EQ(List(), expected);
    const std::pair<int, const char*> files[] = {{2, "Square"},   {4, "Rounded_Square"}, {5, "Pocket_1"},
                                                 {6, "Pocket_2"}, {7, "Pocket_Rect"}};
    for (const auto& f : files)
        EXPECT_EQ(TestSupport::ReadAll(UD(f.first)), WithCrLf(Fixture(std::string("userscripts/") + f.second + ".gcode")))
            << f.second;
    // The command id is 1020 plus the entry's number. A star marks a script of mode 0: "Three"
    // gives no mode in its header and so gets one, while "One" with mode 1 does not.
    EXPECT_EQ(cmd.GetItem(1020)->name, "One");
    EXPECT_EQ(cmd.GetItem(1022)->name, "*Three");
    EXPECT_EQ(cmd.GetItem(1021)->name, "*Square");
    EXPECT_EQ(cmd.GetItem(1023)->name, "Rounded Square");

    // The next reload finds them all and writes nothing.
    cmd.ReloadUserScripts();
    EXPECT_EQ(List().size(), 7u);
    EXPECT_EQ(ListScripts().size(), 7u);
    // Through the dispatcher.
    std::filesystem::remove(UD(5));
    // UD5 held "Pocket 1". The reload misses that name, writes it into the lowest free file, which
    // is UD5 again, and adds it at the end of the list, where back() finds it.
    EXPECT_TRUE(cmd.Execute(1120));
    EXPECT_EQ(List().back(), (std::pair<int, std::string>{4, "Pocket 1"}));
}

TEST_F(UserScripts, EdgeCasesOfTheScan)
{
    struct Case
    {
        int file;
        std::string bytes;
        const char* name;   // null: no entry
        int mode;
    };
    // A file without a usable name is listed as "User Defined" with its file number, even if it
    // holds nothing but blanks. A file of zero bytes gets no entry at all.
    const Case cases[] = {
        {7, ";x\r\n\r\n(NAME,Drill Cycle, 1)\r\nG81\r\n", "Drill Cycle", 1},
        {8, "(name,)\nG0 X1\n", "User Defined 8", 0},
        {9, "G0 X1\n", "User Defined 9", 0},
        {10, "\xef\xbb\xbf(name,Marked, 1)\n", "Marked", 1},
        {11, "   \n", "User Defined 11", 0},
        {12, "(name,Square, 0)\n", "Square", 0},
        {13, "(name,square, 1)\n", "square", 1},
        {4, "", nullptr, 0},
    };
    for (const Case& c : cases)
        WriteBytes(UD(c.file), c.bytes);
    Command& cmd = Cmd();
    cmd.ReloadUserScripts();
    for (const Case& c : cases)
    {
        const UserScriptEntry* found = nullptr;
        // Entries are looked up by number, since their place in the list is not what this loop
        // checks. The number is one below the file's.
        for (int i = 0; i < cmd.GetUserScriptCount(); ++i)
            if (cmd.GetUserScript(i)->number == c.file - 1)
                found = cmd.GetUserScript(i);
        if (c.name == nullptr)
        {
            EXPECT_EQ(found, nullptr) << c.file;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.file;
        EXPECT_EQ(found->name.toStdString(), c.name) << c.file;
        EXPECT_EQ(found->mode, c.mode) << c.file;
    }
    // "Square" exists (number 12); the others go to 1, 2, 3, 5.
    const std::vector<std::pair<int, std::string>> all = List();
    // With fewer than four entries, all.end() - 4 below would lie before the start of the vector.
    ASSERT_GE(all.size(), 4u);
    const std::vector<std::pair<int, std::string>> defaults(all.end() - 4, all.end());
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "Rounded Square"}, {1, "Pocket 1"}, {2, "Pocket 2"}, {4, "Pocket Rect"}};
    EXPECT_EQ(defaults, expected);
    EXPECT_EQ(TestSupport::ReadAll(UD(4)), "") << "the empty file stays and keeps its number";
}

TEST_F(UserScripts, AFolderInTheWayStopsTheDefaults)
{
    std::filesystem::create_directories(UD(1));
    Command& cmd = Cmd();
    cmd.ReloadUserScripts();
    // The folder is not listed as a script, and the first default cannot be written in its place.
    // The reload gives up there instead of trying UD2.
    EXPECT_EQ(cmd.GetUserScriptCount(), 0);
    EXPECT_TRUE(Report::LogContains("The script file could not be written"));
    EXPECT_FALSE(std::filesystem::exists(UD(2)));
}

TEST_F(UserScripts, WriteUserScriptWithEveryNumberTaken)
{
    // UD50 is empty: it gives no entry but still takes its number, so no file of the 100 is free
    // for another script.
    for (int n = 1; n <= 100; ++n)
        WriteBytes(UD(n), n == 50 ? "" : "G0 X1\n");
    Command& cmd = Cmd();
    EXPECT_FALSE(cmd.WriteUserScript("(name,More, 1)\n"));
    cmd.ReloadUserScripts();
    // 100 files less the empty UD50. No default was added either, as there was no number left for
    // one.
    EXPECT_EQ(cmd.GetUserScriptCount(), 99);
    EXPECT_EQ(TestSupport::ReadAll(UD(50)), "");
}
