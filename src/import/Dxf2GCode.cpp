/*
 * Reads DXF text into the paths of a writer and hands these on as a program. The text is first
 * checked and copied with uniform line ends; only when that succeeds does the dxflib reader walk
 * the copy and call back into Dxf2GCode. Simple entities are finished within one callback, while
 * polylines and splines open a path, collect their parts in later callbacks and are completed by
 * endEntity. Blocks gather their own paths, which inserts copy into a layer or into another block
 * still being read. The first error is kept, and from then on CountPoints turns down every further
 * point, so the remaining callbacks add nothing. The thread runs reading and generating in this
 * order with a converter of its own for each run.
 */
#include "import/Dxf2GCode.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>

#include <dxflib/dl_dxf.h>

#include "core/SafeFile.h"
#include "core/TextHelpers.h"
#include "import/DxfHpglProgram.h"
#include "import/ImportFrame.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The count groups by which the reader sizes its arrays, per entity.
struct CountGroup
{
    const char* entity;
    int code;
};
const CountGroup kCountGroups[] = {
    {"SPLINE", 72}, {"SPLINE", 73}, {"SPLINE", 74}, {"LWPOLYLINE", 90}, {"LEADER", 76}, {"HATCH", 91}, {"HATCH", 93},
};
// Every counted item takes at least one group of this many bytes ("40\n0\n").
constexpr size_t kBytesPerItem = 4;

// The text as a stream for the reader, handed out in pieces so that progress
// is reported (and a stop honoured: the stream then ends) between them.
class SteppedText : public std::streambuf
{
public:
    // With 200000 bytes of text, progress is reported at offsets 65536, 131072 and 196608, the
    // first time as about 0.33. A stop therefore takes effect once the piece in hand is used up.
    static constexpr size_t kPiece = 64 * 1024;

    // The text is not copied and step is held by reference, so both must outlive the stream. The
    // const_cast is there because streambuf takes its pointers as plain char; nothing here writes
    // through them.
    SteppedText(const char* text, size_t size, const Dxf2GCode::Step& step)
        : begin(const_cast<char*>(text)), size(size), step(step)
    {
        // An empty get area makes the very first read go through underflow.
        setg(begin, begin, begin);
    }
    bool Stopped() const { return stopped; }
    // How far the reader has come.
    size_t Offset() const { return (size_t)(gptr() - begin); }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        // The end of the get area tells how much has been handed out so far; no separate position
        // is kept that a rewind could leave out of step.
        const size_t at = (size_t)(egptr() - begin);
        if (at >= size || stopped)
            return traits_type::eof();
        // The first piece is given out without asking step, and an empty step is never called.
        if (step && at > 0 && !step((double)at / (double)size))
        {
            stopped = true;
            return traits_type::eof();
        }
        setg(begin + at, begin + at, begin + std::min(size, at + kPiece));
        return traits_type::to_int_type(*gptr());
    }

    // Rewinding empties the get area, so the next read starts again with the first piece. A stop
    // already made stays in force.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        // The reader only rewinds to the start.
        if (off != 0 || dir != std::ios_base::beg)
            return pos_type(off_type(-1));
        setg(begin, begin, begin);
        return pos_type(0);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    char* begin;
    size_t size;
    const Dxf2GCode::Step& step;
    bool stopped = false;
};

// An integer line; false when it is none.
bool ParseInteger(const std::string& text, long long& value)
{
    // The end pointer has to reach the end of the text, so "12a" is refused, and errno catches
    // numbers too large for long long. The caller trims blanks first.
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && end == text.c_str() + text.size();
}

// A finite number making up the whole (trimmed) line.
bool ParseReal(const std::string& text)
{
    if (text.empty())
        return false;
    // Decimal only: the reader takes a hexadecimal number for 0.
    if (text.find_first_of("xX") != std::string::npos)
        return false;
    char* end = nullptr;
    const double v = StrToDouble(text.c_str(), &end);
    return end != text.c_str() && end == text.c_str() + text.size() && std::isfinite(v);
}

// The group codes whose values the reader takes as floating-point numbers.
bool IsRealCode(long long code)
{
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
           (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059);
}

