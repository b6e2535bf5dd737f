#include "ui/panels/Comp_Panel_Editor.h"

#include "app/Command.h"
#include "core/AxisTables.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_Base.h"
#include "ui/toolkit/NumberText.h"
#include "ui/toolkit/UIColours.h"
#include "ui/toolkit/WindowKinds.h"

#include <algorithm>
#include <cmath>

const WindowKind kPanelEditorWindow("value editor");

namespace
{
// The fill of the call-out box the editor opens in, as the look-and-feel
// draws it whatever the colour set: 23 % grey (at 0.9 alpha).
const juce::Colour kCallOutFill = juce::Colour::greyLevel(0.23f);
} // namespace

bool Comp_Panel_Editor::IsOnCallOut() const
{
    return dynamic_cast<juce::CallOutBox*>(getParentComponent()) != nullptr;
}

juce::Colour Comp_Panel_Editor::TextColour() const
{
    const juce::Colour text = GetUIColour(12);
    if (!IsOnCallOut() || IsLightColour(text))
        return text;
    return GetContrastColour(kCallOutFill);
}

juce::Colour Comp_Panel_Editor::RefusalColour() const
{
    // The refusal's red, lightened on the call-out so that it reads there
    // as well as the caption does.
    return IsOnCallOut() ? kRefusedFieldColour.interpolatedWith(juce::Colours::white, 0.45f) : kRefusedFieldColour;
}

void Comp_Panel_Editor::ApplyTextColours()
{
    captionColour = TextColour().withAlpha(0.9f);
    caption.setColour(juce::Label::textColourId, refusalShown ? RefusalColour() : captionColour);
    // Selected text is the set's text on the set's background (the
    // highlight); any other on the editor's ground.
    entry.setColour(juce::TextEditor::textColourId, TextColour());
    entry.setColour(juce::TextEditor::highlightedTextColourId, GetUIColour(12));
    // A colour change applies to text typed from now on: the text there is
    // written again in the new colour.
    entry.applyColourToAllText(TextColour(), true);
}

void Comp_Panel_Editor::parentHierarchyChanged()
{
    ApplyTextColours();
}

Comp_Panel_Editor::Comp_Panel_Editor(int row, int command, const juce::String& shownFirst)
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
    captionText = text;
    const juce::Rectangle<int> inner = getLocalBounds().reduced(3);
    caption.setBounds(inner.getX(), inner.getY(), inner.getWidth(), std::min(22, inner.getHeight()));
    addAndMakeVisible(caption);

    entryArea = inner.withTrimmedTop(std::min(30, inner.getHeight()));
    entry.setBounds(entryArea);
    entry.setFont(MakePanelFont(36.0f));
    ApplyTextColours();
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
    // (select all, fit) runs here at once, so a key typed before the
    // message loop runs replaces the text and nothing posted undoes it.
    initialText = shownFirst;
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
    // A change that a refusal itself made (its text back, or a change
    // message posted before it) keeps the refusal shown.
    if (refusalShown && entry.getText() != initialText)
        ShowRefusal(false);
    FitEntry();
}

void Comp_Panel_Editor::FitEntry()
{
    const juce::String t = entry.getText();
    const int tw = juce::roundToInt(std::ceil(entry.getFont().getStringWidthFloat(t))) + 11;
    const int x = std::max(entryArea.getX(), entryArea.getWidth() - tw);
    const int w = std::min(tw, entryArea.getX() + entryArea.getWidth() - x);
    entry.setBounds(x, entryArea.getY(), w, entryArea.getHeight());
}

bool Comp_Panel_Editor::ReadValue(double& value, juce::String* refusal) const
{
    juce::String reason;
    const bool read = ReadFieldNumber(entry.getText(), gSettings.displayDoEval != 0, limits, value, reason);
    if (refusal != nullptr)
        *refusal = reason;
    return read;
}

void Comp_Panel_Editor::ShowRefusal(bool on, const juce::String& message)
{
    refusalShown = on;
    caption.setText(on ? message : captionText, juce::dontSendNotification);
    caption.setColour(juce::Label::textColourId, on ? RefusalColour() : captionColour);
    entry.setColour(juce::TextEditor::outlineColourId, on ? kRefusedFieldColour : juce::Colours::transparentWhite);
    entry.setColour(juce::TextEditor::focusedOutlineColourId,
                    on ? kRefusedFieldColour : juce::Colours::transparentWhite);
    entry.repaint();
}

bool Comp_Panel_Editor::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey && !key.getModifiers().isAnyModifierKeyDown())
    {
        double value = 0.0;
        juce::String message;
        if (ReadValue(value, &message))
        {
            sendChangeMessage();
            return true;
        }
        // Refused: the first text comes back, selected, so the next key
        // replaces it, and the caption says why.
        entry.setText(initialText, false);
        entry.moveCaretToTop(false);
        entry.moveCaretToEnd(true);
        FitEntry();
        ShowRefusal(true, message);
        return true;
    }
    return false;
}

bool Comp_Panel_Editor::keyStateChanged(bool, juce::Component*) { return false; }

