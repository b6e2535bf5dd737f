/*
 * Describes each import option record once, as a table of fields holding a name, a type, a pointer
 * to the member and a settings key, and drives all generic access from that table. FillFields and
 * StoreFields walk the table to copy keyed members from and to gSettings, while GetText and
 * SetText convert a single member to and from text. Each Fields() builds its table through
 * FieldList on the first call and returns the same one afterwards. A new option therefore needs a
 * line in its record's table, and a key known to SettingsKeys if it is to persist.
 */
#include "import/ImportOptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/TextHelpers.h"
#include "settings/Settings.h"

namespace
{
// The settings field of a key, or null when the key is not an integer or
// floating-point key of the table.
void* SettingsField(const std::string& key, SettingsKeys::Kind kind)
{
    // The kind has to match exactly, because the callers cast the returned pointer to double* or
    // int* on the strength of it.
    const SettingsKeys::KeyDesc* d = SettingsKeys::FindKey(key);
    if (d == nullptr || d->kind != kind)
        return nullptr;
    // The offset counts bytes from the start of gSettings, hence the char pointer arithmetic.
    return reinterpret_cast<char*>(&gSettings) + d->offset;
}

// Copies the keyed members from the settings into the record. A member without a key, or whose key
// is not found with the expected kind, keeps the value it had, so the record's earlier contents
// show through.
template <typename Record>
void FillFields(Record& r)
{
    using Field = ImportOptionField<Record>;
    for (const Field& f : Record::Fields()) {
        // Text fields never have a key, so the branches below only meet numbers and flags.
        if (f.key.empty())
            continue;
        // Doubles have a kind of their own; flags and integers both live in int settings and share
        // the other branch.
        if (f.type == Field::Type::Double) {
            if (auto* v = static_cast<double*>(SettingsField(f.key, SettingsKeys::Kind::Double)))
                r.*f.number = *v;
        } else if (auto* v = static_cast<int*>(SettingsField(f.key, SettingsKeys::Kind::Int))) {
            // Any nonzero setting counts as true. As StoreFields writes only 1 or 0, a setting of
            // 5 that is loaded and stored again becomes 1.
            if (f.type == Field::Type::Bool)
                r.*f.flag = *v != 0;
            else if (f.type == Field::Type::Int)
                r.*f.integer = *v;
        }
    }
}

// The mirror of FillFields: the same fields are skipped, and a key that does not resolve is passed
// over silently, leaving the settings as they were.
template <typename Record>
void StoreFields(const Record& r)
{
    using Field = ImportOptionField<Record>;
    for (const Field& f : Record::Fields()) {
        if (f.key.empty())
            continue;
        if (f.type == Field::Type::Double) {
            if (auto* v = static_cast<double*>(SettingsField(f.key, SettingsKeys::Kind::Double)))
                *v = r.*f.number;
        } else if (auto* v = static_cast<int*>(SettingsField(f.key, SettingsKeys::Kind::Int))) {
            if (f.type == Field::Type::Bool)
                *v = r.*f.flag ? 1 : 0;
            else if (f.type == Field::Type::Int)
                *v = r.*f.integer;
        }
    }
}

// A whole text as a finite number, read as in the C locale.
bool ParseNumber(const juce::String& text, double* out)
{
    // Trimming allows blanks around the number, but not inside it.
    const std::string s = text.trim().toStdString();
    const char* begin = s.c_str();
    const char* end = begin;
    const double v = StrToDouble(begin, &end);
    // The end pointer must have moved and must rest on the terminator: " 2.5 " passes, "2.5mm"
    // stops at the m and is refused, and so is a blank text. On refusal *out is not written.
    if (s.empty() || end == begin || *end != '\0' || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Builders of the field tables: the field's name is its member's name, its
// key the prefix and the name.
template <typename Record>
struct FieldList
{
    using Field = ImportOptionField<Record>;
    // Not copied, so it must outlive the list; the tables below pass string literals.
    const char* prefix;
    std::vector<Field> fields;

    // With the prefix importCAD_ the name Scale gives importCAD_Scale. An empty key marks a member
    // that stays out of the settings but can still be reached as text.
    std::string Key(const char* name, bool keyed) const { return keyed ? std::string(prefix) + name : std::string(); }
    // The four pointers stand in the order text, flag, integer, number, and only the one that
    // matches the type is set. Reading a field through another of them would dereference a null
    // member pointer.
    void Text(const char* name, juce::String Record::*m) { fields.push_back({name, Field::Type::Text, m, nullptr, nullptr, nullptr, {}}); }
    void Flag(const char* name, bool Record::*m, bool keyed = true)
    {
        fields.push_back({name, Field::Type::Bool, nullptr, m, nullptr, nullptr, Key(name, keyed)});
    }
    void Int(const char* name, int32_t Record::*m, bool keyed = true)
    {
        fields.push_back({name, Field::Type::Int, nullptr, nullptr, m, nullptr, Key(name, keyed)});
    }
    void Dbl(const char* name, double Record::*m, bool keyed = true)
    {
        fields.push_back({name, Field::Type::Double, nullptr, nullptr, nullptr, m, Key(name, keyed)});
    }
};
} // namespace

// Gives the member as text in a form that SetText reads back, except for a double that is not
// finite, which SetText refuses.
template <typename Record>
juce::String ImportOptionField<Record>::GetText(const Record& r) const
{
    switch (type) {
    case Type::Text:
        return r.*text;
    case Type::Bool:
        return r.*flag ? "1" : "0";
    case Type::Int:
        return juce::String(r.*integer);
    case Type::Double: {
        // The preset keeps the buffer a terminated string even if FormatDouble writes nothing.
        char buf[kDoubleTextSize] = "nan";
        FormatDouble(buf, r.*number);
        return buf;
    }
    }
    return {};
}

// Parses before it assigns, so a refused text answers false and leaves the record unchanged.
template <typename Record>
bool ImportOptionField<Record>::SetText(Record& r, const juce::String& value) const
{
    double v = 0;
    switch (type) {
    case Type::Text:
        r.*text = value;
        return true;
    case Type::Bool:
        // Flags are compared without trimming: "TRUE" is accepted, " 1" is not, although numbers
        // may have blanks around them.
        if (value == "1" || value.equalsIgnoreCase("true"))
            r.*flag = true;
        else if (value == "0" || value.equalsIgnoreCase("false"))
            r.*flag = false;
        else
            return false;
        return true;
    case Type::Int:
        // Whole numbers may be written with a fraction of zero: "3.0" gives 3, "2.5" is refused.
        // The range is tested before the cast, since converting an out-of-range double to int32_t
        // is undefined. The limit is symmetric, so -2147483648 is refused too.
        if (!ParseNumber(value, &v) || v != std::floor(v) || std::fabs(v) > 2147483647.0)
            return false;
        r.*integer = static_cast<int32_t>(v);
        return true;
    case Type::Double:
        if (!ParseNumber(value, &v))
            return false;
        r.*number = v;
        return true;
    }
    return false;
}

// GetText and SetText are defined in this source file rather than in the header, so other sources
// can link to them only for the records instantiated here. A further record type needs its own
// line.
template struct ImportOptionField<ImportCADOptions>;
template struct ImportOptionField<ImportGerberOptions>;
template struct ImportOptionField<ImportNCDrillOptions>;

// The Top/Bottom On/Off groups of the CAD record.
#define CAD_ON_OFF(group)                                                                                         \
    b.Flag(#group "Spindle", &R::group##Spindle);                                                                 \
    b.Flag(#group "Flood", &R::group##Flood);                                                                     \
    b.Flag(#group "Mist", &R::group##Mist);                                                                       \
    b.Dbl(#group "Delay", &R::group##Delay);                                                                      \
    b.Flag(#group "Pause", &R::group##Pause)

// The static is initialised once, even with several threads calling, and the returned reference
// stays valid until the program ends. The strings are both the field names and the tails of the
// settings keys, so changing one also changes which setting is used.
const std::vector<ImportOptionField<ImportCADOptions>>& ImportCADOptions::Fields()
{
    static const FieldList<ImportCADOptions> list = [] {
        using R = ImportCADOptions;
        FieldList<R> b{"importCAD_", {}};
        b.Text("FileName", &R::FileName);
        b.Text("Kind", &R::Kind);
        b.Flag("ScriptEnabled", &R::ScriptEnabled);
        b.Flag("UnitsMM", &R::UnitsMM);
        b.Dbl("Scale", &R::Scale);
        b.Int("Extents", &R::Extents);
        b.Flag("InterpolateArcs", &R::InterpolateArcs);
        b.Int("Loops", &R::Loops);
        b.Dbl("FeedSpeed", &R::FeedSpeed);
        b.Dbl("PlungeSpeed", &R::PlungeSpeed);
        b.Flag("UseToolChange", &R::UseToolChange);
        b.Flag("UseToolChangePause", &R::UseToolChangePause);
        b.Flag("UseSpindle", &R::UseSpindle);
        b.Dbl("SpindleSpeed", &R::SpindleSpeed);
        b.Flag("UseFlood", &R::UseFlood);
        b.Flag("UseMist", &R::UseMist);
        b.Int("Mode", &R::Mode);
        b.Flag("UseUVW", &R::UseUVW);
        b.Int("Plane", &R::Plane);
        b.Flag("SafeHeightEnabled", &R::SafeHeightEnabled);
        b.Dbl("SafeHeight", &R::SafeHeight);
        b.Dbl("StartHeight", &R::StartHeight);
        b.Dbl("StepDown", &R::StepDown);
        b.Dbl("CutHeight", &R::CutHeight);
        b.Flag("TabEnabled", &R::TabEnabled);
        b.Dbl("TabDistance", &R::TabDistance);
        b.Dbl("TabSize", &R::TabSize);
        b.Flag("TangKnifeEnabled", &R::TangKnifeEnabled);
        // Each use adds five fields, here BottomOffSpindle, BottomOffFlood, BottomOffMist,
        // BottomOffDelay and BottomOffPause. The macro relies on the local names b and R.
        CAD_ON_OFF(BottomOff);
        CAD_ON_OFF(TopOff);
        CAD_ON_OFF(TopOn);
        CAD_ON_OFF(BottomOn);
        return b;
    }();
    return list.fields;
}

#undef CAD_ON_OFF

const std::vector<ImportOptionField<ImportGerberOptions>>& ImportGerberOptions::Fields()
{
    static const FieldList<ImportGerberOptions> list = [] {
        using R = ImportGerberOptions;
        FieldList<R> b{"importGerber_", {}};
        b.Text("FileName", &R::FileName);
        b.Flag("ScriptEnabled", &R::ScriptEnabled);
        b.Dbl("FeedSpeed", &R::FeedSpeed);
        b.Dbl("PlungeSpeed", &R::PlungeSpeed);
        b.Dbl("SafeHeight", &R::SafeHeight);
        b.Dbl("StartHeight", &R::StartHeight);
        b.Flag("UseToolChange", &R::UseToolChange);
        b.Flag("UseSpindle", &R::UseSpindle);
        b.Dbl("SpindleSpeed", &R::SpindleSpeed);
        b.Flag("UseFlood", &R::UseFlood);
        b.Flag("UseMist", &R::UseMist);
        b.Flag("Mirror", &R::Mirror);
        b.Dbl("PCBSizeX", &R::PCBSizeX);
        b.Dbl("PCBSizeY", &R::PCBSizeY);
        b.Flag("UsePolygons", &R::UsePolygons);
        b.Flag("UseTracks", &R::UseTracks);
        b.Flag("UsePads", &R::UsePads);
        b.Flag("UsePadsWithHoles", &R::UsePadsWithHoles);
        b.Flag("MarkPadsCircle", &R::MarkPadsCircle);
        b.Flag("MarkPadsRectangle", &R::MarkPadsRectangle);
        b.Flag("MarkPadsOval", &R::MarkPadsOval);
        b.Flag("MarkPadsPolygon", &R::MarkPadsPolygon);
        b.Flag("MarkPadsOther", &R::MarkPadsOther);
        b.Dbl("MarkPadsCutHeight", &R::MarkPadsCutHeight);
        b.Flag("MarkPadsPause", &R::MarkPadsPause);
        b.Int("MarkPadsToolNumber", &R::MarkPadsToolNumber);
        b.Flag("DrillPadsCircle", &R::DrillPadsCircle);
        b.Flag("DrillPadsRectangle", &R::DrillPadsRectangle);
        b.Flag("DrillPadsOval", &R::DrillPadsOval);
        b.Flag("DrillPadsPolygon", &R::DrillPadsPolygon);
        b.Flag("DrillPadsOther", &R::DrillPadsOther);
        b.Dbl("DrillPadsCutHeight", &R::DrillPadsCutHeight);
        b.Flag("DrillPadsPause", &R::DrillPadsPause);
        b.Int("DrillPadsToolNumber", &R::DrillPadsToolNumber);
        b.Flag("CutModeIsolation", &R::CutModeIsolation);
        b.Flag("CutModeCenterline", &R::CutModeCenterline);
        b.Int("CutModePasses", &R::CutModePasses);
        b.Dbl("CutModeCutHeight", &R::CutModeCutHeight);
        b.Flag("CutModePause", &R::CutModePause);
        b.Int("CutModeToolNumber", &R::CutModeToolNumber);
        b.Dbl("CutModeToolDiameter", &R::CutModeToolDiameter);
        b.Flag("ClearCopperEnabled", &R::ClearCopperEnabled);
        b.Flag("ClearCopperOutline", &R::ClearCopperOutline);
        b.Dbl("ClearCopperBorder", &R::ClearCopperBorder);
        b.Dbl("ClearCopperCutHeight", &R::ClearCopperCutHeight);
        b.Flag("ClearCopperPause", &R::ClearCopperPause);
        b.Int("ClearCopperToolNumber", &R::ClearCopperToolNumber);
        b.Dbl("ClearCopperToolDiameter", &R::ClearCopperToolDiameter);
        return b;
    }();
    return list.fields;
}

const std::vector<ImportOptionField<ImportNCDrillOptions>>& ImportNCDrillOptions::Fields()
{
    static const FieldList<ImportNCDrillOptions> list = [] {
        using R = ImportNCDrillOptions;
        FieldList<R> b{"importNCDrill_", {}};
        b.Text("FileName", &R::FileName);
        // The false leaves the key empty: this and the next four fields, which describe the number
        // format, are neither loaded from nor stored to the settings.
        b.Flag("Metric", &R::Metric, false);
        b.Flag("KeepLeadingZeros", &R::KeepLeadingZeros, false);
        b.Flag("KeepTrailingZeros", &R::KeepTrailingZeros, false);
        b.Int("FormatInteger", &R::FormatInteger, false);
        b.Int("FormatDecimal", &R::FormatDecimal, false);
        b.Flag("ScriptEnabled", &R::ScriptEnabled);
        b.Dbl("FeedSpeed", &R::FeedSpeed);
        b.Dbl("PlungeSpeed", &R::PlungeSpeed);
        b.Dbl("SafeHeight", &R::SafeHeight);
        b.Dbl("StartHeight", &R::StartHeight);
        b.Dbl("CutHeight", &R::CutHeight);
        b.Flag("UseToolChange", &R::UseToolChange);
        b.Flag("UseSpindle", &R::UseSpindle);
        // Also without a key, unlike UseSpindle above it, so FillFromSettings leaves the record's
        // speed as it is.
        b.Dbl("SpindleSpeed", &R::SpindleSpeed, false);
        b.Flag("UseFlood", &R::UseFlood);
        b.Flag("UseMist", &R::UseMist);
        b.Flag("Mirror", &R::Mirror);
        b.Dbl("PCBSizeX", &R::PCBSizeX);
        b.Dbl("PCBSizeY", &R::PCBSizeY);
        return b;
    }();
    return list.fields;
}

// The two texts come from the caller because text fields have no key; everything else is read from
// the settings.
void ImportCADOptions::FillFromSettings(const juce::String& fileName, const juce::String& kind)
{
    FileName = fileName;
    Kind = kind;
    FillFields(*this);
}

void ImportCADOptions::StoreToSettings() const
{
    StoreFields(*this);
}

void ImportGerberOptions::FillFromSettings(const juce::String& fileName)
{
    FileName = fileName;
    FillFields(*this);
    // The cap has to follow FillFields, which would otherwise overwrite it. Smaller values pass
    // unchanged, and a later StoreToSettings writes the capped number back.
    CutModePasses = std::min(CutModePasses, kMaxCutModePasses);
}

void ImportGerberOptions::StoreToSettings() const
{
    StoreFields(*this);
}

void ImportNCDrillOptions::FillFromSettings(const juce::String& fileName)
{
    FileName = fileName;
    FillFields(*this);
}

// FileName, the five number format fields and SpindleSpeed have no key, so their values last only
// as long as the record.
void ImportNCDrillOptions::StoreToSettings() const
{
    StoreFields(*this);
}
