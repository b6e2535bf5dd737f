// Script blocks and operator dialogs.
//
// Script lines ("!" lines, and the lines between "!{" and "!}") are collected
// in the instance's script context and run when the block ends; the G-code
// lines the script generates are executed by ProcessLine before the next
// program line. A parameter write the interpreter refused while the script
// ran (it is recorded in the error log) fails the block's last line too, so
// the run does not go on past a recorded error.
//
// A block runs on the script context's own thread while this one waits and
// asks every few milliseconds whether the run's owner wants it stopped (a
// stop or emergency stop of the job, the end of the run's thread, the
// owner's own limit). A stopped script is given up at once: the line ends
// with 2 (the caller's stop) and the log says "Script stopped"; the script
// thread, if the script never ends, is left running on its own.
//
// ShowDlg posts the pending operator dialog (OperatorDialog.h) and waits for
// its answer; without dialogs (preview, check) the fields' parameters get
// their values or defaults at once.

#include <cmath>
#include <memory>

#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "interp/OperatorDialog.h"
#include "interp/ScriptBlocks.h"
#include "core/Report.h"

namespace Interpreter
{

namespace
{
void CallOperatorWait(void* user, bool waiting)
{
    static_cast<InterpCls*>(user)->CallOperatorWait(waiting);
}

bool ScriptStopAsked(void* user)
{
    auto* interp = static_cast<InterpCls*>(user);
    return interp->OperatorCancelRequested() || juce::Thread::currentThreadShouldExit();
}
} // namespace

int LineExecCls::ExecScriptLine()
{
    InterpCls& I = *owner;
    BlockCls& b = I.line;
    if (b.fromScript)
        return I.LogError(1, "ExecLine", true, "Script inside script is not allowed");
    if (I.scriptOutputHeld)
        return I.LogError(1, "ExecLine", true, "Script not allowed while the program's generated lines wait");

    if (!I.tables.allowScripts) {
        if (b.scriptEnd && I.script != nullptr) {
            I.script->ClearBlock();
            I.script->ClearOutput();
        }
        return EndLine();
    }
    ScriptBlockContext* script = I.GetScript();
    // A blank line of the block goes in as an empty line, so the script's
    // line numbers are those of the block as written.
    if ((b.scriptText.IsNotEmpty() || b.scriptBlankLine) && script != nullptr)
        script->AppendBlockLine(b.scriptText.Length(), b.scriptText.Text());
    if (b.scriptEnd) {
        if (script == nullptr)
            return I.LogError(1, "ExecLine", true, "Script error: %s", "Context not valid");
        const int trailBefore = I.errorLog.GetTrailCount();
        const bool hadMessage = I.errorLog.HasErrorMessage();
        // The run's caller lets go of the instance's shared lock while the
        // script runs (the window and the preview go on), and takes it
        // again for each call the script makes into the program.
        const bool ran = script->RunBlock(&ScriptStopAsked, &I, &CallOperatorWait, &I);
        if (!ran) {
            if (script->WasStopped()) {
                Report::Log("Script stopped", true);
                Report::Log("Warning: the stopped script still runs on a thread of its own", true);
                return 2;
            }
            return I.LogError(1, "ExecLine", true, "Script error: %s",
                              script->GetError() != nullptr ? script->GetError() : "");
        }
        if (I.errorLog.GetTrailCount() != trailBefore || (!hadMessage && I.errorLog.HasErrorMessage())) {
            script->ClearOutput();
            return I.LogError(1, "ExecLine", false, nullptr);
        }
    }
    return EndLine();
}

int LineExecCls::ShowDlg()
{
    InterpCls& I = *owner;
    DlgRequestCls* request = I.state.dialogRequest;
    if (request == nullptr)
        return 0;
    ParamListCls& globals = I.state.globalParams;

    if (!I.tables.allowDialogs) {
        // The fields are set in the order they were defined.
        ListNodeRec* node = request->FirstField();
        while (const DlgFieldRec* f = DlgRequestCls::NextField(node)) {
            if (f->paramName[0] != 0)
                globals.SetNamedParam(f->paramName, 0, 0, std::isfinite(f->value) ? f->value : f->defaultValue);
        }
        return 0;
    }

    I.dialogAccepted = false;
    auto dialog = std::make_shared<OperatorDialogCls>(*request, globals, I.state.modal.units == 1);
    PostOperatorDialog(dialog);
    // The run's caller lets go of the instance's shared lock while the
    // operator answers, and takes it again before the answer is applied.
    I.CallOperatorWait(true);
    dialog->Wait([&I] { return I.OperatorCancelRequested(); });
    I.CallOperatorWait(false);
    if (dialog->Apply(globals)) {
        I.dialogAccepted = true;
        return 0;
    }
    WithdrawOperatorDialog(dialog.get());
    if (dialog->IsAbandoned())
        Report::Log("Operator dialog left unanswered: the program stops", true);
    else if (dialog->IsCancelledByStop())
        Report::Log("Operator dialog cancelled by the stop: the program stops", true);
    return 2;
}

} // namespace Interpreter
