#include "host/HostApi.h"

#include "app/Command.h"
#include "core/Published.h"
#include "ui/mainwindow/MainWindowState.h"

extern "C" {

// ---------------------------------------------------------------- system

bool GetIsRunning()
{
    return gIsRunning.load();
}

bool GetIsReady()
{
    // Only the window's mark is read, never gMainForm itself: a host polls
    // this while the message thread makes and deletes the objects. The
    // window marks itself with gMainForm once that exists and withdraws the
    // mark before it is deleted.
    return gIsRunning.load() && MainWindowState::IsAnyReady();
}

// GetSettings is defined with the settings record (settings/Settings.cpp).

// ---------------------------------------------------------------- commands

void cmd_RegisterCallback(CommandCallbackFn callback)
{
    if (const ExportedHold<Command> c{gCommand})
        c->SetCallback(callback);
}

void cmd_Refresh()
{
    if (const ExportedHold<Command> c{gCommand})
        c->RefreshASync();
}

} // extern "C"
