/*
 * Turns OBJ text into shapes, each with its own vertex arrays, triangle indices and a copy of one
 * material. Both loaders clear the old shapes, set the source file and hand the split lines to one
 * parser, which pools vertex data for the whole text and collects faces until a group or object
 * line, or the end, closes the group. The source file has to be set before parsing, because
 * material libraries are looked up beside it. The scanning helpers share one convention: they take
 * a line and a position and move the position past what they read. A failed load leaves no shapes.
 */
#include "ui/view3d/ObjModel.h"

#include "core/SafeFile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{
// A fixed set of characters, so the answer does not depend on the C locale and a negative char
// from UTF-8 text needs no cast.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipSpace(const std::string& line, size_t& pos)
{
    while (pos < line.size() && IsSpace(line[pos]))
        ++pos;
}

// Lines end at LF, CR or CR LF; the break is removed.
std::vector<std::string> SplitLines(const juce::String& text)
{
    const char* p = text.toRawUTF8();
    std::vector<std::string> lines;
    const char* start = p;
    for (; *p != 0; ++p)
        if (*p == '\n' || *p == '\r')
        {
            // Blank lines are kept as empty strings, so an index into the result plus 1 is the
            // line number given in error messages.
            lines.emplace_back(start, p);
            // CR LF is one break; without this step the LF would add an empty line and shift the
            // line numbers after it.
            if (*p == '\r' && p[1] == '\n')
                ++p;
            start = p + 1;
        }
    // Keeps a last line that has no break; text ending in a break adds no empty line.
    if (p != start)
        lines.emplace_back(start, p);
    return lines;
}

// The text from pos on, surrounding white space removed.
juce::String Rest(const std::string& line, size_t pos)
{
    return juce::String::fromUTF8(line.data() + pos, (int) (line.size() - pos)).trim();
}

// atoi of the token at pos, minus 1; pos moves to the next "/", blank or tab.
int32_t ReadIndex(const std::string& line, size_t& pos)
{
    SkipSpace(line, pos);
    size_t end = pos;
    while (end < line.size() && line[end] != '/' && line[end] != ' ' && line[end] != '\t')
        ++end;
    // The token may be empty, which reads as 0 and so returns -1, no index. For "7/2/5" the first
    // call returns 6 and leaves pos on the first slash.
    const std::string token = line.substr(pos, end - pos);
    pos = end;
    // The atoi rule, held within int32 so that a long number is no overflow.
    const long long v = std::strtoll(token.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    // INT32_MIN itself is caught here too, since subtracting 1 from it would leave the int32
    // range.
    if (v <= INT32_MIN)
        return INT32_MIN;
    return (int32_t) (v - 1);
}

ObjModel::Face ReadFace(const std::string& line, size_t pos, int lineNumber)
{
    // Reads corners of the forms 7, 7/2, 7//5 and 7/2/5 until the line ends. An index that a form
    // leaves out is not assigned and keeps the default of IndexTriple. Each pass moves pos by at
    // least one character, either through a token or over a separator, so the loop ends on
    // malformed text too.
    ObjModel::Face face;
    face.line = lineNumber;
    const size_t n = line.size();
    for (;;)
    {
        // Blanks are skipped before the end test, so trailing ones do not produce an extra corner.
        while (pos < n && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= n)
            break;
        ObjModel::IndexTriple t;
        t.vertexIndex = ReadIndex(line, pos);
        if (pos < n && line[pos] == '/')
        {
            ++pos;
            if (pos < n && line[pos] == '/')
            {
                ++pos;
                t.normalIndex = ReadIndex(line, pos);
            }
            else
            {
                t.texCoordIndex = ReadIndex(line, pos);
                if (pos < n && line[pos] == '/')
                {
                    ++pos;
                    t.normalIndex = ReadIndex(line, pos);
                }
                else if (pos < n)
                    ++pos;
            }
        }
        else if (pos < n)
            ++pos;
        face.corners.push_back(t);
    }
    return face;
}
} // namespace

