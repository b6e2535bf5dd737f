#include "ui/mainwindow/MainForm.h"

// The tool windows of the main form; the windows themselves come with their
// own forms.
void MainForm::ShowDialog(int) {}
void MainForm::ShowEditor() {}
void MainForm::ShowLog() {}
void MainForm::ShowPanelPosition(bool) {}
void MainForm::ShowPanel3D(bool) {}
void MainForm::ShowPanelGCode(bool) {}
