/*
 * Builds vertex and index data for the 3D view and draws it with the fixed-function pipeline. The
 * Make, Fill and Collect functions fill scratch arrays without touching GL; those arrays are then
 * uploaded as a GLMesh, which holds either buffer objects or, where these are lacking, a display
 * list. Mesh lists own the meshes and set lighting, polygon mode and colour before drawing them.
 * Uploading, drawing and destroying a mesh need its GL context to be current. The lit flag given
 * to Draw has to match the vertex type the mesh was built from, because it selects the array
 * layout.
 */
#include "ui/view3d/GLMesh.h"

#include <algorithm>
#include <cmath>

using namespace juce::gl;

// Copies the entry points that juce has already loaded, so they must have been loaded for the
// current context before this is called.
GLExtensionTable GLExtensionTable::FromCurrentContext()
{
    GLExtensionTable t;
    t.glGenBuffers = juce::gl::glGenBuffers;
    t.glBindBuffer = juce::gl::glBindBuffer;
    t.glBufferData = juce::gl::glBufferData;
    t.glDeleteBuffers = juce::gl::glDeleteBuffers;
    t.glActiveTexture = juce::gl::glActiveTexture;
    t.glBindFramebuffer = juce::gl::glBindFramebuffer;
    t.glMultiDrawArrays = juce::gl::glMultiDrawArrays;
    t.glMultiDrawElements = juce::gl::glMultiDrawElements;
    // Buffer objects need every one of their four entry points.
    if (t.glGenBuffers == nullptr || t.glBufferData == nullptr || t.glDeleteBuffers == nullptr)
        t.glBindBuffer = nullptr;
    return t;
}

ColourVertex MakeColourVertex(float x, float y, float z, juce::Colour c)
{
    return ColourVertex{x, y, z, {c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()}};
}

namespace
{
// The colour has to come first, since glVertex takes whatever colour is current at that moment.
// Passing the address of x relies on x, y and z lying next to each other as floats.
void Emit(const ColourVertex& v)
{
    glColor4ubv(v.colour);
    glVertex3fv(&v.x);
}

void Emit(const LitVertex& v)
{
    glNormal3fv(&v.nx);
    glVertex3fv(&v.x);
}

void Emit(const ToolpathVertex& v)
{
    glColor4ubv(v.colour.rgba);
    glVertex3fv(&v.x);
}

// The pointers are byte offsets into the bound array buffer, so the mesh's buffer has to be bound
// before this call. Offset 12 skips the three position floats to the normal or the colour. The
// array that isn't used is switched off, or GL would go on reading it with the layout of an
// earlier mesh.
void SetClientArrays(bool lit)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    if (lit)
    {
        glEnableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
    else
    {
        glEnableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (lit)
    {
        glVertexPointer(3, GL_FLOAT, sizeof(LitVertex), reinterpret_cast<const void*>(0));
        glNormalPointer(GL_FLOAT, sizeof(LitVertex), reinterpret_cast<const void*>(12));
    }
    else
    {
        glVertexPointer(3, GL_FLOAT, sizeof(ColourVertex), reinterpret_cast<const void*>(0));
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ColourVertex), reinterpret_cast<const void*>(12));
    }
    glDisable(GL_TEXTURE_2D);
}
} // namespace

GLMesh::GLMesh(const GLExtensionTable* t, GLenum m, const ColourVertex* vertices, int vCount, const int32_t* indices,
               int iCount, GLenum usage)
    : table(t), mode(m), vertexCount(vCount), indexCount(iCount)
{
    Upload(vertices, indices, usage);
}

GLMesh::GLMesh(const GLExtensionTable* t, GLenum m, const LitVertex* vertices, int vCount, const int32_t* indices,
               int iCount, GLenum usage)
    : table(t), mode(m), vertexCount(vCount), indexCount(iCount)
{
    Upload(vertices, indices, usage);
}

GLMesh::GLMesh(const GLExtensionTable* t, GLenum m, const ToolpathVertex* vertices, int vCount, GLenum usage)
    : table(t), mode(m), vertexCount(vCount), indexCount(0)
{
    Upload(vertices, nullptr, usage);
}

