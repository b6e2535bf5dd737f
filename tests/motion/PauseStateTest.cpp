// The pause's transition function alone: the cells where one event's answer
// depends on the control value or on what the stage holds, each as a row.

#include <gtest/gtest.h>

#include <string>

#include "core/MotionCmd.h"
#include "motion/PauseState.h"

namespace
{
using Stage = PauseState::Stage;
using Wait = PauseState::Wait;
using Event = PauseState::Event;
using Code = PauseState::Code;

// The parts of a state besides its stage and wait. The constants and rows below fill it by
// position, so reordering the members would silently change what they mean.
struct Data
{
    // Tells a program at rest from one still slowing down. The rows expect AtRest to set it, and a
    // Pause that asks for the resume then waits for TakeUp when it is set and for Rest when it is
    // not.
    bool still = false;
    // Decides whether code may be claimed: Take is accepted from Held with this set and refused
    // from Held with only still set, which is a pause between two lines.
    bool atStop = false;
    // Moves from None to Claimed on Take and to Given on the Given event, and returns to None once
    // the code's end has been sent and the program stands at its stop again.
    Code code = Code::None;
    // Remembers that a stop came while the job was running. With it, withdrawing the stop (6 to 0)
    // returns the state to Running; without it, as for a stop that came at a pause, the same
    // withdrawal is refused.
    bool stopFromRun = false;
};

// Sets each field that Describe prints, so a row states a complete state and whatever it leaves
// out takes the default of Data.
PauseState At(Stage stage, Wait wait = Wait::None, Data d = {})
{
    PauseState s;
    s.stage = stage;
    s.wait = wait;
    s.jobStill = d.still;
    s.atStop = d.atStop;
    s.code = d.code;
    s.stopFromRun = d.stopFromRun;
    return s;
}

const Data kStill{true};
const Data kAtStop{true, true};
// Between Take and Given: the stop is reserved but the code has not gone in, so the program is
// still at its stop. Pause and Resume are refused while Held in this state.
const Data kClaimed{true, true, Code::Claimed};
// Code given at the stop, under way (the program left its stop).
const Data kGiven{true, false, Code::Given};
// The code's end sent: the program comes to its stop again.
const Data kGivenEnded{true, true, Code::Given};

// For events that need nothing more than their kind; the other inputs keep their defaults.
// On(StopSent) therefore stands for a stop of the code's own, in contrast to CodeEndSent.
PauseState::Input On(Event e)
{
    PauseState::Input in;
    in.event = e;
    return in;
}

// The output sent the pause that ends the given code (or jog).
PauseState::Input CodeEndSent()
{
    PauseState::Input in;
    in.event = Event::StopSent;
    // This flag alone separates the two meanings of StopSent. From Running with given code, the
    // rows expect atStop to become true with it and the state to stay unchanged without it.
    in.codeEnd = true;
    return in;
}

// A setter's change of the control value.
PauseState::Input Change(int from, int to)
{
    // Goes through the real mapping from a pair of values to an event, so rows built with it also
    // depend on CtrlEvent, which the next test checks by itself.
    return PauseState::CtrlEvent(from, to);
}

// The rows compare states through this text, so a mismatch prints readable names. A new field of
// PauseState has to be added here and in At, or the row and Pack tests would not notice a
// difference in it.
std::string Describe(const PauseState& s)
{
    return std::string(PauseState::StageName(s.stage)) + "/" + PauseState::WaitName(s.wait) +
           (s.jobStill ? " still" : "") + (s.atStop ? " at stop" : "") + " " + PauseState::CodeName(s.code) +
           (s.stopFromRun ? " from run" : "");
}
} // namespace

