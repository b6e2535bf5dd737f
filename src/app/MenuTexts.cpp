#include "app/MenuTexts.h"

#include "app/Command.h"

std::vector<MenuText> GetMenuTexts(Command& table)
{
    std::vector<MenuText> texts;
    // The dynamic ranges above 1199 are not part of the template.
    for (int id = 0; id < 1200; ++id)
        if (const CommandItem* item = table.GetItem(id))
            texts.push_back({item->path, item->name});
    return texts;
}
