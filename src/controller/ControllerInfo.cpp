/*
 * Turns a controller record's type and model codes into display names through two independent
 * lookups, which return string literals the caller must not free and give "Unknown", not null, for
 * unlisted codes.
 */
#include "controller/ControllerInfo.h"

const char* GetControllerTypeName(int32_t type)
{
    // The whole code is compared, network bit included: 4097 (0x1000 + 1) matches, 4096 alone
    // falls to the default.
    switch (type)
    {
    case ControllerTypeSimulation:
        return "Simulation";
    case ControllerTypeUsb:
        return "Brevantic USB";
    case ControllerTypePoKeysUsb:
        return "PoLabs USB";
    case ControllerTypeNet:
        return "Brevantic NET";
    case ControllerTypePoKeysNet:
        return "PoLabs NET";
    default:
        return "Unknown";
    }
}

const char* GetControllerModelName(int32_t model)
{
    switch (model)
    {
    // Zero is also ControllerInfo's initial model, so a record whose model was never set reads as
    // the simulation.
    case 0:
        return "Simulation";
    case 1:
        return "Brevantic Zarn1";
    case 2:
        return "Brevantic Zarn1 (bootloader)";
    case 17:
    case 19:
        return "Brevantic Zarn2";
    case 18:
    case 20:
        return "Brevantic Zarn2 (bootloader)";
    case 33:
        return "Brevantic Zarn3 (v1)";
    case 34:
        return "Brevantic Zarn3 (v1) (bootloader)";
    case 49:
        return "Brevantic Zarn3";
    case 50:
        return "Brevantic Zarn3/4";
    case 51:
        return "Brevantic Zarn3 Pello";
    case 52:
        return "Brevantic Zarn3 Quorv";
    case 305:
        return "Brevantic Zarn3 (bootloader)";
    case 306:
        return "Brevantic Zarn3/4 (bootloader)";
    case 307:
        return "Brevantic Zarn3 Pello (bootloader)";
    case 308:
        return "Brevantic Zarn3 Quorv (bootloader)";
    case 4096:
        return "PoLabs PoKeys";
    // As a type code 4097 means a network controller instead, so the two kinds of code must not be
    // mixed.
    case 4097:
        return "PoLabs PoKeys57CNC";
    case 4113:
        return "PoLabs PoKeys57CNCdb25";
    default:
        return "Unknown";
    }
}