std::string Trimmed(const char* start, size_t length)
{
    while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '\t'))
        --length;
    size_t first = 0;
    while (first < length && (start[first] == ' ' || start[first] == '\t'))
        ++first;
    return std::string(start + first, length - first);
}

// The start of a value for a message: at most 40 bytes, whole characters.
juce::String Shown(const std::string& value)
{
    size_t length = std::min<size_t>(value.size(), 40);
    // When the cut would fall inside a UTF-8 character it moves back to the start of that
    // character: a two-byte one at offsets 39 and 40 is left out and 39 bytes remain.
    while (length > 0 && length < value.size() && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80)
        --length;
    return juce::String::fromUTF8(value.data(), (int)length);
}

juce::String AtLine(size_t line, const juce::String& what)
{
    return "line " + juce::String((juce::int64)line) + ": " + what;
}
} // namespace

// Lines alternate between a group code and its value, and haveCode tells which of the two comes
// next. One pass both checks the text and builds the copy, so on an error lines and lineStarts
// hold just the part up to the offending line.
juce::String Dxf2GCode::CheckText(const char* text, size_t size, std::string& lines, std::vector<size_t>& lineStarts)
{
    lines.clear();
    lineStarts.clear();
    // Line ends never grow, except that a last line without one gets an LF; size + 1 bytes are
    // thus enough for the whole copy.
    lines.reserve(size + 1);
    size_t pos = 0, number = 0;
    bool haveCode = false;
    long long code = 0;
    std::string entity, value;
    while (pos < size)
    {
        // One line, ended by LF, CR LF or a lone CR.
        const char* start = text + pos;
        size_t length = 0;
        while (pos + length < size && start[length] != '\n' && start[length] != '\r')
            ++length;
        pos += length;
        if (pos < size && text[pos] == '\r')
        {
            ++pos;
            if (pos < size && text[pos] == '\n')
                ++pos;
        }
        else if (pos < size)
            ++pos;
        ++number;
        if (length >= kMaxLineLength)
            return AtLine(number, "line of " + juce::String((juce::int64)length) + " bytes, longer than the " +
                                      juce::String((juce::int64)kMaxLineLength - 1) + " a DXF line may have");
        // The offset is that in the rewritten copy, where CR LF has become one byte. Fail relies
        // on this, as the reader's position is counted in the same copy.
        lineStarts.push_back(lines.size());
        lines.append(start, length);
        lines += '\n';
        // Only the checks see the trimmed value; the copy keeps the blanks of the line.
        value = Trimmed(start, length);
        if (!haveCode)
        {
            if (!ParseInteger(value, code) || code < -5 || code > 1071)
                return AtLine(number, "\"" + Shown(value) +
                                          "\" where a group code should stand");
            haveCode = true;
            continue;
        }
        haveCode = false;
        if (code == 0)
        {
            // The name holds until the next group 0, so that a count code is checked only inside
            // the entities where it sizes an array. Group 73 of another entity passes unchecked.
            entity = value;
            // Whatever follows the EOF group is neither checked nor copied.
            if (entity == "EOF")
                return {};
            continue;
        }
        if (IsRealCode(code) && !ParseReal(value))
            return AtLine(number, "\"" + Shown(value) + "\" in group " +
                                      juce::String(code) + " is no finite number");
        for (const auto& g : kCountGroups)
        {
            if (g.code != code || entity != g.entity)
                continue;
            long long count = 0;
            if (!ParseInteger(value, count))
                break;   // read as 0
            // In a file of 4000 bytes a count of 1000 passes and 1001 is refused. Dividing the
            // size, instead of multiplying the count, cannot overflow.
            if (count < 0 || (unsigned long long)count > size / kBytesPerItem)
                return AtLine(number, "count " + juce::String(value.c_str()) + " in group " + juce::String(code) +
                                          " of " + juce::String(g.entity) + " beyond what the file holds");
        }
    }
    if (haveCode)
        return AtLine(number, "group code without its value: the file is cut short");
    return AtLine(number + 1, "the file ends without its EOF group: it is cut short");
}

Dxf2GCode::Dxf2GCode() = default;

Dxf2GCode::~Dxf2GCode()
{
    for (auto& b : blocks)
        while (!b.second->paths.empty())
            b.second->paths.pop_back();
    blocks.clear();
}

