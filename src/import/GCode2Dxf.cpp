/*
 * Draws the cutting moves of the interpreted program as 3D polylines in a DXF file. WriteTables
 * puts out everything up to the start of the entities, then the point callback sorts moves by
 * kind, and Finish ends the file. Vertices are written one move late: each feed move writes the
 * position before it and leaves its own pending in previous, which the next feed move or
 * ClosePolyline writes. A traverse to P0, feeds to P1 and P2 and another traverse thus give one
 * polyline P0, P1, P2.
 */
#include "import/GCode2Dxf.h"

#include <dxflib/dl_dxf.h>

#include "interp/LineList.h"
#include "settings/SettingsStruct.h"

namespace
{
const char* const kFeedLayer = "Feed";
}

GCode2Dxf::GCode2Dxf() : ExportThread("GCode2Dxf"), dxf(std::make_unique<DL_Dxf>())
{
    previous.SetUnset();
}

GCode2Dxf::~GCode2Dxf()
{
    stopThread(-1);
}

bool GCode2Dxf::Start(const juce::String& target, ExportCompletion completion)
{
    static GCode2Dxf thread;
    return thread.StartExport(target, completion);
}

void GCode2Dxf::WriteTables()
{
    DL_WriterA& dw = *writer;
    dw.dxfString(999, "Brevantic");
    dw.dxfString(0, "SECTION");
    dw.dxfString(2, "HEADER");
    dw.dxfString(9, "$ACADVER");
    dw.dxfString(1, "AC1009");
    dw.dxfString(0, "ENDSEC");

    dw.dxfString(0, "SECTION");
    dw.dxfString(2, "TABLES");

    dw.dxfString(0, "TABLE");
    dw.dxfString(2, "APPID");
    dw.dxfInt(70, 1);
    dxf->writeAppid(dw, "Brevantic");
    dw.dxfString(0, "ENDTAB");

    dxf->writeVPort(dw);

    dw.dxfString(0, "TABLE");
    dw.dxfString(2, "LTYPE");
    // The table's entry count, matching the three line types that follow.
    dw.dxfInt(70, 3);
    dxf->writeLinetype(dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    dxf->writeLinetype(dw, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
    dxf->writeLinetype(dw, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
    dw.dxfString(0, "ENDTAB");

    dw.dxfString(0, "TABLE");
    dw.dxfString(2, "LAYER");
    // The entry count again, to be kept in step with the layers array.
    dw.dxfInt(70, 3);
    const struct
    {
        const char* name;
        int colour;
    } layers[] = {{"0", 3}, {kFeedLayer, 7}, {"Traverse", 4}};
    for (const auto& l : layers)
        dxf->writeLayer(dw, DL_LayerData(l.name, 0), DL_Attributes("", l.colour, 100, "CONTINUOUS", 1.0));
    dw.dxfString(0, "ENDTAB");

    dw.dxfString(0, "TABLE");
    dw.dxfString(2, "STYLE");
    dw.dxfInt(70, 0);
    DL_StyleData style("STANDARD", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", "");
    dxf->writeStyle(dw, style);
    dw.dxfString(0, "ENDTAB");

    dxf->writeView(dw);
    dxf->writeUcs(dw);
    dxf->writeDimStyle(dw, 2.5, 0.625, 0.625, 0.625, 2.5);
    // No BLOCK_RECORD table: R12 has none, and readers drop it.
    dw.dxfString(0, "ENDSEC");

    dw.dxfString(0, "SECTION");
    dw.dxfString(2, "BLOCKS");
    // Each block is ended at once and stays empty, as all the geometry goes into the ENTITIES
    // section.
    for (const char* block : {"*MODEL_SPACE", "*PAPER_SPACE", "*PAPER_SPACE0"}) {
        dxf->writeBlock(dw, DL_BlockData(block, 0, 0.0, 0.0, 0.0));
        dxf->writeEndBlock(dw, block);
    }
    dw.dxfString(0, "ENDSEC");

    dw.dxfString(0, "SECTION");
    dw.dxfString(2, "ENTITIES");

    // The thread object is used again for later exports, so the state of an earlier run must not
    // reach this one.
    polylineOpen = false;
    vertexPending = false;
    previous.SetUnset();
}

void GCode2Dxf::OpenPolyline()
{
    DL_Attributes attributes(kFeedLayer, 256, -1, -1, "BYLAYER");
    // Flag 8 marks a 3D polyline and goes with the 32 on its vertices; colour 256 means by layer.
    dxf->writePolyline(*writer, DL_PolylineData(0, 0, 0, 8), attributes);
    polylineOpen = true;
}

// Writes previous, not the position just reported. If an axis of it is unset, as before the first
// reported move, nothing is written and the polyline begins with a later position.
void GCode2Dxf::WriteVertex()
{
    for (double v : previous.axis)
        if (!Position9::IsSetValue(v))
            return;
    // A vertex of a 3D polyline carries the flag 32, which dxflib's vertex
    // writer does not set; bulge 0 is not written.
    DL_WriterA& dw = *writer;
    dw.dxfString(0, "VERTEX");
    dw.dxfString(8, kFeedLayer);
    dw.dxfReal(10, previous.axis[0]);
    dw.dxfReal(20, previous.axis[1]);
    dw.dxfReal(30, previous.axis[2]);
    dw.dxfInt(70, 32);
}

// Does nothing without an open polyline, so callers need not check. The pending vertex has to go
// out before the end mark, or the run would lose its last point.
void GCode2Dxf::ClosePolyline()
{
    if (!polylineOpen)
        return;
    if (vertexPending) {
        WriteVertex();
        vertexPending = false;
    }
    dxf->writePolylineEnd(*writer);
    polylineOpen = false;
}

void GCode2Dxf::MoveTraverse(const Position9& position)
{
    ClosePolyline();
    // Set only after closing, because the closing still writes the old position as the last
    // vertex.
    previous = position;
}

void GCode2Dxf::MoveFeed(const Position9& position)
{
    if (!polylineOpen)
        OpenPolyline();
    // For the first move of a run this is the start point, for later ones the end of the move
    // before.
    WriteVertex();
    vertexPending = true;
    previous = position;
}

void GCode2Dxf::Finish()
{
    ClosePolyline();
    writer->dxfString(0, "ENDSEC");
    writer->dxfString(0, "EOF");
}

bool GCode2Dxf::WritePoint(int, const Position9& position, int kind)
{
    if (writer == nullptr)
        return true;
    // Other kinds end the polyline but leave previous alone, so a following feed move starts a new
    // polyline at the last known position.
    if (kind == 2)
        MoveTraverse(position);
    else if (kind >= 3 && kind <= 6)
        MoveFeed(position);
    else
        ClosePolyline();
    return true;
}

int GCode2Dxf::PathCallback(void* user, int lineIndex, const Position9* point, int kind, double)
{
    auto* self = static_cast<GCode2Dxf*>(user);
    if (self != nullptr && point != nullptr)
        self->WritePoint(lineIndex, *point, kind);
    return 1;
}

void GCode2Dxf::run()
{
    ExportSteps steps;
    steps.open = [this](const std::string& path, std::string* error) {
        // The format code matches the AC1009 that WriteTables puts in the header.
        writer.reset(dxf->out(path.c_str(), DL_Codes::AC1009));
        if (writer == nullptr)
            *error = "Unable to open " + path;
        return writer != nullptr;
    };
    steps.body = [this](int* code, juce::String* errorText) {
        WriteTables();
        // A displayResolution of 0.5 gives arc points at 0.05.
        return RunExportPath(gProgram, gSettings.displayResolution / 10.0, &GCode2Dxf::PathCallback, this,
                             [this] { return threadShouldExit(); }, code, errorText);
    };
    steps.close = [this] {
        // Finish still writes, so it comes before close. The stream's fail state is read after
        // close, which flushes, so late write errors count as well.
        Finish();
        writer->close();
        const bool ok = !writer->openFailed();
        writer.reset();
        return ok;
    };
    RunExport(*this, target, "DXF", steps, completion);
}
