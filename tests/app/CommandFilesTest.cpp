// Opening files: routing by extension, the program loads, the recent-file
// list, and that nothing changes the program while the machine is busy.

#include "CommandTestSupport.h"
#include "core/Report.h"

#include <string>
#include <vector>

#include "app/FileOpen.h"
#include "core/SafeFile.h"

using CommandTest::CommandEnv;

namespace
{
struct Handed
{
    int type = -1;
    juce::String path;
    bool fromOpen = false;
    int calls = 0;
};
Handed gHanded;

void ShowOptions(int type, const juce::File& f)
{
    gHanded = {type, f.getFullPathName(), false, gHanded.calls + 1};
}
void StartCsv(const juce::File& f)
{
    gHanded = {6, f.getFullPathName(), false, gHanded.calls + 1};
}
void LoadSettingsFile(const juce::File& f, bool fromOpen)
{
    gHanded = {1001, f.getFullPathName(), fromOpen, gHanded.calls + 1};
}

class CommandFiles : public CommandEnv
{
protected:
    void SetUp() override
    {
        CommandEnv::SetUp();
        gHanded = {};
        before = SetFileOpenServices({&ShowOptions, &StartCsv, &LoadSettingsFile});
    }
    void TearDown() override
    {
        SetFileOpenServices(before);
        CommandEnv::TearDown();
    }

    std::string Line(int n)
    {
        char buffer[512];
        gProgram.GetLine(n, buffer);
        return buffer;
    }

    FileOpenServices before;
};
} // namespace

TEST(FileImportType, ByExtension)
{
    const struct
    {
        const char* path;
        int type;
    } cases[] = {
        {"/d/PART.DXF", 2},        {"/d/part.Dxf", 2},          {"/d/part.dxf", 2},
        {"/d/archive.tar.gz", 0},  {"/data/job.old/part", 0},   {"/d/a.b/c.d/e", 0},
        {"/d/x.nc", 0},            {"/d/x.tap", 0},             {"/d/x.txt", 0},
        {"/d/x", 0},               {"/d/x.", 0},                {"/d/x.ncd", 5},
        {"/d/x.drl", 5},           {"/d/x.DRD", 5},             {"/d/x.plt", 3},
        {"/d/x.hpgl2", 3},         {"/d/x.HG", 3},              {"/d/x.gbr", 4},
        {"/d/x.GTL", 4},           {"/d/x.sss", 4},             {"/d/x.csv", 6},
        {"/d/x.settings", 1001},   {"/d/x.settings.nc", 0},     {"/d/x.nc.settings", 1001},
        {"/d/.settings", 1001},    {"/d/x.dxf2", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileImportType(juce::File(c.path)), c.type) << c.path;
    EXPECT_TRUE(Command::CanOpenFile(juce::File("/d/x.dxf")));
    EXPECT_FALSE(Command::CanOpenFile(juce::File("/d/x.settings")));
}

// OpenFile hands each kind to its part; a G-code file becomes the program.
TEST_F(CommandFiles, OpenFileRoutesByType)
{
    Command& c = MakeCommand();
    const struct
    {
        const char* name;
        int handedType;
    } cases[] = {{"a.DXF", 2}, {"a.hpgl", 3}, {"a.gtl", 4}, {"a.ncd", 5}, {"a.csv", 6}, {"a.settings", 1001}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        c.LoadProgramText("G0 X1\n");
        const juce::File f = Write(k.name, "0,0\n");
        gHanded = {};
        c.OpenFile(f);
        EXPECT_EQ(gHanded.calls, 1);
        EXPECT_EQ(gHanded.type, k.handedType);
        EXPECT_EQ(gHanded.path, f.getFullPathName());
        EXPECT_EQ(gHanded.fromOpen, k.handedType == 1001);
        // CSV starts from an empty program; the others leave it to the import.
        EXPECT_EQ(gProgram.GetLineCount(), k.handedType == 6 ? 0 : 1);
    }

    const juce::File program = Write("job.old/part", "G0 X1\r\nG1 X2 F100\nM2");
    gHanded = {};
    c.OpenFile(program);
    EXPECT_EQ(gHanded.calls, 0);
    ASSERT_EQ(gProgram.GetLineCount(), 3);
    EXPECT_EQ(Line(1), "G1 X2 F100");
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_EQ(juce::String(gProgram.GetFileName()), program.getFullPathName());
    // Opening does not touch the recent-file list: the main form adds a
    // file once its loading has finished.
    EXPECT_TRUE(gRecentFiles.isEmpty());

    // A missing file or a folder: the program stays, an alert names it.
    TakeAlerts();
    c.OpenFile(TempFile("gone.nc"));
    c.LoadProgramFile(TempFile("job.old"));
    EXPECT_EQ(gProgram.GetLineCount(), 3);
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_EQ(juce::String(gProgram.GetFileName()), program.getFullPathName());
    const std::vector<std::string> alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "The program " + TempFile("gone.nc").getFullPathName().toStdString()
                             + " was not loaded: the file does not exist. The loaded program stays.");
    EXPECT_EQ(alerts[1], "The program " + TempFile("job.old").getFullPathName().toStdString()
                             + " was not loaded: it is a folder. The loaded program stays.");
}

