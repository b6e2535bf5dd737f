// The main window's keys: shortcut keys run their commands and type
// nothing, other printable characters go to the manual data input (control
// characters, DEL among them, go nowhere), and the keys of the jog commands
// move the machine for as long as they are held. The emergency stop's key
// stops also during a jog, and with more modifiers held than it has
// (KeyCommand.h).
//
// The keyboard jog compares the keys held now with the engine's running jog
// on every change of the key state, and on a jog key's press that the input
// line hands on. Which keys are held is the X server's key vector at that
// moment (KeyState.h), which a key's auto-repeat never clears. A window
// without the keyboard focus hears of no key release, so while the window
// is not focused every key counts as released and the jog stops.
//
// A modifier let go is no key event in JUCE, only a change of the
// modifiers, told to the component under the mouse (else the focused one)
// and its parents; the window hears of it there, or through its watch of
// every mouse event, which the change also sends to the component under the
// mouse. When a modifier of the running jog's chord is no longer held, the
// jog follows the keys held at once, as at a key's release. A modifier
// added waits for the next key event: a step's key pressed during a
// continuous jog (Shift, then the arrow) stops the jog and starts no step.
//
// A jog key is the jog's from the look that finds its chord held until the
// server shows the key let go (KeyCommand.h): let go of a modifier first
// and the jog ends, and the key, still held, neither jogs again (not with
// the modifier pressed anew, nor as another jog command's key with the
// modifiers left) nor runs a command or types at its auto-repeat. Only the
// emergency stop's key acts as ever.
//
// The Stop and the Pause act during a jog as at any time, whatever road
// they come by (their keys, the toolbar, the menu, the pipe): the engine
// counts every pause and stop asked, and a jog key that was held then
// counts as released until it is let go and pressed anew, so that neither
// the key's auto-repeat nor the window's next look at the keys starts the
// jog again. Their keys count with the jog chord's modifiers still held.

#include "ui/mainwindow/MainWindow.h"

#include "ui/toolkit/KeyState.h"

#include "app/Command.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_MDI.h"
#include "ui/panels/KeyCommand.h"
#include "ui/toolkit/KeyValue.h"

namespace
{
// The keyboard jog's commands: single-axis jogs, two-axis jogs, and both
// again as step jogs.
constexpr int kFirstJogKeyId = kFirstJogKeyCommandId;
constexpr int kLastJogKeyId = kLastJogKeyCommandId;
constexpr int kFirstStepJogId = 1170;
// Direction bits of X-Y-, X-Y+, X+Y-, X+Y+, U-V-, U-V+, U+V-, U+V+.
constexpr uint32_t kPairBits[8] = {0x5, 0x9, 0x6, 0xA, 0x5000, 0x9000, 0x6000, 0xA000};

// True while the window has the keyboard focus of the X server, so that its
// key state follows the keyboard.
bool HasKeyboard(const juce::Component& window)
{
    const juce::ComponentPeer* peer = window.getPeer();
    return peer != nullptr && peer->isFocused();
}

// The Stop's or the Pause's key pressed with more modifiers held than it is
// bound with (a hand still on a jog chord): that command's id; 0 otherwise.
int StopKeyUnderJogChord(const Command& table, const juce::KeyPress& key)
{
    const int64_t pressed = KeyValueOf(key);
    for (const int id : {kStopCommandId, kPauseCommandId})
    {
        const int64_t bound = table.GetKeyCode(id);
        if (bound == 0 || (bound & 0xffffffff) != (pressed & 0xffffffff))
            continue;
        const int64_t boundMods = bound >> 32, pressedMods = pressed >> 32;
        if ((boundMods & pressedMods) == boundMods)
            return id;
    }
    return 0;
}
} // namespace

uint32_t MainWindow::JogKeyBits(int id, bool* step)
{
    bool isStep = false;
    uint32_t bits = 0;
    if (id >= kFirstJogKeyId && id <= kLastJogKeyId)
    {
        isStep = id >= kFirstStepJogId;
        const int k = isStep ? id - kFirstStepJogId : id - kFirstJogKeyId;
        bits = k < 18 ? (1u << k) : kPairBits[k - 18];
    }
    if (step != nullptr)
        *step = isStep;
    return bits;
}

