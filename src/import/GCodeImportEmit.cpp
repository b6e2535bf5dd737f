// The import writer's plunge, retract and knife turn, its layer map with the
// passes over all layers, and the program sequence: placement, header, layer
// changes, layers of paths and of drill points, footer.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/TextHelpers.h"
#include "import/GCodeImportWriter.h"
#include "settings/Settings.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Measured in output units, after ToOutput, so it stands for 1e-5 mm or 1e-5 inch depending on the
// units setting.
constexpr double kHeightTolerance = 1e-5;
constexpr double kKnifeTolerance = 0.01;   // degrees

bool IsSet(double v)
{
    return Position9::IsSetValue(v);
}

bool Near(double a, double b)
{
    return std::fabs(a - b) <= kHeightTolerance;
}

// Not simply the opposite of Near: with a NaN both answer false. MoveUp and MoveDown therefore ask
// IsSet before they trust either one.
bool Far(double a, double b)
{
    return std::fabs(a - b) > kHeightTolerance;
}

// The value a reader of the program gets for a number the writer writes.
double AsPrinted(double value)
{
    char text[kDoubleTextSize];
    text[FormatDouble(text, value)] = 0;
    return StrToDouble(text, nullptr);
}

// Whether two values are written as the same number (-0.0 reads as 0.0).
bool SamePrinted(double a, double b)
{
    // Compares at the precision of the program text. 1.0000001 and 1.0000004 both go out as 1.0,
    // so they count as the same although the doubles differ.
    return AsPrinted(a) == AsPrinted(b);
}
} // namespace

// ------------------------------------------------------ plunge and retract

void GCode_ImportWriter::Line(const char* text)
{
    Printf("%s", text);
    FlushLine();
}

// Takes z and feed already in output units, so callers convert first. In 2D mode the tool's height
// is written here alone, because StraightMoveOut and MoveArc write their third axis only when Mode
// is 1. Storing z afterwards is what lets MoveUp and MoveDown skip moves that are already done.
void GCode_ImportWriter::ZMove(bool rapid, double z, double feed)
{
    if (!std::isfinite(z))
        return;
    Printf("%s", rapid ? "G00 " : "G01 ");
    // The letter still turns with Plane: with Plane 1 a plunge is written as a Y word, with Plane
    // 2 as an X word.
    AxisWord('Z');
    PrintNumber(z);
    // lastF is shared with the cutting moves, so a plunge at 100 followed by a cut at 1000 writes
    // F twice, while two plunges in a row write it once.
    if (!rapid && std::isfinite(feed) && feed != lastF) {
        Printf(" F");
        PrintNumber(feed);
        lastF = feed;
    }
    FlushLine();
    lastPosition.z = z;
}

void GCode_ImportWriter::OffActions(bool spindle, bool flood, bool mist, double delay, bool pause)
{
    if (spindle && spindleOn) {
        Line("M05");
        spindleOn = false;
    }
    // M09 stops flood and mist together. Both flags are cleared even if just one was asked for, or
    // a later OnActions would take the other as still running and leave out its M-code.
    if ((flood && floodOn) || (mist && mistOn)) {
        Line("M09");
        floodOn = mistOn = false;
    }
    DelayAndPause(delay, pause);
}

// The flags passed in decide alone here; UseSpindle, UseFlood and UseMist play no part. An output
// that is already on gets no second line, but the dwell and the pause are written regardless.
void GCode_ImportWriter::OnActions(bool spindle, bool flood, bool mist, double delay, bool pause)
{
    if (spindle && !spindleOn)
        SpindleOnLine();
    if (flood && !floodOn) {
        Line("M08");
        floodOn = true;
    }
    if (mist && !mistOn) {
        Line("M07");
        mistOn = true;
    }
    DelayAndPause(delay, pause);
}

