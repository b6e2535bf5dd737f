/*
 * Shows the feed and spindle speeds with their overrides, and supplies the row container that the
 * state pages share. On a refresh a panel copies its speed from the machine state and takes the
 * override from gSettings; a change made on the panel goes back through PanelOvrdChanged, and for
 * the spindle on to the controller commands. Comp_StateRows owns, registers, measures and stacks
 * the rows, and Comp_StateSpeed fills it with both panels and three rows of active codes.
 */
#include "ui/panels/Comp_StateSpeed.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "core/RelaxedAtomic.h"
#include "machinecmds/ControllerCommands.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/UIState.h"
#include "ui/toolkit/IconData.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
// The speed rows show one decimal fewer than the position rows.
int SpeedDecimals() { return std::max(0, gSettings.displayNumberOfDecimals - 1); }

// The decimals follow the settings at every refresh, as the colours do, so
// a change applies at the settings window's OK.
void FollowDecimals(Comp_BasePanel& panel)
{
    if (panel.GetDecimals() != SpeedDecimals())
        panel.SetDecimals(SpeedDecimals());
}

// Icon, decimals, expanded state and override of a new speed panel; the
// override listener comes last, so the stored override changes nothing.
void SetUpSpeedPanel(Comp_BasePanelOvrd& panel, const char* icon, int iconSize, double storedOverride)
{
    panel.SetButtonImage(38, icon, iconSize, 1.1f, panel.GetTextColour());
    panel.SetDecimals(SpeedDecimals());
    // The panel opens expanded when the override, rounded to whole percent, is not 100: 1.2
    // expands it, 1.004 does not.
    panel.SetExpanded(std::nearbyint(storedOverride * 100.0) != 100.0);
    panel.SetValue(0.0);
    panel.SetOverrideRange(0.01, 2.5);
    panel.SetOverride(storedOverride);
}

// Copies fields of the machine state under a tried lock of it; false while
// it is held (the panel keeps its number).
template <typename Read>
bool WithMachineState(Read read)
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return false;
    std::unique_lock<PiRecursiveMutex> hold(m->lock, std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    // The callback runs with the lock held, so it should only copy fields; the panels call
    // SetValue after the lock is released.
    read(*m);
    return true;
}
} // namespace

// ---- feed and spindle panels

Comp_FeedPanel::Comp_FeedPanel() : Comp_BasePanelOvrd("Feed")
{
    SetUpSpeedPanel(*this, IconData::Brevantic_Panel_Feed, IconData::Brevantic_Panel_FeedSize,
                    RelaxedLoad(gSettings.speedFeedOverride));
    SetOvrdListener(this);
}

void Comp_FeedPanel::Refresh()
{
    if (!PanelIsOnWindow(*this))
        return;
    Comp_BasePanelOvrd::Refresh();
    FollowDecimals(*this);
    double speed = 0.0;
    // The speed is scaled by 60 for display: 25.4 shows as 60 when units is 1 and as 1524
    // otherwise. While the state is locked the last number stays.
    if (WithMachineState([&](MachineState& m) { speed = m.speed; }))
        SetValue(gSettings.units == 1 ? speed * 60.0 / 25.4 : speed * 60.0);
    // The override does not depend on the machine state's lock, so it is updated even when the
    // speed could not be read.
    SetOverride(RelaxedLoad(gSettings.speedFeedOverride));
}

void Comp_FeedPanel::PanelOvrdChanged(Comp_BasePanelOvrd*)
{
    RelaxedStore(gSettings.speedFeedOverride, GetOverride());
}

Comp_SpindlePanel::Comp_SpindlePanel() : Comp_BasePanelOvrd("Spindle")
{
    SetUpSpeedPanel(*this, IconData::Brevantic_Panel_Spindlespeed, IconData::Brevantic_Panel_SpindlespeedSize,
                    RelaxedLoad(gSettings.speedSpindleOverride));
    SetOvrdListener(this);
}

void Comp_SpindlePanel::Refresh()
{
    if (!PanelIsOnWindow(*this))
        return;
    Comp_BasePanelOvrd::Refresh();
    FollowDecimals(*this);
    double shown = 0.0;
    if (WithMachineState([&](MachineState& m) {
            switch (gSettings.displaySpindleRPM)
            {
            case 1: shown = m.spindleIdxRpm; break;
            // This choice multiplies by the direction, so the shown number carries its sign.
            case 2: shown = m.spindleDir * m.spindleRpm; break;
            default: shown = m.spindleSpeed; break;
            }
        }))
        SetValue(shown);
    SetOverride(RelaxedLoad(gSettings.speedSpindleOverride));
}

