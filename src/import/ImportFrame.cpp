/*
 * Carries an import conversion from the start of its thread to the hand-over of its program. Start
 * ends an earlier run and StartThread launches the new one; its body enters RunReporting, directly
 * or through Run. There the conversion fills a program of its own, and what it returns or throws
 * becomes one result number. Progress and end state travel as posted calls, and gProgram is
 * written only inside such a call, never straight from the import thread. ReadFile and Refuse
 * serve the conversions themselves: one loads the text, the other turns a refusal into a program
 * that says why.
 */
#include "import/ImportFrame.h"
#include "core/Report.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <new>

#include "core/MessagePost.h"
#include "core/SafeFile.h"
#include "interp/LineList.h"
#include "settings/SettingsReaders.h"
#include "preview/GCodeLoader.h"
#include "settings/Translations.h"

namespace
{
// A plain pointer without ownership; atomic because it may be set on one thread and read on
// another.
std::atomic<ImportMessageReceiver*> gReceiver{nullptr};

void DeliverProgress(double value)
{
    // Loaded once into a local, so that a receiver removed between the test and the call cannot
    // turn into a null call.
    if (ImportMessageReceiver* r = gReceiver.load())
        r->ImportProgress(value);
    else
        ReportImportProgress(value);
}

void DeliverState(int code)
{
    if (ImportMessageReceiver* r = gReceiver.load())
        r->ImportState(code);
    else
        ReportImportState(code);
}

// Appends a comment line, cut to the line limit between whole characters.
void AppendComment(Interpreter::LineListCls& program, const std::string& text)
{
    std::string line = ";  " + text;
    if (line.size() > (size_t)Interpreter::kLineListAppendMax) {
        size_t length = (size_t)Interpreter::kLineListAppendMax;
        // line[length] is the first byte cut off. While it is a UTF-8 continuation byte
        // (10xxxxxx), the cut lies inside a character and moves back: with C3 | A4 it steps before
        // C3, and the whole character goes.
        while (length > 0 && (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80)
            --length;
        line.resize(length);
    }
    program.AppendLine((int)line.size(), line.data());
}

// Clears first, so that no half-written lines of the conversion are shown. The 0 returned is the
// answer a ReportingConversion gives for "failed, but show the program".
int FailedProgram(Interpreter::LineListCls& program, const std::string& text)
{
    program.Clear();
    program.AppendLine(1, "%");
    AppendComment(program, text);
    program.AppendLine(1, "%");
    return 0;
}
} // namespace

void SetImportMessageReceiver(ImportMessageReceiver* receiver)
{
    gReceiver.store(receiver);
}

void ReportImportProgress(double value)
{
    Report::Progress(value);
}

void ReportImportState(int code)
{
    if (code == kImportStateFailed)
        Report::Log(Translate("Error in import file!").toStdString());
}

void PostImportProgress(double value)
{
    PostToMessageThread([value] { DeliverProgress(value); });
}

void PostImportState(int code, std::shared_ptr<Interpreter::LineListCls> program)
{
    // The captured shared pointer keeps the program alive until the call has run, long after the
    // import thread may have ended. A failed program with its comment lines replaces gProgram too;
    // only null leaves it alone.
    PostToMessageThread([code, program] {
        if (program != nullptr)
        {
            // A preview pass of the program before reads it: it ends first.
            if (GCode_Loader* loader = gGCodeLoader)
                loader->Clear();
            gProgram.CopyFrom(*program);
        }
        DeliverState(code);
    });
}

// The clock member is declared before lastPost and so is ready when lastPost reads it. Counting
// starts here: the first fraction is posted only once the interval has passed.
ImportProgress::ImportProgress(Clock c, juce::Thread* t)
    : clock(c ? std::move(c) : Clock([] { return juce::Time::getMillisecondCounter(); })),
      thread(t != nullptr ? t : juce::Thread::getCurrentThread()),
      lastPost(clock())
{
}

bool ImportProgress::ShouldExit() const
{
    return thread != nullptr && thread->threadShouldExit();
}

bool ImportProgress::Step(double fraction)
{
    const uint32_t now = clock();
    // The unsigned difference survives the counter's wrap: from 0xFFFFFFF0 to 0x64 it is 116,
    // which posts. Exactly 100 does not.
    if (now - lastPost > kIntervalMs) {
        PostImportProgress(fraction);
        lastPost = now;
    }
    return !ShouldExit();
}

bool ImportProgress::Step(size_t done, size_t total)
{
    return Step(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0);
}

namespace ImportFrame
{
bool StartThread(juce::Thread& thread)
{
    // Registered before the thread can run, so there is no moment when it runs uncounted; a failed
    // start takes the registration back.
    SettingsReaders::Starting(&thread);
    if (thread.startThread())
        return true;
    SettingsReaders::Cancel(&thread);
    return false;
}

bool Start(juce::Thread& thread, const std::function<void()>& setUp)
{
    if (thread.isThreadRunning()) {
        // Asked to stop and waited for; never killed, since a thread killed
        // half-way may hold a lock or a half-written record.
        thread.signalThreadShouldExit();
        if (!thread.waitForThreadToExit(kStopWaitMs)) {
            PostImportState(kImportStateFailed);
            return false;
        }
    }
    // Only now, with the old run ended, may the thread's own fields be overwritten: that run could
    // still have been reading them.
    if (setUp)
        setUp();
    return StartThread(thread);
}

void Run(juce::Thread& thread, const Conversion& convert)
{
    // Maps false to -1, never to 0, so a plain failure hands over no program. An empty convert
    // counts as failed.
    RunReporting(thread, [&convert](Interpreter::LineListCls& program, ImportProgress& progress) {
        return convert && convert(program, progress) ? 1 : -1;
    });
}

void RunReporting(juce::Thread& thread, const ReportingConversion& convert)
{
    // Held to the end of the function, so the index is built under it as well.
    const SettingsReaders::Scope reading(&thread);
    PostImportProgress(100);
    auto program = std::make_shared<Interpreter::LineListCls>();
    ImportProgress progress({}, &thread);
    int result = -1;
    // Whatever escapes a conversion ends it here: the thread itself would
    // swallow it and leave the main form busy for ever.
    std::string failure;
    try {
        result = convert ? convert(*program, progress) : -1;
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown exception";
    }
    if (!failure.empty()) {
        // The conversion's memory is free again once the stack has unwound.
        try {
            // Yields 0 and a line such as "HPGL2GCode stopped: out of memory". Building that text
            // allocates too, hence the second try; if it fails, state 6 goes out alone.
            result = FailedProgram(*program, thread.getThreadName().toStdString() + " stopped: " + failure);
        } catch (...) {
            result = -1;
        }
    }
    PostImportProgress(0);
    const bool exitAsked = thread.threadShouldExit();
    PostImportProgress(0);
    // The index is built here, off the message thread; a stop asked meanwhile
    // makes it refuse.
    bool indexed = false;
    try {
        indexed = result >= 0 && !exitAsked && program->BuildIndex() >= 0;
    } catch (...) {
        indexed = false;
    }
    // Asked again because a stop may arrive while the index is built. Result 0 also passes here
    // and is posted as failed, with its program.
    if (indexed && !thread.threadShouldExit())
        PostImportState(result == 1 ? kImportStateFinished : kImportStateFailed, program);
    else
        PostImportState(kImportStateFailed);
}

FileRead ReadFile(const juce::String& path, std::string& text, juce::String& error)
{
    text.clear();
    error.clear();
    if (path.isEmpty())
        return FileRead::Unreadable;
    FileBytes bytes;
    std::string why;
    if (!ReadInputFile(path.toRawUTF8(), bytes, &why)) {
        // Not there or not readable: nothing to say; anything else (no
        // regular file, out of memory) is said.
        if (why.empty())
            return FileRead::Unreadable;
        error = juce::String::fromUTF8(why.c_str());
        return FileRead::Refused;
    }
    const char* data = bytes.data();
    const size_t size = bytes.size();
    // Lines count from 1, so 0 is free to mean that no zero byte was found.
    if (const size_t line = ZeroByteLine(data, size)) {
        error = "line " + juce::String((juce::int64)line) +
                ": zero byte (a UTF-16 file without byte-order mark, or no text file)";
        return FileRead::Refused;
    }
    // This also runs on the message thread (the drill format's detection),
    // where nothing would catch it.
    try {
        const juce::String decoded = TextFromFileBytes(data, size);
        // The raw bytes are no longer needed once decoded; data must not be read after this.
        bytes.clear();
        text.assign(decoded.toRawUTF8(), decoded.getNumBytesAsUTF8());
    } catch (const std::bad_alloc&) {
        text.clear();
        error = "out of memory";
        return FileRead::Refused;
    }
    return FileRead::Read;
}

size_t LineOfOffset(const char* text, size_t size, size_t offset)
{
    size_t line = 1;
    const size_t end = offset < size ? offset : size;
    for (size_t i = 0; i < end; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= size || text[i + 1] != '\n')))
            ++line;
    return line;
}

size_t ZeroByteLine(const char* bytes, size_t size)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // UTF-16 text is full of zero bytes (FF FE 41 00 is "A"), so a marked file is exempt from the
    // search.
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        return 0;
    const void* zero = size > 0 ? std::memchr(bytes, 0, size) : nullptr;
    if (zero == nullptr)
        return 0;
    return LineOfOffset(bytes, size, (size_t)(static_cast<const char*>(zero) - bytes));
}

void LogLine(const std::string& line)
{
    Report::Log(line);
}

int Refuse(Interpreter::LineListCls& program, const juce::String& path, const juce::String& reason)
{
    return FailedProgram(program, (juce::File(path).getFileName() + ": " + reason).toStdString());
}
} // namespace ImportFrame
