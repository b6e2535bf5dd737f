#pragma once
// The dialog of a mirroring of the program, as the main form opens it
// (MainForm::ShowDialog): its component name and the OK and Cancel buttons
// that close its window.

#include "ui/dialogs/Form_DlgFrame.h"

class Form_DlgMirror : public Form_DlgFrame
{
public:
    Form_DlgMirror() : Form_DlgFrame("Mirror", 220, 40, 40, "DlgMirror/Mirror") {}
};
