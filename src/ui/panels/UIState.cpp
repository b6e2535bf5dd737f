#include "ui/panels/UIState.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "motion/MotionEngine.h"
#include "app/WindowSeam.h"
#include "ui/panels/KeyCommand.h"

#include <algorithm>

UIStateManager& UIStateManager::Get()
{
    // Never destroyed: a timer must not be stopped after the timer service's
    // own static lock is gone, which happens during the program's exit.
    static UIStateManager* manager = new UIStateManager();
    return *manager;
}

UIStateManager& gUIStateManager = UIStateManager::Get();

void UIStateManager::Register(UIState* state)
{
    if (state != nullptr && !IsRegistered(state))
        states.push_back(state);
}

void UIStateManager::Unregister(UIState* state)
{
    auto it = std::find(states.begin(), states.end(), state);
    if (it != states.end())
        states.erase(it);
}

bool UIStateManager::IsRegistered(const UIState* state) const
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

void UIStateManager::Start(int intervalMs)
{
    startTimer(std::max(1, intervalMs));
}

void UIStateManager::Clear()
{
    std::vector<CommandItem*>().swap(bound);
    std::vector<UIState*>().swap(states);
}

void UIStateManager::RebuildBindings()
{
    Command* command = gCommand;
    if (command == nullptr)
        return;   // stays dirty until the table exists
    std::vector<CommandItem*>().swap(bound);
    for (int id = 1; id < Command::kCount; ++id)
    {
        if (id >= Command::kFirstJogInputId && id <= Command::kLastJogInputId)
            continue;   // the engine serves the jog commands' inputs itself
        CommandItem* item = command->GetItem(id);
        if (item != nullptr && item->keyFlags != 0)
            bound.push_back(item);
    }
    bindingsDirty = false;
}

void UIStateManager::FireInputs()
{
    // The engine's thread writes the status under the state's lock. It is
    // only tried: while a driver exchange holds it, the inputs are looked
    // at on the next tick (the message thread does not wait for the
    // controller).
    bool valid = false;
    uint32_t bits = 0;
    if (MachineState* machine = gMachineState)
    {
        std::unique_lock<PiRecursiveMutex> guard(machine->lock, std::try_to_lock);
        if (!guard.owns_lock())
            return;
        valid = machine->isValid != 0;
        bits = machine->input;
    }
    if (!valid)
    {
        // No status: the inputs count as low, so an input that is high when
        // the status returns fires as a rising edge.
        lastInputBits = 0;
        return;
    }
    if (bits == lastInputBits)
        return;

    // A dialog or the busy overlay holds the inputs' commands, but for those
    // that stop the machine (the emergency stop, the Stop and the Pause stay
    // within reach whatever is open); a jog holds them all.
    const bool windowHolds = Window::IsBusy() || Window::IsDialogOpen();
    bool blocked = false;
    if (MotionEngine* engine = gMotionEngine)
    {
        double speed = 0.0;
        blocked = engine->GetJogDir(&speed) != 0;
    }
    const uint32_t previous = lastInputBits;
    // Stored first: an edge that arrives while firing is blocked is consumed.
    lastInputBits = bits;
    Command* command = gCommand;
    if (blocked || command == nullptr)
        return;

    const uint32_t rising = bits & ~previous;
    for (size_t i = 0; i < bound.size(); ++i)
    {
        const CommandItem* item = bound[i];
        if (!item->enabled.load() || (windowHolds && !IsStopCommand(item->id)))
            continue;
        for (int k = 1; k <= 8; ++k)
            if (item->keyFlags == 0x100 + k && (rising & (1u << (k - 1))) != 0)
                command->Execute(item->id, nullptr, 1);
    }
}

void UIStateManager::OnTick()
{
    const juce::ScopedLock held(lock);
    if (bindingsDirty)
        RebuildBindings();
    FireInputs();
    for (size_t i = 0; i < states.size(); ++i)
        states[i]->Refresh();
}
