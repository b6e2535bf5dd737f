#pragma once
// The frame every import thread shares: how a conversion starts (a running
// one of the same kind is stopped first), how it reports progress, and how
// it hands its program over and reports its end.
//
// A conversion writes a program text of its own. Only when it succeeded and
// was not asked to stop does the frame set up that text (index built) and
// hand it to gProgram, in one step on the message thread, together with the
// end state 5; otherwise the end state is 6 and gProgram is not touched. So
// two conversions never mix their lines, and a stopped one leaves nothing.
//
// Messages reach the message thread as posted calls (PostToMessageThread):
// progress 100 at the start (busy, no fraction yet), fractions from 0 to
// below 1 at most every 100 ms while converting, 0 at the end; then the end
// state, 5 finished or 6 failed. They go to the receiver installed with
// SetImportMessageReceiver (the main window installs its own while a form is
// shown; tests and tools install theirs), or, without one, to the reporting
// service: the progress value, and a failure in the log.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

namespace Interpreter
{
class LineListCls;
}

// The one who takes the import messages on the message thread.
class ImportMessageReceiver
{
public:
    virtual ~ImportMessageReceiver() = default;
    virtual void ImportProgress(double value) = 0;
    virtual void ImportState(int code) = 0;
};

// Installs the receiver (null: none, the reporting service's defaults). Set
// it while no import runs; it must outlive the calls posted while it is
// installed.
void SetImportMessageReceiver(ImportMessageReceiver* receiver);

// What a message does without a receiver: the progress goes to the reporting
// service, a failure (state 6) to the log. A receiver that has nothing to
// show them with passes them on here.
void ReportImportProgress(double value);
void ReportImportState(int code);

constexpr int kImportStateFinished = 5;
constexpr int kImportStateFailed = 6;

// Posts a progress value from any thread.
void PostImportProgress(double value);
// Posts an end state from any thread; with a program (state 5), the program
// replaces gProgram's content just before the state is delivered.
void PostImportState(int code, std::shared_ptr<Interpreter::LineListCls> program = nullptr);

// Progress pacing of a conversion, made on its thread. Step reads the clock;
// when more than 100 ms have passed since the last post (unsigned difference
// of the millisecond counter), it posts the fraction. It answers false once
// the thread has been asked to exit, so the conversion ends there.
class ImportProgress
{
public:
    using Clock = std::function<uint32_t()>;
    static constexpr uint32_t kIntervalMs = 100;

    // clock: JUCE's millisecond counter when empty. thread: the thread whose
    // exit request is watched; the calling JUCE thread when null.
    explicit ImportProgress(Clock clock = {}, juce::Thread* thread = nullptr);

    bool Step(double fraction);
    // The fraction done / total (0 when total is 0).
    bool Step(size_t done, size_t total);
    bool ShouldExit() const;

private:
    Clock clock;
    juce::Thread* thread;
    uint32_t lastPost;
};

namespace ImportFrame
{
// The start of an import thread: a running conversion is asked to stop and
// waited for up to kStopWaitMs; when it does not end in that time, state 6 is
// posted and false returned. Otherwise setUp copies the argument into the
// thread, which is started at the default priority.
constexpr int kStopWaitMs = 15000;
bool Start(juce::Thread& thread, const std::function<void()>& setUp);

// Starts a conversion or export thread, counted as a settings reader from
// here on (settings/SettingsReaders.h; its body holds a SettingsReaders::Scope).
// False when the thread could not be started.
bool StartThread(juce::Thread& thread);

// The body of an import thread: progress 100, the conversion into a program
// text of its own (false: failed), progress 0, the exit request noted,
// progress 0, then the hand-over with state 5, or state 6.
using Conversion = std::function<bool(Interpreter::LineListCls& program, ImportProgress& progress)>;
void Run(juce::Thread& thread, const Conversion& convert);

// The same for a conversion whose failure may be worth showing: it answers 1
// (finished, state 5), 0 (failed, its program with the comment lines that say
// why is handed over with state 6) or -1 (failed with nothing to show: state
// 6 alone). A stop asked for hands nothing over. An exception escaping the
// conversion (memory running out among them) fails it too: state 6 with a
// program of "%", a comment line naming the thread and the exception, "%".
using ReportingConversion = std::function<int(Interpreter::LineListCls& program, ImportProgress& progress)>;
void RunReporting(juce::Thread& thread, const ReportingConversion& convert);

// The outcome of reading an import file.
enum class FileRead
{
    Read,
    Unreadable,   // not there, or it cannot be opened
    Refused,      // not read, or read but no text: the reason is in error
};

// Reads a drawing or point file as UTF-8 text (TextFromFileBytes), from a
// regular file only (core/SafeFile.h, ReadInputFile): a folder, named pipe,
// device or socket is refused with the reason ("it is a named pipe (FIFO)"),
// and so is a file that does not fit into memory ("out of memory"). A file
// without a UTF-16 byte-order mark that holds a zero byte is refused with
// "line N: ..." (a UTF-16 file without its mark, or a binary file): read as
// text it would give nothing but unreadable lines.
FileRead ReadFile(const juce::String& path, std::string& text, juce::String& error);

// The number of the line (from 1) that holds the byte at offset; LF, CR LF
// and a lone CR end a line.
size_t LineOfOffset(const char* text, size_t size, size_t offset);

// 0 when the bytes can be read as text: they start with a UTF-16 byte-order
// mark or hold no zero byte. Otherwise the line of the first zero byte (a
// UTF-16 file without its mark, or no text file at all).
size_t ZeroByteLine(const char* bytes, size_t size);

// The program of a refused file: "%", ";  <file name>: <reason>", "%"
// (replacing what program held). Returns 0, the answer of a failed
// conversion that shows why.
int Refuse(Interpreter::LineListCls& program, const juce::String& path, const juce::String& reason);

// One line in the program's log, from an import thread.
void LogLine(const std::string& line);
} // namespace ImportFrame
