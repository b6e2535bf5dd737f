#include "ui/panels/Comp_MDI.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"

void Comp_MDI::ExecuteLine(const juce::String& text)
{
    if (text.startsWithChar('/'))
    {
        Command* c = gCommand;
        if (c == nullptr)
            return;
        const int id = c->FindIdByKeyText(text.substring(1));
        if (id <= 0)
            return;
        c->UpdateStates(id, id);
        const CommandItem* item = c->GetItem(id);
        if (item != nullptr && item->enabled.load())
            c->Execute(id, nullptr, 0);
        return;
    }
    MotionEngine* engine = gMotionEngine;
    if (!IsControllerPresent() || engine == nullptr)
    {
        MotionEngine::ShowAlertWindowAsync("Error", "Controller is not connected!");
        return;
    }
    if (!IsControllerConnected())
    {
        MotionEngine::ShowAlertWindowAsync("Error", "Firmware version is not correct!");
        return;
    }
    if (!engine->CanExecute())
    {
        MotionEngine::ShowAlertWindowAsync("Machine is running!", "Can not execute MDI if machine is running.");
        return;
    }
    const juce::String error = Interpreter::InterpCls::CheckGCode(0, text, {}, nullptr);
    if (error.isNotEmpty())
    {
        MotionEngine::ShowAlertWindowAsync("Error in G-Code", error.toStdString());
        return;
    }
    if (engine->Execute(text, nullptr))
        AddToHistory(text, 0);
}

void Comp_MDI::AddToHistory(const juce::String& text, int id)
{
    juce::ignoreUnused(id);
    for (int i = history.size() - 1; i >= 0 && i >= history.size() - 3; --i)
        if (history[i] == text)
            return;
    history.add(text);
}

void LoadMDIHistory() {}
void SaveMDIHistory() {}
