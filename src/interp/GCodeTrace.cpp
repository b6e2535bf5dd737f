// The program trace: a private interpreter instance whose process callback
// keeps a copy of every record.

#include "interp/GCodeTrace.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "interp/Interp.h"

namespace Interpreter
{

namespace
{
// Pairs the caller's sink with its user pointer, because the process callback carries just one
// pointer.
struct SinkContext
{
    TraceSink sink;
    void* user;
};

int Forward(void* user, MotionCmd::Data* record)
{
    auto* c = static_cast<SinkContext*>(user);
    c->sink(c->user, *record);
    // 1 is also what CallProcessCallback returns when no callback is set, so tracing does not
    // alter the run.
    return 1;
}

void Keep(void* user, const MotionCmd::Data& record)
{
    static_cast<std::vector<MotionCmd::Data>*>(user)->push_back(record);
}
} // namespace

int RunTrace(LineListCls& program, TraceSink sink, void* user, juce::String* errorText)
{
    auto interp = std::make_unique<InterpCls>();
    // This comes first: the set-up clears the process callback and copies the source's tables,
    // which would undo the two settings made below.
    interp->SetupFrom(&program, gInterpreter);
    // Kind 3 turns off dialogs, scripts, comment commands and following the machine, and limits
    // loops.
    ApplyRunOptions(interp->tables, 3);
    SinkContext context{sink, user};
    interp->SetProcessCallback(&context, &Forward);
    const int code = RunProgram(*interp);
    // A normal end leaves *errorText untouched. A failure without a message gets a general text,
    // so an error is never shown as empty.
    if (code != -1 && errorText != nullptr) {
        *errorText = interp->GetErrorText();
        if (errorText->isEmpty())
            *errorText = "Unknown error!";
    }
    return code;
}

TraceResult TraceProgram(LineListCls& program)
{
    TraceResult result;
    result.code = RunTrace(program, &Keep, &result.records, &result.errorText);
    return result;
}

TraceResult TraceText(const std::string& text)
{
    LineListCls list;
    list.LoadFromMemory(text.c_str(), (int)text.size());
    // The index is built after loading and before the run, which fetches its lines from this list;
    // the list has to live until TraceProgram returns.
    list.BuildIndex();
    return TraceProgram(list);
}

bool TraceHasPosition(const MotionCmd::Data& r)
{
    return r.type == MotionCmd::MoveTraverse || r.type == MotionCmd::MoveLine || r.type == MotionCmd::MoveArc ||
           r.type == MotionCmd::Begin || r.type == MotionCmd::SetPosition;
}

std::string FormatTraceRecord(const MotionCmd::Data& r)
{
    std::string out = MotionCmd::Typ2Str(r.type);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), " %d", r.lineIndex);
    out += buffer;
    if (TraceHasPosition(r)) {
        // The position sits in a different member for each kind of record. The three move types
        // share the last one, so a type added to TraceHasPosition needs its own case here unless
        // it fills move.
        const Position9& p = r.type == MotionCmd::Begin         ? r.begin.position
                             : r.type == MotionCmd::SetPosition ? r.setPosition.values
                                                                : r.move.position;
        // A SetPosition record sets only the axes of its mask; the values of
        // the others are placeholders.
        const bool masked = r.type == MotionCmd::SetPosition;
        for (int i = 0; i < 9; ++i) {
            const double v = p.GetAxis(i);
            // Bit i of the mask stands for axis i: with mask 5 the first and third axes are
            // printed and the other seven show nan.
            if (std::isnan(v) || (masked && (r.setPosition.axisMask & (1 << i)) == 0))
                out += " nan";
            else {
                std::snprintf(buffer, sizeof(buffer), " %.6f", v);
                out += buffer;
            }
        }
    }
    return out;
}

std::string FormatTraceCounts(const std::vector<int>& counts)
{
    std::string out;
    // The index into counts is the record type itself, which gives the name and the order of the
    // lines.
    for (size_t t = 0; t < counts.size(); ++t) {
        if (counts[t] == 0)
            continue;
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%s %d\n", MotionCmd::Typ2Str((int)t), counts[t]);
        out += buffer;
    }
    return out;
}

} // namespace Interpreter