// "Mill 12" gives 12, "Drill-05" gives -5 and "Outline" gives 0. Only ASCII digits count, which is
// why the UTF-8 bytes can be looked at one by one.
int Dxf2GCode::ToolOfLayerName(const juce::String& name)
{
    const std::string text = name.toStdString();
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    if (start == text.size())
        return 0;
    long long value = 0;
    for (size_t i = start; i < text.size(); ++i)
    {
        value = value * 10 + (text[i] - '0');
        // The bound is one above INT_MAX because the sign is not known yet: "-2147483648" still
        // fits an int. Leaving here also keeps long runs of digits from overflowing value.
        if (value > (long long)INT_MAX + 1)
            return 0;
    }
    if (start > 0 && text[start - 1] == '-')
        value = -value;
    return (value >= INT_MIN && value <= INT_MAX) ? (int)value : 0;
}

bool Dxf2GCode::ReadText(const char* text, size_t size, const Step& step)
{
    std::string lines;
    // This also clears the error of an earlier reading.
    error = CheckText(text, size, lines, lineStarts);
    if (error.isNotEmpty())
        return false;
    // The reader's own entry sets up its parse state (reading group by group
    // from a new reader would start from an unset object type).
    SteppedText pieces(lines.data(), lines.size(), step);
    // The function refers to the local stream, so it must be reset before this method returns. It
    // lets Fail find the line while callbacks are running.
    readOffset = [&pieces] { return pieces.Offset(); };
    std::istream stream(&pieces);
    DL_Dxf dxf;
    reader = &dxf;
    dxf.in(stream, this);
    reader = nullptr;
    readOffset = nullptr;
    // A stop leaves the error empty unless a callback had already failed; the thread tells a stop
    // from a refusal by that.
    if (pieces.Stopped())
        return false;
    return error.isEmpty();
}

bool Dxf2GCode::Read(const juce::String& path, const Step& step)
{
    std::string text;
    const ImportFrame::FileRead result = ImportFrame::ReadFile(path, text, error);
    loadFailed = result == ImportFrame::FileRead::Unreadable;
    bool read = false;
    if (result == ImportFrame::FileRead::Read)
        read = ReadText(text.data(), text.size(), step);
    if (error.isNotEmpty())
        error = juce::File(path).getFileName() + ": " + error;
    return read;
}

// Only the first reason is kept, since later ones may merely follow from it. Outside a running
// reader there is no offset and the reason stands without a line.
void Dxf2GCode::Fail(const juce::String& why)
{
    if (error.isNotEmpty())
        return;
    size_t line = 0;
    if (readOffset && !lineStarts.empty())
    {
        // The line the reader has come to: the group after the entity.
        const size_t at = readOffset();
        line = (size_t)(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) - lineStarts.begin());
    }
    error = line > 0 ? AtLine(line, why) : why;
}

bool Dxf2GCode::Generate(const ImportCADOptions& options, Interpreter::LineListCls& program)
{
    // The DXF import never pauses at tool changes.
    return DxfHpglProgram::Write(writer, options, program, false, error);
}

const DxfBlock* Dxf2GCode::FindBlock(const juce::String& name) const
{
    const auto it = blocks.find(name);
    return it != blocks.end() ? it->second.get() : nullptr;
}

// Must be asked before anything is stored. Besides path points it counts paths, knots, control
// points and fit points, so one limit bounds all that a drawing can make the converter hold.
bool Dxf2GCode::CountPoints(int64_t count)
{
    if (error.isNotEmpty())
        return false;
    // The remaining room is compared, because adding a huge count to pointCount first could
    // overflow.
    if (count > kImportMaxPoints - pointCount)
    {
        Fail("drawing with more than " + juce::String(kImportMaxPoints) + " points and paths");
        return false;
    }
    pointCount += count;
    return true;
}

// Takes the null that NewPath returns after a failure, so the entity callbacks need no test of
// their own.
void Dxf2GCode::Add(ImportPath* path, double x, double y, double z, double bulge)
{
    if (path != nullptr && CountPoints(1))
        path->AddPoint(x, y, z, bulge);
}

