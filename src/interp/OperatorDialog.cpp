// Operator dialogs: the shared state between the waiting interpreter thread
// and the side that answers, and the queue of posted dialogs.

#include "interp/OperatorDialog.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace Interpreter
{

namespace
{
// Guards both the queue and the presenter; gQueueChanged is waited on with it.
std::mutex gQueueLock;
std::condition_variable gQueueChanged;
std::deque<std::shared_ptr<OperatorDialogCls>> gQueue;
std::function<void(std::shared_ptr<OperatorDialogCls>)> gPresenter;
} // namespace

// The form starts empty because it reads its parameters' values while it is built: requestCopy and
// values must be filled before the real form replaces it. That form keeps pointers to this
// object's members, which is why the object must not be copied.
OperatorDialogCls::OperatorDialogCls(DlgRequestCls& request, ParamListCls& globals, bool inches)
    : form(nullptr, nullptr, false, nullptr)
{
    int length = 0;
    const char* title = request.GetTitle(&length);
    requestCopy.SetTitle(title, length);
    // The copy lists the fields in the request's order.
    ListNodeRec* node = request.FirstField();
    while (DlgFieldRec* f = DlgRequestCls::NextField(node)) {
        DlgFieldRec* copy = requestCopy.FindOrCreateField(f->label);
        if (copy == nullptr)
            continue;
        std::memcpy(copy, f, sizeof(DlgFieldRec));
        if (copy->paramName[0] == 0)
            continue;
        // A parameter that globals lacks gets no entry here, so its slider starts from the field's
        // default instead. The unit class goes along because the form needs it to recognise a
        // length.
        if (NamedParamRec* rec = globals.FindNamedParam(copy->paramName))
            values.SetNamedParam(copy->paramName, 0, rec->unitClass, rec->value);
    }
    form = OperatorDialogForm(&requestCopy, &values, inches, &accepted);
}

juce::String OperatorDialogCls::GetWindowTitle() const
{
    return "Brevantic " + form.getName();
}

bool OperatorDialogCls::Answer(bool ok)
{
    {
        std::lock_guard<PiMutex> guard(lock);
        // The first answer wins, whether it comes from the operator or from the waiter's own
        // cancel.
        if (answered)
            return false;
        form.buttonClicked(ok);
        answered = true;
    }
    // Done after the dialog's lock is released, so that it is not held while the queue's lock is
    // taken. For a dialog already taken from the queue this finds nothing.
    WithdrawOperatorDialog(this);
    done.Signal();
    return true;
}

bool OperatorDialogCls::IsAnswered() const
{
    std::lock_guard<PiMutex> guard(lock);
    return answered;
}

bool OperatorDialogCls::IsAbandoned() const
{
    std::lock_guard<PiMutex> guard(lock);
    return abandoned;
}

bool OperatorDialogCls::IsCancelledByStop() const
{
    std::lock_guard<PiMutex> guard(lock);
    return cancelledByStop;
}

void OperatorDialogCls::Wait(const std::function<bool()>& cancel)
{
    for (;;) {
        if (done.Wait(100))
            break;
        {
            std::lock_guard<PiMutex> guard(lock);
            // An answer may have arrived just after the slice ended; testing it under the lock
            // keeps abandoned from being set on an answered dialog.
            if (answered || abandoned)
                break;
            if (juce::Thread::currentThreadShouldExit()) {
                abandoned = true;
                break;
            }
        }
        // Asked without the dialog's lock: the question reads the engine's
        // controls only.
        if (cancel && cancel()) {
            // Cancel writes nothing into the form, so the waiter may give it;
            // an operator's answer given meanwhile counts.
            if (Answer(false)) {
                // Answer takes the same lock itself, so it is taken here after that call has
                // returned.
                std::lock_guard<PiMutex> guard(lock);
                cancelledByStop = true;
            }
            break;
        }
    }
}

bool OperatorDialogCls::Apply(ParamListCls& globals)
{
    std::lock_guard<PiMutex> guard(lock);
    // Cancel sets answered but leaves accepted false, so it applies nothing.
    if (abandoned || !answered || !accepted)
        return false;
    // In field order, as the form lists them.
    for (const OperatorDialogForm::Slider& s : form.getSliders()) {
        if (s.paramName.isEmpty())
            continue;
        // OK has already put millimetres into values, while the slider's own number may be in
        // inches.
        const double v = values.GetNamedParam(s.paramName.toRawUTF8());
        NamedParamRec* rec = values.FindNamedParam(s.paramName.toRawUTF8());
        globals.SetNamedParam(s.paramName.toRawUTF8(), 0, rec != nullptr ? rec->unitClass : 0, v);
    }
    return true;
}

bool OperatorDialogCls::WaitAndApply(ParamListCls& globals)
{
    Wait();
    return Apply(globals);
}

void PostOperatorDialog(const std::shared_ptr<OperatorDialogCls>& dialog)
{
    // Copied under the lock and called outside it: a presenter that takes or withdraws a dialog
    // locks the same non-recursive mutex.
    std::function<void(std::shared_ptr<OperatorDialogCls>)> presenter;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gQueue.push_back(dialog);
        presenter = gPresenter;
    }
    gQueueChanged.notify_all();
    if (presenter)
        presenter(dialog);
}

std::shared_ptr<OperatorDialogCls> TakeOperatorDialog(int waitMs)
{
    std::unique_lock<std::mutex> guard(gQueueLock);
    // The predicate covers wake-ups without a dialog, such as when another taker was faster.
    if (waitMs > 0)
        gQueueChanged.wait_for(guard, std::chrono::milliseconds(waitMs), [] { return !gQueue.empty(); });
    if (gQueue.empty())
        return nullptr;
    std::shared_ptr<OperatorDialogCls> d = gQueue.front();
    gQueue.pop_front();
    return d;
}

void WithdrawOperatorDialog(const OperatorDialogCls* dialog)
{
    std::lock_guard<std::mutex> guard(gQueueLock);
    for (auto it = gQueue.begin(); it != gQueue.end(); ++it)
        if (it->get() == dialog) {
            gQueue.erase(it);
            return;
        }
}

void SetOperatorDialogPresenter(std::function<void(std::shared_ptr<OperatorDialogCls>)> presenter)
{
    std::lock_guard<std::mutex> guard(gQueueLock);
    // A post that copied the former presenter just before may still call it after this returns.
    gPresenter = std::move(presenter);
}

} // namespace Interpreter
