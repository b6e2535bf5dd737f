#pragma once
// Uploaded meshes of the 3D view's fixed scene and the builders that fill
// them.
//
// A GLMesh holds its vertices either in buffer objects (when the extension
// table has glBindBuffer) or in one display list; a mesh made with a null
// table holds and draws nothing. GLMeshList groups unlit meshes whose
// vertices carry their colour, GLLitMeshList lit meshes of one colour. The
// builders fill a MeshScratch, which tests read without GL; only the GLMesh
// constructor uploads. Everything that touches GL runs on the render thread
// with the view's context current, and each draw sets the state it needs and
// restores none.

#include "core/Vector3.h"
#include "ui/view3d/MeshReaders.h"
#include "ui/view3d/SolidMesh.h"
#include "preview/ToolpathStore.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

// The GL entry points beyond OpenGL 1.x, taken from the context's loaded
// functions. A table whose glBindBuffer is null makes every mesh a display
// list.
struct GLExtensionTable
{
    template <typename F>
    using Entry = std::remove_const_t<std::remove_reference_t<F>>;

    Entry<decltype(juce::gl::glGenBuffers)> glGenBuffers = nullptr;
    Entry<decltype(juce::gl::glBindBuffer)> glBindBuffer = nullptr;
    Entry<decltype(juce::gl::glBufferData)> glBufferData = nullptr;
    Entry<decltype(juce::gl::glDeleteBuffers)> glDeleteBuffers = nullptr;
    Entry<decltype(juce::gl::glActiveTexture)> glActiveTexture = nullptr;
    Entry<decltype(juce::gl::glBindFramebuffer)> glBindFramebuffer = nullptr;
    // Many strips of one buffer in one call; null draws them one by one.
    Entry<decltype(juce::gl::glMultiDrawArrays)> glMultiDrawArrays = nullptr;
    Entry<decltype(juce::gl::glMultiDrawElements)> glMultiDrawElements = nullptr;

    // The entry points of the context current on this thread.
    static GLExtensionTable FromCurrentContext();
    bool HasBuffers() const { return glBindBuffer != nullptr; }
};

// Vertex of unlit meshes: position and colour bytes R, G, B, A.
struct ColourVertex
{
    float x, y, z;
    uint8_t colour[4];
};
static_assert(sizeof(ColourVertex) == 16, "ColourVertex is the 16-byte GL vertex layout");

// Vertex of lit meshes: position and normal.
struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
};
static_assert(sizeof(LitVertex) == 24, "LitVertex is the 24-byte GL vertex layout");

ColourVertex MakeColourVertex(float x, float y, float z, juce::Colour c);

// Builder output: vertices and int32 indices.
template <typename Vertex>
struct MeshScratch
{
    std::vector<Vertex> vertices;
    std::vector<int32_t> indices;
    void Clear()
    {
        vertices.clear();
        indices.clear();
    }
};

class GLMesh
{
public:
    GLMesh(const GLExtensionTable* table, GLenum mode, const ColourVertex* vertices, int vertexCount,
           const int32_t* indices, int indexCount, GLenum usage);
    GLMesh(const GLExtensionTable* table, GLenum mode, const LitVertex* vertices, int vertexCount,
           const int32_t* indices, int indexCount, GLenum usage);
    // A toolpath chunk as stored (stride 48); the display list form draws
    // each vertex in its colour bytes.
    GLMesh(const GLExtensionTable* table, GLenum mode, const ToolpathVertex* vertices, int vertexCount, GLenum usage);
    ~GLMesh();
    GLMesh(const GLMesh&) = delete;
    GLMesh& operator=(const GLMesh&) = delete;

    // The mesh's vertices with the client arrays of either vertex layout.
    void Draw(bool lit) const;

    bool UsesBuffers() const { return buffers; }
    GLenum Mode() const { return mode; }
    int VertexCount() const { return vertexCount; }
    int IndexCount() const { return indexCount; }
    GLuint VertexBuffer() const { return vertexBuffer; }
    GLuint IndexBuffer() const { return indexBuffer; }
    GLuint DisplayList() const { return displayList; }

private:
    template <typename Vertex>
    void Upload(const Vertex* vertices, const int32_t* indices, GLenum usage);

    const GLExtensionTable* table;
    bool buffers = false;
    GLenum mode;
    GLuint vertexBuffer = 0;
    int vertexCount;
    GLuint indexBuffer = 0;
    int indexCount;
    GLuint displayList = 0;
};

