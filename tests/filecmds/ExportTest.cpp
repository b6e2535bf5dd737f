// The export commands: the program written byte for byte, the path
// exporters started with the chosen file, the settings exported and read
// back, and a failed write that keeps the old target and says so.

#include "FileCmdsSupport.h"
#include "core/Report.h"

#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"

using namespace FileCmdsTest;

namespace
{
// Mixed line ends, a byte that is no UTF-8, no line end at the end.
const std::string kProgram = "G0 X1\r\nG1 Y2 F100 (caf\xe9)\n\nM2";

// The profile loader's stand-in: the file's values into the store, then into
// the record.
struct Loader
{
    static inline int calls = 0;
    static void Load(const juce::File& file, bool fromOpen)
    {
        ++calls;
        EXPECT_FALSE(fromOpen);
        ImportSettingsFile(file.getFullPathName());
        LoadSettings();
    }
};
} // namespace

TEST_F(FileCommands, ExportGCodeWritesTheProgramAsLoaded)
{
    Command& c = MakeCommand();
    c.LoadProgramBlock(juce::MemoryBlock(kProgram.data(), kProgram.size()), "job.nc");
    ASSERT_TRUE(loader.IsLoaded());

    // A name without a dot gets ".nc"; an existing target is replaced.
    const juce::File target = Write("out/part.nc", "old text");
    gChooser.answer = TempFile("out/part");
    c.Execute(112);
    EXPECT_EQ(kProgram, Read(target));
    EXPECT_EQ(1u, gChooser.requests.size());

    // A name with a dot is used as typed.
    gChooser.answer = TempFile("out/part.old");
    c.Execute(112);
    EXPECT_EQ(kProgram, Read(TempFile("out/part.old")));

    // Cancelled: nothing written.
    gChooser.answer = juce::File();
    c.Execute(112);
    EXPECT_FALSE(TempFile("out/.nc").exists());

    // The operation without a dialog: the same bytes; an empty name does nothing.
    c.SaveProgram(TempFile("out/direct.tap"));
    EXPECT_EQ(kProgram, Read(TempFile("out/direct.tap")));
    c.SaveProgram(juce::File());
}

// Without a loaded preview, or while the machine is busy, no dialog opens.
TEST_F(FileCommands, ExportsNeedALoadedProgramAndAnIdleMachine)
{
    Command& c = MakeCommand();
    gChooser.answer = TempFile("never.nc");
    for (const int id : {112, 113, 114})
    {
        const int refreshes = c.GetRefreshCount();
        c.Execute(id);
        EXPECT_EQ(refreshes + 1, c.GetRefreshCount()) << id;
    }
    c.LoadProgramText("G0 X1\n");
    SetMachine(true, true, false);
    for (const int id : {112, 113, 114, 117})
        c.Execute(id);
    c.SaveProgram(TempFile("never.nc"));
    c.ExportCsv(TempFile("never.csv"));
    EXPECT_TRUE(gChooser.requests.empty());
    EXPECT_TRUE(gHanded.calls.empty());
    EXPECT_FALSE(TempFile("never.nc").exists());
}

// A target that cannot be written keeps its old content; the failure is
// logged and shown. A folder that does not exist gets nothing.
TEST_F(FileCommands, FailedProgramExportKeepsTheOldTarget)
{
    Command& c = MakeCommand();
    c.LoadProgramText("G0 X1\n");
    const juce::File target = Write("locked/part.nc", "old text");
    const std::filesystem::path folder = root.path / "locked";
    MakeUnwritable(folder, "part.nc");
    gChooser.answer = target;
    c.Execute(112);
    MakeWritable(folder);
    EXPECT_EQ("old text", Read(target));
    EXPECT_TRUE(Report::LogContains("could not be written to " + target.getFullPathName().toStdString()));
    EXPECT_NE(nullptr, FindErrorBox());
    CloseModalWindows();

    Report::ClearLog();
    gChooser.answer = TempFile("no such folder/part");
    c.Execute(112);
    EXPECT_FALSE(TempFile("no such folder").exists());
    EXPECT_TRUE(Report::LogContains("no such folder/part.nc"));
}