// Without the import parts installed, a drawing is not lost silently.
TEST_F(CommandFiles, ImportsNotInstalledAreLogged)
{
    SetFileOpenServices({});
    Command& c = MakeCommand();
    c.OpenFile(Write("b.dxf", "0\nEOF\n"));
    EXPECT_TRUE(Report::LogContains("b.dxf"));
}

// A file the program container refuses (a line too long, a zero byte as in
// any binary file) leaves the loaded program, its name and its preview as
// they were; an alert names the file and the line.
TEST_F(CommandFiles, RefusedFileLoadKeepsTheProgram)
{
    Command& c = MakeCommand();
    // Without a program, none is said to stay.
    c.OpenFile(TempFile("none.nc"));
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"The program " + TempFile("none.nc").getFullPathName().toStdString()
                                                     + " was not loaded: the file does not exist."});
    const juce::File part = Write("part.nc", "G0 X1\nG0 X2\n");
    const struct
    {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"long.nc", "G0 X1\n(" + std::string(Interpreter::kLineListMaxLine + 10, 'a') + ")\nM2\n", "Line 2 "},
        {"binary.nc", std::string("G0 X1\nG0 X2\n\x7f" "ELF\0\0\x01\n", 20), "Line 3 "},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        c.OpenFile(part);
        ASSERT_EQ(gProgram.GetLineCount(), 2);
        ASSERT_TRUE(loader.IsLoaded());
        TakeAlerts();
        const juce::File f = Write(k.name, k.bytes);
        c.OpenFile(f);
        EXPECT_EQ(gProgram.GetLineCount(), 2);
        EXPECT_EQ(Line(1), "G0 X2");
        EXPECT_EQ(juce::String(gProgram.GetFileName()), part.getFullPathName());
        EXPECT_TRUE(loader.IsLoaded());
        const std::vector<std::string> alerts = TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        const std::string& text = alerts[0];
        EXPECT_EQ(text.rfind("The program " + f.getFullPathName().toStdString() + " was not loaded: ", 0), 0u)
            << text;
        EXPECT_NE(text.find(k.why), std::string::npos) << text;
        EXPECT_NE(text.find("The loaded program stays."), std::string::npos) << text;
    }

    // An edited text refused the same way.
    const std::string tooLong = "G0 X1\n(" + std::string(Interpreter::kLineListMaxLine + 1, 'c') + ")\n";
    c.LoadProgramBlock(juce::MemoryBlock(tooLong.data(), tooLong.size()), "/virtual/edited.nc");
    EXPECT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_EQ(juce::String(gProgram.GetFileName()), part.getFullPathName());
    const std::vector<std::string> alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("/virtual/edited.nc was not loaded: "), std::string::npos) << alerts[0];
}

