#include "app/FileDialogs.h"

juce::File ShowFileDialogOpen(int kind, const juce::File& initial)
{
    // Without a window there is no dialog to choose from.
    (void)kind;
    (void)initial;
    return {};
}
