#pragma once
// The option dialog of the drill import. Before it builds its rows it reads
// the record's drill file with the converter in detect mode and presets the
// file's units, zero handling and number format in the record (a file that
// cannot be read gives inches, both zeros kept and the format 0:0); then it
// edits the record in place: every change of a row writes its field at once.
// "OK" closes the enclosing MyDocumentWindow with 2, "Cancel" with 1 (outside
// such a window the buttons do nothing).
//
// The units and each line of formats ("2:3" "2:4" "2:5", "4:2" "4:3" "4:4")
// are radio groups, and ticking a format unticks the other line; the three
// zero boxes act as one group for ticking only (unticking one changes
// nothing). Every row carries its field's name as component id (the units
// "Metric", the format lines "Format2" and "Format4", the zero boxes
// "KeepZeros", "SuppressLeadingZeros", "SuppressTrailingZeros"). Its texts
// are shown as written. Message thread only: the detection runs on the
// message thread, in the constructor.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

struct ImportNCDrillOptions;

class Form_DlgNCDrill : public juce::Component, public MyBaseComp::Listener, public juce::Button::Listener
{
public:
    // A null record opens on a record of creation values of the dialog's own.
    explicit Form_DlgNCDrill(ImportNCDrillOptions* options);
    ~Form_DlgNCDrill() override;

    ImportNCDrillOptions* GetOptions() const { return options; }
    juce::Button& GetOkButton() { return okButton; }
    juce::Button& GetCancelButton() { return cancelButton; }

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;

private:
    void DetectFormat();
    void Build();

    std::unique_ptr<ImportNCDrillOptions> ownRecord;   // only when opened without one
    ImportNCDrillOptions* options;

    MyLabel heading;
    MySeparatorH topSeparator, bottomSeparator;
    MySeparatorV divider;

    MySlider feedSpeed, plungeSpeed, safeHeight, startHeight, cutHeight;
    MyRadioButton toolChange, mirror;
    MySlider sizeX, sizeY;

    MyLabel unitsHeading, formatHeading, zerosHeading;
    MyRadioButton units;      // "Inches" 0, "Millimeters" 1
    MyRadioButton format2;    // "2:3" "2:4" "2:5"
    MyRadioButton format4;    // "4:2" "4:3" "4:4"
    MyRadioButton keepZeros, suppressLeading, suppressTrailing;

    MyRadioButton scriptEnabled;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
};