template <typename Vertex>
void GLMesh::Upload(const Vertex* vertices, const int32_t* indices, GLenum usage)
{
    // A missing array or a negative count becomes an empty mesh, so neither the buffer sizes nor
    // the loops below work on a null pointer.
    if (vertexCount < 0 || vertices == nullptr)
        vertexCount = 0;
    if (indexCount < 0 || indices == nullptr)
        indexCount = 0;
    if (table == nullptr)
        return;
    // The choice is stored, because Draw and the destructor have to follow the same path as the
    // upload.
    buffers = table->HasBuffers();
    if (buffers)
    {
        table->glGenBuffers(1, &vertexBuffer);
        table->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        table->glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr) vertexCount * (GLsizeiptr) sizeof(Vertex), vertices, usage);
        // Each index takes four bytes, matching GL_UNSIGNED_INT in Draw. A mesh without indices
        // gets no index buffer and is drawn in vertex order.
        if (indexCount > 0)
        {
            table->glGenBuffers(1, &indexBuffer);
            table->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
            table->glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) indexCount * 4, indices, GL_STATIC_DRAW);
        }
        return;
    }
    displayList = glGenLists(1);
    // GL_COMPILE_AND_EXECUTE also draws the mesh once while the list is recorded, with the GL
    // state current at that time. Indices outside the vertex array are left out here, one by one.
    glNewList(displayList, GL_COMPILE_AND_EXECUTE);
    glBegin(mode);
    if (indexCount > 0)
    {
        for (int i = 0; i < indexCount; ++i)
            if (indices[i] >= 0 && indices[i] < vertexCount)
                Emit(vertices[indices[i]]);
    }
    else
        for (int i = 0; i < vertexCount; ++i)
            Emit(vertices[i]);
    glEnd();
    glEndList();
}

GLMesh::~GLMesh()
{
    // Without a table the constructor made no GL objects, so there is nothing to delete.
    if (table == nullptr)
        return;
    if (buffers)
    {
        // Every name the mesh was given, an empty mesh's too.
        if (vertexBuffer != 0)
            table->glDeleteBuffers(1, &vertexBuffer);
        if (indexBuffer != 0)
            table->glDeleteBuffers(1, &indexBuffer);
        vertexBuffer = indexBuffer = 0;
        vertexCount = indexCount = 0;
    }
    if (displayList != 0)
        glDeleteLists(displayList, 1);
}

void GLMesh::Draw(bool lit) const
{
    if (table == nullptr)
        return;
    if (buffers && vertexCount > 0)
    {
        // The buffer is bound before SetClientArrays, which ties the array pointers to it. With an
        // index buffer bound, the null pointer given to glDrawElements means offset 0 in that
        // buffer, not client memory.
        table->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        if (indexCount > 0)
            table->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        SetClientArrays(lit);
        if (indexCount > 0)
            glDrawElements(mode, indexCount, GL_UNSIGNED_INT, nullptr);
        else
            glDrawArrays(mode, 0, vertexCount);
    }
    else if (displayList != 0)
        glCallList(displayList);
}

void GLMeshOwner::Clear()
{
    // The meshes go from last to first, and shrink_to_fit then asks for the vector's own storage
    // to be given back too.
    while (!meshes.empty())
        meshes.pop_back();
    meshes.shrink_to_fit();
}

void GLMeshOwner::DrawMeshes(bool lit) const
{
    for (const auto& mesh : meshes)
        if (mesh != nullptr)
            mesh->Draw(lit);
}

void GLMeshList::DrawWithPolygonMode(GLenum polygonMode) const
{
    // These meshes carry a colour in each vertex, which lighting would override, so it is switched
    // off and stays off after the call.
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    glLineWidth(1.0f);
    DrawMeshes(false);
}

void GLMeshList::DrawPoints() const
{
    DrawWithPolygonMode(GL_POINT);
}

void GLMeshList::DrawLines() const
{
    DrawWithPolygonMode(GL_LINE);
}

void GLMeshList::DrawAt(float x, float y, float z, float angle) const
{
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glLineWidth(1.0f);
    // GL applies the last transform first: the mesh turns about its own Z axis and is then moved.
    // With x = 10 and an angle of 90 degrees, the point (1, 0, 0) ends at (10, 1, 0). Push and pop
    // keep this from the meshes drawn next.
    glPushMatrix();
    glTranslatef(x, y, z);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    DrawPoints();
    glPopMatrix();
}

void GLLitMeshList::SetColour(juce::Colour c)
{
    colour[0] = c.getFloatRed();
    colour[1] = c.getFloatGreen();
    colour[2] = c.getFloatBlue();
    colour[3] = c.getFloatAlpha();
}

void GLLitMeshList::Draw() const
{
    glEnable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    glColor4fv(colour);
    DrawMeshes(true);
}

void GLLitMeshList::DrawPushed() const
{
    glPushMatrix();
    glEnable(GL_LIGHTING);
    glLineWidth(1.0f);
    glColor4fv(colour);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    DrawMeshes(true);
    glPopMatrix();
}

