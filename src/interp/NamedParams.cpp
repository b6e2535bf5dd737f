/*
 * Keeps named parameters in a linked list and ties those with a nonzero id to live interpreter
 * state through get and set callbacks. A lookup by name refreshes such a record before handing it
 * out, while setting with id 0 stores the value and passes it on to the setter. A table built once
 * supplies system names with ids and unit classes, and RegisterNamedParams copies it into a list.
 * That must come before ParseParameterFile, which skips names the list lacks. Saving writes the
 * work offset and two home positions, and loading puts these straight into the modal state.
 */
#include "interp/NamedParams.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/TextHelpers.h"
#include "interp/InterpState.h"
#include "interp/StateFiles.h"

namespace Interpreter {

// These two callbacks are shared by all lists and serve as the fallback when a list has no
// instance callback. They need a non-null owner as well.
ParamListCls::LookupGetFn ParamListCls::lookupGet = nullptr;
ParamListCls::LookupSetFn ParamListCls::lookupSet = nullptr;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool SameName(const char* a, const char* b)
{
    // Compares at most kNamedParamNameLen characters, the same length SetNamedParam stores. A
    // longer name therefore still finds its own truncated record, and two names that differ only
    // beyond that length share one record.
    return StrNICmp(a, b, kNamedParamNameLen) == 0;
}

}  // namespace

ParamListCls::ParamListCls() : changed(false), owner(nullptr), head(nullptr) {}

ParamListCls::~ParamListCls() { Clear(); }

// Frees every record, so pointers returned earlier by a find or set are dangling afterwards. The
// changed flag stays as it was.
void ParamListCls::Clear()
{
    NamedParamRec* rec = head;
    while (rec != nullptr) {
        // The link has to be read before the record is freed.
        NamedParamRec* next = rec->next;
        std::free(rec);
        rec = next;
    }
    head = nullptr;
}

int ParamListCls::Count() const
{
    int n = 0;
    for (NamedParamRec* rec = head; rec != nullptr; rec = rec->next)
        ++n;
    return n;
}

// Finds a record without refreshing its value and moves it to the front, so names in frequent use
// are reached quickly. With A, B, C in the list, finding C leaves C, A, B. Since even a lookup
// reorders the list, don't search a list while walking it.
NamedParamRec* ParamListCls::Search(const char* name)
{
    if (name == nullptr)
        return nullptr;
    NamedParamRec* prev = nullptr;
    for (NamedParamRec* rec = head; rec != nullptr; prev = rec, rec = rec->next) {
        if (!SameName(rec->name, name))
            continue;
        // A record already at the head has no predecessor and needs no relinking.
        if (prev != nullptr) {
            prev->next = rec->next;
            rec->next = head;
            head = rec;
        }
        return rec;
    }
    return nullptr;
}

// Id 0 marks a plain variable whose stored value is the only one. For other ids the stored value
// is just a cache, overwritten here on each lookup by name.
void ParamListCls::Refresh(NamedParamRec* rec)
{
    if (rec->id == 0)
        return;
    if (instanceGet != nullptr) {
        rec->value = instanceGet(instanceUser, rec->id);
        return;
    }
    // With no callback to ask, a system parameter reads as 0.0, whatever was stored in it before.
    rec->value = (owner != nullptr && lookupGet != nullptr) ? lookupGet(owner, rec->id) : 0.0;
}

void ParamListCls::WriteThrough(NamedParamRec* rec, double value)
{
    // Reset first, so a plain variable or a missing setter leaves 0 and not the result of an
    // earlier write.
    lastLookupResult = 0;
    if (rec->id == 0)
        return;
    if (instanceSet != nullptr)
        lastLookupResult = instanceSet(instanceUser, rec->id, value);
    else if (owner != nullptr && lookupSet != nullptr)
        lastLookupResult = lookupSet(owner, rec->id, value);
}

NamedParamRec* ParamListCls::FindNamedParam(const char* name)
{
    NamedParamRec* rec = Search(name);
    if (rec != nullptr)
        Refresh(rec);
    return rec;
}

