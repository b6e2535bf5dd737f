#pragma once
// The dialog of the program transformation as six coefficients of an affine map of the XY plane, as the main form opens it
// (MainForm::ShowDialog): its component name and the OK and Cancel buttons
// that close its window.

#include "ui/dialogs/Form_DlgFrame.h"

class Form_DlgTrans : public Form_DlgFrame
{
public:
    Form_DlgTrans() : Form_DlgFrame("Trans", 270, 90, 90, "DlgTrans/Transformation") {}
};