// Fits the spacing to the length so that the last dot falls on the end point. Length 10 with step
// 3 gives a ratio of 3.33 and n = 3, so dots stand at 0, 3.33, 6.67 and 10. Every tenth dot, where
// i % 10 equals k, takes colourB; a k outside 0 to 9 gives none. A line without length, or with
// one that isn't finite, leaves the scratch empty.
void MakeDottedLine(MeshScratch<ColourVertex>& scratch, const float start[3], const float end[3], float step,
                    juce::Colour colourA, juce::Colour colourB, int k)
{
    scratch.Clear();
    const float dx = end[0] - start[0], dy = end[1] - start[1], dz = end[2] - start[2];
    const double length = std::sqrt((double) dx * dx + (double) dy * dy + (double) dz * dz);
    if ((float) length == 0.0f || !std::isfinite(length))
        return;
    // Rounded half away from zero; a step that gives more dots than a line
    // may hold (or no number) spaces them wider.
    const double ratio = length / (double) step;
    // This value stays when both tests below fail, as they do for a zero step (infinite ratio) or
    // NaN. The min is needed because a ratio just under the maximum can round up to it, and the
    // end point adds one more dot to n.
    long long n = kMaxDotsPerLine - 1;
    if (ratio < 0.5)
        n = 0; // only the end point
    else if (ratio < (double) kMaxDotsPerLine)
        n = std::min<long long>(std::llround(ratio), kMaxDotsPerLine - 1);
    const float ddx = n >= 2 ? dx / (float) n : 0.0f;
    const float ddy = n >= 2 ? dy / (float) n : 0.0f;
    const float ddz = n >= 2 ? dz / (float) n : 0.0f;
    scratch.vertices.reserve((size_t) n + 1);
    scratch.indices.reserve((size_t) n + 1);
    for (long long i = 0; i < n; ++i)
    {
        const juce::Colour c = (i % 10 == k) ? colourB : colourA;
        scratch.vertices.push_back(MakeColourVertex(start[0] + (float) i * ddx, start[1] + (float) i * ddy,
                                                    start[2] + (float) i * ddz, c));
        scratch.indices.push_back((int32_t) i);
    }
    // The end is written as given instead of being summed from steps, so rounding can't shift it.
    // It takes colourA whatever its number.
    scratch.vertices.push_back(MakeColourVertex(end[0], end[1], end[2], colourA));
    scratch.indices.push_back(n > 0 ? (int32_t) n : 0);
}

namespace
{
// The ring direction of angle a for the axis, and the unit along the axis.
void RingDirection(int axis, double a, float out[3])
{
    // Angle 0 points along Z, X or Y for axis 0, 1 or other. All three cases turn clockwise when
    // seen from the positive end of the axis, which lets one triangle order serve them all.
    const float s = (float) std::sin(a), c = (float) std::cos(a);
    switch (axis)
    {
        case 0: out[0] = 0; out[1] = s; out[2] = c; break;
        case 1: out[0] = c; out[1] = 0; out[2] = s; break;
        default: out[0] = s; out[1] = c; out[2] = 0; break;
    }
}

// An axis other than 0 or 1 counts as Z, in step with RingDirection.
void AxisUnit(int axis, float out[3])
{
    out[0] = axis == 0 ? 1.0f : 0.0f;
    out[1] = axis == 1 ? 1.0f : 0.0f;
    out[2] = axis != 0 && axis != 1 ? 1.0f : 0.0f;
}
} // namespace

