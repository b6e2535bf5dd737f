#include "ui/dialogs/ImportScriptBox.h"

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/StartHooks.h"
#include "import/ImportScript.h"
#include "settings/Translations.h"

void ShowImportScriptMessageModal(const juce::String& text)
{
    auto closed = std::make_shared<juce::WaitableEvent>(true);
    auto show = [closed, text] {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, Translate("Script"), text,
                                               Translate("OK"), nullptr,
                                               juce::ModalCallbackFunction::create([closed](int) {
                                                   closed->signal();
                                               }));
    };
    // On the message thread itself the box cannot be waited for: it shows.
    if (juce::MessageManager::existsAndIsCurrentThread()) {
        show();
        return;
    }
    if (!juce::MessageManager::callAsync(show))
        return;
    // The import thread waits for the box, but not past a request to stop.
    while (!closed->wait(100))
        if (juce::Thread::currentThreadShouldExit())
            return;
}

namespace
{
struct InstallMessageBoxAtStart
{
    InstallMessageBoxAtStart()
    {
        AddStartHook([] { SetImportScriptMessageBox(ShowImportScriptMessageModal); });
    }
} installMessageBoxAtStart;
} // namespace
