#include "interp/OperatorDialogForm.h"

#include <cmath>

namespace Interpreter
{

OperatorDialogForm::OperatorDialogForm(DlgRequestCls* request, ParamListCls* globals, bool inches, bool* accepted)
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
    ListNodeRec* node = request->FirstField();
    while (auto* field = static_cast<DlgFieldRec*>(ListNextPayload(node)))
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
            if (NamedParamRec* rec = globals->FindNamedParam(field->paramName))
            {
                if (std::isfinite(rec->value))
                {
                    s.lengthInInches = inches && rec->unitClass == kUnitLength;
                    s.value = s.lengthInInches ? rec->value / 25.4 : rec->value;
                }
            }
        }
        sliders.push_back(s);
    }
}

int OperatorDialogForm::buttonClicked(bool ok)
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

} // namespace Interpreter
