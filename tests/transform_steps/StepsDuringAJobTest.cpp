// The transformation dialogs' changes (steps, coefficient sets, switches,
// warp grid, the machine position copy) made on this thread while a job runs
// on the engine thread over the simulated controller: each change holds the
// interpreter's lock, so the job sees whole changes and runs to its end.

#include "EngineTestSupport.h"

#include <string>

#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "ui/dialogs/TransformDialogParts.h"

#include <chrono>
#include <thread>

namespace Parts = TransformDialogParts;
using namespace EngineTest;

// The loop edits the transform on the test thread until the completion counter passes the value
// read before Start and the engine state is back at 0. The resulting path is not compared; the
// test asks that the job ends in time and that at least one edit was made and one set position was
// read meanwhile.
TEST_F(EngineEnv, TransformationChangesWhileAJobRuns)
{
    MakeEngine();
    ConnectSim();
    std::string program = "G21 G90 F6000\n";
    for (int i = 0; i < 60; ++i)
        program += "G1 X" + std::to_string(i % 3) + " Y" + std::to_string(i % 2) + "\n";
    program += "M2\n";
    LoadProgram(program);
    // Read before Start, because a completion counted between Start and a later read would be
    // missed and the loop would run into its deadline.
    const int before = gCompletions.load();
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));

    int changes = 0;
    int positions = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(gCompletions.load() > before && engine->GetEngineState() == 0))
    {
        Parts::EditInterpreter([&](Interpreter::InterpCls& interp) {
            // Six kinds of edit take turns; the last clears the grid and adds (0, 0), (1, 1), (2,
            // 0) and (3, 1) within one call, so the four points arrive as one change.
            switch (changes % 6)
            {
                case 0: interp.transform.Shift(0.001, 0, 0); break;
                case 1: interp.transform.Rotate(0, 0, 0.01); break;
                case 2: interp.transform.Scale(1.0001, 1.0001, 1); break;
                case 3: interp.transform.Mirror(true, false, false); break;
                case 4: interp.transform.SetAffine(1, 0, 0, 0, 1, 0); break;
                default:
                    interp.transform.ClearWarpGrid();
                    for (int k = 0; k < 4; ++k)
                        interp.transform.AddWarpPoint(Position9::FromXYZ(k, k % 2, 0));
                    break;
            }
        });
        // Runs at changes 0, 10, 20 and so on, so where the switches end up depends on how many
        // passes the job lasted.
        if (changes % 10 == 0)
        {
            Parts::Toggle(Interpreter::kCmdEnableWarp);
            Parts::Toggle(Interpreter::kCmdEnableTransform);
        }
        const Position9 p = Parts::MachinePosition();
        if (Position9::IsSetValue(p.axis[0]))
            ++positions;
        ++changes;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the job did not end: state " << engine->GetEngineState() << " after " << changes << " changes";
    }
    EXPECT_GT(changes, 0);
    EXPECT_GT(positions, 0);
    Parts::EditInterpreter([](Interpreter::InterpCls& interp) { interp.transform.Clear(); });
    // Fixed values, whatever number of toggles the loop got through.
    gInterpreter.state.modal.transEnabled = 1;
    gInterpreter.state.modal.warpEnabled = 0;
}
