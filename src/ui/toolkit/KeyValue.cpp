#include "ui/toolkit/KeyValue.h"

namespace
{
constexpr int kDel = 127;
}

int64_t TypedKeyValueOf(const juce::KeyPress& key)
{
    const juce::ModifierKeys m = key.getModifiers();
    const int64_t mods = (m.isShiftDown() ? 1 : 0) | (m.isCtrlDown() ? 2 : 0) | (m.isAltDown() ? 4 : 0);
    return (mods << 32) | static_cast<int64_t>(static_cast<uint32_t>(key.getKeyCode()));
}

int64_t KeyValueOf(const juce::KeyPress& key)
{
    const int64_t value = TypedKeyValueOf(key);
    // The Delete key has a code of its own; DEL as the code is Ctrl+8.
    if (key.getKeyCode() == kDel && key.getModifiers().isCtrlDown())
        return (value & ~int64_t(0xffffffff)) | '8';
    return value;
}

bool IsTypedCharacter(juce::juce_wchar c)
{
    return c >= 32 && c < kDel;
}
