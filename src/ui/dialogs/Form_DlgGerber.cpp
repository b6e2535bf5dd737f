#include "ui/dialogs/Form_DlgGerber.h"

#include "import/ImportOptions.h"

Form_DlgGerber::Form_DlgGerber(ImportGerberOptions* record)
    : ImportOptionsForm("Gerber", record != nullptr ? record->FileName : juce::String()), options(record)
{
}
