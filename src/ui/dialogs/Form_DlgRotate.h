#pragma once
// The rotate dialog of the program transformation: one angle in the XY plane
// in degrees (positive turns the program counter-clockwise seen from +Z); the
// first button adds one rotation step to the machine interpreter's
// transformation, then runs the preview again and closes as the mirror dialog
// does. Message thread only.

#include <memory>

#include "ui/dialogs/Form_DlgFrame.h"
#include "ui/toolkit/MyBaseComp.h"

class MySlider;
class MySeparatorH;

class Form_DlgRotate : public Form_DlgFrame, public MyBaseComp::Listener
{
public:
    Form_DlgRotate();
    ~Form_DlgRotate() override;

    MySlider& GetAngleRow() const { return *angle; }
    // The rotation angles about X, Y and Z the step uses (A and B stay 0; C is
    // minus the angle shown).
    double GetAngle(int axis) const { return axis >= 0 && axis < 3 ? angles[axis] : 0.0; }

    void AddStep();

    void DoubleValueChanged(MyBaseComp* sender, double value) override;

protected:
    bool OnOk() override;

private:
    std::unique_ptr<MySeparatorH> separator1;
    std::unique_ptr<MySlider> angle;
    double angles[3] = {0.0, 0.0, 0.0};
    std::unique_ptr<MySeparatorH> separator2;
};
