#include "import/ImportFrame.h"

#include <atomic>

#include "app/Command.h"
#include "interp/LineList.h"
#include "settings/Translations.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/view3d/GCodeLoader.h"

namespace
{
std::atomic<ImportMessageReceiver*> gReceiver{nullptr};

// A main form with its component takes progress and end states as it takes
// every worker's (these run on the message thread already); a headless form
// gets the value and the failure in its log.
bool FormTakesMessages()
{
    MainForm* form = gMainForm;
    return form != nullptr && form->GetComponent() != nullptr;
}

void DeliverProgress(double value)
{
    if (ImportMessageReceiver* r = gReceiver.load())
        r->ImportProgress(value);
    else if (FormTakesMessages())
        MainForm_Progress_CB(value).messageCallback();
    else
        MainForm::SetProgress(value);
}

void DeliverState(int code)
{
    if (ImportMessageReceiver* r = gReceiver.load())
        r->ImportState(code);
    else if (FormTakesMessages())
        MainForm_State_CB(code).messageCallback();
    else if (code == kImportStateFailed)
        MainForm::LogAdd(Translate("Error in import file!").toStdString());
}
} // namespace

void SetImportMessageReceiver(ImportMessageReceiver* receiver)
{
    gReceiver.store(receiver);
}

void PostImportProgress(double value)
{
    PostToMessageThread([value] { DeliverProgress(value); });
}

void PostImportState(int code, std::shared_ptr<Interpreter::LineListCls> program)
{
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
    if (setUp)
        setUp();
    return thread.startThread();
}

void Run(juce::Thread& thread, const Conversion& convert)
{
    RunReporting(thread, [&convert](Interpreter::LineListCls& program, ImportProgress& progress) {
        return convert && convert(program, progress) ? 1 : -1;
    });
}

void RunReporting(juce::Thread& thread, const ReportingConversion& convert)
{
    PostImportProgress(100);
    auto program = std::make_shared<Interpreter::LineListCls>();
    ImportProgress progress({}, &thread);
    const int result = convert ? convert(*program, progress) : -1;
    PostImportProgress(0);
    const bool exitAsked = thread.threadShouldExit();
    PostImportProgress(0);
    // The index is built here, off the message thread; a stop asked meanwhile
    // makes it refuse.
    if (result >= 0 && !exitAsked && program->BuildIndex() >= 0 && !thread.threadShouldExit())
        PostImportState(result == 1 ? kImportStateFinished : kImportStateFailed, program);
    else
        PostImportState(kImportStateFailed);
}
} // namespace ImportFrame
