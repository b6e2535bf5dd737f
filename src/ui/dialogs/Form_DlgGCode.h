#pragma once
// The operator dialog a G-code program defines with "name," and "dlg,"
// comments. Its content (title, one slider per field, columns, what OK and
// Cancel do) is the interpreter's model, Interpreter::OperatorDialogForm,
// which runs headless; this class adds the window that shows a posted
// dialog (Form_DlgGCode.cpp, message thread).

#include <memory>

#include "interp/OperatorDialogForm.h"

namespace juce
{
class Component;
}
namespace Interpreter
{
class OperatorDialogCls;
}

class Form_DlgGCode : public Interpreter::OperatorDialogForm
{
public:
    // The content of the dialog for the interpreter's pending request (see
    // Interpreter::OperatorDialogForm).
    using OperatorDialogForm::OperatorDialogForm;

    // ---- the window (Form_DlgGCode.cpp)
    // Installs the presenter of the program's operator dialogs: called on the
    // engine thread, it posts the dialog to the message thread, which shows
    // it in a modal window titled OperatorDialogCls::GetWindowTitle with a
    // slider per field (two columns beyond ten) and "OK" and "Cancel"; OK
    // writes the sliders' values and answers OK, Cancel and the close button
    // answer Cancel. A dialog answered meanwhile (a stop cancels it) closes
    // its window. Remove takes the presenter away again (shutdown).
    static void InstallPresenter();
    static void RemovePresenter();
    // Shows the dialog's window (message thread) and takes the dialog out of
    // the queue of waiting dialogs; null (nothing shown) for a dialog
    // answered already. The window deletes itself when it closes.
    static juce::Component* ShowWindow(const std::shared_ptr<Interpreter::OperatorDialogCls>& dialog);
};
