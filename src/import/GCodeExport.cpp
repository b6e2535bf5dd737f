/*
 * Runs a program through a separate interpreter for the exporters and replaces the target file
 * only once the new one is closed. ExportThread keeps the target and completion, the derived
 * thread's run supplies the open, body and close steps, and RunExport calls them in that order
 * around an ExportTarget. RunExportPath is the usual body: it interprets the program and sends the
 * path to the callback. A run that fails or is stopped still has its file committed, but reports
 * false.
 */
#include "import/GCodeExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/SafeFile.h"
#include "import/ImportFrame.h"
#include "settings/SettingsReaders.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"
#include "core/Report.h"

namespace
{
// The run of RunProgram with the stop request asked between lines.
int RunStoppable(Interpreter::InterpCls& interp, const std::function<bool()>& shouldStop)
{
    // An empty function counts as no stop request.
    auto stop = [&shouldStop] { return shouldStop && shouldStop(); };
    int r;
    // The subroutine scan goes through first and must end with -1; another code is returned before
    // the program has begun.
    while ((r = interp.ScanSubs()) == 0) {
        if (stop())
            return 2;
    }
    if (r != -1)
        return r;
    interp.StartProgram();
    r = interp.exec.Cmd_Program_Begin(-1);
    if (r == 0) {
        while ((r = interp.ProcessLine()) == 0) {
            if (stop()) {
                r = 2;
                break;
            }
        }
    }
    // Called once Cmd_Program_Begin was tried, also after an error or a stop, and told how the run
    // ended. Its own error replaces only a normal end, so an earlier code is not hidden.
    const int e = interp.exec.Cmd_Program_End(-1, r);
    if (r == -1 && e != 0)
        return e;
    return r;
}

std::string ErrnoText()
{
    return std::strerror(errno);
}

// Flushes a closed file's data to the disk; best effort.
void SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

bool RunExportPath(Interpreter::LineListCls& program, double resolution,
                   int (*callback)(void*, int, const Position9*, int, double), void* user,
                   const std::function<bool()>& shouldStop, int* code, juce::String* errorText)
{
    auto interp = std::make_unique<Interpreter::InterpCls>();
    int r = interp->SetupFrom(&program, gInterpreter);
    if (r == 0) {
        interp->SetRunContext(user, callback, resolution);
        Interpreter::ApplyRunOptions(interp->tables, 3);
        r = RunStoppable(*interp, shouldStop);
    }
    if (code != nullptr)
        *code = r;
    if (errorText != nullptr)
        *errorText = interp->GetErrorText();
    return !interp->errorLog.HasErrorMessage() && r != 1 && r != 2;
}

// temp is computed from the member target, so target must stay declared before it.
ExportTarget::ExportTarget(const juce::String& t) : target(t.toStdString()), temp(SafeFileTempPath(target))
{
}

ExportTarget::~ExportTarget()
{
    if (pending)
        std::remove(temp.c_str());
}

bool ExportTarget::Create(std::string* error)
{
    // Truncation clears what an earlier run may have left. The descriptor is closed again, as the
    // open step opens the file by its path.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = "Unable to create " + temp + ": " + ErrnoText();
        return false;
    }
    ::close(fd);
    pending = true;
    return true;
}

bool ExportTarget::Commit(std::string* error)
{
    if (!pending) {
        *error = "No file written for " + target;
        return false;
    }
    // The rename would put the temporary file's permissions in place of the old ones, so they are
    // copied first. The mask drops the file type: 0100644 becomes 0644.
    struct stat old;
    if (::stat(target.c_str(), &old) == 0)
        ::chmod(temp.c_str(), old.st_mode & 07777);
    // The data goes to disk before the rename, or a power cut could leave the target's name on an
    // incomplete file.
    SyncPath(temp, O_RDONLY | O_CLOEXEC);
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        *error = "Unable to replace " + target + ": " + ErrnoText();
        return false;
    }
    // Cleared only after the rename succeeded; until then the destructor removes the temporary
    // file.
    pending = false;
    const juce::String folder = juce::File(juce::String::fromUTF8(target.c_str())).getParentDirectory().getFullPathName();
    // Syncing the folder makes the rename itself last.
    SyncPath(folder.toStdString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return true;
}

bool RunExport(juce::Thread& thread, const juce::String& target, const char* kind, const ExportSteps& steps,
               ExportCompletion completion)
{
    const SettingsReaders::Scope reading(&thread);
    bool ok = false;
    ExportTarget file(target);
    std::string error;
    if (!file.Create(&error) || !steps.open(file.TempPath(), &error)) {
        Report::Log(std::string(kind) + " export failed: " + error);
    } else {
        PostImportProgress(100);
        int code = 0;
        juce::String errorText;
        ok = steps.body(&code, &errorText);
        // Closing and committing do not depend on the body's result, but a failed close skips the
        // commit and leaves the old target in place.
        if (!steps.close()) {
            Report::Log(std::string(kind) + " export failed: unable to write " + file.TempPath());
            ok = false;
        } else if (!file.Commit(&error)) {
            Report::Log(std::string(kind) + " export failed: " + error);
            ok = false;
        } else if (!ok) {
            // The interpreter's text comes first. Code 2 is called a stop only if the thread was
            // also asked to exit.
            const std::string why = errorText.isNotEmpty() ? errorText.toStdString()
                                    : code == 2 && thread.threadShouldExit() ? std::string("stopped")
                                                                            : "run ended with code " + std::to_string(code);
            Report::Log(std::string(kind) + " export of " + file.TargetPath() + " incomplete: " + why);
        }
        PostImportProgress(0);
    }
    thread.notify();
    // The thread still counts as running here, so a StartExport on it from inside the completion
    // returns false.
    if (completion != nullptr)
        completion(ok);
    return ok;
}

ExportThread::~ExportThread()
{
    // Only a last resort, as the derived class's members are already gone by now.
    stopThread(-1);
}

bool ExportThread::StartExport(const juce::String& newTarget, ExportCompletion newCompletion)
{
    // The running check comes before the assignments, because a running export still reads both
    // members.
    if (gProgram.GetLineCount() < 1 || isThreadRunning())
        return false;
    target = newTarget;
    completion = newCompletion;
    return ImportFrame::StartThread(*this);
}
