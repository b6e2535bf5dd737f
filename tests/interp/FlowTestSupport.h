#pragma once
// Runs of G-code texts on a private interpreter for the control-flow, macro,
// comment, script and dialog tests.

#include <cstring>
#include <memory>
#include <string>

#include "RunTestSupport.h"
#include "TestSupport.h"
#include "interp/LineList.h"

// The message of an error text (the part before the line).
inline std::string FlowMessage(const juce::String& errorText)
{
    const std::string s = errorText.toStdString();
    const size_t cut = s.find("\n\nLine (");
    return cut == std::string::npos ? s : s.substr(0, cut);
}

struct FlowRun
{
    Interpreter::LineListCls list;
    std::unique_ptr<Interpreter::InterpCls> interp = std::make_unique<Interpreter::InterpCls>();
    Collector collector;
    int result = 0;

    // Binds text to the instance with the run options of kind (0 machine,
    // 2 program check, 3 preview).
    void Prepare(const std::string& text, int kind = 0)
    {
        list.LoadFromMemory(text.c_str(), (int)text.size());
        list.BuildIndex();
        interp->SetupFrom(&list, gInterpreter);
        Interpreter::ApplyRunOptions(interp->tables, kind);
        collector.Install(*interp);
    }
    int Run() { return result = Interpreter::RunProgram(*interp); }
    int Run(const std::string& text, int kind = 0)
    {
        Prepare(text, kind);
        return Run();
    }
    double Num(int n) const { return interp->state.numbered[n]; }
    double Named(const char* name) { return interp->state.globalParams.GetNamedParam(name); }
    std::string Error() const { return FlowMessage(interp->GetErrorText()); }
    int Count(int type) const
    {
        int n = 0;
        for (const MotionCmd::Data& r : collector.records)
            n += r.type == type ? 1 : 0;
        return n;
    }
};
