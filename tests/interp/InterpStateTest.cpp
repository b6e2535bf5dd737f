/*
 * Checks the data an interpreter run rests on: the O-word table, the program state with its
 * frames, and the machine tables. The table is tested for the order of its entries, since each
 * successful look-up or addition moves an entry to the front, and is then compared with a simple
 * model over many random calls. The state tests fill fields with odd values and check what a full
 * or a partial Reset leaves. The last tests cover copying the tables and taking the active offsets
 * from them.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "interp/InterpState.h"
#include "settings/SettingsStruct.h"

using namespace Interpreter;
namespace fs = std::filesystem;

namespace {

using StateTestSupport::FixturePath;

// Walks the chain from First over next, so the joined names show the order, with the front entry
// leftmost.
std::string Names(const OWordTableCls& table)
{
    std::string out;
    for (OWordCls* e = table.First(); e != nullptr; e = e->next) {
        if (!out.empty())
            out += ",";
        out += e->name.Text();
    }
    return out;
}

// Sets the settings the modal defaults read, and restores them afterwards.
struct SettingsGuard {
    // Member initialisers run before the constructor body, so this copy holds the settings as they
    // were before the changes below.
    SettingsStruct saved = gSettings;
    SettingsGuard()
    {
        gSettings.units = 0;
        gSettings.speedFeed = 750;
        gSettings.speedSpindle = 12000;
        // The three tolerances differ so that a test can tell which one was used: the full reset
        // is expected to give 2.5, the entry at index 1.
        gSettings.motionBlendTolerance[0] = 0.5;
        gSettings.motionBlendTolerance[1] = 2.5;
        gSettings.motionBlendTolerance[2] = 1.0;
        gSettings.motionCAMTolerance = 0.01;
    }
    ~SettingsGuard() { gSettings = saved; }
};

}  // namespace

TEST(OWordTable, FindMovesToTheFrontAndKeepsTheOthersInOrder)
{
    OWordTableCls table;
    table.AddOWord("a", 1, OWordCls::kSub, -1);
    table.AddOWord("b", 2, OWordCls::kSub, -1);
    table.AddOWord("c", 3, OWordCls::kLabel, -1);
    // New entries go to the front, so the order is the reverse of the additions.
    EXPECT_EQ(Names(table), "c,b,a");
    OWordCls* a = table.FindOWord("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Names(table), "a,c,b");
    // Finding the entry that is already in front must leave the chain as it is.
    EXPECT_EQ(table.FindOWord("a"), a);
    EXPECT_EQ(Names(table), "a,c,b");
    EXPECT_EQ(table.FindOWord("missing"), nullptr);
    EXPECT_EQ(table.FindOWord("A"), nullptr);  // O-word names keep their case
    EXPECT_EQ(Names(table), "a,c,b");
}

TEST(OWordTable, AddReusesAnEntryAndKeepsItsText)
{
    OWordTableCls table;
    OWordCls* e = table.AddOWord("sub1", 4, OWordCls::kSub, -1);
    EXPECT_EQ(e->text, nullptr) << "a definition in the program holds no text of its own";
    const char text[] = "G0 X1\nG1 X2\n";
    e->text = std::make_unique<LineListCls>();
    ASSERT_GT(e->text->LoadFromMemory(text, static_cast<int>(sizeof(text) - 1)), 0);
    ASSERT_EQ(e->text->BuildIndex(), 2);
    // From here the fields get values a new entry would not have, so the checks below show which
    // of them AddOWord resets.
    e->external = true;
    e->count = 7;
    e->flag1 = true;
    e->loopState[3] = 9;
    // Puts another entry in front, so that adding sub1 again has to move it there.
    table.AddOWord("other", 0, OWordCls::kLabel, 2);
    // The name exists, so the same entry comes back with a new line, kind and level. Its counters,
    // flags and loop state start afresh, but the loaded text stays and pointers to the entry
    // remain valid.
    OWordCls* again = table.AddOWord("sub1", 10, OWordCls::kMacroFrame, 3);
    EXPECT_EQ(again, e);
    EXPECT_EQ(table.First(), e);
    EXPECT_EQ(e->line, 10);
    EXPECT_EQ(e->kind, OWordCls::kMacroFrame);
    EXPECT_EQ(e->Level(), 3);
    EXPECT_FALSE(e->external);
    EXPECT_EQ(e->count, 0);
    EXPECT_FALSE(e->flag1);
    EXPECT_EQ(e->loopState[3], 0);
    ASSERT_NE(e->text, nullptr);
    EXPECT_EQ(e->text->GetLineCount(), 2);
    EXPECT_EQ(table.Count(), 2);
}

TEST(OWordTable, LongNamesAndRemoval)
{
    OWordTableCls table;
    const std::string longName(600, 'q');
    // The name is cut to kOWordNameLen when it is stored. The second addition must cut it in the
    // same way, or the long name would miss its own entry and get another one.
    OWordCls* e = table.AddOWord(longName.c_str(), 0, OWordCls::kSub, -1);
    EXPECT_EQ(e->name.Length(), kOWordNameLen);
    EXPECT_EQ(table.FindOWord(std::string(kOWordNameLen, 'q').c_str()), e);
    EXPECT_EQ(table.AddOWord(longName.c_str(), 5, OWordCls::kSub, -1), e);
    EXPECT_EQ(table.Count(), 1);

    for (int level : {-1, 0, 1, 2, 3, 5})
        table.AddOWord(("L" + std::to_string(level)).c_str(), 0, OWordCls::kSub, level);
    // The given level is included: L2, L3 and L5 go, while -1, 0 and 1 stay.
    EXPECT_EQ(table.RemoveOWordsFromLevel(2), 3);
    EXPECT_EQ(Names(table), "L1,L0,L-1," + std::string(kOWordNameLen, 'q'));
    table.RemoveOWord(table.FindOWord("L0"));
    EXPECT_EQ(Names(table), "L1,L-1," + std::string(kOWordNameLen, 'q'));
    // Null is accepted and does nothing, so the result of a failed look-up can be passed straight
    // in.
    table.RemoveOWord(nullptr);
    table.ClearOWords();
    EXPECT_EQ(table.Count(), 0);
}

// The table against a plain list that does what it promises: a long run of
// additions, look-ups and removals over a few names at a few levels (the
// same name at several levels, as recursive calls make them) leaves the same
// entries in the same order, and each call answers the same entry.
TEST(OWordTable, IndexedTableActsAsTheOrderedList)
{
    // The entry pointer is kept as well as the name and level, because several entries may share a
    // name and the table must answer exactly the right one.
    struct Model {
        std::string name;
        int32_t level;
        OWordCls* entry;
    };
    std::vector<Model> model;   // front first
    // The first match from the front wins if its level is at least minLevel. With the same name at
    // levels 1 and 4, a minLevel of 2 skips the first and finds the second.
    const auto findModel = [&](const std::string& name, int32_t minLevel) -> int {
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].name == name && model[i].level >= minLevel)
                return static_cast<int>(i);
        return -1;
    };
    const auto toFront = [&](int i) {
        // Copied by value, since the erase that follows would leave a reference pointing at
        // another element.
        const Model m = model[static_cast<size_t>(i)];
        model.erase(model.begin() + i);
        model.insert(model.begin(), m);
    };
    // A name over 511 characters is known by its first 511.
    const std::string longName(600, 'n');
    const char* names[] = {"100", "MAIN#1", "sub#2", "a", longName.c_str()};

    OWordTableCls table;
    // The fixed seed gives the same sequence in each run, so a failure comes back at the same
    // step.
    std::mt19937 random(92);
    for (int step = 0; step < 20000; ++step) {
        SCOPED_TRACE(step);
        const std::string given = names[random() % 5];
        const std::string name = given.substr(0, kOWordNameLen);
        const int32_t level = static_cast<int32_t>(random() % 6) - 1;
        // About a third of the calls have no lower limit; the others use -1 to 4. The cast comes
        // before the subtraction, because 0 - 1 in unsigned arithmetic would wrap round.
        const int32_t minLevel = random() % 3 == 0 ? INT32_MIN : static_cast<int32_t>(random() % 6) - 1;
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {   // add
            // The model is searched before the table is called, so both work from the same earlier
            // order.
            const int i = findModel(name, minLevel);
            OWordCls* e = table.AddOWord(given.c_str(), step, OWordCls::kLabel, level, minLevel);
            ASSERT_NE(e, nullptr);
            if (i >= 0) {
                ASSERT_EQ(e, model[static_cast<size_t>(i)].entry);
                // A reused entry takes the new level even when it is lower than the old one, and
                // from then on it is found or removed by that level.
                model[static_cast<size_t>(i)].level = level;
                toFront(i);
            } else {
                model.insert(model.begin(), Model{name, level, e});
            }
            EXPECT_EQ(e->Level(), level);
            EXPECT_EQ(e->line, step);
            break;
        }
        case 3:
        case 4: {   // find
            const int i = findModel(name, minLevel);
            OWordCls* e = table.FindOWord(given.c_str(), minLevel);
            ASSERT_EQ(e, i >= 0 ? model[static_cast<size_t>(i)].entry : nullptr);
            if (i >= 0)
                toFront(i);
            break;
        }
        case 5: {   // remove one
            const int i = findModel(name, minLevel);
            // The look-up first moves the entry to the front and the removal then takes it out, so
            // the order of the rest does not change. The model can therefore erase it in place.
            table.RemoveOWord(table.FindOWord(given.c_str(), minLevel));
            if (i >= 0)
                model.erase(model.begin() + i);
            break;
        }
        case 6: {   // remove from a level
            // The lowest value is 0, so entries at level -1 survive this call and go only by a
            // single removal or by ClearOWords.
            const int32_t from = static_cast<int32_t>(random() % 6);
            int32_t removed = 0;
            // Counts down because erasing moves only the later elements, so the indices still to
            // come stay right. The test compares before it decrements, which ends the loop at 0
            // without relying on a negative size_t.
            for (size_t i = model.size(); i-- > 0;)
                if (model[i].level >= from) {
                    model.erase(model.begin() + static_cast<long>(i));
                    ++removed;
                }
            EXPECT_EQ(table.RemoveOWordsFromLevel(from), removed);
            break;
        }
        default:
            // Clears only about once in 400 steps (1 in 8, then 1 in 50), so the table has time to
            // fill between clears.
            if (random() % 50 == 0) {
                table.ClearOWords();
                model.clear();
            }
            break;
        }
        ASSERT_EQ(table.Count(), static_cast<int>(model.size()));
        size_t at = 0;
        // Walks the chain and the model side by side. The bound is checked before each access,
        // which stops on a chain that is too long, and the comparison after the loop finds one
        // that is too short.
        for (OWordCls* e = table.First(); e != nullptr; e = e->next, ++at) {
            ASSERT_LT(at, model.size());
            ASSERT_EQ(e, model[at].entry);
            ASSERT_EQ(e->name.Text(), model[at].name);
            ASSERT_EQ(e->Level(), model[at].level);
        }
        ASSERT_EQ(at, model.size());
    }
}

// True when code outside the table can assign an entry's level.
template <typename T, typename = void>
struct LevelIsAssignable : std::false_type {};
// Chosen only if the assignment compiles. Access rules count during substitution, so a private
// level removes this specialisation without an error and the false one above remains.
template <typename T>
struct LevelIsAssignable<T, std::void_t<decltype(std::declval<T&>().level = 0)>> : std::true_type {};

// The table indexes its entries by level: only the table sets it (AddOWord),
// so no entry can stand in the chain of a level it no longer has.
TEST(OWordTable, OnlyTheTableSetsAnEntrysLevel)
{
    EXPECT_FALSE(LevelIsAssignable<OWordCls>::value) << "an entry's level is assignable from outside the table";
}

// An entry of another table is not this table's to remove.
TEST(OWordTable, RemoveTakesOnlyItsOwnEntries)
{
    OWordTableCls one, two;
    OWordCls* e = one.AddOWord("100", 0, OWordCls::kSub, -1);
    two.AddOWord("100", 0, OWordCls::kSub, -1);
    // Both tables hold the same name at the same level, so a removal that went by name would take
    // the wrong entry. Both counts must stay at 1.
    two.RemoveOWord(e);
    EXPECT_EQ(one.Count(), 1);
    EXPECT_EQ(two.Count(), 1);
    EXPECT_EQ(one.FindOWord("100"), e);
}

TEST(ProgramState, FrameAccessorsAndLongFrameNames)
{
    // The state holds more than 5000 numbered values and an array of frames, so it is created on
    // the heap and not on the stack.
    auto state = std::make_unique<ProgramStateCls>();
    LineListCls program;
    state->frames[0].frameProgram = &program;
    state->frames[0].frameLine = 4;
    state->frames[3].frameLine = 9;
    // O-word names run to 511 characters; a frame keeps all of them.
    const std::string name(kOWordNameLen, 'n');
    state->frames[3].frameName.Set(name.c_str(), static_cast<int>(name.size()));
    EXPECT_EQ(std::string(state->frames[3].frameName.Text()), name);

    state->frameIndex = 3;
    EXPECT_EQ(state->GetLine(), 9);
    EXPECT_EQ(state->NextLine(), 10);
    state->SetLine(11);
    EXPECT_EQ(state->frames[3].frameLine, 11);
    // This reads frame 0 even though frame 3 is active: it gives 4, not the 11 just set.
    EXPECT_EQ(state->GetFrameLineIndex(), 4);
    for (int bad : {-1, 101, 5000}) {
        state->frameIndex = bad;
        EXPECT_EQ(state->GetProgram(), &program) << bad;
        EXPECT_EQ(state->GetLine(), 4) << bad;
    }
    // A suspended line hides the index: the same call that gave 4 now gives -1.
    state->lineSuspended = true;
    EXPECT_EQ(state->GetFrameLineIndex(), -1);
}

TEST(ProgramState, FullResetEstablishesTheModalDefaults)
{
    // Must exist before Reset is called, because the modal defaults are read from the settings at
    // that moment.
    SettingsGuard settings;
    auto state = std::make_unique<ProgramStateCls>();
    // From here to the Reset, values that differ from the defaults go into each area checked
    // later, so a field that Reset forgets shows up.
    state->modal.motion = 10;
    state->modal.units = 1;
    state->modal.coordSystem = 7;
    state->modal.workOffset.AxisRef(0) = 5;
    state->numbered[0] = 3;
    state->numbered[5000] = 4;
    state->globalParams.SetNamedParam("_x", 1, 1, 2);
    state->oWords.AddOWord("sub", 0, 1, -1);
    state->frames[2].localParams.SetNamedParam("depth", 0, 0, 1);
    state->frames[2].localNumbered.Set(1, 2.0);
    state->frames[2].frameName.Set("sub", 3);
    state->frameIndex = 2;
    state->lineSuspended = true;
    state->dialogRequest = new DlgRequestCls();
    // Zero is a real position and differs from unset, so this shows that Reset returns the axes to
    // unset and does not just zero them.
    state->machinePosition.SetZero();

    state->Reset(true);
    const ModalStateCls& m = state->modal;
    EXPECT_EQ(m.motion, 800);
    EXPECT_EQ(m.units, 0);
    EXPECT_EQ(m.plane, 0);
    EXPECT_EQ(m.distanceMode, 0);
    EXPECT_EQ(m.arcCentreMode, 1);  // G91.1
    EXPECT_EQ(m.distanceModeABC, 0);
    EXPECT_EQ(m.coordSystem, 1);
    EXPECT_EQ(m.transEnabled, 1);
    EXPECT_EQ(m.warpEnabled, 1);
    EXPECT_EQ(m.customEnabled, 1);
    // Adds up four switches in one check; with each of them 0 or 1, the sum is 4 only if all are
    // on.
    EXPECT_EQ(m.feedOverrideEnabled + m.spindleOverrideEnabled + m.pauseEnabled + m.thcEnabled, 4);
    EXPECT_EQ(m.spindle, 0);
    EXPECT_EQ(m.feedPerMinute, 750.0);
    EXPECT_EQ(m.spindleRpm, 12000.0);
    // NaN marks a value that is not given. It never equals anything, itself included, so it needs
    // isnan and not EXPECT_EQ.
    EXPECT_TRUE(std::isnan(m.spindleMaxSpeed));
    EXPECT_EQ(m.blendTol, 2.5);
    EXPECT_EQ(m.camTol, 0.01);
    EXPECT_TRUE(m.workOffset.IsZero());
    EXPECT_TRUE(std::isnan(m.scaleCentre.x));
    EXPECT_EQ(m.scaleFactors.z, 1.0);
    EXPECT_TRUE(std::isnan(m.rotationCentre.y));
    EXPECT_TRUE(m.home1.IsZero());
    EXPECT_EQ(state->numbered[0], 0.0);
    EXPECT_EQ(state->numbered[5000], 0.0);
    EXPECT_EQ(state->globalParams.Count(), 0);
    EXPECT_EQ(state->oWords.Count(), 0);
    EXPECT_EQ(state->frameIndex, 0);
    EXPECT_EQ(state->frames[2].localParams.Count(), 0);
    EXPECT_EQ(state->frames[2].localNumbered.Count(), 0);
    EXPECT_TRUE(state->frames[2].frameName.IsEmpty());
    // Each frame has a modal state of its own, and the reset must reach it too, not just the
    // active one.
    EXPECT_EQ(state->frames[2].frameModal.motion, 800);
    EXPECT_FALSE(state->lineSuspended);
    EXPECT_EQ(state->dialogRequest, nullptr);
    EXPECT_TRUE(state->machinePosition.IsAllUnset());
    EXPECT_TRUE(state->workPosition.IsAllUnset());
    EXPECT_EQ(state->cycleState.cycleCode, 800);
    EXPECT_TRUE(std::isnan(state->cycleState.values[12]));

    gSettings.units = 1;
    // A second reset on the same state picks up the changed setting, so the default is read anew
    // each time and not remembered.
    state->Reset(true);
    EXPECT_EQ(state->modal.units, 1);
}

TEST(ProgramState, PartialResetKeepsParametersAndModalState)
{
    auto state = std::make_unique<ProgramStateCls>();
    state->modal.motion = 10;
    state->numbered[7] = 3;
    state->globalParams.SetNamedParam("_depth", 0, 0, 2);
    state->oWords.AddOWord("sub", 0, 1, -1);
    state->frames[1].localParams.SetNamedParam("x", 0, 0, 1);
    // The partial reset drops what belongs to one program, the O-words and the frames' local
    // parameters. Modal state, numbered parameters and global names stay for the next run.
    state->Reset(false);
    EXPECT_EQ(state->modal.motion, 10);
    EXPECT_EQ(state->numbered[7], 3.0);
    EXPECT_EQ(state->globalParams.GetNamedParam("_depth"), 2.0);
    EXPECT_EQ(state->oWords.Count(), 0);
    EXPECT_EQ(state->frames[1].localParams.Count(), 0);
}

TEST(MachineTables, CopyFromCopiesTablesFoldersAndOptions)
{
    auto source = std::make_unique<MachineTablesCls>();
    SetPathList(source->folders, L"/first\n/second\n");
    source->coordSystems.ReadFile(FixturePath("CoordinateSystem.txt").wstring());
    source->coordSystemsChanged = true;
    source->tools.ReadFile(FixturePath("ToolTable.txt").wstring());
    source->skipOptionalBlocks = true;
    source->followMachine = true;
    source->endOfFileIsError = true;
    source->loopLimit = 10;
    source->lastLine = 99;
    source->engineRun = true;

    auto copy = std::make_unique<MachineTablesCls>();
    // The target starts with a folder and a tool of its own, so the test can tell replacing from
    // adding: the folder count must be 2, not 3.
    SetPathList(copy->folders, L"/stale\n");
    copy->tools.Get(200)->number = 200;
    copy->CopyFrom(*source);
    EXPECT_EQ(copy->folders.Count(), 2);
    ListNodeRec* a = source->folders.First();
    ListNodeRec* b = copy->folders.First();
    wchar_t fa[kPathMax], fb[kPathMax];
    // NextFolder moves the node it is given, so each list needs its own pointer. The equal counts
    // checked above let the first list alone control the loop.
    while (NextFolder(a, fa, kPathMax)) {
        ASSERT_TRUE(NextFolder(b, fb, kPathMax));
        EXPECT_EQ(std::wstring(fa), std::wstring(fb));
    }
    EXPECT_EQ(copy->coordSystems.Format(), source->coordSystems.Format());
    EXPECT_EQ(copy->coordSystems.GetFileName(), source->coordSystems.GetFileName());
    EXPECT_TRUE(copy->coordSystemsChanged);
    EXPECT_EQ(copy->tools.Format(), source->tools.Format());
    EXPECT_EQ(copy->tools.Get(200)->number, -1);  // cleared before the copy
    EXPECT_TRUE(copy->skipOptionalBlocks);
    EXPECT_TRUE(copy->followMachine);
    EXPECT_TRUE(copy->endOfFileIsError);
    EXPECT_EQ(copy->loopLimit, 10);
    EXPECT_EQ(copy->lastLine, 99);
    EXPECT_TRUE(copy->engineRun);
}

TEST(ProgramState, ReadParametersCopiesTheActiveTables)
{
    SettingsGuard settings;
    auto state = std::make_unique<ProgramStateCls>();
    auto tables = std::make_unique<MachineTablesCls>();
    // The tables are loaded first, because ReadParameters copies the offsets of the selected
    // coordinate system and tool out of them.
    tables->coordSystems.ReadFile(FixturePath("CoordinateSystem.txt").wstring());
    tables->tools.ReadFile(FixturePath("ToolTable.txt").wstring());
    // Only the selections are set here. The offsets expected below must come from coordinate
    // system 2 and tool 14 in the tables.
    state->modal.coordSystem = 2;
    state->modal.currentTool = 14;
    // The feed, the move count and the cycle code get values that must not survive: the feed
    // returns to the 750 of the settings, the count to 0 and the cycle to 800.
    state->modal.feedPerMinute = 1;
    state->moveCount = 5;
    state->cycleState.cycleCode = 810;
    ASSERT_EQ(ReadParameters(*state, *tables, FixturePath("Parameters.txt").wstring(), nullptr), 0);
    EXPECT_EQ(state->modal.coordOffsets.GetAxis(0), -150.5);
    EXPECT_EQ(state->modal.coordRotation, 1.5);
    EXPECT_EQ(state->modal.toolOffset.GetAxis(8), 9.0);
    EXPECT_EQ(state->modal.feedPerMinute, 750.0);
    EXPECT_EQ(state->modal.spindleRpm, 12000.0);
    EXPECT_EQ(state->moveCount, 0);
    EXPECT_EQ(state->cycleState.cycleCode, 800);
    EXPECT_EQ(state->modal.workOffset.GetAxis(0), 1.5);
}
