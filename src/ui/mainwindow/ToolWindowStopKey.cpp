#include "ui/mainwindow/ToolWindowStopKey.h"

#include "app/Command.h"
#include "app/StopRule.h"
#include "ui/panels/Comp_MDI.h"
#include "ui/panels/KeyCommand.h"
#include "ui/toolkit/KeyState.h"
#include "ui/toolkit/StopControls.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>

namespace
{
// True when the component takes typed text; holdsText tells whether it
// holds any.
bool IsTextInput(juce::Component& c, bool& holdsText)
{
    if (auto* text = dynamic_cast<juce::TextEditor*>(&c); text != nullptr && !text->isReadOnly())
    {
        holdsText = !text->isEmpty();
        return true;
    }
    if (auto* code = dynamic_cast<juce::CodeEditorComponent*>(&c); code != nullptr && !code->isReadOnly())
    {
        holdsText = code->getDocument().getNumCharacters() > 0;
        return true;
    }
    return false;
}

// A key the text box keeps: a character it types, or a key it edits with
// (the caret keys, Return, Tab, Escape, Ctrl+A, C, V, X and Z). Backspace
// and Delete only while it holds text: in an empty box they delete nothing.
bool KeptByTextBox(juce::Component& c, const juce::KeyPress& key)
{
    bool holdsText = false;
    if (!IsTextInput(c, holdsText))
        return false;
    if (IsPlainDeleteKey(key))
        return holdsText;
    const juce::ModifierKeys mods = key.getModifiers();
    const juce::juce_wchar typed = key.getTextCharacter();
    if (!mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown() && typed >= ' ' && typed != 127)
        return true;
    return Comp_MDI::IsEditingKey(key);
}

bool IsEmptyTextBox(juce::Component& c)
{
    bool holdsText = false;
    return IsTextInput(c, holdsText) && !holdsText;
}

bool IsButtonKey(juce::Component& c, const juce::KeyPress& key)
{
    for (juce::Component* child : c.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->isRegisteredForShortcut(key))
            return true;
        if (IsButtonKey(*child, key))
            return true;
    }
    return false;
}

// A key of a box, a pop-up or a menu itself (a window that is neither a
// document window nor the About picture): Return and Escape (which answer or
// close it), Space and the arrows (a menu's), and its buttons' keys.
bool IsWindowsOwnKey(juce::Component& top, const juce::KeyPress& key)
{
    if (dynamic_cast<juce::ResizableWindow*>(&top) != nullptr || dynamic_cast<juce::SplashScreen*>(&top) != nullptr)
        return false;
    for (int own : {juce::KeyPress::escapeKey, juce::KeyPress::returnKey, juce::KeyPress::spaceKey,
                    juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey})
        if (key.isKeyCode(own))
            return true;
    return IsButtonKey(top, key);
}

StopRule::Control ControlOf(int id)
{
    return id == kEmergencyStopCommandId ? StopRule::Control::EmergencyStop
           : id == kStopCommandId        ? StopRule::Control::Stop
                                         : StopRule::Control::Pause;
}
} // namespace

ToolWindowStopKey::ToolWindowStopKey(juce::Component& window) : main(window)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

ToolWindowStopKey::~ToolWindowStopKey()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    for (auto& component : listenedTo)
        if (juce::Component* c = component.getComponent())
            c->removeKeyListener(this);
}

void ToolWindowStopKey::Listen(juce::Component& component)
{
    for (const auto& c : listenedTo)
        if (c.getComponent() == &component)
            return;
    component.addKeyListener(this);
    listenedTo.emplace_back(&component);
}

void ToolWindowStopKey::ListenToWindows()
{
    // Components gone since are forgotten.
    listenedTo.erase(std::remove_if(listenedTo.begin(), listenedTo.end(),
                                    [](const juce::Component::SafePointer<juce::Component>& c) {
                                        return c.getComponent() == nullptr;
                                    }),
                     listenedTo.end());
    // Every window of the program but the main one, whether it takes the
    // keyboard focus or not (the About picture takes the keys of the server's
    // focus without a focused component), and every modal one (a menu).
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component* c = desktop.getComponent(i); c != nullptr && c != &main)
            Listen(*c);
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (juce::Component* c = juce::Component::getCurrentlyModalComponent(i);
            c != nullptr && c->getTopLevelComponent() != &main)
            Listen(*c);
}

void ToolWindowStopKey::mouseDown(const juce::MouseEvent&)
{
    ListenToWindows();
}

void ToolWindowStopKey::mouseUp(const juce::MouseEvent&)
{
    ListenToWindows();
}

void ToolWindowStopKey::globalFocusChanged(juce::Component* focused)
{
    deletingKey = 0;
    ListenToWindows();
    if (focused == nullptr)
        return;
    juce::Component* top = focused->getTopLevelComponent();
    if (top == nullptr || top == &main)
        return;
    Listen(*focused);
}

bool ToolWindowStopKey::IsAboveMain(const juce::Component& main)
{
    // A box, a dialog, a menu or a pop-up that holds the modal state.
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (juce::Component* c = juce::Component::getCurrentlyModalComponent(i);
            c != nullptr && c->getTopLevelComponent() != &main)
            return true;
    // Another window of the program with the server's keyboard focus.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component* c = desktop.getComponent(i); c != nullptr && c != &main && c->isVisible())
            if (juce::ComponentPeer* peer = c->getPeer(); peer != nullptr && peer->isFocused())
                return true;
    return false;
}

bool ToolWindowStopKey::keyStateChanged(bool isKeyDown, juce::Component*)
{
    if (!isKeyDown && deletingKey != 0 && !KeyState::IsKeyDown(deletingKey))
        deletingKey = 0;
    return false;
}

bool ToolWindowStopKey::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    Command* command = gCommand;
    if (command == nullptr || origin == nullptr)
        return false;
    // The window's listener leaves a key to the focused component's inside
    // it, which heard it first; it takes the keys handed to the window
    // itself.
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && origin->isParentOf(focused))
        return false;
    const int id = CommandOfKey(*command, key);
    if (!IsStopCommand(id) || StopControls::TakesEveryKey(origin))
        return false;
    juce::Component* top = origin->getTopLevelComponent();
    const bool windowsKey = top != nullptr && IsWindowsOwnKey(*top, key);

    if (id == kEmergencyStopCommandId && StopControls::RunsEmergencyStopKey(origin))
        return false;
    if (windowsKey)
    {
        // The window keeps its key; the emergency stop goes with it only
        // while the machine moves (judged now, before the box closes).
        if (StopRule::Decide(ControlOf(id), StopRule::Now(true)) != StopRule::Act::Nothing)
            command->Execute(kEmergencyStopCommandId, nullptr, 0);
        return false;
    }
    if (id == kEmergencyStopCommandId)
    {
        // At once, before a text box can take it; from here it engages only.
        command->Execute(kEmergencyStopCommandId, nullptr, 0);
        return true;
    }
    if (KeptByTextBox(*origin, key))
    {
        // Deleting: the repeats of the held key that follow in the box it
        // emptied run nothing.
        if (IsPlainDeleteKey(key))
            deletingKey = key.getKeyCode();
        return false;
    }
    if (deletingKey != 0 && key.getKeyCode() == deletingKey && IsEmptyTextBox(*origin))
        return false;
    command->UpdateStates(id, id);
    const CommandItem* item = command->GetItem(id);
    if (item == nullptr || !item->enabled.load())
        return false;
    // What the Pause does from here is the rule's (it holds, never resumes).
    command->Execute(id, nullptr, 0);
    return true;
}