// Each row is one independent call of Next: a state, an input and a control value go in, and
// acceptance, the next state and the new control value are compared. In each row that expects a
// refusal, the state and the control value come out as they went in.
TEST(PauseStateNext, EachCellThatDependsOnMoreThanTheStage)
{
    using namespace MotionCmd;
    struct Row
    {
        const char* what;
        PauseState from;
        PauseState::Input in;
        // The control value is passed beside the state because the same stage can answer
        // differently. AtRest in Pausing is accepted at 2 and gives Held, but is refused at 3,
        // where the planner has still to go on.
        int ctrl;
        bool accepted;
        PauseState then;
        int ctrlThen;
    };
    // The ordinary pause between two lines: at rest, waiting for nothing, and not at a program's
    // stop. It serves as start and as expected result in many rows.
    const PauseState held = At(Stage::Held, Wait::None, kStill);
    // A plain pause and resume can be followed through the rows: Pause while Running at 0 gives
    // Pausing at 1; AtRest at 2 gives Held; Pause again gives Resuming with TakeUp, still at 2;
    // ResumeDone, from the Controller wait, gives Running at 3. Pause is thus a toggle, whereas
    // Hold can only hold: while Held it is refused, and during a resume it goes back to Held. A
    // pause that arrives at 3 leaves the value at 3 and is recorded in the stage alone.
    const Row rows[] = {
        {"Pause while running", At(Stage::Running), On(Event::Pause), CtrlNone, true, At(Stage::Pausing), CtrlPauseBegin},
        {"Pause as the planner is about to go on", At(Stage::Running), On(Event::Pause), CtrlPauseEnd, true,
         At(Stage::Pausing), CtrlPauseEnd},
        {"Pause again before the planner took it", At(Stage::Pausing), On(Event::Pause), CtrlPauseBegin, false,
         At(Stage::Pausing), CtrlPauseBegin},
        {"Pause while coming to rest: the resume, at rest", At(Stage::Pausing), On(Event::Pause), CtrlPause, true,
         At(Stage::Resuming, Wait::Rest), CtrlPause},
        {"Pause while held: the resume, taken up now", held, On(Event::Pause), CtrlPause, true,
         At(Stage::Resuming, Wait::TakeUp, kStill), CtrlPause},
        {"resume at 1: taken up at rest", At(Stage::Pausing), On(Event::Resume), CtrlPauseBegin, true,
         At(Stage::Resuming, Wait::Rest), CtrlPauseBegin},
        {"resume while running", At(Stage::Running), On(Event::Resume), CtrlNone, false, At(Stage::Running), CtrlNone},
        {"the hold at rest", At(Stage::Pausing), On(Event::AtRest), CtrlPause, true, held, CtrlPause},
        {"a resume asked while coming to rest, at rest", At(Stage::Resuming, Wait::Rest), On(Event::AtRest),
         CtrlPause, true, At(Stage::Resuming, Wait::TakeUp, kStill), CtrlPause},
        {"no hold while the planner has still to go on", At(Stage::Pausing), On(Event::AtRest), CtrlPauseEnd, false,
         At(Stage::Pausing), CtrlPauseEnd},
        {"the resume is taken up only at rest", At(Stage::Resuming, Wait::Rest), On(Event::ResumeTaken), CtrlPause,
         false, At(Stage::Resuming, Wait::Rest), CtrlPause},
        {"Pause takes a resume on its way back", At(Stage::Resuming, Wait::StartTime, kStill), On(Event::Pause),
         CtrlPause, true, held, CtrlPause},
        {"Pause takes a resume asked while coming to rest back", At(Stage::Resuming, Wait::Rest), On(Event::Pause),
         CtrlPause, true, At(Stage::Pausing), CtrlPause},
        {"the resume done", At(Stage::Resuming, Wait::Controller, kStill), On(Event::ResumeDone), CtrlPause, true,
         At(Stage::Running), CtrlPauseEnd},
        {"a resume taken back is not done", held, On(Event::ResumeDone), CtrlPause, false, held, CtrlPause},
        {"a resume stopped is not done", At(Stage::Stopping, Wait::None, kStill), On(Event::ResumeDone),
         CtrlStopSoftBegin, false, At(Stage::Stopping, Wait::None, kStill), CtrlStopSoftBegin},
        {"Stop during the resume", At(Stage::Resuming, Wait::Dialog, kStill), Change(CtrlPause, CtrlStopSoftBegin),
         CtrlPause, true, At(Stage::Stopping, Wait::None, kStill), CtrlStopSoftBegin},
        {"Pause while stopping", At(Stage::Stopping), On(Event::Pause), CtrlStopSoft, false, At(Stage::Stopping),
         CtrlStopSoft},
        {"an emergency stop waits for no tap", At(Stage::Stopping, Wait::Tap), Change(CtrlStopSoftBegin, CtrlStopHardBegin),
         CtrlStopSoftBegin, true, At(Stage::Stopping), CtrlStopHardBegin},
        {"a host's pause withdrawn before the planner took it", At(Stage::Pausing), Change(CtrlPauseBegin, CtrlNone),
         CtrlPauseBegin, true, At(Stage::Running), CtrlNone},
        {"a tool's own go on (the setter)", held, Change(CtrlPause, CtrlPauseEnd), CtrlPause, true, At(Stage::Running),
         CtrlPauseEnd},
        {"the planner's own stop", At(Stage::Running), Change(CtrlNone, CtrlPause), CtrlNone, true, At(Stage::Pausing),
         CtrlPause},
        // A host's clear of a pause the planner holds (2 -> 0) would leave
        // nothing to take the resume up: refused at every stage that holds.
        {"a host's clear of a held pause", held, Change(CtrlPause, CtrlNone), CtrlPause, false, held, CtrlPause},
        {"a host's clear while coming to rest", At(Stage::Pausing), Change(CtrlPause, CtrlNone), CtrlPause, false,
         At(Stage::Pausing), CtrlPause},
        {"a host's clear during the resume", At(Stage::Resuming, Wait::Controller, kStill), Change(CtrlPause, CtrlNone),
         CtrlPause, false, At(Stage::Resuming, Wait::Controller, kStill), CtrlPause},
        {"a host's clear at the code's hold", At(Stage::Held, Wait::None, kGiven), Change(CtrlPause, CtrlNone),
         CtrlPause, false, At(Stage::Held, Wait::None, kGiven), CtrlPause},

        // The Pause from behind another window holds, and never resumes.
        {"Hold while running", At(Stage::Running), On(Event::Hold), CtrlNone, true, At(Stage::Pausing), CtrlPauseBegin},
        {"Hold as the planner is about to go on", At(Stage::Running), On(Event::Hold), CtrlPauseEnd, true,
         At(Stage::Pausing), CtrlPauseEnd},
        {"Hold while coming to rest", At(Stage::Pausing), On(Event::Hold), CtrlPause, false, At(Stage::Pausing),
         CtrlPause},
        {"Hold before the planner went on", At(Stage::Pausing), On(Event::Hold), CtrlPauseEnd, false,
         At(Stage::Pausing), CtrlPauseEnd},
        {"Hold while held", held, On(Event::Hold), CtrlPause, false, held, CtrlPause},
        {"Hold takes a resume on its way back", At(Stage::Resuming, Wait::Input, kStill), On(Event::Hold), CtrlPause,
         true, held, CtrlPause},

        // A soft stop withdrawn (a host's eng_SetCtrlStopSoftNone).
        {"a stop while running remembers it ran", At(Stage::Running), Change(CtrlNone, CtrlStopSoftBegin), CtrlNone,
         true, At(Stage::Stopping, Wait::None, {false, false, Code::None, true}), CtrlStopSoftBegin},
        {"a stop withdrawn before the planner took it: the job runs on",
         At(Stage::Stopping, Wait::Tap, {false, false, Code::None, true}), Change(CtrlStopSoftBegin, CtrlNone),
         CtrlStopSoftBegin, true, At(Stage::Running), CtrlNone},
        {"a stop that came at a pause is not withdrawn", At(Stage::Stopping, Wait::None, kStill),
         Change(CtrlStopSoftBegin, CtrlNone), CtrlStopSoftBegin, false, At(Stage::Stopping, Wait::None, kStill),
         CtrlStopSoftBegin},
        {"a stop the planner took, released: stopping until the job ends", At(Stage::Stopping),
         Change(CtrlStopSoft, CtrlNone), CtrlStopSoft, true, At(Stage::Stopping), CtrlNone},
        {"a jog's stop withdrawn", At(Stage::None), Change(CtrlStopSoftBegin, CtrlNone), CtrlStopSoftBegin, true,
         At(Stage::None), CtrlNone},

        // Code or a jog given at a program's stop.
        {"code claims a program's stop", At(Stage::Held, Wait::None, kAtStop), On(Event::Take), CtrlPause, true,
         At(Stage::Held, Wait::None, kClaimed), CtrlPause},
        {"no second claim", At(Stage::Held, Wait::None, kClaimed), On(Event::Take), CtrlPause, false,
         At(Stage::Held, Wait::None, kClaimed), CtrlPause},
        {"no claim between two lines", held, On(Event::Take), CtrlPause, false, held, CtrlPause},
        {"Pause while the code goes in: refused", At(Stage::Held, Wait::None, kClaimed), On(Event::Pause), CtrlPause,
         false, At(Stage::Held, Wait::None, kClaimed), CtrlPause},
        {"resume while the code goes in: refused", At(Stage::Held, Wait::None, kClaimed), On(Event::Resume), CtrlPause,
         false, At(Stage::Held, Wait::None, kClaimed), CtrlPause},
        {"the claimed code goes in: the program leaves its stop", At(Stage::Held, Wait::None, kClaimed),
         On(Event::Given), CtrlPause, true, At(Stage::Running, Wait::None, kGiven), CtrlPauseEnd},
        {"Pause in the code's motion", At(Stage::Running, Wait::None, kGiven), On(Event::Pause), CtrlNone, true,
         At(Stage::Pausing, Wait::None, kGiven), CtrlPauseBegin},
        {"the code's motion at rest", At(Stage::Pausing, Wait::None, kGiven), On(Event::AtRest), CtrlPause, true,
         At(Stage::Held, Wait::None, kGiven), CtrlPause},
        {"Pause at the code's hold: the code's resume", At(Stage::Held, Wait::None, kGiven), On(Event::Pause),
         CtrlPause, true, At(Stage::Resuming, Wait::TakeUp, kGiven), CtrlPause},
        {"the code's resume done: the program's state still stands", At(Stage::Resuming, Wait::Controller, kGiven),
         On(Event::ResumeDone), CtrlPause, true, At(Stage::Running, Wait::None, kGiven), CtrlPauseEnd},
        {"a host's go on in the code: the program's state still stands", At(Stage::Held, Wait::None, kGiven),
         Change(CtrlPause, CtrlPauseEnd), CtrlPause, true, At(Stage::Running, Wait::None, kGiven), CtrlPauseEnd},
        {"the code's end sent: the program comes to its stop", At(Stage::Running, Wait::None, kGiven),
         CodeEndSent(), CtrlNone, true, At(Stage::Running, Wait::None, kGivenEnded), CtrlNone},
        {"the code's end at rest: the program stands at its stop", At(Stage::Pausing, Wait::None, kGivenEnded),
         On(Event::AtRest), CtrlPause, true, At(Stage::Held, Wait::None, kAtStop), CtrlPause},
        {"a resume asked as the code came to its end ends with it", At(Stage::Resuming, Wait::Rest, kGivenEnded),
         On(Event::AtRest), CtrlPause, true, At(Stage::Held, Wait::None, kAtStop), CtrlPause},
        {"the code's end sent while held: the program stands at its stop", At(Stage::Held, Wait::None, kGiven),
         CodeEndSent(), CtrlPause, true, At(Stage::Held, Wait::None, kAtStop), CtrlPause},
        // A stop of the code's own (its M0 or M1, a single step's stop
        // between its lines) holds the code: the program stays off its stop,
        // and the code's resume lets the code go on.
        {"the code's own stop sent: the code still runs", At(Stage::Running, Wait::None, kGiven),
         On(Event::StopSent), CtrlNone, true, At(Stage::Running, Wait::None, kGiven), CtrlNone},
        // A host's go on as the code goes in: the claim stands, and the code
        // goes in as the operator's; a stop first, and nothing of it runs.
        {"a host's go on while the code goes in: the claim stands", At(Stage::Held, Wait::None, kClaimed),
         Change(CtrlPause, CtrlPauseEnd), CtrlPause, true, At(Stage::Running, Wait::None, kClaimed), CtrlPauseEnd},
        {"the claimed code goes in after a host's go on", At(Stage::Running, Wait::None, kClaimed), On(Event::Given),
         CtrlPauseEnd, true, At(Stage::Running, Wait::None, kGiven), CtrlPauseEnd},
        {"the claimed code goes in after a host's go on and a Pause", At(Stage::Pausing, Wait::None, kClaimed),
         On(Event::Given), CtrlPauseEnd, true, At(Stage::Pausing, Wait::None, kGiven), CtrlPauseEnd},
        {"no code goes in once a stop came", At(Stage::Stopping, Wait::None, kClaimed), On(Event::Given),
         CtrlStopSoftBegin, false, At(Stage::Stopping, Wait::None, kClaimed), CtrlStopSoftBegin},
        {"a stop sent frees a claim", At(Stage::Held, Wait::None, kClaimed), On(Event::StopSent), CtrlPause, true,
         At(Stage::Held, Wait::None, kAtStop), CtrlPause},
        {"the program left its stop without the claimed code", At(Stage::Running, Wait::None, kClaimed),
         On(Event::LeftStop), CtrlNone, true, At(Stage::Running), CtrlNone},
    };
    for (const Row& r : rows)
    {
        // Adds the row's description to every failure below, since the expectations themselves do
        // not say which row they belong to.
        SCOPED_TRACE(r.what);
        // Takes its start from the row and not from the previous outcome, so the order of the rows
        // does not matter and one failure does not spread to the next.
        const PauseState::Outcome out = PauseState::Next(r.from, r.in, r.ctrl);
        EXPECT_EQ(out.accepted, r.accepted);
        EXPECT_EQ(Describe(out.next), Describe(r.then));
        // Checked for refused rows too: a refusal must also leave the control value alone.
        EXPECT_EQ(out.ctrl, r.ctrlThen);
    }
}

