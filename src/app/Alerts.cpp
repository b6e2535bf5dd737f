/*
 * Hands operator warnings to the motion engine as UTF-8 strings.
 */
#include "app/Alerts.h"

#include "motion/MotionEngine.h"
#include "settings/Translations.h"

void ShowOperatorWarning(const juce::String& text)
{
    // Only the title is translated here; the text passes unchanged.
    MotionEngine::ShowAlertWindowAsync(MotionEngine::AlertIcon::Warning, Translate("Warning").toStdString(),
                                       text.toStdString());
}
