// File/Backup Profile: one ZIP archive with every file of the profile folder
// and a snapshot of the running state (the loaded program, the machine
// interpreter's parameters and transformation, the log window's reports).

#include "app/Command.h"
#include "core/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "app/FileDialogs.h"
#include "core/SafeFile.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/Profile.h"
#include "settings/SettingsStruct.h"
#include "app/WindowSeam.h"
#include "preview/GCodeLoader.h"

namespace
{
namespace fs = std::filesystem;

// Installed by the window (its log window makes the reports).
BackupReports gReports;
// Null when no hook is set. WriteProfileBackup calls it with each collected file just before that
// file's state is checked again, so a change made by the hook is seen by the check and the read.
BackupCollectHook gCollectHook = nullptr;

// Deflate at its strongest for every entry.
constexpr int kCompression = 9;
// The archive format without its 64-bit extension: at most this many entries
// and bytes.
constexpr int kMaxEntries = 65535;
// 4,294,967,295 less 1,048,576 is 4,293,918,719. It is compared with the sum of the uncompressed
// entry sizes, known before anything is packed.
constexpr juce::int64 kMaxArchiveBytes = 0xFFFFFFFFLL - 0x100000LL;

// Takes the path's narrow bytes as UTF-8. The result serves both as entry name and as the path the
// file is opened by.
juce::String PathText(const fs::path& p)
{
    return juce::String::fromUTF8(p.string().c_str());
}

// True when p lies below folder (both canonical).
bool IsInside(const fs::path& p, const fs::path& folder)
{
    // Compares whole path parts, not characters: /home/prof2/x is not below /home/prof, though its
    // text begins the same, because "prof2" and "prof" differ as parts.
    auto f = folder.begin();
    auto i = p.begin();
    for (; f != folder.end(); ++f, ++i)
        if (i == p.end() || *i != *f)
            return false;
    // All parts of the folder matched; p must still have one more, so the folder itself does not
    // count as inside.
    return i != p.end();
}

struct ProfileFile
{
    // For a link this is the link's own path, not its target. The later status check and read
    // follow it.
    fs::path path;
    juce::String name;   // relative to the profile folder, "/" between folders
};

// Leaving a file out does not fail the backup: the name goes into the result's list for the user
// and into the log, and the caller carries on.
void Skip(juce::StringArray& skipped, const juce::String& name, const juce::String& reason)
{
    skipped.add(name + " (" + reason + ")");
    Report::Log(("Backup: " + name + " left out: " + reason).toStdString());
}

// Every plain file below dir, hidden ones included; folders are walked, not
// stored. Links are taken only when they lead to a file inside the profile.
void CollectFolder(const fs::path& dir, const juce::String& prefix, const fs::path& root,
                   std::vector<ProfileFile>& out, juce::StringArray& skipped)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
    {
        // Only the top folder has an empty prefix, so it is shown as "."; a folder further down
        // shows its relative name with the closing slash.
        Skip(skipped, prefix.isEmpty() ? juce::String(".") : prefix, "the folder cannot be read");
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec)
        {
            Skip(skipped, prefix + "*", "the folder could not be read to its end");
            return;
        }
        const fs::path path = it->path();
        const juce::String name = prefix + PathText(path.filename());
        std::error_code sec;
        // Asks about the entry itself, not what it points to. A status that followed links would
        // show a link as a plain file or folder, and the link rules below would never apply.
        const fs::file_status status = it->symlink_status(sec);
        if (sec)
        {
            Skip(skipped, name, "vanished");
            continue;
        }
        // Links to folders are never walked, so a link back to a parent cannot make the recursion
        // endless. A link to the profile folder itself is refused as leading out, one to a
        // subfolder as a link to a folder. A file with a link to it is stored twice, once under
        // each name.
        if (fs::is_symlink(status))
        {
            std::error_code cec;
            const fs::path target = fs::canonical(path, cec);
            if (cec)
                Skip(skipped, name, "a link to nothing");
            else if (!IsInside(target, root))
                Skip(skipped, name, "a link out of the profile");
            else if (fs::is_regular_file(target, cec))
                out.push_back({path, name});
            else
                Skip(skipped, name, "a link to a folder");
            continue;
        }
        // The prefix grows by one folder per level: "sub" is walked with "sub/", so its file a.txt
        // gets the name "sub/a.txt". An empty folder leaves no trace in the archive.
        if (fs::is_directory(status))
            CollectFolder(path, name + "/", root, out, skipped);
        else if (fs::is_regular_file(status))
            out.push_back({path, name});
        else
            Skip(skipped, name, "not a plain file");
    }
}

