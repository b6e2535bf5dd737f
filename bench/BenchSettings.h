#pragma once
// The set-up the preview benchmarks share: default settings without a
// profile file, no time limit, and the machine interpreter at its defaults.

#include <memory>

#include <juce_core/juce_core.h>

#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

namespace BenchProgram
{
inline void SetUpDefaults()
{
    {
        auto store = std::make_unique<MySettings>(juce::File(), "Settings");
        store->readOnly = true;
        gMySettings = store.get();
        LoadSettings();
        gMySettings = nullptr;
    }
    gSettings.displayTimeLimit = 0;
    Interpreter::InitCodeTables();
    gInterpreter.Setup(nullptr, nullptr, nullptr);
    Interpreter::ApplyRunOptions(gInterpreter.tables, 0);
}
} // namespace BenchProgram
