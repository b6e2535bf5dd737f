#pragma once
// The operator dialog a G-code program defines with "name," and "dlg,"
// comments, as far as the interpreter needs it: the dialog's content built
// from the pending request (title, one slider per field, columns) and what OK
// and Cancel do. This part holds no component, so it runs headless; the
// window that shows a posted dialog is in Form_DlgGCode.cpp (static members
// below, message thread).
//
// Kept in this header (inline) so that only code that also links the
// interpreter pulls in the interpreter's parameter list.

#include <cmath>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "interp/InterpTexts.h"
#include "interp/NamedParams.h"

namespace juce
{
class Component;
}
namespace Interpreter
{
class OperatorDialogCls;
}

class Form_DlgGCode
{
public:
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

    struct Slider
    {
        juce::String label;
        juce::String paramName;
        double minimum;
        double maximum;
        double interval;     // 10 to the power of minus the field's decimals
        double value;
        bool lengthInInches; // shown divided by 25.4, stored in millimetres
    };

    // request: the interpreter's pending request (may be null); globals: its
    // global named parameters (may be null); inches: the interpreter's units;
    // accepted: the interpreter's flag that OK sets (may be null).
    Form_DlgGCode(Interpreter::DlgRequestCls* request, Interpreter::ParamListCls* globals,
                  bool inches, bool* accepted)
        : globalParams(globals), dialogAccepted(accepted)
    {
        if (request == nullptr)
        {
            name = "ERROR";
            return;
        }
        int length = 0;
        const char* title = request->GetTitle(&length);
        name = juce::String::fromUTF8(title, length);
        Interpreter::ListNodeRec* node = request->FirstField();
        while (auto* field = static_cast<Interpreter::DlgFieldRec*>(Interpreter::ListNextPayload(node)))
        {
            Slider s;
            s.label = juce::String::fromUTF8(field->label);
            s.paramName = juce::String::fromUTF8(field->paramName);
            s.minimum = field->minimum;
            s.maximum = field->maximum;
            s.interval = std::pow(10.0, -field->decimals);
            s.value = field->defaultValue;
            s.lengthInInches = false;
            if (globals != nullptr && field->paramName[0] != 0)
            {
                if (Interpreter::NamedParamRec* rec = globals->FindNamedParam(field->paramName))
                {
                    if (std::isfinite(rec->value))
                    {
                        s.lengthInInches = inches && rec->unitClass == Interpreter::kUnitLength;
                        s.value = s.lengthInInches ? rec->value / 25.4 : rec->value;
                    }
                }
            }
            sliders.push_back(s);
        }
    }

    // The component name and heading: the request's title, "ERROR" without one.
    const juce::String& getName() const { return name; }
    // One column for up to 10 fields, two beyond.
    int getColumnCount() const { return sliders.size() > 10 ? 2 : 1; }
    std::vector<Slider>& getSliders() { return sliders; }

    // OK (true) writes every slider into its field's global named parameter
    // in list order, sets the accepted flag and gives 2; Cancel writes
    // nothing and gives 1. A length shown in inches is stored in millimetres
    // again, so the parameter keeps its unit.
    int buttonClicked(bool ok)
    {
        if (!ok)
            return 1;
        for (const Slider& s : sliders)
        {
            if (globalParams == nullptr || s.paramName.isEmpty())
                continue;
            const double value = s.lengthInInches ? s.value * 25.4 : s.value;
            globalParams->SetNamedParam(s.paramName.toRawUTF8(), 0, 0, value);
        }
        if (dialogAccepted != nullptr)
            *dialogAccepted = true;
        return 2;
    }

private:
    juce::String name;
    std::vector<Slider> sliders;
    Interpreter::ParamListCls* globalParams;
    bool* dialogAccepted;
};
