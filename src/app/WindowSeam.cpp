/*
 * Passes calls from command code on to functions that the main window supplies, so the callers
 * need no knowledge of the window's classes. SetWindowServices publishes the table through an
 * atomic pointer, and the functions in Window look up their entry through Get at the moment of the
 * call. An entry that is not set turns an action into nothing and a question into false.
 * OpenImportOptions still answers its caller then, and RefreshHold pairs a hold with its release.
 */
#include "app/WindowSeam.h"

#include <atomic>

#include "core/Report.h"

#include <juce_events/juce_events.h>

namespace
{
// Null before any code of the library runs.
std::atomic<const WindowServices*> gWindowServices{nullptr};
} // namespace

void SetWindowServices(const WindowServices* services)
{
    gWindowServices.store(services);
}

const WindowServices* GetWindowServices()
{
    return gWindowServices.load();
}

namespace Window
{
namespace
{
// The entry when the table and the entry are set, else null.
template <typename Entry>
Entry Get(Entry WindowServices::*member)
{
    // Loaded once into a local, so the null test and the access use the same pointer.
    const WindowServices* s = gWindowServices.load();
    return s != nullptr ? s->*member : nullptr;
}
} // namespace

void ViewCommand(Command& command, int id)
{
    if (auto f = Get(&WindowServices::viewCommand))
        f(command, id);
}

void ProgramPanel(ProgramPanelAction action, double value)
{
    if (auto f = Get(&WindowServices::programPanel))
        f(action, value);
}

bool IsSelectedLineSimulated()
{
    auto f = Get(&WindowServices::isSelectedLineSimulated);
    return f != nullptr && f();
}

bool IsDialogOpen()
{
    auto f = Get(&WindowServices::isDialogOpen);
    return f != nullptr && f();
}

bool IsBusy()
{
    auto f = Get(&WindowServices::isBusy);
    return f != nullptr && f();
}

bool IsAboveMain()
{
    // The thread test stands before the call, so the entry does not run off the message thread; it
    // is also false while no message manager exists.
    auto f = Get(&WindowServices::isWindowAboveMain);
    return f != nullptr && juce::MessageManager::existsAndIsCurrentThread() && f();
}

void SetBusy(bool on)
{
    if (auto f = Get(&WindowServices::setBusy))
        f(on);
}

void ShowSettings()
{
    if (auto f = Get(&WindowServices::showSettings))
        f();
}

void ShowDialog(int kind)
{
    if (auto f = Get(&WindowServices::showDialog))
        f(kind);
}

void ShowEditor()
{
    if (auto f = Get(&WindowServices::showEditor))
        f();
}

void UpdateToolbarButtons()
{
    if (auto f = Get(&WindowServices::updateToolbarButtons))
        f();
}

void SetVisible(bool visible)
{
    if (auto f = Get(&WindowServices::setWindowVisible))
        f(visible);
}

void ExecuteMdiLine(const juce::String& line)
{
    if (auto f = Get(&WindowServices::executeMdiLine))
        f(line);
}

void SettingsLoaded(bool sceneChanged)
{
    if (auto f = Get(&WindowServices::settingsLoaded))
        f(sceneChanged);
}

void ApplyDisplaySettings()
{
    if (auto f = Get(&WindowServices::applyDisplaySettings))
        f();
}

void CommandNamesChanged(Command& command)
{
    if (auto f = Get(&WindowServices::commandNamesChanged))
        f(command);
}

void OpenImportOptions(int importType, void* record, std::function<void(int result)> done)
{
    if (auto f = Get(&WindowServices::openImportOptions))
    {
        // done is moved away here, so the return must keep control from reaching the fallback
        // below.
        f(importType, record, std::move(done));
        return;
    }
    Report::Log("The import options cannot be shown without a screen");
    if (done)
        done(kImportOptionsClosed);
}

RefreshHold::RefreshHold()
{
    // The entry is kept, so the destructor releases exactly what was held, even if a table was set
    // in between.
    release = Get(&WindowServices::holdRefresh);
    if (release != nullptr)
        release(true);
}

RefreshHold::~RefreshHold()
{
    if (release != nullptr)
        release(false);
}
} // namespace Window
