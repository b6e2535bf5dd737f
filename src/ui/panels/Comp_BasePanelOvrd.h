#pragma once
// The feed and spindle panels of the state tab's "Speed" page, as far as the
// override commands use them: each has a collapsible row of five override
// controls (percentage text, bar slider, three buttons) that starts shown.
// The panels' values and painting come with the display panels; until then
// the row's controls are empty components. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class Comp_BasePanelOvrd : public juce::Component
{
public:
    explicit Comp_BasePanelOvrd(const juce::String& name);
    ~Comp_BasePanelOvrd() override;

    // Whether the override row is shown.
    bool IsOverrideShown() const { return overrideShown; }
    // Stores the flag, shows or hides the five override controls to match and
    // lays this panel and its parent out again.
    void ShowOverride(bool show);

    // The five controls of the override row.
    juce::Component& GetOverrideControl(int index) { return *controls[static_cast<size_t>(index)]; }
    // The panel's height for its state: the base row, plus the override row when shown.
    int GetPreferredHeight() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr int kBaseRowHeight = 40;
    static constexpr int kOverrideRowHeight = 30;

private:
    std::array<std::unique_ptr<juce::Component>, 5> controls;
    bool overrideShown = true;
};

class Comp_FeedPanel : public Comp_BasePanelOvrd
{
public:
    Comp_FeedPanel() : Comp_BasePanelOvrd("Feed") {}
};

class Comp_SpindlePanel : public Comp_BasePanelOvrd
{
public:
    Comp_SpindlePanel() : Comp_BasePanelOvrd("Spindle") {}
};

// The "Speed" page: the feed panel above the spindle panel, each as high as
// its state asks.
class Comp_StateSpeed : public juce::Component
{
public:
    Comp_StateSpeed();
    ~Comp_StateSpeed() override;

    Comp_FeedPanel& GetFeedPanel() { return feed; }
    Comp_SpindlePanel& GetSpindlePanel() { return spindle; }

    void resized() override;

private:
    Comp_FeedPanel feed;
    Comp_SpindlePanel spindle;
};
