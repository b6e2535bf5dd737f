/*
 * Writes the positions of the interpreted program as tab-separated text. The thread hands three
 * steps to RunExport: opening the file, running the program with PathCallback, which writes one
 * line per point, and closing. They share the output stream, which is set only between open and
 * close.
 */
#include "import/GCode2CSV.h"

#include "core/AxisTables.h"
#include "core/TextHelpers.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"

GCode2CSV::GCode2CSV() : ExportThread("GCode2CSV")
{
}

GCode2CSV::~GCode2CSV()
{
    // Waits without a time limit, since the run uses this object's stream.
    stopThread(-1);
}

bool GCode2CSV::Start(const juce::String& target, ExportCompletion completion)
{
    static GCode2CSV thread;
    return thread.StartExport(target, completion);
}

void GCode2CSV::WriteLine(FILE* file, const Position9& position)
{
    bool first = true;
    for (int k = 0; k < kSettingsAxes; ++k) {
        // Order entries outside 0 to 8 are skipped and leave no empty field, as the tab is written
        // only before a second or later field.
        const int axis = gSettings.displayAxisOrder[k];
        if (axis < 0 || axis >= 9)
            continue;
        if (!first)
            std::fputc('\t', file);
        first = false;
        std::fputc(AxisLetter(axis), file);
        FPrintDouble(file, position.axis[axis]);
    }
    std::fputc('\n', file);
}

bool GCode2CSV::WritePoint(int, const Position9& position, int)
{
    if (output == nullptr)
        return false;
    WriteLine(output, position);
    return true;
}

int GCode2CSV::PathCallback(void* user, int lineIndex, const Position9* point, int kind, double)
{
    auto* self = static_cast<GCode2CSV*>(user);
    return self != nullptr && point != nullptr && self->WritePoint(lineIndex, *point, kind) ? 1 : 0;
}

void GCode2CSV::run()
{
    ExportSteps steps;
    steps.open = [this](const std::string& path, std::string* error) {
        output = Interpreter::OpenFile(path.c_str(), "w");
        if (output == nullptr)
            *error = "Unable to open " + path;
        return output != nullptr;
    };
    steps.body = [this](int* code, juce::String* errorText) {
        return RunExportPath(gProgram, gSettings.displayResolution, &GCode2CSV::PathCallback, this,
                             [this] { return threadShouldExit(); }, code, errorText);
    };
    steps.close = [this] {
        // The error flag stays set after a failed write, so one test covers all lines. It must be
        // read before fclose ends the stream; fclose flushes, so its own failure counts too.
        const bool written = std::ferror(output) == 0;
        const bool closed = std::fclose(output) == 0;
        output = nullptr;
        return written && closed;
    };
    RunExport(*this, target, "CSV", steps, completion);
}
