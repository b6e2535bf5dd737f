// An M-code macro file: any bytes as "M150.gcode" in the subprogram folder,
// run by a program that calls the code twice (the second time inside a
// subroutine), through one preview pass. The checks of the program target
// hold.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzPreview.h"
#include "interp/InterpTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File macro = [] {
        FuzzPreview::Loader();
        const juce::File folder = FuzzSupport::ScratchFolder().getChildFile("subs");
        folder.createDirectory();
        Interpreter::SetPathList(gInterpreter.tables.folders, folder.getFullPathName().toWideCharPointer());
        return folder.getChildFile("M150.gcode");
    }();
    if (size > 64 * 1024)
        return 0;
    FuzzSupport::WriteBytes(macro, data, size);
    static const char program[] = "G0 X1\nM150 P2 Q3\nO<inner> sub\nM150\nO<inner> endsub\nO<inner> call\nG1 X2 F100\nM2\n";
    FuzzPreview::RunProgram(program, std::strlen(program));
    return 0;
}
