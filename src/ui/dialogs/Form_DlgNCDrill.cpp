#include "ui/dialogs/Form_DlgNCDrill.h"

#include "import/ImportOptions.h"

Form_DlgNCDrill::Form_DlgNCDrill(ImportNCDrillOptions* record)
    : ImportOptionsForm("NC Drill", record != nullptr ? record->FileName : juce::String()), options(record)
{
}
