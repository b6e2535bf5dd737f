#pragma once
// Wavefront OBJ text with MTL material libraries, read into shapes that each
// hold an indexed triangle mesh and a material.
//
// Text comes from a file (read through ReadTextFile) or from memory. Material
// libraries are read only beside the model's own file and never from another
// folder; text given directly reads none. A face corner whose position number
// is missing or outside the positions fails the load with
// "Invalid vertex number in line N"; everything else malformed is skipped or
// reads as 0.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ObjModel
{
public:
    struct Vertex
    {
        float x = 0, y = 0, z = 0;
    };
    struct TexCoord
    {
        float x = 0, y = 0;
    };
    struct Mesh
    {
        std::vector<Vertex> vertices;
        std::vector<Vertex> normals;
        std::vector<TexCoord> texCoords;
        std::vector<uint32_t> indices; // three per triangle, into vertices
    };
    struct Material
    {
        juce::String name;
        Vertex ambientColour, diffuseColour, specularColour, transmittanceColour, emissionColour;
        float shininess = 1.0f;
        float refractionIndex = 0.0f;
        juce::String ambientTexture, diffuseTexture, specularTexture, shininessTexture;
        juce::StringPairArray extraParameters{true};
    };
    struct Shape
    {
        juce::String name;
        Mesh mesh;
        Material material;
    };
    struct IndexTriple
    {
        int32_t vertexIndex = -1, texCoordIndex = -1, normalIndex = -1; // 0-based, -1 absent
    };
    struct Face
    {
        std::vector<IndexTriple> corners;
        int line = 0; // 1-based line of the statement
    };
    // Keyed by the position number alone.
    using IndexMap = std::map<int32_t, uint32_t>;

    ObjModel() = default;

    // Reads the file's text (a missing or unreadable file fails with
    // "Cannot open file: " and its path) and goes on as LoadText.
    juce::Result LoadFile(const juce::File& file);
    // Deletes the shapes, splits the text into lines (LF, CR or CR LF) and
    // parses them. Text given here has no folder: no material is read.
    juce::Result LoadText(const juce::String& text);

    juce::OwnedArray<Shape> shapes;
    juce::File sourceFile;

    // Fills the list from the library named, a file in the folder of
    // sourceFile; fails with "Cannot open file: " and the name when there is
    // no such file there (also for a name that leads out of that folder, and
    // when there is no source file). The list is unchanged on failure.
    juce::Result ReadMaterials(std::vector<Material>& materials, const juce::String& name);

    // Keyword test: the keyword (letter case significant) after leading white
    // space, then white space or the end; on a match pos moves past both.
    // Lines are handled as their UTF-8 bytes.
    static bool MatchToken(const std::string& line, size_t& pos, const char* keyword);
    static float ParseFloat(const std::string& line, size_t& pos);
    static Vertex ParseVertex(const std::string& line, size_t& pos);
    static TexCoord ParseTexCoord(const std::string& line, size_t& pos);

private:
    juce::Result ParseLines(const std::vector<std::string>& lines);
    juce::Result MakeShape(const std::vector<Face>& group, const Mesh& all, const juce::String& name,
                           const Material& material);
};
