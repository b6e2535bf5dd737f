#include "ui/panels/KeyCommand.h"

#include "app/Command.h"
#include "ui/toolkit/KeyValue.h"

namespace
{
bool IsEmergencyStopKey(const Command& table, int64_t pressed)
{
    const int64_t bound = table.GetKeyCode(kEmergencyStopCommandId);
    if (bound == 0 || (bound & 0xffffffff) != (pressed & 0xffffffff))
        return false;
    const int64_t boundMods = bound >> 32, pressedMods = pressed >> 32;
    return (boundMods & pressedMods) == boundMods;
}
} // namespace

int CommandOfKey(const Command& table, const juce::KeyPress& key)
{
    const int64_t value = KeyValueOf(key);
    if (IsEmergencyStopKey(table, value))
        return kEmergencyStopCommandId;
    int id = table.FindIdByKey(value);
    if (const int64_t typed = TypedKeyValueOf(key); id == 0 && typed != value)
        id = table.FindIdByKey(typed);
    return id;
}
