#pragma once
// The scale dialog of the program transformation: factors for X, Y and Z
// (1 when built); the first button adds one scaling step (1, 1, 1 adds
// nothing), then runs the preview again and closes as the mirror dialog does.
// Message thread only.

#include <memory>

#include "ui/dialogs/Form_DlgFrame.h"
#include "ui/toolkit/MyBaseComp.h"

class MySlider;
class MySeparatorH;

class Form_DlgScale : public Form_DlgFrame, public MyBaseComp::Listener
{
public:
    Form_DlgScale();
    ~Form_DlgScale() override;

    // Axis 0..2; null for any other index.
    MySlider* GetFactorRow(int axis) const;
    double GetFactor(int axis) const { return axis >= 0 && axis < 3 ? factors[axis] : 1.0; }

    void AddStep();

    void DoubleValueChanged(MyBaseComp* sender, double value) override;

protected:
    bool OnOk() override;

private:
    std::unique_ptr<MySeparatorH> separator1;
    std::unique_ptr<MySlider> rows[3];
    double factors[3] = {1.0, 1.0, 1.0};
    std::unique_ptr<MySeparatorH> separator2;
};
