#pragma once
// The "IO" page of the state tab: ten rows of lamps for the controller's
// outputs, inputs, limits, jog inputs, control bits, auxiliary inputs and
// the two extension ports, in and out. Message thread only.

#include "ui/panels/Comp_StateSpeed.h"
#include "ui/panels/Comp_ValueIO.h"

class Comp_StateIO : public juce::Component, public Comp_StateRows
{
public:
    Comp_StateIO();
    ~Comp_StateIO() override;

    // Row i in page order (0 outputs ... 9 the second extension output).
    Comp_ValueIO* GetRow(int i) const { return dynamic_cast<Comp_ValueIO*>(GetEntry(i)); }
    int GetPageHeight() const { return RowsHeight(false); }

    void resized() override;
};