// Reads a whole file; false when it cannot be opened or read.
bool ReadFileBytes(const juce::File& file, juce::MemoryBlock& bytes)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    in.readIntoMemoryBlock(bytes);
    // A read that breaks off part way leaves bytes in the block, so the stream's status decides,
    // not the size. An empty file succeeds with no bytes.
    return !in.getStatus().failed();
}

// An output stream over an open file that remembers a failed write (the
// ZIP writer does not look at its writes' results).
class FileStarStream : public juce::OutputStream
{
public:
    // The handle is borrowed: the stream neither opens nor closes it.
    explicit FileStarStream(FILE* f) : file(f) {}
    void flush() override
    {
        // Buffered bytes may reach the disk only here, so a full disk can show up at the flush
        // after every write seemed to succeed.
        if (std::fflush(file) != 0)
            failed = true;
    }
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }
    bool write(const void* data, size_t size) override
    {
        if (size > 0 && std::fwrite(data, 1, size, file) != size)
            failed = true;
        // Moves on even after a failed write. The failed flag is never cleared, so such an archive
        // is reported as bad whatever offsets follow.
        position += static_cast<juce::int64>(size);
        return !failed;
    }
    bool Failed() const { return failed; }

private:
    FILE* file;
    juce::int64 position = 0;
    bool failed = false;
};

// The interpreter's state the archive copies, taken in one go.
struct InterpreterSnapshot
{
    // Index and value of the parameters that are not 0; an index missing here had the value 0.
    std::vector<std::pair<int, double>> numbered;
    std::vector<std::pair<std::string, double>> named;
    double forward[16] = {};
    double inverse[16] = {};
    std::vector<Position9> warp;
};

// Copies everything while the lock is held, so the slower work of making text and packing needs no
// lock and sees values that belong together.
InterpreterSnapshot TakeSnapshot()
{
    InterpreterSnapshot s;
    Interpreter::InterpCls& interp = gInterpreter;
    // A job changes these on the engine thread under this lock.
    std::lock_guard<PiRecursiveMutex> guard(interp.sharedLock);
    for (int i = 0; i < Interpreter::kNumberedParamCount; ++i)
    {
        const double v = interp.state.numbered[i];
        if (v != 0.0)   // NaN is not 0: it is written
            s.numbered.emplace_back(i, v);
    }
    // Reading a value moves its entry to the head of the list: the names are
    // taken first, in list order, then the values.
    Interpreter::ParamListCls& list = interp.state.globalParams;
    // Entries with an empty name are passed over. One pass for names and values would lose its
    // way: with A, B, C, reading B moves it before A, so its next entry is A again and C is never
    // reached.
    for (const Interpreter::NamedParamRec* r = list.First(); r != nullptr; r = r->next)
        if (r->name[0] != 0)
            s.named.emplace_back(std::string(r->name), 0.0);
    for (auto& entry : s.named)
        entry.second = list.GetNamedParam(entry.first.c_str());
    std::copy(interp.transform.GetMatrix(), interp.transform.GetMatrix() + 16, s.forward);
    std::copy(interp.transform.GetInverse(), interp.transform.GetInverse() + 16, s.inverse);
    for (int i = 0; i < interp.transform.GetWarpPointCount(); ++i)
        s.warp.push_back(interp.transform.GetWarpPoint(i));
    return s;
}

