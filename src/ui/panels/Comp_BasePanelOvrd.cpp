/*
 * Adds the override row to a panel and keeps its percentage, slider and stored factor in step. The
 * controls work in percent and the factor is a hundredth of that. The buttons move the slider
 * first, which applies its limits, and then pass its value to SetOverride; a drag does so only
 * when it ends. SetOverride stores a changed factor, tells the listener and shows the result
 * without slider notifications, so nothing loops back.
 */
#include "ui/panels/Comp_BasePanelOvrd.h"

#include "ui/toolkit/IconData.h"

#include <algorithm>

Comp_BasePanelOvrd::Comp_BasePanelOvrd(const juce::String& name)
{
    setName(name);
    overrideLabel.setFont(mediumFont);
    overrideLabel.setJustificationType(juce::Justification::centredRight);
    overrideLabel.setEditable(false, false, false);
    overrideLabel.addMouseListener(this, false);
    ApplyLabelColour(overrideLabel, GetTextColour());
    slider.setSliderStyle(juce::Slider::LinearBar);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange(1.0, 250.0, 0.1);
    slider.setValue(100.0, juce::dontSendNotification);
    slider.addListener(this);
    for (juce::Button* b : {&minusButton, &plusButton, &resetButton})
        b->addListener(this);
    // During construction this virtual call reaches this class's version, which colours the whole
    // row and draws the three icons. The colour is the one already in use, so the panel goes on
    // following the colour set.
    SetTextColour(GetTextColour());
    ShowFactor();
    for (juce::Component* c : {static_cast<juce::Component*>(&overrideLabel), static_cast<juce::Component*>(&slider),
                               static_cast<juce::Component*>(&minusButton),
                               static_cast<juce::Component*>(&plusButton),
                               static_cast<juce::Component*>(&resetButton)})
        addAndMakeVisible(c);
}

Comp_BasePanelOvrd::~Comp_BasePanelOvrd()
{
    overrideLabel.removeMouseListener(this);
    slider.removeListener(this);
    for (juce::Button* b : {&minusButton, &plusButton, &resetButton})
        b->removeListener(this);
}

juce::Component& Comp_BasePanelOvrd::GetOverrideControl(int index)
{
    switch (index)
    {
    case 0: return overrideLabel;
    case 1: return slider;
    case 2: return minusButton;
    case 3: return plusButton;
    default: return resetButton;
    }
}

void Comp_BasePanelOvrd::SetRowIcons()
{
    const juce::Colour c = GetTextColour();
    minusButton.SetIcon(28, IconData::Brevantic_Panel_Decrease, IconData::Brevantic_Panel_DecreaseSize, 0.7f, c);
    plusButton.SetIcon(28, IconData::Brevantic_Panel_Increase, IconData::Brevantic_Panel_IncreaseSize, 0.7f, c);
    resetButton.SetIcon(28, IconData::Brevantic_Panel_Reset, IconData::Brevantic_Panel_ResetSize, 0.7f, c);
}

void Comp_BasePanelOvrd::SetTextColour(juce::Colour colour)
{
    Comp_BasePanel::SetTextColour(colour);
    ApplyLabelColour(overrideLabel, colour);
    slider.setColour(juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::textBoxHighlightColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::thumbColourId, colour);
    slider.setColour(juce::Slider::trackColourId, colour);
    slider.setColour(juce::Slider::textBoxTextColourId, colour);
    SetRowIcons();
}

void Comp_BasePanelOvrd::Refresh()
{
    // The base calls the virtual SetTextColour when the text role has changed, and that recolours
    // the row as well; only the button backgrounds are left to do here.
    Comp_BasePanel::Refresh();
    for (Comp_DrawableButton* b : {&minusButton, &plusButton, &resetButton})
        b->FollowColourSet();
}

