#include "ui/dialogs/Form_Log.h"

#include "ui/toolkit/UIColours.h"

namespace
{
juce::String LineText(const std::string& line)
{
    if (juce::CharPointer_UTF8::isValidString(line.data(), static_cast<int>(line.size())))
        return juce::String::fromUTF8(line.data(), static_cast<int>(line.size()));
    juce::String s;
    s.preallocateBytes(line.size() * 2);
    for (unsigned char c : line)
        s += juce::String::charToString(static_cast<juce::juce_wchar>(c));
    return s;
}
} // namespace

Form_Log::Form_Log(const std::vector<std::string>& lines)
{
    setName("Log");
    text.setMultiLine(true, false);
    text.setReadOnly(true);
    text.setScrollbarsShown(true);
    text.setCaretVisible(false);
    text.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    juce::String all;
    for (const std::string& line : lines)
        all << LineText(line) << "\n";
    text.setText(all, false);
    addAndMakeVisible(text);
    setSize(600, 400);
}

void Form_Log::AppendLog(const std::string& line)
{
    text.moveCaretToEnd();
    text.insertTextAtCaret(LineText(line) + "\n");
}

void Form_Log::ClearLog()
{
    text.clear();
}

void Form_Log::resized()
{
    text.setBounds(getLocalBounds());
}