// Joins two rings of n points: the near one at centre with radius d, the far one at distance c
// along the axis with radius e. They are stored in turn, far at 2s and near at 2s + 1, giving 2n
// vertices and 6n indices. With c = 0 the band is a flat ring or disc, and f gives the sign of its
// normal along the axis.
void MakeRevolutionBand(MeshScratch<LitVertex>& scratch, int n, const float centre[3], int axis, float c, float d,
                        float e, float f)
{
    scratch.Clear();
    if (n <= 0)
        return;
    float along[3];
    AxisUnit(axis, along);
    float a = 0.0f;
    for (int s = 0; s < n; ++s)
    {
        float dir[3];
        RingDirection(axis, a, dir);
        LitVertex far{}, near{};
        far.x = centre[0] + c * along[0] + e * dir[0];
        far.y = centre[1] + c * along[1] + e * dir[1];
        far.z = centre[2] + c * along[2] + e * dir[2];
        near.x = centre[0] + d * dir[0];
        near.y = centre[1] + d * dir[1];
        near.z = centre[2] + d * dir[2];
        const float* farNormal;
        const float* nearNormal;
        const float flat[3] = {f * along[0], f * along[1], f * along[2]};
        const float back[3] = {-along[0], -along[1], -along[2]};
        if (c == 0.0f)
            farNormal = nearNormal = flat;
        else
        {
            // A ring with a radius gets normals straight out from the axis, whatever the slope of
            // the band. A ring shrunk to a point has no such direction and takes one along the
            // axis.
            farNormal = e > 0.0f ? dir : back;
            nearNormal = d > 0.0f ? dir : along;
        }
        // Adding zero turns a negative zero into a positive one and changes no other value.
        far.nx = farNormal[0] + 0.0f;
        far.ny = farNormal[1] + 0.0f;
        far.nz = farNormal[2] + 0.0f;
        near.nx = nearNormal[0] + 0.0f;
        near.ny = nearNormal[1] + 0.0f;
        near.nz = nearNormal[2] + 0.0f;
        scratch.vertices.push_back(far);
        scratch.vertices.push_back(near);
        a += 6.2831855f / (float) n;
    }
    for (int s = 0; s < n; ++s)
    {
        const int32_t v = 2 * s;
        // The last segment returns to vertices 0 and 1 instead of adding a ring at the full turn,
        // so rounding in the summed angle leaves no gap. With n = 4 and s = 3, v is 6 and the
        // triangles are 6, 0, 7 and 0, 1, 7.
        const int32_t nextFar = s < n - 1 ? v + 2 : 0;
        const int32_t nextNear = s < n - 1 ? v + 3 : 1;
        const int32_t tris[6] = {v, nextFar, v + 1, nextFar, nextNear, v + 1};
        scratch.indices.insert(scratch.indices.end(), tris, tris + 6);
    }
}

// Splits the solid into up to three bands: the side from radius r0 at centre to r1 at distance h,
// and a disc at either end. A disc is a band with one radius set to zero, so one of the two
// triangles in each segment has no area. Parts with nothing to show are left out, such as the end
// cap of a cone with r1 = 0.
std::vector<MeshScratch<LitVertex>> CollectRevolvedSolid(int n, const float centre[3], int axis, float h, float r0,
                                                         float r1, bool side, bool startCap, bool endCap)
{
    std::vector<MeshScratch<LitVertex>> parts;
    if (side && (h != 0.0f || r0 > 0.0f || r1 > 0.0f))
    {
        parts.emplace_back();
        MakeRevolutionBand(parts.back(), n, centre, axis, h, r0, r1, 0.0f);
    }
    if (startCap && r0 > 0.0f)
    {
        parts.emplace_back();
        // Here the rim is the far ring, while the end cap makes it the near one. That swap
        // reverses the triangle order, so for a positive h both discs face outwards, in agreement
        // with their normals.
        MakeRevolutionBand(parts.back(), n, centre, axis, 0.0f, 0.0f, r0, -1.0f);
    }
    if (endCap && r1 > 0.0f)
    {
        float along[3];
        AxisUnit(axis, along);
        const float top[3] = {centre[0] + h * along[0], centre[1] + h * along[1], centre[2] + h * along[2]};
        parts.emplace_back();
        MakeRevolutionBand(parts.back(), n, top, axis, 0.0f, r1, 0.0f, 1.0f);
    }
    return parts;
}

void MakeRevolvedSolid(GLLitMeshList& list, const GLExtensionTable* table, int n, const float centre[3], int axis,
                       float h, float r0, float r1, bool side, bool startCap, bool endCap, juce::Colour colour)
{
    // Earlier meshes are dropped first, so the list holds just this solid, and its parts share the
    // one colour.
    list.Clear();
    list.SetColour(colour);
    for (const auto& part : CollectRevolvedSolid(n, centre, axis, h, r0, r1, side, startCap, endCap))
        list.Add(UploadScratch(table, GL_TRIANGLES, part));
}

