/*
 * Turns the display settings into pixel bounds for the toolbars, columns and dividers, and passes
 * toolbar clicks on to gCommand. A size change runs from Layout_Main::resized() through its
 * PanelManager to the two columns; the main layout and the right column each write their divider
 * position back to gSettings afterwards. The 3D view gets its final bounds later, from a 100 ms
 * timer that resizing restarts, as does repainting while a placement waits. That wait is held in
 * view3DPending, one flag for the whole program rather than one per column.
 */
#include "ui/mainwindow/Layout_Main.h"

#include "app/Command.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/ModalFront.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_PositionTab.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/UIColours.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr int kBarThickness = 3;

// The 3D view's final bounds are still to be set.
std::atomic<bool> view3DPending{true};

// A click on an empty area gives the keyboard focus back to the window, so
// that shortcut keys and keyboard jogging work again.
void FocusWindow(juce::Component& c)
{
    // JUCE expects a component to be showing when it grabs the focus, so a layout that is hidden
    // or not yet in a window is left alone.
    if (juce::Component* top = c.getTopLevelComponent())
        if (top->isShowing())
            top->grabKeyboardFocus();
}
} // namespace

// ---- left column

Layout_MainLeft::Layout_MainLeft()
    : positionTab(std::make_unique<Comp_PositionTab>()), stateTab(std::make_unique<Comp_StateTab>()),
      jog(std::make_unique<Comp_Jog>()), jogPanel(std::make_unique<Comp_JogPanel>())
{
    addAndMakeVisible(*positionTab);
    addAndMakeVisible(*stateTab);
    addAndMakeVisible(*jogPanel);
    // Starts hidden, unlike the other three: resized() shows it when displayJogPanel is set.
    addChildComponent(*jog);
}

// Defined here because the unique_ptr members need the complete panel types, which the header only
// forward-declares.
Layout_MainLeft::~Layout_MainLeft() = default;

void Layout_MainLeft::ApplyDisplaySettings()
{
    // The pad is rebuilt only while it is shown. Cross flags changed while it is hidden still
    // differ from the pad's own when it is next switched on, so the rebuild happens then.
    if (gSettings.displayJogPanel != 0 && (jog->GetCrossXY() != (gSettings.displayJogCrossXY != 0) ||
                                           jog->GetCrossUV() != (gSettings.displayJogCrossUV != 0)))
        jog->Rebuild();
    // The pages are laid out by hand because JUCE calls resized() only when a size changes, and a
    // changed setting can leave a page's size as it was.
    for (int i = 0; i < positionTab->GetPageCount(); ++i)
        positionTab->GetPage(i)->resized();
    for (int i = 0; i < stateTab->GetPageCount(); ++i)
        stateTab->GetPage(i)->resized();
    resized();
}

void Layout_MainLeft::mouseDown(const juce::MouseEvent&) { FocusWindow(*this); }

// Stacks the panels from the top. In a column 800 high with 4 rows and the jog pad, the top pixel
// leaves 799, the position tab takes 44 * 4 + 33 = 209 and the gap 3. The state tab gets 587 - 47
// - 120 = 420, the pad 120 and, after one more pixel, the jog panel 44. The 220 kept back from the
// position tab covers the gap, the pad and the 47 below it, and leaves the state tab 50.
void Layout_MainLeft::resized()
{
    auto r = getLocalBounds();
    r.removeFromTop(std::min(1, r.getHeight()));
    r.removeFromLeft(std::min(1, r.getWidth()));
    const int rows = std::clamp(gSettings.displayNumberOfPosRows, 1, 9);
    // A column too low for the rest leaves the position tab no height; the
    // strips below then start at the column's top, never above it.
    const int tab = std::max(0, std::min(44 * rows + 33, r.getHeight() - 220));
    positionTab->setBounds(r.removeFromTop(tab));
    r.removeFromTop(std::min(3, r.getHeight()));
    const bool pad = gSettings.displayJogPanel != 0;
    const int j = pad ? 120 : 0;
    jog->setVisible(pad);
    stateTab->setBounds(r.removeFromTop(std::max(0, std::min(r.getHeight() - 47 - j, r.getHeight()))));
    if (pad)
        jog->setBounds(r.removeFromTop(std::min(120, r.getHeight())));
    r.removeFromTop(std::min(1, r.getHeight()));
    // Undoes the one pixel taken from the left, then cuts 18 from the right: a column 300 wide
    // gives a jog panel from x 0 with width 282.
    r.setLeft(r.getX() - 1);
    r.setWidth(r.getWidth() <= 17 ? 0 : r.getWidth() - 18);
    jogPanel->setBounds(r.removeFromTop(std::min(44, r.getHeight())));
}

// ---- 3D view placeholder

View3DPlaceholder::View3DPlaceholder() { setOpaque(true); }

// The component is declared opaque, so it must cover its whole area: any alpha in the stored
// colour is overridden.
void View3DPlaceholder::paint(juce::Graphics& g) { g.fillAll(juce::Colour(gSettings.color3DBack).withAlpha(1.0f)); }

