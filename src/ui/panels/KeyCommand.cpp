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

// The keys the keyboard jog holds, by key code, and what for. A key seen
// let go at the server keeps kLetGoJogKey a while, with the time it was
// seen so: the auto-repeats queued before its release still arrive then.
constexpr int kLetGoJogKey = -2;
constexpr juce::uint32 kQueuedRepeatsMs = 500;
struct JogKeyHold
{
    int claim = 0;
    juce::uint32 letGoAt = 0;
};
std::map<int, JogKeyHold>& JogKeyClaims()
{
    static std::map<int, JogKeyHold> claims;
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
    return it != claims.end() && it->second.claim != kLetGoJogKey ? it->second.claim : 0;
}

void ClaimJogKey(int keyCode, int id)
{
    JogKeyClaims()[KeyOf(keyCode)] = {id, 0};
}

void SpendJogKey(int keyCode)
{
    JogKeyClaims()[KeyOf(keyCode)] = {kSpentJogKey, 0};
}

void DropLetGoJogKeys()
{
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    auto& claims = JogKeyClaims();
    for (auto it = claims.begin(); it != claims.end();)
    {
        JogKeyHold& hold = it->second;
        if (KeyState::IsKeyDown(it->first))
            ++it;
        else if (hold.claim != kLetGoJogKey)
        {
            hold = {kLetGoJogKey, now};
            ++it;
        }
        else
            it = now - hold.letGoAt > kQueuedRepeatsMs ? claims.erase(it) : std::next(it);
    }
}

bool AnyJogKeySpent()
{
    for (const auto& claim : JogKeyClaims())
        if (claim.second.claim == kSpentJogKey)
            return true;
    return false;
}

bool IsHeldJogKeyPress(const Command& table, const juce::KeyPress& key)
{
    DropLetGoJogKeys();
    auto& claims = JogKeyClaims();
    const auto it = claims.find(KeyOf(static_cast<int>(KeyValueOf(key) & 0xffffffff)));
    if (it == claims.end())
        return false;
    // Seen let go at the server: a press while it is still up is an
    // auto-repeat queued before the release, read only now, and runs
    // nothing; one while it is down again is of an ordinary key.
    if (it->second.claim == kLetGoJogKey)
    {
        if (!KeyState::IsKeyDown(it->first))
            return true;
        claims.erase(it);
        return false;
    }
    const int id = CommandOfKey(table, key);
    return !IsJogKeyCommand(id) && id != kEmergencyStopCommandId;
}
