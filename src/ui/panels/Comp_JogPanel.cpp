#include "ui/panels/Comp_JogPanel.h"

#include "app/Command.h"
#include "core/Position9.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"
#include "ui/toolkit/IconData.h"
#include "ui/toolkit/WindowKinds.h"

#include <algorithm>
#include <cmath>

namespace
{
const WindowKind kJogPad("jog pad");

constexpr int kSetJogSpeedId = 1196;
// The range of the setting jogSpeed, in millimetres per second.
constexpr double kMinJogSpeed = 0.01;
constexpr double kMaxJogSpeed = 1000000.0;

double UnitsFactor() { return gSettings.units == 1 ? Position9::kInchToMM : 1.0; }

int EditorDecimals() { return std::max(0, gSettings.displayNumberOfDecimals - 1); }

template <typename T>
void Prune(std::vector<juce::Component::SafePointer<T>>& list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& p) { return p.getComponent() == nullptr; }),
               list.end());
}

template <typename T>
int CountOpen(const std::vector<juce::Component::SafePointer<T>>& list)
{
    int n = 0;
    for (const auto& p : list)
        n += p.getComponent() != nullptr ? 1 : 0;
    return n;
}
} // namespace

Comp_JogPanel::Comp_JogPanel()
{
    setName("JogPanel");
    SetButtonImage(42, IconData::Brevantic_Panel_Jog, IconData::Brevantic_Panel_JogSize, 1.0f, GetTextColour());
    SetDecimals(EditorDecimals());
    SetValue(0.0);
    SetListener(this);
    gUIStateManager.Register(this);
}

Comp_JogPanel::~Comp_JogPanel()
{
    gUIStateManager.Unregister(this);
    // Pop-ups still open must not report to a panel that is gone.
    for (auto& p : pads)
        if (Comp_Jog* pad = p.getComponent())
            pad->removeChangeListener(this);
    for (auto& e : editors)
        if (Comp_Panel_Editor* editor = e.getComponent())
            editor->removeChangeListener(this);
}

Comp_JogPanel::Speed Comp_JogPanel::SpeedFromEntry(double entry)
{
    double v = entry / 60.0 * UnitsFactor();
    if (std::fabs(v) < 200000.0)
        v = std::trunc(v * 10000.0) / 10000.0;
    // The cut (and the division) may take an entry at the range's end a
    // hair past it.
    if (!(v >= kMinJogSpeed))
        v = kMinJogSpeed;
    else if (v > kMaxJogSpeed)
        v = kMaxJogSpeed;
    Speed r;
    r.v = v;
    r.s = v * 60.0;
    return r;
}

NumberFieldLimits Comp_JogPanel::EntryLimits()
{
    // The machine's top speed caps the range as the set-jog-speed command
    // caps the speed; 0 caps nothing, and a cap at or below the range's
    // start is left to the command.
    double top = kMaxJogSpeed;
    if (gSettings.motionMaxSpeed > kMinJogSpeed)
        top = std::min(top, gSettings.motionMaxSpeed);
    NumberFieldLimits limits;
    limits.minimum = kMinJogSpeed * 60.0 / UnitsFactor();
    limits.maximum = top * 60.0 / UnitsFactor();
    limits.decimals = EditorDecimals();
    return limits;
}

int Comp_JogPanel::GetOpenPadCount() const { return CountOpen(pads); }

int Comp_JogPanel::GetOpenEditorCount() const { return CountOpen(editors); }

void Comp_JogPanel::Refresh()
{
    Comp_BasePanel::Refresh();
    SetValue(gSettings.jogSpeed * 60.0 / UnitsFactor());
}

void Comp_JogPanel::PanelButtonClicked(Comp_BasePanel*)
{
    if (MotionEngine* e = gMotionEngine)
        if (e->GetJogDir(nullptr) != 0)
            e->Jog(0, 0.0);
    if (gSettings.displayJogPanel != 0)
        return;
    auto pad = std::make_unique<Comp_Jog>();
    pad->setName("Jog");
    pad->addChangeListener(this);
    pad->setSize(500, 120);
    Prune(pads);
    pads.emplace_back(pad.get());
    Comp_Jog* shown = pad.get();
    juce::CallOutBox& box = juce::CallOutBox::launchAsynchronously(std::move(pad), getScreenBounds(), nullptr);
    kJogPad.Mark(box);
    shown->ListenForStopKey(box);
}

void Comp_JogPanel::PanelDoubleClicked(Comp_BasePanel*)
{
    auto editor =
        std::make_unique<Comp_Panel_Editor>(-1, kSetJogSpeedId, juce::String(GetValue(), EditorDecimals()));
    editor->SetLimits(EntryLimits());
    editor->addChangeListener(this);
    Prune(editors);
    editors.emplace_back(editor.get());
    kPanelEditorWindow.Mark(juce::CallOutBox::launchAsynchronously(std::move(editor), getScreenBounds(), nullptr));
}

void Comp_JogPanel::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    auto* editor = dynamic_cast<Comp_Panel_Editor*>(source);
    if (editor == nullptr)
        return;
    double entry = 0.0;
    const NumberFieldLimits limits = EntryLimits();
    // The editor refuses entries outside the range; an editor made without
    // those limits sets no speed for them either.
    if (editor->GetCommandId() == kSetJogSpeedId && editor->ReadValue(entry) && entry >= limits.minimum &&
        entry <= limits.maximum)
    {
        const Speed speed = SpeedFromEntry(entry);
        SetValue(speed.s / UnitsFactor());
        double v = speed.v;
        if (Command* c = gCommand)
            c->Execute(kSetJogSpeedId, &v, 0);
    }
    editor->Close();
}