// The path exporters get the chosen file with its extension; nothing is
// deleted before they write.
TEST_F(FileCommands, PathExportsStartWithTheChosenFile)
{
    Command& c = MakeCommand();
    c.LoadProgramText("G0 X1\nG1 X2 F100\n");
    const juce::File old = Write("plan.dxf", "old drawing");
    gChooser.answer = TempFile("plan");
    c.Execute(113);
    EXPECT_EQ((std::vector<std::string>{"export dxf"}), gHanded.calls);
    EXPECT_EQ(old.getFullPathName(), gHanded.path);
    EXPECT_EQ("old drawing", Read(old));
    gChooser.answer = TempFile("points");
    c.Execute(114);
    EXPECT_EQ(TempFile("points.csv").getFullPathName(), gHanded.path);
    c.ExportDxf(TempFile("direct.dxf"));
    EXPECT_EQ(TempFile("direct.dxf").getFullPathName(), gHanded.path);
    EXPECT_EQ(3u, gHanded.calls.size());
}

// The real CSV exporter: the path is written; into a folder that does not
// exist, or over a target it cannot replace, the export fails, the log says
// why, an error is shown and the old target keeps its bytes.
TEST_F(FileCommands, RealCsvExport)
{
    SetFileConverters(convertersBefore);
    Command& c = MakeCommand();
    c.LoadProgramText("G0 X1 Y2\nG1 X3 F100\n");
    const juce::File target = TempFile("path.csv");
    gChooser.answer = target;
    c.Execute(114);
    EXPECT_TRUE(PumpUntil([&] { return target.existsAsFile() && target.getSize() > 0; }));

    const juce::File lost = TempFile("missing/path.csv");
    gChooser.answer = lost;
    c.Execute(114);
    EXPECT_TRUE(PumpUntil([] { return FindErrorBox() != nullptr; }));
    EXPECT_FALSE(lost.exists());
    CloseModalWindows();

    // An old target the exporter cannot replace keeps its bytes.
    const juce::File kept = Write("locked/path.csv", "old path");
    const std::filesystem::path folder = root.path / "locked";
    MakeUnwritable(folder, "path.csv");
    gChooser.answer = kept;
    c.Execute(114);
    EXPECT_TRUE(PumpUntil([] { return FindErrorBox() != nullptr; }));
    MakeWritable(folder);
    EXPECT_EQ("old path", Read(kept));
}

// Export Settings writes the current values (the record saved into the store
// first) under a name with ".settings"; Import Settings hands the chosen file
// to the profile loader, which brings the values back. Both dialogs start in
// the application folder.
TEST_F(FileCommands, SettingsExportAndImportRoundTrip)
{
    const juce::File app = TempFile("app");
    app.createDirectory();
    SetApplicationFolder(app, "brevantic");
    MySettings store(ProfileFile("Settings.settings"), "Settings");
    gMySettings = &store;
    FileOpenServices services = SetFileOpenServices({});
    const FileOpenServices servicesBefore = services;
    services.loadProfileFiles = &Loader::Load;
    SetFileOpenServices(services);

    Command& c = MakeCommand();
    gSettings.jogSpeed = 77.5;
    gChooser.answer = TempFile("shop");
    c.Execute(117);
    EXPECT_EQ(app.getChildFile(".settings"), gChooser.requests.back().start);
    const juce::File exported = TempFile("shop.settings");
    ASSERT_TRUE(exported.existsAsFile());
    EXPECT_NE(std::string::npos, Read(exported).find("<jogSpeed>77.5"));

    gSettings.jogSpeed = 3.0;
    gChooser.answer = exported;
    c.Execute(116);
    EXPECT_EQ(app, gChooser.requests.back().start);
    EXPECT_DOUBLE_EQ(77.5, gSettings.jogSpeed);
    // Cancelled: the loader is still called (it then only refreshes).
    gChooser.answer = juce::File();
    c.Execute(116);
    EXPECT_EQ(2, Loader::calls);

    // A failed export keeps the old file and says so.
    const std::string before = Read(exported);
    gSettings.jogSpeed = 5.0;
    MakeUnwritable(root.path, "shop.settings");
    gChooser.answer = TempFile("shop");
    c.Execute(117);
    MakeWritable(root.path);
    EXPECT_EQ(before, Read(exported));
    EXPECT_TRUE(Report::LogContains("The settings could not be written"));

    SetFileOpenServices(servicesBefore);
    gMySettings = nullptr;
    SetApplicationFolder({});
}
