#pragma once
// The option dialog of the Gerber import. It edits one ImportGerberOptions
// record in place: every change of a row writes its field at once (tool
// numbers and passes truncated to whole numbers), so the record is complete
// at every moment; "OK" closes the enclosing MyDocumentWindow with 2,
// "Cancel" with 1 (outside such a window the buttons do nothing).
//
// Three columns: speeds, heights, board size, outputs and what to use of the
// board; the pads to mark and the cutting path; the pads to drill and the
// copper clearing. Every box is a check box of its own; "Holes" is offered
// only while "Pads" is ticked. Every row carries its field's name as
// component id. Its texts are shown as written. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

struct ImportGerberOptions;

class Form_DlgGerber : public juce::Component, public MyBaseComp::Listener, public juce::Button::Listener
{
public:
    static constexpr int kSliderCount = 19;
    static constexpr int kBoxCount = 27;

    // A null record opens on a record of creation values of the dialog's own.
    explicit Form_DlgGerber(ImportGerberOptions* options);
    ~Form_DlgGerber() override;

    ImportGerberOptions* GetOptions() const { return options; }
    juce::Button& GetOkButton() { return okButton; }
    juce::Button& GetCancelButton() { return cancelButton; }

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;

private:
    std::unique_ptr<ImportGerberOptions> ownRecord;   // only when opened without one
    ImportGerberOptions* options;

    MyLabel heading;
    MySeparatorH topSeparator, bottomSeparator;
    MySeparatorV leftDivider, rightDivider;
    MyLabel groupHeadings[4];
    MySeparatorH groupSeparators[4];
    MySlider sliders[kSliderCount];
    MyRadioButton boxes[kBoxCount];
    MyRadioButton* pads = nullptr;
    MyRadioButton* holes = nullptr;
    MyRadioButton scriptEnabled;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
};
