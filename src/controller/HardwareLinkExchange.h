#pragma once
// One exchange of the message thread with the connected hardware controller.
//
// The engine thread polls the controller over the same link, and a
// disconnect frees the link: an exchange of anyone else therefore holds the
// machine state's lock from looking the link up to its end. While it runs,
// DeadlineOnLink bounds it, so that a controller that stopped answering
// keeps the message thread (and whoever waits for the lock) for a short
// time, not for the link's many repetitions.

#include <chrono>
#include <mutex>

#include "controller/ControllerBrevantic.h"
#include "controller/DeviceLink.h"
#include "controller/MachineState.h"

// How long the message thread gives one request of its own to a controller
// that does not answer.
constexpr auto kLinkRequestDeadline = std::chrono::milliseconds(1500);

// For the time of one exchange: the link gives up at the deadline, or when
// its owner's own cancel hook says so. The owner's hook is restored at the
// end.
class DeadlineOnLink
{
public:
    explicit DeadlineOnLink(DeviceLink* l, std::chrono::milliseconds limit = kLinkRequestDeadline)
        : link(l), previous(l->cancel), previousArgument(l->cancelArgument),
          deadline(std::chrono::steady_clock::now() + limit)
    {
        link->cancel = &DeadlineOnLink::Check;
        link->cancelArgument = this;
    }
    ~DeadlineOnLink()
    {
        link->cancel = previous;
        link->cancelArgument = previousArgument;
    }
    DeadlineOnLink(const DeadlineOnLink&) = delete;
    DeadlineOnLink& operator=(const DeadlineOnLink&) = delete;

private:
    static int Check(void* argument)
    {
        const auto* self = static_cast<const DeadlineOnLink*>(argument);
        if (self->previous != nullptr && self->previous(self->previousArgument) != 0)
            return 1;
        return std::chrono::steady_clock::now() > self->deadline ? 1 : 0;
    }

    DeviceLink* link;
    DevCancelHook previous;
    void* previousArgument;
    std::chrono::steady_clock::time_point deadline;
};

// Runs exchange(link) over the link of a connected hardware controller with
// the machine state's lock held for the whole exchange and the deadline
// above. False (nothing run) without gMachineState, without a hardware
// controller or without a link (the simulator has none).
template <typename Exchange>
bool WithHardwareLink(Exchange exchange)
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return false;
    std::lock_guard<PiRecursiveMutex> guard(m->lock);
    if (m->controllerType != ControllerBrevantic::kType)
        return false;
    DeviceLink* link = m->GetDeviceLink();
    if (link == nullptr)
        return false;
    DeadlineOnLink deadline(link);
    exchange(link);
    return true;
}
