#include "ui/panels/Comp_MDI.h"

#include "app/Command.h"
#include "app/WindowSeam.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"
#include "settings/MySettings.h"
#include "settings/Translations.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_GCodeFonts.h"
#include "ui/panels/KeyCommand.h"
#include "ui/toolkit/KeyState.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/WindowKinds.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The pop-up of the input line's history.
const WindowKind kInputHistory("input history");
} // namespace

namespace
{
constexpr int kHistoryRowHeight = 22;
const char* const kTextJobStop = "Can not execute MDI at a stop of manual input. MDI runs at a program's own stop; "
                                 "resume or stop the manual input first.";
const char* const kReadPastStop = "Can not execute MDI at this stop: the program had read past it when single step "
                                  "was switched on. MDI runs at a later stop, once those lines have run.";

juce::Font InputLineFont()
{
    return juce::Font(GetInputLineTypeface()).withHeight(20.0f);
}

// The text as the line holds it, as UTF-8: line ends as "\n" (a "\r\n" or
// "\r"), a tab as a blank, and no other control character (C0, DEL, C1),
// none of which the interpreter reads. One pass over the bytes, where those
// are single bytes and the C1 controls two (0xC2, then 0x80 to 0x9F): the
// editor's own replacement of "\r\n" copies the whole text at every line
// end, and a paste of many lines took minutes.
std::string KeptText(const juce::String& text)
{
    const char* p = text.toRawUTF8();
    const size_t n = text.getNumBytesAsUTF8();
    std::string kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '\r')
        {
            kept += '\n';
            if (i + 1 < n && p[i + 1] == '\n')
                ++i;
        }
        else if (c == '\t')
            kept += ' ';
        else if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(p[i + 1]) >= 0x80
                 && static_cast<unsigned char>(p[i + 1]) <= 0x9F)
            ++i;
        else if ((c >= 32 && c != 127) || c == '\n')
            kept += static_cast<char>(c);
    }
    return kept;
}

// Why the engine takes no code now, and when it does: at the operator's
// pause (asked for or held, no resume on its way) that is no stop of the
// program, only a program's own stop takes code; otherwise the machine runs.
void RefusalWords(const MotionEngine& engine, std::string& title, std::string& message)
{
    // A single step's stop the program had read lines past: its interpreter
    // stands beyond the machine.
    if (engine.IsAtProgramStop() && engine.LinesReadPastStop())
    {
        title = Translate("Machine is paused!").toStdString();
        message = Translate(kReadPastStop).toStdString();
        return;
    }
    // A stop of manual input's own code (an M0 of text run from idle): code
    // goes in only at a program's stop.
    if (engine.IsTextJobAtStop())
    {
        title = Translate("Machine is paused!").toStdString();
        message = Translate(kTextJobStop).toStdString();
        return;
    }
    // The engine's pause state: paused or coming to rest, no resume on its
    // way, and not at a program's own stop.
    if (engine.IsPaused() && !engine.IsResuming() && !engine.IsAtProgramStop())
    {
        title = Translate("Machine is paused!").toStdString();
        message = Translate("Can not execute MDI at this pause. MDI runs only at a program's own stop between two "
                            "lines (M0, M1, single step).")
                      .toStdString();
        return;
    }
    title = "Machine is running!";
    message = "Can not execute MDI if machine is running.";
}

// The engine's completion of a manual line (any thread).
void LineDone()
{
    if (Command* command = gCommand)
        command->RefreshASync();
}
} // namespace

// ---------------------------------------------------------------- the pop-up

bool Comp_MDIHistory::MyListbox::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey)
        return false;
    return juce::ListBox::keyPressed(key);
}

Comp_MDIHistory::Comp_MDIHistory(const std::vector<MDIHistoryEntry>& e, Listener* l) : entries(e), listener(l)
{
    listBox.setModel(this);
    listBox.setMultipleSelectionEnabled(false);
    listBox.setRowHeight(kHistoryRowHeight);
    listBox.setOutlineThickness(5);
    listBox.addKeyListener(this);
    // The list runs the emergency stop on its key itself (keyPressed).
    StopControls::MarkRunsEmergencyStopKey(*this);
    addAndMakeVisible(listBox);
    listBox.updateContent();
    listBox.selectRow(0);
}

Comp_MDIHistory::~Comp_MDIHistory()
{
    listBox.removeKeyListener(this);
    listBox.setModel(nullptr);
    if (listener != nullptr)
        listener->HistoryClosed();
}