// Each change of the control value a setter can make is one event.
TEST(PauseStateNext, EachChangeOfTheControlValueHasItsEvent)
{
    using namespace MotionCmd;
    struct Row
    {
        int from, to;
        Event event;
    };
    // The start value matters as much as the target. Going to 0 is PauseWithdrawn from 1,
    // PauseCleared from 2, WentOn from 3, StopWithdrawn from 6 and StopCleared from 7, 8 or 9. The
    // split between 1 and 2, and between 6 and 7, lets the state machine treat a request the
    // planner has not yet taken differently from one it has.
    const Row rows[] = {
        {CtrlNone, CtrlPauseBegin, Event::PauseAsked},      {CtrlNone, CtrlPause, Event::PauseTaken},
        {CtrlPauseBegin, CtrlPause, Event::PauseTaken},     {CtrlPauseBegin, CtrlNone, Event::PauseWithdrawn},
        {CtrlPause, CtrlNone, Event::PauseCleared},         {CtrlPause, CtrlPauseEnd, Event::GoOn},
        {CtrlPauseEnd, CtrlNone, Event::WentOn},            {CtrlPauseEnd, CtrlPauseBegin, Event::WentOn},
        {CtrlNone, CtrlStopSoftBegin, Event::Stop},         {CtrlPause, CtrlStopSoft, Event::Stop},
        {CtrlStopSoftBegin, CtrlStopSoft, Event::Stop},     {CtrlStopSoft, CtrlStopHardBegin, Event::Stop},
        {CtrlStopHardBegin, CtrlStopHard, Event::Stop},     {CtrlStopSoftBegin, CtrlNone, Event::StopWithdrawn},
        {CtrlStopSoft, CtrlNone, Event::StopCleared},       {CtrlStopHard, CtrlNone, Event::StopCleared},
        {CtrlStopHardBegin, CtrlNone, Event::StopCleared},
    };
    for (const Row& r : rows) {
        const PauseState::Input in = PauseState::CtrlEvent(r.from, r.to);
        // The cast makes a mismatch print as two numbers; the streamed pair of values then
        // identifies the row.
        EXPECT_EQ(static_cast<int>(in.event), static_cast<int>(r.event)) << r.from << " -> " << r.to;
        // The event does not determine the target: WentOn can end at 0 or at 1, and Stop at 6, 7,
        // 8 or 9, so the input has to carry the value as well.
        EXPECT_EQ(in.to, r.to);
        // Without a program the value changes and the state does not.
        const PauseState::Outcome out = PauseState::Next(PauseState(), in, r.from);
        // This includes 2 to 0, which the table above expects to be refused while a program is
        // pausing, held or resuming. With no program there is no resume that could be lost, so the
        // change goes through.
        EXPECT_TRUE(out.accepted) << r.from << " -> " << r.to;
        EXPECT_EQ(out.ctrl, r.to);
        // Compares with operator== instead of Describe, against a default state.
        EXPECT_EQ(out.next, PauseState());
    }
}

