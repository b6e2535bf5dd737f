#pragma once
// The dialog of a rotation of the program, as the main form opens it
// (MainForm::ShowDialog): its component name and the OK and Cancel buttons
// that close its window.

#include "ui/dialogs/Form_DlgFrame.h"

class Form_DlgRotate : public Form_DlgFrame
{
public:
    Form_DlgRotate() : Form_DlgFrame("Rotate", 260, 80, 80, "DlgRotate/Rotate") {}
};
