#pragma once
// A firmware update's end as the user interface receives it (the completion
// callback on the message thread), and the text of a failure with its code;
// shared by the update's tests and its fuzz target.

#include <string>

#include "controller/FirmwareUpdate.h"

namespace FirmwareCompletion
{

struct Completion
{
    bool done = false;
    bool success = false;
    std::string message;
};
inline Completion gDone;

// The completion callback: keeps the result and deletes the update.
inline void OnDone(bool success, const std::string& message, FirmwareUpdate* update)
{
    gDone.done = true;
    gDone.success = success;
    gDone.message = message;
    delete update;
}

// The message of a failure with its code ("1.6", "9.21", ...).
inline std::string Failed(const std::string& code)
{
    return "Firmware update failed unexpectedly! (" + code + ")\n\nPlease try again.";
}

} // namespace FirmwareCompletion
