#pragma once
// The "Speed" page of the state tab: the feed and spindle panels with their
// override rows, then the active G-codes, M-codes and other codes (each
// shown as the display settings say).
//
// The feed panel shows the path speed per minute and carries
// speedFeedOverride, the spindle panel shows the spindle speed
// (displaySpindleRPM picks which) and carries speedSpindleOverride; both
// follow an override changed elsewhere at the next tick, and a changed
// spindle override sends the spindle speed again so that a running spindle
// follows at once. The overrides are written with relaxed atomic stores:
// the planners read them on the engine's thread. Message thread only.

#include "ui/panels/Comp_BasePanelOvrd.h"
#include "ui/panels/Comp_ValueRows.h"

#include <memory>
#include <vector>

class Comp_FeedPanel : public Comp_BasePanelOvrd, public Comp_BasePanelOvrd::PanelOvrdListener
{
public:
    Comp_FeedPanel();
    void Refresh() override;
    void PanelOvrdChanged(Comp_BasePanelOvrd* panel) override;
};

class Comp_SpindlePanel : public Comp_BasePanelOvrd, public Comp_BasePanelOvrd::PanelOvrdListener
{
public:
    Comp_SpindlePanel();
    void Refresh() override;
    void PanelOvrdChanged(Comp_BasePanelOvrd* panel) override;
};

// Rows of a state page: a row, or null for a gap of 15 pixels. The page
// registers each row for the refresh and unregisters it when it goes.
class Comp_StateRows
{
public:
    virtual ~Comp_StateRows();
    int GetEntryCount() const { return static_cast<int>(rows.size()); }
    // The row of entry i; null for a gap or an index out of range.
    Comp_Base* GetEntry(int i) const;

protected:
    // Adds the row (visible, registered) to the page; null adds a gap.
    void AddEntry(juce::Component& page, std::unique_ptr<Comp_Base> row);
    // Sum of the rows' heights (only visible rows when asked), 15 per gap.
    int RowsHeight(bool visibleOnly) const;
    // Top-down slices of the area: 15 pixels per gap, each row as high as
    // it asks or as is left.
    void LayOut(juce::Rectangle<int> area, bool visibleOnly);

    std::vector<std::unique_ptr<Comp_Base>> rows;
};

class Comp_StateSpeed : public juce::Component, public Comp_StateRows
{
public:
    Comp_StateSpeed();
    ~Comp_StateSpeed() override;

    Comp_FeedPanel& GetFeedPanel() { return *feed; }
    Comp_SpindlePanel& GetSpindlePanel() { return *spindle; }
    Comp_ValueGCodes& GetGCodesRow() { return *gcodes; }
    Comp_ValueMCodes& GetMCodesRow() { return *mcodes; }
    Comp_ValueOtherCodes& GetOtherCodesRow() { return *othercodes; }
    // The visible rows' heights.
    int GetPageHeight() const { return RowsHeight(true); }

    void resized() override;

private:
    void ApplyVisibility();

    Comp_FeedPanel* feed = nullptr;
    Comp_SpindlePanel* spindle = nullptr;
    Comp_ValueGCodes* gcodes = nullptr;
    Comp_ValueMCodes* mcodes = nullptr;
    Comp_ValueOtherCodes* othercodes = nullptr;
};