// An unknown name gives NaN. A known parameter can hold NaN too, so use FindNamedParam to tell
// whether the name exists.
double ParamListCls::GetNamedParam(const char* name)
{
    NamedParamRec* rec = FindNamedParam(name);
    return rec != nullptr ? rec->value : kNaN;
}

// Creates the record or updates the existing one. An existing record keeps its id and unit class
// and takes only the value; a null name is treated as the empty name. The list owns the returned
// record.
NamedParamRec* ParamListCls::SetNamedParam(const char* name, int id, int unitClass, double value)
{
    if (name == nullptr)
        name = "";
    NamedParamRec* rec = Search(name);
    if (rec == nullptr) {
        rec = static_cast<NamedParamRec*>(std::calloc(1, sizeof(NamedParamRec)));
        if (rec == nullptr)
            std::abort();
        // strncpy adds no terminator when the name fills the whole length, so the next line sets
        // it explicitly.
        std::strncpy(rec->name, name, kNamedParamNameLen);
        rec->name[kNamedParamNameLen] = 0;
        rec->id = id;
        rec->unitClass = unitClass;
        rec->next = head;
        head = rec;
    }
    rec->value = value;
    // A program or script setting a system parameter by name changes the
    // state behind it; registering never writes through.
    if (id == 0)
        WriteThrough(rec, value);
    changed = true;
    return rec;
}

// Copies values as stored in the source, without refreshing them. Records missing here are created
// with the source's id and class; existing ones keep their own. The result counts both kinds.
int ParamListCls::Merge(ParamListCls& other)
{
    // Merging a list into itself would let Search relink the records being walked.
    if (&other == this)
        return 0;
    // Walk the source in its order; searching this list does not reorder it.
    int copied = 0;
    for (NamedParamRec* src = other.head; src != nullptr; src = src->next) {
        NamedParamRec* rec = Search(src->name);
        if (rec == nullptr) {
            rec = static_cast<NamedParamRec*>(std::calloc(1, sizeof(NamedParamRec)));
            if (rec == nullptr)
                std::abort();
            std::memcpy(rec->name, src->name, sizeof(rec->name));
            rec->id = src->id;
            rec->unitClass = src->unitClass;
            rec->next = head;
            head = rec;
        }
        rec->value = src->value;
        // A plain variable in the source can match a system parameter here, and the state behind
        // that parameter must then follow. Source records with their own id are copied without
        // writing through.
        if (src->id == 0)
            WriteThrough(rec, src->value);
        changed = true;
        ++copied;
    }
    return copied;
}

// ---------------------------------------------------------------------------
// The registration table

namespace {

// The order is the axis index order, 0 for x to 8 for w. Both the ids in the table and the names
// written to the parameter file depend on it.
const char kAxisLetters[] = "xyzabcuvw";
// Unit classes by axis index: the letters a, b and c get class 2, the others class 1.
const int kFamilyClasses[9] = {1, 1, 1, 2, 2, 2, 1, 1, 1};

// Collects the table in three parallel vectors. Add appends to each of them, so one index always
// describes one parameter.
struct TableBuilder {
    std::vector<std::string> names;
    std::vector<int> ids;
    std::vector<int> classes;

