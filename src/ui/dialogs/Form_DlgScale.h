#pragma once
// The dialog of a scaling of the program, as the main form opens it
// (MainForm::ShowDialog): its component name and the OK and Cancel buttons
// that close its window.

#include "ui/dialogs/Form_DlgFrame.h"

class Form_DlgScale : public Form_DlgFrame
{
public:
    Form_DlgScale() : Form_DlgFrame("Scale", 220, 40, 40, "DlgScale/Scale") {}
};
