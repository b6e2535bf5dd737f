#pragma once
// The program panel as far as the system parameters read it: the simulated
// position of the selected line and the selected row. The listing itself is
// added with the panels; until then this is an empty component whose values
// are set by whoever owns the selection.

#include "core/Position9.h"
#include "ui/panels/Comp_MDI.h"

#include <string>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Comp_GCode : public juce::Component
{
public:
    Comp_GCode();
    ~Comp_GCode() override;
    Comp_GCode(const Comp_GCode&) = delete;
    Comp_GCode& operator=(const Comp_GCode&) = delete;

    // The panel's simulated position of the selected line (axes unset where
    // the simulation gave none).
    Position9 GetSimPosition() const { return simPosition; }
    // The first selected row, or -1 when nothing is selected.
    int GetSelectedLine() const { return selectedLine; }
    // The manual-data-input line.
    Comp_MDI* GetMDI() { return &mdi; }
    // Gives the input line the keyboard focus.
    virtual void FocusMDI() {}

    // Set by the listing when the selection or its simulation changes.
    void SetSelection(int row, const Position9& position)
    {
        selectedLine = row;
        simPosition = position;
    }

    // Refreshes the listing after a change of the preview (1 after a reset,
    // an error or an abort, 0 after a finished pass). Headless it records
    // the flags it was given.
    virtual void UpdateContent(int flag) { contentUpdates.push_back(flag); }
    // Selects the program row on the message thread without moving the
    // simulation. Headless it records the lines it was given.
    virtual void SelectRowNoSimUpdateASync(int line) { asyncSelections.push_back(line); }
    const std::vector<int>& GetContentUpdates() const { return contentUpdates; }
    const std::vector<int>& GetAsyncSelections() const { return asyncSelections; }


    // ---- 3D view seam
    // Selects a program line (0-based) as a click in the listing would,
    // with the simulation of the line; the NoSimUpdate form leaves the
    // simulated position alone. Both are recorded for tests.
    virtual void SelectLine(int line);
    virtual void SelectLineNoSimUpdate(int line);
    // Shows or hides the 3D view's simulation markers at a position.
    virtual void SetSimPosition(bool shown, const Position9& position);
    // Calls recorded: "SelectLine N", "SelectLineNoSimUpdate N", "SetSimPosition 0|1".
    const std::vector<std::string>& GetRecordedCalls() const { return recordedCalls; }
    void ClearRecordedCalls() { recordedCalls.clear(); }

protected:
    std::vector<int> contentUpdates;
    std::vector<int> asyncSelections;
    std::vector<std::string> recordedCalls;
    // ---- end of the 3D view seam

    Position9 simPosition;
    int selectedLine = -1;

private:
    Comp_MDI mdi;
};

// The program panel; null until the main window creates it, and headless.
extern Comp_GCode* gCompGCode;