// One line per parameter, index, tab, value: number 100 with 2.5 gives "100", a tab and
// "2.50000000". With no parameters set the text is empty, and the archive still gets the entry.
juce::String NumberedText(const InterpreterSnapshot& s)
{
    juce::String t;
    for (const auto& p : s.numbered)
        t << p.first << "\t" << BackupValueText(p.second) << "\n";
    return t;
}

juce::String NamedText(const InterpreterSnapshot& s)
{
    juce::String t;
    for (const auto& p : s.named)
        t << juce::String::fromUTF8(p.first.c_str()) << "\t" << BackupValueText(p.second) << "\n";
    return t;
}

// Two headings, each followed by 16 values, one to a line, in the order the interpreter's arrays
// hold them.
juce::String TransformText(const InterpreterSnapshot& s)
{
    juce::String t = ";MatrixXYZFor\n";
    for (double v : s.forward)
        t << BackupValueText(v) << "\n";
    t << ";MatrixXYZInv\n";
    for (double v : s.inverse)
        t << BackupValueText(v) << "\n";
    return t;
}

juce::String WarpText(const InterpreterSnapshot& s)
{
    // Each name but the first brings its own leading space, so a line has no space at either end:
    // "X1.00000000 Y2.00000000" and so on.
    static const char* const kAxes[9] = {"X", " Y", " Z", " A", " B", " C", " U", " V", " W"};
    juce::String t = ";Warp\n";
    for (const Position9& p : s.warp)
    {
        for (int a = 0; a < 9; ++a)
            t << kAxes[a] << BackupValueText(p.axis[a]);
        t << "\n";
    }
    return t;
}

// A report that was not installed gives an empty text, so its entry is still present in the
// archive.
juce::String ReportOrEmpty(juce::String (*report)())
{
    return report != nullptr ? report() : juce::String();
}

// The time as JUCE's ZIP writer must be given it. The format keeps seconds
// in halves (a 5-bit field); the writer stores the seconds unhalved, so that
// from 32 seconds on they run into the minutes. Handing it half the seconds
// stores the standard value (even seconds, as the format allows).
juce::Time ZipWriterTime(juce::Time t)
{
    // For 45 seconds, 22 is handed over and a reader doubles it to 44. Unhalved, 45 is 32 + 13:
    // the 32 would add a minute and the 13 would read as 26 seconds. The last argument keeps the
    // time local.
    return juce::Time(t.getYear(), t.getMonth(), t.getDayOfMonth(), t.getHours(), t.getMinutes(),
                      t.getSeconds() / 2, 0, true);
}

// Holds every entry's bytes in memory until the builder writes the archive, so the limits can be
// checked before the target is touched.
class ArchiveBuilder
{
public:
    void Add(juce::MemoryBlock bytes, const juce::String& name, juce::Time time)
    {
        // Must come before the move below, which takes the bytes out of the block.
        total += static_cast<juce::int64>(bytes.getSize());
        ++count;
        // The builder takes ownership of the new stream, and the stream owns the moved bytes, so
        // nothing here has to outlive the call.
        builder.addEntry(new juce::MemoryInputStream(std::move(bytes)), kCompression, name, ZipWriterTime(time));
    }
    void AddText(const juce::String& text, const juce::String& name, juce::Time time)
    {
        Add(BackupTextBytes(text), name, time);
    }
    int count = 0;
    juce::int64 total = 0;
    juce::ZipFile::Builder builder;
};
} // namespace

// Returns the reports installed before, so that a caller can put them back.
BackupReports SetBackupReports(const BackupReports& reports)
{
    const BackupReports before = gReports;
    gReports = reports;
    return before;
}

BackupCollectHook SetBackupCollectHook(BackupCollectHook hook)
{
    const BackupCollectHook before = gCollectHook;
    gCollectHook = hook;
    return before;
}