void Comp_BasePanelOvrd::ShowFactor()
{
    overrideLabel.setText(juce::String(factor * 100.0, 1) + "%", juce::dontSendNotification);
    // The slider keeps to its range, so for a factor outside it the bar stops at the limit while
    // the percentage shows the factor itself.
    slider.setValue(factor * 100.0, juce::dontSendNotification);
}

void Comp_BasePanelOvrd::SetOverride(double f)
{
    if (f == factor)
        return;
    // Stored before the listener is told, and shown after it, so a factor corrected in the
    // callback is the one on screen. The equality test above ends such a nested call once the
    // factor no longer changes.
    factor = f;
    if (ovrdListener != nullptr)
        ovrdListener->PanelOvrdChanged(this);
    ShowFactor();
}

void Comp_BasePanelOvrd::SetOverrideRange(double minFactor, double maxFactor)
{
    // Only the slider's limits change; the stored factor stays and the listener is not told.
    slider.setRange(minFactor * 100.0, maxFactor * 100.0, 0.1);
}

void Comp_BasePanelOvrd::SetExpanded(bool e)
{
    expanded = e;
    for (int i = 0; i < 5; ++i)
        GetOverrideControl(i).setVisible(expanded);
    // GetHeight depends on the expanded state, so the parent has to place its rows anew. Without a
    // parent there is nothing to lay out yet.
    if (juce::Component* parent = getParentComponent())
    {
        parent->resized();
        // The column that holds the tab that holds the page.
        juce::Component* c = parent;
        // Climbs three levels above the parent; a shorter chain ends in null and is skipped.
        for (int level = 1; level < 4 && c != nullptr; ++level)
            c = c->getParentComponent();
        if (c != nullptr)
            c->resized();
    }
}

void Comp_BasePanelOvrd::resized()
{
    Comp_BasePanel::resized();
    if (!expanded)
        return;
    const int w = getWidth();
    const int h = getHeight();
    // The second row starts below the base panel's 44 pixels.
    const int y0 = std::min(h, 44);
    overrideLabel.setBounds(0, y0 + 2, w, 30);
    resetButton.setBounds(6, y0, 28, 28);
    minusButton.setBounds(37, y0, 28, 28);
    plusButton.setBounds(w < 234 ? 63 : w - 170, y0, 28, 28);
    // The slider fills the space between minus and plus: at width 300 it runs from 68 to 130,
    // where plus begins. Below 251 there is no useful room and it gets an empty area.
    if (w >= 251)
        slider.setBounds(68, y0 + std::min(h - y0, 4), w - 238, 20);
    else
        slider.setBounds(0, 0, 0, 0);
}

void Comp_BasePanelOvrd::buttonClicked(juce::Button* b)
{
    // The icon button folds the row here and the base handler is not called, so PanelButtonClicked
    // is not sent for it.
    if (b == &GetButton())
    {
        SetExpanded(!IsExpanded());
        return;
    }
    // The slider limits each step. With the initial range of 1 to 250, minus at 10 stops at 1, and
    // plus at the minimum goes to 10, not 11, so further steps stay on whole tens.
    if (b == &minusButton)
        slider.setValue(slider.getValue() - 10.0, juce::dontSendNotification);
    else if (b == &plusButton)
        slider.setValue(slider.getValue() == slider.getMinimum() ? 10.0 : slider.getValue() + 10.0,
                        juce::dontSendNotification);
    else if (b == &resetButton)
        slider.setValue(100.0, juce::dontSendNotification);
    else
        return;
    SetOverride(slider.getValue() / 100.0);
}

void Comp_BasePanelOvrd::sliderValueChanged(juce::Slider* s)
{
    // While dragging only the text follows; the factor changes in sliderDragEnded.
    if (s == &slider)
        overrideLabel.setText(juce::String(slider.getValue(), 1) + "%", juce::dontSendNotification);
}

void Comp_BasePanelOvrd::sliderDragEnded(juce::Slider* s)
{
    if (s == &slider)
        SetOverride(slider.getValue() / 100.0);
}
