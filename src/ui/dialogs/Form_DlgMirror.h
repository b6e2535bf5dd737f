#pragma once
// The mirror dialog of the program transformation: three toggles X, Y and Z;
// the first button adds one mirroring step of the ticked axes to the machine
// interpreter's transformation (no axis ticked adds nothing) and runs the
// preview again when displayAutoReload1 asks; "OK" then closes the window,
// "Apply" keeps it open (displayDialogOptionApply). Message thread only.

#include <memory>

#include "ui/dialogs/Form_DlgFrame.h"
#include "ui/toolkit/MyBaseComp.h"

class MyRadioButton;
class MySeparatorH;

class Form_DlgMirror : public Form_DlgFrame, public MyBaseComp::Listener
{
public:
    Form_DlgMirror();
    ~Form_DlgMirror() override;

    // Axis 0..2 (X, Y, Z); null for any other index.
    MyRadioButton* GetAxisRow(int axis) const;
    bool GetMirror(int axis) const { return axis >= 0 && axis < 3 && mirror[axis]; }

    // The step of the first button (without closing).
    void AddStep();

    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

protected:
    bool OnOk() override;

private:
    std::unique_ptr<MySeparatorH> separator1;
    std::unique_ptr<MyRadioButton> rows[3];
    bool mirror[3] = {false, false, false};
    std::unique_ptr<MySeparatorH> separator2;
};
