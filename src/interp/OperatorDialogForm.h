#pragma once
// The content of a program's operator dialog (the "name," and "dlg,"
// comments): built from the interpreter's pending request, the title, one
// slider per field (two columns beyond ten) and what OK and Cancel do. It
// holds no component: the window that shows a posted dialog is built from it
// (the presenter, OperatorDialog.h).

#include <vector>

#include <juce_core/juce_core.h>

#include "interp/InterpTexts.h"
#include "interp/NamedParams.h"

namespace Interpreter
{

class OperatorDialogForm
{
public:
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
    OperatorDialogForm(DlgRequestCls* request, ParamListCls* globals, bool inches, bool* accepted);

    // The component name and heading: the request's title, "ERROR" without one.
    const juce::String& getName() const { return name; }
    // One column for up to 10 fields, two beyond.
    int getColumnCount() const { return sliders.size() > 10 ? 2 : 1; }
    std::vector<Slider>& getSliders() { return sliders; }
    const std::vector<Slider>& getSliders() const { return sliders; }

    // OK (true) writes every slider into its field's global named parameter
    // in list order, sets the accepted flag and gives 2; Cancel writes
    // nothing and gives 1. A length shown in inches is stored in millimetres
    // again, so the parameter keeps its unit.
    int buttonClicked(bool ok);

private:
    juce::String name;
    std::vector<Slider> sliders;
    ParamListCls* globalParams;
    bool* dialogAccepted;
};

} // namespace Interpreter
