// File/Backup Profile: the archive's entries, their order, compression and
// times, the generated texts, the profile's awkward files, and the target's
// name and failures.

#include "CommandTestSupport.h"
#include "core/Report.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "app/FileDialogs.h"
#include "interp/Interp.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using TestSupport::Capture;

namespace
{
// A copy of one archive entry that stays valid after the ZipFile it came from is gone.
struct Entry
{
    std::string name;
    std::string bytes;
    juce::Time time;
};

// Returns the entries in the order the archive lists them, which the tests compare. A file that is
// no archive gives an empty list, and an entry without a stream gets empty bytes.
std::vector<Entry> ReadArchive(const juce::File& file)
{
    std::vector<Entry> entries;
    juce::ZipFile zip(file);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const juce::ZipFile::ZipEntry* e = zip.getEntry(i);
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        juce::MemoryBlock block;
        if (in != nullptr)
            in->readIntoMemoryBlock(block);
        std::string bytes(block.getSize(), '\0');
        if (block.getSize() > 0)
            std::memcpy(bytes.data(), block.getData(), block.getSize());
        entries.push_back({e->filename.toStdString(), bytes, e->fileTime});
    }
    return entries;
}

// The pointer leads into the given vector, so it lasts only as long as that vector. Null means the
// name is missing.
const Entry* Find(const std::vector<Entry>& entries, const std::string& name)
{
    for (const Entry& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

std::vector<std::string> Names(const std::vector<Entry>& entries)
{
    std::vector<std::string> names;
    for (const Entry& e : entries)
        names.push_back(e.name);
    return names;
}

// While the files are collected: one vanishes, another becomes a pipe.
void ChangeOnCollect(const juce::File& file)
{
    // Installed as the collect hook, this changes a file after the backup has come across it,
    // which a test could not time from outside.
    if (file.getFileName() == "vanish.txt")
        file.deleteFile();
    if (file.getFileName() == "swap.txt")
    {
        file.deleteFile();
        ::mkfifo(file.getFullPathName().toRawUTF8(), 0600);
    }
}

juce::String ComputerReport()
{
    // The bare newline is deliberate input: the archive's log_computer.txt is expected to hold
    // "\r\n" in its place.
    return "CPU: test\nMemory: 1 GB";
}

juce::File ScriptedAnswer;
std::vector<FileChooserRequest> gRequests;
juce::File Chooser(const FileChooserRequest& request)
{
    // Each request is kept so that a test can check what the command asked for; the answer is
    // whatever ScriptedAnswer holds at that moment.
    gRequests.push_back(request);
    return ScriptedAnswer;
}

juce::AlertWindow* FindErrorBox()
{
    // JUCE uses an alert's title as its component name, so the name tells an error box from other
    // alerts. Hidden ones do not count.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (alert->isVisible() && alert->getName() == "Error")
                return alert;
    return nullptr;
}

void CloseModalWindows()
{
    // Cancelling only marks the windows as finished; their closing is carried out by messages, so
    // the loop has to run for a while afterwards.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

// Gives each test an empty interpreter state, fixed report texts and a scripted file chooser. The
// replaced functions are global, so the former ones are kept and put back in TearDown.
class Backup : public CommandTest::CommandEnv
{
protected:
    void SetUp() override
    {
        CommandEnv::SetUp();
        // The interpreter is a global that outlives a test: numbers, named parameters or warp
        // points left by an earlier one would turn up in the generated entries.
        Interpreter::InterpCls& interp = gInterpreter;
        std::fill(std::begin(interp.state.numbered), std::end(interp.state.numbered), 0.0);
        interp.state.globalParams.Clear();
        interp.transform.Clear();
        // Only the computer report has a function; with null for the others their entries are
        // still written, and the USB log is expected to be empty.
        reportsBefore = SetBackupReports({&ComputerReport, nullptr, nullptr});
        chooserBefore = SetFileChooserFunction(&Chooser);
        gRequests.clear();
        gSettings.displayDialogNative = 0;
    }
    void TearDown() override
    {
        CloseModalWindows();
        // Cleared here rather than in the test, so that the hook is gone even when an assertion
        // left the test early.
        SetBackupCollectHook(nullptr);
        SetBackupReports(reportsBefore);
        SetFileChooserFunction(chooserBefore);
        gInterpreter.transform.Clear();
        CommandEnv::TearDown();
    }

    void WriteProfile(const std::string& name, const std::string& bytes)
    {
        // The name may hold folders, as in "sub/deep/x.txt". Binary mode keeps the line ends as
        // given, and the temporary stream closes the file before the next statement.
        const fs::path p = ProfileFolder() / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    BackupReports reportsBefore;
    FileChooserFunction chooserBefore = nullptr;
};
} // namespace

// One profile with every kind of file, a loaded program, parameters with NaN
// and a named list: the entries, their order, bytes, times and compression.
TEST_F(Backup, ArchiveOfAProfile)
{
    WriteProfile("Settings.settings", "<Settings/>\n");
    WriteProfile("Keys.txt", "keys\n");
    WriteProfile("Scripts/M3.gcode", "M3\r\n");
    WriteProfile(".hidden", "h");
    WriteProfile("empty.txt", "");
    WriteProfile("sub/deep/x.txt", "deep");
    WriteProfile("vanish.txt", "gone soon");
    std::ofstream(root.path / "outside.txt") << "not ours";
    // Three kinds of link: one to a file outside the profile and one to a folder are expected
    // among the skipped names, while the link to Keys.txt is stored with that file's bytes.
    fs::create_symlink(root.path / "outside.txt", ProfileFolder() / "out-link");
    fs::create_symlink(ProfileFolder() / "Keys.txt", ProfileFolder() / "in-link");
    fs::create_directory_symlink(ProfileFolder() / "Scripts", ProfileFolder() / "dir-link");
    ASSERT_EQ(0, ::mkfifo((ProfileFolder() / "pipe").c_str(), 0600));
    // Permissions do not stop root from reading, so the unreadable file is tested for other users
    // only.
    const bool root_user = ::geteuid() == 0;
    if (!root_user)
    {
        WriteProfile("secret.txt", "s");
        fs::permissions(ProfileFolder() / "secret.txt", fs::perms::none);
    }
    // 47 seconds: past the 32 that a 5-bit seconds field would hold unhalved.
    const juce::Time keysTime(2021, 2, 4, 5, 6, 47, 0, true);
    // Set after the file is written, as writing would renew the time. JUCE counts months from 0,
    // so month 2 is the "Mar" zipinfo prints further down.
    ASSERT_TRUE(ProfileFile("Keys.txt").setLastModificationTime(keysTime));
    WriteProfile("swap.txt", "becomes a pipe");
    SetBackupCollectHook(&ChangeOnCollect);

    const std::string program = "G0 X1\r\nG1 X2 F10\nM2\n";
    const juce::File job = TempFile("job.nc");
    job.replaceWithData(program.data(), program.size());
    Command& c = MakeCommand();
    c.LoadProgramFile(job);
    ASSERT_TRUE(loader.IsLoaded());

    Interpreter::InterpCls& interp = gInterpreter;
    // SetUp made all the others zero, and only the three set here are expected in paramsn.txt. A
    // NaN must be listed too, as "nan".
    interp.state.numbered[1] = 1.5;
    interp.state.numbered[2] = std::numeric_limits<double>::quiet_NaN();
    interp.state.numbered[5000] = -2.0;
    for (int i = 0; i < 40; ++i)
        interp.state.globalParams.SetNamedParam(("_p" + std::to_string(i)).c_str(), 0, 0, i * 0.25);
    interp.state.globalParams.SetNamedParam("_nan", 0, 0, std::numeric_limits<double>::quiet_NaN());
    // The expected text follows the interpreter's own list, so the test requires that order
    // without assuming how the list arranges its names.
    std::string named;
    for (const Interpreter::NamedParamRec* r = interp.state.globalParams.First(); r != nullptr; r = r->next)
        named += std::string(r->name) + "\t" + BackupValueText(r->value).toStdString() + "\r\n";

    // The archive stores even seconds, so an entry's time can lie up to two seconds before the
    // real one; the margin allows for that.
    const juce::Time before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds(2);
    const juce::File target = TempFile("profile.zip");
    const BackupResult result = WriteProfileBackup(target, nullptr);
    ASSERT_TRUE(result.written) << result.error;
    const std::vector<Entry> entries = ReadArchive(target);

    // Profile files come first, sorted by byte value: '.' before capitals, capitals before small
    // letters, so "Settings.settings" precedes "empty.txt". The entries under Data follow in a
    // fixed order.
    const std::vector<std::string> expected = {
        ".hidden", "Keys.txt", "Scripts/M3.gcode", "Settings.settings", "empty.txt", "in-link", "sub/deep/x.txt",
        "Data/Src/job.nc", "Data/gcode.txt", "Data/paramsn.txt", "Data/params.txt", "Data/trans.txt",
        "Data/warp.txt", "Data/log_computer.txt", "Data/log_device.txt", "Data/log_usb.txt"};
    EXPECT_EQ(expected, Names(entries));
    const juce::String skipped = result.skipped.joinIntoString("|");
    // vanish.txt and swap.txt were ordinary files when the backup began; the hook changed them on
    // the way, and they must be reported instead of ending the backup.
    for (const char* name : {"out-link", "dir-link", "pipe", "vanish.txt", "swap.txt"})
        EXPECT_TRUE(skipped.contains(name)) << name << " in " << skipped;
    if (!root_user)
    {
        EXPECT_TRUE(skipped.contains("secret.txt"));
    }

    EXPECT_EQ("keys\n", Find(entries, "Keys.txt")->bytes);
    EXPECT_EQ("keys\n", Find(entries, "in-link")->bytes);
    EXPECT_EQ("M3\r\n", Find(entries, "Scripts/M3.gcode")->bytes);
    EXPECT_EQ("", Find(entries, "empty.txt")->bytes);
    EXPECT_EQ(program, Find(entries, "Data/Src/job.nc")->bytes);
    EXPECT_EQ(program, Find(entries, "Data/gcode.txt")->bytes);
    EXPECT_EQ("1\t1.50000000\r\n2\tnan\r\n5000\t-2.00000000\r\n", Find(entries, "Data/paramsn.txt")->bytes);
    EXPECT_EQ(named, Find(entries, "Data/params.txt")->bytes);
    EXPECT_EQ(";Warp\r\n", Find(entries, "Data/warp.txt")->bytes);
    const std::string trans = Find(entries, "Data/trans.txt")->bytes;
    EXPECT_EQ(0u, trans.find(";MatrixXYZFor\r\n1.00000000\r\n0.00000000\r\n"));
    EXPECT_NE(std::string::npos, trans.find("\r\n;MatrixXYZInv\r\n1.00000000\r\n"));
    // Two matrices with one heading and 16 values each: 2 * (1 + 16) = 34 lines, the last one
    // ended as well.
    EXPECT_EQ(34, std::count(trans.begin(), trans.end(), '\n'));
    EXPECT_EQ("CPU: test\r\nMemory: 1 GB", Find(entries, "Data/log_computer.txt")->bytes);
    EXPECT_EQ("", Find(entries, "Data/log_usb.txt")->bytes);

    // The profile files keep their own times (the format stores even
    // seconds), the generated entries carry the time of the backup.
    EXPECT_EQ(keysTime - juce::RelativeTime::seconds(1), Find(entries, "Keys.txt")->time);
    for (const char* name : {"Data/gcode.txt", "Data/warp.txt", "Data/log_usb.txt"})
        EXPECT_GE(Find(entries, name)->time, before) << name;

    // The archive as another reader lists it: the same names in the same
    // order, every entry deflated.
    if (std::system("command -v zipinfo >/dev/null 2>&1") == 0)
    {
        const std::string path = target.getFullPathName().toStdString();
        std::string listed;
        for (const std::string& n : expected)
            listed += n + "\n";
        EXPECT_EQ(listed, Capture("zipinfo -1 '" + path + "'"));
        const std::string verbose = Capture("zipinfo -v '" + path + "'");
        size_t methods = 0, deflated = 0;
        // "compression method:" has 19 characters, so the search for the value starts just behind
        // it and passes over the padding. Counting the labels as well shows that each entry was
        // looked at.
        for (size_t at = 0; (at = verbose.find("compression method:", at)) != std::string::npos; ++at, ++methods)
            if (verbose.compare(verbose.find_first_not_of(' ', at + 19), 8, "deflated") == 0)
                ++deflated;
        EXPECT_EQ(expected.size(), methods);
        EXPECT_EQ(expected.size(), deflated);
        // The modification time in the format's even seconds.
        EXPECT_NE(std::string::npos, verbose.find("2021 Mar 4 05:06:46")) << verbose.substr(0, 2000);
    }
    else
    {
        // A missing tool is a failure, not a skip, so the check cannot drop out unnoticed.
        ADD_FAILURE() << "zipinfo is not installed (package unzip)";
    }
}

// A warp point's line, a transformation, no program and no profile folder.
TEST_F(Backup, GeneratedEntriesWithoutProgramOrProfile)
{
    Interpreter::InterpCls& interp = gInterpreter;
    Position9 p;
    p.x = 1.0;
    p.y = 2.0;
    interp.transform.AddWarpPoint(p);
    // The shift must appear as 10 in the forward matrix and -10 in the inverse, while the warp
    // point added before it keeps X1 in warp.txt.
    ASSERT_TRUE(interp.transform.Shift(10.0, 0.0, 0.0));
    fs::remove_all(ProfileFolder());

    const juce::File target = TempFile("bare.zip");
    ASSERT_TRUE(WriteProfileBackup(target, nullptr).written);
    std::vector<Entry> entries = ReadArchive(target);
    EXPECT_EQ((std::vector<std::string>{"Data/gcode.txt", "Data/paramsn.txt", "Data/params.txt", "Data/trans.txt",
                                        "Data/warp.txt", "Data/log_computer.txt", "Data/log_device.txt",
                                        "Data/log_usb.txt"}),
              Names(entries));
    // With a loader but no program the entry exists and is empty; further down, without a loader,
    // the entry itself is absent.
    EXPECT_EQ("", Find(entries, "Data/gcode.txt")->bytes);
    EXPECT_EQ("", Find(entries, "Data/paramsn.txt")->bytes);
    EXPECT_EQ(";Warp\r\nX1.00000000 Y2.00000000 Z0.00000000 A0.00000000 B0.00000000 C0.00000000 U0.00000000 "
              "V0.00000000 W0.00000000\r\n",
              Find(entries, "Data/warp.txt")->bytes);
    // The line ends on both sides make this match a whole line, so the -10 of the inverse matrix
    // cannot satisfy it.
    EXPECT_NE(std::string::npos, Find(entries, "Data/trans.txt")->bytes.find("\r\n10.00000000\r\n"));
    EXPECT_NE(std::string::npos, Find(entries, "Data/trans.txt")->bytes.find("\r\n-10.00000000\r\n"));

    // Without the preview loader there is no program entry at all.
    gGCodeLoader = nullptr;
    ASSERT_TRUE(WriteProfileBackup(target, nullptr).written);
    entries = ReadArchive(target);
    EXPECT_EQ(nullptr, Find(entries, "Data/gcode.txt"));
    EXPECT_EQ("Data/paramsn.txt", entries.front().name);
}

// The parameters are copied under the interpreter's lock: a value a job is
// changing while it holds the lock is taken as it is when the lock goes.
TEST_F(Backup, ParametersCopiedUnderTheInterpreterLock)
{
    Interpreter::InterpCls& interp = gInterpreter;
    interp.state.numbered[7] = 1.0;
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    // The job holds the interpreter's lock for 300 ms and changes the value just before letting
    // go. A copy made without the lock would find the old 1.0.
    std::thread job([&] {
        std::lock_guard<PiRecursiveMutex> lock(interp.sharedLock);
        {
            std::lock_guard<std::mutex> g(m);
            held = true;
        }
        cv.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        interp.state.numbered[7] = 2.0;
    });
    {
        // The backup may start only once the job really holds the lock; otherwise it could finish
        // first and store 1.0.
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return held; }));
    }
    const juce::File target = TempFile("locked.zip");
    const BackupResult result = WriteProfileBackup(target, nullptr);
    // Joined before the next assertion, which may return: destroying a std::thread that is still
    // joinable ends the process.
    job.join();
    ASSERT_TRUE(result.written);
    EXPECT_EQ("7\t2.00000000\r\n", Find(ReadArchive(target), "Data/paramsn.txt")->bytes);
}