template <typename Vertex>
std::unique_ptr<GLMesh> UploadScratch(const GLExtensionTable* table, GLenum mode, const MeshScratch<Vertex>& scratch)
{
    return std::make_unique<GLMesh>(table, mode, scratch.vertices.data(), (int) scratch.vertices.size(),
                                    scratch.indices.empty() ? nullptr : scratch.indices.data(),
                                    (int) scratch.indices.size(), juce::gl::GL_STATIC_DRAW);
}

// An owning list of uploaded meshes; clearing deletes the last one first.
class GLMeshOwner
{
public:
    GLMeshOwner() = default;
    ~GLMeshOwner() { Clear(); }
    GLMeshOwner(const GLMeshOwner&) = delete;
    GLMeshOwner& operator=(const GLMeshOwner&) = delete;

    void Add(std::unique_ptr<GLMesh> mesh) { meshes.push_back(std::move(mesh)); }
    void Clear();
    int Size() const { return (int) meshes.size(); }
    const GLMesh* Get(int i) const { return meshes[(size_t) i].get(); }

protected:
    // Draws every mesh with the client arrays of its vertex layout.
    void DrawMeshes(bool lit) const;
    std::vector<std::unique_ptr<GLMesh>> meshes;
};

// Unlit meshes, drawn as points or lines in their vertices' colours.
class GLMeshList : public GLMeshOwner
{
public:
    void DrawPoints() const;
    void DrawLines() const;
    // As DrawPoints, moved to (x, y, z) and turned by angle degrees about Z.
    void DrawAt(float x, float y, float z, float angle) const;

    // Replaces the meshes with one GL_LINES mesh of the text in the stroke
    // font, centred on the position (an empty text leaves the list empty).
    void DrawStrokeText(const GLExtensionTable* table, const juce::String& text, float x, float y, float z,
                        float size, juce::Colour colour);

private:
    void DrawWithPolygonMode(GLenum polygonMode) const;
};

// Lit meshes of one colour.
class GLLitMeshList : public GLMeshOwner
{
public:
    void SetColour(juce::Colour c);

    void Draw() const;
    void DrawPushed() const;

    // The machine model's part: every facet's corners moved, scaled, turned
    // and moved again (see FillFacetScratch) as one GL_TRIANGLES mesh.
    void AddFacets(const GLExtensionTable* table, const MeshFacetList& facets, const float offset[3], float scale,
                   const float rotation[3], const float translation[3], juce::Colour colour);
    // A computed solid as one GL_TRIANGLES mesh with flat normals.
    void AddSolidMesh(const GLExtensionTable* table, const SolidMesh& solid, juce::Colour colour);

    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// At most this many dots on one dotted line: a longer line spaces them wider.
constexpr int kMaxDotsPerLine = 10000;

// The dots of a line from start to end, step apart, every tenth (i mod 10
// == k) in colour B, the others and the end point in colour A. A zero or
// non-finite length gives none.
void MakeDottedLine(MeshScratch<ColourVertex>& scratch, const float start[3], const float end[3], float step,
                    juce::Colour colourA, juce::Colour colourB, int k);

// A closed band of n segments around an axis (0 X, 1 Y, 2 Z) through the
// centre: near ring of radius d at the centre, far ring of radius e at c
// along the axis; f is the normal sign of a flat ring (c == 0).
void MakeRevolutionBand(MeshScratch<LitVertex>& scratch, int n, const float centre[3], int axis, float c, float d,
                        float e, float f);

// The side and caps of a solid of revolution, as the meshes MakeRevolvedSolid uploads, in order.
std::vector<MeshScratch<LitVertex>> CollectRevolvedSolid(int n, const float centre[3], int axis, float h, float r0,
                                                         float r1, bool side, bool startCap, bool endCap);
void MakeRevolvedSolid(GLLitMeshList& list, const GLExtensionTable* table, int n, const float centre[3], int axis,
                       float h, float r0, float r1, bool side, bool startCap, bool endCap, juce::Colour colour);

// Corner p of each facet becomes ((p + offset) * scale) turned about X, Y
// and Z by rotation (radians), plus translation; the normal is the facet's,
// unturned. Indices run 0, 1, 2, ...
void FillFacetScratch(MeshScratch<LitVertex>& scratch, const MeshFacetList& facets, const float offset[3],
                      float scale, const float rotation[3], const float translation[3]);
// Each triangle's corners with the triangle's normal.
void FillSolidScratch(MeshScratch<LitVertex>& scratch, const SolidMesh& solid);

// One immediate-mode line from p to q.
void DrawLine(juce::Colour colour, const float p[3], const float q[3]);
