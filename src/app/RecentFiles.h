#pragma once
// The recent-files list is settings data: see settings/RecentFiles.h.

#include "settings/RecentFiles.h"