void Comp_SpindlePanel::PanelOvrdChanged(Comp_BasePanelOvrd*)
{
    const double f = GetOverride();
    // A notification that brings no new value ends here, so no spindle command is sent for it.
    if (f == RelaxedLoad(gSettings.speedSpindleOverride))
        return;
    // The call below is not given the factor, so the new override has to be in the settings before
    // it.
    RelaxedStore(gSettings.speedSpindleOverride, f);
    if (Command* c = gCommand)
        SendSpindleSpeed(*c);
}

// ---- rows of a page

Comp_StateRows::~Comp_StateRows()
{
    // The rows leave the manager before they are deleted, or it would keep pointers to destroyed
    // rows. Null entries are gaps and were never registered.
    for (auto& r : rows)
        if (r != nullptr)
            gUIStateManager.Unregister(r.get());
    rows.clear();
}

Comp_Base* Comp_StateRows::GetEntry(int i) const
{
    return i >= 0 && i < GetEntryCount() ? rows[static_cast<size_t>(i)].get() : nullptr;
}

void Comp_StateRows::AddEntry(juce::Component& page, std::unique_ptr<Comp_Base> row)
{
    if (row != nullptr)
    {
        page.addAndMakeVisible(*row);
        gUIStateManager.Register(row.get());
    }
    // A null row is stored too: it stands for a gap and takes up an index of its own in GetEntry.
    rows.push_back(std::move(row));
}

int Comp_StateRows::RowsHeight(bool visibleOnly) const
{
    int h = 0;
    for (const auto& r : rows)
    {
        // The gap of 15 has to match the one in LayOut. Two rows of 44 with a gap between them
        // measure 103.
        if (r == nullptr)
            h += 15;
        else if (!visibleOnly || r->isVisible())
            h += r->GetHeight();
    }
    return h;
}

void Comp_StateRows::LayOut(juce::Rectangle<int> area, bool visibleOnly)
{
    for (auto& r : rows)
    {
        if (r == nullptr)
        {
            area.removeFromTop(std::min(15, area.getHeight()));
            continue;
        }
        if (visibleOnly && !r->isVisible())
            continue;
        // Once the area is used up, the remaining rows get height 0 instead of running past its
        // lower edge.
        r->setBounds(area.removeFromTop(std::min(r->GetHeight(), area.getHeight())));
    }
}

// ---- speed page

Comp_StateSpeed::Comp_StateSpeed() : juce::Component("Speed")
{
    auto f = std::make_unique<Comp_FeedPanel>();
    auto s = std::make_unique<Comp_SpindlePanel>();
    auto g = std::make_unique<Comp_ValueGCodes>();
    auto m = std::make_unique<Comp_ValueMCodes>();
    auto o = std::make_unique<Comp_ValueOtherCodes>();
    // The plain pointers are taken before the moves below empty the owners; the rows live as long
    // as the container does.
    feed = f.get();
    spindle = s.get();
    gcodes = g.get();
    mcodes = m.get();
    othercodes = o.get();
    AddEntry(*this, std::move(f));
    AddEntry(*this, std::move(s));
    AddEntry(*this, std::move(g));
    AddEntry(*this, std::move(m));
    AddEntry(*this, std::move(o));
    // This has to follow AddEntry, which makes each row visible.
    ApplyVisibility();
}

Comp_StateSpeed::~Comp_StateSpeed() = default;

void Comp_StateSpeed::ApplyVisibility()
{
    gcodes->setVisible(gSettings.displayStateGCodes != 0);
    mcodes->setVisible(gSettings.displayStateMCodes != 0);
    othercodes->setVisible(gSettings.displayStateOtherCodes != 0);
}

void Comp_StateSpeed::resized()
{
    // Reads the settings again at each resize, and must come before LayOut, which skips hidden
    // rows so that the ones below move up.
    ApplyVisibility();
    juce::Rectangle<int> area = getLocalBounds();
    area.removeFromLeft(std::min(2, area.getWidth()));
    area.setWidth(area.getWidth() <= 18 ? 0 : area.getWidth() - 18);
    LayOut(area, true);
}
