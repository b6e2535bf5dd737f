#pragma once
// A splitter of two panes and a divider bar in one rectangle. The owner keeps
// the divider position (in a setting) and lays the record out again on every
// layout pass. Either pane may be hidden; the other then takes the whole
// rectangle.
//
// Orientation 0 places the panes side by side (first left), 1 stacks them
// (first above). The anchor says what the position measures: 0 the first
// pane's extent, 1 the second pane's extent. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class PanelManager
{
public:
    explicit PanelManager(int orientation);

    void SetFirst(juce::Component* component, int minimum);
    void SetSecond(juce::Component* component, int minimum);
    void SetBar(juce::Component* component, int thickness, int position, int anchor);

    // Places panes and bar in area. Both visible: the position is clamped to
    // the minimums (half the area when they do not both fit); the stored
    // position keeps its value.
    void Layout(juce::Rectangle<int> area);

    int GetOrientation() const { return orientation; }
    // The stored position, as set (not clamped).
    int GetPosition() const { return position; }
    // The bar rectangle's x (orientation 0) or y (orientation 1).
    int GetBarStart() const { return orientation == 0 ? barRect.getX() : barRect.getY(); }
    // Sets the position from a bar start, so that the bar follows the mouse.
    void SetBarFromMouse(int coordinate);

    // Store the flag and show or hide the pane's component; the bar is shown
    // only while both panes are.
    void SetFirstVisible(bool visible);
    void SetSecondVisible(bool visible);
    bool IsFirstVisible() const { return firstVisible; }
    bool IsSecondVisible() const { return secondVisible; }

    juce::Rectangle<int> GetArea() const { return area; }
    juce::Rectangle<int> GetFirstRect() const { return firstRect; }
    juce::Rectangle<int> GetSecondRect() const { return secondRect; }
    juce::Rectangle<int> GetBarRect() const { return barRect; }

private:
    void UpdateBarVisibility();

    int orientation = 0;
    juce::Rectangle<int> area;
    juce::Component* first = nullptr;
    int firstMinimum = 0;
    bool firstVisible = false;
    juce::Rectangle<int> firstRect;
    juce::Component* second = nullptr;
    int secondMinimum = 0;
    bool secondVisible = false;
    juce::Rectangle<int> secondRect;
    juce::Component* bar = nullptr;
    int thickness = 0;
    int position = 0;
    int anchor = 0;
    juce::Rectangle<int> barRect;
};

// The divider the operator drags: moves its PanelManager's bar and lets its
// parent lay everything out again.
class PanelManagerBar : public juce::Component
{
public:
    explicit PanelManagerBar(PanelManager& manager);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

private:
    PanelManager& manager;
    int orientation = 0;
    int dragStart = 0;
};