void Comp_MDIHistory::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= (int) entries.size())
        return;
    if (selected)
    {
        g.setColour(juce::Colour(0xff00bfff));
        g.fillRect(2, 2, width - 4, height - 4);
    }
    g.setColour(juce::Colour(0xff000000));
    g.setFont(InputLineFont());
    // Only what a row can show: the replacement copies the text at every
    // line end, and an entry can hold a pasted program.
    const juce::String shown = entries[(size_t) row].text.substring(0, std::max(width, 0) + 8);
    g.drawText(shown.replace("\n", " | "), 6, 0, width - 2, height, juce::Justification::centredLeft, true);
}

bool Comp_MDIHistory::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // Escape goes on to the pop-up, which closes on it.
    if (RunPopupEmergencyStopKey(key))
        return !key.isKeyCode(juce::KeyPress::escapeKey);
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return false;
    const int row = listBox.getSelectedRow();
    if (row >= 0 && row < (int) entries.size() && listener != nullptr)
        listener->LinePicked(entries[(size_t) row].text, entries[(size_t) row].id);
    return true;
}

// ---------------------------------------------------------------- the line

Comp_MDI::Comp_MDI()
{
    setMultiLine(true, false);
    setReturnKeyStartsNewLine(false);
    setScrollbarsShown(false);
    setFont(InputLineFont());
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xffffffff));
    setColour(juce::TextEditor::textColourId, juce::Colour(0xff000000));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(0xff90ee90));
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xff000000));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0x00ffffff));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffadd8e6));
    setColour(juce::TextEditor::shadowColourId, juce::Colour(0xff008000));
    addListener(this);
    addKeyListener(this);
    // The caret shows only while the line has the keyboard focus, but once
    // placed, JUCE's caret blinks on a timer whether or not it shows: the
    // line has one only while it has the focus.
    setCaretVisible(false);
}

Comp_MDI::~Comp_MDI()
{
    // The pop-up calls the line: it no longer does, and closes (its modal
    // callback owns it and deletes it on the message loop).
    if (juce::CallOutBox* box = historyBox.getComponent())
    {
        if (auto* content = dynamic_cast<Comp_MDIHistory*>(box->getChildComponent(0)))
            content->DropListener();
        historyBox = nullptr;
        box->setVisible(false);
        box->exitModalState(0);
    }
    removeKeyListener(this);
    removeListener(this);
}

void Comp_MDI::paint(juce::Graphics& g)
{
    g.fillAll(hasKeyboardFocus(true) ? juce::Colour(0xffadd8e6) : juce::Colour(0xffffffff));
}

void Comp_MDI::focusGained(FocusChangeType cause)
{
    deleteHeld = false;
    setCaretVisible(true);
    juce::TextEditor::focusGained(cause);
    repaint();
}

void Comp_MDI::focusLost(FocusChangeType cause)
{
    setCaretVisible(false);
    juce::TextEditor::focusLost(cause);
    repaint();
}

void Comp_MDI::textEditorTextChanged(juce::TextEditor&)
{
    const juce::String text = getText();
    lines = juce::StringArray::fromLines(text);
    lineCount = lines.size();
    juce::StringArray fixed = lines;
    for (juce::String& line : fixed)
        if (!line.startsWithChar('/') && !line.startsWithChar('!') && !line.startsWithChar('('))
            line = line.replaceCharacter(',', '.');
    const juce::String joined = fixed.joinIntoString("\n");
    if (joined != text)
    {
        const int caret = getCaretPosition();
        setText(joined, true);
        setCaretPosition(caret);
    }
    if (juce::Component* parent = getParentComponent())
        parent->resized();
}

void Comp_MDI::insertTextAtCaret(const juce::String& text)
{
    const std::string kept = KeptText(text);
    // Nothing left (DEL from Ctrl+Alt+Delete): the selection stays as well.
    if (kept.empty() && text.isNotEmpty())
        return;
    if (kept.size() == text.getNumBytesAsUTF8() && std::memcmp(kept.data(), text.toRawUTF8(), kept.size()) == 0)
        juce::TextEditor::insertTextAtCaret(text);
    else
        juce::TextEditor::insertTextAtCaret(juce::String::fromUTF8(kept.data(), (int) kept.size()));
}

void Comp_MDI::ForwardKey(const juce::String& text)
{
    insertTextAtCaret(text);
}

