#pragma once
// The option dialog of the DXF and HP-GL imports. It edits one
// ImportCADOptions record in place: every change of a row writes its field
// at once, so the record is complete at every moment; "OK" closes the
// enclosing MyDocumentWindow with 2, "Cancel" with 1 (outside such a window
// the buttons do nothing). The opener decides what the result means.
//
// Three columns: units, scale, placement, loops, speeds and outputs; the
// mode (3D/2D) with the axis choice, the heights and the holding tabs; and
// the outputs switched at the four moments of a cut (bottom/top, off/on).
// The dialog keeps the rows' enabled states to the record's mode, axis
// choice and switches (see the .cpp). Its texts are shown as written.
//
// Every row carries its field's name as component id (the mode row "Mode",
// the axis row "Plane", the extents boxes "Extents1".."Extents5").
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

struct ImportCADOptions;

class Form_DlgCAD : public juce::Component, public MyBaseComp::Listener, public juce::Button::Listener
{
public:
    // The "Extents" row: five boxes at the corners and the centre of a
    // square; box k (1..5) stands for Extents k, no ticked box for 0.
    class MyExtentsComponent : public MyBaseComp, public juce::Component
    {
    public:
        MyExtentsComponent();
        ~MyExtentsComponent() override;
        // Box k is boxes[k - 1].
        MyRadioButton boxes[5];
    };

    // A null record opens on a record of creation values of the dialog's own.
    explicit Form_DlgCAD(ImportCADOptions* options);
    ~Form_DlgCAD() override;

    ImportCADOptions* GetOptions() const { return options; }
    juce::Button& GetOkButton() { return okButton; }
    juce::Button& GetCancelButton() { return cancelButton; }

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;

private:
    void BuildFirstColumn(int& bottom);
    void BuildSecondColumn(int& bottom);
    void BuildThirdColumn(int& bottom);
    void Show(juce::Component& c);
    void ModeChanged(int index, bool ticked);
    void AxisChanged(int index, bool ticked);
    void ShowAxisBoxes();
    void ApplySafeHeightRule();
    void EnableModeRows();

    std::unique_ptr<ImportCADOptions> ownRecord;   // only when opened without one
    ImportCADOptions* options;

    MyLabel heading;
    MySeparatorH topSeparator, bottomSeparator;
    MySeparatorV leftDivider, rightDivider;
    MySeparatorH groupSeparators[8];

    // First column.
    MyRadioButton unitsMM, unitsInch;
    MySlider scale;
    MyExtentsComponent extents;
    MySlider loops;
    MyRadioButton interpolate;
    MySlider feedSpeed, plungeSpeed;
    MyRadioButton toolChange;
    MyRadioButton useSpindle;
    MySlider spindleSpeed;
    MyRadioButton useFlood, useMist;

    // Second column.
    MyLabel modeHeading;
    MyRadioButton mode;     // "3D" 0, "2D" 1
    MyRadioButton axes;     // "UVW" 0, "ZXY" 1, "YZX" 2
    MyLabel heightHeading;
    MyRadioButton safeHeightEnabled;
    MySlider safeHeight, startHeight, stepDown, cutHeight;
    MyLabel tabsHeading;
    MyRadioButton tabEnabled;
    MySlider tabDistance, tabSize;
    MyRadioButton tangKnife;

    // Third column: four groups of Spindle, Flood, Mist, Delay and Pause.
    struct Group
    {
        MyLabel heading;
        MyRadioButton spindle, flood, mist;
        MySlider delay;
        MyRadioButton pause;
    };
    Group groups[4];

    MyRadioButton scriptEnabled;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
};