// ---- right column

Layout_MainRight::Layout_MainRight(juce::Component* view)
{
    // From here on view3D is never null, so the other methods use it without a test. The program
    // panel, in contrast, can be null.
    view3D = view != nullptr ? view : &placeholder;
    manager.SetFirst(view3D, 50);
    manager.SetSecond(gCompGCode, 50);
    manager.SetBar(&bar, kBarThickness, gSettings.displayBar2, 1);
    addAndMakeVisible(*view3D);
    if (gCompGCode != nullptr)
        addAndMakeVisible(*gCompGCode);
    addAndMakeVisible(bar);
}

Layout_MainRight::~Layout_MainRight()
{
    stopTimer();
    // The panels are not owned: they outlive the column.
    removeAllChildren();
}

// Swaps the component but keeps the pane's visibility, which is read before the swap and set again
// on the new view. The view is added without being made visible, so that a hidden pane stays
// hidden.
void Layout_MainRight::SetView3D(juce::Component* view)
{
    juce::Component* next = view != nullptr ? view : &placeholder;
    if (next == view3D)
        return;
    const bool visible = manager.IsFirstVisible();
    removeChildComponent(view3D);
    view3D = next;
    manager.SetFirst(view3D, 50);
    addChildComponent(*view3D);
    manager.SetFirstVisible(visible);
    resized();
}

void Layout_MainRight::SetBarPosition(int position)
{
    gSettings.displayBar2 = position;
    manager.SetBar(&bar, kBarThickness, position, 1);
}

bool Layout_MainRight::IsView3DPending() { return view3DPending.load(); }

void Layout_MainRight::mouseDown(const juce::MouseEvent&) { FocusWindow(*this); }

void Layout_MainRight::paint(juce::Graphics&)
{
    // A repaint postpones the placement of a resize; with none waiting there
    // is nothing to time.
    if (view3DPending)
        startTimer(100);
}

void Layout_MainRight::resized()
{
    // The view is not given its final bounds here. Each further resize, as in dragging the
    // divider, starts the 100 ms again, so the placement happens once, after the last one.
    stopTimer();
    manager.Layout(getLocalBounds());
    gSettings.displayBar2 = manager.GetPosition();
    repaint();
    view3DPending = true;
    startTimer(100);
}

void Layout_MainRight::timerCallback()
{
    // The 3D view ends one pixel inside its pane at the top and bottom once
    // the column has settled.
    if (view3DPending && manager.IsFirstVisible())
    {
        // With the program panel hidden the view takes the manager's whole area. A pane at y 0
        // with height 400 gives y 1 and height 398; heights below 2 give 0.
        const auto r = manager.IsSecondVisible() ? manager.GetFirstRect() : manager.GetArea();
        view3D->setBounds(r.getX(), r.getY() + 1, std::max(0, r.getWidth()), std::max(0, r.getHeight() - 2));
    }
    // Cleared even when the pane is hidden and nothing was placed; otherwise IsView3DPending()
    // would stay true and every repaint would start the timer again.
    view3DPending = false;
    stopTimer();
}

// ---- main layout

Layout_Main::Layout_Main()
{
    background = GetUIColour(0);
    topBar.setVertical(false);
    leftBar.setVertical(true);
    bottomBar.setVertical(false);
    rightBar.setVertical(true);
    for (juce::Toolbar* t : {&topBar, &leftBar, &bottomBar, &rightBar})
        t->setStyle(juce::Toolbar::iconsOnly);
    FillToolbars();
    addAndMakeVisible(topBar);
    addAndMakeVisible(leftBar);
    if (bottomFactory.GetItemCount() > 0)
        addAndMakeVisible(bottomBar);
    if (rightFactory.GetItemCount() > 0)
        addAndMakeVisible(rightBar);

    manager.SetFirst(&left, 250);
    manager.SetSecond(&right, 100);
    manager.SetBar(&bar, kBarThickness, gSettings.displayBar1, 0);
    addAndMakeVisible(left);
    addAndMakeVisible(right);
    addAndMakeVisible(bar);
    // Nothing is placed until the panel settings are applied.
    manager.SetFirstVisible(false);
    manager.SetSecondVisible(false);
    right.GetPanelManager().SetFirstVisible(false);
    right.GetPanelManager().SetSecondVisible(false);
}

Layout_Main::~Layout_Main() = default;

juce::Toolbar* Layout_Main::GetToolbar(int index)
{
    switch (index)
    {
    case 0: return &topBar;
    case 1: return &leftBar;
    case 2: return &bottomBar;
    case 3: return &rightBar;
    default: return nullptr;
    }
}

MyToolbarItemFactory* Layout_Main::GetFactory(int index)
{
    switch (index)
    {
    case 0: return &topFactory;
    case 1: return &leftFactory;
    case 2: return &bottomFactory;
    case 3: return &rightFactory;
    default: return nullptr;
    }
}

