#pragma once
// The common base of the display panels of the left column and of the value
// and text leaves of the state pages, and the panels' icon button.
//
// A Comp_Base is a component and a display (UIState): its owner registers it
// with gUIStateManager, whose refresh tick then calls Refresh. The base holds
// three fonts the subclasses share: a large and a medium one in the panels'
// embedded bold typeface, and a small plain one. Message thread only.

#include "ui/panels/UIState.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The panels' embedded bold typeface (one instance for the program); the
// default sans-serif typeface when the embedded data cannot be read.
juce::Typeface::Ptr GetPanelTypeface();
// That typeface at the height, widened by 1.05 as the panels show it.
juce::Font MakePanelFont(float height);

class Comp_Base : public juce::Component, public UIState
{
public:
    Comp_Base();
    ~Comp_Base() override;

    void Refresh() override {}
    // The preferred height: the large font's height, whole pixels, plus 2.
    virtual int GetHeight();

    juce::Font& GetLargeFont() { return largeFont; }
    juce::Font& GetMediumFont() { return mediumFont; }
    juce::Font& GetSmallFont() { return smallFont; }

protected:
    juce::Font largeFont;    // embedded typeface, 36 pixels
    juce::Font mediumFont;   // embedded typeface, 30 pixels
    juce::Font smallFont;    // default sans-serif, 16 pixels
};

// An icon button whose image is drawn at its own size on the normal button
// background.
class Comp_DrawableButton : public juce::DrawableButton
{
public:
    Comp_DrawableButton();

    // Gives the button three size x size images of the icon (the serialised
    // outline of an icon table entry) in the colour: plain when normal,
    // highlighted under the mouse, highlighted and framed when pressed.
    // Without icon data the images are empty.
    void SetIcon(int size, const void* iconData, int iconDataSize, float scale, juce::Colour colour);
    // The button's background takes the panel colour (role 8) of the current
    // colour set, so that an icon in the text colour stands out in every set.
    void FollowColourSet();
};
