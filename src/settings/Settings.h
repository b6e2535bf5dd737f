#pragma once
// Loading and saving the settings record gSettings through the settings store
// gMySettings.
//
// Every persisted field is described once in the key table below (key text,
// field, kind, default, limit rule); LoadSettings, SaveSettings and the tests
// walk the same table. Keys in the store that the table does not list are
// neither read nor removed.

#include "settings/MySettings.h"
#include "settings/SettingsStruct.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fills gSettings from gMySettings: an absent key takes its default, a present
// key its text converted (malformed text reads as 0), then the key's limit rule
// applies. Also rebuilds gRecentFiles, selects the kinematics model by name,
// tells the custom colour listener and computes the derived fields. Does
// nothing while gMySettings is null.
void LoadSettings();

// Brings gSettings up to date (RefreshLiveSettings), then writes every field
// of it into gMySettings in table order (plus "applicatonStart",
// "applicatonEnd", "version", the recent files and the kinematics
// parameters), then lets the store write the file unless saveDisabled is
// set. Does nothing while gMySettings is null.
void SaveSettings();

// What LoadSettings and SaveSettings ask of the kinematics models, which sit
// above the settings: the model named under "motionKinematics" and every
// model's parameters, written right after that key. The kinematics folder sets
// them while the program's static objects are made, before any thread runs.
// Unset, a load selects model 1 and a save leaves those keys as the store
// holds them.
struct KinematicsSettingsHooks
{
    int (*idOfName)(const std::string& name) = nullptr; // 0 when no model has that name
    std::string (*nameOfId)(int id) = nullptr;          // "" when no model has that id
    void (*saveParams)(MySettings& store) = nullptr;
};
void SetKinematicsSettingsHooks(const KinematicsSettingsHooks& hooks);

// Fields of the record that a running part of the machine keeps more current
// than the record: the simulated controller's position and slack
// (simPosition, simBacklash). Its thread keeps them apart and never writes
// gSettings, which the message thread copies and saves meanwhile; the source
// copies them into the record given, on the caller's thread.
// RefreshLiveSettings brings gSettings up to date through it: SaveSettings
// does so first, and so does a copy of the record that is written back later
// (the settings window). Set at start-up by whoever makes the long-lived
// machine objects (the main window; tools and tests that need it), never by
// a static initialiser, so it does not hang on which object files are linked
// (an atomic; any thread); unset, nothing is copied.
using LiveSettingsSource = void (*)(SettingsStruct& record);
void SetLiveSettingsSource(LiveSettingsSource source);
void RefreshLiveSettings();

// The live fields: those that the running program writes into gSettings by
// itself, outside the settings window, also while the window edits a copy of
// the record. Where the simulated controller stands (simPosition,
// simBacklash, through the live source); the override factors (the feed and
// spindle panels' sliders, the override commands); the jog speed (the jog
// panel, the jog speed commands); the switches of the Machine, Program and
// View menus; the 3D view's camera (its mouse, the View menu); the camera
// mark's offsets and scale; the warp dialog's resolution; the places and
// sizes of the main window, its panes and tabs, the dialogs, the editor and
// the log; the last file opened; the language; the running time (tim, which
// every save counts up); the system's and the
// controller's identification (the 3D view's start, a connection); the
// drawing imports' options (their dialogs). A bound controller input runs any
// command, and the text commands come in through the pipe, while the window
// is open. LiveSettingsFields holds their values as one record holds them.
struct LiveSettingsFields
{
    std::vector<unsigned char> values;
};
LiveSettingsFields GetLiveSettingsFields(const SettingsStruct& record);
// For a copy of the record that held `taken` when it was made and has been
// edited since, going back over the record: every live field the copy still
// holds as taken gets the value of `current` (the record's live fields now,
// brought up to date since), so the machine stays where it went and what the
// operator set meanwhile stays set; a field the edit changed keeps the edit.
// Array fields count element by element, texts as a whole; NaN counts as
// equal to NaN.
void TakeLiveSettingsFields(SettingsStruct& copy, const LiveSettingsFields& taken,
                            const LiveSettingsFields& current);