bool Comp_MDI::HandleEmergencyStopKey(const juce::KeyPress& key)
{
    Command* command = gCommand;
    if (command == nullptr || CommandOfKey(*command, key) != kEmergencyStopCommandId)
        return false;
    command->Execute(kEmergencyStopCommandId, nullptr, 0);
    return true;
}

bool Comp_MDI::IsEditingKey(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (key.getModifiers().isCtrlDown())
    {
        const int letter = juce::CharacterFunctions::toUpperCase((juce::juce_wchar) code);
        return letter == 'A' || letter == 'C' || letter == 'V' || letter == 'X' || letter == 'Z';
    }
    for (int own : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey, juce::KeyPress::tabKey,
                    juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey,
                    juce::KeyPress::rightKey, juce::KeyPress::homeKey, juce::KeyPress::endKey,
                    juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey})
        if (code == own)
            return true;
    return false;
}

bool Comp_MDI::DeletesNothing(const juce::KeyPress& key) const
{
    return IsPlainDeleteKey(key) && getTotalNumChars() == 0;
}

bool Comp_MDI::HandBoundKeyToWindow(const juce::KeyPress& key)
{
    Command* command = gCommand;
    if (command == nullptr || (IsEditingKey(key) && !DeletesNothing(key)) || CommandOfKey(*command, key) == 0)
        return false;
    // Ctrl keys leave the line, as the unbound ones do.
    if (key.getModifiers().isCtrlDown())
        FocusMainWindow();
    juce::Component* top = getTopLevelComponent();
    if (auto* window = dynamic_cast<juce::KeyListener*>(top); window != nullptr && top != this)
        window->keyPressed(key, this);
    return true;
}

void Comp_MDI::FocusMainWindow()
{
    juce::Component* top = getTopLevelComponent();
    if (top != nullptr && top != this && top->isShowing())
    {
        top->setWantsKeyboardFocus(true);
        top->grabKeyboardFocus();
    }
    else
        giveAwayKeyboardFocus();
}

bool Comp_MDI::keyStateChanged(bool isKeyDown, juce::Component*)
{
    // The server's key vector (asked only while a hold stands): an
    // auto-repeat's release never ends the hold.
    if (!isKeyDown && deleteHeld && !KeyState::IsKeyDown(juce::KeyPress::backspaceKey)
        && !KeyState::IsKeyDown(juce::KeyPress::deleteKey))
        deleteHeld = false;
    return false;
}

bool Comp_MDI::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (HandleEmergencyStopKey(key))
        return true;
    // A jog's key still held after its chord's modifier was let go: its
    // auto-repeat opens no history, moves no caret and types nothing; the
    // window's keyboard jog has it.
    if (Command* command = gCommand; command != nullptr && IsHeldJogKeyPress(*command, key))
    {
        juce::Component* top = getTopLevelComponent();
        if (auto* window = dynamic_cast<juce::KeyListener*>(top); window != nullptr && top != this)
            window->keyPressed(key, this);
        return true;
    }
    // The key that emptied the line, still held: its repeats delete nothing
    // and run nothing.
    if (DeletesNothing(key) && deleteHeld)
        return true;
    if (HandBoundKeyToWindow(key))
        return true;
    const juce::ModifierKeys mods = key.getModifiers();
    const int code = key.getKeyCode();
    if (mods.isCtrlDown())
    {
        // The line's own Ctrl keys (select all, copy, paste, cut, undo) stay
        // in it; any other leaves it.
        if (!IsEditingKey(key))
            FocusMainWindow();
        return false;
    }
    const juce::String picked = pickedText;
    const int pickedCommand = pickedId;
    pickedText.clear();
    pickedId = 0;

    if (code == juce::KeyPress::returnKey)
    {
        if (mods.isShiftDown() && !mods.isAltDown() && !mods.isCommandDown())
        {
            if (lineCount <= 24)
                insertTextAtCaret("\n");
            return true;
        }
        if (mods.isAnyModifierKeyDown())
            return false;
        const juce::String text = getText();
        bool refused = false;
        const std::string kept = KeptText(text);
        if (kept != text.toStdString())
        {
            // Typing and pasting leave none, but a text set whole (a history
            // entry saved so) can hold them. They are taken out; the operator
            // sees the line that is left before it runs.
            refused = true;
            setText(juce::String::fromUTF8(kept.data(), (int) kept.size()), true);
            MotionEngine::ShowAlertWindowAsync(
                "Error", "The line held invisible control characters, which were removed. Check it and run it again.");
        }
        else if (text.isNotEmpty())
        {
            if (!text.startsWith("//"))
                refused = !ExecuteLine(text);
            else if (picked.isNotEmpty() && picked == text && pickedCommand != 0)
            {
                if (Command* command = gCommand)
                    if (const CommandItem* item = command->GetItem(pickedCommand))
                    {
                        command->UpdateStates(pickedCommand, pickedCommand);
                        if (item->enabled.load())
                        {
                            command->Execute(pickedCommand, nullptr, 0);
                            AddToHistory(text, pickedCommand);
                        }
                    }
            }
        }
        // A refused line stays, so that the operator can mend and run it.
        if (!refused)
            setText({}, true);
        FocusMainWindow();
        if (Command* command = gCommand)
            command->Refresh();
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        FocusMainWindow();
        return true;
    }
    const bool tabLike = code == juce::KeyPress::tabKey;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || tabLike)
    {
        if (!tabLike && getText().containsChar('\n'))
            return false;
        if (!history.empty() && !IsHistoryOpen())
        {
            ShowHistory();
            return true;
        }
        return false;
    }
    // The editor's own: a character goes (the key held from here on), or
    // the caret moves (Home and End to the ends of the line it stands in,
    // with Shift selecting).
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        deleteHeld = true;
        return false;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::homeKey
        || code == juce::KeyPress::endKey)
        return false;
    return key.getTextCharacter() == 0;
}

