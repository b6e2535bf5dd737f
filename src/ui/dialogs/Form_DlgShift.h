#pragma once
// The shift dialog of the program transformation: X, Y and Z offsets (kept in
// millimetres, shown in display units) and a "Copy From" drop-down that fills
// them from the previewed program's feed extents and a target: work zero, the
// machine position or the selected program line's end. Corner, centre and
// target are all taken in machine coordinates, where the shift step acts, so
// the corner or centre lands on the target whatever the work offsets and the
// transformation in force. The first button adds one shift step, then runs
// the preview again and closes as the mirror dialog does. Message thread only.

#include <memory>

#include "ui/dialogs/Form_DlgFrame.h"
#include "ui/toolkit/MyBaseComp.h"

class MySlider;
class MyComboBox;
class MySeparatorH;

class Form_DlgShift : public Form_DlgFrame, public MyBaseComp::Listener
{
public:
    // The "Copy From" items.
    enum CopyItem
    {
        kZero = 1,
        kExtentsToZero = 2,
        kExtentsToPosition = 3,
        kExtentsToLine = 4,
        kCenterToZero = 5,
        kCenterToPosition = 6,
        kCenterToLine = 7,
    };

    Form_DlgShift();
    ~Form_DlgShift() override;

    // Axis 0..2; null for any other index.
    MySlider* GetAxisRow(int axis) const;
    MyComboBox& GetCopyFrom() const { return *copyFrom; }
    // The shift of an axis in millimetres.
    double GetShift(int axis) const { return axis >= 0 && axis < 3 ? shift[axis] : 0.0; }

    // Fills the three values from a "Copy From" item; false (nothing changes)
    // when a point it needs is missing or not fully set.
    bool CopyFrom(int item);
    void AddStep();

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override;

protected:
    bool OnOk() override;

private:
    void ShowValues();

    std::unique_ptr<MySeparatorH> separator1;
    std::unique_ptr<MySlider> rows[3];
    double shift[3] = {0.0, 0.0, 0.0};
    std::unique_ptr<MyComboBox> copyFrom;
    std::unique_ptr<MySeparatorH> separator2;
};
