// gcode-preview: runs one preview pass over a G-code program on the preview's
// own thread and prints what it built.
//
//   gcode-preview [--profile DIR] [--vertices] FILE
//
// The machine interpreter and the settings come from the profile folder DIR;
// without --profile a fresh temporary profile with default settings is used
// and removed at exit. Output, one item a line:
//   state N                 end state: 1 finished, 2 error, 3 aborted
//   error TEXT              the error text, when there is one
//   vertices N, chunks N
//   length L, time T        total length and time ("%.6f")
//   limit N                 line the line or time limit stopped at, else -1
//   extents MIN MAX         all points, then "traverse" and "feed": nine
//                           minimum and nine maximum coordinates ("%.6f")
//   line N: first,count ... the runs of each (0-based) line that has any
// With --vertices every vertex follows: its nine coordinates, its colour as
// RRGGBBAA, its line and its length. Exit 0 at state 1, else 1.

#include <cstdio>
#include <memory>

#include <juce_core/juce_core.h>

#include "../ToolProfile.h"
#include "interp/LineList.h"
#include "preview/GCodeLoader.h"

namespace
{
void Usage()
{
    std::fprintf(stderr, "usage: gcode-preview [--profile DIR] [--vertices] FILE\n");
}

void PrintPair(const char* name, const Position9& lo, const Position9& hi)
{
    std::printf("%s", name);
    for (double v : lo.axis)
        std::printf(" %.6f", v);
    for (double v : hi.axis)
        std::printf(" %.6f", v);
    std::printf("\n");
}

void PrintResults(const GCode_Loader& loader, bool vertices)
{
    const juce::ScopedReadLock hold(loader.GetToolpathLock());
    std::printf("state %d\n", loader.GetEndState());
    const juce::String error = loader.GetErrorText();
    if (error.isNotEmpty())
        std::printf("error %s\n", error.toRawUTF8());
    std::printf("vertices %d\n", loader.GetVertexCount());
    std::printf("chunks %d\n", loader.GetChunkCount());
    std::printf("length %.6f\n", loader.GetTotalLength());
    std::printf("time %.6f\n", loader.GetTotalTime());
    std::printf("limit %d\n", loader.GetLimitLine());
    PrintPair("extents", loader.GetExtentsMin(), loader.GetExtentsMax());
    PrintPair("traverse", loader.GetTraverseExtentsMin(), loader.GetTraverseExtentsMax());
    PrintPair("feed", loader.GetFeedExtentsMin(), loader.GetFeedExtentsMax());
    const int lines = gProgram.GetLineCount();
    for (int i = 0; i < lines; ++i) {
        const Interpreter::LineRecord* r = gProgram.GetLineRecord(i);
        if (r == nullptr || r->attachments == nullptr)
            continue;
        std::printf("line %d:", i);
        for (const ToolpathLineRun* run = r->attachments; run != nullptr; run = run->next)
            std::printf(" %d,%d", run->first, run->count);
        std::printf("\n");
    }
    if (!vertices)
        return;
    const int count = loader.GetVertexCount();
    for (int i = 0; i < count; ++i) {
        const ToolpathVertex* v = loader.GetVertex(i);
        std::printf("%.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %02x%02x%02x%02x %d %.6f\n", v->x, v->y, v->z,
                    v->a, v->b, v->c, v->u, v->v, v->w, v->colour.rgba[0], v->colour.rgba[1], v->colour.rgba[2],
                    v->colour.rgba[3], v->line, v->length);
    }
}
} // namespace

int main(int argc, char** argv)
{
    juce::String profile;
    juce::String file;
    bool vertices = false;
    if (!ToolProfile::ParseArguments(argc, argv, "vertices", &vertices, &profile, &file)) {
        Usage();
        return 2;
    }
    ToolProfile::Folder folder;
    if (!folder.Open(profile, "gcode-preview"))
        return 1;

    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile(file);
    int state;
    if (gProgram.LoadFromPath(input.getFullPathName()) < 0) {
        // What is no regular file is refused unopened, with the reason.
        const std::string why = gProgram.GetLoadError();
        std::printf("state 2\nerror %s\n", why.empty() ? "Unable to open file" : why.c_str());
        state = 2;
    } else if (!gProgram.GetLoadError().empty()) {
        // A refused load (a zero byte, an overlong line) is reported with its
        // reason as a file that cannot be opened is; there is nothing to draw.
        std::printf("state 2\nerror %s\n", gProgram.GetLoadError().c_str());
        state = 2;
    } else {
        auto loader = std::make_unique<GCode_Loader>();
        loader->Start();
        loader->waitForThreadToExit(-1);
        PrintResults(*loader, vertices);
        state = loader->GetEndState();
        loader.reset();
    }
    std::fflush(stdout);
    gProgram.Clear();
    return state == 1 ? 0 : 1;
}
