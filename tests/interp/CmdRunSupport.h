#pragma once
// Runs short G-code programs through a private interpreter instance that is
// kept afterwards, so that a test sees both the records the program sent and
// the modal state and tables it left behind.

#include <memory>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "interp/LineList.h"

class CmdRunTest : public RunTestBase
{
protected:
    void SetUp() override
    {
        RunTestBase::SetUp();
        interp = std::make_unique<Interpreter::InterpCls>();
    }

    // Runs the program with the options of the preview (nothing is saved);
    // -1 at a normal end, else the error code.
    int Run(const std::string& text, int optionsKind = 3)
    {
        list = std::make_unique<Interpreter::LineListCls>();
        collector.records.clear();
        collector.points.clear();
        BindProgram(*list, *interp, text, optionsKind, collector);
        return Interpreter::RunProgram(*interp);
    }

    std::string Error() const { return Message(interp->GetErrorText()); }

    std::vector<MotionCmd::Data> Records(int type) const
    {
        std::vector<MotionCmd::Data> out;
        for (const MotionCmd::Data& r : collector.records)
            if (r.type == type)
                out.push_back(r);
        return out;
    }

    Interpreter::ModalStateCls& Modal() { return interp->state.modal; }

    std::unique_ptr<Interpreter::InterpCls> interp;
    std::unique_ptr<Interpreter::LineListCls> list;
    Collector collector;
};