bool Dxf2GCode::SeenFromBelow()
{
    const DL_Extrusion* extrusion = getExtrusion();
    const double* n = extrusion != nullptr ? extrusion->getDirection() : nullptr;
    // The X and Y parts may be at most a millionth of the Z part, which allows for rounding in the
    // file: (0, 0, -1) counts, (0.1, 0, -1) does not.
    return n != nullptr && n[2] < 0 && std::fabs(n[0]) <= 1e-6 * -n[2] && std::fabs(n[1]) <= 1e-6 * -n[2];
}

ImportLayer* Dxf2GCode::LayerOf(const std::string& layerName)
{
    ImportLayer* layer = writer.GetLayer(juce::String::fromUTF8(layerName.c_str()));
    // A tool number of 1 or more is left alone; below that it is taken from the name again at each
    // call.
    if (layer->GetTool() < 1)
        layer->SetTool(ToolOfLayerName(layer->GetName()), 0);
    return layer;
}

ImportPath* Dxf2GCode::NewPath()
{
    // Every path counts as a point: empty ones copied by nested inserts
    // would otherwise grow without bound.
    if (!CountPoints(1))
        return nullptr;
    auto* path = new ImportPath();
    if (currentBlock.isNotEmpty())
    {
        auto& block = blocks[currentBlock];
        if (block == nullptr)
        {
            block = std::make_unique<DxfBlock>();
            block->name = currentBlock;
        }
        block->paths.emplace_back(path);
    }
    else
        LayerOf(getAttributes().getLayer())->AddPath(path);
    return path;
}

// A name that comes up again keeps the base point of its first definition, and its paths join
// those already there.
void Dxf2GCode::addBlock(const DL_BlockData& data)
{
    currentBlock = juce::String::fromUTF8(data.name.c_str());
    auto& block = blocks[currentBlock];
    if (block == nullptr)
    {
        block = std::make_unique<DxfBlock>();
        block->name = currentBlock;
        block->bx = data.bpx;
        block->by = data.bpy;
        block->bz = data.bpz;
    }
}

void Dxf2GCode::endBlock()
{
    currentBlock.clear();
}

void Dxf2GCode::addPoint(const DL_PointData& d)
{
    Add(NewPath(), d.x, d.y, d.z, 0);
}

void Dxf2GCode::addLine(const DL_LineData& d)
{
    ImportPath* path = NewPath();
    Add(path, d.x1, d.y1, d.z1, 0);
    Add(path, d.x2, d.y2, d.z2, 0);
}

// The bulge of a point describes the stretch to the next one: the tangent of a quarter of the
// arc's angle, positive when counter-clockwise. From 350 to 10 degrees the difference is -340, the
// sweep 20 and the bulge tan(5 degrees), about 0.087. Seen from below, X, Z and the bulge change
// sign together.
void Dxf2GCode::addArc(const DL_ArcData& d)
{
    // Angles may lie beyond a turn (0 to 400 is 0 to 40): the arc runs
    // counter-clockwise less than one turn.
    double sweep = std::fmod(d.angle2 - d.angle1, 360.0);
    if (sweep < 0)
        sweep += 360;
    const double a1 = d.angle1 * kPi / 180, a2 = d.angle2 * kPi / 180;
    const double m = SeenFromBelow() ? -1 : 1;
    ImportPath* path = NewPath();
    Add(path, m * (d.cx + d.radius * std::cos(a1)), d.cy + d.radius * std::sin(a1), m * d.cz,
        m * std::tan(sweep * kPi / 180 / 4));
    Add(path, m * (d.cx + d.radius * std::cos(a2)), d.cy + d.radius * std::sin(a2), m * d.cz, 0);
}

// Two half circles, from the top to the bottom and back: half a turn has the bulge tan(45 degrees)
// = 1. The third point closes the circle and begins no arc, hence its bulge of 0.
void Dxf2GCode::addCircle(const DL_CircleData& d)
{
    const double m = SeenFromBelow() ? -1 : 1;
    ImportPath* path = NewPath();
    Add(path, m * d.cx, d.cy + d.radius, m * d.cz, m);
    Add(path, m * d.cx, d.cy - d.radius, m * d.cz, m);
    Add(path, m * d.cx, d.cy + d.radius, m * d.cz, 0);
}

