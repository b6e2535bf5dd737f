/*
 * Checks the named-parameter list first and then the parameter file that is read into, and written
 * from, the modal state. In the list, an entry with a nonzero id is a system entry whose value
 * comes from an owner through two static hooks on ParamListCls, while an entry with id 0 keeps its
 * own value. Tests that watch this traffic install HookGuard, then give the list a FakeOwner cast
 * to the owner type. The file tests compare results byte for byte, because absent axes, blank
 * lines and number format are all part of the format.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "interp/InterpState.h"
#include "interp/NamedParams.h"

using namespace Interpreter;
namespace fs = std::filesystem;

namespace {

using StateTestSupport::FixturePath;

using TestSupport::ReadAll;

struct TempDir : TestSupport::TempDir {
    TempDir() : TestSupport::TempDir("brev-params") {}
};

// A stand-in for the interpreter behind the system-parameter access: the
// hooks read and write the modal state through the owner pointer.
struct FakeOwner {
    ModalStateCls modal;
    // Counts every FakeSet call, also for ids whose value is dropped, so a test can prove that an
    // operation did not write through at all.
    int writes = 0;
};

// Ids 83 to 91 read axes 0 to 8 of the work offset, so 84 gives axis 1. Any other id answers 100 +
// id, which tells a value fetched from the owner apart from a stored 0.
double FakeGet(InterpCls* owner, int id)
{
    // Undoes the cast made at SetOwner. No InterpCls exists behind the pointer, so while these
    // hooks are installed the owner of a list must be a FakeOwner.
    auto* fake = reinterpret_cast<FakeOwner*>(owner);
    if (id >= 83 && id <= 91)
        return fake->modal.workOffset.GetAxis(id - 83);
    return 100.0 + id;
}

int FakeSet(InterpCls* owner, int id, double value)
{
    auto* fake = reinterpret_cast<FakeOwner*>(owner);
    ++fake->writes;
    if (id >= 83 && id <= 91)
        fake->modal.workOffset.AxisRef(id - 83) = value;
    return 0;
}

// The hooks are static and so shared by all lists; left installed, they would reach into later
// tests. The destructor sets them to null instead of restoring earlier values, so guards must not
// be nested. Declared first in a test, the guard is destroyed last and outlasts the owner and the
// lists.
struct HookGuard {
    HookGuard()
    {
        ParamListCls::lookupGet = FakeGet;
        ParamListCls::lookupSet = FakeSet;
    }
    ~HookGuard()
    {
        ParamListCls::lookupGet = nullptr;
        ParamListCls::lookupSet = nullptr;
    }
};

}  // namespace

TEST(NamedParams, RegistrationTableHasEveryNameAndIdOnce)
{
    int count = 0;
    const NamedParamDef* defs = GetRegisteredParams(&count);
    ASSERT_EQ(count, kRegisteredParamCount);
    std::set<int> ids;
    std::set<std::string> names;
    int plain = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(names.insert(defs[i].name).second) << defs[i].name;
        // Id 0 is shared by all plain entries, so only the other ids have to be unique.
        if (defs[i].id == 0)
            ++plain;
        else
            EXPECT_TRUE(ids.insert(defs[i].id).second) << defs[i].name;
    }
    EXPECT_EQ(plain, 25);
    // 488 distinct ids with a smallest of 1 and a largest of 488 leave no gap in the numbering.
    // With the 25 plain entries the table has 513 rows.
    EXPECT_EQ(ids.size(), 488u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 488);

    // Spot checks across the table: ids, unit classes and the order rule.
    struct Row { const char* name; int id; int cls; };
    // The ids are written out as literals, so a row inserted in the table that shifts the ids
    // after it fails here.
    const Row rows[] = {
        {"_x", 1, 1}, {"_a", 4, 2}, {"_w", 9, 1}, {"_probe", 19, 0}, {"_probe_x", 29, 1},
        {"_units", 38, 0}, {"_feedspeed_upr", 48, 1}, {"_spindlespeed_css", 52, 5},
        {"_coord_system_rot", 72, 0}, {"_custom_en", 81, 0}, {"_workoff_x", 83, 1},
        {"_selected_tool_dia", 112, 1}, {"_current_tool_off_w", 111, 1}, {"_axisscale_k", 136, 0},
        {"_axisscale_x", 137, 1}, {"_axisrot_ang", 141, 2}, {"_home2_w", 167, 1},
        {"_cam_offset_y", 171, 1}, {"_returnvalue", 172, 0}, {"_hw_machine_w", 194, 1},
        {"_hw_accel", 196, 1}, {"_line", 202, 0}, {"_hw_enc_val", 234, 0}, {"_file_totallen", 237, 1},
        {"_file_maxfeed_w", 293, 1}, {"_motorspu_a", 297, 4}, {"_motorspu_u", 300, 3},
        {"_motorlimit_xm", 330, 1}, {"_motorlimit_wp", 347, 1}, {"_motorlimit_xm_en", 348, 0},
        {"_motorlimit_wp_en", 365, 0}, {"_motionrange_ap", 381, 2}, {"_home_dir_w", 422, 0},
        {"_home_pos_b", 427, 2}, {"_limit_wp_pin", 450, 0}, {"_speed_spindle", 458, 0},
        {"_sensor_distXY", 465, 1}, {"_io_coolant_flood", 477, 0}, {"_selected_gcode_line", 488, 0},
        {"_lastm_r", 0, 0}, {"_coord_c_dlg", 0, 2}, {"_coord_w_en_dlg", 0, 0},
    };
    for (const Row& r : rows) {
        bool found = false;
        for (int i = 0; i < count; ++i) {
            if (std::string(defs[i].name) != r.name)
                continue;
            found = true;
            EXPECT_EQ(defs[i].id, r.id) << r.name;
            EXPECT_EQ(defs[i].unitClass, r.cls) << r.name;
        }
        // Without this check a name missing from the table would pass, since the comparisons above
        // would not run for it.
        EXPECT_TRUE(found) << r.name;
    }
    EXPECT_STREQ(defs[0].name, "_x");
    EXPECT_STREQ(defs[count - 1].name, "_coord_w_en_dlg");
}

TEST(NamedParams, NamesCompareWithoutRegardToCase)
{
    ParamListCls list;
    list.SetNamedParam("Depth", 0, 0, 2.5);
    EXPECT_EQ(list.GetNamedParam("DEPTH"), 2.5);
    EXPECT_EQ(list.GetNamedParam("depth"), 2.5);
    // Another spelling must find the existing record: the value changes, but neither a second
    // entry nor a new spelling appears.
    list.SetNamedParam("dEpTh", 0, 0, 4.0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_STREQ(list.First()->name, "Depth");  // the name as first set
    EXPECT_EQ(list.GetNamedParam("depth"), 4.0);

    RegisterNamedParams(list);
    NamedParamRec* rec = list.FindNamedParam("_X");
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->name, "_x");
    EXPECT_EQ(rec->id, 1);
    EXPECT_TRUE(std::isnan(list.GetNamedParam("missing")));
}

// New entries go in at the head, so a, b, c are stored as c, b, a. Looking up "A" takes a from the
// tail and puts it in front, giving a, c, b. Even a read therefore changes the order of the list.
TEST(NamedParams, SearchMovesTheHitToTheFront)
{
    ParamListCls list;
    list.SetNamedParam("a", 0, 0, 1);
    list.SetNamedParam("b", 0, 0, 2);
    list.SetNamedParam("c", 0, 0, 3);
    EXPECT_STREQ(list.First()->name, "c");
    list.GetNamedParam("A");
    EXPECT_STREQ(list.First()->name, "a");
    EXPECT_STREQ(list.First()->next->name, "c");
    EXPECT_STREQ(list.First()->next->next->name, "b");
}

TEST(NamedParams, OnlyTheFirst512CharactersCount)
{
    ParamListCls list;
    const std::string base(512, 'n');
    list.SetNamedParam((base + "tail1").c_str(), 0, 0, 1.0);
    // Both names are cut to the same 512 characters and meet in one record. The name of 511
    // characters below finds nothing, so a shorter prefix is no match.
    EXPECT_EQ(list.GetNamedParam((base + "other").c_str()), 1.0);
    EXPECT_EQ(std::string(list.First()->name), base);
    EXPECT_TRUE(std::isnan(list.GetNamedParam(std::string(511, 'n').c_str())));
}

TEST(NamedParams, SystemEntriesAreRefreshedAndWrittenThroughTheOwner)
{
    HookGuard hooks;
    FakeOwner owner;
    ParamListCls list;
    RegisterNamedParams(list);
    EXPECT_EQ(owner.writes, 0);  // registering never writes through

    // Without an owner a system entry reads 0.
    EXPECT_EQ(list.GetNamedParam("_units"), 0.0);

    list.SetOwner(reinterpret_cast<InterpCls*>(&owner));
    // FakeGet answers 100 + 38, the id of _units.
    EXPECT_EQ(list.GetNamedParam("_units"), 138.0);

    // The id and unit class passed as 0 do not replace the registered 83 and 1. The value goes on
    // to the owner, to axis 83 - 83 = 0.
    NamedParamRec* rec = list.SetNamedParam("_workoff_x", 0, 0, 5.0);
    EXPECT_EQ(owner.modal.workOffset.GetAxis(0), 5.0);
    EXPECT_EQ(rec->id, 83);
    EXPECT_EQ(rec->unitClass, 1);
    EXPECT_TRUE(list.changed);

    // A name a program set as a plain parameter keeps id 0 when registered
    // afterwards; registering still stores the registration value.
    ParamListCls other;
    other.SetNamedParam("_units", 0, 0, 9.0);
    other.SetNamedParam("_mine", 0, 0, 1.0);
    RegisterNamedParams(other);
    EXPECT_EQ(other.FindNamedParam("_units")->id, 0);
    EXPECT_EQ(other.FindNamedParam("_units")->value, 0.0);
    EXPECT_EQ(other.FindNamedParam("_mine")->id, 0);
    // Only _mine adds an entry; _units reuses the record the program had already made.
    EXPECT_EQ(other.Count(), kRegisteredParamCount + 1);
}

TEST(NamedParams, MergeCopiesEveryEntryAndWritesPlainValuesThrough)
{
    HookGuard hooks;
    FakeOwner owner;
    ParamListCls machine;
    RegisterNamedParams(machine);
    machine.SetNamedParam("_depth", 0, 0, 3.0);

    ParamListCls target;
    target.SetOwner(reinterpret_cast<InterpCls*>(&owner));
    RegisterNamedParams(target);
    // Cleared so that the check after the merge sees only what Merge itself sets.
    target.changed = false;
    const int copied = target.Merge(machine);
    EXPECT_EQ(copied, kRegisteredParamCount + 1);
    EXPECT_TRUE(target.changed);
    EXPECT_EQ(target.GetNamedParam("_DEPTH"), 3.0);
    EXPECT_EQ(target.Count(), kRegisteredParamCount + 1);
    EXPECT_EQ(owner.writes, 0);  // system source entries do not write through
    EXPECT_EQ(target.Merge(target), 0);
    EXPECT_EQ(target.Count(), kRegisteredParamCount + 1);

    ParamListCls plain;
    // In this source list the entry is plain, with id 0, but in the target the same name has id
    // 84. The merge therefore writes through to axis 84 - 83 = 1, as the single write counted
    // below.
    plain.SetNamedParam("_workoff_y", 0, 0, 7.0);
    target.Merge(plain);
    EXPECT_EQ(owner.modal.workOffset.GetAxis(1), 7.0);
    EXPECT_EQ(owner.writes, 1);
}

TEST(NamedParams, RegisteredProbeValuesStartUnset)
{
    ParamListCls list;
    RegisterNamedParams(list);
    EXPECT_EQ(list.Count(), kRegisteredParamCount);
    for (NamedParamRec* r = list.First(); r != nullptr; r = r->next) {
        // Reads the records directly: GetNamedParam would move each hit to the front and upset the
        // walk over next.
        if (r->id >= 29 && r->id <= 37) {
            EXPECT_TRUE(std::isnan(r->value)) << r->name;
        } else {
            EXPECT_EQ(r->value, 0.0) << r->name;
        }
    }
}

TEST(ParameterFile, ReadsTheFixtureAsTheLinesSay)
{
    auto state = std::make_unique<ProgramStateCls>();
    MachineTablesCls tables;
    std::wstring stored;
    ASSERT_EQ(ReadParameters(*state, tables, FixturePath("Parameters.txt").wstring(), &stored), 0);
    EXPECT_EQ(stored, FixturePath("Parameters.txt").wstring());

    const ModalStateCls& m = state->modal;
    EXPECT_EQ(m.workOffset.GetAxis(0), 1.5);
    EXPECT_EQ(m.workOffset.GetAxis(1), -2.25);
    EXPECT_EQ(m.workOffset.GetAxis(2), 3.0);   // name in another case
    EXPECT_EQ(m.workOffset.GetAxis(3), 1.0);   // 1e3: only the leading digits
    EXPECT_EQ(m.workOffset.GetAxis(4), 0.0);   // name=value changes nothing
    EXPECT_EQ(m.workOffset.GetAxis(5), 0.0);   // no value
    EXPECT_EQ(m.workOffset.GetAxis(6), 0.0);   // no number
    EXPECT_EQ(m.workOffset.GetAxis(7), 0.0);   // overflows to infinity: not stored
    EXPECT_EQ(m.workOffset.GetAxis(8), 0.0);   // commented line and "--4"
    EXPECT_EQ(m.home1.GetAxis(0), 10.0);
    EXPECT_EQ(m.home1.GetAxis(2), -12.5);      // two spaces separate like one
    EXPECT_EQ(m.home2.GetAxis(0), 7.0);        // carriage return before the line feed
    EXPECT_EQ(m.home2.GetAxis(1), 4.0);
    EXPECT_EQ(state->globalParams.GetNamedParam("_lastm"), 6.0);
    EXPECT_TRUE(std::isnan(state->globalParams.GetNamedParam("unknown_name")));
    // A name in the file that is not registered is dropped, not added as a new parameter.
    EXPECT_EQ(state->globalParams.Count(), kRegisteredParamCount);
}

TEST(ParameterFile, MissingFileStillRegistersTheNames)
{
    auto state = std::make_unique<ProgramStateCls>();
    MachineTablesCls tables;
    std::wstring stored;
    // The failed read still has effects: the names are registered and the path is stored.
    EXPECT_EQ(ReadParameters(*state, tables, L"/nonexistent/dir/Parameters.txt", &stored), -1);
    EXPECT_EQ(state->globalParams.Count(), kRegisteredParamCount);
    EXPECT_EQ(stored, L"/nonexistent/dir/Parameters.txt");
}

TEST(ParameterFile, WritesTheExactFormatAndReadsItBack)
{
    TempDir dir;
    const fs::path file = dir.path / "Parameters.txt";
    auto state = std::make_unique<ProgramStateCls>();
    ModalStateCls& m = state->modal;
    m.workOffset.SetUnset();
    m.workOffset.AxisRef(0) = 1.5;
    m.workOffset.AxisRef(2) = -0.000001;
    m.workOffset.AxisRef(4) = HUGE_VAL;   // not finite: never written
    m.home1.SetZero();
    // The other home1 axes stay 0, which is a value and gets written, unlike an unset axis.
    m.home1.AxisRef(1) = 100;
    m.home2.SetUnset();
    m.home2.AxisRef(8) = 2.125;
    m.home2.AxisRef(3) = -HUGE_VAL;

    ASSERT_EQ(WriteParameters(*state, file.wstring()), 0);
    // Each number has at least one decimal and no exponent, and surplus zeros are dropped: 100
    // becomes 100.0 and -0.000001 stays as it is. One blank line separates the three blocks.
    const std::string expected =
        "_workoff_x 1.5\n"
        "_workoff_z -0.000001\n"
        "\n"
        "_home1_x 0.0\n_home1_y 100.0\n_home1_z 0.0\n_home1_a 0.0\n_home1_b 0.0\n"
        "_home1_c 0.0\n_home1_u 0.0\n_home1_v 0.0\n_home1_w 0.0\n"
        "\n"
        "_home2_w 2.125\n";
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_FALSE(fs::exists(dir.path / "Parameters.txt.tmp"));

    // Read back into a fresh state and write again: the same bytes.
    auto again = std::make_unique<ProgramStateCls>();
    MachineTablesCls tables;
    // Reading touches only the axes named in the file, so those it leaves out must be unset
    // beforehand, or the second file would list them too. home1 needs no such step, as the file
    // names all nine of its axes.
    again->modal.workOffset.SetUnset();
    again->modal.home2.SetUnset();
    ASSERT_EQ(ReadParameters(*again, tables, file.wstring(), nullptr), 0);
    const fs::path second = dir.path / "Second.txt";
    ASSERT_EQ(WriteParameters(*again, second.wstring()), 0);
    EXPECT_EQ(ReadAll(second), expected);
}

TEST(ParameterFile, AllWorkOffsetAxesUnsetWritesOnlyEmptyLinesAndHomes)
{
    ModalStateCls m;
    m.workOffset.SetUnset();
    m.home1.SetUnset();
    m.home2.SetUnset();
    m.home1.AxisRef(0) = 1;
    // The work offset and home2 blocks are empty but both separators stay: a line feed, the home1
    // line, then another line feed.
    EXPECT_EQ(FormatParameterFile(m), "\n_home1_x 1.0\n\n");
}

TEST(ParameterFile, WriteFailureIsReportedAndNothingIsLeftBehind)
{
    TempDir dir;
    ModalStateCls m;
    // Empty name: nothing to write.
    EXPECT_EQ(WriteParameterFile(L"", m), 0);
    // A folder that does not exist.
    EXPECT_EQ(WriteParameterFile((dir.path / "missing" / "Parameters.txt").wstring(), m), -1);
    // A name that is a folder: the rename fails, the folder stays, the
    // temporary file is removed.
    fs::create_directory(dir.path / "Parameters.txt");
    EXPECT_EQ(WriteParameterFile((dir.path / "Parameters.txt").wstring(), m), -1);
    EXPECT_TRUE(fs::is_directory(dir.path / "Parameters.txt"));
    EXPECT_FALSE(fs::exists(dir.path / "Parameters.txt.tmp"));
}

TEST(ParameterFile, ReplacingKeepsNoOldContent)
{
    TempDir dir;
    const fs::path file = dir.path / "Parameters.txt";
    {
        // The inner scope closes the stream, so the old content is on disk before the file is
        // replaced.
        std::ofstream out(file);
        // Far longer than the two bytes written later, so overwriting in place without truncating
        // would leave a tail of x.
        out << std::string(4000, 'x');
    }
    ModalStateCls m;
    m.workOffset.SetUnset();
    m.home1.SetUnset();
    m.home2.SetUnset();
    ASSERT_EQ(WriteParameterFile(file.wstring(), m), 0);
    EXPECT_EQ(ReadAll(file), "\n\n");
}
