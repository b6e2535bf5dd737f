#pragma once
// The dialog of a shift of the program, as the main form opens it
// (MainForm::ShowDialog): its component name and the OK and Cancel buttons
// that close its window.

#include "ui/dialogs/Form_DlgFrame.h"

class Form_DlgShift : public Form_DlgFrame
{
public:
    Form_DlgShift() : Form_DlgFrame("Shift", 260, 80, 80, "DlgShift/Shift") {}
};