// Every facet gets three vertices of its own, because neighbours that shared one would have to
// share its normal too. Rotation is in radians.
void FillFacetScratch(MeshScratch<LitVertex>& scratch, const MeshFacetList& facets, const float offset[3],
                      float scale, const float rotation[3], const float translation[3])
{
    scratch.Clear();
    scratch.vertices.reserve((size_t) facets.size() * 3);
    scratch.indices.reserve((size_t) facets.size() * 3);
    // The turn is the same for every corner: its matrix once.
    const double cx = std::cos((double) rotation[0]), sx = std::sin((double) rotation[0]);
    const double cy = std::cos((double) rotation[1]), sy = std::sin((double) rotation[1]);
    const double cz = std::cos((double) rotation[2]), sz = std::sin((double) rotation[2]);
    int32_t index = 0;
    for (const MeshFacet* facet : facets)
        for (const Vector3& corner : facet->corners)
        {
            // The order is offset, scale, turn, then translation. With offset (1, 0, 0), scale 2
            // and a quarter turn about Z, the corner (1, 0, 0) becomes (4, 0, 0) and then (0, 4,
            // 0) before the translation is added. The offset is thus scaled and turned, the
            // translation is not.
            double x = (corner.x + offset[0]) * scale;
            double y = (corner.y + offset[1]) * scale;
            double z = (corner.z + offset[2]) * scale;
            // About X, then Y, then Z.
            double y1 = y * cx - z * sx, z1 = y * sx + z * cx;
            double x2 = x * cy + z1 * sy, z2 = -x * sy + z1 * cy;
            double x3 = x2 * cz - y1 * sz, y3 = x2 * sz + y1 * cz;
            LitVertex v;
            v.x = (float) (x3 + translation[0]);
            v.y = (float) (y3 + translation[1]);
            v.z = (float) (z2 + translation[2]);
            v.nx = (float) facet->normal.x;
            v.ny = (float) facet->normal.y;
            v.nz = (float) facet->normal.z;
            scratch.vertices.push_back(v);
            scratch.indices.push_back(index++);
        }
}

void GLLitMeshList::AddFacets(const GLExtensionTable* table, const MeshFacetList& facets, const float offset[3],
                              float scale, const float rotation[3], const float translation[3], juce::Colour c)
{
    // The colour belongs to the whole list, so meshes added earlier are drawn in c as well.
    SetColour(c);
    MeshScratch<LitVertex> scratch;
    FillFacetScratch(scratch, facets, offset, scale, rotation, translation);
    Add(UploadScratch(table, GL_TRIANGLES, scratch));
}

void FillSolidScratch(MeshScratch<LitVertex>& scratch, const SolidMesh& solid)
{
    scratch.Clear();
    const auto corner = [&solid](int32_t i) {
        return Vector3(solid.vertices[(size_t) i * 3], solid.vertices[(size_t) i * 3 + 1],
                       solid.vertices[(size_t) i * 3 + 2]);
    };
    const int32_t vertexCount = (int32_t) (solid.vertices.size() / 3);
    int32_t index = 0;
    // Both the index array and triangleCount bound the loop, so a count that is too high can't
    // read past the array and an incomplete last triple is ignored.
    for (size_t t = 0; t + 2 < solid.indices.size() && (int32_t) (t / 3) < solid.triangleCount; t += 3)
    {
        const int32_t* tri = &solid.indices[t];
        // A triangle with a corner outside the vertex array is dropped whole. index only counts
        // corners that were written, so the indices stay without gaps.
        if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || tri[0] >= vertexCount || tri[1] >= vertexCount ||
            tri[2] >= vertexCount)
            continue;
        const Vector3 a = corner(tri[0]), b = corner(tri[1]), c = corner(tri[2]);
        // The normal follows from the order of the corners, so swapping two indices of a triangle
        // turns it round. All three corners share it, which shades the triangle flat.
        Vector3 normal = Vector3::Minus(a, b).Cross(Vector3::Minus(a, c));
        normal.Normalize();
        for (const Vector3& p : {a, b, c})
        {
            scratch.vertices.push_back(LitVertex{(float) p.x, (float) p.y, (float) p.z, (float) normal.x,
                                                 (float) normal.y, (float) normal.z});
            scratch.indices.push_back(index++);
        }
    }
}

void GLLitMeshList::AddSolidMesh(const GLExtensionTable* table, const SolidMesh& solid, juce::Colour c)
{
    MeshScratch<LitVertex> scratch;
    FillSolidScratch(scratch, solid);
    Add(UploadScratch(table, GL_TRIANGLES, scratch));
    SetColour(c);
}

// Draws at once in immediate mode, under the current matrix and without a mesh. Lighting stays off
// and the polygon mode stays GL_LINE afterwards, so later drawing has to set its own.
void DrawLine(juce::Colour colour, const float p[3], const float q[3])
{
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(1.0f);
    const float c[4] = {colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), colour.getFloatAlpha()};
    glColor4fv(c);
    glBegin(GL_LINES);
    glVertex3fv(p);
    glVertex3fv(q);
    glEnd();
}