// Tests for a whole word and moves pos to its argument only on a match, so callers can try one
// keyword after another from the same position. The match is case-sensitive, and pos must not lie
// beyond the end of the line.
bool ObjModel::MatchToken(const std::string& line, size_t& pos, const char* keyword)
{
    size_t p = pos;
    SkipSpace(line, p);
    const size_t n = std::strlen(keyword);
    if (line.compare(p, n, keyword) != 0)
        return false;
    p += n;
    // The keyword must end at white space or the end of the line; otherwise "v" would also accept
    // the lines of "vn" and "vt".
    if (p < line.size() && !IsSpace(line[p]))
        return false;
    SkipSpace(line, p);
    pos = p;
    return true;
}

float ObjModel::ParseFloat(const std::string& line, size_t& pos)
{
    SkipSpace(line, pos);
    if (pos >= line.size())
        return 0.0f;
    std::string number = line.substr(pos);
    // An exponent of more than six significant digits is beyond any double
    // either way; it is shortened to 999999 before reading, because the
    // reader adds up exponent digits in an int without a bound.
    size_t shortenedBy = 0, exponentEnd = 0;
    {
        // Finds the exponent by hand. Its leading zeros are stepped over and not counted: in
        // "1e00012345678" eight digits count, so shortenedBy is 2, the text becomes "1e000999999"
        // and exponentEnd is 11.
        size_t i = 0;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        bool digits = false;
        for (; i < number.size() && (std::isdigit((unsigned char) number[i]) || number[i] == '.'); ++i)
            if (number[i] != '.')
                digits = true;
        if (digits && i < number.size() && (number[i] == 'e' || number[i] == 'E'))
        {
            size_t j = i + 1;
            if (j < number.size() && (number[j] == '+' || number[j] == '-'))
                ++j;
            while (j < number.size() && number[j] == '0')
                ++j;
            size_t k = j;
            while (k < number.size() && std::isdigit((unsigned char) number[k]))
                ++k;
            if (k - j > 6)
            {
                shortenedBy = k - j - 6;
                number.replace(j, k - j, "999999");
                exponentEnd = j + 6;
            }
        }
    }
    // readDoubleValue reads nan and inf in any letter case; text that is no
    // number reads as 0.
    juce::CharPointer_UTF8 start(number.c_str());
    auto p = start;
    const double v = juce::CharacterFunctions::readDoubleValue(p);
    size_t used = (size_t) (p.getAddress() - start.getAddress());
    // When the reader takes nothing, pos stays in front of the text, so the next call meets it
    // again: "v 1 x 3" gives 1, 0, 0.
    if (used == 0)
        return 0.0f;
    // pos counts in the original line, so the digits cut out are added back once the reader has
    // passed the shortened exponent. In the example above 11 becomes 13, the full length.
    if (shortenedBy > 0 && used >= exponentEnd)
        used += shortenedBy;
    pos += used;
    return (float) v;
}

ObjModel::Vertex ObjModel::ParseVertex(const std::string& line, size_t& pos)
{
    Vertex v;
    // One statement per coordinate, because each call starts where the last one stopped. Missing
    // coordinates are 0 and further numbers on the line are ignored.
    v.x = ParseFloat(line, pos);
    v.y = ParseFloat(line, pos);
    v.z = ParseFloat(line, pos);
    return v;
}

ObjModel::TexCoord ObjModel::ParseTexCoord(const std::string& line, size_t& pos)
{
    TexCoord t;
    t.x = ParseFloat(line, pos);
    t.y = ParseFloat(line, pos);
    return t;
}

juce::Result ObjModel::LoadFile(const juce::File& file)
{
    sourceFile = file;
    shapes.clear();
    juce::String text;
    if (!ReadTextFile(file, text))
        return juce::Result::fail("Cannot open file: " + file.getFullPathName());
    return ParseLines(SplitLines(text));
}

juce::Result ObjModel::LoadText(const juce::String& text)
{
    // An empty source file makes ReadMaterials refuse any library, so text loaded this way gets no
    // materials from "mtllib" lines.
    sourceFile = juce::File();
    shapes.clear();
    return ParseLines(SplitLines(text));
}

