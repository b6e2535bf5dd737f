// OBJ text given directly: any bytes (decoded as a file's text is) load
// without a fault, and every index of every shape names one of its vertices.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "FuzzObjChecks.h"
#include "core/SafeFile.h"
#include "ui/view3d/ObjModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ObjModel model;
    model.LoadText(TextFromFileBytes(data, size));
    FuzzObjChecks::CheckShapes(model);
    return 0;
}
