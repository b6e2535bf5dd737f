// A user state page: any bytes as a state file, read into a page. Every
// entry is a gap or one of the seven row kinds; a row's decimals stay in
// the range a row writes (-1 to 15), and the page is as high as its
// entries.

#include <cstddef>
#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

#include "FuzzSupport.h"
#include "ui/panels/Comp_StateParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI* gui = new juce::ScopedJuceInitialiser_GUI();
    static const juce::File file = [] {
        FuzzSupport::LoadDefaultSettings();
        return FuzzSupport::ScratchFolder().getChildFile("State1.txt");
    }();
    (void)gui;
    if (size > 64 * 1024)
        return 0;
    FuzzSupport::WriteBytes(file, data, size);
    Comp_StateParams page(file);
    CHECK(page.GetTitle().isNotEmpty());
    int height = 0;
    for (int i = 0; i < page.GetEntryCount(); ++i)
    {
        Comp_Base* e = page.GetEntry(i);
        if (e == nullptr)
        {
            height += 15;
            continue;
        }
        height += e->GetHeight();
        if (auto* v = dynamic_cast<Comp_BaseValue*>(e))
            CHECK(v->GetDecimals() >= -1 && v->GetDecimals() <= 15);
        CHECK(dynamic_cast<Comp_BaseValue*>(e) != nullptr || dynamic_cast<Comp_BaseText*>(e) != nullptr);
    }
    CHECK(height == page.GetPageHeight());
    return 0;
}
