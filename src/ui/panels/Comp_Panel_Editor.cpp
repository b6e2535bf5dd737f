#include "ui/panels/Comp_Panel_Editor.h"

#include "app/Command.h"
#include "core/AxisTables.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_Base.h"
#include "ui/toolkit/UIColours.h"

#include <algorithm>

Comp_Panel_Editor::Comp_Panel_Editor(int row, int command, const juce::String& initialText)
    : axisRow(row), commandId(command)
{
    setName("edit");
    setSize(220, 76);

    juce::String text;
    if (axisRow >= 0 && axisRow < kSettingsAxes)
    {
        const int axis = gSettings.displayAxisOrder[axisRow];
        if (axis >= 0 && axis < kSettingsAxes)
            text = juce::String::charToString(static_cast<juce::juce_wchar>(AxisLetter(axis)));
    }
    if (Command* c = gCommand)
        if (const CommandItem* item = c->GetItem(commandId))
        {
            if (text.isNotEmpty())
                text += " - ";
            text += item->name;
        }
    caption.setFont(juce::Font(18.0f, juce::Font::bold));
    caption.setText(text, juce::dontSendNotification);
    const juce::Rectangle<int> inner = getLocalBounds().reduced(3);
    caption.setBounds(inner.getX(), inner.getY(), inner.getWidth(), std::min(22, inner.getHeight()));
    addAndMakeVisible(caption);

    entryArea = inner.withTrimmedTop(std::min(30, inner.getHeight()));
    entry.setBounds(entryArea);
    entry.setFont(MakePanelFont(36.0f));
    entry.setColour(juce::TextEditor::textColourId, GetUIColour(12));
    entry.setColour(juce::TextEditor::highlightedTextColourId, GetUIColour(12));
    entry.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);
    entry.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    entry.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    entry.setColour(juce::TextEditor::highlightColourId, GetUIColour(0));
    entry.setColour(juce::TextEditor::shadowColourId, juce::Colour(0xFFFF0000));
    entry.setBorder(juce::BorderSize<int>(0));
    // Return reaches the key listener, which decides whether it is taken.
    entry.setEscapeAndReturnKeysConsumed(false);
    entry.addListener(this);
    entry.addKeyListener(this);
    addAndMakeVisible(entry);
    // The initial text goes in without a posted notification: its handling
    // (select all, filter, fit) runs here at once, so a key typed before the
    // message loop runs replaces the text and nothing posted undoes it.
    entry.setText(initialText, false);
    textEditorTextChanged(entry);
}

Comp_Panel_Editor::~Comp_Panel_Editor()
{
    entry.removeKeyListener(this);
    entry.removeListener(this);
}

void Comp_Panel_Editor::Close()
{
    if (auto* box = dynamic_cast<juce::CallOutBox*>(getParentComponent()))
        box->dismiss();
}

void Comp_Panel_Editor::textEditorTextChanged(juce::TextEditor&)
{
    if (firstChangePending)
    {
        firstChangePending = false;
        entry.moveCaretToTop(false);
        entry.moveCaretToEnd(true);
    }
    int caret = entry.getCaretPosition();
    const bool eval = gSettings.displayDoEval != 0;
    const juce::String field = entry.getText();
    juce::String t = field.retainCharacters(eval ? "+-*/()0123456789.," : "+-0123456789.,");
    if (t != field)
    {
        entry.setText(lastAccepted, true);
        entry.setCaretPosition(std::max(0, caret - 1));
        return;
    }
    t = t.replaceCharacter(',', '.');
    if (!eval)
    {
        const int point = field.indexOfChar('.');
        for (const juce::juce_wchar sign : {juce::juce_wchar('-'), juce::juce_wchar('+')})
        {
            const int first = t.indexOfChar(sign);
            const int last = t.lastIndexOfChar(sign);
            if (first >= 1)
            {
                t = t.substring(0, first) + t.substring(first + 1);
                caret = first;
            }
            else if (last > 0)
            {
                t = t.substring(0, last) + t.substring(last + 1);
                caret = last;
            }
        }
        const int first = t.indexOfChar('.');
        const int last = t.lastIndexOfChar('.');
        if (first != last)
        {
            const int cut = first == point ? last : first;
            t = t.substring(0, cut) + t.substring(cut + 1);
            caret = cut;
        }
    }
    if (t != entry.getText())
    {
        entry.setText(t, true);
        entry.setCaretPosition(caret);
    }
    lastAccepted = t;

    const int tw = juce::roundToInt(std::ceil(entry.getFont().getStringWidthFloat(t))) + 11;
    const int x = std::max(entryArea.getX(), entryArea.getWidth() - tw);
    const int w = std::min(tw, entryArea.getX() + entryArea.getWidth() - x);
    entry.setBounds(x, entryArea.getY(), w, entryArea.getHeight());
}

bool Comp_Panel_Editor::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey && !key.getModifiers().isAnyModifierKeyDown())
    {
        sendChangeMessage();
        return true;
    }
    return false;
}

bool Comp_Panel_Editor::keyStateChanged(bool, juce::Component*) { return false; }

