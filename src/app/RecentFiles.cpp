/*
 * Defines the one global recent-files list, which starts out empty.
 */
#include "app/RecentFiles.h"

juce::StringArray gRecentFiles;