// The ellipse becomes straight chords, as a bulge can only describe circular arcs. Unlike those of
// addArc, the angles here are radians, measured from the major axis.
void Dxf2GCode::addEllipse(const DL_EllipseData& d)
{
    ImportPath* path = NewPath();
    const double a = std::sqrt(d.mx * d.mx + d.my * d.my);
    const double b = a * d.ratio;
    const double theta = std::atan2(d.my, d.mx);
    double sweep = d.angle2 - d.angle1;
    if (sweep < 0)
        sweep += 2 * kPi;
    const double end = d.angle1 + sweep;
    // Under half the tolerance there is no step angle: one segment.
    const double alpha = std::acos(1 - gSettings.curveTolerance / a);
    // With a major radius of 10 and a tolerance of 0.01, alpha is about 0.0447 and a full turn
    // takes 141 steps.
    double n = std::ceil(sweep / alpha);
    if (std::isnan(n) || n < 1)
        n = 1;
    // The number is limited while still a double, since converting an infinite or oversized one to
    // int is undefined.
    n = std::min(n, (double)kBSplineMaxSamples);
    const int steps = sweep == 0 ? 0 : (int)n;
    const double step = steps > 0 ? sweep / steps : 0;
    const double c = std::cos(theta), s = std::sin(theta);
    // The centre and the major axis are world coordinates; the minor axis
    // lies a quarter turn from the major one about the extrusion direction,
    // clockwise when the ellipse is seen from below.
    const double m = SeenFromBelow() ? -1 : 1;
    for (int k = 0; k <= steps; ++k)
    {
        // The last point uses the end angle itself, so rounding in the steps cannot leave a full
        // ellipse open.
        const double t = k == steps ? end : d.angle1 + k * step;
        const double u = a * std::cos(t), v = m * b * std::sin(t);
        Add(path, d.cx + c * u - s * v, d.cy + s * u + c * v, d.cz, 0);
    }
}

// The view from below is settled here once and holds for all vertices until endEntity resets it.
void Dxf2GCode::addPolyline(const DL_PolylineData& d)
{
    currentPath = NewPath();
    inPolyline = true;
    polylineFlags = d.flags;
    // 3D polylines and meshes (flags 8, 16, 64) hold world coordinates.
    polylineFromBelow = (d.flags & (8 | 16 | 64)) == 0 && SeenFromBelow();
}

void Dxf2GCode::addVertex(const DL_VertexData& d)
{
    if (!inPolyline || currentPath == nullptr)
        return;
    // A spline-fit polyline (flag 4) holds the points of its curve (vertex
    // flag 8) and the frame they were fitted to (vertex flag 16): the frame
    // is no part of the drawing.
    if ((polylineFlags & 4) != 0 && reader != nullptr && (reader->getIntValue(70, 0) & 16) != 0)
        return;
    // A vertex with a Z of its own keeps it; one at 0 takes the elevation stored with the
    // extrusion.
    double z = d.z;
    if (z == 0 && getExtrusion() != nullptr)
        z = getExtrusion()->getElevation();
    if (polylineFromBelow)
        Add(currentPath, -d.x, d.y, -z, -d.bulge);
    else
        Add(currentPath, d.x, d.y, z, d.bulge);
}

void Dxf2GCode::addSpline(const DL_SplineData& d)
{
    // Knots and control points arrive in callbacks after this one, so what an earlier spline left
    // must be gone before they are added.
    ClearSpline();
    currentPath = NewPath();
    inSpline = true;
    splineFlags = d.flags;
    splineDegree = (int)d.degree;
    startTangent = Vector3(d.tangentStartX, d.tangentStartY, d.tangentStartZ);
    endTangent = Vector3(d.tangentEndX, d.tangentEndY, d.tangentEndZ);
    knotCount = (int)d.nKnots;
    controlCount = (int)d.nControl;
    fitCount = (int)d.nFit;
}

void Dxf2GCode::addControlPoint(const DL_ControlPointData& d)
{
    if (CountPoints(1))
        controlPoints.push_back({d.x, d.y, d.z, d.w});
}

void Dxf2GCode::addFitPoint(const DL_FitPointData& d)
{
    if (CountPoints(1))
        fitPoints.emplace_back(d.x, d.y, d.z);
}

