/*
 * Sets up and places the rows of the import dialogs, working on components the caller passes in
 * and keeping no state. A row is set up before it is placed, because Place trims the boxes
 * SetUpBox has added. TruncatedInt turns slider values into integers, and CloseWindow ends the
 * dialog.
 */
#include "ui/dialogs/ImportDialogParts.h"

#include <cmath>
#include <limits>

#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

namespace ImportDialogParts
{
namespace
{
// A little smaller than a label's usual 15 pixels: the labels of the rows
// that start near a column's left edge then stay clear of its divider.
juce::Font RowLabelFont()
{
    return juce::Font(14.0f, juce::Font::plain);
}
} // namespace

void SetUpHeading(MyLabel& label, const juce::String& text)
{
    label.SetText(text);
    label.setComponentID("Heading");
    label.setFont(juce::Font(20.0f, juce::Font::bold));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setColour(juce::Label::textColourId, GetUIColour(12).withAlpha(0.9f));
}

void SetUpGroupHeading(MyLabel& label, const juce::String& text)
{
    label.SetText(text);
    label.setFont(juce::Font(16.0f, juce::Font::plain));
}

void SetUpSlider(MySlider& slider, const char* id, const juce::String& label, double minimum, double maximum,
                 double interval, double step, double dragRange, double defaultValue, double value,
                 MyBaseComp::Listener* listener)
{
    slider.setComponentID(id);
    slider.SetLabelText(label);
    slider.GetLabel()->setFont(RowLabelFont());
    // The range precedes the value held to it, and the listener comes last: filling a new row then
    // cannot report a value cut to the range and overwrite the record's field.
    slider.SetRange(minimum, maximum, interval, step, dragRange, defaultValue);
    slider.SetValue(value);
    slider.SetListener(listener);
}

void SetUpBox(MyRadioButton& row, const char* id, const juce::String& label, const juce::String& text, bool ticked,
              int width, MyBaseComp::Listener* listener)
{
    row.setComponentID(id);
    row.SetLabelText(label);
    row.GetLabel()->setFont(RowLabelFont());
    row.AddButton(text, ticked, false, width);
    row.SetListener(listener);
}

void Place(juce::Component& row, int x, int y, int width, int right, int height)
{
    // With x 300, width 250 and right 500 the row gets 200 pixels; a right edge left of x gives 0.
    // The loop below needs this new width: a box at 120 that is 100 wide shrinks to 80.
    row.setBounds(x, y, juce::jmax(0, juce::jmin(width, right - x)), height);
    // A box row's boxes were made as wide as asked: they end with the row.
    for (auto* child : row.getChildren())
        if (child->getRight() > row.getWidth())
            child->setSize(juce::jmax(0, row.getWidth() - child->getX()), child->getHeight());
}

int32_t TruncatedInt(double value)
{
    // A NaN fails both comparisons below and would reach the cast, where converting it is
    // undefined.
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // Both limits are exact as doubles, so the cast sees only values that fit: 3e9 gives
    // 2147483647, -2.7 gives -2.
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

void CloseWindow(juce::Component& dialog, int result)
{
    if (auto* window = dialog.findParentComponentOfClass<MyDocumentWindow>())
        window->CloseWithResult(result);
}
} // namespace ImportDialogParts