// Texts: lines kept whole at every kind of line end, characters never cut;
// an over-long line refuses the text and keeps the program.
TEST_F(CommandFiles, LoadProgramText)
{
    // Lines over 511 bytes are stored whole; the preview refuses to run them.
    loader.runPasses = false;
    Command& c = MakeCommand();
    c.LoadProgramText("G0 X1\r\nG0 X2\rG0 X3\nG0 X4");
    ASSERT_EQ(gProgram.GetLineCount(), 4);
    EXPECT_EQ(Line(1), "G0 X2");
    EXPECT_EQ(Line(3), "G0 X4");
    EXPECT_EQ(gProgram.GetFileName(), nullptr);
    EXPECT_TRUE(loader.IsLoaded());

    c.LoadProgramText("\n\nG0 X1\r\n\r\n");
    ASSERT_EQ(gProgram.GetLineCount(), 4);
    EXPECT_EQ(Line(2), "G0 X1");

    // 600 bytes of two-byte characters: stored whole.
    juce::String wide;
    for (int i = 0; i < 300; ++i)
        wide += juce::String::charToString(0xe9);
    c.LoadProgramText("(" + wide + ")\nM2");
    ASSERT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_EQ(gProgram.GetLine(0, nullptr, 0), 602);
    EXPECT_EQ(gProgram.GetLineString(0, 65001), "(" + wide + ")");

    // Bytes that were not UTF-8, as a file reader decodes them.
    const char latin[] = "(Caf\xe9)\nG0 X1";
    c.LoadProgramText(TextFromFileBytes(latin, sizeof(latin) - 1));
    ASSERT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_EQ(Line(0), "(Caf\xc3\xa9)");

    const juce::String tooLong = "G0 X1\n(" + juce::String::repeatedString("b", Interpreter::kLineListMaxLine) + ")\n";
    c.LoadProgramText(tooLong);
    ASSERT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_EQ(Line(0), "(Caf\xc3\xa9)");
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_TRUE(Report::LogContains("line 2 is longer"));

    c.LoadProgramText("");
    EXPECT_EQ(gProgram.GetLineCount(), 0);
    EXPECT_FALSE(loader.IsLoaded());
}

TEST_F(CommandFiles, LoadProgramBlock)
{
    Command& c = MakeCommand();
    const std::string text = "G0 X1\nG0 X2\n";
    c.LoadProgramBlock(juce::MemoryBlock(text.data(), text.size()), "/virtual/edited.nc");
    ASSERT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_EQ(juce::String(gProgram.GetFileName()), "/virtual/edited.nc");
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_FALSE(juce::File("/virtual/edited.nc").exists());

    c.LoadProgramBlock(juce::MemoryBlock(), "/virtual/empty.nc");
    EXPECT_EQ(gProgram.GetLineCount(), 0);
    EXPECT_FALSE(loader.IsLoaded());
}

// While the machine is busy nothing opens, loads or clears the program.
TEST_F(CommandFiles, BusyMachineKeepsTheProgram)
{
    Command& c = MakeCommand();
    c.LoadProgramText("G0 X1\nG0 X2\n");
    const juce::File other = Write("other.nc", "G0 X9\n");
    const juce::File dxf = Write("other.dxf", "0\n");
    gRecentFiles.add(other.getFullPathName());
    SetMachine(true, true, false);   // a connected controller with a full buffer
    ASSERT_TRUE(IsMachineBusy());
    c.OpenFile(other);
    c.OpenFile(dxf);
    c.LoadProgramFile(other);
    c.LoadProgramText("G0 X3\n");
    const std::string block = "G0 X4\n";
    c.LoadProgramBlock(juce::MemoryBlock(block.data(), block.size()), "b.nc");
    for (int id : {2, 3, 4, 6})
        c.Execute(id);
    EXPECT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_EQ(Line(1), "G0 X2");
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_EQ(gHanded.calls, 0);
}

