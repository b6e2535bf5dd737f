// A dense program as a machine run has it starts moving after a few hundred
// records and runs as fast as its joined line, also when the braking
// distance's pieces take more than half the ring.

#include "DenseRunCases.h"
#include "V2TestSupport.h"

using namespace V2Test;

class V2DenseStart : public V2TestBase
{
};

TEST_F(V2DenseStart, ADenseRunStartsAtOnceAndRunsAtItsJoinedSpeed)
{
    DenseRunCases::CheckThatADenseRunStartsAtOnceAndRunsAtItsJoinedSpeed(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}