// ---- running

bool Comp_MDI::ExecuteLine(const juce::String& text)
{
    if (text.startsWithChar('/'))
    {
        Command* c = gCommand;
        if (c != nullptr)
        {
            const int id = c->FindIdByKeyText(text.trimCharactersAtStart("/"));
            if (CommandItem* item = id > 0 ? c->GetItem(id) : nullptr)
            {
                c->UpdateStates(id, id);
                if (item->enabled.load())
                {
                    c->Execute(id, nullptr, 0);
                    AddToHistory(text, id);
                }
            }
        }
        Window::ApplyDisplaySettings();
        return true;
    }
    std::string title;
    std::string message;
    MotionEngine* engine = gMotionEngine;
    if (!IsControllerPresent() || engine == nullptr)
    {
        title = "Error";
        message = "Controller is not connected!";
    }
    else if (!IsControllerConnected())
    {
        title = "Error";
        message = "Firmware version is not correct!";
    }
    else if (!engine->CanExecute())
        RefusalWords(*engine, title, message);
    else
    {
        const juce::String error = Interpreter::InterpCls::CheckGCode(0, text, {}, nullptr);
        if (error.isNotEmpty())
        {
            title = "Error in G-Code";
            message = error.toStdString();
        }
        else if (engine->Execute(text, &LineDone))
            AddToHistory(text, 0);
        else
            RefusalWords(*engine, title, message);
    }
    if (!title.empty())
        MotionEngine::ShowAlertWindowAsync(title, message);
    Window::ApplyDisplaySettings();
    return title.empty();
}

// ---- history

void Comp_MDI::AddToHistory(const juce::String& text, int id)
{
    for (size_t k = 0; k < history.size() && k < 3; ++k)
        if (history[k].text == text)
            return;
    history.insert(history.begin(), MDIHistoryEntry{text, id});
    if ((int) history.size() > kMaxHistory)
        history.resize((size_t) kMaxHistory);
}

const MDIHistoryEntry* Comp_MDI::GetHistoryLine(int k) const
{
    return k >= 0 && k < (int) history.size() ? &history[(size_t) k] : nullptr;
}

void Comp_MDI::RestoreHistoryLine(const juce::String& text)
{
    PushHistoryLine(MDIHistoryEntry{text, 0});
}

void Comp_MDI::PushHistoryLine(const MDIHistoryEntry& entry)
{
    if (!history.empty() && history.back().text == entry.text)
        return;
    if ((int) history.size() >= kMaxHistory)
        return;
    history.push_back(entry);
}

void Comp_MDI::ClearHistory()
{
    if (juce::CallOutBox* box = historyBox.getComponent())
        box->dismiss();
    history.clear();
}

juce::StringArray Comp_MDI::GetHistory() const
{
    juce::StringArray texts;
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        texts.add(it->text);
    return texts;
}

