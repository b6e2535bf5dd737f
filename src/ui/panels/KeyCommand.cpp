#include "ui/panels/KeyCommand.h"

#include "app/Command.h"
#include "app/StopRule.h"
#include "ui/toolkit/KeyState.h"
#include "ui/toolkit/KeyValue.h"

#include <map>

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

// The keys the keyboard jog holds, by key code, and what for.
std::map<int, int>& JogKeyClaims()
{
    static std::map<int, int> claims;
    return claims;
}

// A letter's code with and without Shift names the same key.
int KeyOf(int keyCode)
{
    return keyCode >= 'A' && keyCode <= 'Z' ? keyCode - 'A' + 'a' : keyCode;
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

int JogKeyClaim(int keyCode)
{
    const auto& claims = JogKeyClaims();
    const auto it = claims.find(KeyOf(keyCode));
    return it != claims.end() ? it->second : 0;
}

void ClaimJogKey(int keyCode, int id)
{
    JogKeyClaims()[KeyOf(keyCode)] = id;
}

void SpendJogKey(int keyCode)
{
    JogKeyClaims()[KeyOf(keyCode)] = kSpentJogKey;
}

void DropLetGoJogKeys()
{
    auto& claims = JogKeyClaims();
    for (auto it = claims.begin(); it != claims.end();)
        it = KeyState::IsKeyDown(it->first) ? std::next(it) : claims.erase(it);
}

bool IsHeldJogKeyPress(const Command& table, const juce::KeyPress& key)
{
    auto& claims = JogKeyClaims();
    const auto it = claims.find(KeyOf(static_cast<int>(KeyValueOf(key) & 0xffffffff)));
    if (it == claims.end())
        return false;
    if (!KeyState::IsKeyDown(it->first))
    {
        claims.erase(it);
        return false;
    }
    const int id = CommandOfKey(table, key);
    return !IsJogKeyCommand(id) && id != kEmergencyStopCommandId;
}
