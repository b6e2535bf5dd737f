#pragma once
// The display refresh is part of the panels folder, where the displays are.
#include "ui/panels/UIState.h"
