#pragma once
// The dialog of the tool table, as the main form opens it
// (MainForm::ShowDialog): its component name and the OK and Cancel buttons
// that close its window.

#include "ui/dialogs/Form_DlgFrame.h"

class Form_ToolTable : public Form_DlgFrame
{
public:
    Form_ToolTable() : Form_DlgFrame("ToolTable", 590, 30, 430, "DlgToolTable/Tool Table") {}
};
