#pragma once
// The labels of key bindings, as menus and the key table show them.

#include <cstdint>
#include <string>

// Key labels. keyCode and the modifier flags (shift 1, ctrl 2, alt 4) are those
// of the UI toolkit's key presses. The result is UTF-8.
std::string KeyPressToText(int keyCode, int modifiers);
// The same for a stored key value: the key code in the low 32 bits and the
// modifier flags in the high 32 bits.
std::string KeyPressToText(int64_t keyValue);
