// A Gerber file through the whole Gerber import as its thread runs it: the
// file's bytes written to a file, read, parsed and turned into the layers
// that the first byte's options switch on (pad marks and drills, centre
// lines, isolation passes, copper clearing with or without its outline,
// holes, mirror), then emitted. A conversion that ends well gives a program
// framed by "%" lines; one that fails names its reason; either way every
// outline path is closed.
//
// The clearing steps its rows over the whole board, so it runs only for
// boards of a plausible size (the parse is run once before to see it); a
// board kilometres wide is a matter of its own, not of this target.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/Command.h"
#include "import/Gerber2GCode.h"
#include "import/ImportFrame.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"

namespace
{
struct Quiet : ImportMessageReceiver
{
    void ImportProgress(double) override {}
    void ImportState(int) override {}
};

// The largest width or height of the parsed objects' points (0 without any);
// negative when the text does not parse.
double BoardSize(const uint8_t* data, size_t size)
{
    Interpreter::LineListCls scratch;
    Gerber2GCode gerber;
    gerber.SetOutput(&scratch);
    if (!gerber.ParseFileBytes(reinterpret_cast<const char*>(data), size))
        return -1;
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const auto& object : gerber.objects) {
        for (const Vector3& p : object->points) {
            lo[0] = std::min(lo[0], p.x);
            lo[1] = std::min(lo[1], p.y);
            hi[0] = std::max(hi[0], p.x);
            hi[1] = std::max(hi[1], p.y);
        }
    }
    return hi[0] < lo[0] ? 0 : std::max(hi[0] - lo[0], hi[1] - lo[1]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    static Quiet quiet;
    SetImportMessageReceiver(&quiet);
    gSettings.curveTolerance = 0.05;
    gSettings.units = 0;
    const uint8_t flags = data[0];
    const juce::File file = FuzzSupport::ScratchFolder().getChildFile("input.gbr");
    FuzzSupport::WriteBytes(file, data + 1, size - 1);

    ImportGerberOptions o;
    o.FileName = file.getFullPathName();
    o.FeedSpeed = 600;
    o.PlungeSpeed = 100;
    o.SafeHeight = 5;
    const bool pads = (flags & 0x01) != 0;
    o.MarkPadsCircle = o.MarkPadsRectangle = o.MarkPadsOval = o.MarkPadsPolygon = o.MarkPadsOther = pads;
    o.DrillPadsCircle = o.DrillPadsOther = pads;
    o.CutModeCenterline = (flags & 0x02) != 0;
    o.CutModeIsolation = (flags & 0x04) != 0;
    o.CutModePasses = (flags & 0x08) != 0 ? 2 : 1;
    o.CutModeToolDiameter = 0.2;
    o.UsePadsWithHoles = (flags & 0x10) != 0;
    o.Mirror = (flags & 0x20) != 0;
    o.ClearCopperEnabled = (flags & 0x40) != 0;
    o.ClearCopperOutline = (flags & 0x80) != 0;
    o.ClearCopperToolDiameter = 1.0;
    o.ClearCopperBorder = 1.0;
    if (o.ClearCopperEnabled && BoardSize(data + 1, size - 1) > 500)
        o.ClearCopperEnabled = false;

    Interpreter::LineListCls program;
    int result = 0;
    {
        Gerber2GCode gerber;
        result = gerber.Generate(o, program);
        CHECK(result == 0 || result == 1);
        CHECK(result == 1 || !gerber.error.empty());
        for (const char* name : {"Isolation", "ClearCopper"}) {
            if (!gerber.HasLayer(name))
                continue;
            const ImportLayer& layer = *gerber.GetLayer(name);
            for (int k = 0; k < layer.GetPathCount(); ++k) {
                const ImportPath& path = *layer.GetPath(k);
                const int n = path.GetPointCount();
                CHECK(n >= 1);
                const Position9& first = path.GetPoint(0)->position;
                const Position9& last = path.GetPoint(n - 1)->position;
                CHECK(n < 3 || (first.x == last.x && first.y == last.y));
            }
        }
    }
    program.BuildIndex();
    const int lines = program.GetLineCount();
    CHECK(lines >= 2);
    char line[Interpreter::kLineListLineBuffer];
    CHECK(program.GetLine(0, line, (int) sizeof line) == 1 && line[0] == '%');
    CHECK(program.GetLine(lines - 1, line, (int) sizeof line) == 1 && line[0] == '%');
    if (result == 0) {
        bool reason = false;
        for (int n = 1; n + 1 < lines; ++n) {
            program.GetLine(n, line, (int) sizeof line);
            reason = reason || std::string(line).rfind(";ERROR", 0) == 0;
        }
        CHECK(reason);
    }
    RunPostedCalls();
    SetImportMessageReceiver(nullptr);
    return 0;
}