void Dxf2GCode::addKnot(const DL_KnotData& d)
{
    if (CountPoints(1))
        knots.push_back(d.k);
}

void Dxf2GCode::ClearSpline()
{
    inSpline = false;
    splineFlags = 0;
    splineDegree = 0;
    startTangent = Vector3();
    endTangent = Vector3();
    knotCount = controlCount = fitCount = 0;
    knots.clear();
    controlPoints.clear();
    fitPoints.clear();
}

// Completes what addPolyline or addSpline began and drops currentPath, so that later vertices
// cannot reach a finished path. For entities built in a single callback it does nothing.
void Dxf2GCode::endEntity()
{
    if (inPolyline)
    {
        // Flag 1 marks a closed polyline. Repeating the first point gives the last vertex an end
        // for its stretch, so a bulge there becomes the closing arc.
        if ((polylineFlags & 1) != 0 && currentPath != nullptr && currentPath->GetPointCount() > 0)
        {
            const ImportPoint first = *currentPath->GetFirstPoint();
            if (CountPoints(1))
                currentPath->AppendPoint(first);
        }
        inPolyline = false;
        polylineFlags = 0;
        polylineFromBelow = false;
        currentPath = nullptr;
        return;
    }
    if (!inSpline)
        return;
    if (currentPath != nullptr)
    {
        const size_t c = controlPoints.size();
        double length = 0;
        for (size_t i = 1; i < c; ++i)
        {
            const auto& p = controlPoints[i - 1];
            const auto& q = controlPoints[i];
            length += std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
        }
        // Two samples per unit of length along the control points, but at least two per control
        // point: four points over a length of 30 give max(8, 60) = 60 samples.
        double wanted = std::max(2.0 * (double)c, std::round(2 * length));
        // Also catches a length that overflowed to infinity, which could not be converted to int
        // below.
        if (!(wanted <= kBSplineMaxSamples))
            wanted = kBSplineMaxSamples;
        std::vector<Vector3> samples;
        BSplineToPoints((int)wanted, samples, controlPoints, knots, splineDegree);
        if (CountPoints((int64_t)samples.size()))
        {
            currentPath->ReservePoints((int)samples.size());
            for (const auto& p : samples)
                currentPath->AddPoint(p.x, p.y, p.z, 0);
        }
    }
    ClearSpline();
    currentPath = nullptr;
}

