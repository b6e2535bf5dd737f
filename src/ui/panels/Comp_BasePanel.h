#pragma once
// A display panel row: an icon button at the left, a large right-aligned
// number (the panel's value) and an optional position marker along the
// bottom edge. The owner learns of value changes, button clicks, clicks and
// double clicks through a PanelListener, hands the panel its values in
// display units and registers it for the refresh, which makes colours the
// owner did not set follow the colour set. Message thread only.

#include "ui/panels/Comp_Base.h"

#include <limits>

class Comp_BasePanel : public Comp_Base, public juce::Button::Listener
{
public:
    class PanelListener
    {
    public:
        virtual ~PanelListener() = default;
        virtual void PanelValueChanged(Comp_BasePanel*) {}
        virtual void PanelButtonClicked(Comp_BasePanel*) {}
        virtual void PanelClicked(Comp_BasePanel*) {}
        virtual void PanelDoubleClicked(Comp_BasePanel*) {}
    };

    Comp_BasePanel();
    ~Comp_BasePanel() override;

    // Recolours the icon; a colour other than the text role no longer follows
    // the colour set.
    virtual void SetButtonColour(juce::Colour colour);
    // Recolours the value; the same rule.
    virtual void SetTextColour(juce::Colour colour);
    juce::Colour GetButtonColour() const { return buttonColour; }
    juce::Colour GetTextColour() const { return textColour; }
    bool ButtonColourFollowsTheme() const { return buttonFollowsTheme; }
    bool TextColourFollowsTheme() const { return textFollowsTheme; }

    // A new value (a NaN always counts as new) is stored, told to the
    // listener and, unless the label is being edited, shown: "---" when it is
    // not finite, else with the panel's decimals. An equal value does nothing.
    void SetValue(double v);
    double GetValue() const { return value; }
    // Shows the stored value again with n decimals (the listener is not told).
    void SetDecimals(int n);
    int GetDecimals() const { return decimals; }

    // The icon button's image: the icon (not owned: icon table data) at
    // size x size pixels, scaled, in the colour.
    void SetButtonImage(int size, const void* iconData, int iconDataSize, float scale, juce::Colour colour);

    void SetListener(PanelListener* l) { listener = l; }

    // The marker: plain stores; none of them repaints.
    void SetMarkerValue(double v) { markerValue = v; }
    void SetMarkerMin(double v) { markerMin = v; }
    void SetMarkerMax(double v) { markerMax = v; }
    void ShowMarker(bool show) { markerShown = show; }
    double GetMarkerValue() const { return markerValue; }
    double GetMarkerMin() const { return markerMin; }
    double GetMarkerMax() const { return markerMax; }
    bool IsMarkerShown() const { return markerShown; }
    // Where the marker is drawn in a panel of that width, or an empty
    // rectangle when none is drawn.
    juce::Rectangle<float> GetMarkerArea() const;

    Comp_DrawableButton& GetButton() { return button; }
    juce::Label& GetValueLabel() { return valueLabel; }

    void Refresh() override;
    int GetHeight() override { return 44; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void buttonClicked(juce::Button* b) override;

protected:
    void ShowValueText();
    // The panel's gradient, highlight line and frame in the current colour set.
    static void PaintBackground(juce::Graphics& g, int width, int height);
    static void ApplyLabelColour(juce::Label& label, juce::Colour colour);
    PanelListener* GetListener() const { return listener; }

private:
    PanelListener* listener = nullptr;
    juce::Colour buttonColour;
    bool buttonFollowsTheme = true;
    juce::Colour textColour;
    bool textFollowsTheme = true;
    int decimals = 3;
    double value = std::numeric_limits<double>::quiet_NaN();
    double markerValue = std::numeric_limits<double>::quiet_NaN();
    double markerMin = 0.0;
    double markerMax = 0.0;
    Comp_DrawableButton button;
    juce::Label valueLabel;
    bool markerShown = false;
    int buttonSize = 38;
    float iconScale = 1.0f;
    const void* iconData = nullptr;
    int iconDataSize = 0;
    juce::Image background;         // the painted background, kept
    juce::uint32 backgroundKey = 0; // of the colours it was painted in
};
