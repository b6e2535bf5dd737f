// A subroutine file: any bytes as "fuzzsub" in the subprogram folder, called
// by a program with arguments, through one preview pass. The checks of the
// program target hold.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzPreview.h"
#include "interp/InterpTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File sub = [] {
        FuzzPreview::Loader();
        const juce::File folder = FuzzSupport::ScratchFolder().getChildFile("subs");
        folder.createDirectory();
        Interpreter::SetPathList(gInterpreter.tables.folders, folder.getFullPathName().toWideCharPointer());
        return folder.getChildFile("fuzzsub");
    }();
    if (size > 64 * 1024)
        return 0;
    FuzzSupport::WriteBytes(sub, data, size);
    static const char program[] = "G0 X1\nO<fuzzsub> call [1] [2.5]\nG1 X2 F100\nO<fuzzsub> call\nM2\n";
    FuzzPreview::RunProgram(program, std::strlen(program));
    return 0;
}
