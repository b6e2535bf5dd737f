// A toolbar file: any bytes as "BtnTop.txt", read through the file reader.
// Every entry is a separator or a command of the table with the file flag.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "app/Command.h"
#include "ui/mainwindow/Toolbar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File file = [] {
        FuzzSupport::LoadDefaultSettings();
        gCommand = new Command();
        return FuzzSupport::ScratchFolder().getChildFile("BtnTop.txt");
    }();
    if (size > 256 * 1024)
        return 0;
    FuzzSupport::WriteBytes(file, data, size);
    for (const ToolbarItem& item : MyToolbarItemFactory::ReadItems(file))
    {
        if (item.id == 0)
            CHECK(item.text.isEmpty());
        else
            CHECK((item.id & MyToolbarItemFactory::kFileItemFlag) != 0 &&
                  gCommand->GetItem(item.id & 0x0FFFFFFF) != nullptr);
    }
    return 0;
}
