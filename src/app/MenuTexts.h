#pragma once
// The command table's menu entries as the language template lists them.

#include "settings/Translations.h"

#include <vector>

class Command;

// Every item of ids 0 to 1199 in id order: its menu path and current name.
std::vector<MenuText> GetMenuTexts(Command& table);