// Gives UTF-8 with CR LF line ends and no closing zero. A line feed already preceded by CR is left
// alone: "a\nb\r\nc" becomes "a\r\nb\r\nc". Working on bytes is sound, as no multi-byte UTF-8
// character contains either code.
juce::MemoryBlock BackupTextBytes(const juce::String& text)
{
    const std::string in = text.toStdString();
    std::string out;
    out.reserve(in.size() + in.size() / 16 + 16);
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (in[i] == '\n' && (i == 0 || in[i - 1] != '\r'))
            out += '\r';
        out += in[i];
    }
    return juce::MemoryBlock(out.data(), out.size());
}

juce::String BackupValueText(double value)
{
    // Spelled out here because printf's text for NaN and infinity differs between C libraries and
    // may carry a sign for NaN.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // The largest double has 309 digits before the point; with sign, point, 8 decimals and the
    // closing zero that makes 320 characters.
    char buffer[400];
    // Values are rounded to 8 decimals: 0.000000001 is not 0 and so is listed, but reads
    // "0.00000000".
    std::snprintf(buffer, sizeof buffer, "%.8f", value);
    return buffer;
}

// Works in three steps: gather all entries in memory, check the limits, then write. Files that
// cannot be taken land in result.skipped and do not stop the backup; a failure sets result.error.
// progress may be null.
BackupResult WriteProfileBackup(const juce::File& target, double* progress)
{
    BackupResult result;
    if (target == juce::File())
    {
        result.error = "No file was given for the backup.";
        return result;
    }
    if (!target.getParentDirectory().isDirectory())
    {
        result.error = "The folder of the backup does not exist: " + target.getParentDirectory().getFullPathName();
        return result;
    }
    if (target.isDirectory())
    {
        result.error = "The backup cannot replace a folder: " + target.getFullPathName();
        return result;
    }
    ArchiveBuilder archive;

    // The profile folder's files, collected first, each read when it is added.
    const juce::File profile = GetProfileFolder();
    if (profile != juce::File() && profile.isDirectory())
    {
        std::error_code ec;
        // Link targets are compared in canonical form, so the root must be too. If the profile
        // folder is itself reached through a link, its inner links would otherwise all seem to
        // lead outside.
        const fs::path root = fs::canonical(fs::path(profile.getFullPathName().toStdString()), ec);
        std::vector<ProfileFile> files;
        if (ec)
            Skip(result.skipped, profile.getFullPathName(), "the profile folder cannot be resolved");
        else
            CollectFolder(root, {}, root, files, result.skipped);
        // Directory iteration has no fixed order; sorting gives the same files the same order in
        // each archive.
        std::sort(files.begin(), files.end(),
                  [](const ProfileFile& a, const ProfileFile& b) { return a.name.compare(b.name) < 0; });
        for (const ProfileFile& f : files)
        {
            const juce::File file(PathText(f.path));
            if (gCollectHook != nullptr)
                gCollectHook(file);
            std::error_code fec;
            // Time has passed since the folder was walked, so the file is looked at again. This
            // status follows links, which makes a link count as the file it leads to.
            const fs::file_status now = fs::status(f.path, fec);
            if (fec || !fs::exists(now))
            {
                Skip(result.skipped, f.name, "vanished");
                continue;
            }
            // Something else in its place (a pipe would block the read).
            if (!fs::is_regular_file(now))
            {
                Skip(result.skipped, f.name, "no longer a plain file");
                continue;
            }
            const juce::Time modified = file.getLastModificationTime();
            juce::MemoryBlock bytes;
            if (!ReadFileBytes(file, bytes))
            {
                Skip(result.skipped, f.name, "cannot be read");
                continue;
            }
            archive.Add(std::move(bytes), f.name, modified);
        }
    }

    // One time for all generated entries, while copied files keep their own modification time.
    const juce::Time now = juce::Time::getCurrentTime();
    if (gGCodeLoader != nullptr)
    {
        if (const wchar_t* name = gProgram.GetFileName())
        {
            const juce::File source{juce::String(name)};
            juce::MemoryBlock bytes;
            // A program whose file is gone from the disk is not listed as skipped; its loaded text
            // is still stored below.
            if (juce::File::isAbsolutePath(source.getFullPathName()) && source.existsAsFile())
            {
                const juce::Time modified = source.getLastModificationTime();
                if (ReadFileBytes(source, bytes))
                    archive.Add(std::move(bytes), "Data/Src/" + source.getFileName(), modified);
                else
                    Skip(result.skipped, "Data/Src/" + source.getFileName(), "cannot be read");
            }
        }
        juce::MemoryBlock text;
        // Reads the program as loaded, not the file on disk. The bytes go in as the stream gives
        // them, without the line end conversion of AddText.
        Interpreter::LineListCls::InputStream in(&gProgram);
        in.readIntoMemoryBlock(text);
        archive.Add(std::move(text), "Data/gcode.txt", now);
    }

    const InterpreterSnapshot snapshot = TakeSnapshot();
    archive.AddText(NumberedText(snapshot), "Data/paramsn.txt", now);
    archive.AddText(NamedText(snapshot), "Data/params.txt", now);
    archive.AddText(TransformText(snapshot), "Data/trans.txt", now);
    archive.AddText(WarpText(snapshot), "Data/warp.txt", now);
    archive.AddText(ReportOrEmpty(gReports.computerInfo), "Data/log_computer.txt", now);
    archive.AddText(ReportOrEmpty(gReports.deviceInfo), "Data/log_device.txt", now);
    archive.AddText(ReportOrEmpty(gReports.usbDevices), "Data/log_usb.txt", now);

    // Stops before the target is opened. 65535 entries still pass, 65536 do not. The sum is
    // uncompressed, so a profile is refused even if packing would bring it under the limit.
    if (archive.count > kMaxEntries || archive.total > kMaxArchiveBytes)
    {
        result.error = "The profile is too large for a backup archive: " + juce::String(archive.count) + " files, "
                       + juce::String(archive.total) + " bytes";
        return result;
    }

    double unused = 0.0;
    double* bar = progress != nullptr ? progress : &unused;
    const bool written = ReplaceFileSafely(target.getFullPathName().toStdString(), [&](FILE* file) {
        FileStarStream out(file);
        const bool ok = archive.builder.writeToStream(out, bar);
        // Must precede the test of Failed(), since the flush itself can set the flag. The writer's
        // own answer is not enough, as it misses failed writes.
        out.flush();
        return ok && !out.Failed();
    });
    if (!written)
    {
        result.error = "The backup could not be written to " + target.getFullPathName()
                       + (target.existsAsFile() ? "; the old file is kept." : ".");
        return result;
    }
    result.written = true;
    return result;
}

void Command::On_File_BackupProfile()
{
    FileChooserRequest request;
    request.title = juce::translate("Save");
    request.native = gSettings.displayDialogNative != 0;
    request.patterns = request.native ? FilterToPatterns("Zip Files|*.zip|All Files|*") : juce::String("*");
    request.save = true;
    const juce::File chosen = RunFileChooser(request);
    // An empty file means the dialog was cancelled.
    if (chosen == juce::File())
        return;
    // The backup runs to its end within this call; busy is switched off before any message is
    // shown.
    Window::SetBusy(true);
    const juce::File target = WithDefaultExtension(chosen, ".zip");
    double progress = 0.0;
    const BackupResult result = WriteProfileBackup(target, &progress);
    Window::SetBusy(false);
    Report::Progress(0.0);
    // A backup with files left out still counts as written, but the user is told which ones are
    // missing and why.
    if (!result.written)
        ReportFileError(result.error);
    else if (!result.skipped.isEmpty())
        ReportFileError("The backup " + target.getFullPathName() + " was written without these files:\n"
                        + result.skipped.joinIntoString("\n"));
}
