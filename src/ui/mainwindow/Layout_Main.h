#pragma once
// The main layout, the content of the main form's first tab: four toolbars
// around a working area that a draggable divider splits into the left
// column (position and state panels, jog pad, jog panel) and the right
// column, split again into the 3D view and the program panel. The divider
// positions live in displayBar1 (width of the left column) and displayBar2
// (width of the program panel) and are written back on every layout pass.
// Pane visibility starts hidden; the main window applies the panel settings.
// Message thread only.

#include "ui/mainwindow/PanelManager.h"
#include "ui/mainwindow/Toolbar.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Comp_PositionTab;
class Comp_StateTab;
class Comp_Jog;
class Comp_JogPanel;

class Layout_MainLeft : public juce::Component
{
public:
    Layout_MainLeft();
    ~Layout_MainLeft() override;

    Comp_PositionTab& GetPositionTab() { return *positionTab; }
    Comp_StateTab& GetStateTab() { return *stateTab; }
    Comp_Jog& GetJog() { return *jog; }
    Comp_JogPanel& GetJogPanel() { return *jogPanel; }

    // Rebuilds the jog pad when its cross flags changed and lays the pages
    // and the column out again.
    void ApplyDisplaySettings();

    void mouseDown(const juce::MouseEvent& e) override;
    void resized() override;

private:
    std::unique_ptr<Comp_PositionTab> positionTab;
    std::unique_ptr<Comp_StateTab> stateTab;
    std::unique_ptr<Comp_Jog> jog;
    std::unique_ptr<Comp_JogPanel> jogPanel;
};

// Shown in place of the 3D view while none is given: an opaque area in the
// 3D background colour.
class View3DPlaceholder : public juce::Component
{
public:
    View3DPlaceholder();
    void paint(juce::Graphics& g) override;
};

class Layout_MainRight : public juce::Component, private juce::Timer
{
public:
    // The 3D view (not owned) is placed in the first pane; without one the
    // column shows its own placeholder. The program panel is gCompGCode.
    explicit Layout_MainRight(juce::Component* view3D = nullptr);
    ~Layout_MainRight() override;

    PanelManager& GetPanelManager() { return manager; }
    // The component in the 3D view's pane (the given view or the placeholder).
    juce::Component& GetView3D() { return *view3D; }
    // Puts the view (not owned) in the first pane; null shows the placeholder.
    void SetView3D(juce::Component* view);
    void Relayout() { resized(); }
    // Stores the position in displayBar2 and sets the bar again (thickness 3,
    // anchor 1: the program panel's width).
    void SetBarPosition(int position);

    // True until the 3D view has been given its final bounds after the last
    // resize or repaint of the column.
    static bool IsView3DPending();
    // True while the placement of the 3D view is timed: only while one waits.
    bool IsPlacementTimed() const { return isTimerRunning(); }

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    PanelManager manager{0};
    PanelManagerBar bar{manager};
    View3DPlaceholder placeholder;
    juce::Component* view3D = nullptr;
};

class Layout_Main : public juce::Component, public juce::Button::Listener
{
public:
    Layout_Main();
    ~Layout_Main() override;

    int GetToolbarCount() const { return 4; }
    // 0 top, 1 left, 2 bottom, 3 right (also when not shown); null otherwise.
    juce::Toolbar* GetToolbar(int index);
    MyToolbarItemFactory* GetFactory(int index);
    PanelManager& GetPanelManager() { return manager; }
    PanelManagerBar& GetBar() { return bar; }
    Layout_MainLeft& GetLeftColumn() { return left; }
    Layout_MainRight& GetRightColumn() { return right; }
    void Relayout() { resized(); }
    // Stores the position in displayBar1 and sets the main bar again.
    void SetBar1Position(int position);
    void SetBar2Position(int position) { right.SetBarPosition(position); }

    // Every button takes the enabled and ticked states of its command.
    void UpdateToolbarButtons();

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;

private:
    void FillToolbars();

    juce::Colour background;
    juce::Toolbar topBar;
    MyToolbarItemFactoryTop topFactory{this};
    juce::Toolbar leftBar;
    MyToolbarItemFactoryLeft leftFactory{this};
    juce::Toolbar bottomBar;
    MyToolbarItemFactoryBottom bottomFactory{this};
    juce::Toolbar rightBar;
    MyToolbarItemFactoryRight rightFactory{this};
    PanelManager manager{0};
    PanelManagerBar bar{manager};
    Layout_MainLeft left;
    Layout_MainRight right;
    juce::Component* lastStateButton = nullptr;
};
