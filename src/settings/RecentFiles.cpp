/*
 * Holds the storage for the shared list, which starts out empty.
 */
#include "settings/RecentFiles.h"

juce::StringArray gRecentFiles;