void GCode_ImportWriter::DelayAndPause(double delay, bool pause)
{
    // The delay is printed as given, without ToOutput, because it is a time and not a length. Zero
    // or a negative value writes no dwell.
    if (delay > 0) {
        Printf("G04 P");
        PrintNumber(delay);
        FlushLine();
    }
    if (pause)
        Line("M00");
}

// Retracts in two stages in 2D: at the feed to the start height, then rapid to the safe height.
// With the default heights and the tool at -3 this gives G01 to 0 and G00 to 20. In 3D there is no
// start height to pass, so one rapid does it.
void GCode_ImportWriter::MoveUp()
{
    const double safe = ToOutput(SafeHeight);
    const double start = ToOutput(StartHeight);
    const double feed = ToOutput(FeedSpeed);
    const double z = lastPosition.z;
    const bool known = IsSet(z);
    // The hook is asked when the height is unknown or differs from the safe height. If it answers
    // true, nothing more is written here, the off actions included, and lastPosition stays as the
    // hook left it.
    if ((!known || Far(z, safe)) && CallMoveHook("onImportMoveUp", nullptr, 0))
        return;
    // With an unknown height, as at the start of a program, the tool has not been at the bottom
    // yet, so the bottom actions are left out.
    if (known)
        OffActions(BottomOffSpindle, BottomOffFlood, BottomOffMist, BottomOffDelay, BottomOffPause);
    if (SafeHeightEnabled) {
        if (Mode == 0) {
            // From an unknown height a feed move to the start height could go either way, so the
            // tool goes straight to the safe height.
            if (!known) {
                ZMove(true, safe, feed);
            } else if (Far(z, safe) && Far(z, start)) {
                ZMove(false, start, feed);
                // When start and safe height are the same, the feed move has already arrived and a
                // rapid would repeat it.
                if (Far(start, safe))
                    ZMove(true, safe, feed);
            } else if (Near(z, start) && Far(z, safe)) {
                ZMove(true, safe, feed);
            }
        } else if (!known || Far(z, safe)) {
            ZMove(true, safe, feed);
        }
    } else if (Mode == 0 && known && Far(z, start)) {
        // Without a safe height the tool still leaves the material: up to
        // the start height, at the feed of the retract above.
        ZMove(false, start, feed);
    }
    // Runs even when no Z move was needed, since it depends on the options and not on the distance
    // travelled.
    OffActions(TopOffSpindle, TopOffFlood, TopOffMist, TopOffDelay, TopOffPause);
}

// Mirrors MoveUp: rapid to the start height, then plunge to the cut height. From 20 with the
// default heights this gives G00 to 0 and G01 to -3 at the plunge speed. The position must already
// be scaled, in millimetres; 2D mode ignores it and uses CutHeight.
void GCode_ImportWriter::MoveDown(const Position9& position)
{
    const double cut = Mode == 0 ? ToOutput(CutHeight) : ToOutput(position.z);
    const double start = ToOutput(StartHeight);
    const double plunge = ToOutput(PlungeSpeed);
    const double z = lastPosition.z;
    if ((!IsSet(z) || Far(z, cut)) && CallMoveHook("onImportMoveDown", nullptr, 0))
        return;
    // The top actions come before any downward move, so a spindle switched on here is commanded,
    // and its dwell waited for, before the tool reaches the material.
    OnActions(TopOnSpindle, TopOnFlood, TopOnMist, TopOnDelay, TopOnPause);
    if (Mode == 0) {
        if (!IsSet(lastPosition.z) || Far(lastPosition.z, start))
            ZMove(true, start, plunge);
        // Reads lastPosition.z again and not the saved z, because the rapid above may have changed
        // it. If start and cut height are equal, this plunge falls away.
        if (!IsSet(lastPosition.z) || Far(lastPosition.z, cut))
            ZMove(false, cut, plunge);
    } else if (!IsSet(z) || Far(z, cut)) {
        // 3D mode has no start height, so the whole way down is made at the plunge speed.
        ZMove(false, cut, plunge);
    }
    OnActions(BottomOnSpindle, BottomOnFlood, BottomOnMist, BottomOnDelay, BottomOnPause);
}

