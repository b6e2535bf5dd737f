/*
 * Stacks a page's children in one column and gives the page the height they took, while the window
 * decides its width. The layout runs on each change of size and whenever a page asks for it after
 * showing or hiding rows. The unit helpers read the copy's unit at each call, so a changed unit
 * reaches a value already shown only when the page sets it again.
 */
#include "ui/settings/Form_SettingsBase.h"

#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/toolkit/UIColours.h"

#include <algorithm>

// The title and separator are added before any row of the derived page, so they lead the child
// order that resized walks.
Form_SettingsBase::Form_SettingsBase(Form_Settings& ownerWindow, const juce::String& title)
    : owner(ownerWindow), settings(&ownerWindow.GetSettings())
{
    titleLabel.setText(title, juce::dontSendNotification);
    titleLabel.setFont(juce::Font(20.0f, juce::Font::bold));
    titleLabel.setJustificationType(juce::Justification::centredLeft);
    titleLabel.setColour(juce::Label::textColourId, GetUIColour(12).withAlpha(0.9f));
    addAndMakeVisible(titleLabel);
    addAndMakeVisible(separator);
}

Form_SettingsBase::~Form_SettingsBase() = default;

juce::String Form_SettingsBase::GetUnitText() const
{
    return settings->units == 1 ? "in" : "mm";
}

// With units 1, 50.8 mm is shown as 2, and FromDisplayUnits turns 2 back into 50.8.
double Form_SettingsBase::ToDisplayUnits(double mm) const
{
    return settings->units == 1 ? mm / 25.4 : mm;
}

double Form_SettingsBase::FromDisplayUnits(double value) const
{
    return settings->units == 1 ? value * 25.4 : value;
}

void Form_SettingsBase::LimitText(juce::TextEditor& editor, int capacity)
{
    editor.setInputRestrictions(std::max(capacity - 1, 0));
}

void Form_SettingsBase::StoreText(wchar_t* array, int capacity, const juce::String& text)
{
    CopyToWide(array, capacity, capacity - 1, text);
}

juce::String Form_SettingsBase::ReadText(const wchar_t* array, int capacity)
{
    return WideToString(array, capacity);
}

void Form_SettingsBase::resized()
{
    const int w = getWidth();
    titleLabel.setBounds(kLabelColumn, 15, w - kLabelColumn - kRightMargin, 22);

    int y = kFirstRowY;
    int remaining = kMaxRowsHeight;
    // Every height and gap is held to what is left, so the rows end by the limit.
    auto take = [&](int h) {
        // With 8 pixels left, a row of 22 gets 8 and later rows get 0. A negative height counts as
        // 0.
        h = juce::jlimit(0, remaining, h);
        y += h;
        remaining -= h;
        return h;
    };

    // The unit labels are added below while the rows are walked.
    juce::Array<juce::Component*> children;
    for (int i = 0; i < getNumChildComponents(); ++i)
        children.add(getChildComponent(i));

    for (juce::Component* child : children)
    {
        auto* row = dynamic_cast<MyBaseComp*>(child);
        if (row == nullptr && dynamic_cast<juce::Label*>(child) != nullptr)
            continue;
        juce::Label* unit = row != nullptr ? row->GetUnitLabel() : nullptr;
        // The unit label is a child of the page, not of its row, so it would stay on screen unless
        // hidden along with the row.
        if (!child->isVisible())
        {
            if (unit != nullptr)
                unit->setVisible(false);
            continue;
        }
        if (row == nullptr)
        {
            // The top is saved first because take moves y, and the order in which arguments are
            // evaluated is not fixed.
            const int top = y;
            child->setBounds(child->getX(), top, child->getWidth(), take(child->getHeight()));
            take(kGap);
            continue;
        }

        if (row->width <= 0)
        {
            const int top = y;
            child->setBounds(kLabelColumn, top, w - kLabelColumn - kRightMargin, take(row->height));
            if (unit != nullptr)
                unit->setVisible(false);
        }
        else
        {
            if (row->GetVerticalOffset() > 0)
                take(row->GetVerticalOffset());
            else if (row->GetVerticalOffset() < 0)
            {
                // A negative offset moves the row up and gives the room back, so y plus remaining
                // stays 3015.
                y += row->GetVerticalOffset();
                remaining -= row->GetVerticalOffset();
            }
            const int x = kLabelColumn + row->GetIndent();
            const int top = y;
            const int h = take(row->height);
            if (unit->getParentComponent() != this)
                addChildComponent(unit);
            unit->setBounds(x + row->width - 4, top, kUnitLabelWidth, h);
            unit->setVisible(unit->getText().isNotEmpty());
            // On a page 583 wide, a row at x 150 is cut to at most 413.
            child->setBounds(x, top, std::min(row->width, std::max(w - kRightMargin - x, 0)), h);
        }
        take(dynamic_cast<MyLabel*>(child) != nullptr ? kLabelGap : kGap);
    }
    // A changed height calls resized once more; that pass reaches the same y, so the repetition
    // ends there.
    setSize(w, y);
}
