#pragma once
// Display refresh and input bindings.
//
// Displays are refreshed by polling: every component that shows machine,
// interpreter or program state is a UIState registered with gUIStateManager.
// On each tick of its timer (message thread) the manager first fires the
// commands bound to the controller's inputs 1 to 8, then calls Refresh of
// every registered display in registration order. A rising input fires its
// enabled commands; while a jog runs none, while a dialog or the busy
// overlay is shown only those that stop the machine (the emergency stop, the
// Stop and the Pause). An edge that fires nothing is consumed.
//
// Only the message thread calls the manager. Its lock is recursive and is
// held for the whole of every tick; the settings apply and the profile
// loader hold it while they replace what the displays read.

#include <juce_events/juce_events.h>

#include <cstdint>
#include <vector>

struct CommandItem;

class UIState
{
public:
    virtual ~UIState() = default;
    virtual void Refresh() {}
};

class UIStateManager : private juce::Timer
{
public:
    UIStateManager() = default;

    // The one manager, built on first use so that any component may register
    // from its constructor, static or not; it lives until the program ends.
    static UIStateManager& Get();

    // Appends the display unless it is registered already.
    void Register(UIState* state);
    // Removes the display's entry; ignored when it is not registered.
    void Unregister(UIState* state);
    bool IsRegistered(const UIState* state) const;
    int GetRegisteredCount() const { return static_cast<int>(states.size()); }

    // Starts the timer, or restarts it with the new interval.
    void Start(int intervalMs);
    void Stop() { stopTimer(); }
    bool IsRunning() const { return isTimerRunning(); }
    int GetInterval() const { return getTimerInterval(); }

    // The bound list is rebuilt at the start of the next tick.
    void InvalidateBindings() { bindingsDirty = true; }
    // For callers that must not run while a tick runs.
    juce::CriticalSection& GetLock() { return lock; }
    // Empties the bound list and the refresh list.
    void Clear();

    // One tick: the input bindings, then every display's Refresh.
    void OnTick();

    // The commands bound to inputs, as last rebuilt (ascending ids).
    const std::vector<CommandItem*>& GetBoundList() const { return bound; }

private:
    void timerCallback() override { OnTick(); }
    void RebuildBindings();
    void FireInputs();

    std::vector<UIState*> states;
    juce::CriticalSection lock;
    bool bindingsDirty = false;
    std::vector<CommandItem*> bound;
    uint32_t lastInputBits = 0;
};

// The refresh manager (UIStateManager::Get()).
extern UIStateManager& gUIStateManager;
