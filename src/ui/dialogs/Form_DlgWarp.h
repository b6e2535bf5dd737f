#pragma once
// The dialog of the warp points of the program transformation, as the main form opens it
// (MainForm::ShowDialog): its component name and the OK and Cancel buttons
// that close its window.

#include "ui/dialogs/Form_DlgFrame.h"

class Form_DlgWarp : public Form_DlgFrame
{
public:
    Form_DlgWarp() : Form_DlgFrame("Warp", 360, 30, 180, "DlgWarp/Warp") {}
};