// The command: the chooser asked for a file to save (no folder, no name
// proposed), "backup" becomes backup.zip, a dotted name is kept, an existing
// archive replaced; a target that cannot be written keeps the old archive
// and shows the error; a job running does not stop it.
TEST_F(Backup, CommandNamesAndFailures)
{
    WriteProfile("Keys.txt", "keys\n");
    Command& c = MakeCommand();
    // The chooser answers "backup" without an extension, so this file, not the one named in the
    // answer, has to be replaced.
    const juce::File zip = TempFile("out/backup.zip");
    zip.getParentDirectory().createDirectory();
    zip.replaceWithText("old archive");
    ScriptedAnswer = TempFile("out/backup");
    SetMachine(true, true, false);   // a job runs
    c.Execute(118);
    ASSERT_EQ(1u, gRequests.size());
    EXPECT_TRUE(gRequests[0].save);
    EXPECT_EQ(juce::String("Save"), gRequests[0].title);
    EXPECT_EQ(juce::File(), gRequests[0].start);
    EXPECT_EQ(juce::String("*"), gRequests[0].patterns);
    EXPECT_EQ("Keys.txt", ReadArchive(zip).front().name);
    EXPECT_FALSE(form.IsBusy());

    ScriptedAnswer = TempFile("out/backup.old");
    c.Execute(118);
    EXPECT_EQ("Keys.txt", ReadArchive(TempFile("out/backup.old")).front().name);

    // With the native dialog the patterns offer "*.zip" first. The empty answer is there because
    // only the request matters here.
    gSettings.displayDialogNative = 1;
    ScriptedAnswer = juce::File();
    c.Execute(118);
    EXPECT_EQ(juce::String("*.zip;*"), gRequests.back().patterns);

    // Read-only folder: the old archive stays, the log and a message say so.
    const juce::File locked = TempFile("locked/backup.zip");
    locked.getParentDirectory().createDirectory();
    locked.replaceWithText("old archive");
    const fs::path lockedFolder = root.path / "locked";
    // A folder with this name keeps a file of the same name from being created, even by root, whom
    // the read-only mode set next does not stop.
    fs::create_directories(lockedFolder / "backup.zip.tmp");
    fs::permissions(lockedFolder, fs::perms::owner_read | fs::perms::owner_exec);
    ScriptedAnswer = TempFile("locked/backup");
    c.Execute(118);
    // Write access is given back before the checks, so that the folder can be removed whatever
    // they find.
    fs::permissions(lockedFolder, fs::perms::owner_all);
    EXPECT_EQ(juce::String("old archive"), locked.loadFileAsString());
    EXPECT_TRUE(Report::LogContains("The backup could not be written to " + locked.getFullPathName().toStdString()
                                      + "; the old file is kept."));
    EXPECT_NE(nullptr, FindErrorBox());
    // The box is closed before the next command, which would otherwise run with it still open.
    CloseModalWindows();

    // A folder that does not exist.
    ScriptedAnswer = TempFile("nowhere/backup");
    c.Execute(118);
    // The missing folder must be reported, not created.
    EXPECT_FALSE(TempFile("nowhere").exists());
    EXPECT_TRUE(Report::LogContains("The folder of the backup does not exist"));
}

TEST(BackupTexts, ValuesAndLineEnds)
{
    EXPECT_EQ(juce::String("1.50000000"), BackupValueText(1.5));
    // Eight decimals are written, so 1e-8 is the smallest step that still shows; a NaN loses its
    // sign, an infinity keeps it.
    EXPECT_EQ(juce::String("-0.00000001"), BackupValueText(-1e-8));
    EXPECT_EQ(juce::String("nan"), BackupValueText(-std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(juce::String("-inf"), BackupValueText(-std::numeric_limits<double>::infinity()));
    // A lone "\n" becomes "\r\n", an existing "\r\n" is not doubled, and the empty line at the end
    // is kept.
    const juce::MemoryBlock b = BackupTextBytes("a\nb\r\nc\n\n");
    EXPECT_EQ(std::string("a\r\nb\r\nc\r\n\r\n"), std::string(static_cast<const char*>(b.getData()), b.getSize()));
}
