/*
 * Builds the program of a CAD drawing from the layers an import writer already holds. The writer
 * carries the shared state: its option fields are filled first, then its points are checked,
 * changed and written out through it line by line. The order matters, since the value check needs
 * the final scale, the UVW copy needs the interpolated points and each depth pass changes the
 * writer's cut height. Failures found on the way end as a comment line between two "%" lines with
 * a false result.
 */
#include "import/DxfHpglProgram.h"

#include <cmath>

#include "import/GCodeImportWriter.h"
#include "interp/LineList.h"

namespace DxfHpglProgram
{
namespace
{
// The text goes through "%s", so a percent sign in it is printed as it stands, while a direct
// Printf needs "%%" for one.
void Line(GCode_ImportWriter& w, const char* text)
{
    w.Printf("%s", text);
    w.FlushLine();
}

// Ends the program with the reason as a comment line and the closing "%". The constant false lets
// Write return the call itself.
bool Fail(GCode_ImportWriter& w, const juce::String& reason)
{
    w.Printf(";  %s", reason.toRawUTF8());
    w.FlushLine();
    Line(w, "%");
    return false;
}

// The limit applies to the scaled value: at scale 25.4, 3.9e7 gives 9.906e8 and passes, 4e7 gives
// 1.016e9 and fails. A product that overflows to infinity fails the comparison too.
bool ValueOk(double v, double scale)
{
    return std::isfinite(v) && std::fabs(v * scale) <= kValueLimit;
}

// Every coordinate of X, Y and Z (a drawing sets all three) finite and within
// the limit after scaling, every bulge finite.
juce::String CheckValues(GCode_ImportWriter& w, double scale)
{
    w.FirstLayer();
    while (ImportLayer* layer = w.NextLayer())
        for (int i = 0; i < layer->GetPathCount(); ++i)
        {
            const ImportPath* path = layer->GetPath(i);
            // A null path is skipped here as if it had no points.
            for (int k = 0; path != nullptr && k < path->GetPointCount(); ++k)
            {
                const ImportPoint* p = path->GetPoint(k);
                const Position9& q = p->position;
                // Bulge is a ratio, not a length, so it is neither scaled nor held to the limit.
                // The first bad point ends the check, and the text names its layer.
                if (!std::isfinite(p->bulge) || !ValueOk(q.x, scale) || !ValueOk(q.y, scale) || !ValueOk(q.z, scale))
                    return "Coordinate not finite or beyond 1e9 mm in layer " + layer->GetName();
            }
        }
    return {};
}
} // namespace

void Configure(GCode_ImportWriter& w, const ImportCADOptions& o)
{
    w.fileName = o.FileName;
    w.ScriptEnabled = o.ScriptEnabled;
    w.Mode = o.Mode;
    w.Plane = o.Plane;
    w.AxesXYZ = true;
    w.AxesABC = false;
    w.AxesUVW = false;
    // An inch drawing with Scale 2 gets 50.8. A NaN Scale fails the comparison and counts as 1,
    // like 0 and negative values.
    w.Scale = (o.Scale > 0 ? o.Scale : 1.0) * (o.UnitsMM ? 1.0 : 25.4);
    w.Extents = o.Extents;
    w.TabEnabled = o.TabEnabled;
    w.TabDistance = o.TabDistance;
    w.TabSize = o.TabSize;
    w.TangKnifeEnabled = o.TangKnifeEnabled;
    w.FeedSpeed = o.FeedSpeed;
    w.PlungeSpeed = o.PlungeSpeed;
    w.UseToolChange = o.UseToolChange;
    w.UseToolChangePause = o.UseToolChangePause;
    w.UseSpindle = o.UseSpindle;
    w.SpindleSpeed = o.SpindleSpeed;
    w.UseFlood = o.UseFlood;
    w.UseMist = o.UseMist;
    w.BottomOffSpindle = o.BottomOffSpindle;
    w.BottomOffFlood = o.BottomOffFlood;
    w.BottomOffMist = o.BottomOffMist;
    w.BottomOffDelay = o.BottomOffDelay;
    w.BottomOffPause = o.BottomOffPause;
    w.TopOffSpindle = o.TopOffSpindle;
    w.TopOffFlood = o.TopOffFlood;
    w.TopOffMist = o.TopOffMist;
    w.TopOffDelay = o.TopOffDelay;
    w.TopOffPause = o.TopOffPause;
    w.TopOnSpindle = o.TopOnSpindle;
    w.TopOnFlood = o.TopOnFlood;
    w.TopOnMist = o.TopOnMist;
    w.TopOnDelay = o.TopOnDelay;
    w.TopOnPause = o.TopOnPause;
    w.BottomOnSpindle = o.BottomOnSpindle;
    w.BottomOnFlood = o.BottomOnFlood;
    w.BottomOnMist = o.BottomOnMist;
    w.BottomOnDelay = o.BottomOnDelay;
    w.BottomOnPause = o.BottomOnPause;
    w.SafeHeightEnabled = o.SafeHeightEnabled;
    w.SafeHeight = o.SafeHeight;
    w.StartHeight = o.StartHeight;
    w.CutHeight = o.CutHeight;
}

// The sign of StepDown is ignored, the direction comes from the two heights. StartHeight 0,
// CutHeight -5 and StepDown 2 give u = -2 and the bottoms -2, -4 and -5, the last one cut back
// from -6.
std::vector<double> PassDepths(const ImportCADOptions& o)
{
    const double d = o.CutHeight - o.StartHeight;
    const double s = d > 0 ? 1.0 : d < 0 ? -1.0 : 0.0;
    const double u = std::fabs(o.StepDown) * s;
    if (o.Mode != 0 || s == 0 || o.StepDown == 0)
        return {o.CutHeight};
    // Negated so that a NaN ratio, as from a NaN StepDown, also gives the empty result instead of
    // entering the loop.
    if (!(std::fabs(d) / std::fabs(u) <= kMaxPasses))
        return {};
    std::vector<double> depths;
    for (int k = 1;; ++k)
    {
        // Each bottom is computed from StartHeight with a single rounding, so errors do not add up
        // over many passes.
        double bottom = std::fma((double)k, u, o.StartHeight);
        const bool last = s > 0 ? bottom >= o.CutHeight : bottom <= o.CutHeight;
        if (last)
            bottom = o.CutHeight;
        depths.push_back(bottom);
        // The count ends the loop even if rounding keeps the bottom short of CutHeight.
        if (last || k > kMaxPasses)
            break;
    }
    return depths;
}

bool Write(GCode_ImportWriter& w, const ImportCADOptions& o, Interpreter::LineListCls& program, bool toolChangePause,
           const juce::String& readError)
{
    w.SetOutput(&program);
    w.Printf("%%");
    w.FlushLine();
    if (readError.isNotEmpty())
        return Fail(w, readError);

    Configure(w, o);
    // Must follow Configure, which has just copied the option's own value into this field.
    w.UseToolChangePause = toolChangePause;

    // Needs the scale set by Configure, and comes before the steps that calculate with the
    // coordinates.
    const juce::String bad = CheckValues(w, w.Scale);
    if (bad.isNotEmpty())
        return Fail(w, bad);
    // UVW output forces interpolation even when the option is off.
    if (o.InterpolateArcs || o.UseUVW)
        if (!w.InterpolateArcs())
            return Fail(w, "Too many points after arc interpolation");
    if (o.UseUVW)
    {
        w.AxesUVW = true;
        w.CopyXYZToUVW();
    }
    if (!w.Prepare())
        return Fail(w, "Too many points after cutting the holding tabs");
    // An empty drawing is a success, and is settled before the speed checks, so a zero feed does
    // not make it fail.
    if (w.GetPathCount() < 1)
    {
        Line(w, "(no elements)");
        Line(w, "%");
        return true;
    }
    const std::vector<double> depths = PassDepths(o);
    if (depths.empty())
        return Fail(w, "Too many depth passes");
    // The feed moves and plunges take their F word from these speeds; at 0
    // they would write none (or F0) and run at whatever feed the machine
    // was left with.
    if (!(o.FeedSpeed > 0))
        return Fail(w, "Feed speed must be greater than 0");
    // The negated comparison refuses NaN as well as 0 and negative speeds.
    if (!(o.PlungeSpeed > 0))
        return Fail(w, "Plunge speed must be greater than 0");

    w.Header();
    const int loops = std::max(o.Loops, 1);
    // Depth is the outer order, then loops, then layers: two depths, two loops and layers A and B
    // give A B A B at the first depth, then the same at the second.
    for (double depth : depths)
    {
        w.StartHeight = o.StartHeight;
        w.CutHeight = depth;
        const juce::Array<ImportLayer*> layers = w.GetLayersByToolAndName();
        for (int i = 1; i <= loops; ++i)
            for (ImportLayer* layer : layers)
                w.WriteLayer(layer->GetName(), o.Loops <= 1 ? 0 : i);
    }
    w.Footer();
    Line(w, "%");
    return true;
}
} // namespace DxfHpglProgram
