/*
 * Checks the label built from a key code and its modifier bits against a table of expected texts.
 * Each row goes through both overloads, one taking two arguments and one a packed 64-bit value, so
 * the two must agree. A code with no name or printable character is expected as # and its
 * lowercase hex.
 */
#include "app/KeyPressText.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

TEST(KeyPressToText, Labels)
{
    using juce::KeyPress;
    const struct
    {
        int code;
        // Bits: 1 Shift, 2 Ctrl, 4 Alt, written in that order, so 3 gives "Shift+Ctrl+"; the '/'
        // row expects its Alt to be dropped.
        int mods;
        std::string text;
    } cases[] = {
        {0, 0, ""},
        {'a', 2, "Ctrl+A"},
        {KeyPress::F5Key, 1 | 2, "Shift+Ctrl+F5"},
        {'/', 4, "/"},
        {'/', 0, "/"},
        {0x1234, 0, "#1234"},
        {'x', 1 | 2 | 4, "Shift+Ctrl+Alt+X"},
        {'1', 0, "1"},
        {175, 0, "\xC2\xAF"},     // last printable code: the character itself
        {0xE9, 0, "#e9"},         // beyond it
        {KeyPress::spaceKey, 0, "Space"},
        {KeyPress::returnKey, 2, "Ctrl+Return"},
        {KeyPress::escapeKey, 0, "Escape"},
        {KeyPress::backspaceKey, 0, "Backspace"},
        {KeyPress::tabKey, 1, "Shift+Tab"},
        {KeyPress::deleteKey, 0, "Delete"},
        {KeyPress::pageDownKey, 0, "PageDown"},
        {KeyPress::leftKey, 4, "Alt+Left"},
        {KeyPress::playKey, 0, "Play"},
        {KeyPress::rewindKey, 0, "Rewind"},
        {KeyPress::F1Key, 0, "F1"},
        {KeyPress::F16Key, 0, "F16"},
        {KeyPress::numberPad0, 0, "NUM0"},
        {KeyPress::numberPad9, 2, "Ctrl+NUM9"},
        {KeyPress::numberPadAdd, 0, "NUM+"},
        {KeyPress::numberPadSeparator, 0, "NUMseparator"},
        {KeyPress::numberPadDecimalPoint, 0, "NUM."},
        {KeyPress::numberPadDelete, 0, "NUMdelete"},
        {269, 2, "Ctrl+\xC4\x8C"}, // c with caron shown as its capital
        {382, 0, "\xC5\xBD"},
        {273, 0, "\xC4\x90"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KeyPressToText(c.code, c.mods), c.text);
        // Modifiers fill the high half: 'a' with 2 packs to 0x200000061. Going through uint32_t
        // keeps a negative code from sign-extending over them.
        EXPECT_EQ(KeyPressToText((int64_t(c.mods) << 32) | int64_t(uint32_t(c.code))), c.text);
    }
    // F17 has no name of its own.
    char hex[16];
    // The expected text is built from the constant because JUCE's key codes differ by platform; 16
    // bytes hold #, eight digits and the terminator.
    std::snprintf(hex, sizeof hex, "#%x", (unsigned) KeyPress::F17Key);
    EXPECT_EQ(KeyPressToText(KeyPress::F17Key, 0), hex);
}
