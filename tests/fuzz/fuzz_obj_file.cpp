// An OBJ file with its material library beside it: the input's first two
// bytes give the length of the OBJ part, the rest is the library. The OBJ
// always starts by naming the library, so both readers run on every input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "FuzzObjChecks.h"
#include "ui/view3d/ObjModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t objLength = std::min<size_t>((size_t) data[0] | ((size_t) data[1] << 8), size - 2);
    const juce::File folder = FuzzSupport::ScratchFolder();
    const std::string obj = "mtllib model.mtl\n" + std::string(reinterpret_cast<const char*>(data + 2), objLength);
    FuzzSupport::WriteBytes(folder.getChildFile("model.obj"), reinterpret_cast<const uint8_t*>(obj.data()), obj.size());
    FuzzSupport::WriteBytes(folder.getChildFile("model.mtl"), data + 2 + objLength, size - 2 - objLength);
    ObjModel model;
    model.LoadFile(folder.getChildFile("model.obj"));
    FuzzObjChecks::CheckShapes(model);
    return 0;
}
