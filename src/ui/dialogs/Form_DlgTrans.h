#pragma once
// The transformation coefficients dialog: the six coefficients of the plane
// affine map X = A0 x + B0 y + C0, Y = A1 x + B1 y + C1 (read from the machine
// interpreter's transformation when built, no unit conversion), a Copy button
// that puts them on the clipboard as one "G10 L3" line, the switch of the
// transformation (_trans_en), and Reset, which sets the fields to the identity
// without applying them. The first button replaces the whole matrix (the
// steps' undo list is emptied; a singular set is refused, logged and changes
// nothing), then runs the preview again and closes as the mirror dialog does.
// Message thread only.

#include <memory>

#include "ui/dialogs/Form_DlgFrame.h"
#include "ui/toolkit/MyBaseComp.h"

class MySlider;
class MySeparatorH;

class Form_DlgTrans : public Form_DlgFrame, public MyBaseComp::Listener
{
public:
    Form_DlgTrans();
    ~Form_DlgTrans() override;

    // Coefficient 0..5 (A0 B0 C0 A1 B1 C1); null for any other index.
    MySlider* GetRow(int index) const;
    double GetCoefficient(int index) const { return index >= 0 && index < 6 ? coefficients[index] : 0.0; }
    juce::TextButton& GetCopyButton() { return copyButton; }
    juce::TextButton& GetSwitchButton() { return switchButton; }
    juce::TextButton& GetResetButton() { return resetButton; }

    // The clipboard line of the six coefficients.
    juce::String GetTransformLine() const;
    // Sets the transformation from the six coefficients (without closing);
    // false when the set was refused.
    bool SetTransform();
    void Reset();
    void Switch();

    void DoubleValueChanged(MyBaseComp* sender, double value) override;

protected:
    bool OnOk() override;

private:
    void ShowSwitch();

    std::unique_ptr<MySeparatorH> separator1;
    std::unique_ptr<MySlider> rows[6];
    double coefficients[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    std::unique_ptr<MySeparatorH> separator2;
    juce::TextButton copyButton;
    juce::TextButton switchButton;
    juce::TextButton resetButton;
    std::unique_ptr<MySeparatorH> separator3;
};