GCode_ImportWriter::BulgeArc GCode_ImportWriter::BulgeToArc(double x1, double y1, double x2, double y2, double bulge)
{
    const ImportArc arc = ImportArcOf(x1, y1, x2, y2, bulge);
    const double sigma = bulge > 0 ? 1.0 : -1.0;
    BulgeArc out;
    // A bulge is the tangent of a quarter of the sweep, so 2 * atan(bulge) is half the sweep, and
    // more than pi / 2 means more than 180 degrees. Bulge 1 gives exactly pi / 2 and keeps a
    // positive radius; bulge 2 gives about 2.21 and a negative one.
    out.radius = std::fabs(2 * std::atan(bulge)) > kPi / 2 ? -arc.radius : arc.radius;
    out.centreX = arc.centreX;
    out.centreY = arc.centreY;
    out.sweep = arc.sweep;
    // The tangent is the radius turned by 90 degrees, with sigma choosing the side by direction of
    // travel. From (0, 0) to (2, 0) with bulge 1 the centre is (1, 0): the start tangent is (0,
    // -1), 270 degrees, and the end tangent (0, 1), 90 degrees.
    out.startTangent = AngleOf(sigma * (arc.centreY - y1), -sigma * (arc.centreX - x1));
    out.endTangent = AngleOf(sigma * (arc.centreY - y2), -sigma * (arc.centreX - x2));
    return out;
}

// Turns the knife the short way to the direction in which the segment leaves its start point.
// Within an arc MoveArc turns it further by the sweep, so both must work on the same knifeAngle.
void GCode_ImportWriter::KnifeAlign(const ImportPoint& from, const ImportPoint& to, bool noLift)
{
    const Position9 p = Position9::Scaled(from.position, Scale);
    const Position9 q = Position9::Scaled(to.position, Scale);
    double direction;
    if (std::fabs(from.bulge) > kImportArcBulge) {
        direction = BulgeToArc(p.x, p.y, q.x, q.y, from.bulge).startTangent * 180.0 / kPi;
    } else {
        const double dx = q.x - p.x;
        const double dy = q.y - p.y;
        // A segment without length has no direction, so the knife stays as it is.
        if (std::fabs(dx) <= 1e-11 && std::fabs(dy) <= 1e-11)
            return;
        direction = AngleOf(dx, dy) * 180.0 / kPi;
    }
    if (!std::isfinite(direction))
        return;
    // Before its first use the knife is taken to stand at 0 degrees.
    if (!IsSet(knifeAngle))
        knifeAngle = 0;
    // Brings the turn into -180 up to but not including 180 degrees. With the knife at 350 and a
    // direction of 10 the remainder is -160, which becomes 200 and then 20: the knife goes on to
    // 370 instead of turning back by 340.
    double delta = std::fmod(direction - knifeAngle + 180.0, 360.0);
    if (delta < 0)
        delta += 360.0;
    delta -= 180.0;
    // Written as a negation so that a NaN also ends here.
    if (!(std::fabs(delta) >= kKnifeTolerance))
        return;
    // The knife must not turn sideways in the material, so it is lifted out and lowered again
    // around the turn. WriteLayer passes noLift for the first segment of a path, where the plunge
    // is still to come.
    if (!noLift)
        MoveUp();
    // The angle is kept unrounded and just its printed form is rounded to two decimals, so
    // rounding errors do not add up over many turns. It may grow past 360 or below 0.
    knifeAngle += delta;
    Printf("G00 C");
    PrintNumber(std::round(knifeAngle * 100.0) / 100.0);
    FlushLine();
    if (!noLift) {
        // In 2D mode MoveDown takes its depth from CutHeight, so it needs no real position here.
        Position9 unset;
        unset.SetUnset();
        MoveDown(unset);
    }
}