// Copies are made at once, so a block inserted within another is already resolved into plain paths
// when the outer one is inserted. An insert naming a block not read before it is passed over.
void Dxf2GCode::addInsert(const DL_InsertData& d)
{
    if (error.isNotEmpty())
        return;
    const juce::String name = juce::String::fromUTF8(d.name.c_str());
    const auto it = blocks.find(name);
    if (it == blocks.end())
        return;
    // The loop below would otherwise append to the very list it is copying from.
    if (name == currentBlock)
    {
        Fail("block " + name + " inserts itself");
        return;
    }
    const DxfBlock& block = *it->second;
    // Empty paths are not copied; every copied path counts as a point too.
    int64_t points = 0;
    // The whole insert is counted before the first copy is made: a block of two lines takes 2 * (1
    // + 2) = 6.
    for (const auto& p : block.paths)
        if (p->GetPointCount() > 0)
            points += 1 + p->GetPointCount();
    if (!CountPoints(points))
        return;
    DxfBlock* targetBlock = currentBlock.isNotEmpty() ? blocks[currentBlock].get() : nullptr;
    // Paths in a block carry no layer name, so the copies go to the insert's own layer and get its
    // tool.
    ImportLayer* targetLayer = targetBlock == nullptr ? LayerOf(getAttributes().getLayer()) : nullptr;
    // Offsets of 0 here and factors of 1 below leave the six axes other than X, Y and Z unchanged.
    const Position9 base = Position9::FromValues(-block.bx, -block.by, -block.bz, 0, 0, 0, 0, 0, 0);
    const bool scaled = d.sx != 1 || d.sy != 1 || d.sz != 1;
    const Position9 factors = Position9::FromValues(d.sx, d.sy, d.sz, 1, 1, 1, 1, 1, 1);
    const Position9 at = Position9::FromValues(d.ipx, d.ipy, d.ipz, 0, 0, 0, 0, 0, 0);
    // A mirrored copy turns its arcs the other way; one stretched unequally
    // in X and Y has its arcs made chords first (they are no circles then).
    const bool mirrored = d.sx * d.sy < 0;
    const bool stretched = std::fabs(d.sx) != std::fabs(d.sy);
    // An insert seen from below places the block in its own plane, then
    // turns that plane round: X and Z change sign, arcs their direction.
    const bool fromBelow = SeenFromBelow();
    const Position9 flip = Position9::FromValues(-1, 1, -1, 1, 1, 1, 1, 1, 1);
    const size_t count = block.paths.size();   // the block never grows here
    for (size_t i = 0; i < count; ++i)
    {
        if (block.paths[i]->GetPointCount() == 0)
            continue;
        ImportPath* copy = block.paths[i]->Clone();
        // The order matters: scale and rotation act about the origin, so the base point must be
        // moved there first and the insertion point added last. With base X 1, scale 2, 180
        // degrees and insertion X 10, a point at X 3 goes to 2, 4, -4 and 6, and seen from below
        // to -6.
        copy->Translate(base);
        if (stretched)
        {
            const double before = copy->GetPointCount();
            // The growth is worked out before the arcs are broken up, so an oversized result is
            // refused without being built.
            if (copy->CountInterpolatedPoints() - before > (double)(kImportMaxPoints - pointCount) ||
                !copy->InterpolateArcs())
            {
                // The copy has not been filed anywhere yet, so it must be deleted here.
                delete copy;
                Fail("drawing with more than " + juce::String(kImportMaxPoints) + " points and paths");
                return;
            }
            // The original points were counted above; only the added ones are counted now, 10 when
            // a path of 2 points becomes one of 12.
            pointCount += copy->GetPointCount() - (int64_t)before;
        }
        if (scaled)
            copy->Multiply(factors);
        if (mirrored)
            for (int k = 0; k < copy->GetPointCount(); ++k)
                copy->GetPoint(k)->bulge = -copy->GetPoint(k)->bulge;
        if (d.angle != 0)
            copy->RotateXY(d.angle * kPi / 180);
        copy->Translate(at);
        if (fromBelow)
        {
            copy->Multiply(flip);
            // If the insert is mirrored as well, the bulges have now changed sign twice and are
            // back to their first direction.
            for (int k = 0; k < copy->GetPointCount(); ++k)
                copy->GetPoint(k)->bulge = -copy->GetPoint(k)->bulge;
        }
        if (targetBlock != nullptr)
            targetBlock->paths.emplace_back(copy);
        else
            targetLayer->AddPath(copy);
    }
}

Dxf2GCodeThread::Dxf2GCodeThread() : juce::Thread("Dxf2GCode")
{
}

Dxf2GCodeThread::~Dxf2GCodeThread()
{
    // Waits without a time limit: run uses the options member, which must not be destroyed while
    // the thread is still working.
    stopThread(-1);
}

void Dxf2GCodeThread::Start(const ImportCADOptions& options)
{
    static Dxf2GCodeThread thread;
    thread.StartConversion(options);
}

bool Dxf2GCodeThread::StartConversion(const ImportCADOptions& newOptions)
{
    // The options are exchanged inside the callback because run reads them on the other thread;
    // they must not change during a conversion. newOptions is captured by reference and is valid
    // only during this call.
    return ImportFrame::Start(*this, [this, &newOptions] { options = newOptions; });
}

void Dxf2GCodeThread::run()
{
    ImportFrame::RunReporting(*this, [this](Interpreter::LineListCls& program, ImportProgress& progress) {
        Dxf2GCode converter;
        const bool read = converter.Read(options.FileName, [&progress](double f) { return progress.Step(f); });
        // ShouldExit is asked as well, since a stop may come after the last piece of text, when
        // Read has already succeeded.
        if (converter.LoadFailed() || progress.ShouldExit() || (!read && converter.GetError().isEmpty()))
            return -1;   // unreadable, or asked to stop
        program.SetFileName(options.FileName.toWideCharPointer());
        // A drawing refused shows its reason in the program it hands over.
        return converter.Generate(options, program) ? 1 : 0;
    });
}