// The recent-file list: one entry per path at the top, case-sensitive,
// trimmed to its size, the items renamed; fileLastOpen follows the last.
TEST_F(CommandFiles, RecentFileList)
{
    gSettings.fileRecentSize = 3;
    Command& c = MakeCommand();
    for (const char* p : {"/w/a.nc", "/w/b.nc", "/w/a.nc", "/w/A.nc", "/w/c.nc"})
        c.AddRecentFile(p);
    EXPECT_EQ(gRecentFiles.joinIntoString("|"), "/w/c.nc|/w/A.nc|/w/a.nc");
    EXPECT_EQ(c.GetItem(6)->name, "/w/c.nc");
    EXPECT_EQ(c.GetItem(8)->name, "/w/a.nc");
    EXPECT_EQ(WideToString(gSettings.fileLastOpen, 1040), "/w/c.nc");

    gSettings.fileRecentSize = 0;
    c.AddRecentFile("/w/d.nc");
    EXPECT_TRUE(gRecentFiles.isEmpty());
    EXPECT_EQ(WideToString(gSettings.fileLastOpen, 1040), "/w/d.nc");

    // A path longer than the field: cut, and always terminated.
    const juce::String longPath = "/" + juce::String::repeatedString("p", 2000);
    c.AddRecentFile(longPath);
    EXPECT_EQ(gSettings.fileLastOpen[1039], 0);
    EXPECT_EQ(WideToString(gSettings.fileLastOpen, 1040), longPath.substring(0, 1039));
}

// A recent entry whose file is gone is dropped and the later ones move up;
// an index past the list only refreshes; an existing entry opens.
TEST_F(CommandFiles, RecentEntries)
{
    gSettings.fileRecentSize = 30;
    const juce::File a = Write("a.nc", "G0 X1\n");
    const juce::File c3 = Write("c.nc", "G0 X3\nG0 X4\n");
    Command& c = MakeCommand();
    c.AddRecentFile(c3.getFullPathName());
    c.AddRecentFile(TempFile("gone.nc").getFullPathName());
    c.AddRecentFile(a.getFullPathName());
    c.AddRecentFile("relative.nc");
    ASSERT_EQ(gRecentFiles.size(), 4);

    const int refreshes = c.GetRefreshCount();
    EXPECT_TRUE(c.Execute(6 + 4));
    EXPECT_EQ(c.GetRefreshCount(), refreshes + 1);
    EXPECT_EQ(gRecentFiles.size(), 4);

    c.Execute(6);   // not a full path: dropped
    c.Execute(6 + 1);   // gone.nc: dropped
    EXPECT_EQ(gRecentFiles.joinIntoString("|"), a.getFullPathName() + "|" + c3.getFullPathName());
    EXPECT_EQ(c.GetItem(6)->name, a.getFullPathName());
    EXPECT_EQ(c.GetItem(7)->name, c3.getFullPathName());

    c.Execute(7);
    EXPECT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_EQ(gRecentFiles.size(), 2);
}

// Open Last File opens entry 0 unless it is a settings file or gone.
TEST_F(CommandFiles, OpenLastFile)
{
    gSettings.fileRecentSize = 30;
    Command& c = MakeCommand();
    int refreshes = c.GetRefreshCount();
    c.Execute(4);
    EXPECT_EQ(c.GetRefreshCount(), ++refreshes);

    const juce::File settings = Write("x.settings", "<x/>");
    c.AddRecentFile(settings.getFullPathName());
    c.Execute(4);
    EXPECT_EQ(gHanded.calls, 0);
    EXPECT_EQ(c.GetRefreshCount(), ++refreshes);
    EXPECT_EQ(gRecentFiles.size(), 1);

    c.AddRecentFile(TempFile("gone.nc").getFullPathName());
    c.Execute(4);
    EXPECT_EQ(c.GetRefreshCount(), ++refreshes);
    EXPECT_EQ(gRecentFiles.size(), 2);

    const juce::File program = Write("p.tap", "G0 X1\n");
    c.AddRecentFile(program.getFullPathName());
    c.Execute(4);
    EXPECT_EQ(gProgram.GetLineCount(), 1);

    // File/Open without a dialog choice only refreshes; Close clears.
    refreshes = c.GetRefreshCount();
    c.Execute(3);
    EXPECT_EQ(c.GetRefreshCount(), refreshes + 1);
    c.Execute(2);
    EXPECT_EQ(gProgram.GetLineCount(), 0);
    EXPECT_FALSE(loader.IsLoaded());
    c.Execute(115);
    EXPECT_EQ(form.settingsShown, 1);
}