void GCode_ImportWriter::KnifeAlignIfEnabled(const ImportPoint& from, const ImportPoint& to, bool noLift)
{
    // MoveArc tests the same condition before it writes its C word. If the two differed,
    // knifeAngle would no longer follow the path.
    if (TangKnifeEnabled && Mode == 0)
        KnifeAlign(from, to, noLift);
}

// ---------------------------------------------------------------- layer map

ImportLayer* GCode_ImportWriter::FindLayer(const juce::String& name) const
{
    // A lookup that adds nothing: an unknown name gives null, which lets WriteLayer and
    // WriteDrillLayer pass over it.
    return layers.contains(name) ? layers[name] : nullptr;
}

// The map stores pointers, so the returned layer stays valid while other layers are added, until
// the writer is destroyed. Callers must not delete it.
ImportLayer* GCode_ImportWriter::GetLayer(const juce::String& name)
{
    if (ImportLayer* layer = FindLayer(name))
        return layer;
    auto* layer = new ImportLayer(name);
    layers.set(name, layer);
    return layer;
}

void GCode_ImportWriter::AddLayer(const juce::String& name)
{
    GetLayer(name);
}

bool GCode_ImportWriter::HasLayer(const juce::String& name) const
{
    return layers.contains(name);
}

int GCode_ImportWriter::GetLayerCount() const
{
    return layers.size();
}

// The iterator starts in front of the first layer. Start again here after adding layers, because a
// growing map can rearrange its entries under a running walk.
void GCode_ImportWriter::FirstLayer()
{
    layerIterator = std::make_unique<LayerMap::Iterator>(layers);
}

ImportLayer* GCode_ImportWriter::NextLayer()
{
    if (layerIterator == nullptr)
        FirstLayer();
    // Steps first and reads afterwards. Null means the end, and it stays the end until FirstLayer
    // is called.
    return layerIterator->next() ? layerIterator->getValue() : nullptr;
}

int GCode_ImportWriter::GetPathCount() const
{
    int n = 0;
    for (LayerMap::Iterator i(layers); i.next();)
        n += i.getValue()->GetPathCount();
    return n;
}

int64_t GCode_ImportWriter::GetPointCount() const
{
    int64_t n = 0;
    for (LayerMap::Iterator i(layers); i.next();)
        n += i.getValue()->GetPointCount();
    return n;
}

juce::Array<ImportLayer*> GCode_ImportWriter::GetLayersByToolAndName() const
{
    juce::Array<ImportLayer*> sorted;
    for (LayerMap::Iterator i(layers); i.next();)
        sorted.add(i.getValue());
    // The map's own order means nothing, so this gives a repeatable one that keeps layers of one
    // tool together. Tool 2 "B", tool 1 "Z" and tool 2 "A" come out as 1 Z, 2 A, 2 B. Names are
    // unique keys, so no two layers tie.
    std::sort(sorted.begin(), sorted.end(), [](const ImportLayer* a, const ImportLayer* b) {
        if (a->GetTool() != b->GetTool())
            return a->GetTool() < b->GetTool();
        return std::strcmp(a->GetName().toRawUTF8(), b->GetName().toRawUTF8()) < 0;
    });
    return sorted;
}

void GCode_ImportWriter::GetExtents(Position9& min, Position9& max) const
{
    // Starting from the opposite ends lets the first point set both limits. A drawing without
    // points leaves these start values, which Prepare tests for.
    min.SetHighest();
    max.SetLowest();
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->GetExtents(min, max);
}

void GCode_ImportWriter::Translate(const Position9& offset)
{
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->Translate(offset);
}

void GCode_ImportWriter::OptimizeOrder(int allowReverse)
{
    // Paths are ordered within their own layer and do not move to another one.
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->OptimizeOrder(allowReverse);
}

void GCode_ImportWriter::JoinPaths(double distance)
{
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->JoinPaths(distance);
}

