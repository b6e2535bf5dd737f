#pragma once
// The left column's panels, as far as the main layout places them: the
// position tab with its four pages "Work", "Machine", "Motors" and "GCode"
// (one row per axis showing where the machine is), the state tab (pages
// "Speed", "IO" and the user's pages), the jog pad and the jog panel
// (Comp_Jog.h, Comp_JogPanel.h).
//
// Position rows refresh themselves on the display refresh tick: they copy
// the machine and motor positions of gMachineState under a tried lock of
// the state and the interpreter's offsets under a tried lock of its
// sharedLock, and keep their last copy while either is busy, so the message
// thread never waits behind the controller or the interpreter. Message
// thread only.

#include "core/Position9.h"
#include "ui/panels/Comp_BasePanel.h"
#include "ui/panels/Comp_Jog.h"
#include "ui/panels/Comp_JogPanel.h"
#include "ui/panels/Comp_Panel_Editor.h"
#include "ui/panels/Comp_StateTab.h"
#include "ui/panels/Comp_TabViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// One row of a position page: the position of one axis in one frame.
// Modes: 1 work, 2 machine, 3 motors, 4 G-code (the program panel's
// simulated position); any other mode shows 0.
class Comp_PositionPanel : public Comp_BasePanel, public juce::ChangeListener
{
public:
    Comp_PositionPanel(int axis, int mode);
    ~Comp_PositionPanel() override;

    int GetAxis() const { return axis; }
    int GetMode() const { return mode; }
    // The row the page layout gave it; -1 while not shown.
    int GetRow() const { return row; }
    void SetRow(int r) { row = r; }

    // The "To Value" command of the mode (926 work, 905 machine), 0 for none.
    int GetValueCommand() const;
    // Opens the value editor for the command in a call-out box beside the
    // row; the double click asks the command to be enabled first.
    void OpenEditor(int commandId);
    // The row's right-button menu, built from the command table.
    juce::PopupMenu BuildMenu() const;
    // What a chosen menu entry does (0: dismissed, nothing).
    void MenuResult(int result);
    // The editors this row opened that are still open.
    int GetOpenEditorCount() const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void Refresh() override;
    void SetButtonColour(juce::Colour colour) override;
    void SetTextColour(juce::Colour colour) override;
    void buttonClicked(juce::Button* b) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    // Copies the positions the mode shows; keeps the last copy while a lock is busy.
    void CopyPositions();
    void SetMarker(bool shown, double value, double minimum, double maximum);

    int axis = 0;
    int mode = 0;
    int row = -1;
    Position9 machine;   // the last copies (unset: NaN)
    Position9 motors;
    Position9 work;
    std::vector<juce::Component::SafePointer<Comp_Panel_Editor>> editors;
};

// One page: the nine rows of one mode, laid out by displayNumberOfPosRows
// and displayAxisOrder (an entry outside 0 to 8 leaves a gap).
class Comp_PositionPanels : public juce::Component
{
public:
    explicit Comp_PositionPanels(int mode);
    ~Comp_PositionPanels() override;

    int GetMode() const { return mode; }
    Comp_PositionPanel& GetRow(int axis) { return *rows[static_cast<size_t>(axis)]; }

    void resized() override;

private:
    int mode = 0;
    std::array<std::unique_ptr<Comp_PositionPanel>, 9> rows;
};

// The tabbed component with the four position pages.
class Comp_PositionTab : public juce::TabbedComponent
{
public:
    Comp_PositionTab();
    ~Comp_PositionTab() override;

    Comp_PositionPanels& GetWorkPage() { return workPage; }
    Comp_PositionPanels& GetMachinePage() { return machinePage; }
    Comp_PositionPanels& GetMotorsPage() { return motorsPage; }
    Comp_PositionPanels& GetGCodePage() { return gcodePage; }
    // The pages in tab order, for the layout.
    int GetPageCount() const { return 4; }
    juce::Component* GetPage(int index);
    Comp_TabViewport& GetViewport(int index) { return *viewports[static_cast<size_t>(index)]; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void currentTabChanged(int newIndex, const juce::String& name) override;

private:
    juce::Colour lastRole0;
    Comp_PositionPanels workPage{1};
    Comp_PositionPanels machinePage{2};
    Comp_PositionPanels motorsPage{3};
    Comp_PositionPanels gcodePage{4};
    std::array<std::unique_ptr<Comp_TabViewport>, 4> viewports;
};
