#include "ui/panels/KeyCommand.h"

#include "app/Command.h"
#include "app/StopRule.h"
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

bool RunPopupEmergencyStopKey(const juce::KeyPress& key)
{
    Command* command = gCommand;
    if (command == nullptr || CommandOfKey(*command, key) != kEmergencyStopCommandId)
        return false;
    const bool closes = key.isKeyCode(juce::KeyPress::escapeKey);
    if (StopRule::Decide(StopRule::Control::EmergencyStop, StopRule::Now(closes)) != StopRule::Act::Nothing)
        command->Execute(kEmergencyStopCommandId, nullptr, 0);
    return true;
}
