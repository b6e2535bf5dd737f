/*
 * Turns a dialog request into a list of sliders and writes them back on OK. The constructor copies
 * title, labels, ranges and starting values, so the request is not needed afterwards; the
 * parameter list and the accepted flag are kept as pointers and must outlive the form's use. Edits
 * stay in the sliders until buttonClicked(true) stores them.
 */
#include "interp/OperatorDialogForm.h"

#include <cmath>
#include <cstring>

#include "core/SafeFile.h"

namespace Interpreter
{
namespace
{
// A label the reader cut at its full length may end inside a UTF-8
// character: those bytes go, so that the rest still reads as UTF-8.
size_t LabelLength(const char (&label)[kDlgTextMax])
{
    size_t n = strnlen(label, sizeof label);
    // Shorter than the full length means the label was not cut.
    if (n < sizeof label - 1)
        return n;
    size_t lead = n;
    while (lead > 0 && n - lead < 4 && (static_cast<unsigned char>(label[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return n;
    const auto c = static_cast<unsigned char>(label[lead - 1]);
    // The lead byte tells how many bytes its character needs. A label ending in E2 82 has two of
    // three, so both are dropped; a complete last character stays.
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return n - (lead - 1) < need ? lead - 1 : n;
}
} // namespace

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
    // Titles and labels are program text: read as the program's file text.
    name = TextFromFileBytes(title, static_cast<size_t>(length > 0 ? length : 0));
    ListNodeRec* node = request->FirstField();
    while (auto* field = static_cast<DlgFieldRec*>(ListNextPayload(node)))
    {
        Slider s;
        s.label = TextFromFileBytes(field->label, LabelLength(field->label));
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
                // A value that is not finite leaves the field's default in place. With inches set,
                // a stored length of 50.8 shows as 2, and OK turns it back into 50.8.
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