juce::Result ObjModel::ParseLines(const std::vector<std::string>& lines)
{
    // Holds the vertex data of the whole text, because face indices count from its start and not
    // from the start of their group.
    Mesh all;
    std::vector<Face> group;
    std::vector<Material> known;
    Material current;
    juce::String groupName;
    juce::Result result = juce::Result::ok();

    // Turns the collected faces into a shape and empties the list for the next group. The first
    // failure is kept, since no shape is made after it.
    auto close = [&]() {
        if (result.wasOk())
            result = MakeShape(group, all, groupName, current);
        group.clear();
    };

    for (size_t l = 0; l < lines.size() && result.wasOk(); ++l)
    {
        const std::string& line = lines[l];
        size_t pos = 0;
        if (MatchToken(line, pos, "v"))
            all.vertices.push_back(ParseVertex(line, pos));
        else if (MatchToken(line, pos, "vn"))
            all.normals.push_back(ParseVertex(line, pos));
        else if (MatchToken(line, pos, "vt"))
            all.texCoords.push_back(ParseTexCoord(line, pos));
        else if (MatchToken(line, pos, "f"))
            group.push_back(ReadFace(line, pos, (int) l + 1));
        else if (MatchToken(line, pos, "usemtl"))
        {
            const juce::String name = Rest(line, pos);
            // Searched from the back, so the last of several materials with one name wins. An
            // unknown name leaves the current material as it was.
            for (auto m = known.rbegin(); m != known.rend(); ++m)
                if (m->name == name)
                {
                    current = *m;
                    break;
                }
        }
        else if (MatchToken(line, pos, "mtllib"))
            ReadMaterials(known, Rest(line, pos));
        else if (MatchToken(line, pos, "g") || MatchToken(line, pos, "o"))
        {
            // Must come before groupName changes: the faces collected so far belong to the old
            // name.
            close();
            // Only the first word becomes the name: "g left arm" gives "left".
            size_t end = pos;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t')
                ++end;
            groupName = juce::String::fromUTF8(line.data() + pos, (int) (end - pos));
        }
    }
    // No line follows the last group to close it.
    close();
    // Shapes of earlier groups are dropped as well, so a failed load never leaves part of a model.
    if (result.failed())
        shapes.clear();
    return result;
}

juce::Result ObjModel::MakeShape(const std::vector<Face>& group, const Mesh& all, const juce::String& name,
                                 const Material& material)
{
    if (group.empty())
        return juce::Result::ok();
    // Every corner of an emitted triangle must name a position: a corner
    // without one would leave an index past the shape's vertices.
    for (const Face& face : group)
        if (face.corners.size() >= 3)
            for (const IndexTriple& t : face.corners)
                if (t.vertexIndex < 0 || (size_t) t.vertexIndex >= all.vertices.size())
                    return juce::Result::fail("Invalid vertex number in line " + juce::String(face.line));

    auto shape = std::make_unique<Shape>();
    shape->name = name;
    shape->material = material;
    // Maps a position's index in the whole text to its index in this shape, so the shape holds
    // only the positions its triangles use.
    IndexMap map;
    Mesh& mesh = shape->mesh;
    auto number = [&](const IndexTriple& t) -> uint32_t {
        // Positions are numbered in order of first use: corners naming file positions 4, 7, 4 get
        // 0, 1, 0. A position met again keeps the normal and texture coordinate of the corner that
        // first brought it in.
        auto found = map.find(t.vertexIndex);
        if (found != map.end())
            return found->second;
        const auto n = (uint32_t) mesh.vertices.size();
        mesh.vertices.push_back(all.vertices[(size_t) t.vertexIndex]);
        if (t.normalIndex >= 0 && (size_t) t.normalIndex < all.normals.size())
            mesh.normals.push_back(all.normals[(size_t) t.normalIndex]);
        if (t.texCoordIndex >= 0 && (size_t) t.texCoordIndex < all.texCoords.size())
            mesh.texCoords.push_back(all.texCoords[(size_t) t.texCoordIndex]);
        map.emplace(t.vertexIndex, n);
        return n;
    };
    // Splits each polygon into a fan around its first corner: corners 0 1 2 3 give the triangles 0
    // 1 2 and 0 2 3. Starting at 2 passes over faces with fewer than three corners, which the
    // check above leaves out too.
    for (const Face& face : group)
        for (size_t k = 2; k < face.corners.size(); ++k)
        {
            mesh.indices.push_back(number(face.corners[0]));
            mesh.indices.push_back(number(face.corners[k - 1]));
            mesh.indices.push_back(number(face.corners[k]));
        }
    shapes.add(shape.release());
    return juce::Result::ok();
}

