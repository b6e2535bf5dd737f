#include "ui/panels/Comp_ValueRows.h"

#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs read on gInterpreter under a tried lock of its sharedLock; false
// (nothing run) while another thread holds it.
template <typename Read>
bool WithInterpreter(Read read)
{
    std::unique_lock<PiRecursiveMutex> hold(gInterpreter.sharedLock, std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    read(gInterpreter);
    return true;
}

// A number as written plainly: no fixed decimals, no exponent for the
// speeds a spindle has.
juce::String PlainNumber(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The spindle and coolant a code row shows, in the interpreter's form (the
// spindle 0 off, 1 clockwise, 2 counter-clockwise; the coolant 1 on), and
// the speed. For the machine's interpreter: what turns now (the engine's
// switch record; for a switch it does not know, the controller's last
// published report), since the interpreter's own state reads ahead
// of a running program. Any other interpreter, and a switch nothing knows,
// shows the interpreter's own state.
struct ShownSwitches
{
    int spindle = 0;
    int mist = 0;
    int flood = 0;
    double rpm = 0.0;
};

ShownSwitches SwitchesShown(const Interpreter::InterpCls& interp)
{
    const Interpreter::ModalStateCls& m = interp.state.modal;
    ShownSwitches s{m.spindle, m.mist, m.flood, m.spindleRpm};
    const MotionEngine* engine = gMotionEngine;
    if (&interp != &gInterpreter || engine == nullptr)
        return s;
    const SwitchState now = engine->SwitchesNow();
    if (now.spindleKnown)
    {
        s.spindle = now.ModalSpindle();
        // A turning spindle shows the speed it turns at; a stopped one the S
        // its next start takes.
        if (now.spindle != 0)
            s.rpm = now.rpm;
    }
    if (now.mistKnown)
        s.mist = now.mist;
    if (now.floodKnown)
        s.flood = now.flood;
    return s;
}

// A text row's refresh: the base step, then the text while shown.
template <typename Row, typename Make>
void RefreshCodes(Row& row, Make make)
{
    if (!PanelIsOnWindow(row))
        return;
    row.Comp_BaseText::Refresh();
    juce::String text;
    if (WithInterpreter([&](Interpreter::InterpCls& interp) { text = make(interp); }))
        row.SetText(text);
}
} // namespace

// ---- value rows

void Comp_ValueNamed::SetParamName(const juce::String& n) { name = n.toStdString(); }

double Comp_ValueNamed::ReadNamed(Interpreter::InterpCls& interp, const std::string& name)
{
    if (name.empty())
        return kNaN;
    Interpreter::ParamListCls& list =
        name[0] == '_' ? interp.state.globalParams : interp.state.frames[0].localParams;
    const Interpreter::NamedParamRec* rec = list.FindNamedParam(name.c_str());
    if (rec == nullptr)
        return kNaN;
    double v = rec->value;   // a system entry's value was just read again
    if (rec->id != 0 && rec->unitClass == Interpreter::kUnitLength && gSettings.units == 1)
        v /= 25.4;
    return v;
}

void Comp_ValueNamed::Refresh()
{
    if (!PanelIsOnWindow(*this))
        return;
    Comp_BaseValue::Refresh();
    double v = kNaN;
    if (WithInterpreter([&](Interpreter::InterpCls& interp) { v = ReadNamed(interp, name); }))
        SetValue(v);
}

void Comp_ValueParam::Refresh()
{
    if (!PanelIsOnWindow(*this))
        return;
    Comp_BaseValue::Refresh();
    double v = kNaN;
    if (WithInterpreter([&](Interpreter::InterpCls& interp) {
            if (number >= 0 && number < Interpreter::kNumberedParamCount)
                v = interp.state.numbered[number];
        }))
        SetValue(v);
}

void Comp_ValueExpr::Refresh()
{
    if (!PanelIsOnWindow(*this))
        return;
    Comp_BaseValue::Refresh();
    double v = kNaN;
    if (WithInterpreter([&](Interpreter::InterpCls& interp) {
            if (!interp.EvalExpression(expression.c_str(), &v))
                v = kNaN;
        }))
        SetValue(v);
}

void Comp_ValueLabel::Refresh()
{
    if (!PanelIsOnWindow(*this))
        return;
    Comp_BaseValue::Refresh();
}

// ---- code texts

juce::String ActiveGCodesText(const Interpreter::InterpCls& interp)
{
    const Interpreter::ModalStateCls& m = interp.state.modal;
    juce::String t;
    auto pick = [&t](int value, std::initializer_list<const char*> words) {
        if (value >= 0 && value < static_cast<int>(words.size()))
            t << *(words.begin() + value);
    };
    if (m.motion >= 0)
    {
        t << "G" << juce::String(m.motion / 10).paddedLeft('0', 2);
        if (m.motion % 10 != 0)
            t << "." << juce::String(m.motion % 10);
        t << " ";
    }
    pick(m.latheMode, {"G08 ", "G07 "});
    pick(m.polarMode, {"G15 ", "G16 "});
    pick(m.plane, {"G17 ", "G19 ", "G18 "});
    pick(m.units, {"G21 ", "G20 "});
    pick(m.toolComp, {"G40 ", "G41 ", "G42 "});
    if (m.coordSystem >= 1 && m.coordSystem <= 6)
        t << "G" << juce::String(53 + m.coordSystem) << " ";
    else
        t << "G59 P" << juce::String(m.coordSystem) << " ";
    pick(m.blendMode, {"G64 ", "G61 "});
    pick(m.distanceMode, {"G90 ", "G91 "});
    pick(m.arcCentreMode, {"G90.1 ", "G91.1 "});
    pick(m.distanceModeABC, {"G90.2 ", "G91.2 "});
    pick(m.feedMode, {"G94 ", "G93 ", "G95 "});
    pick(m.spindleMode, {"G97 ", "G96 "});
    pick(m.cycleReturnMode, {"G99 ", "G98 "});
    return t;
}

juce::String ActiveMCodesText(const Interpreter::InterpCls& interp)
{
    const Interpreter::ModalStateCls& m = interp.state.modal;
    juce::String t;
    const ShownSwitches shown = SwitchesShown(interp);
    const int spindle = shown.spindle;
    if (spindle == 1)
        t << "M03 ";
    else if (spindle == 2)
        t << "M04 ";
    else if (spindle == 0)
        t << "M05 ";
    const int mist = shown.mist;
    const int flood = shown.flood;
    if (mist == 0 && flood == 0)
        t << "M09 ";
    if (mist == 1)
        t << "M07 ";
    if (flood == 1)
        t << "M08 ";
    const int switches[7] = {m.feedOverrideEnabled, m.spindleOverrideEnabled, m.pauseEnabled, m.thcEnabled,
                             m.transEnabled,        m.warpEnabled,            m.customEnabled};
    static const char* const words[7] = {"M50 ", "M51 ", "M53 ", "M54 ", "M55 ", "M56 ", "M57 "};
    for (int i = 0; i < 7; ++i)
        if (switches[i] == 1)
            t << words[i];
    return t;
}

juce::String OtherCodesText(const Interpreter::InterpCls& interp)
{
    const Interpreter::ModalStateCls& m = interp.state.modal;
    juce::String t;
    if (m.feedMode == 1)
        t << "Finv ";
    else if (m.feedMode == 0)
        t << "F" << juce::String(interp.ToProgramUnits(m.feedPerMinute), 1);
    else if (m.feedMode == 2)
        t << "F" << juce::String(interp.ToProgramUnits(m.feedPerRev), 1);
    t << " S" << PlainNumber(SwitchesShown(interp).rpm);
    if (m.currentTool >= 0)
        t << " T" << juce::String(m.currentTool);
    return t;
}

Comp_ValueGCodes::Comp_ValueGCodes() { SetName("Active G-Codes:"); }
void Comp_ValueGCodes::Refresh() { RefreshCodes(*this, &ActiveGCodesText); }

Comp_ValueMCodes::Comp_ValueMCodes() { SetName("Active M-Codes:"); }
void Comp_ValueMCodes::Refresh() { RefreshCodes(*this, &ActiveMCodesText); }

Comp_ValueOtherCodes::Comp_ValueOtherCodes() { SetName("Other Codes:"); }
void Comp_ValueOtherCodes::Refresh() { RefreshCodes(*this, &OtherCodesText); }
