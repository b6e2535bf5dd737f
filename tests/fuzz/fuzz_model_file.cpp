// The machine model file: any bytes as "3dObj.txt" in a profile folder whose
// "3dObj" holds one small OFF and one STL mesh, read by ReadMachineModel.
// Every part it keeps must have come from a file below "3dObj".

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "ui/view3d/OpenGL_Context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File folder = [] {
        const juce::File f = FuzzSupport::ScratchFolder().getChildFile("model-profile");
        const juce::File meshes = f.getChildFile("3dObj");
        meshes.createDirectory();
        meshes.getChildFile("a.off").replaceWithText("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
        juce::MemoryOutputStream stl;
        stl.writeRepeatedByte(0, 80);
        stl.writeInt(0);
        meshes.getChildFile("b.stl").replaceWithData(stl.getData(), stl.getDataSize());
        return f;
    }();
    if (size > 64 * 1024)
        return 0;
    FuzzSupport::WriteBytes(folder.getChildFile("3dObj.txt"), data, size);
    const auto parts = ReadMachineModel(folder);
    CHECK(parts.size() <= (size_t) kMaxModelParts);
    for (const auto& part : parts)
        CHECK(part != nullptr);
    return 0;
}