    void Add(const std::string& name, int id, int unitClass)
    {
        names.push_back(name);
        ids.push_back(id);
        classes.push_back(unitClass);
    }
    // stem + axis letter, consecutive ids; classes by the family rule or
    // the given nine classes.
    void Family(const std::string& stem, int firstId, const int* cls = kFamilyClasses,
                const std::string& suffix = std::string())
    {
        // With stem "_motorlimit_", first id 330 and suffix "m", x gives "_motorlimit_xm" with id
        // 330 and c, at index 5, gives "_motorlimit_cm" with id 335. A first id of 0 leaves all
        // nine as plain variables.
        for (int i = 0; i < 9; ++i)
            Add(stem + kAxisLetters[i] + suffix, firstId == 0 ? 0 : firstId + i, cls[i]);
    }
    void List(std::initializer_list<const char*> list, int firstId, int unitClass)
    {
        // Ids follow the position in the list: the eight names starting at 38 take 38 to 45, and
        // the next group starts at 46. Inserting a name in the middle shifts every later id of
        // that list, so the callbacks and the id ranges tested in this code would no longer match.
        int id = firstId;
        for (const char* n : list)
            Add(n, firstId == 0 ? 0 : id++, unitClass);
    }
};

const int kZeroClasses[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
const int kStepsClasses[9] = {3, 3, 3, 4, 4, 4, 3, 3, 3};

// The definitions hold raw pointers into the strings of names, so names must not change once defs
// is filled, and a copied table would still point into the original.
struct RegisteredTable {
    std::vector<std::string> names;
    std::vector<NamedParamDef> defs;

    RegisteredTable()
    {
        TableBuilder b;
        b.Family("_", 1);
        b.Family("_machine_", 10);
        b.Add("_probe", 19, 0);
        b.Family("_probe_work_", 20);
        b.Family("_probe_", 29);
        b.List({"_units", "_plane", "_distancemode", "_distancemode_ijk", "_distancemode_abc",
                "_polarmode", "_cyclereturnmode", "_feedmode"}, 38, 0);
        b.List({"_feedspeed", "_feedspeed_upm", "_feedspeed_upr"}, 46, 1);
        b.List({"_spindlemode", "_spindlespeed", "_spindlespeed_rpm"}, 49, 0);
        b.Add("_spindlespeed_css", 52, 5);
        b.List({"_selected_tool", "_current_tool", "_spindle", "_spindle_on", "_spindle_cw",
                "_spindle_ccw", "_mist", "_flood", "_output"}, 53, 0);
        b.Add("_coord_system_num", 62, 0);
        b.Family("_coord_system_", 63);
        b.Add("_coord_system_rot", 72, 0);
        b.List({"_trans_en", "_trans_a0", "_trans_b0", "_trans_c0", "_trans_a1", "_trans_b1",
                "_trans_c1", "_warp_en", "_custom_en"}, 73, 0);
        b.Add("_workoff", 82, 0);
        b.Family("_workoff_", 83);
        b.Add("_tooloff", 92, 0);
        b.Family("_tooloff_", 93);
        b.Add("_selected_tool_dia", 112, 1);
        b.Family("_selected_tool_off_", 113);
        b.Add("_current_tool_dia", 102, 1);
        b.Family("_current_tool_off_", 103);
        b.Add("_lathemode", 122, 0);
        b.Add("_axisoff", 123, 0);
        b.Family("_axisoff_", 124);
        b.List({"_axisscale", "_axisscale_i", "_axisscale_j", "_axisscale_k"}, 133, 0);
        b.List({"_axisscale_x", "_axisscale_y", "_axisscale_z"}, 137, 1);
        b.Add("_axisrot", 140, 0);
        b.Add("_axisrot_ang", 141, 2);
        b.List({"_axisrot_x", "_axisrot_y", "_axisrot_z"}, 142, 1);
        b.Add("_toolcomp", 145, 0);
        b.Add("_toolcomp_dia", 146, 1);
        b.Add("_blendmode", 147, 0);
        b.List({"_blend_tol", "_blend_camtol"}, 148, 1);
        b.Family("_home1_", 150);
        b.Family("_home2_", 159);
        b.List({"_motion", "_level"}, 168, 0);
        b.List({"_cam_offset_x", "_cam_offset_y"}, 170, 1);
        b.List({"_lastm", "_lastm_p", "_lastm_q", "_lastm_r"}, 0, 0);
        b.Add("_returnvalue", 172, 0);
        b.List({"_hw_isinit", "_hw_isvalid", "_hw_serial", "_hw_version"}, 173, 0);
        b.Family("_hw_motor_", 177);
        b.Family("_hw_machine_", 186);
        b.List({"_hw_speed", "_hw_accel"}, 195, 1);
        b.List({"_hw_spindle", "_hw_bufferavail", "_hw_bufferempty", "_hw_bufferutil",
                "_hw_sourceidx", "_line", "_hw_output", "_hw_output_freq1", "_hw_output_duty1",
                "_hw_output_freq2", "_hw_output_duty2", "_hw_output_freq3", "_hw_output_duty3",
                "_hw_extin1", "_hw_extin2", "_hw_extout1", "_hw_extout2", "_hw_input",
                "_hw_limit", "_hw_jog", "_hw_jogpot", "_hw_ctrl", "_hw_aux1", "_hw_aux2",
                "_hw_aux3", "_hw_aux4", "_hw_error", "_hw_spindleidx_rpm", "_hw_spindleidx_val",
                "_hw_spindle_rpm", "_hw_spindle_dir", "_hw_spindle_val", "_hw_mpg_rpm",
                "_hw_mpg_dir", "_hw_mpg_val", "_hw_enc_rpm", "_hw_enc_dir", "_hw_enc_val"},
               197, 0);
        b.List({"_file_size", "_file_linecount"}, 235, 0);
        b.Add("_file_totallen", 237, 1);
        b.List({"_file_totaltime", "_file_limit"}, 238, 0);
        b.Family("_file_min_", 240);
        b.Family("_file_max_", 249);
        b.Family("_file_mintrav_", 258);
        b.Family("_file_maxtrav_", 267);
        b.Family("_file_minfeed_", 276);
        b.Family("_file_maxfeed_", 285);
        b.Family("_motorspu_", 294, kStepsClasses);
        b.Family("_motorspeed_", 303);
        b.Family("_motoracc_", 312);
        b.Family("_motordec_", 321);
        b.Family("_motorlimit_", 330, kFamilyClasses, "m");
        b.Family("_motorlimit_", 339, kFamilyClasses, "p");
        b.Family("_motorlimit_", 348, kZeroClasses, "m_en");
        b.Family("_motorlimit_", 357, kZeroClasses, "p_en");
        b.List({"_motion_maxspeed", "_motion_maxacc", "_motion_maxdec"}, 366, 1);
        b.Family("_motionrange_", 369, kFamilyClasses, "m");
        b.Family("_motionrange_", 378, kFamilyClasses, "p");
        b.Family("_motionrange_", 387, kZeroClasses, "m_en");
        b.Family("_motionrange_", 396, kZeroClasses, "p_en");
        b.Family("_home_order_", 405, kZeroClasses);
        b.Family("_home_dir_", 414, kZeroClasses);
        b.Family("_home_pos_", 423);
        b.Add("_homeswitch_hysteresis", 432, 1);
        b.Family("_limit_", 433, kZeroClasses, "m_pin");
        b.Family("_limit_", 442, kZeroClasses, "p_pin");
        b.List({"_sensor1_pin", "_sensor2_pin"}, 451, 0);
        b.List({"_speed_traverse", "_speed_traverseabc", "_speed_feed", "_speed_home",
                "_speed_probe"}, 453, 1);
        b.Add("_speed_spindle", 458, 0);
        b.List({"_sensor_x", "_sensor_y", "_sensor_z", "_sensor_sizeZ", "_sensor_sizeXY",
                "_sensor_distZ", "_sensor_distXY"}, 459, 1);
        b.List({"_io_spindle_onoff", "_io_spindle_dir", "_io_spindle_speed",
                "_io_spindle_speed_min", "_io_spindle_speed_max", "_io_spindle_pwm",
                "_io_spindle_pwm_freq", "_io_spindle_rc", "_io_spindle_start",
                "_io_spindle_stop", "_io_coolant_mist", "_io_coolant_flood"}, 466, 0);
        b.Add("_selected_gcode", 478, 0);
        b.Family("_selected_gcode_", 479);
        b.Add("_selected_gcode_line", 488, 0);
        b.List({"_start_firstline", "_start_lastline", "_toolnumber_dlg"}, 0, 0);
        b.Family("_coord_", 0, kFamilyClasses, "_dlg");
        b.Family("_coord_", 0, kZeroClasses, "_en_dlg");

        // The strings must reach their final place before c_str() is taken, because a short string
        // may keep its characters inside the string object itself.
        names = std::move(b.names);
        defs.reserve(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            defs.push_back(NamedParamDef{names[i].c_str(), b.ids[i], b.classes[i]});
    }
};

const RegisteredTable& Table()
{
    // Built on first use and kept until the program ends, which keeps the name pointers given to
    // callers valid.
    static const RegisteredTable table;
    return table;
}

}  // namespace

// The array belongs to the table and must not be freed. Count may be null if the caller doesn't
// need the size.
const NamedParamDef* GetRegisteredParams(int* count)
{
    const RegisteredTable& t = Table();
    if (count != nullptr)
        *count = static_cast<int>(t.defs.size());
    return t.defs.data();
}

void RegisterNamedParams(ParamListCls& globals)
{
    int count = 0;
    const NamedParamDef* defs = GetRegisteredParams(&count);
    for (int i = 0; i < count; ++i) {
        // Ids 29 to 37 are the nine "_probe_" axes. They start as NaN, so that no position is
        // stored for them yet, while 0.0 would look like a real coordinate.
        const bool probe = defs[i].id >= 29 && defs[i].id <= 37;
        globals.SetNamedParam(defs[i].name, defs[i].id, defs[i].unitClass, probe ? kNaN : 0.0);
    }
}

// ---------------------------------------------------------------------------
// The parameter file

bool LoadPersistentParam(ModalStateCls& modal, int id, double value)
{
    // The offset within the range is the axis index: id 85 becomes axis 2, the z work offset. The
    // two home ranges below work alike, and any other id returns false with the state untouched.
    if (id >= 83 && id <= 91) {
        modal.workOffset.AxisRef(id - 83) = value;
        return true;
    }
    if (id >= 150 && id <= 158) {
        modal.home1.AxisRef(id - 150) = value;
        return true;
    }
    if (id >= 159 && id <= 167) {
        modal.home2.AxisRef(id - 159) = value;
        return true;
    }
    return false;
}

bool ParseParameterFile(FILE* file, ParamListCls& globals, ModalStateCls& modal)
{
    // No file counts as success and leaves all values as they are.
    if (file == nullptr)
        return true;
    // A return inside the lambda skips just the current line, so one unusable line doesn't stop
    // the rest from loading. Tokens after the second are ignored.
    const bool whole = StateFiles::ForEachLine(file, [&](char* line) {
        if (line[0] == '\r' || line[0] == '\n' || line[0] == ';')
            return;
        // Split at spaces (runs count as one); the line end belongs to no token.
        char* save = nullptr;
        char* name = strtok_r(line, " \r\n", &save);
        char* text = strtok_r(nullptr, " \r\n", &save);
        if (name == nullptr || text == nullptr)
            return;
        double value = 0.0;
        if (!StateFiles::ReadNumberWord(text, &value))
            return;
        NamedParamRec* rec = globals.FindNamedParam(name);
        if (rec == nullptr)
            return;
        rec->value = value;
        // Storing the value in the record isn't enough for a system parameter, since the next
        // lookup by name refreshes it from the state. The modal state has to receive the value
        // too.
        LoadPersistentParam(modal, rec->id, value);
    });
    // The file is closed here, so the caller must not use or close it afterwards.
    std::fclose(file);
    return whole;
}

namespace {

// Writes one line per axis, made of stem, axis letter, space and number, which is the form
// ParseParameterFile splits again. The stem must match a registered family, or loading will skip
// the line.
void AppendAxes(std::string& out, const char* stem, const Position9& pos)
{
    for (int i = 0; i < 9; ++i) {
        const double v = pos.GetAxis(i);
        // An axis whose value can't be written gets no line, so loading the file later leaves that
        // axis unchanged.
        if (!StateFiles::IsWritable(v))
            continue;
        out += stem;
        out += kAxisLetters[i];
        out += ' ';
        StateFiles::AppendNumber(out, v);
        out += '\n';
    }
}

}  // namespace

// Covers the same three groups that LoadPersistentParam accepts; a new persistent group needs an
// entry in both. The blank lines between groups are skipped on loading.
std::string FormatParameterFile(const ModalStateCls& modal)
{
    std::string out;
    AppendAxes(out, "_workoff_", modal.workOffset);
    out += '\n';
    AppendAxes(out, "_home1_", modal.home1);
    out += '\n';
    AppendAxes(out, "_home2_", modal.home2);
    return out;
}

int WriteParameterFile(const std::wstring& fileName, const ModalStateCls& modal)
{
    // An empty file name means there is nothing to save and reports success; -1 is returned only
    // when replacing the file fails.
    if (fileName.empty())
        return 0;
    return StateFiles::ReplaceFile(fileName, FormatParameterFile(modal)) ? 0 : -1;
}

}  // namespace Interpreter
