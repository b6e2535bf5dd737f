#pragma once
// The box an import script's msg shows in the running application, installed
// (SetImportScriptMessageBox) by a start-up hook; tests and tools install
// none (or their own) and never start the application.

#include <juce_core/juce_core.h>

// Modal, without icon, titled "Script" (translated) with one "OK" button, on
// the message thread; the calling thread waits until it is closed or the
// calling thread is asked to exit.
void ShowImportScriptMessageModal(const juce::String& text);
