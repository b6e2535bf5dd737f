/*
 * Divides one rectangle between two panes and a bar, and turns a drag of the bar into a new stored
 * position. PanelManagerBar hands the wanted bar start to SetBarFromMouse and then calls its
 * parent's resized(), which has to call Layout before anything moves. The components are held as
 * plain pointers and not deleted here, so they must outlive their use.
 */
#include "ui/mainwindow/PanelManager.h"

#include <algorithm>

namespace
{
// The rectangle with x/width and y/height swapped: the layout is written
// for side-by-side panes and applied to stacked ones through this.
juce::Rectangle<int> Swap(juce::Rectangle<int> r, bool swap)
{
    // Swapping twice gives the rectangle back, so one function leads into the side-by-side form
    // and out again: (10, 20, 300, 200) becomes (20, 10, 200, 300).
    return swap ? juce::Rectangle<int>(r.getY(), r.getX(), r.getHeight(), r.getWidth()) : r;
}
} // namespace

PanelManager::PanelManager(int orientationIn) : orientation(orientationIn) {}

void PanelManager::SetFirst(juce::Component* component, int minimum)
{
    first = component;
    firstMinimum = minimum;
}

void PanelManager::SetSecond(juce::Component* component, int minimum)
{
    second = component;
    secondMinimum = minimum;
}

void PanelManager::SetBar(juce::Component* component, int thicknessIn, int positionIn, int anchorIn)
{
    bar = component;
    thickness = thicknessIn;
    position = positionIn;
    anchor = anchorIn;
    UpdateBarVisibility();
}

void PanelManager::Layout(juce::Rectangle<int> areaIn)
{
    area = areaIn;
    if (!firstVisible)
    {
        // The component's own visibility is asked here, not secondVisible. The first pane's and
        // the bar's rectangles keep their last values.
        if (second != nullptr && second->isVisible())
        {
            secondRect = area;
            second->setBounds(area);
        }
        return;
    }
    if (!secondVisible)
    {
        firstRect = area;
        if (first != nullptr)
            first->setBounds(area);
        return;
    }

    const bool swap = orientation != 0;
    const juce::Rectangle<int> a = Swap(area, swap);
    // With anchor 0, width 500 and minimums 100 and 150, a position of 450 becomes 350. At width
    // 200 the upper limit is 50, below the first minimum, so p becomes 100.
    int p = std::min(std::max(position, firstMinimum), a.getWidth() - secondMinimum);
    if (firstMinimum > p)
        p = a.getWidth() / 2;
    const int firstWidth = anchor == 0 ? p : a.getWidth() - p - thickness;
    const juce::Rectangle<int> f(a.getX(), a.getY(), firstWidth, a.getHeight());
    const juce::Rectangle<int> b(f.getRight(), a.getY(), thickness, a.getHeight());
    const juce::Rectangle<int> s(std::min(a.getRight(), b.getRight()), a.getY(), std::max(0, a.getRight() - b.getRight()),
                                 a.getHeight());
    firstRect = Swap(f, swap);
    barRect = Swap(b, swap);
    secondRect = Swap(s, swap);
    if (first != nullptr)
        first->setBounds(firstRect);
    if (bar != nullptr)
        bar->setBounds(barRect);
    if (second != nullptr)
        second->setBounds(secondRect);
}

// Reverses Layout's sum, using the area of the last Layout call. With anchor 1, an area from 0 to
// 500 and thickness 5, a bar start of 375 stores 120. The result is not clamped until the next
// layout.
void PanelManager::SetBarFromMouse(int coordinate)
{
    if (anchor == 0)
    {
        if (first != nullptr)
            position = coordinate - (orientation == 0 ? first->getX() : first->getY());
        else
            position = coordinate;
    }
    else if (orientation == 0)
        position = area.getX() + area.getWidth() - coordinate - thickness;
    else
        position = area.getY() + area.getHeight() - coordinate - thickness;
}

void PanelManager::SetFirstVisible(bool visible)
{
    firstVisible = visible;
    if (first != nullptr)
        first->setVisible(visible);
    UpdateBarVisibility();
}

void PanelManager::SetSecondVisible(bool visible)
{
    secondVisible = visible;
    if (second != nullptr)
        second->setVisible(visible);
    UpdateBarVisibility();
}

void PanelManager::UpdateBarVisibility()
{
    if (bar != nullptr)
        bar->setVisible(firstVisible && secondVisible);
}

PanelManagerBar::PanelManagerBar(PanelManager& managerIn) : manager(managerIn), orientation(managerIn.GetOrientation())
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(orientation == 0 ? juce::MouseCursor::LeftRightResizeCursor
                                    : juce::MouseCursor::UpDownResizeCursor);
}

void PanelManagerBar::paint(juce::Graphics& g)
{
    getLookAndFeel().drawStretchableLayoutResizerBar(g, getWidth(), getHeight(), true, isMouseOver(),
                                                     isMouseButtonDown());
}

void PanelManagerBar::mouseDown(const juce::MouseEvent&)
{
    dragStart = manager.GetBarStart();
}

void PanelManagerBar::mouseDrag(const juce::MouseEvent& e)
{
    // The distance counts from the mouse-down point, so it is added to the start saved there;
    // adding it to the moving bar would count it twice.
    const int distance = orientation == 0 ? e.getDistanceFromDragStartX() : e.getDistanceFromDragStartY();
    manager.SetBarFromMouse(dragStart + distance);
    if (auto* parent = getParentComponent())
        parent->resized();
}
