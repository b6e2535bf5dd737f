/*
 * Turns a key code and its modifier flags into the label of a key binding. The order of the tests
 * decides the result: an empty binding and the slash return first, then the modifier prefix is
 * built, and the key's own text follows from the character range, the name table or, failing both,
 * a hex number. The packed 64-bit form is split and takes the same path, so both forms give equal
 * labels.
 */
#include "app/KeyPressText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

std::string KeyPressToText(int keyCode, int modifiers)
{
    // Only a binding with neither key nor modifiers is empty; code 0 with Shift runs through to
    // the end and gives "Shift+#0".
    if (keyCode == 0 && modifiers == 0)
        return {};
    // Returns before the prefix is built, so a slash has the same label whatever modifiers come
    // with it.
    if (keyCode == '/')
        return "/";

    std::string text;
    if (modifiers & 1)
        text += "Shift+";
    if (modifiers & 2)
        text += "Ctrl+";
    if (modifiers & 4)
        text += "Alt+";

    using juce::KeyPress;
    // Codes in this range are shown as their own character, so 65 with modifiers 3 gives
    // "Shift+Ctrl+A", and 97 gives the same letter. The range is tested before the name table, so
    // a table entry with a code from 33 to 175 would never be reached.
    if (keyCode >= 33 && keyCode <= 175)
    {
        text += juce::String::charToString((juce::juce_wchar) keyCode).toUpperCase().toStdString();
        return text;
    }

    struct Named
    {
        int code;
        const char* name;
    };
    const Named named[] = {
        {KeyPress::spaceKey, "Space"},
        {KeyPress::returnKey, "Return"},
        {KeyPress::escapeKey, "Escape"},
        {KeyPress::backspaceKey, "Backspace"},
        {KeyPress::leftKey, "Left"},
        {KeyPress::rightKey, "Right"},
        {KeyPress::upKey, "Up"},
        {KeyPress::downKey, "Down"},
        {KeyPress::pageUpKey, "PageUp"},
        {KeyPress::pageDownKey, "PageDown"},
        {KeyPress::homeKey, "Home"},
        {KeyPress::endKey, "End"},
        {KeyPress::insertKey, "Insert"},
        {KeyPress::deleteKey, "Delete"},
        {KeyPress::tabKey, "Tab"},
        {KeyPress::playKey, "Play"},
        {KeyPress::stopKey, "Stop"},
        {KeyPress::fastForwardKey, "FastForward"},
        {KeyPress::rewindKey, "Rewind"},
        {KeyPress::F1Key, "F1"},
        {KeyPress::F2Key, "F2"},
        {KeyPress::F3Key, "F3"},
        {KeyPress::F4Key, "F4"},
        {KeyPress::F5Key, "F5"},
        {KeyPress::F6Key, "F6"},
        {KeyPress::F7Key, "F7"},
        {KeyPress::F8Key, "F8"},
        {KeyPress::F9Key, "F9"},
        {KeyPress::F10Key, "F10"},
        {KeyPress::F11Key, "F11"},
        {KeyPress::F12Key, "F12"},
        {KeyPress::F13Key, "F13"},
        {KeyPress::F14Key, "F14"},
        {KeyPress::F15Key, "F15"},
        {KeyPress::F16Key, "F16"},
        {KeyPress::numberPad0, "NUM0"},
        {KeyPress::numberPad1, "NUM1"},
        {KeyPress::numberPad2, "NUM2"},
        {KeyPress::numberPad3, "NUM3"},
        {KeyPress::numberPad4, "NUM4"},
        {KeyPress::numberPad5, "NUM5"},
        {KeyPress::numberPad6, "NUM6"},
        {KeyPress::numberPad7, "NUM7"},
        {KeyPress::numberPad8, "NUM8"},
        {KeyPress::numberPad9, "NUM9"},
        {KeyPress::numberPadAdd, "NUM+"},
        {KeyPress::numberPadSubtract, "NUM-"},
        {KeyPress::numberPadMultiply, "NUM*"},
        {KeyPress::numberPadDivide, "NUM/"},
        {KeyPress::numberPadSeparator, "NUMseparator"},
        {KeyPress::numberPadDecimalPoint, "NUM."},
        {KeyPress::numberPadDelete, "NUMdelete"},
        // Lower-case letters of the Central European keyboards, shown in upper case.
        {269, "\xC4\x8C"}, // c with caron
        {263, "\xC4\x86"}, // c with acute
        {353, "\xC5\xA0"}, // s with caron
        {273, "\xC4\x90"}, // d with stroke
        {382, "\xC5\xBD"}, // z with caron
    };
    for (const Named& n : named)
    {
        if (n.code == keyCode)
        {
            text += n.name;
            return text;
        }
    }

    char hex[16];
    // Keeps an unnamed key distinguishable: code 300 becomes "#12c". The longest result is "#",
    // eight digits and the terminator, which fits the buffer.
    std::snprintf(hex, sizeof hex, "#%x", (unsigned) keyCode);
    text += hex;
    return text;
}

std::string KeyPressToText(int64_t keyValue)
{
    // Unsigned, so the shift brings in zeros; 0x0000000200000041 splits into code 65 and modifiers
    // 2, which reads "Ctrl+A".
    const uint64_t v = (uint64_t) keyValue;
    return KeyPressToText((int) (uint32_t) (v & 0xFFFFFFFFu), (int) (uint32_t) (v >> 32));
}
