// The exported ring and control functions: nothing without an engine, one
// forwarded call each with one.

#include "MotionTestSupport.h"
#include "RingExportChecks.h"
#include "motion/PlannerApi.h"

using namespace MotionTest;

namespace
{
// Drives the eng_ functions against the one global engine: first while gMotionEngine is null, then
// after MakeEngine() has set it. The ring test fills the engine's ring directly and reads it back
// through the exports, so both sides must see the same slots and indices. The control test walks
// one engine through pause, soft stop, hard stop and abort in order, each step relying on the
// state the last one left. The record layout test needs no engine and so does without the fixture.
class ApiTest : public MotionTestBase
{
};
} // namespace

TEST_F(ApiTest, WithoutAnEngineEverythingIsZero)
{
    // Stops the test here if an engine is left over, since the calls below would then change its
    // state.
    ASSERT_EQ(nullptr, gMotionEngine);
    ExpectRingExportsNeutral();
    eng_SetCtrlAbort(122);
    EXPECT_EQ(0, eng_GetCtrl());
    EXPECT_EQ(0u, eng_GetCtrlAbort());
    EXPECT_FALSE(eng_SetCtrlPauseBegin());
    EXPECT_FALSE(eng_SetCtrlStopHard());
    EXPECT_FALSE(eng_SetCtrlStopHardNone());
}

TEST_F(ApiTest, TheRingThroughTheExports)
{
    // Set before MakeEngine(), because the ring takes its capacity when the engine is built.
    gSettings.motionEngineBuffer = 40;
    MotionCmdBuffer& ring = MakeEngine();
    for (const MotionCmd::Data& r : Trace("G4 P1\nG4 P2\nG4 P3\nM2\n"))
        ring.Write(&r);
    EXPECT_EQ(40, eng_GetBufferSize());
    EXPECT_EQ(5, eng_GetBufferFull());
    // One slot always stays empty, so 40 slots with 5 records (Begin, three dwells, End) leave 34.
    EXPECT_EQ(34, eng_GetBufferFree());
    EXPECT_EQ(5, eng_GetBufferUnread());
    EXPECT_EQ(5, eng_GetWriteIdx());
    MotionCmd::Data* begin = eng_Read();
    ASSERT_NE(nullptr, begin);
    EXPECT_EQ(MotionCmd::Begin, begin->type);
    EXPECT_EQ(1, eng_GetReadIdx());
    EXPECT_EQ(ring.Peek(3), eng_Peek(3));
    EXPECT_EQ(nullptr, eng_Peek(40));
    eng_Read();
    eng_Read();
    // Three reads put the read index at 3; stepping back to 2 makes slot 2 unread again, so
    // Free(2) releases just slots 0 and 1.
    eng_SetReadIdx(2);
    EXPECT_EQ(2, eng_GetReadIdx());
    eng_Free(2);
    EXPECT_EQ(2, eng_GetFreeIdx());
    eng_FreeUnread();
    EXPECT_EQ(0, eng_GetBufferUnread());
    // Dropping the unread slots 2 to 4 pulls the write index back from 5 to the read index.
    EXPECT_EQ(2, eng_GetWriteIdx());
}

TEST_F(ApiTest, ControlsThroughTheExports)
{
    MakeEngine();
    EXPECT_TRUE(eng_SetCtrlPauseBegin());
    EXPECT_EQ(MotionCmd::CtrlPauseBegin, eng_GetCtrl());
    EXPECT_TRUE(eng_SetCtrlPause());
    EXPECT_TRUE(eng_SetCtrlPauseEnd());
    EXPECT_TRUE(eng_SetCtrlPauseNone());
    EXPECT_TRUE(eng_SetCtrlStopSoftBegin());
    EXPECT_TRUE(eng_SetCtrlStopSoft());
    // A pause is refused while the soft stop is in force.
    EXPECT_FALSE(eng_SetCtrlPause());
    EXPECT_TRUE(eng_SetCtrlStopSoftNone());
    EXPECT_TRUE(eng_SetCtrlStopHardBegin());
    EXPECT_TRUE(eng_SetCtrlStopHard());
    EXPECT_EQ(MotionCmd::CtrlStopHard, eng_GetCtrl());
    EXPECT_TRUE(eng_SetCtrlStopHardNone());
    EXPECT_EQ(MotionCmd::CtrlNone, eng_GetCtrl());
    eng_SetCtrlAbort(201);
    EXPECT_EQ(201u, eng_GetCtrlAbort());
    // A negative code keeps its bits: the top bit marks it.
    eng_SetCtrlAbort(static_cast<uint32_t>(-3));
    EXPECT_EQ(0x80000000u, eng_GetCtrlAbort() & 0x80000000u);
    EXPECT_EQ(-3, gMotionEngine->GetCtrlAbort());
}

// The lead-in and lead-out segments are 51 doubles in the declared order,
// in the place of the move's former blocks, and the backlash offsets follow
// them in the nine doubles before the sub-list head.
TEST(RecordFields, SegmentAndBacklashLayout)
{
    using MotionCmd::DataFields;
    using MotionCmd::MovePayload;
    static_assert(sizeof(BlendSegment) == 51 * sizeof(double), "51 doubles");
    static_assert(sizeof(BlendSegment) == sizeof(MotionSegment), "same block size");
    const size_t order[] = {offsetof(BlendSegment, end),       offsetof(BlendSegment, length),
                            offsetof(BlendSegment, arcRadius), offsetof(BlendSegment, arcCenter),
                            offsetof(BlendSegment, arcNormal), offsetof(BlendSegment, sweep),
                            offsetof(BlendSegment, angleFrom), offsetof(BlendSegment, angleTo),
                            offsetof(BlendSegment, dir)};
    // Each entry is the sum of the sizes before it: end takes 9 doubles, length 3, and dir starts
    // at 42 and fills the last 9 of 51.
    const size_t doubles[] = {0, 9, 12, 15, 24, 33, 36, 39, 42};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(doubles[i] * sizeof(double), order[i]) << i;
    EXPECT_EQ(offsetof(BlendSegment, length), offsetof(MotionSegment, lengths));
    EXPECT_EQ(offsetof(MovePayload, blendEnd), offsetof(MovePayload, blendStart) + sizeof(BlendSegment));
    // Both names cover the same bytes, so offsets written into a record that is no move would show
    // up in its nullBlock.
    EXPECT_EQ(offsetof(DataFields, backlash), offsetof(DataFields, nullBlock));

    // Only moves write the offsets: every other record still reads zeros.
    MotionCmd::Data spindle;
    spindle.type = MotionCmd::Spindle;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(0.0, spindle.GetDirStart()[i]);
}
