#pragma once
#include "interp/Mid.h"
#include <juce_gui_basics/juce_gui_basics.h>
