#pragma once
// The Gerber import's option form (see Form_DlgCAD.h).

#include "ui/dialogs/Form_DlgCAD.h"

struct ImportGerberOptions;

class Form_DlgGerber : public ImportOptionsForm
{
public:
    explicit Form_DlgGerber(ImportGerberOptions* options);
    ImportGerberOptions* GetOptions() const { return options; }

private:
    ImportGerberOptions* options;
};
