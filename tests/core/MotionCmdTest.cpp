/*
 * Tests the motion command record: a header, a payload area shared by all command types, and a
 * tail with a block of zeros and a linked list of sub-records called DataEx entries. The record's
 * type decides which payload is valid, so IsSpeedZero and the getters must look at it before they
 * read. A record owns its entries, and they own theirs in turn; copying drops the list, moving
 * hands it over and destruction frees it at every depth. Several ownership tests pass their checks
 * quietly and rely on a leak or address checker to expose a double free or a leak.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "core/MotionCmd.h"

using MotionCmd::Data;

namespace
{
// A record of the given type whose DataEx entries have entries of their own.
Data* NewNestedRecord(int type, int entries, int subEntries)
{
    // The caller owns the record and must delete it, while the entries belong to the record. The
    // line numbers encode the place: entry i has 100 + i and its sub-entry j has 1000 * (i + 1) +
    // j, so sub-entry 1 of entry 2 is 3001.
    Data* rec = new Data();
    rec->type = type;
    for (int i = 0; i < entries; ++i) {
        Data* e = rec->DataExAdd();
        e->type = MotionCmd::MoveLine;
        e->lineIndex = 100 + i;
        for (int j = 0; j < subEntries; ++j)
            e->DataExAdd()->lineIndex = 1000 * (i + 1) + j;
    }
    return rec;
}

// Restores the optional-pause source after each test that changes it.
class PauseSourceGuard
{
public:
    // Runs even when an ASSERT leaves the test early, so a source set by one test cannot affect
    // the next.
    ~PauseSourceGuard() { MotionCmd::SetPauseOptionalEnabledSource(nullptr); }
};

// The source is registered as a plain function without a context argument, so the value it reports
// has to live outside the test.
bool gOptionalPausesOn = true;
bool ReadOptionalPauses() { return gOptionalPausesOn; }

bool AllZero(const double* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != 0.0)
            return false;
    return true;
}
} // namespace

TEST(MotionCmd, TypeNames)
{
    const char* names[] = {
        "Begin", "End", "MoveTraverse", "MoveLine", "MoveArc", "Jog", "Probe", "Delay", "SetPosition",
        "Pause", "Spindle", "SpindleCmd", "CoolantMist", "CoolantFlood", "Output", "OutputPWM", "ExtOut",
        "TXOut", "I2C", "Input", "ExtIn", "Aux", "THC", "WaitInput", "MotionMode", "Synchronize", "Comment",
    };
    // Type numbers start at 1, hence t - 1. The name list must follow the numbering, with a new
    // type changing both the list and the bound.
    for (int t = 1; t <= 27; ++t)
        EXPECT_STREQ(MotionCmd::Typ2Str(t), names[t - 1]) << t;
    for (int t : {0, -1, 28, 1000})
        EXPECT_STREQ(MotionCmd::Typ2Str(t), "Unknown") << t;
    // The enumerators can be reached with or without the enum's name, and both spellings are used
    // here.
    EXPECT_EQ(MotionCmd::Type::Comment, 27);
    EXPECT_EQ(MotionCmd::Ctrl::CtrlStopHard, 9);
    EXPECT_EQ(MotionCmd::CtrlStopSoftBegin, 6);
}

TEST(MotionCmd, FreshRecord)
{
    Data rec;
    EXPECT_EQ(rec.type, 0);
    // The two indices start at -1, so filling a record with zeros is not enough to make it a fresh
    // one.
    EXPECT_EQ(rec.lineIndex, -1);
    EXPECT_EQ(rec.auxIndex, -1);
    EXPECT_EQ(rec.probing, 0);
    EXPECT_EQ(rec.DataExCount(), 0);
    EXPECT_EQ(rec.dataExHead, nullptr);
    EXPECT_EQ(rec.DataEx(0), nullptr);
    EXPECT_STREQ(MotionCmd::Typ2Str(rec.type), "Unknown");
    EXPECT_TRUE(AllZero(rec.nullBlock, 9));
    EXPECT_EQ(rec.move.speed, 0.0);
    EXPECT_TRUE(rec.move.blendEnd.dir.IsZero());
    EXPECT_EQ(rec.comment.text[0], '\0');
}

TEST(MotionCmd, InitializeResetsEveryField)
{
    Data rec;
    rec.type = MotionCmd::MoveArc;
    rec.lineIndex = 7;
    rec.auxIndex = 3;
    rec.probing = 1;
    // Sets fields near the end of the move payload as well, so a reset that covered just the
    // header or the first payload fields would be noticed.
    rec.move.blendEnd.arcNormal.SetOne();
    rec.move.angleEnd = 2;
    rec.Initialize();
    Data fresh;
    // Compares raw bytes, padding included. Initialize must therefore leave the same memory image
    // as construction, not merely equal field values.
    EXPECT_EQ(std::memcmp(static_cast<const void*>(&rec), static_cast<const void*>(&fresh), sizeof(Data)), 0);
}

// Outside planners read records through the exported C interface, so the
// fields must lie in the declared order: header, shared payload, tail.
TEST(MotionCmd, FieldLayout)
{
    using MotionCmd::DataFields;
    using MotionCmd::MovePayload;
    static_assert(std::is_standard_layout<Data>::value, "readable from C");
    // Plain bytes can be copied, but such a copy would duplicate dataExHead too. The copy and move
    // operations of Data have to deal with the list themselves.
    static_assert(std::is_trivially_copyable<DataFields>::value, "plain fields");
    static_assert(sizeof(Data) == sizeof(DataFields), "Data adds no fields");
    // Five positions and six doubles with nothing else, so the block has no padding.
    static_assert(sizeof(MotionSegment) == 5 * sizeof(Position9) + 6 * sizeof(double), "segment block");

    EXPECT_EQ(offsetof(DataFields, type), 0u);
    EXPECT_EQ(offsetof(DataFields, lineIndex), 4u);
    EXPECT_EQ(offsetof(DataFields, auxIndex), 8u);
    EXPECT_EQ(offsetof(DataFields, probing), 12u);
    // Every payload starts right after the header.
    const size_t payload = offsetof(DataFields, move);
    // Four header fields of four bytes end at 16, which is a multiple of 8, so payloads that begin
    // with a double need no gap.
    EXPECT_EQ(payload, 16u);
    // All payloads begin at the same offset and thus share storage: writing one overwrites the
    // others, and reading the wrong one for the type yields unrelated bytes.
    for (size_t off : {offsetof(DataFields, begin), offsetof(DataFields, probe), offsetof(DataFields, delay),
                       offsetof(DataFields, setPosition), offsetof(DataFields, pause), offsetof(DataFields, spindle),
                       offsetof(DataFields, spindleCmd), offsetof(DataFields, coolant), offsetof(DataFields, output),
                       offsetof(DataFields, outputPWM), offsetof(DataFields, extOut), offsetof(DataFields, txOut),
                       offsetof(DataFields, i2c), offsetof(DataFields, input), offsetof(DataFields, extIn),
                       offsetof(DataFields, aux), offsetof(DataFields, thc), offsetof(DataFields, waitInput),
                       offsetof(DataFields, motionMode), offsetof(DataFields, comment)})
        EXPECT_EQ(off, payload);

    // The move payload in its declared order.
    const size_t moveOrder[] = {
        offsetof(MovePayload, speed),          offsetof(MovePayload, feedMode),
        offsetof(MovePayload, feedValue),      offsetof(MovePayload, speedZero),
        offsetof(MovePayload, probe),          offsetof(MovePayload, ignoreLimits),
        offsetof(MovePayload, velocityEnd),    offsetof(MovePayload, velocityMax),
        offsetof(MovePayload, accelerationMax), offsetof(MovePayload, decelerationMax),
        offsetof(MovePayload, regionBounds),
        offsetof(MovePayload, positionStart),  offsetof(MovePayload, position),
        offsetof(MovePayload, segment),        offsetof(MovePayload, plane),
        offsetof(MovePayload, radius),         offsetof(MovePayload, arcLength),
        offsetof(MovePayload, helix),          offsetof(MovePayload, center),
        offsetof(MovePayload, normal),         offsetof(MovePayload, angle),
        offsetof(MovePayload, angleStart),     offsetof(MovePayload, angleEnd),
        offsetof(MovePayload, blendStart),     offsetof(MovePayload, blendEnd),
    };
    // Offsets must rise strictly, so swapping two fields or letting them overlap fails here.
    for (size_t i = 1; i < sizeof(moveOrder) / sizeof(moveOrder[0]); ++i)
        EXPECT_LT(moveOrder[i - 1], moveOrder[i]) << i;
    // Velocities, accelerations and decelerations are checked by distance: the gap of seven
    // doubles proves the size of the array, which rising offsets alone would not.
    EXPECT_EQ(offsetof(MovePayload, velocityMax) - offsetof(MovePayload, velocityEnd), 7 * sizeof(double));
    EXPECT_EQ(offsetof(MovePayload, regionBounds) - offsetof(MovePayload, decelerationMax), 7 * sizeof(double));
    EXPECT_EQ(offsetof(MovePayload, positionStart) - offsetof(MovePayload, regionBounds), 8 * sizeof(double));

    // Other payloads keep their order too (fields at their natural places).
    EXPECT_EQ(offsetof(MotionCmd::BeginPayload, controllerPosition), sizeof(Position9));
    EXPECT_EQ(offsetof(MotionCmd::ExtOutPayload, data), 12u);
    // The data area starts at 12 and holds 480 bytes, and one four-byte field follows it, which
    // puts replyLength at 496.
    EXPECT_EQ(offsetof(MotionCmd::ExtOutPayload, replyLength), 12u + 480u + 4u);
    EXPECT_EQ(offsetof(MotionCmd::CommentPayload, text), 4u);
    EXPECT_EQ(sizeof(MotionCmd::CommentPayload::text), 1024u);

    // The tail follows the largest payload.
    EXPECT_GE(offsetof(DataFields, nullBlock), payload + sizeof(MovePayload));
    // The null block holds nine doubles, one per axis, so a getter may return it in place of a
    // full position.
    EXPECT_EQ(offsetof(DataFields, dataExHead), offsetof(DataFields, nullBlock) + 9 * sizeof(double));
    EXPECT_GT(offsetof(DataFields, dataExCount), offsetof(DataFields, dataExHead));
}

// A copy must never share the DataEx list: destroying both would free the
// entries twice (AddressSanitizer reports that, and any leak).
TEST(MotionCmd, CopyGetsAnEmptyListAndBothDestroyCleanly)
{
    Data* original = NewNestedRecord(MotionCmd::MoveLine, 3, 2);
    original->lineIndex = 42;
    original->move.speed = 12.5;
    original->move.position.SetX(7);

    Data* copy = new Data(*original);
    EXPECT_EQ(copy->type, MotionCmd::MoveLine);
    EXPECT_EQ(copy->lineIndex, 42);
    EXPECT_EQ(copy->move.speed, 12.5);
    EXPECT_EQ(copy->move.position.x, 7);
    EXPECT_EQ(copy->DataExCount(), 0);
    EXPECT_EQ(copy->dataExHead, nullptr);
    ASSERT_EQ(original->DataExCount(), 3);
    EXPECT_EQ(original->DataEx(2)->DataEx(1)->lineIndex, 3001);

    // The copy goes first on purpose: if it shared the list, the reads from the original below
    // would touch freed memory.
    delete copy;
    // The original's entries are untouched by the copy's destruction.
    EXPECT_EQ(original->DataEx(1)->lineIndex, 101);
    EXPECT_EQ(original->DataEx(1)->DataExCount(), 2);
    delete original;
}

TEST(MotionCmd, CopyAssignmentReplacesTheTargetsOwnEntries)
{
    Data source;
    source.type = MotionCmd::Delay;
    source.delay.seconds = 1.5;
    // Gives the source an entry with an entry of its own, neither of which may turn up in the
    // target.
    source.DataExAdd()->DataExAdd();

    Data target;
    target.DataExAdd()->DataExAdd();
    target.DataExAdd();
    target = source;   // the target's old entries are freed, not leaked
    EXPECT_EQ(target.type, MotionCmd::Delay);
    EXPECT_EQ(target.delay.seconds, 1.5);
    EXPECT_EQ(target.DataExCount(), 0);
    EXPECT_EQ(source.DataExCount(), 1);

    Data& self = target;
    // Self-assignment must leave the payload intact, so the record may not be cleared before it is
    // read.
    target = self;
    EXPECT_EQ(target.delay.seconds, 1.5);

    // Assigning one of its own entries to a record: the entry is read before
    // the old list goes.
    Data parent;
    Data* entry = parent.DataExAdd();
    entry->type = MotionCmd::Comment;
    std::strcpy(entry->comment.text, "kept");
    entry->DataExAdd();
    // The entry is freed along with the old list, so the pointer is dead after this line and the
    // checks look at parent alone.
    parent = *entry;
    EXPECT_EQ(parent.type, MotionCmd::Comment);
    EXPECT_STREQ(parent.comment.text, "kept");
    EXPECT_EQ(parent.DataExCount(), 0);
}

TEST(MotionCmd, MoveHandsTheListOver)
{
    Data* original = NewNestedRecord(MotionCmd::MoveArc, 2, 1);
    Data moved(std::move(*original));
    EXPECT_EQ(moved.type, MotionCmd::MoveArc);
    EXPECT_EQ(moved.DataExCount(), 2);
    EXPECT_EQ(moved.DataEx(1)->DataEx(0)->lineIndex, 2000);
    // The emptied list is what makes the delete below harmless: the entries now belong to moved
    // and are freed once, by whoever holds them last.
    EXPECT_EQ(original->DataExCount(), 0);
    EXPECT_EQ(original->dataExHead, nullptr);
    delete original;

    Data target;
    // This entry must be freed by the move assignment, as the incoming list replaces it.
    target.DataExAdd();
    target = std::move(moved);
    EXPECT_EQ(target.DataExCount(), 2);
    EXPECT_EQ(moved.DataExCount(), 0);

    // Moving in one of its own entries keeps that entry's list.
    Data* entry = target.DataEx(0);
    // The entry sits in the list that is about to be freed. Its own list has to be detached first,
    // or line number 1000 checked below would be gone with it.
    target = std::move(*entry);
    EXPECT_EQ(target.type, MotionCmd::MoveLine);
    EXPECT_EQ(target.lineIndex, 100);
    ASSERT_EQ(target.DataExCount(), 1);
    EXPECT_EQ(target.DataEx(0)->lineIndex, 1000);
}

TEST(MotionCmd, DataExListOperations)
{
    Data rec;
    EXPECT_EQ(rec.DataEx(0), nullptr);
    rec.DataExRemoveLast();    // nothing happens on an empty list
    rec.DataExRemoveFirst();
    EXPECT_EQ(rec.DataExCount(), 0);

    rec.DataExAdd()->lineIndex = 1;
    // Removing the sole entry must also clear the head, or it would point to a freed record.
    rec.DataExRemoveLast();
    EXPECT_EQ(rec.DataExCount(), 0);
    EXPECT_EQ(rec.dataExHead, nullptr);

    for (int i = 1; i <= 4; ++i)
        rec.DataExAdd()->lineIndex = i;
    Data* extra = new Data();
    extra->lineIndex = 5;
    extra->DataExAdd();
    // Links the given record itself and takes ownership of it, together with the entry it already
    // has. The pointer comparison below would fail for a copy.
    rec.DataExAdd(&rec.dataExHead, extra);
    ASSERT_EQ(rec.DataExCount(), 5);
    EXPECT_EQ(rec.DataEx(4), extra);
    EXPECT_EQ(rec.DataEx(5), nullptr);
    EXPECT_EQ(rec.DataEx(-1), nullptr);

    rec.DataExRemoveFirst();
    rec.DataExRemoveLast();
    ASSERT_EQ(rec.DataExCount(), 3);
    // The list held 1 to 5. With both ends gone 2, 3 and 4 are left, so position i holds i + 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rec.DataEx(i)->lineIndex, i + 2);

    rec.DataExClear();
    EXPECT_EQ(rec.DataExCount(), 0);
    EXPECT_EQ(rec.DataEx(0), nullptr);
}

TEST(MotionCmd, DestroyingFreesEntriesOfEntries)
{
    // Three levels deep; the leak checker reports anything left behind.
    Data* rec = NewNestedRecord(MotionCmd::MoveLine, 4, 3);
    // Hangs two more levels under the last sub-entry of the last entry, so the branches have
    // unequal depth and freeing to a fixed depth would leak.
    rec->DataEx(3)->DataEx(2)->DataExAdd()->DataExAdd();
    delete rec;
}

TEST(MotionCmd, IsSpeedZeroByType)
{
    using namespace MotionCmd;
    struct Case {
        int type;
        bool zero;
    };
    // These records keep their zeroed payloads. That is why ExtOut and I2C count as not stopping
    // (no reply expected) and Pause as stopping (not optional); the checks after the loop cover
    // the payloads that change the answer.
    const Case cases[] = {
        {Begin, true},        {End, true},          {MoveTraverse, false}, {MoveLine, false},
        {MoveArc, false},     {Jog, true},          {Probe, true},         {Delay, true},
        {SetPosition, true},  {Pause, true},        {Spindle, false},      {SpindleCmd, false},
        {CoolantMist, false}, {CoolantFlood, false}, {Output, false},      {OutputPWM, false},
        {ExtOut, false},      {TXOut, false},       {I2C, false},          {Input, true},
        {ExtIn, true},        {Aux, true},          {THC, true},           {WaitInput, true},
        {MotionMode, true},   {Synchronize, true},  {Comment, false},      {0, false},
        {28, false},          {-3, false},
    };
    for (const Case& c : cases) {
        Data rec;
        rec.type = c.type;
        EXPECT_EQ(rec.IsSpeedZero(), c.zero) << Typ2Str(c.type) << " " << c.type;
    }

    Data line;
    line.type = MoveLine;
    // A move normally keeps its speed, but this flag forces the stop.
    line.move.speedZero = 1;
    EXPECT_TRUE(line.IsSpeedZero());

    // Only transfers that read back stop the motion.
    Data i2c;
    i2c.type = I2C;
    // Sending alone does not stop the motion; it takes a reply length above zero.
    i2c.i2c.length = 4;
    EXPECT_FALSE(i2c.IsSpeedZero());
    i2c.i2c.replyLength = 2;
    EXPECT_TRUE(i2c.IsSpeedZero());
    Data ext;
    ext.type = ExtOut;
    ext.extOut.replyLength = 1;
    EXPECT_TRUE(ext.IsSpeedZero());

    // Only the message dialog stops among the comments.
    for (int sub = 1; sub <= 11; ++sub) {
        Data comment;
        comment.type = Comment;
        comment.comment.subCommand = sub;
        EXPECT_EQ(comment.IsSpeedZero(), sub == CommentMsgDlg) << sub;
    }
}

TEST(MotionCmd, OptionalPauseFollowsTheSetting)
{
    // Declared before the source is changed, so the default returns however the test ends.
    PauseSourceGuard guard;
    Data pause;
    pause.type = MotionCmd::Pause;
    pause.pause.optional = 1;
    Data plain;
    plain.type = MotionCmd::Pause;

    // Unwired: the setting's default, optional pauses enabled.
    MotionCmd::SetPauseOptionalEnabledSource(nullptr);
    EXPECT_TRUE(MotionCmd::PauseOptionalEnabled());
    EXPECT_TRUE(pause.IsSpeedZero());

    MotionCmd::SetPauseOptionalEnabledSource(&ReadOptionalPauses);
    // The source is asked at each query, so a change takes effect without registering it again.
    gOptionalPausesOn = false;
    EXPECT_FALSE(pause.IsSpeedZero());
    EXPECT_TRUE(plain.IsSpeedZero());   // a plain pause always stops
    gOptionalPausesOn = true;
    EXPECT_TRUE(pause.IsSpeedZero());
}

TEST(MotionCmd, GettersOfNonMovesPointAtTheNullBlock)
{
    Data spindle;
    spindle.type = MotionCmd::Spindle;
    spindle.spindle.direction = -1;
    // These fields occupy the same bytes as the move payload. A getter that skipped the type check
    // would return spindle data as a speed or a direction.
    spindle.spindle.rpm = 12000;
    spindle.spindle.direct = 1;

    // The result is a valid pointer to nine zeros instead of null, so callers can read it without
    // a check. It is not const, and a write through it would alter what the other getters return
    // for this record.
    EXPECT_EQ(spindle.GetDirStart(), spindle.nullBlock);
    EXPECT_TRUE(AllZero(spindle.GetDirStart(), 9));
    for (double* p : {spindle.GetVelocityEnd(), spindle.GetVelocityMax(), spindle.GetAccelerationMax(),
                      spindle.GetAngleToNext(), spindle.GetDirEnd(), spindle.GetRatio(), spindle.GetCenter(),
                      spindle.GetPosition()})
        EXPECT_EQ(p, spindle.nullBlock);
    EXPECT_EQ(spindle.GetSpeed(), 0.0);
    EXPECT_EQ(spindle.GetRadius(), 0.0);
    EXPECT_EQ(spindle.GetAngle(), 0.0);
    EXPECT_EQ(spindle.GetAngleStart(), 0.0);
    EXPECT_EQ(spindle.GetAngleEnd(), 0.0);
    EXPECT_EQ(spindle.GetPlane(), 0);
    EXPECT_EQ(spindle.GetLengthMax(), 0.0);
    EXPECT_EQ(spindle.GetLengthMin(), 0.0);
    EXPECT_EQ(spindle.spindle.rpm, 12000);   // untouched by the getters

    // The const version must lead to the same block inside the record, not to a separate one.
    const Data& constSpindle = spindle;
    EXPECT_EQ(constSpindle.GetRatio(), spindle.nullBlock);

    // Begin answers its start position; other types the null block.
    Data begin;
    begin.type = MotionCmd::Begin;
    begin.begin.position.SetX(3);
    // axis views the position as an array, so element 0 is the X value set above.
    EXPECT_EQ(begin.GetPosition(), begin.begin.position.axis);
    EXPECT_EQ(begin.GetPosition()[0], 3);
    EXPECT_EQ(begin.GetDirStart(), begin.nullBlock);
}

TEST(MotionCmd, GettersOfMovesReachTheirFields)
{
    // The getters treat the three move types alike: radius, angles and centre are returned for
    // straight moves too, and negative planes and angles keep their sign.
    for (int type : {MotionCmd::MoveTraverse, MotionCmd::MoveLine, MotionCmd::MoveArc}) {
        Data rec;
        rec.type = type;
        rec.move.speed = 20;
        rec.move.plane = -2;
        rec.move.radius = 5;
        rec.move.angle = -1;
        rec.move.angleStart = 0.5;
        rec.move.angleEnd = -0.5;
        rec.move.center = Vector3(1, 2, 3);
        rec.move.position.SetW(9);
        EXPECT_EQ(rec.GetSpeed(), 20);
        EXPECT_EQ(rec.GetPlane(), -2);
        EXPECT_EQ(rec.GetRadius(), 5);
        EXPECT_EQ(rec.GetAngle(), -1);
        EXPECT_EQ(rec.GetAngleStart(), 0.5);
        EXPECT_EQ(rec.GetAngleEnd(), -0.5);
        // Compares addresses, which shows that the getter returns the record's own array and that
        // writes through the pointer reach the move.
        EXPECT_EQ(rec.GetVelocityEnd(), rec.move.velocityEnd);
        EXPECT_EQ(rec.GetVelocityMax(), rec.move.velocityMax);
        EXPECT_EQ(rec.GetAccelerationMax(), rec.move.accelerationMax);
        EXPECT_EQ(rec.GetAngleToNext(), rec.move.segment.angleToNext);
        EXPECT_EQ(rec.GetDirStart(), rec.move.segment.dirStart.axis);
        EXPECT_EQ(rec.GetDirEnd(), rec.move.segment.dirEnd.axis);
        EXPECT_EQ(rec.GetRatio(), rec.move.segment.ratio.axis);
        EXPECT_EQ(rec.GetCenter()[2], 3);
        // SetW writes the ninth axis, which is index 8 in the array.
        EXPECT_EQ(rec.GetPosition()[8], 9);
    }
}

TEST(MotionCmd, LengthMaxAndMinSumTheSegmentAndBothBlends)
{
    Data line;
    line.type = MotionCmd::MoveLine;
    line.move.segment.lengths[0] = 10;
    line.move.blendStart.length[0] = 1;
    line.move.blendEnd.length[0] = 2;
    line.move.segment.lengths[1] = 4;      // ABC
    line.move.blendEnd.length[2] = 0.5;   // UVW
    // Lengths are added per axis group over the segment and both blends: 10 + 1 + 2 = 13 for the
    // first, 4 for ABC and 0.5 for UVW. The largest and the smallest sum are returned.
    EXPECT_EQ(line.GetLengthMax(), 13);
    EXPECT_EQ(line.GetLengthMin(), 0.5);
    // ABC now adds up to 4 + 20 = 24 and overtakes the first group, so the maximum is not tied to
    // one fixed group.
    line.move.blendStart.length[1] = 20;
    EXPECT_EQ(line.GetLengthMax(), 24);
}
