#pragma once
// A display panel with a second, collapsible row for an override factor:
// the percentage, a bar slider and three buttons (10 % down, 10 % up, back
// to 100 %). The owner learns of a new factor through a PanelOvrdListener.
// The feed and spindle panels of the state tab's "Speed" page derive from
// it. Message thread only.

#include "ui/panels/Comp_BasePanel.h"

class Comp_BasePanelOvrd : public Comp_BasePanel, public juce::Slider::Listener
{
public:
    class PanelOvrdListener
    {
    public:
        virtual ~PanelOvrdListener() = default;
        virtual void PanelOvrdChanged(Comp_BasePanelOvrd*) {}
    };

    explicit Comp_BasePanelOvrd(const juce::String& name = juce::String());
    ~Comp_BasePanelOvrd() override;

    // A new factor (1.0 = 100 %) is stored and told to the listener (which
    // may change it again); the percentage and the slider show it.
    void SetOverride(double factor);
    double GetOverride() const { return factor; }
    // The slider's range, as factors.
    void SetOverrideRange(double minFactor, double maxFactor);

    // Shows or hides the override row and lays the column out again.
    void SetExpanded(bool expanded);
    bool IsExpanded() const { return expanded; }

    void SetOvrdListener(PanelOvrdListener* l) { ovrdListener = l; }

    // The row's controls: 0 the percentage, 1 the slider, 2 minus, 3 plus, 4 reset.
    juce::Component& GetOverrideControl(int index);
    juce::Label& GetOverrideLabel() { return overrideLabel; }
    juce::Slider& GetSlider() { return slider; }
    Comp_DrawableButton& GetMinusButton() { return minusButton; }
    Comp_DrawableButton& GetPlusButton() { return plusButton; }
    Comp_DrawableButton& GetResetButton() { return resetButton; }

    int GetHeight() override { return expanded ? 44 + 33 : 44; }
    void Refresh() override;
    void SetTextColour(juce::Colour colour) override;

    void resized() override;
    void buttonClicked(juce::Button* b) override;
    void sliderValueChanged(juce::Slider* s) override;
    void sliderDragEnded(juce::Slider* s) override;

private:
    void SetRowIcons();
    void ShowFactor();

    PanelOvrdListener* ovrdListener = nullptr;
    bool expanded = true;
    double factor = 1.0;
    juce::Label overrideLabel;
    Comp_DrawableButton minusButton;
    Comp_DrawableButton plusButton;
    Comp_DrawableButton resetButton;
    juce::Slider slider;
};
