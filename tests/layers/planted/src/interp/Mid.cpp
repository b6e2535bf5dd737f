#include "interp/Mid.h"
#include "core/Low.h"
#include "ui/Top.h"
#include <juce_core/juce_core.h>
