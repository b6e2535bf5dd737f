#pragma once
// What every loaded OBJ model must hold, whatever its text.

#include "FuzzSupport.h"
#include "ui/view3d/ObjModel.h"

namespace FuzzObjChecks
{

inline void CheckShapes(const ObjModel& model)
{
    for (const ObjModel::Shape* shape : model.shapes)
    {
        const ObjModel::Mesh& mesh = shape->mesh;
        CHECK(mesh.indices.size() % 3 == 0);
        for (uint32_t i : mesh.indices)
            CHECK(i < mesh.vertices.size());
        CHECK(mesh.normals.size() <= mesh.vertices.size());
        CHECK(mesh.texCoords.size() <= mesh.vertices.size());
    }
}

} // namespace FuzzObjChecks
