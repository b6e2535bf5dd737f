#pragma once
// The dialog of the point pairs of the program transformation, as the main form opens it
// (MainForm::ShowDialog): its component name and the OK and Cancel buttons
// that close its window.

#include "ui/dialogs/Form_DlgFrame.h"

class Form_DlgPoints : public Form_DlgFrame
{
public:
    Form_DlgPoints() : Form_DlgFrame("Points", 460, 30, 30, "DlgPoints/Points") {}
};
