/*
 * Ties windows to kinds by name: Mark writes the kind's name into the window's properties, and Of
 * climbs to the top-level component, reads the name there and looks it up in the list that the
 * constructors fill.
 */
#include "ui/toolkit/WindowKinds.h"

#include <algorithm>
#include <cstring>

namespace
{
const juce::Identifier kKindProperty("brevWindowKind");

// Built on first use: a kind's constructor may run before this file's
// statics.
std::vector<const WindowKind*>& Kinds()
{
    static std::vector<const WindowKind*> kinds;
    return kinds;
}
} // namespace

WindowKind::WindowKind(const char* kindName) : name(kindName)
{
    Kinds().push_back(this);
}

WindowKind::~WindowKind()
{
    auto& kinds = Kinds();
    // The list was complete before the first static kind was, so it is destroyed after it and is
    // still valid here.
    kinds.erase(std::remove(kinds.begin(), kinds.end(), this), kinds.end());
}

void WindowKind::Mark(juce::Component& window) const
{
    window.getProperties().set(kKindProperty, juce::String(name));
}

const WindowKind* WindowKind::Of(const juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    const juce::Component* top = component->getTopLevelComponent();
    const juce::var* mark = top->getProperties().getVarPointer(kKindProperty);
    if (mark == nullptr)
        return nullptr;
    const juce::String marked = mark->toString();
    // Compares names, not pointers, so of two kinds with equal names the one entered first is
    // found.
    for (const WindowKind* kind : Kinds())
        if (marked == kind->GetName())
            return kind;
    return nullptr;
}

std::vector<const WindowKind*> WindowKind::All()
{
    // Sorts a copy: the list's own order follows the start order of statics in different source
    // files, which the language does not fix.
    std::vector<const WindowKind*> all = Kinds();
    std::sort(all.begin(), all.end(),
              [](const WindowKind* a, const WindowKind* b) { return std::strcmp(a->GetName(), b->GetName()) < 0; });
    return all;
}
