/*
 * Draws a tray icon once at construction and turns a click on it into a quit command. The click
 * only starts a timer; its tick opens the menu, whose answer arrives later in a static callback
 * that needs no live icon.
 */
#include "ui/mainwindow/TrayIconComponent.h"

#include "app/Command.h"
#include "ui/mainwindow/IconData.h"
#include "ui/toolkit/ButtonImages.h"

namespace
{
// Must not be 0, which JUCE returns for a dismissed menu.
const int kExitItem = 1;
const int kFileExit = 152;

void FillFitted(juce::Graphics& g, const juce::Path& outline, juce::Rectangle<float> area, juce::Colour colour)
{
    const float h = outline.getBounds().getHeight();
    juce::Path flipped(outline);
    flipped.applyTransform(juce::AffineTransform::scale(1.0f, -1.0f).translated(0.0f, -h / 2.0f));
    // The fit keeps proportions, so the longer side of the outline fills the area.
    const juce::AffineTransform fit =
        juce::RectanglePlacement(juce::RectanglePlacement::centred).getTransformToFit(flipped.getBounds(), area);
    g.setColour(colour);
    g.fillPath(flipped, fit);
}
} // namespace

TrayIconComponent::TrayIconComponent()
{
    setName("Brevantic Tray Icon");
    const juce::Image image = CreateTrayImage();
    setIconImage(image, image);
    setIconTooltip("Brevantic");
}

TrayIconComponent::~TrayIconComponent()
{
    stopTimer();
}

juce::Image TrayIconComponent::CreateTrayImage()
{
    // Cleared to transparent, so a failed load yields a blank icon.
    juce::Image image(juce::Image::ARGB, 16, 16, true);
    juce::Path outline;
    if (!LoadButtonOutline(IconData::Brevantic_Application_Brevantic, IconData::Brevantic_Application_BrevanticSize,
                           outline) ||
        outline.isEmpty())
        return image;
    juce::Graphics g(image);
    // Both squares centre on (8, 8); this one spans -4 to 20, so the image clips what overhangs.
    FillFitted(g, outline, {-4.0f, -4.0f, 24.0f, 24.0f}, juce::Colour(0xFF34312F));
    FillFitted(g, outline, {-2.0f, -2.0f, 20.0f, 20.0f}, juce::Colour(0xFFAAA7D9));
    return image;
}

void TrayIconComponent::mouseDown(const juce::MouseEvent&)
{
    startTimer(50);
}

void TrayIconComponent::timerCallback()
{
    // JUCE timers repeat; without this a menu would open every 50 ms.
    stopTimer();
    juce::PopupMenu menu;
    menu.addItem(kExitItem, "Exit", true, false);
    menu.showMenuAsync(juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent(&MenuResult, this));
}

void TrayIconComponent::MenuResult(int result, TrayIconComponent*)
{
    if (result != kExitItem)
        return;
    if (Command* command = gCommand)
        command->Execute(kFileExit, nullptr, 0);
}
