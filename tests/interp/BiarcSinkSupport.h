#pragma once
// A biarc sink for the curve tests: keeps every move it is sent and can fail
// a chosen move with a chosen code.

#include <vector>

#include "interp/Nurbs.h"

namespace BiarcTestSupport
{

struct Move
{
    bool arc = false;
    Position9 target;
    Vector3 words;
    bool clockwise = false;
    int turns = 0;
};

class RecordingSink : public Interpreter::BiarcSinkCls
{
public:
    int MoveLine(const Position9& target) override
    {
        Move m;
        m.target = target;
        moves.push_back(m);
        return Result();
    }
    int MoveArc(const Position9& target, const Vector3& centreWords, bool clockwise,
                int turns) override
    {
        Move m;
        m.arc = true;
        m.target = target;
        m.words = centreWords;
        m.clockwise = clockwise;
        m.turns = turns;
        moves.push_back(m);
        return Result();
    }
    int Result() { return static_cast<int>(moves.size()) == failAt ? failCode : 0; }

    std::vector<Move> moves;
    int failAt = -1;  // the 1-based move that fails
    int failCode = 0;
};

} // namespace BiarcTestSupport