// ParseLines ignores the result, so a model whose library cannot be read still loads.
juce::Result ObjModel::ReadMaterials(std::vector<Material>& materials, const juce::String& name)
{
    const juce::Result missing = juce::Result::fail("Cannot open file: " + name);
    // Only a plain file name in the model's own folder; text given directly
    // has no folder.
    if (sourceFile == juce::File() || name.isEmpty() || name.containsAnyOf("/\\") || name == "." || name == "..")
        return missing;
    const juce::File folder = sourceFile.getParentDirectory();
    const juce::File lib = folder.getChildFile(name);
    if (lib.getParentDirectory() != folder || !lib.existsAsFile())
        return missing;
    juce::String text;
    if (!ReadTextFile(lib, text))
        return missing;

    // Cleared only once the text has been read: a library that fails keeps the earlier materials,
    // one that succeeds replaces them all. The parser's current material is a copy and is not
    // affected.
    materials.clear();
    Material working;
    for (const std::string& line : SplitLines(text))
    {
        size_t pos = 0;
        if (MatchToken(line, pos, "newmtl"))
        {
            // A "newmtl" line ends the material before it, so the first one stores an entry for
            // whatever preceded it.
            materials.push_back(working);
            working.name = Rest(line, pos);
        }
        else if (MatchToken(line, pos, "Ka"))
            working.ambientColour = ParseVertex(line, pos);
        else if (MatchToken(line, pos, "Kd"))
            working.diffuseColour = ParseVertex(line, pos);
        else if (MatchToken(line, pos, "Ks"))
            working.specularColour = ParseVertex(line, pos);
        else if (MatchToken(line, pos, "Kt"))
            working.transmittanceColour = ParseVertex(line, pos);
        else if (MatchToken(line, pos, "Ke"))
            working.emissionColour = ParseVertex(line, pos);
        else if (MatchToken(line, pos, "Ni"))
            working.refractionIndex = ParseFloat(line, pos);
        else if (MatchToken(line, pos, "Ns"))
            working.shininess = ParseFloat(line, pos);
        else if (MatchToken(line, pos, "map_Ka"))
            working.ambientTexture = Rest(line, pos);
        else if (MatchToken(line, pos, "map_Kd"))
            working.diffuseTexture = Rest(line, pos);
        else if (MatchToken(line, pos, "map_Ks"))
            working.specularTexture = Rest(line, pos);
        else if (MatchToken(line, pos, "map_Ns"))
            working.shininessTexture = Rest(line, pos);
        else
        {
            // No keyword matched, so pos is still 0 and the first field is the unknown keyword
            // itself.
            SkipSpace(line, pos);
            // Every blank and tab separates: two in a row give an empty field.
            std::vector<std::string> fields;
            size_t start = pos;
            // Runs one past the last character so that the end of the line closes the last field.
            for (size_t i = pos; i <= line.size(); ++i)
                if (i == line.size() || line[i] == ' ' || line[i] == '\t')
                {
                    fields.push_back(line.substr(start, i - start));
                    start = i + 1;
                    // The second field is the value and the rest is ignored: "d 0.5 1" stores
                    // "0.5" under "d".
                    if (fields.size() == 2)
                        break;
                }
            // A blank line gives one empty field and a lone word one field; neither is stored.
            if (fields.size() >= 2)
                working.extraParameters.set(juce::String::fromUTF8(fields[0].c_str()).trim(),
                                            juce::String::fromUTF8(fields[1].c_str()).trim());
        }
    }
    // The last material has no "newmtl" after it to store it.
    materials.push_back(working);
    return juce::Result::ok();
}