// The switches are the operator's while the program is held, and while code
// or a jog given at its stop runs and comes to rest; the job's in every
// other stage.
TEST(PauseStateNext, WhoseTheSwitchesAre)
{
    // No program means no job that could own the switches.
    EXPECT_FALSE(At(Stage::None).OwnsSwitches());
    EXPECT_TRUE(At(Stage::Running).OwnsSwitches());
    EXPECT_FALSE(At(Stage::Running, Wait::None, kGiven).OwnsSwitches());
    EXPECT_TRUE(At(Stage::Pausing).OwnsSwitches());
    // Same stage as the line before, opposite answer: it is the given code that is coming to rest
    // here, not the program.
    EXPECT_FALSE(At(Stage::Pausing, Wait::None, kGiven).OwnsSwitches());
    EXPECT_FALSE(At(Stage::Held, Wait::None, kStill).OwnsSwitches());
    // A resume asked for before the program came to rest never passed through Held, so the
    // switches have not left the job.
    EXPECT_TRUE(At(Stage::Resuming, Wait::Rest).OwnsSwitches());
    EXPECT_TRUE(At(Stage::Stopping).OwnsSwitches());
    // What code given at the stop switches is never the program's.
    EXPECT_FALSE(At(Stage::Running, Wait::None, kGiven).JobFollows());
    EXPECT_TRUE(At(Stage::Running).JobFollows());
    // The planner's go on lands at a pause only when one came meanwhile.
    EXPECT_EQ(PauseState::AfterPauseEnd(At(Stage::Pausing)), MotionCmd::CtrlPauseBegin);
    // Together with the check before it, this explains the two WentOn rows of the previous test:
    // leaving 3 ends at 1 if a pause was recorded in the meantime, and at 0 otherwise. That is how
    // a Pause accepted at 3 still reaches the planner.
    EXPECT_EQ(PauseState::AfterPauseEnd(At(Stage::Running)), MotionCmd::CtrlNone);
}

TEST(PauseStateNext, PackKeepsEveryField)
{
    // Every field of Data gets a value other than its default, so one that Pack or Unpack dropped
    // would come back different. The combination is chosen for that and is not taken from a row
    // above.
    const PauseState s = At(Stage::Resuming, Wait::Dialog, {true, true, Code::Given, true});
    const PauseState back = PauseState::Unpack(s.Pack());
    EXPECT_EQ(Describe(back), Describe(s));
}