void Layout_Main::FillToolbars()
{
    // addDefaultItems() deletes a bar's old buttons before adding new ones, so the remembered
    // pointer must go first: a new button at the same address would pass for the old one and show
    // no hint.
    lastStateButton = nullptr;
    topBar.addDefaultItems(topFactory);
    leftBar.addDefaultItems(leftFactory);
    if (bottomFactory.GetItemCount() > 0)
        bottomBar.addDefaultItems(bottomFactory);
    if (rightFactory.GetItemCount() > 0)
        rightBar.addDefaultItems(rightFactory);
    // The new buttons do not yet have the state of their commands.
    UpdateToolbarButtons();
}

// Writing displayBar1 alone would not reach the manager, and the next resized() would overwrite it
// with the manager's position.
void Layout_Main::SetBar1Position(int position)
{
    gSettings.displayBar1 = position;
    manager.SetBar(&bar, kBarThickness, position, 0);
}

void Layout_Main::UpdateToolbarButtons()
{
    if (gCommand == nullptr)
        return;
    for (juce::Toolbar* t : {&topBar, &leftBar, &bottomBar, &rightBar})
        for (int i = 0; i < t->getNumItems(); ++i)
        {
            juce::ToolbarItemComponent* item = t->getItemComponent(i);
            // The top four bits of the item id are not part of the command id: 0x10000005 stands
            // for command 5. buttonClicked() masks the same way.
            const CommandItem* command = gCommand->GetItem(t->getItemId(i) & 0x0FFFFFFF);
            if (item == nullptr || command == nullptr)
                continue;
            item->setEnabled(command->enabled.load());
            // With a notification JUCE would treat the change as a click, and buttonClicked()
            // would execute the command.
            item->setToggleState(command->ticked.load(), juce::dontSendNotification);
        }
}

void Layout_Main::mouseDown(const juce::MouseEvent&) { FocusWindow(*this); }

void Layout_Main::paint(juce::Graphics&)
{
    // A changed colour set re-renders every button in the new colours.
    const juce::Colour now = GetUIColour(0);
    if (now != background)
    {
        // Stored before the refill, so that the next paint finds the colours equal and does not
        // build the buttons again.
        background = now;
        FillToolbars();
    }
}

void Layout_Main::resized()
{
    const int t = std::max(0, gSettings.displayToolbarSize);
    auto r = getLocalBounds();
    // The area reaches one pixel below the component. At 1000 x 700 with four bars of 32, the
    // working area is 936 wide and 701 - 64 = 637 high, and the bottom bar's last pixel row falls
    // outside.
    r.setHeight(std::max(0, r.getHeight() + 1));
    topBar.setBounds(r.removeFromTop(std::min(t, r.getHeight())));
    // The same test as in the constructor: a bar without items is never shown and must take no
    // space here.
    if (bottomFactory.GetItemCount() > 0)
        bottomBar.setBounds(r.removeFromBottom(std::min(t, r.getHeight())));
    leftBar.setBounds(r.removeFromLeft(std::min(t, r.getWidth())));
    if (rightFactory.GetItemCount() > 0)
        rightBar.setBounds(r.removeFromRight(std::min(t, r.getWidth())));
    manager.Layout(r);
    gSettings.displayBar1 = manager.GetPosition();
}

void Layout_Main::buttonClicked(juce::Button* button)
{
    auto* toolbarButton = dynamic_cast<juce::ToolbarButton*>(button);
    if (toolbarButton == nullptr)
        return;
    const int id = toolbarButton->getItemId() & 0x0FFFFFFF;
    if (id != 0 && gCommand != nullptr)
        gCommand->Execute(id, nullptr, 0);
    // A stop control used through a modal box: the click brought the main
    // window forward; the box comes back in front of it, with the keyboard.
    if (StopControls::IsControl(toolbarButton))
        ModalWindowsToFront();
}

void Layout_Main::buttonStateChanged(juce::Button* button)
{
    if (dynamic_cast<juce::ToolbarButton*>(button) == nullptr)
        return;
    // Only a button other than the last one that changed state shows a hint, so pressing and
    // releasing the button under the pointer does not bring it up again.
    if (gSettings.displayHint != 0 && button->getState() == juce::Button::buttonOver && button != lastStateButton &&
        gMainForm != nullptr && gMainForm->GetComponent() != nullptr)
    {
        // ShowHint() takes coordinates relative to the form. A 32 x 32 button at screen (110, 240)
        // in a form at (100, 200) gives (42, 56), the middle of its right edge.
        const auto b = button->getScreenBounds();
        const auto f = gMainForm->GetComponent()->getScreenPosition();
        gMainForm->ShowHint(button->getButtonText().toStdString(), b.getX() - f.x + b.getWidth(),
                            b.getY() - f.y + b.getHeight() / 2, juce::BubbleComponent::right);
    }
    lastStateButton = button;
}
