// A dense program as a machine run has it starts moving after a few hundred
// records and runs as fast as its joined line, also when the stopping
// distance's pieces take more than half the ring.

#include "DenseRunCases.h"
#include "PlannerTestSupport.h"

using namespace PlannerTest;

class PlannerDenseStart : public PlannerTestBase
{
};

TEST_F(PlannerDenseStart, ADenseRunStartsAtOnceAndRunsAtItsJoinedSpeed)
{
    DenseRunCases::CheckThatADenseRunStartsAtOnceAndRunsAtItsJoinedSpeed(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}
