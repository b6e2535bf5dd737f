#pragma once
// The main form's top toolbar as a machinist uses it: a button found by its
// command, clicked with the X server's pointer, and its ticked frame counted
// in the pixels the X server shows.

#include "GuiTestSupport.h"
#include "XGrab.h"

#include "ui/mainwindow/Layout_Main.h"

#include <string>

namespace ToolbarPointer
{

// The highlight a ticked toolbar button is framed in.
inline const juce::Colour kTickedFrame(0xFFFFA500);

// The top toolbar's button of the command; null when it has none.
inline juce::ToolbarButton* Button(Layout_Main* layout, int id)
{
    juce::Toolbar* bar = layout != nullptr ? layout->GetToolbar(0) : nullptr;
    if (bar == nullptr)
        return nullptr;
    for (int i = 0; i < bar->getNumItems(); ++i)
        if ((bar->getItemId(i) & 0x0FFFFFFF) == id)
            return dynamic_cast<juce::ToolbarButton*>(bar->getItemComponent(i));
    return nullptr;
}

// The pointer moved to the screen point, and a click there when click is set,
// through the X server.
inline ::testing::AssertionResult PointerAt(juce::Point<int> at, bool click)
{
#ifdef BREV_XDOTOOL
    std::vector<std::string> command{BREV_XDOTOOL, "mousemove", std::to_string(at.x), std::to_string(at.y)};
    if (click)
        command.insert(command.end(), {"click", "1"});
    return GuiTest::RunTool(command);
#else
    (void) at;
    (void) click;
    return ::testing::AssertionFailure() << "no xdotool";
#endif
}

// A click of the pointer at the middle of the component, through the X server.
inline ::testing::AssertionResult PointerClick(juce::Component& c)
{
    return PointerAt(c.getScreenBounds().getCentre(), true);
}

// Pixels of the ticked frame in the button as the X server shows it.
inline int FramePixels(juce::Component& c)
{
    c.repaint();
    GuiTest::Settle();
    return GuiTest::CountNear(GuiTest::GrabComponent(c), kTickedFrame, 24);
}

} // namespace ToolbarPointer
