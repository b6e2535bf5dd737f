// The generation half of the Gerber import: the parsed objects become up to
// six layers of paths (pad marks, pad drills, centre lines, isolation
// outlines, the clearing's boundary and its scan rows), which are mirrored,
// ordered and emitted through the import writer; and the import thread.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/ClipperCoords.h"
#include "core/SafeFile.h"
#include "import/Gerber2GCode.h"
#include "import/ImportFrame.h"
#include "import/ImportGeometry.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"

namespace
{
const char* const kMarkPads = "MarkPads";
const char* const kDrillPads = "DrillPads";
const char* const kCenterline = "Centerline";
const char* const kIsolation = "Isolation";
const char* const kClearCopperClean = "ClearCopperClean";
const char* const kClearCopper = "ClearCopper";
// The mitre limit the objects' areas grow with (see GerberOutline.cpp).
constexpr double kOutlineMiterLimit = 10;

// Whether pads of this aperture type go into the layer of these options.
bool PadSelected(int type, bool circle, bool rectangle, bool oval, bool polygon, bool other)
{
    // Macro apertures have no switch of their own and fall under other.
    switch (type) {
    case GerberAperture::kCircle: return circle;
    case GerberAperture::kRectangle: return rectangle;
    case GerberAperture::kOval: return oval;
    case GerberAperture::kPolygon: return polygon;
    default: return other;
    }
}

// Converts the integer clipper paths back to millimetres, one ImportPath each, with z left unset.
// The paths are handed to the layer and not deleted here.
void AddOutline(ImportLayer& layer, const ClipperLib::Paths& paths)
{
    for (const ClipperLib::Path& p : paths) {
        auto* path = new ImportPath();
        path->ReservePoints((int) p.size() + 1);
        for (const ClipperLib::IntPoint& q : p)
            path->AddPoint(ClipperToDouble(q.X), ClipperToDouble(q.Y), Vector3::kUnset, 0);
        path->Close();
        layer.AddPath(path);
    }
}

// Whether any of the objects is drawn in clear polarity.
bool HasClearObjects(const std::vector<std::unique_ptr<GerberObject>>& objects)
{
    for (const auto& object : objects)
        if (object->clear)
            return true;
    return false;
}

// A merged outline as BuildOutline gives it (closed paths), grown by delta
// millimetres more; false when the clipping failed.
bool GrowOutline(ClipperLib::Paths& outline, double delta)
{
    // The closing points go; the grown contours get theirs again.
    for (ClipperLib::Path& path : outline)
        if (path.size() >= 2 && path.front() == path.back())
            path.pop_back();
    // With delta 0 the contours pass through unchanged, apart from their closing points being
    // taken off and put back.
    if (delta != 0) {
        try {
            // As the objects themselves grow: mitred corners, then thinned.
            const int64_t tolerance = ClipperFromDouble(gSettings.curveTolerance);
            // The offset keeps its own copies of the paths added to it, so Execute can write the
            // result over the input list.
            ClipperLib::ClipperOffset offset(kOutlineMiterLimit, (double) tolerance);
            offset.AddPaths(outline, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
            offset.Execute(outline, (double) ClipperFromDouble(delta));
            SimplifyPaths(outline, tolerance);
        } catch (const std::exception&) {
            // The outline may be half changed here; the caller has to drop it and build it anew.
            return false;
        }
    }
    for (ClipperLib::Path& path : outline)
        if (path.size() >= 3 && !(path.front() == path.back()))
            path.push_back(path.front());
    return true;
}
} // namespace

// A scan line fill of the area outside the outlines. It reads the finished layer kClearCopper, so
// that layer has to be filled first. The box around the outlines is widened by border on each side
// and crossed by horizontal rows; the parts of a row between outlines become moves in
// kClearCopperClean, running alternately right and left.
void Gerber2GCode::FillClearing(double border, double d)
{
    ImportLayer& outline = *GetLayer(kClearCopper);
    ImportLayer& clean = *GetLayer(kClearCopperClean);
    Position9 lo, hi;
    lo.SetHighest();
    hi.SetLowest();
    outline.GetExtents(lo, hi);
    lo.x -= border;
    lo.y -= border;
    hi.x += border;
    hi.y += border;
    if (!(hi.y > lo.y))
        return;
    // Rows lie 0.4 tool diameters apart, so neighbouring cuts overlap: a 2 mm tool steps 0.8 mm.
    // Without a positive diameter the step is 0.4 mm, since a step of 0 would make the row count
    // infinite.
    const double s = 0.4 * d > 0 ? 0.4 * d : 0.4;
    // The distance each move keeps from both ends of its gap.
    const double e = 0.4 * d;
    const double minLength = 0.1 * d;
    const double height = hi.y - lo.y;
    double fraction = 0;
    ImportPath* current = nullptr;
    std::vector<double> crossings;
    auto emit = [&](double from, double to, double y) {
        const ImportPoint* last = current != nullptr ? current->GetLastPoint() : nullptr;
        // A move that starts at the x where the last one ended continues that path, so the tool
        // steps to the next row without a new path. Otherwise, and for the first move, a new path
        // begins.
        if (last == nullptr || !(std::fabs(last->position.x - from) <= 1e-5)) {
            current = new ImportPath();
            clean.AddPath(current);
        }
        current->AddPoint(from, y, Vector3::kUnset, 0);
        current->AddPoint(to, y, Vector3::kUnset, 0);
    };
    // Every outline edge once, sorted by its lower end; a row at y crosses
    // the edges with low < y <= high, which enter the active list as the
    // rows pass their lower end and leave it once the rows pass the upper.
    struct Edge
    {
        double px, py, qx, qy;   // the point and the one before it
        double low, high;
    };
    std::vector<Edge> edges;
    for (int k = 0; k < outline.GetPathCount(); ++k) {
        const ImportPath& path = *outline.GetPath(k);
        const int n = path.GetPointCount();
        for (int j = 0; j < n; ++j) {
            const Position9& p = path.GetPoint(j)->position;
            // The first point is paired with the last, which closes the contour. Where the path
            // already repeats its first point, this edge has no length and is dropped below.
            const Position9& q = path.GetPoint(j == 0 ? n - 1 : j - 1)->position;
            // Horizontal edges are left out: they add no crossing, and the interpolation below
            // would divide by zero.
            if (p.y != q.y)
                edges.push_back(Edge{p.x, p.y, q.x, q.y, std::min(p.y, q.y), std::max(p.y, q.y)});
        }
    }
    // The order lets next move through the edges once for all rows instead of testing every edge
    // in each row.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.low < b.low; });
    // Points into edges, which must not grow or be sorted again from here on.
    std::vector<const Edge*> active;
    size_t next = 0;
    // Rows are counted, not stepped by adding, so that a huge height with a
    // small step ends.
    const double rows = std::floor(height / s);
    // A height of 2 with a step of 0.8 gives rows = 2, so rows 0, 1 and 2 lie at 0, 0.8 and 1.6
    // above lo.y. The counter is a double because the row count may exceed an int.
    for (double r = 0; r <= rows && !stopped; ++r) {
        const double y = lo.y + r * s;
        fraction += s / height;
        ReportProgress(stageBase + fraction / stageCount);
        crossings.clear();
        // The strict comparison here and the one on high below count a corner between a rising and
        // a further rising edge once, and a peak twice. Each closed contour thus gives an even
        // number of crossings, which the pairing into gaps relies on.
        while (next < edges.size() && edges[next].low < y)
            active.push_back(&edges[next++]);
        for (size_t i = 0; i < active.size();) {
            const Edge& e = *active[i];
            if (e.high < y) {
                // The last edge takes the free place, and i stays so that this edge is tested too.
                // The order in the list does not matter, as the crossings are sorted afterwards.
                active[i] = active.back();
                active.pop_back();
                continue;
            }
            // Linear interpolation along the edge: from (0, 0) to (4, 2), a row at y = 1 crosses
            // at 0 + 1 / 2 * 4 = 2.
            crossings.push_back(e.px + (y - e.py) / (e.qy - e.py) * (e.qx - e.px));
            ++i;
        }
        std::sort(crossings.begin(), crossings.end());
        // Gaps outside the outlines: [lo, x0], [x1, x2], ..., [x(n-1), hi].
        const size_t gaps = crossings.size() / 2 + 1;
        // Even rows visit the gaps from left to right, odd rows from right to left, so that a row
        // starts near the end of the one before.
        const bool even = std::fmod(r, 2) == 0;
        for (size_t g = 0; g < gaps; ++g) {
            const size_t index = even ? g : gaps - 1 - g;
            // With lo.x = 0, hi.x = 10 and crossings 3 and 7 there are two gaps, 0 to 3 and 7 to
            // 10. For a 1 mm tool the inset of 0.4 leaves moves from 0.4 to 2.6 and from 7.4 to
            // 9.6.
            const double left = index == 0 ? lo.x : crossings[2 * index - 1];
            const double right = 2 * index < crossings.size() ? crossings[2 * index] : hi.x;
            double a = left + e, b = right - e;
            // Drops gaps that the inset uses up and moves shorter than a tenth of the tool
            // diameter.
            if (b <= a || b - a < minLength)
                continue;
            // Past the box on the far side in the direction of travel: the gaps still to come lie
            // further out, so the row ends. On the near side, below, later gaps may still reach
            // into the box.
            if (even ? a >= hi.x : b <= lo.x)
                break;
            if (even ? b <= lo.x : a >= hi.x)
                continue;
            // Only matters with a negative border, where outlines may reach beyond the box.
            a = std::max(a, lo.x);
            b = std::min(b, hi.x);
            if (even)
                emit(a, b, y);
            else
                emit(b, a, y);
        }
    }
    stageBase = 1.0;
}

// Runs in a fixed order: read and parse the file, build the layers, set the writer's fields,
// mirror, sort the paths, then write. The layers hold geometry only until the end, so a failure or
// stop before Header leaves no moves in the program, just comment lines between the two percent
// signs.
int Gerber2GCode::Generate(const ImportGerberOptions& o, Interpreter::LineListCls& program)
{
    FileBytes bytes;
    std::string why;
    // Without a reason nothing is written and -1 is returned; with one, ImportFrame::Refuse puts
    // it before the user and supplies the result.
    if (!ReadFileBytes(o.FileName, bytes, &why))
        return why.empty() ? -1 : ImportFrame::Refuse(program, o.FileName, juce::String::fromUTF8(why.c_str()));
    program.SetFileName(o.FileName.toWideCharPointer());
    // The progress is shared among the stages: parsing, isolation, clearing boundary and clearing
    // rows make 4, parsing and isolation 2.
    stageCount = o.ClearCopperEnabled ? 4 : o.CutModeIsolation ? 2 : 1;
    stageBase = 0;
    PostImportProgress(0);
    Reset();
    SetOutput(&program);
    Printf("%%");
    FlushLine();

    // Every return below goes through here, so that the collected objects are released and the
    // closing percent sign is written. A stop turns any result into -1, which is why the stopped
    // branches can pass 0, and it is not logged as an error.
    auto finish = [this, &o](int result) {
        if (result == 0 && !stopped)
            LogError(o.FileName);
        ClearLists();
        Printf("%%");
        FlushLine();
        PostImportProgress(0);
        return stopped ? -1 : result;
    };

    // ParseText calls this before each statement; returning false is how a stop request ends the
    // parse.
    const bool parsed = ParseFileBytes(bytes.data(), bytes.size(), [this](size_t done, size_t total) {
        ReportProgress((double) done / (double) total);
        return !stopped;
    });
    if (trailingBytes > 0)
        ImportFrame::LogLine("Gerber import of " + o.FileName.toStdString() + ": the " + std::to_string(trailingBytes)
                             + " bytes after the end code on line " + std::to_string(endLine) + " were left unread");
    bytes.clear();
    if (!parsed)
        return finish(0);
    stageBase = 1 / stageCount;

    // Pads: one single-point path per flash of a selected aperture type.
    struct PadLayer
    {
        const char* name;
        int tool;
        bool circle, rectangle, oval, polygon, other;
    };
    const PadLayer pads[] = {
        {kMarkPads, o.MarkPadsToolNumber, o.MarkPadsCircle, o.MarkPadsRectangle, o.MarkPadsOval, o.MarkPadsPolygon,
         o.MarkPadsOther},
        {kDrillPads, o.DrillPadsToolNumber, o.DrillPadsCircle, o.DrillPadsRectangle, o.DrillPadsOval,
         o.DrillPadsPolygon, o.DrillPadsOther},
    };
    for (const PadLayer& pad : pads) {
        ImportLayer& layer = *GetLayer(pad.name);
        layer.SetTool(pad.tool, 0.0);
        for (const auto& object : objects) {
            if (object->type != GerberObject::kFlash)
                continue;
            // Skips the flash but not the import. Both pad layers go through all objects, so the
            // line appears once for each of them.
            if (object->aperture == nullptr) {
                Printf(";ERROR: Aperture");
                FlushLine();
                continue;
            }
            if (!PadSelected(object->aperture->GetType(), pad.circle, pad.rectangle, pad.oval, pad.polygon, pad.other))
                continue;
            for (const Vector3& p : object->points) {
                auto* path = new ImportPath();
                path->AddPoint(p, 0);
                layer.AddPath(path);
            }
        }
    }

    if (o.CutModeCenterline) {
        ImportLayer& layer = *GetLayer(kCenterline);
        layer.SetTool(o.CutModeToolNumber, o.CutModeToolDiameter);
        // Regions and flashes have no centre line; without UseTracks the layer gets its tool but
        // no paths.
        if (o.UseTracks) {
            for (const auto& object : objects) {
                if (object->type != GerberObject::kTrack)
                    continue;
                auto* path = new ImportPath();
                path->ReservePoints(object->GetPointCount());
                for (const Vector3& p : object->points)
                    path->AddPoint(p, 0);
                layer.AddPath(path);
            }
        }
    }

    // The first isolation pass's outline and its distance (-1: none).
    ClipperLib::Paths firstOutline;
    double firstDelta = -1;
    if (o.CutModeIsolation) {
        ImportLayer& layer = *GetLayer(kIsolation);
        layer.SetTool(o.CutModeToolNumber, o.CutModeToolDiameter);
        const int passes = std::max(1, (int) o.CutModePasses);
        const double r = o.CutModeToolDiameter * 0.5;
        // The passes move outwards by 0.8 of the tool radius. A 1 mm tool gives distances 0.5, 0.9
        // and 1.3; with diameter 0 the fallback 0.2 keeps them apart, at 0, 0.16 and 0.32.
        const double m = r != 0 ? std::fabs(r) : 0.2;
        for (int w = 0; w < passes; ++w) {
            ClipperLib::Paths outline;
            if (!BuildOutline(o.UsePolygons, o.UseTracks, o.UsePads, r + w * 0.8 * m, o.UsePadsWithHoles, w, passes,
                              outline))
                return finish(0);
            AddOutline(layer, outline);
            // Only after AddOutline has read the paths, as the move takes them out of outline.
            if (w == 0) {
                firstOutline = std::move(outline);
                firstDelta = r;
            }
            // With 4 stages and 2 passes the first pass ends at 0.25 * 1.5 = 0.375, the second at
            // 0.5.
            stageBase = (1 / stageCount) * (1 + (w + 1.0) / passes);
            if (stopped)
                return finish(0);
        }
        stageBase = 2 / stageCount;
    }

    if (o.ClearCopperEnabled) {
        GetLayer(kClearCopperClean)->SetTool(o.ClearCopperToolNumber, o.ClearCopperToolDiameter);
        ImportLayer& layer = *GetLayer(kClearCopper);
        layer.SetTool(o.ClearCopperToolNumber, o.ClearCopperToolDiameter);
        ClipperLib::Paths outline;
        // A 2 mm clearing tool and a 1 mm isolation tool give (2 + 0.5) * 0.5 = 1.25. The first
        // isolation pass lies at 0.5, so reusing it means growing by 0.75 more.
        const double delta = (o.ClearCopperToolDiameter + o.CutModeToolDiameter * 0.5) * 0.5;
        // Grown areas of dark objects merge, so the isolation outline grown
        // further is the outline grown by the sum at once; clear objects cut
        // their own grown area out, which growing afterwards would shrink
        // instead: with any of them, or a smaller distance, the outline is
        // built again.
        bool grown = false;
        if (firstDelta >= 0 && delta >= firstDelta && !HasClearObjects(objects)) {
            outline = std::move(firstOutline);
            grown = GrowOutline(outline, delta - firstDelta);
        }
        // Also reached when growing the finished outline failed, so that failure costs time but
        // not the import.
        if (!grown) {
            outline.clear();
            if (!BuildOutline(o.UsePolygons, o.UseTracks, o.UsePads, delta, o.UsePadsWithHoles, 0, 1, outline))
                return finish(0);
        }
        AddOutline(layer, outline);
        stageBase = 3 / stageCount;
        if (layer.GetPathCount() > 0)
            FillClearing(o.ClearCopperBorder, o.ClearCopperToolDiameter);
        if (stopped)
            return finish(0);
    }
    PostImportProgress(0.99);

    fileName = o.FileName;
    ScriptEnabled = o.ScriptEnabled;
    FeedSpeed = o.FeedSpeed;
    PlungeSpeed = o.PlungeSpeed;
    SafeHeight = o.SafeHeight;
    StartHeight = o.StartHeight;
    UseToolChange = o.UseToolChange;
    UseSpindle = o.UseSpindle;
    SpindleSpeed = o.SpindleSpeed;
    UseFlood = o.UseFlood;
    UseMist = o.UseMist;
    // From here on the values are fixed for this import and do not come from its options.
    Mode = 0;
    Plane = 0;
    AxesXYZ = true;
    AxesABC = AxesUVW = false;
    Scale = 1.0;
    SafeHeightEnabled = true;
    // In force while Header runs; each layer sets its own cut height before it is written.
    CutHeight = o.StartHeight;
    UseToolChangePause = false;
    BottomOffSpindle = BottomOffFlood = BottomOffMist = BottomOffPause = false;
    TopOffSpindle = TopOffFlood = TopOffMist = TopOffPause = false;
    TopOnSpindle = TopOnFlood = TopOnMist = TopOnPause = false;
    BottomOnSpindle = BottomOnFlood = BottomOnMist = BottomOnPause = false;
    BottomOffDelay = TopOffDelay = TopOnDelay = BottomOnDelay = 0;

    Position9 min, max;
    GetExtents(min, max);
    // The board width from the options wins over the measured one. The extents cover all layers,
    // including the clearing's boundary.
    const double width = o.PCBSizeX > 0 ? o.PCBSizeX : max.x - min.x;
    // Mirrored before the ordering, so that the order is found for the positions that are written.
    if (o.Mirror)
        MirrorX(width);

    const double d = o.ClearCopperToolDiameter;
    for (const char* name : {kMarkPads, kDrillPads, kCenterline, kIsolation, kClearCopperClean, kClearCopper}) {
        if (!HasLayer(name))
            continue;
        // The lengths scale with the tool as in FillClearing, where 0.4 * d is both the row step
        // and the end inset. The other layers pass zeros.
        if (std::strcmp(name, kClearCopperClean) == 0)
            GetLayer(name)->OptimizeOrder(1, 1, 0, 1.4 * d, 0.4 * d, 0.4 * d);
        else
            GetLayer(name)->OptimizeOrder(1, 0, 0, 0, 0, 0);
    }

    // A file without any usable object still counts as converted; its program has this comment but
    // neither header nor footer.
    if (GetPathCount() < 1) {
        Printf("(no elements)");
        FlushLine();
        return finish(1);
    }
    // Lists the tools in use. The clearing rows are left out because they share the tool of
    // kClearCopper.
    for (const char* name : {kMarkPads, kDrillPads, kCenterline, kIsolation, kClearCopper}) {
        if (!HasLayer(name) || GetLayer(name)->GetPathCount() < 1)
            continue;
        const ImportLayer& layer = *GetLayer(name);
        Printf(";  %-12s: Tool: %d", name, layer.GetTool());
        // The pad layers were given diameter 0 and show the tool number alone. In inch units 0.8
        // mm prints as 0.0315 in.
        if (layer.GetToolDiameter() > 0) {
            const bool inch = gSettings.units != 0;
            Printf("; Dia: %.4f %s", inch ? layer.GetToolDiameter() / 25.4 : layer.GetToolDiameter(),
                   inch ? "in" : "mm");
        }
        FlushLine();
    }
    Header();
    // The cut height and the pause are fields of the writer, so they have to be set before the
    // layer they belong to. The copper outlines come last, after marks, drills and clearing.
    CutHeight = o.MarkPadsCutHeight;
    UseToolChangePause = o.MarkPadsPause;
    WriteDrillLayer(kMarkPads);
    CutHeight = o.DrillPadsCutHeight;
    UseToolChangePause = o.DrillPadsPause;
    WriteDrillLayer(kDrillPads);
    CutHeight = o.ClearCopperCutHeight;
    UseToolChangePause = o.ClearCopperPause;
    // The boundary is built whenever clearing is on, since the rows need it, but is cut only on
    // request. It shares height and pause with the rows.
    if (o.ClearCopperOutline)
        WriteLayer(kClearCopper, 0);
    WriteLayer(kClearCopperClean, 0);
    CutHeight = o.CutModeCutHeight;
    UseToolChangePause = o.CutModePause;
    WriteLayer(kCenterline, 0);
    WriteLayer(kIsolation, 0);
    Footer();
    return finish(1);
}

Gerber2GCodeThread::Gerber2GCodeThread() : juce::Thread("Gerber2GCode")
{
}

Gerber2GCodeThread::~Gerber2GCodeThread()
{
    // The thread uses the options member, so it must have ended before the members are destroyed;
    // -1 waits without a time limit.
    stopThread(-1);
}

void Gerber2GCodeThread::Start(const ImportGerberOptions& options)
{
    static Gerber2GCodeThread thread;
    thread.StartConversion(options);
}

bool Gerber2GCodeThread::StartConversion(const ImportGerberOptions& newOptions)
{
    // The copy is passed as a callback because run reads the same options on the thread. It refers
    // to newOptions, so it must run before this call returns.
    return ImportFrame::Start(*this, [this, &newOptions] { options = newOptions; });
}

void Gerber2GCodeThread::run()
{
    // A conversion ended by an error in the file still hands over its program
    // (the comment lines say why) with state 6.
    ImportFrame::RunReporting(*this, [this](Interpreter::LineListCls& program, ImportProgress& progress) {
        // A new converter for each run, so no parser state or objects carry over from the import
        // before.
        Gerber2GCode gerber;
        gerber.progress = &progress;
        return gerber.Generate(options, program);
    });
}
