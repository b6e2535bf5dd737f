// The import option records: creation values, the fill from and store to the
// settings over every keyed field, the settings loader's edge values as the
// records receive them, and copies.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "import/ImportOptions.h"
#include "settings/Settings.h"
#include "settings/SettingsTestSupport.h"

namespace
{
// The record as "NAME=VALUE" lines, in field order.
template <typename Record>
std::string Dump(const Record& r)
{
    // Fields() is the record's own field table, so a field added there shows up here, and the text
    // in CreationValues has to grow with it.
    std::string out;
    for (const auto& f : Record::Fields())
        out += std::string(f.name) + "=" + f.GetText(r).toStdString() + "\n";
    return out;
}

// The keyed fields of a record, in order.
template <typename Record>
std::vector<const ImportOptionField<Record>*> Keyed()
{
    // The pointers lead into the table Fields() returns, so that table has to outlive them: it
    // must be one lasting table, not a copy made per call.
    std::vector<const ImportOptionField<Record>*> out;
    for (const auto& f : Record::Fields())
        if (!f.key.empty())
            out.push_back(&f);
    return out;
}

// Address of the setting behind a field, found by its key: the key table gives the offset inside
// gSettings. It is untyped, so the caller casts to double for a Double field and to int for an Int
// or a flag, as flags are stored as int. An unknown key gives null.
template <typename Record>
void* Field(const ImportOptionField<Record>& f)
{
    const SettingsKeys::KeyDesc* d = SettingsKeys::FindKey(f.key);
    return d != nullptr ? reinterpret_cast<char*>(&gSettings) + d->offset : nullptr;
}

// Every keyed field: set in the settings, filled into a record, zeroed in the
// settings and stored back. Flags go in as 2 (true) and come back as 1.
template <typename Record>
void FillAndStore(size_t expectedKeys, const std::function<void(Record&)>& fill)
{
    const auto keyed = Keyed<Record>();
    // Counted first, because the loops below check only the keys they find: a field that lost its
    // key would otherwise pass unseen.
    ASSERT_EQ(keyed.size(), expectedKeys);
    using Type = typename ImportOptionField<Record>::Type;
    gSettings = SettingsStruct{};
    for (size_t i = 0; i < keyed.size(); ++i) {
        const auto& f = *keyed[i];
        const SettingsKeys::KeyDesc* d = SettingsKeys::FindKey(f.key);
        ASSERT_NE(d, nullptr) << f.key;
        // The kind must agree before the write below goes through a cast pointer; a double written
        // over an int setting would run into its neighbour.
        ASSERT_EQ(d->kind, f.type == Type::Double ? SettingsKeys::Kind::Double : SettingsKeys::Kind::Int) << f.key;
        // Numbers of one type differ from field to field, so two swapped fields are noticed:
        // position 2 gets 2.25 as a double or 5 as an int. Extents, at position 3 of the CAD
        // record, goes in as 6 and must come out as 6, above the 5 that the loader allows, so
        // filling applies no limit of its own.
        if (f.type == Type::Double)
            *static_cast<double*>(Field(f)) = 0.25 + (double)i;
        else if (f.type == Type::Int)
            *static_cast<int*>(Field(f)) = 3 + (int)i;
        else
            *static_cast<int*>(Field(f)) = i % 2 == 0 ? 2 : 0;
    }
    Record r;
    fill(r);
    for (size_t i = 0; i < keyed.size(); ++i) {
        const auto& f = *keyed[i];
        if (f.type == Type::Double)
            EXPECT_EQ(r.*f.number, 0.25 + (double)i) << f.name;
        else if (f.type == Type::Int)
            EXPECT_EQ(r.*f.integer, 3 + (int)i) << f.name;
        else
            EXPECT_EQ(r.*f.flag, i % 2 == 0) << f.name;
    }
    // Cleared again so that the values read below can only have come from the record.
    gSettings = SettingsStruct{};
    r.StoreToSettings();
    for (size_t i = 0; i < keyed.size(); ++i) {
        const auto& f = *keyed[i];
        if (f.type == Type::Double)
            EXPECT_EQ(*static_cast<double*>(Field(f)), 0.25 + (double)i) << f.key;
        else if (f.type == Type::Int)
            EXPECT_EQ(*static_cast<int*>(Field(f)), 3 + (int)i) << f.key;
        else
            EXPECT_EQ(*static_cast<int*>(Field(f)), i % 2 == 0 ? 1 : 0) << f.key;
    }
    gSettings = SettingsStruct{};
}

// The keyed fields come in the order of their keys in the settings table.
template <typename Record>
void ExpectKeyOrder()
{
    std::vector<std::string> fromTable;
    const auto keyed = Keyed<Record>();
    // The table is walked on the outside, so the keys come out in table order whatever the
    // record's order is. A key that the table lacks makes this list shorter and fails the
    // comparison too.
    for (const SettingsKeys::KeyDesc& d : SettingsKeys::GetKeyTable())
        for (const auto* f : keyed)
            if (f->key == d.key)
                fromTable.push_back(d.key);
    std::vector<std::string> fromRecord;
    for (const auto* f : keyed)
        fromRecord.push_back(f->key);
    EXPECT_EQ(fromRecord, fromTable);
}

TEST(ImportOptions, FillAndStoreEveryKey)
{
    // Each number counts the keyed fields, so a new key means a new count here. The lambdas hide
    // that only the CAD fill takes a kind besides the file name.
    FillAndStore<ImportCADOptions>(46, [](ImportCADOptions& r) { r.FillFromSettings("a.dxf", "DXF"); });
    FillAndStore<ImportGerberOptions>(47, [](ImportGerberOptions& r) { r.FillFromSettings("a.gbr"); });
    FillAndStore<ImportNCDrillOptions>(13, [](ImportNCDrillOptions& r) { r.FillFromSettings("a.drl"); });
}

TEST(ImportOptions, KeysFollowTheSettingsOrder)
{
    ExpectKeyOrder<ImportCADOptions>();
    ExpectKeyOrder<ImportNCDrillOptions>();
}

TEST(ImportOptions, FillSetsTheTextsAndStoreLeavesTheUnkeyedFields)
{
    gSettings = SettingsStruct{};
    ImportNCDrillOptions d;
    d.FillFromSettings("board.drl");
    EXPECT_EQ(d.FileName, "board.drl");
    // The file-format fields and the speed have no key: fill leaves them.
    EXPECT_TRUE(d.Metric && d.KeepLeadingZeros && d.KeepTrailingZeros);
    EXPECT_EQ(d.SpindleSpeed, -1);
    ImportCADOptions c;
    c.FillFromSettings("plot.plt", "HPGL/PLT");
    EXPECT_EQ(c.FileName, "plot.plt");
    EXPECT_EQ(c.Kind, "HPGL/PLT");
}

TEST(ImportOptions, CreationValues)
{
    // The whole record is compared as text, in field order, so a field added, renamed or moved
    // fails here as much as a changed creation value. Doubles print with at least one decimal, as
    // in 1.0, while flags print as 0 or 1.
    EXPECT_EQ(Dump(ImportCADOptions{}),
              "FileName=\nKind=\nScriptEnabled=0\nUnitsMM=1\nScale=1.0\nExtents=0\nInterpolateArcs=0\nLoops=1\n"
              "FeedSpeed=0.0\nPlungeSpeed=0.0\nUseToolChange=0\nUseToolChangePause=0\nUseSpindle=1\n"
              "SpindleSpeed=24000.0\nUseFlood=0\nUseMist=0\nMode=1\nUseUVW=0\nPlane=0\nSafeHeightEnabled=1\n"
              "SafeHeight=0.0\nStartHeight=0.0\nStepDown=0.0\nCutHeight=0.0\nTabEnabled=0\nTabDistance=0.0\n"
              "TabSize=0.0\nTangKnifeEnabled=0\nBottomOffSpindle=0\nBottomOffFlood=0\nBottomOffMist=0\n"
              "BottomOffDelay=0.0\nBottomOffPause=0\nTopOffSpindle=0\nTopOffFlood=0\nTopOffMist=0\n"
              "TopOffDelay=0.0\nTopOffPause=0\nTopOnSpindle=0\nTopOnFlood=0\nTopOnMist=0\nTopOnDelay=0.0\n"
              "TopOnPause=0\nBottomOnSpindle=0\nBottomOnFlood=0\nBottomOnMist=0\nBottomOnDelay=0.0\n"
              "BottomOnPause=0\n");
    // The spindle speed starts at -1 here and in the drill record, against 24000 in the CAD
    // record.
    EXPECT_EQ(Dump(ImportGerberOptions{}),
              "FileName=\nScriptEnabled=0\nFeedSpeed=0.0\nPlungeSpeed=0.0\nSafeHeight=0.0\nStartHeight=0.0\n"
              "UseToolChange=0\nUseSpindle=1\nSpindleSpeed=-1.0\nUseFlood=0\nUseMist=0\nMirror=0\n"
              "PCBSizeX=0.0\nPCBSizeY=0.0\nUsePolygons=1\nUseTracks=1\nUsePads=1\nUsePadsWithHoles=1\n"
              "MarkPadsCircle=0\nMarkPadsRectangle=0\nMarkPadsOval=0\nMarkPadsPolygon=0\nMarkPadsOther=0\n"
              "MarkPadsCutHeight=0.0\nMarkPadsPause=0\nMarkPadsToolNumber=0\nDrillPadsCircle=0\n"
              "DrillPadsRectangle=0\nDrillPadsOval=0\nDrillPadsPolygon=0\nDrillPadsOther=0\n"
              "DrillPadsCutHeight=0.0\nDrillPadsPause=0\nDrillPadsToolNumber=0\nCutModeIsolation=1\n"
              "CutModeCenterline=0\nCutModePasses=1\nCutModeCutHeight=0.0\nCutModePause=0\n"
              "CutModeToolNumber=0\nCutModeToolDiameter=0.0\nClearCopperEnabled=0\nClearCopperOutline=1\n"
              "ClearCopperBorder=0.0\nClearCopperCutHeight=0.0\nClearCopperPause=0\nClearCopperToolNumber=0\n"
              "ClearCopperToolDiameter=0.0\n");
    EXPECT_EQ(Dump(ImportNCDrillOptions{}),
              "FileName=\nMetric=1\nKeepLeadingZeros=1\nKeepTrailingZeros=1\nFormatInteger=0\nFormatDecimal=0\n"
              "ScriptEnabled=0\nFeedSpeed=0.0\nPlungeSpeed=0.0\nSafeHeight=0.0\nStartHeight=0.0\nCutHeight=0.0\n"
              "UseToolChange=0\nUseSpindle=1\nSpindleSpeed=-1.0\nUseFlood=0\nUseMist=0\nMirror=0\nPCBSizeX=0.0\n"
              "PCBSizeY=0.0\n");
}

// A settings file holding one key, loaded, then the record filled from it.
class LoadedEdge : public SettingsStoreTest
{
protected:
    std::string Load(const char* key, const char* stored, const char* field)
    {
        // The order counts: the key is stored, LoadSettings reads it into gSettings with its
        // limits applied, and only then can a record be filled, because the fill reads gSettings
        // and not the file.
        juce::StringPairArray keys;
        keys.set(key, stored);
        SetKeys(keys);
        LoadSettings();
        // The part before the first underscore picks the record: importCAD_Mode gives importCAD.
        // Whatever is neither importCAD nor importGerber is treated as a drill key.
        const juce::String prefix = juce::String(key).upToFirstOccurrenceOf("_", false, false);
        if (prefix == "importCAD") {
            ImportCADOptions r;
            r.FillFromSettings("f", "DXF");
            // The lookup result is used without a check, so the table must name an existing field;
            // an unknown name gives null.
            return FindImportOptionField<ImportCADOptions>(field)->GetText(r).toStdString();
        }
        if (prefix == "importGerber") {
            ImportGerberOptions r;
            r.FillFromSettings("f");
            return FindImportOptionField<ImportGerberOptions>(field)->GetText(r).toStdString();
        }
        ImportNCDrillOptions r;
        r.FillFromSettings("f");
        return FindImportOptionField<ImportNCDrillOptions>(field)->GetText(r).toStdString();
    }
};

TEST_F(LoadedEdge, RecordsTakeTheLoadedValues)
{
    struct Edge
    {
        const char* key;
        const char* stored;
        const char* field;
        const char* value;
    };
    // A number outside its range moves to the nearer limit: Extents -3 becomes 0 and 9 becomes 5.
    // Text that is no finite number falls back to a set value, 1500.0 for the feed speed and 0.0
    // for the pad cut height. The limits belong to the key and not to the field name: PCBSizeX
    // keeps 200000 for Gerber but stops at 100000 for drill files. Flags too are limited and not
    // tested for nonzero, so UseSpindle -1 gives 0.
    const Edge edges[] = {
        {"importCAD_Mode", "7", "Mode", "1"},
        {"importCAD_Mode", "-2", "Mode", "0"},
        {"importCAD_Extents", "-3", "Extents", "0"},
        {"importCAD_Extents", "9", "Extents", "5"},
        {"importCAD_Loops", "0", "Loops", "1"},
        {"importCAD_Loops", "5000", "Loops", "1000"},
        {"importCAD_Scale", "20000", "Scale", "10000.0"},
        {"importCAD_Plane", "3", "Plane", "2"},
        {"importCAD_BottomOnDelay", "500", "BottomOnDelay", "180.0"},
        {"importCAD_SafeHeight", "-2e6", "SafeHeight", "-1000000.0"},
        {"importCAD_UseToolChangePause", "4", "UseToolChangePause", "1"},
        {"importCAD_FeedSpeed", "nan", "FeedSpeed", "1500.0"},
        {"importGerber_CutModeToolNumber", "20000", "CutModeToolNumber", "10000"},
        {"importGerber_CutModeToolNumber", "-5", "CutModeToolNumber", "0"},
        {"importGerber_ClearCopperBorder", "250", "ClearCopperBorder", "100.0"},
        {"importGerber_PCBSizeX", "200000", "PCBSizeX", "200000.0"},
        {"importGerber_CutModePasses", "3", "CutModePasses", "3"},
        {"importGerber_CutModePasses", "5000", "CutModePasses", "1000"},
        {"importGerber_CutModePasses", "2147483647", "CutModePasses", "1000"},
        {"importGerber_MarkPadsCutHeight", "abc", "MarkPadsCutHeight", "0.0"},
        {"importNCDrill_PCBSizeX", "200000", "PCBSizeX", "100000.0"},
        {"importNCDrill_UseMist", "7", "UseMist", "1"},
        {"importNCDrill_UseSpindle", "-1", "UseSpindle", "0"},
        {"importNCDrill_CutHeight", "1e300", "CutHeight", "1000000.0"},
    };
    for (const Edge& e : edges)
        EXPECT_EQ(Load(e.key, e.stored, e.field), e.value) << e.key << " = " << e.stored;
}

TEST(ImportOptions, CopyOutlivesTheHandedRecord)
{
    auto handed = std::make_unique<ImportCADOptions>();
    handed->FillFromSettings("/tmp/part.dxf", "DXF");
    handed->Loops = 7;
    handed->TopOnDelay = 1.5;
    const ImportCADOptions copy = *handed;
    // Taken while the first record still exists; the copy is compared only after that record is
    // destroyed, so it must hold its own texts.
    const std::string before = Dump(*handed);
    handed.reset();
    EXPECT_EQ(Dump(copy), before);
    EXPECT_EQ(copy.FileName, "/tmp/part.dxf");
    EXPECT_EQ(copy.Kind, "DXF");

    auto gerber = std::make_unique<ImportGerberOptions>();
    gerber->FileName = "board.gbr";
    gerber->CutModePasses = 3;
    const ImportGerberOptions gcopy = *gerber;
    gerber.reset();
    EXPECT_EQ(gcopy.FileName, "board.gbr");
    EXPECT_EQ(gcopy.CutModePasses, 3);
}

TEST(ImportOptions, FieldsSetByText)
{
    ImportCADOptions r;
    const auto* loops = FindImportOptionField<ImportCADOptions>("Loops");
    const auto* scale = FindImportOptionField<ImportCADOptions>("Scale");
    const auto* units = FindImportOptionField<ImportCADOptions>("UnitsMM");
    ASSERT_TRUE(loops && scale && units);
    // Names are matched with their case: loops does not find Loops, and the result is null.
    EXPECT_EQ(FindImportOptionField<ImportCADOptions>("loops"), nullptr);
    EXPECT_TRUE(loops->SetText(r, "12"));
    // Refused text returns false and leaves the field as it was, so Loops is still 12 below. 1.5
    // is no whole number and 3000000000 exceeds the int limit of 2147483647.
    EXPECT_FALSE(loops->SetText(r, "1.5"));
    EXPECT_FALSE(loops->SetText(r, "3000000000"));
    EXPECT_EQ(r.Loops, 12);
    EXPECT_TRUE(scale->SetText(r, "2.5"));
    // Infinity is refused, and so is a decimal comma; the 2.5 set before stays.
    EXPECT_FALSE(scale->SetText(r, "inf"));
    EXPECT_FALSE(scale->SetText(r, "2,5"));
    EXPECT_EQ(r.Scale, 2.5);
    EXPECT_TRUE(units->SetText(r, "false"));
    EXPECT_FALSE(r.UnitsMM);
    // A flag takes the word false but not the digit 2, unlike the loader, which turns a stored 4
    // into 1.
    EXPECT_FALSE(units->SetText(r, "2"));
}
} // namespace