juce::Rectangle<int> Comp_MDI::HistorySize() const
{
    const int entries = (int) history.size();
    const int width = std::max(getWidth() - 20, 250);
    const int height = entries <= 2 ? 88 : std::min(kHistoryRowHeight * (entries + 1), kHistoryRowHeight * 20);
    return {0, 0, width, height};
}

void Comp_MDI::ShowHistory()
{
    if (IsHistoryOpen() || history.empty())
        return;
    auto content = std::make_unique<Comp_MDIHistory>(history, this);
    content->setName("MDI History");
    content->setSize(HistorySize().getWidth(), HistorySize().getHeight());
    juce::Component* list = &content->GetListBox();
    historyBox = &juce::CallOutBox::launchAsynchronously(std::move(content), getScreenBounds(), nullptr);
    kInputHistory.Mark(*historyBox);
    list->grabKeyboardFocus();
}

void Comp_MDI::LinePicked(const juce::String& text, int id)
{
    if (text.isNotEmpty())
    {
        setText(text, true);
        moveCaretToEnd();
    }
    pickedText = text;
    pickedId = id;
    if (juce::CallOutBox* box = historyBox.getComponent())
        box->dismiss();
    grabKeyboardFocus();
}

// ---------------------------------------------------------------- saving

namespace
{
// Cuts text at every "|" that does not stand between double quotes.
juce::StringArray SplitOutsideQuotes(const juce::String& text)
{
    juce::StringArray parts;
    juce::String part;
    bool quoted = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == '"')
            quoted = !quoted;
        if (c == '|' && !quoted)
        {
            parts.add(part);
            part.clear();
        }
        else
            part += juce::String::charToString(c);
    }
    parts.add(part);
    return parts;
}

// A decimal id within int range; 0 otherwise.
int ParseId(const juce::String& text)
{
    if (text.isEmpty() || text.length() > 10 || !text.containsOnly("0123456789"))
        return 0;
    const juce::int64 value = text.getLargeIntValue();
    return value > 0 && value <= 0x7fffffff ? (int) value : 0;
}
} // namespace

void LoadMDIHistory()
{
    Comp_GCode* panel = gCompGCode;
    MySettings* store = gMySettings;
    if (panel == nullptr)
        return;
    Comp_MDI& mdi = *panel->GetMDI();
    mdi.ClearHistory();
    if (store == nullptr)
        return;
    const int count = std::min(store->ReadInt("mdiHistoryCount", 0), Comp_MDI::kMaxHistory);
    Command* command = gCommand;
    for (int n = 0; n < count; ++n)
    {
        const juce::String text = store->ReadText("mdiHistory" + juce::String(n), {});
        if (text.isEmpty())
            continue;
        if (!text.startsWith("//"))
        {
            // A command line run here ("/keytext") was saved with its id.
            const int bar = text.lastIndexOfChar('|');
            if (text.startsWithChar('/') && bar > 0 && text.substring(bar + 1).containsOnly("0123456789")
                && text.substring(bar + 1).isNotEmpty())
            {
                const int id = ParseId(text.substring(bar + 1));
                const bool known = id != 0 && command != nullptr && command->GetItem(id) != nullptr;
                mdi.PushHistoryLine(MDIHistoryEntry{text.substring(0, bar), known ? id : 0});
            }
            else
                mdi.RestoreHistoryLine(text);
            continue;
        }
        const juce::StringArray parts = SplitOutsideQuotes(text);
        if (parts.size() != 2 || command == nullptr)
            continue;
        const int id = ParseId(parts[1]);
        if (id == 0)
            continue;
        const CommandItem* item = command->GetItem(id);
        if (item == nullptr || item->name != parts[0].trimCharactersAtStart("/"))
            continue;
        mdi.PushHistoryLine(MDIHistoryEntry{parts[0], id});
    }
}

void SaveMDIHistory()
{
    Comp_GCode* panel = gCompGCode;
    MySettings* store = gMySettings;
    if (panel == nullptr || store == nullptr)
        return;
    const Comp_MDI& mdi = *panel->GetMDI();
    const bool wasReadOnly = store->readOnly;
    store->readOnly = true;
    const int count = mdi.GetHistoryCount();
    store->WriteInt("mdiHistoryCount", count);
    for (int n = 0; n < count; ++n)
        if (const MDIHistoryEntry* entry = mdi.GetHistoryLine(n))
            store->WriteText("mdiHistory" + juce::String(n),
                             entry->id != 0 ? entry->text + "|" + juce::String(entry->id) : entry->text);
    store->readOnly = wasReadOnly;
}
