#pragma once
// The View menu's work on the window (ViewCommands.cpp): the command table's
// View handlers reach it through the window seam. Message thread.

class Command;

// Runs the View handler of an id from 155 to 182 on the 3D view, the panels
// and the window (gCompOpenGL, gMainForm, gGCodeLoader, gMachineState), each
// part skipped while its object does not exist; other ids do nothing.
void RunViewCommandOnWindow(Command& command, int id);
