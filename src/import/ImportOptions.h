#pragma once
// The option records of the imports: ImportCADOptions (DXF and HP-GL),
// ImportGerberOptions and ImportNCDrillOptions. Each is a plain value: a new
// record holds its creation values, FillFromSettings takes the file name and
// every field that has a settings key from gSettings, StoreToSettings puts
// those fields back (flags as 1 or 0; the texts and the fields without a key
// stay out), and a copy is a copy of every field.
//
// Each record also lists its fields in order (Fields()) with their names,
// types and settings keys, so that a tool can print and set them by name.

#include <cstdint>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

// One field of an option record.
template <typename Record>
struct ImportOptionField
{
    enum class Type
    {
        Text,
        Bool,
        Int,
        Double,
    };
    const char* name;
    Type type;
    juce::String Record::*text = nullptr;
    bool Record::*flag = nullptr;
    int32_t Record::*integer = nullptr;
    double Record::*number = nullptr;
    std::string key;   // settings key; empty when the field has none

    // The value as text: a flag 0 or 1, an integer in decimal, a number in
    // the G-code number format.
    juce::String GetText(const Record& r) const;
    // Sets the field from a text (a flag from 0, 1, true or false); false
    // when the text is no value of the field's type (nothing changes).
    bool SetText(Record& r, const juce::String& value) const;
};

struct ImportCADOptions
{
    juce::String FileName;
    juce::String Kind;   // "DXF" or "HPGL/PLT"
    bool ScriptEnabled = false;
    bool UnitsMM = true;
    double Scale = 1.0;
    int32_t Extents = 0;
    bool InterpolateArcs = false;
    int32_t Loops = 1;
    double FeedSpeed = 0;
    double PlungeSpeed = 0;
    bool UseToolChange = false;
    bool UseToolChangePause = false;
    bool UseSpindle = true;
    double SpindleSpeed = 24000;
    bool UseFlood = false;
    bool UseMist = false;
    int32_t Mode = 1;
    bool UseUVW = false;
    int32_t Plane = 0;
    bool SafeHeightEnabled = true;
    double SafeHeight = 0;
    double StartHeight = 0;
    double StepDown = 0;
    double CutHeight = 0;
    bool TabEnabled = false;
    double TabDistance = 0;
    double TabSize = 0;
    bool TangKnifeEnabled = false;
    bool BottomOffSpindle = false;
    bool BottomOffFlood = false;
    bool BottomOffMist = false;
    double BottomOffDelay = 0;
    bool BottomOffPause = false;
    bool TopOffSpindle = false;
    bool TopOffFlood = false;
    bool TopOffMist = false;
    double TopOffDelay = 0;
    bool TopOffPause = false;
    bool TopOnSpindle = false;
    bool TopOnFlood = false;
    bool TopOnMist = false;
    double TopOnDelay = 0;
    bool TopOnPause = false;
    bool BottomOnSpindle = false;
    bool BottomOnFlood = false;
    bool BottomOnMist = false;
    double BottomOnDelay = 0;
    bool BottomOnPause = false;

    void FillFromSettings(const juce::String& fileName, const juce::String& kind);
    void StoreToSettings() const;
    static const std::vector<ImportOptionField<ImportCADOptions>>& Fields();
};

struct ImportGerberOptions
{
    // The most isolation passes a record takes from the settings: each pass
    // is a whole outline of the board.
    static constexpr int32_t kMaxCutModePasses = 1000;

    juce::String FileName;
    bool ScriptEnabled = false;
    double FeedSpeed = 0;
    double PlungeSpeed = 0;
    double SafeHeight = 0;
    double StartHeight = 0;
    bool UseToolChange = false;
    bool UseSpindle = true;
    double SpindleSpeed = -1;
    bool UseFlood = false;
    bool UseMist = false;
    bool Mirror = false;
    double PCBSizeX = 0;
    double PCBSizeY = 0;
    bool UsePolygons = true;
    bool UseTracks = true;
    bool UsePads = true;
    bool UsePadsWithHoles = true;
    bool MarkPadsCircle = false;
    bool MarkPadsRectangle = false;
    bool MarkPadsOval = false;
    bool MarkPadsPolygon = false;
    bool MarkPadsOther = false;
    double MarkPadsCutHeight = 0;
    bool MarkPadsPause = false;
    int32_t MarkPadsToolNumber = 0;
    bool DrillPadsCircle = false;
    bool DrillPadsRectangle = false;
    bool DrillPadsOval = false;
    bool DrillPadsPolygon = false;
    bool DrillPadsOther = false;
    double DrillPadsCutHeight = 0;
    bool DrillPadsPause = false;
    int32_t DrillPadsToolNumber = 0;
    bool CutModeIsolation = true;
    bool CutModeCenterline = false;
    int32_t CutModePasses = 1;
    double CutModeCutHeight = 0;
    bool CutModePause = false;
    int32_t CutModeToolNumber = 0;
    double CutModeToolDiameter = 0;
    bool ClearCopperEnabled = false;
    bool ClearCopperOutline = true;
    double ClearCopperBorder = 0;
    double ClearCopperCutHeight = 0;
    bool ClearCopperPause = false;
    int32_t ClearCopperToolNumber = 0;
    double ClearCopperToolDiameter = 0;

    // CutModePasses is held at kMaxCutModePasses.
    void FillFromSettings(const juce::String& fileName);
    void StoreToSettings() const;
    static const std::vector<ImportOptionField<ImportGerberOptions>>& Fields();
};

struct ImportNCDrillOptions
{
    juce::String FileName;
    // The drill file's own format: set by the option dialog from the file.
    bool Metric = true;
    bool KeepLeadingZeros = true;
    bool KeepTrailingZeros = true;
    int32_t FormatInteger = 0;
    int32_t FormatDecimal = 0;
    bool ScriptEnabled = false;
    double FeedSpeed = 0;
    double PlungeSpeed = 0;
    double SafeHeight = 0;
    double StartHeight = 0;
    double CutHeight = 0;
    bool UseToolChange = false;
    bool UseSpindle = true;
    double SpindleSpeed = -1;   // always -1: the spindle starts without a speed word
    bool UseFlood = false;
    bool UseMist = false;
    bool Mirror = false;
    double PCBSizeX = 0;
    double PCBSizeY = 0;

    void FillFromSettings(const juce::String& fileName);
    void StoreToSettings() const;
    static const std::vector<ImportOptionField<ImportNCDrillOptions>>& Fields();
};

// The field of that name; null when the record has none.
template <typename Record>
const ImportOptionField<Record>* FindImportOptionField(const juce::String& name)
{
    for (const auto& f : Record::Fields())
        if (name == f.name)
            return &f;
    return nullptr;
}
