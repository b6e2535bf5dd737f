#pragma once
// Operator dialogs of a G-code program between the interpreter's thread and
// whoever shows them (the main window's message thread, or a test).
//
// The interpreter's thread builds an OperatorDialogCls from its pending
// request, posts it and waits on the dialog's one-shot event in 100 ms
// slices, leaving the wait when its thread is told to exit. The answering
// side takes the posted dialog, lets the operator edit the form's values and
// calls Answer(true) for OK or Answer(false) for Cancel.
//
// Both sides hold the dialog through a shared_ptr, so a waiter that gave up
// leaves nothing behind that an answer could write into: the form writes
// into the dialog's own parameter list and accepted flag, and the waiter
// copies the values into the interpreter's global parameters only when it
// is still waiting.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <juce_core/juce_core.h>

#include "core/PiMutex.h"
#include "core/WakeEvent.h"
#include "interp/InterpTexts.h"
#include "interp/NamedParams.h"
#include "interp/OperatorDialogForm.h"

namespace Interpreter
{

class OperatorDialogCls
{
public:
    // Copies the request's fields and, from globals, the present values of
    // the fields' parameters (the form starts from them).
    OperatorDialogCls(DlgRequestCls& request, ParamListCls& globals, bool inches);
    OperatorDialogCls(const OperatorDialogCls&) = delete;
    OperatorDialogCls& operator=(const OperatorDialogCls&) = delete;

    // The window title: the product word, a space and the request's title.
    juce::String GetWindowTitle() const;
    // The form's content; the answering side may change its sliders' values
    // before it answers (one thread at a time: the waiter does not touch it).
    OperatorDialogForm& GetForm() { return form; }

    // OK (true) or Cancel (false), once; false when the dialog was answered
    // already. Signals the waiter.
    bool Answer(bool ok);
    bool IsAnswered() const;
    // The waiter stopped waiting (its thread was told to exit).
    bool IsAbandoned() const;
    // The waiter answered the dialog as Cancel itself because a stop was
    // requested.
    bool IsCancelledByStop() const;

    // ---- the waiting side
    // Waits in 100 ms slices until answered or until the calling thread is
    // told to exit; marks the dialog abandoned when the wait ended without an
    // answer. Between slices, a true cancel() (a stop was requested) answers
    // the dialog as Cancel, as the operator would, and ends the wait.
    void Wait(const std::function<bool()>& cancel = {});
    // True when answered with OK; then applies the entered values to globals
    // in field order.
    bool Apply(ParamListCls& globals);
    // Wait, then Apply.
    bool WaitAndApply(ParamListCls& globals);

private:
    mutable PiMutex lock;
    WakeEvent done;   // one-shot: resets when a wait returns
    DlgRequestCls requestCopy;
    ParamListCls values;               // the fields' parameters, written by OK
    bool accepted = false;
    bool answered = false;
    bool abandoned = false;
    bool cancelledByStop = false;
    OperatorDialogForm form;
};

// Posts a dialog: it is queued for TakeOperatorDialog and handed to the
// presenter when one is installed.
void PostOperatorDialog(const std::shared_ptr<OperatorDialogCls>& dialog);
// The oldest posted dialog still waiting for an answer, removed from the
// queue; null when none. waitMs > 0 waits up to that long for one.
std::shared_ptr<OperatorDialogCls> TakeOperatorDialog(int waitMs = 0);
// Removes a dialog from the queue (the waiter gave up before anyone took it).
void WithdrawOperatorDialog(const OperatorDialogCls* dialog);

// The window side installs a presenter (called on the interpreter's thread;
// it posts the dialog to the message thread and calls Answer when the window
// closes). An empty function removes it.
void SetOperatorDialogPresenter(std::function<void(std::shared_ptr<OperatorDialogCls>)> presenter);

} // namespace Interpreter