bool GCode_ImportWriter::InsertTabs(double distance, double size, double start)
{
    // Each layer may take what the others leave of the limit.
    const int64_t total = GetPointCount();
    for (LayerMap::Iterator i(layers); i.next();) {
        ImportLayer* layer = i.getValue();
        const int64_t others = total - layer->GetPointCount();
        if (!layer->InsertTabs(distance, size, start, kImportMaxPoints - others))
            return false;
    }
    return true;
}

bool GCode_ImportWriter::InterpolateArcs()
{
    // Counting is finished before any layer is changed, so a refusal leaves the drawing whole. The
    // sum is a double, which cannot wrap round for huge counts.
    double total = 0;
    for (LayerMap::Iterator i(layers); i.next();)
        for (int k = 0; k < i.getValue()->GetPathCount(); ++k)
            total += i.getValue()->GetPath(k)->CountInterpolatedPoints();
    if (total > (double)kImportMaxPoints)
        return false;
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->InterpolateArcs();
    return true;
}

void GCode_ImportWriter::CopyXYZToUVW()
{
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->CopyXYZToUVW();
}

void GCode_ImportWriter::RotateAxesZXY()
{
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->RotateAxesZXY();
}

void GCode_ImportWriter::RotateAxesYZX()
{
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->RotateAxesYZX();
}

void GCode_ImportWriter::MirrorX(double value)
{
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->MirrorX(value);
}

void GCode_ImportWriter::MirrorY(double value)
{
    for (LayerMap::Iterator i(layers); i.next();)
        i.getValue()->MirrorY(value);
}

// --------------------------------------------------------- program sequence

bool GCode_ImportWriter::Prepare()
{
    // Without a placement the offset reads as zero, even after an earlier call had set one.
    placementOffset.SetZero();
    if (Extents != 0) {
        Position9 min, max;
        GetExtents(min, max);
        // An Extents value outside 1 to 5, or limits that are not set, leaves the drawing where it
        // is.
        if (IsSet(min.x) && IsSet(min.y) && IsSet(max.x) && IsSet(max.y) && Extents >= 1 && Extents <= 5) {
            double x = 0, y = 0;
            switch (Extents) {
            case 1: x = min.x, y = max.y; break;
            case 2: x = max.x, y = max.y; break;
            // With corners (10, 20) and (30, 60) the centre is (20, 40), so the drawing moves by
            // (-20, -40).
            case 3: x = (min.x + max.x) / 2, y = (min.y + max.y) / 2; break;
            case 4: x = min.x, y = min.y; break;
            default: x = max.x, y = min.y; break;
            }
            // The offset is in drawing units, before Scale. The chosen point lands on 0, so the
            // scaling done later while writing keeps it there.
            placementOffset.x = -x;
            placementOffset.y = -y;
            Translate(placementOffset);
        }
    }
    // The order matters: paths are sorted and joined first, so that tab distances run along the
    // joined paths and not along their pieces.
    OptimizeOrder(1);
    JoinPaths(5e-4);
    // Tabs belong to 2D cutting. With a size above 0 they start a quarter of the distance in, so a
    // distance of 40 starts at 10.
    if (Mode == 0 && TabEnabled && TabDistance > 0)
        return InsertTabs(TabDistance, TabSize, TabSize > 0 ? TabDistance / 4 : 0);
    return true;
}

void GCode_ImportWriter::Header()
{
    CallHeaderScript();
    // Selects the arc plane that matches the letters of RemapLetter. With Plane 1, X and Y go out
    // as Z and X, which is the plane of G18.
    Line(Plane == 1 ? "G18" : Plane == 2 ? "G19" : "G17");
    Line("G90");
    Line(gSettings.units == 0 ? "G21" : "G20");
    firstLayer = true;
    forceFlag = true;
    // On a new writer the height is unknown, so this is a single rapid to the safe height, made
    // before any traverse in X and Y.
    if (SafeHeightEnabled)
        MoveUp();
    // With tool changes, LayerChange switches the outputs on after the tool is in place.
    if (!UseToolChange)
        OutputsOn();
}