// Told by LoadSettings the custom colour it read ("displayColorCustom", ARGB),
// so the interface derives its custom colour set from it. Set by the colour
// table while the program's static objects are made; unset, nothing is told.
void SetCustomColourListener(void (*listener)(uint32_t argb));

// The jog potentiometer's centre position (the pot value, 0 to 1023, at
// which a potentiometer jog runs at half traverse speed) is held to 1..341:
// the speed curve's constants are finite and positive only there.
constexpr int kJogPotCenterMin = 1;
constexpr int kJogPotCenterMax = 341;

// Holds s.jogPotCenter to kJogPotCenterMin..kJogPotCenterMax and derives the
// constants of the speed curve from it: with c the centre and k = 1023 / c
// (integer division), jogPotCenterR1 = 2 ln(k - 1) and
// jogPotCenterR0 = c / (k - 2). The jog speed at pot value p is then
// full * (1 - ln(p / R0 + 1) / R1): full at 0, half at c.
void ComputeJogPotConstants(SettingsStruct& s);

// The release number the settings file records under "version".
extern const char* const kSettingsVersion;

namespace SettingsKeys
{
enum class Kind
{
    Int,    // int, decimal text
    Double, // double, 20 significant digits
    Colour, // uint32 ARGB, "0x" and lowercase hexadecimal digits
    Text,   // wchar_t[capacity], zero-terminated
    Store,  // a store-only key written by SaveSettings (no field)
};

enum class Rule
{
    None,       // stored as read
    Flag,       // > 0 becomes 1, else 0
    Range,      // outside [lo, hi] becomes the nearer end (doubles: not-a-number takes the default)
    MinusOneOr, // below 0 becomes -1, above hi becomes hi
    Computed,   // written, never read: derived at load
};

// What a key does besides plain reading and writing.
enum class Special
{
    None,
    AppStart,         // "applicatonStart": gAppStartTime, written only
    AppEnd,           // "applicatonEnd": the time of the save, written only
    Version,          // "version": kSettingsVersion, written only
    Count,            // cnt: value read plus 1
    RunTime,          // tim: minutes since the last save added before writing
    MenuDlgSize,      // displayMenuDlgSize from displayMenuSize
    ColourCustom,     // displayColorCustom: derives colour set 3 after reading
    CameraPerspective,// not read; set to -pi/6
    RecentFiles,      // "fileRecentCount" and "fileRecent" + i
    Kinematics,       // motionKinematics: model name <-> id, then every model's parameters
    JogPotCenter,     // jogPotCenter: computes jogPotCenterR0 and R1 after reading
    JogPotConstant,   // jogPotCenterR0/R1: computed
};

struct KeyDesc
{
    std::string key;       // full key text, element index included
    Kind kind;
    size_t offset;         // byte offset of the field (element) in SettingsStruct
    int capacity;          // Text: array length N, terminator included
    int maxChars;          // Text: characters kept (N - 1, or 255)
    Rule rule;
    double lo, hi;         // Range / MinusOneOr limits
    double defNumber;      // default of Int and Double
    const char* defText;   // default of Colour ("0x..") and Text
    Special special;
};

// Every key in the order SaveSettings stores them, arrays element by element.
const std::vector<KeyDesc>& GetKeyTable();
// The entry of a key, or null.
const KeyDesc* FindKey(const std::string& key);

// Reading and writing one field through its descriptor (no side effects).
void ReadKey(const KeyDesc& d, const MySettings& store, SettingsStruct& s);
void WriteKey(const KeyDesc& d, MySettings& store, const SettingsStruct& s);

// Colour text forms: every hexadecimal digit of the text, the last eight kept
// ("" gives 0); and "0x" with lowercase digits, no leading zeros ("0x0").
SettingsColour ParseColour(const juce::String& text);
juce::String ColourToText(SettingsColour c);

// Applies a limit rule to a value read (doubles: NaN takes the default).
int LimitInt(const KeyDesc& d, int v);
double LimitDouble(const KeyDesc& d, double v);
} // namespace SettingsKeys

// Copies a text into a fixed wide array, at most maxChars characters, always terminated.
void CopyToWide(wchar_t* dest, int capacity, int maxChars, const juce::String& text);
juce::String WideToString(const wchar_t* text, int capacity);
