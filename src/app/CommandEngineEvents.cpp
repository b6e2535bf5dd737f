// The command table's answers to the motion engine's events
// (motion/EngineEvents.h), installed when a table is built. Each one finds
// the table through gCommand, so they do nothing while none is published.

#include "app/Command.h"
#include "core/Published.h"
#include "motion/EngineEvents.h"

namespace
{
void EngineStateChanged()
{
    // Only posts: the engine may hold its control mutex.
    if (Command* c = Published(gCommand))
        c->RefreshASync();
}

int CommandInputBinding(int id)
{
    Command* c = Published(gCommand);
    const CommandItem* item = c != nullptr ? c->GetItem(id) : nullptr;
    return item != nullptr ? item->keyFlags : 0;
}

EngineScript StartScript()
{
    Command* c = Published(gCommand);
    const CommandItem* item = c != nullptr ? c->GetItem(Command::kStartId) : nullptr;
    if (item == nullptr)
        return {};
    return {item->path, GetCommandScript(item)};
}

const EngineEvents kCommandEngineEvents{&EngineStateChanged, &CommandInputBinding, &StartScript};
} // namespace

void SubscribeCommandToEngineEvents()
{
    SetEngineEvents(&kCommandEngineEvents);
}