void GCode_ImportWriter::LayerInfo(const ImportLayer& layer, int loop)
{
    if (loop > 0) {
        Printf(";  Loop: %d", loop);
        FlushLine();
    }
    // The name is cut to the room of the line, between whole characters.
    static const char kLayer[] = ";  Layer: ";
    const char* name = layer.GetName().toRawUTF8();
    size_t length = std::strlen(name);
    // The prefix is 10 characters, which leaves 500 bytes for the name.
    const size_t room = (size_t)kLineLimit - (sizeof kLayer - 1);
    if (length > room) {
        length = room;
        // UTF-8 continuation bytes have the form 10xxxxxx. If byte 500 is the second half of a
        // character, the cut steps back to 499 and drops that character whole.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    Printf("%s%.*s", kLayer, (int)length, name);
    FlushLine();
    Printf(";  Feed Speed: %.4f", ToOutput(FeedSpeed));
    FlushLine();
    Printf(";  Plunge Speed: %.4f", ToOutput(PlungeSpeed));
    FlushLine();
    if (SafeHeightEnabled) {
        Printf(";  Safe Height: %.4f", ToOutput(SafeHeight));
        FlushLine();
    }
    if (Mode == 0) {
        Printf(";  Start Height: %.4f", ToOutput(StartHeight));
        FlushLine();
        Printf(";  Cut Height: %.4f", ToOutput(CutHeight));
        FlushLine();
    }
    if (layer.GetTool() > 0) {
        Printf(";  Tool Number: %d", layer.GetTool());
        FlushLine();
    }
    if (layer.GetToolDiameter() > 0) {
        Printf(";  Tool Diameter: %.4f %s", ToOutput(layer.GetToolDiameter()), gSettings.units != 0 ? "in" : "mm");
        FlushLine();
    }
}

// Retracts, then does the work between layers in a fixed order: outputs and length offset off,
// information lines, hook, pause, new tool, offset and outputs on again.
void GCode_ImportWriter::LayerChange(const ImportLayer& layer, int loop)
{
    if (!firstLayer && SafeHeightEnabled)
        MoveUp();
    firstLayer = false;
    // The same tool goes on cutting, so information, hook and pause are left out too. The field
    // tool is set by ToolChange; while UseToolChange is off it stays at -1 and this return is not
    // taken.
    if (tool > 0 && tool == layer.GetTool())
        return;
    if (UseToolChange) {
        OutputsOff();
        ToolLengthOff();
    }
    LayerInfo(layer, loop);
    CallLayerChangeHook(layer.GetName(), layer.GetTool(), layer.GetToolDiameter());
    if (UseToolChangePause)
        Line("M00");
    if (UseToolChange) {
        // A tool below 0 (a pen number read as a negative tool) is no tool:
        // "T-2 M06" would stop the program.
        if (layer.GetTool() >= 0) {
            ToolChange(layer.GetTool());
            // Tool 0 is written as "T0 M06" but gets no length offset.
            if (layer.GetTool() > 0)
                ToolLengthOn();
        }
        OutputsOn();
    }
    // A tool change or a pause can leave the machine somewhere else, so the next straight move
    // repeats X and Y even if they look unchanged.
    forceFlag = true;
}

void GCode_ImportWriter::TraverseToStart(const Position9& millimetres)
{
    Position9 target = ToOutput(millimetres);
    // lastPosition is already in output units, so the target is converted first and goes to
    // StraightMoveOut; a second conversion would divide by 25.4 again. With an equal Z no Z word
    // is written and the tool travels at its present height.
    if (SafeHeightEnabled)
        target.z = lastPosition.z;
    StraightMoveOut(true, target);
}

void GCode_ImportWriter::WriteLayer(const juce::String& name, int loop)
{
    ImportLayer* layer = FindLayer(name);
    if (layer == nullptr || layer->GetPathCount() == 0)
        return;
    LayerChange(*layer, loop);
    for (int k = 0; k < layer->GetPathCount(); ++k) {
        const ImportPath* path = layer->GetPath(k);
        const int n = path->GetPointCount();
        if (n == 0)
            continue;
        const Position9 s = Position9::Scaled(path->GetPoint(0)->position, Scale);
        TraverseToStart(s);
        if (Mode == 0) {
            // The knife is turned while it is still up, hence no lift. A path of a single point
            // has no direction to turn to.
            if (TangKnifeEnabled && n > 1)
                KnifeAlign(*path->GetPoint(0), *path->GetPoint(1), true);
            MoveDown(s);
        } else if (SafeHeightEnabled) {
            // In 3D without a safe height the traverse has carried the Z itself, so no plunge is
            // needed.
            MoveDown(s);
        }
        for (int i = 1; i < n; ++i) {
            const ImportPoint& from = *path->GetPoint(i - 1);
            const ImportPoint& to = *path->GetPoint(i);
            const Position9 p = Position9::Scaled(from.position, Scale);
            const Position9 q = Position9::Scaled(to.position, Scale);
            // A segment's bulge is stored at its start point.
            const double b = from.bulge;
            if (std::fabs(b) > kImportArcBulge) {
                const BulgeArc arc = BulgeToArc(p.x, p.y, q.x, q.y, b);
                const double i0 = arc.centreX - p.x;
                const double j0 = arc.centreY - p.y;
                // An arc whose end is written as its start is read as a full
                // circle, one whose centre offset is written as zero has no
                // radius: such an arc goes out as a straight move, unless it
                // sweeps more than half a turn (a full circle is then nearer).
                const Position9 outStart = ToOutput(p), outEnd = ToOutput(q);
                // With inch output, ends 0.00001 mm apart are both written as 0.0, so a short arc
                // between them would be read as a full circle.
                const bool closes = SamePrinted(outStart.x, outEnd.x) && SamePrinted(outStart.y, outEnd.y) &&
                                    !(std::fabs(arc.sweep) > kPi);
                const bool noRadius = SamePrinted(ToOutput(i0), 0) && SamePrinted(ToOutput(j0), 0);
                if ((i0 != 0 || j0 != 0) && !closes && !noRadius) {
                    // The knife is aligned before the arc, because it may have to lift and plunge
                    // at the start point.
                    KnifeAlignIfEnabled(from, to, false);
                    MoveArc(b > 0, q, i0, j0, arc.centreX, arc.centreY, arc.sweep);
                    continue;
                }
            }
            KnifeAlignIfEnabled(from, to, false);
            MoveFeed(q);
        }
        // In 3D without a safe height the tool stays down and goes straight to the next path.
        if (SafeHeightEnabled || Mode == 0)
            MoveUp();
    }
}

void GCode_ImportWriter::WriteDrillLayer(const juce::String& name)
{
    ImportLayer* layer = FindLayer(name);
    if (layer == nullptr || layer->GetPathCount() == 0)
        return;
    LayerChange(*layer, 0);
    for (int k = 0; k < layer->GetPathCount(); ++k) {
        const ImportPath* path = layer->GetPath(k);
        // Every point is a hole of its own, with traverse, plunge and retract; bulges are not
        // looked at.
        for (int i = 0; i < path->GetPointCount(); ++i) {
            const Position9 s = Position9::Scaled(path->GetPoint(i)->position, Scale);
            TraverseToStart(s);
            MoveDown(s);
            MoveUp();
        }
    }
}

void GCode_ImportWriter::Footer()
{
    // Outputs and length offset are off before the footer script gets its turn.
    OutputsOff();
    ToolLengthOff();
    CallFooterScript();
}
