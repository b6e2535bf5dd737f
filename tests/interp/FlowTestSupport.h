#pragma once
// Runs of G-code texts on a private interpreter for the control-flow, macro,
// comment, script and dialog tests.

#include <cstring>
#include <memory>
#include <string>

#include "RunTestSupport.h"
#include "TestSupport.h"
#include "interp/LineList.h"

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
        BindProgram(list, *interp, text, kind, collector);
    }
    int Run() { return result = Interpreter::RunProgram(*interp); }
    int Run(const std::string& text, int kind = 0)
    {
        Prepare(text, kind);
        return Run();
    }
    double Num(int n) const { return interp->state.numbered[n]; }
    double Named(const char* name) { return interp->state.globalParams.GetNamedParam(name); }
    std::string Error() const { return ErrorMessage(interp->GetErrorText()); }
    int Count(int type) const
    {
        int n = 0;
        for (const MotionCmd::Data& r : collector.records)
            n += r.type == type ? 1 : 0;
        return n;
    }
};