bool MainWindow::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    Command* table = gCommand;
    if (table == nullptr)
        return true;
    const int id = CommandOfKey(*table, key);
    // The emergency stop before anything, during a jog too: the jog ends at
    // once (its keys may still be held), then the stop runs.
    if (id == kEmergencyStopCommandId)
    {
        if (MotionEngine* engine = gMotionEngine)
            if (engine->GetJogDir(nullptr) != 0)
                engine->Jog(0, 0.0);
        HandleShortcut(kEmergencyStopCommandId);
        return true;
    }
    // The jog keys act through the key state (HandleJogKeys) only. A child
    // that keeps the key state to itself (a text field does while no Ctrl
    // is held) hands on the press of a jog key instead: the jog follows the
    // keys held from there, at each auto-repeat too.
    if (id >= kFirstJogKeyId && id <= kLastJogKeyId)
    {
        if (origin != this)
        {
            bool step = false;
            HandleJogKeys(&step);
        }
        return true;
    }
    // A key that jogged and is still held, its chord let go in part (Ctrl
    // before the arrow): its auto-repeat runs nothing, and the jog follows
    // the keys held (a child that keeps the key state to itself, the listing
    // while an arrow is down, hands the press on).
    if (IsHeldJogKeyPress(*table, key))
    {
        bool step = false;
        HandleJogKeys(&step);
        return true;
    }
    MotionEngine* engine = gMotionEngine;
    const bool jogging = engine != nullptr && engine->GetJogDir(nullptr) != 0;
    // The Stop and the Pause, during a jog too: the command first (a Pause
    // in a jog at a program's stop holds the jog, and the program stands at
    // its stop again), then the keyboard jog ends as at its keys' release.
    int stopId = id == kStopCommandId || id == kPauseCommandId ? id : 0;
    if (id == 0 && (jogging || jogKeysDown != 0))
        stopId = StopKeyUnderJogChord(*table, key);
    if (stopId != 0)
    {
        HandleShortcut(stopId);
        bool step = false;
        HandleJogKeys(&step);
        return true;
    }
    // No other key runs a command or types during a jog.
    if (jogging)
        return true;
    // A bound key is its command's, whether the command ran or not (it has
    // no handler, or refused): it never types.
    if (id != 0)
    {
        HandleShortcut(id);
        return true;
    }
    const juce::juce_wchar c = key.getTextCharacter();
    if (IsTypedCharacter(c))
        if (Comp_GCode* panel = gCompGCode)
        {
            if (Comp_MDI* mdi = panel->GetMDI())
                mdi->ForwardKey(juce::String::charToString(c));
            panel->FocusMDI();
        }
    return true;
}

bool MainWindow::keyStateChanged(bool, juce::Component*)
{
    bool step = false;
    HandleJogKeys(&step);
    return true;
}

void MainWindow::focusLost(FocusChangeType)
{
    bool step = false;
    HandleJogKeys(&step);
}

void MainWindow::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();
    bool step = false;
    HandleJogKeys(&step);
}

void MainWindow::modifierKeysChanged(const juce::ModifierKeys&)
{
    CheckJogChordModifiers();
}

void MainWindow::CheckJogChordModifiers()
{
    if (jogChordMods >= 0 && (GetHeldModifierKeys() & 7) != jogChordMods)
        HandleJogKeys(nullptr);
}

uint32_t MainWindow::HandleJogKeys(bool* step)
{
    // The jog keys down at the server, also while another window has the
    // keyboard (for the keys held off below).
    uint32_t down = 0;
    uint32_t stepDown = 0;
    int held = 0;
    // The step keys held (their codes as bound) and whether a key spent by
    // a chord let go in part is still held.
    int stepKeys[kLastJogKeyId - kFirstJogKeyId + 1];
    int numStepKeys = 0;
    bool spentHeld = false;
    Command* table = gCommand;
    if (table != nullptr)
    {
        DropLetGoJogKeys();
        held = GetHeldModifierKeys() & 7;
        for (int id = kFirstJogKeyId; id <= kLastJogKeyId; ++id)
        {
            const int64_t value = table->GetKeyCode(id);
            if (value == 0)
                continue;
            const int code = static_cast<int>(static_cast<uint32_t>(value & 0xffffffff));
            const int mods = static_cast<int>((value >> 32) & 7);
            // A held key jogs for the command whose chord took it only, and
            // for none once that chord was let go in part.
            const int claim = JogKeyClaim(code);
            if (claim != 0 && claim != id)
                continue;
            if (mods != held)
            {
                if (claim == id)
                    SpendJogKey(code);
                continue;
            }
            if (!KeyState::IsKeyDown(code))
                continue;
            if (claim == 0)
                ClaimJogKey(code, id);
            bool isStep = false;
            const uint32_t keyBits = JogKeyBits(id, &isStep);
            down |= keyBits;
            if (isStep)
            {
                stepDown |= keyBits;
                stepKeys[numStepKeys++] = code;
            }
        }
        spentHeld = AnyJogKeySpent();
    }

    MotionEngine* engine = gMotionEngine;
    // A pause or a stop asked since the last look: the keys down then are
    // held off; a key let go is free again.
    if (engine != nullptr)
    {
        const uint32_t halts = engine->HaltsAsked();
        if (halts != jogHaltsSeen)
        {
            jogHaltsSeen = halts;
            jogKeysHeldOff |= jogKeysDown;
        }
    }
    jogKeysHeldOff &= down;
    jogKeysDown = down;

    const uint32_t bits = HasKeyboard(*this) ? down & ~jogKeysHeldOff : 0;
    jogChordMods = bits != 0 ? held : -1;
    const bool anyStep = (bits & stepDown) != 0;
    if (step != nullptr)
        *step = anyStep;
    if (engine == nullptr)
        return bits;
    const bool running = engine->GetJogDir(nullptr) != 0;
    // A step chord that meets a running jog, or a hand still on a key whose
    // chord was let go in part, steps not: its keys are spent until let go,
    // whichever key of the chords is let go first.
    const bool refuseStep = anyStep && (running || spentHeld);
    if (refuseStep)
        for (int i = 0; i < numStepKeys; ++i)
            SpendJogKey(stepKeys[i]);
    if (bits == 0)
    {
        engine->ClearJogStep();
        if (running)
            engine->Jog(0, 0.0);
    }
    else if (running)
    {
        // A step key stops a continuous jog and starts no step; other keys
        // turn the running jog.
        if (anyStep)
            engine->Jog(0, 0.0);
        else
            engine->Jog(bits, gSettings.jogSpeed);
    }
    else if (anyStep)
    {
        if (!refuseStep)
            engine->JogStep(bits, gSettings.jogStep, gSettings.jogSpeed);
    }
    else
        engine->Jog(bits, gSettings.jogSpeed);
    return bits;
}
