// The engine thread runs in the real-time class and shares these locks with
// ordinary threads (the message thread, the command pipe, the simulator's
// callers): each must inherit priority, so that an ordinary holder kept off
// the processor by a busy machine is lifted while the engine waits for it;
// and the sleeps of the engine and the simulator take no lock at all.

#include "EngineTestSupport.h"

#include <pthread.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "controller/ControllerSim.h"
#include "kinematics/KinematicsBase.h"

using namespace EngineTest;

struct EngineLockProbe
{
    using Named = std::vector<std::pair<std::string, int>>;

    static Named Protocols(MotionEngine& e)
    {
        static_assert(std::is_base_of_v<WakeEvent, decltype(e.wakeEvent)>, "the engine sleeps on a lock-free event");
        return {{"MotionEngine::ctrlLock", e.ctrlLock.Protocol()},
                {"MotionEngine::stateLock", e.stateLock.Protocol()},
                {"MotionEngine::codeLock", e.codeLock.Protocol()},
                {"MotionEngine::jogLock", e.jogLock.Protocol()},
                {"MotionEngine::statusTextLock", e.statusTextLock.Protocol()},
                {"MotionEngine::ringWriteLock", e.ringWriteLock.Protocol()},
                {"SwitchRecord::lock", e.switches.lock.Protocol()},
                {"MotionCmdBuffer::lock", e.buffer.lock.Protocol()}};
    }

    static Named Protocols(ControllerSim& s)
    {
        static_assert(std::is_base_of_v<WakeEvent, decltype(s.wakeEvent)>,
                      "the simulator sleeps on a lock-free event");
        return {{"ControllerSim::queueLock", s.queueLock.Protocol()},
                {"ControllerSim::runLock", s.runLock.Protocol()},
                {"ControllerSim::keptLock", s.keptLock.Protocol()}};
    }
};

TEST_F(EngineEnv, TheLocksTheEngineSharesInheritPriority)
{
    MotionEngine& engine = MakeEngine(false);
    ControllerSim sim(false);
    EngineLockProbe::Named locks = EngineLockProbe::Protocols(engine);
    for (auto& l : EngineLockProbe::Protocols(sim))
        locks.push_back(l);
    locks.push_back({"InterpCls::sharedLock", gInterpreter.sharedLock.Protocol()});
    locks.push_back({"MachineState::lock", machine.lock.Protocol()});
    locks.push_back({"kinematics lock", GetKinematicsMutex().Protocol()});
    for (const auto& [name, protocol] : locks)
        EXPECT_EQ(protocol, PTHREAD_PRIO_INHERIT) << name;
}
