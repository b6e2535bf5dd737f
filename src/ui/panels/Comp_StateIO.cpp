/*
 * Fills the page with its rows of lamps and stacks them from the top on each resize. Owning the
 * rows, registering them for refreshes and placing them is left to Comp_StateRows.
 */
#include "ui/panels/Comp_StateIO.h"

Comp_StateIO::Comp_StateIO() : juce::Component("IO")
{
    // The order of these calls is the index GetRow takes, so inserting a row shifts the numbers
    // after it.
    AddEntry(*this, std::make_unique<Comp_ValueIOOutput>());
    AddEntry(*this, std::make_unique<Comp_ValueIOInput>());
    AddEntry(*this, std::make_unique<Comp_ValueIOLimit>());
    AddEntry(*this, std::make_unique<Comp_ValueIOJog>());
    AddEntry(*this, std::make_unique<Comp_ValueIOCtrl>());
    AddEntry(*this, std::make_unique<Comp_ValueIOAux>());
    AddEntry(*this, std::make_unique<Comp_ValueIOExtIn>(0));
    AddEntry(*this, std::make_unique<Comp_ValueIOExtIn>(1));
    AddEntry(*this, std::make_unique<Comp_ValueIOExtOut>(0));
    AddEntry(*this, std::make_unique<Comp_ValueIOExtOut>(1));
}

Comp_StateIO::~Comp_StateIO() = default;

void Comp_StateIO::resized()
{
    juce::Rectangle<int> area = getLocalBounds();
    area.removeFromLeft(std::min(2, area.getWidth()));
    area.setWidth(area.getWidth() <= 18 ? 0 : area.getWidth() - 18);
    LayOut(area, false);
}
