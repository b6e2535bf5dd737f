#pragma once
// The drill import's option form (see Form_DlgCAD.h).

#include "ui/dialogs/Form_DlgCAD.h"

struct ImportNCDrillOptions;

class Form_DlgNCDrill : public ImportOptionsForm
{
public:
    explicit Form_DlgNCDrill(ImportNCDrillOptions* options);
    ImportNCDrillOptions* GetOptions() const { return options; }

private:
    ImportNCDrillOptions* options;
};
