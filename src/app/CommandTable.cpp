// The command table: the menu path, parent and initial tick of every id, the
// display names and shortcut texts, menus and the key list.

#include "app/Command.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

#include "app/RecentFiles.h"
#include "app/KeyPressText.h"
#include "core/TextHelpers.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"
#include "settings/Settings.h"
#include "settings/Translations.h"

namespace
{
// Pairs a command id with its menu path. Slashes separate the levels of the path, and ParentOf
// works out the parent from them. Leading "@" or "/" characters are marks, not levels: BarePath
// strips both, and a leading "/" also keeps the entry out of the parent lookup and out of
// translation.
struct FixedPath
{
    // The same numbers are written out in PathOf, InitialTick and the explicit parents, so
    // renumbering an entry means changing those places too.
    int id;
    // Points at a string literal, so the pointer stays valid for the whole run and the maps built
    // from the table can keep it without copying.
    const char* path;
};

// Every id with a fixed menu path; the numbered ranges are made in PathOf.
const FixedPath kFixedPaths[] = {
    {1, "@@File"},
    {2, "File/Close"},
    {3, "File/Open ..."},
    {4, "File/Open Last File"},
    {5, "File/Recent Files"},
    {106, "File/Import G-Code ..."},
    {107, "File/Import DXF ..."},
    {108, "File/Import PLT, HPGL ..."},
    {109, "File/Import Gerber ..."},
    {110, "File/Import NC Drill ..."},
    {111, "File/Import CSV ..."},
    {112, "File/Export G-Code ..."},
    {113, "File/Export DXF ..."},
    {114, "File/Export CSV ..."},
    {115, "File/Settings ..."},
    {116, "File/Import Settings ..."},
    {117, "File/Export Settings ..."},
    {118, "File/Backup Profile ..."},
    {119, "File/Language"},
    {152, "File/Exit"},
    {154, "@@View"},
    {155, "View/Top View"},
    {156, "View/Side View"},
    {157, "View/Front View"},
    {158, "View/Perspective View"},
    {159, "View/Zoom In"},
    {160, "View/Zoom Out"},
    {161, "View/Zoom Position"},
    {162, "View/Zoom Part"},
    {163, "View/Follow Position"},
    {164, "View/Center Zero"},
    {165, "@View/Show"},
    {166, "View/Show/Show Grid"},
    {167, "View/Show/Show Axes Lines"},
    {168, "View/Show/Show Axes Center"},
    {169, "View/Show/Show Limits"},
    {170, "View/Show/Show Extents"},
    {171, "View/Show/Show Toolpath History"},
    {172, "View/Show/Show Gauges"},
    {173, "View/Show/Show Hoover"},
    {174, "View/Show/Show Completed"},
    {175, "View/Show/Show DepthTest"},
    {176, "View/Show/Show Multisample"},
    {177, "View/Show/Show Objects"},
    {178, "@View/Panel"},
    {179, "View/Panel/Position"},
    {180, "View/Panel/3D"},
    {181, "View/Panel/G-Code"},
    {182, "View/Reset Windows"},
    {184, "@@Program"},
    {185, "Program/Reload"},
    {186, "Program/Edit ..."},
    {187, "@Program/Lines"},
    {188, "Program/Lines/Next"},
    {189, "Program/Lines/Next Page"},
    {190, "Program/Lines/Previous"},
    {191, "Program/Lines/Previous Page"},
    {192, "Program/Lines/Forward"},
    {193, "Program/Lines/Reverse"},
    {194, "Program/Lines/Find Comment"},
    {195, "Program/Lines/Find Toolchange"},
    {196, "Program/Lines/Find Spindle"},
    {197, "Program/Lines/Optional Block Enabled"},
    {198, "@Program/MDI"},
    {199, "Program/MDI/Select"},
    {200, "Program/MDI/Show History"},
    {201, "Program/MDI/Clear History"},
    {202, "@Program/Bookmarks"},
    {203, "Program/Bookmarks/Select Next"},
    {204, "Program/Bookmarks/Select Previous"},
    {205, "Program/Bookmarks/Select All"},
    {206, "Program/Bookmarks/Toggle"},
    {207, "Program/Bookmarks/Clear"},
    {208, "Program/Bookmarks/Set"},
    {209, "Program/Bookmarks/Tool Block"},
    {210, "Program/Bookmarks/Spindle Block"},
    {211, "Program/Transformation ..."},
    {212, "Program/Shift ..."},
    {213, "Program/Scale ..."},
    {214, "Program/Rotate ..."},
    {215, "Program/Mirror ..."},
    {216, "Program/Points ..."},
    {217, "Program/Undo"},
    {218, "Program/Reset"},
    {219, "Program/Warp ..."},
    {220, "Program/Copy XYZ->UVW"},
    {221, "Program/Copy UVW->XYZ"},
    {222, "Program/Swap XYZ<->UVW"},
    {223, "Program/Copy To Clipboard"},
    {224, "Program/Paste From Clipboard"},
    {226, "@@Machine"},
    {227, "Machine/Emergency Stop"},
    {228, "Machine/Start"},
    {229, "Machine/Stop"},
    {230, "Machine/Pause"},
    {231, "@Machine/Options"},
    {232, "Machine/Options/Single Step"},
    {233, "Machine/Options/Optional Pause"},
    {234, "Machine/Options/Ignore Limits"},
    {235, "@Machine/Override"},
    {236, "@Machine/Override/Traverse"},
    {237, "Machine/Override/Traverse/Value"},
    {238, "Machine/Override/Traverse/Reset"},
    {239, "Machine/Override/Traverse/Increase"},
    {240, "Machine/Override/Traverse/Decrease"},
    {241, "@Machine/Override/Feed"},
    {242, "Machine/Override/Feed/Value"},
    {243, "Machine/Override/Feed/Reset"},
    {244, "Machine/Override/Feed/Increase"},
    {245, "Machine/Override/Feed/Decrease"},
    {246, "Machine/Override/Feed/Show"},
    {247, "@Machine/Override/Spindle"},
    {248, "Machine/Override/Spindle/Value"},
    {249, "Machine/Override/Spindle/Reset"},
    {250, "Machine/Override/Spindle/Increase"},
    {251, "Machine/Override/Spindle/Decrease"},
    {252, "Machine/Override/Spindle/Show"},
    {253, "@Machine/Advanced"},
    {254, "Machine/Advanced/Start Loop ..."},
    {256, "Machine/Advanced/Start From Selected Line"},
    {257, "Machine/Advanced/Start From Bookmark To Bookmark"},
    {258, "Machine/Advanced/Start From Beginning To Bookmark"},
    {259, "Machine/Advanced/Start From Bookmark To End"},
    {260, "Machine/Mist"},
    {261, "Machine/Flood"},
    {262, "Machine/Spindle"},
    {263, "Machine/Spindle/CW"},
    {264, "Machine/Spindle/CCW"},
    {265, "@Machine/Outputs"},
    {274, "@Machine/Tools"},
    {275, "/Machine/Tools/Active"},
    {276, "@Machine/Tools/Change"},
    {577, "@Machine/Tools/Select"},
    {878, "Machine/Tools/Edit Tool Table"},
    {879, "@Machine/Move"},
    {880, "Machine/Move/To Zero"},
    {881, "Machine/Move/To ..."},
    {882, "Machine/Move/To Value ..."},
    {883, "@Machine/Move/Axis To Zero"},
    {884, "Machine/Move/Axis To Zero/X"},
    {885, "Machine/Move/Axis To Zero/Y"},
    {886, "Machine/Move/Axis To Zero/Z"},
    {887, "Machine/Move/Axis To Zero/A"},
    {888, "Machine/Move/Axis To Zero/B"},
    {889, "Machine/Move/Axis To Zero/C"},
    {890, "Machine/Move/Axis To Zero/U"},
    {891, "Machine/Move/Axis To Zero/V"},
    {892, "Machine/Move/Axis To Zero/W"},
    {893, "Machine/Move/Axis To Zero/XY"},
    {894, "Machine/Move/Axis To Zero/UV"},
    {895, "Machine/Move/To G28"},
    {896, "Machine/Move/To G30"},
    {897, "Machine/Move/To Selected Line"},
    {898, "Machine/Move/To Selected Line XY"},
    {899, "Machine/Move/Position To Camera"},
    {900, "Machine/Move/Camera To Position"},
    {901, "Machine/Move/Camera To Selected Line XY"},
    {902, "@Machine/Absolute Position"},
    {903, "Machine/Absolute Position/To Zero"},
    {904, "Machine/Absolute Position/To ..."},
    {905, "Machine/Absolute Position/To Value ..."},
    {906, "@Machine/Absolute Position/Axis To Zero"},
    {907, "Machine/Absolute Position/Axis To Zero/X"},
    {908, "Machine/Absolute Position/Axis To Zero/Y"},
    {909, "Machine/Absolute Position/Axis To Zero/Z"},
    {910, "Machine/Absolute Position/Axis To Zero/A"},
    {911, "Machine/Absolute Position/Axis To Zero/B"},
    {912, "Machine/Absolute Position/Axis To Zero/C"},
    {913, "Machine/Absolute Position/Axis To Zero/U"},
    {914, "Machine/Absolute Position/Axis To Zero/V"},
    {915, "Machine/Absolute Position/Axis To Zero/W"},
    {916, "Machine/Absolute Position/Axis To Zero/XY"},
    {917, "Machine/Absolute Position/Axis To Zero/UV"},
    {918, "Machine/Absolute Position/To G28"},
    {919, "Machine/Absolute Position/To G30"},
    {920, "Machine/Absolute Position/As G28"},
    {921, "Machine/Absolute Position/As G30"},
    {922, "Machine/Absolute Position/Reset THC"},
    {923, "@Machine/Work Position"},
    {924, "Machine/Work Position/To Zero"},
    {925, "Machine/Work Position/To ..."},
    {926, "Machine/Work Position/To Value ..."},
    {927, "@Machine/Work Position/Axis To Zero"},
    {928, "Machine/Work Position/Axis To Zero/X"},
    {929, "Machine/Work Position/Axis To Zero/Y"},
    {930, "Machine/Work Position/Axis To Zero/Z"},
    {931, "Machine/Work Position/Axis To Zero/A"},
    {932, "Machine/Work Position/Axis To Zero/B"},
    {933, "Machine/Work Position/Axis To Zero/C"},
    {934, "Machine/Work Position/Axis To Zero/U"},
    {935, "Machine/Work Position/Axis To Zero/V"},
    {936, "Machine/Work Position/Axis To Zero/W"},
    {937, "Machine/Work Position/Axis To Zero/XY"},
    {938, "Machine/Work Position/Axis To Zero/UV"},
    {939, "Machine/Work Position/Measure"},
    {940, "Machine/Work Position/Selected Line"},
    {941, "Machine/Work Position/Selected Line XY"},
    {942, "Machine/Work Position/Camera XY"},
    {943, "@Machine/Work Offset"},
    {944, "Machine/Work Offset/To Zero"},
    {945, "Machine/Work Offset/To ..."},
    {946, "Machine/Work Offset/To Value ..."},
    {947, "@Machine/Work Offset/Axis To Zero"},
    {948, "Machine/Work Offset/Axis To Zero/X"},
    {949, "Machine/Work Offset/Axis To Zero/Y"},
    {950, "Machine/Work Offset/Axis To Zero/Z"},
    {951, "Machine/Work Offset/Axis To Zero/A"},
    {952, "Machine/Work Offset/Axis To Zero/B"},
    {953, "Machine/Work Offset/Axis To Zero/C"},
    {954, "Machine/Work Offset/Axis To Zero/U"},
    {955, "Machine/Work Offset/Axis To Zero/V"},
    {956, "Machine/Work Offset/Axis To Zero/W"},
    {957, "Machine/Work Offset/Axis To Zero/XY"},
    {958, "Machine/Work Offset/Axis To Zero/UV"},
    {959, "@Machine/Tool Offset"},
    {960, "Machine/Tool Offset/To Zero"},
    {961, "Machine/Tool Offset/To ..."},
    {962, "Machine/Tool Offset/To Value ..."},
    {963, "@Machine/Tool Offset/Axis To Zero"},
    {964, "Machine/Tool Offset/Axis To Zero/X"},
    {965, "Machine/Tool Offset/Axis To Zero/Y"},
    {966, "Machine/Tool Offset/Axis To Zero/Z"},
    {967, "Machine/Tool Offset/Axis To Zero/A"},
    {968, "Machine/Tool Offset/Axis To Zero/B"},
    {969, "Machine/Tool Offset/Axis To Zero/C"},
    {970, "Machine/Tool Offset/Axis To Zero/U"},
    {971, "Machine/Tool Offset/Axis To Zero/V"},
    {972, "Machine/Tool Offset/Axis To Zero/W"},
    {973, "Machine/Tool Offset/Axis To Zero/XY"},
    {974, "Machine/Tool Offset/Axis To Zero/UV"},
    {975, "Machine/Tool Offset/From Tool Table"},
    {976, "Machine/Tool Offset/Measure"},
    {977, "@Machine/Coordinate System"},
    {978, "Machine/Coordinate System/Active"},
    {979, "@Machine/Coordinate System/Select"},
    {980, "Machine/Coordinate System/Select/1"},
    {981, "Machine/Coordinate System/Select/2"},
    {982, "Machine/Coordinate System/Select/3"},
    {983, "Machine/Coordinate System/Select/4"},
    {984, "Machine/Coordinate System/Select/5"},
    {985, "Machine/Coordinate System/Select/6"},
    {986, "Machine/Coordinate System/Select/7"},
    {987, "Machine/Coordinate System/Select/8"},
    {988, "Machine/Coordinate System/Select/9"},
    {989, "Machine/Coordinate System/To Zero"},
    {990, "Machine/Coordinate System/To ..."},
    {991, "Machine/Coordinate System/To Value ..."},
    {992, "@Machine/Coordinate System/Axis To Zero"},
    {993, "Machine/Coordinate System/Axis To Zero/X"},
    {994, "Machine/Coordinate System/Axis To Zero/Y"},
    {995, "Machine/Coordinate System/Axis To Zero/Z"},
    {996, "Machine/Coordinate System/Axis To Zero/A"},
    {997, "Machine/Coordinate System/Axis To Zero/B"},
    {998, "Machine/Coordinate System/Axis To Zero/C"},
    {999, "Machine/Coordinate System/Axis To Zero/U"},
    {1000, "Machine/Coordinate System/Axis To Zero/V"},
    {1001, "Machine/Coordinate System/Axis To Zero/W"},
    {1002, "Machine/Coordinate System/Axis To Zero/XY"},
    {1003, "Machine/Coordinate System/Axis To Zero/UV"},
    {1004, "Machine/Home"},
    {1005, "Machine/Measure"},
    {1006, "Machine/Measure/Measure Coordinate System"},
    {1007, "Machine/Measure/Measure Work Offset"},
    {1008, "Machine/Measure/Measure Circle Center"},
    {1009, "Machine/Measure/Measure Surface"},
    {1010, "Machine/Camera"},
    {1011, "Machine/Camera/Show"},
    {1012, "@Machine/Camera/Set Offset"},
    {1013, "Machine/Camera/Set Offset/Mark"},
    {1014, "Machine/Camera/Set Offset/Read 1"},
    {1015, "Machine/Camera/Set Offset/Read 2"},
    {1016, "Machine/Camera/Set Offset/Set Offset ..."},
    {1017, "Machine/Camera/Set Offset/Set Offset"},
    {1018, "Machine/Camera/Set Offset/Calibrate Scale"},
    {1019, "@Machine/User Defined"},
    {1120, "Machine/User Defined/Reload"},
    {1121, "@Machine/Controller"},
    {1122, "Machine/Controller/Reconnect"},
    {1123, "Machine/Controller/Reset"},
    {1124, "Machine/Controller/Firmware Update"},
    {1125, "@Machine/Controller/Advanced"},
    {1126, "Machine/Controller/Advanced/Set Parameters"},
    {1127, "Machine/Controller/Advanced/Check Memory"},
    {1128, "Machine/Controller/Advanced/Revert to V1"},
    {1129, "Machine/Controller/Advanced/Revert to V2"},
    {1133, "@@Help"},
    {1134, "Help/User Manual ..."},
    {1135, "Help/G-Code Manual ..."},
    {1139, "Help/Check For Updates"},
    {1140, "Help/Show Log ..."},
    {1141, "Help/About ..."},
    {1143, "@@Jog"},
    {1144, "Jog Axis X-"},
    {1145, "Jog Axis X+"},
    {1146, "Jog Axis Y-"},
    {1147, "Jog Axis Y+"},
    {1148, "Jog Axis Z-"},
    {1149, "Jog Axis Z+"},
    {1150, "Jog Axis A-"},
    {1151, "Jog Axis A+"},
    {1152, "Jog Axis B-"},
    {1153, "Jog Axis B+"},
    {1154, "Jog Axis C-"},
    {1155, "Jog Axis C+"},
    {1156, "Jog Axis U-"},
    {1157, "Jog Axis U+"},
    {1158, "Jog Axis V-"},
    {1159, "Jog Axis V+"},
    {1160, "Jog Axis W-"},
    {1161, "Jog Axis W+"},
    {1162, "Jog Axis X-Y-"},
    {1163, "Jog Axis X-Y+"},
    {1164, "Jog Axis X+Y-"},
    {1165, "Jog Axis X+Y+"},
    {1166, "Jog Axis U-V-"},
    {1167, "Jog Axis U-V+"},
    {1168, "Jog Axis U+V-"},
    {1169, "Jog Axis U+V+"},
    {1170, "Jog Axis X- Step"},
    {1171, "Jog Axis X+ Step"},
    {1172, "Jog Axis Y- Step"},
    {1173, "Jog Axis Y+ Step"},
    {1174, "Jog Axis Z- Step"},
    {1175, "Jog Axis Z+ Step"},
    {1176, "Jog Axis A- Step"},
    {1177, "Jog Axis A+ Step"},
    {1178, "Jog Axis B- Step"},
    {1179, "Jog Axis B+ Step"},
    {1180, "Jog Axis C- Step"},
    {1181, "Jog Axis C+ Step"},
    {1182, "Jog Axis U- Step"},
    {1183, "Jog Axis U+ Step"},
    {1184, "Jog Axis V- Step"},
    {1185, "Jog Axis V+ Step"},
    {1186, "Jog Axis W- Step"},
    {1187, "Jog Axis W+ Step"},
    {1188, "Jog Axis X-Y- Step"},
    {1189, "Jog Axis X-Y+ Step"},
    {1190, "Jog Axis X+Y- Step"},
    {1191, "Jog Axis X+Y+ Step"},
    {1192, "Jog Axis U-V- Step"},
    {1193, "Jog Axis U-V+ Step"},
    {1194, "Jog Axis U+V- Step"},
    {1195, "Jog Axis U+V+ Step"},
    {1196, "Set Jog Speed"},
    {1197, "Increase Jog Speed"},
    {1198, "Decrease Jog Speed"},
    {1201, "Debug/Test"},
};

// Looks the id up in a map built from kFixedPaths on the first call and reused afterwards. Ids
// from the numbered ranges, and gaps such as 153 or 225, are not in it and give null.
const char* FixedPathOf(int id)
{
    static const std::map<int, const char*> table = [] {
        std::map<int, const char*> m;
        for (const FixedPath& p : kFixedPaths)
            m[p.id] = p.path;
        return m;
    }();
    const auto it = table.find(id);
    return it == table.end() ? nullptr : it->second;
}

// The result of PathOf. A parent of 0 is a real answer, meaning no parent item, so only -1 asks
// CreateItem to work the parent out from the path.
struct PathAndParent
{
    juce::String path;
    int parent = -1;   // -1: derived from the path
};

// Tries the numbered ranges first, then the ids whose parent differs from what their path says,
// then the fixed table, and last a placeholder. The special cases must stay ahead of the table
// lookup, because that lookup returns -1 and would let the path decide the parent.
PathAndParent PathOf(int id)
{
    // A hundred slots for recent files. With three files in the list, id 6 gives k = 0 and the
    // first file, while id 9 gives k = 3, which is past the end, and becomes "/File/Recent
    // Files/Recent4". The parent is given explicitly because a file's own path says nothing about
    // the menu.
    if (id >= 6 && id <= 105)
    {
        const int k = id - 6;
        if (k < gRecentFiles.size())
            return {"/" + gRecentFiles[k], 5};
        return {"/File/Recent Files/Recent" + juce::String(id - 5), 5};
    }
    // Thirty-two language slots. Id 121 gives k = 1, the second language, or "/File/Language_ID2"
    // when there is no such entry. The leading "/" makes UpdateItemText leave the item alone, so a
    // language name is not itself translated.
    if (id >= 120 && id <= 151)
    {
        const int k = id - 120;
        const Translations* t = gTranslations;
        // The translations may not exist yet, the index may be past the last language, or the
        // entry may be null; each of these falls through to the numbered placeholder below.
        if (t != nullptr && k < t->GetLanguageCount())
            if (const LanguageEntry* language = t->GetLanguage(k))
                return {"/" + language->name, 119};
        return {"/File/Language_ID" + juce::String(id - 119), 119};
    }
    // Id 266 is "Output 1" and 273 is "Output 8". The path really lies below "Machine/Outputs", so
    // the parent can be derived and comes out as 265.
    if (id >= 266 && id <= 273)
        return {"Machine/Outputs/Output " + juce::String(id - 265), -1};
    // Tools 1 to 256 as ids 277 to 532. The path has no "Change" level, so deriving the parent
    // would give 274, "Machine/Tools"; the explicit 276 puts the items in the change submenu.
    if (id >= 277 && id <= 532)
        return {"Machine/Tools/Change_Tool" + juce::String(id - 276), 276};
    // The same layout for selecting a tool: id 578 is tool 1 and 833 is tool 256, with 577 given
    // as parent for the same reason. Ids 533 to 576 belong to neither range and end at the
    // placeholder.
    if (id >= 578 && id <= 833)
        return {"Machine/Tools/Select_Tool" + juce::String(id - 577), 577};
    // User commands 1 to 100. "Machine/UserDefined_UD1" has only one level above it, for which
    // ParentOf returns 0, so the parent 1019 has to be stated.
    if (id >= 1020 && id <= 1119)
        return {"Machine/UserDefined_UD" + juce::String(id - 1019), 1019};
    // By their paths these two would sit under "Program/Bookmarks", id 202; they are moved one
    // level deeper, under "Program/Bookmarks/Set".
    if (id == 209 || id == 210)
        return {FixedPathOf(id), 208};
    // The path "@Machine/Override" would give no parent, as it lies directly under a top-level
    // menu; here it is attached to "Machine/Options" instead. The items below it still find 235
    // through their own paths.
    if (id == 235)
        return {FixedPathOf(id), 231};
    if (const char* p = FixedPathOf(id))
        return {p, -1};
    // Ids without any path, such as 0 or 153, still get a usable item. The leading "/" keeps
    // UpdateItemText from looking the text up.
    return {"/Not Implemented", 0};
}

// The path without its leading "@" or "/" characters: the translation key
// and the form parents are looked up by.
juce::String BarePath(const juce::String& path)
{
    // Only the marks at the front are skipped, so the slashes between levels survive: "@@File"
    // becomes "File" and "/Machine/Tools/Active" becomes "Machine/Tools/Active". Text made up only
    // of marks becomes empty.
    int i = 0;
    while (i < path.length() && (path[i] == '@' || path[i] == '/'))
        ++i;
    return path.substring(i);
}

// The id whose path without "@" equals the text; 0 when none.
int FindParentId(const juce::String& parentPath)
{
    // Built once from the fixed table alone, so an item from a numbered range can never be found
    // as a parent by its path.
    static const std::map<juce::String, int> byPath = [] {
        std::map<juce::String, int> m;
        for (const FixedPath& p : kFixedPaths)
        {
            const juce::String path(p.path);
            // Entries marked with "/" are left out. For the others the bare path is the key, so
            // "@Machine/Tools" is found as "Machine/Tools". Should two entries share a path,
            // emplace keeps the first one in table order.
            if (!path.startsWithChar('/'))
                m.emplace(BarePath(path), p.id);
        }
        return m;
    }();
    const auto it = byPath.find(parentPath);
    return it == byPath.end() ? 0 : it->second;
}

// Cuts the last level off the bare path and looks up what remains. "@Machine/Override/Feed" leaves
// "Machine/Override", which is id 235.
int ParentOf(const juce::String& path)
{
    const juce::String bare = BarePath(path);
    const int last = bare.lastIndexOfChar('/');
    // No slash means there is no level above, as in "@@File" or "Jog Axis X-".
    if (last < 0)
        return 0;
    const juce::String above = bare.substring(0, last);
    // "File/Close" leaves just "File", and the result is 0 rather than id 1. Parent chains
    // therefore end below the top-level menu, which is why GetItemFullName does not include the
    // menu's own name.
    if (!above.containsChar('/'))
        return 0;   // directly under a top-level menu
    return FindParentId(above);
}

// Takes the tick from the settings as they are at the moment of the call. CreateItem stores the
// answer once, so a later change to a setting does not reach the item through here.
bool InitialTick(int id)
{
    const SettingsStruct& s = gSettings;
    switch (id)
    {
        case 163: return s.displayFollowPosition != 0;
        case 166: return s.displayGrid != 0;
        case 167: return s.displayAxesLines != 0;
        case 168: return s.displayAxesCenter != 0;
        case 169: return s.displayLimits != 0;
        case 170: return s.displayExtents != 0;
        case 171: return s.displayToolpathHistory != 0;
        // Compared with "greater than zero", unlike most of the other cases, so a negative value
        // also shows as not ticked; the same goes for ignoreLimits below.
        case 172: return s.displayGauges > 0;
        case 173: return s.displayHoover != 0;
        case 174: return s.displayCompleted != 0;
        case 175: return s.displayDepthTest != 0;
        case 176: return s.displayMultisample != 0;
        case 177: return s.displayObjects != 0;
        case 179: return s.displayPanelPos != 0;
        case 180: return s.displayPanel3D != 0;
        case 181: return s.displayPanelGCode != 0;
        case 197: return s.gcodeOptionalBlock != 0;
        case 232: return s.singleStepEnabled != 0;
        case 233: return s.pauseOptionalEnabled != 0;
        case 234: return s.ignoreLimits > 0;
        default: return false;
    }
}
} // namespace

// Builds an item and hands its ownership to the caller. The name and shortcut text are not filled
// in here; UpdateItemText does that from the path. Recent files and translations should be loaded
// beforehand, since PathOf otherwise supplies numbered placeholders.
std::unique_ptr<CommandItem> Command::CreateItem(int id)
{
    auto item = std::make_unique<CommandItem>();
    const PathAndParent pp = PathOf(id);
    item->id = id;
    item->path = pp.path;
    // Zero counts as given, so only -1 leads to ParentOf. Id 235 keeps its stated 231, while id
    // 244, "Machine/Override/Feed/Increase", is derived as 241.
    item->parentId = pp.parent >= 0 ? pp.parent : ParentOf(pp.path);
    item->ticked.store(InitialTick(id));
    return item;
}

// The id is the index into the table. The result is null for an id out of range or an empty slot,
// so callers must check it. The table keeps ownership, and the pointer is valid only as long as
// the item stays in it.
CommandItem* Command::GetItem(int id)
{
    if (id < 0 || id >= static_cast<int>(items.size()))
        return nullptr;
    return items[static_cast<size_t>(id)].get();
}

// Changes the path and name but not the parent, tick or key binding, so a path from another menu
// does not move the item there. Start the path with "/" if the name must survive UpdateItemText.
void Command::SetItem(int id, const juce::String& path, const juce::String& name)
{
    CommandItem* item = GetItem(id);
    if (item == nullptr)
        return;
    item->path = path;
    item->name = name;
}

// Returns the item, or null for an unknown id, so the caller can go on setting it up. The path
// stays as it was, so on an item whose path has no leading "/", the next UpdateItemText replaces
// this name whenever a translation is found.
CommandItem* Command::SetItemName(int id, const juce::String& name)
{
    CommandItem* item = GetItem(id);
    if (item != nullptr)
        item->name = name;
    return item;
}

// Starts with the item's own name and puts each parent's name in front while climbing. With names
// taken from the paths and " > " as separator, id 244 passes 241, 235 and 231 and gives "Options >
// Override > Feed > Increase".
juce::String Command::GetItemFullName(int id, const juce::String& separator)
{
    const CommandItem* item = GetItem(id);
    if (item == nullptr)
        return {};
    juce::String full = item->name;
    // The chain is bounded by the table's size, so a loop in it cannot hang.
    int parent = item->parentId;
    for (int steps = 0; parent != 0 && steps < kCount; ++steps)
    {
        const CommandItem* p = GetItem(parent);
        // A parent id without an item ends the climb, and the part of the name collected so far is
        // returned.
        if (p == nullptr)
            break;
        full = p->name + separator + full;
        parent = p->parentId;
    }
    return full;
}

// Refreshes the name and shortcut text from the path and key binding, so it has to run again after
// the language or a binding changes. Items whose path starts with "/" are skipped entirely, which
// means their shortcut text is not refreshed either.
void Command::UpdateItemText(CommandItem* item)
{
    if (item == nullptr || item->path.startsWithChar('/'))
        return;
    const juce::String translated = Translate(BarePath(item->path));
    // With no translation the current name is kept instead of being blanked.
    if (translated.isNotEmpty())
        item->name = translated;
    // Names may come back as a whole path, of which the menu shows only the last level: "View/Zoom
    // In" becomes "Zoom In". A slash inside a translated label would be cut at in the same way.
    const int last = item->name.lastIndexOfChar('/');
    if (last >= 0)
        item->name = item->name.substring(last + 1);

    // Cleared first, so an item whose binding was removed does not keep showing the old keys.
    item->shortcutText.clear();
    if (item->keyValue != 0)
    {
        // A key with the text "F5" and a key text of "G1" show as "F5   /G1"; the key text stands
        // alone when there is no key value. The conversion from UTF-8 is explicit because JUCE's
        // plain char constructor expects ASCII only.
        item->shortcutText = juce::String::fromUTF8(KeyPressToText(item->keyValue).c_str());
        if (item->keyText.isNotEmpty())
            item->shortcutText += "   /" + item->keyText;
    }
    else if (item->keyText.isNotEmpty())
    {
        item->shortcutText = item->keyText;
    }
}

// Copies the item's present state into the menu, so later changes show only in a menu built anew.
// An id without an item adds nothing.
void Command::AddMenuItem(int id, juce::PopupMenu& menu)
{
    const CommandItem* item = GetItem(id);
    if (item == nullptr)
        return;
    juce::PopupMenu::Item entry(item->name);
    // The command id doubles as the menu's result, so a choice leads straight back to the command.
    // It must not be 0, which JUCE reports when a menu is dismissed without a choice.
    entry.itemID = id;
    entry.isEnabled = item->enabled.load();
    entry.isTicked = item->ticked.load();
    entry.shortcutKeyDescription = item->shortcutText;
    menu.addItem(std::move(entry));
}

// Takes the label, enabled state and tick from the item, as AddMenuItem does. JUCE stores its own
// copy of the submenu, so it must be filled before this call.
void Command::AddSubMenu(int id, juce::PopupMenu& menu, const juce::PopupMenu& submenu, bool useId)
{
    const CommandItem* item = GetItem(id);
    if (item == nullptr)
        return;
    // A result id of 0 makes the entry just open its submenu; with useId the entry itself can also
    // be chosen and returns its command id.
    menu.addSubMenu(item->name, submenu, item->enabled.load(), nullptr, item->ticked.load(), useId ? id : 0);
}

// Must be called after key bindings change or items are replaced: the list holds plain pointers
// into the table, and the key lookups below search only this list. Without a motion engine just
// the list is rebuilt.
void Command::RebuildKeyList()
{
    // The engine's jog-input table follows the bindings.
    if (MotionEngine* engine = gMotionEngine)
        engine->UpdateInputJog();
    keyList.clear();
    // Id 0 is left out because the lookups return 0 for "none". The ascending order also decides
    // conflicts: if ids 159 and 228 share a key, FindIdByKey returns 159.
    for (int id = 1; id < kCount; ++id)
    {
        CommandItem* item = GetItem(id);
        // Either kind of binding is enough, so the list can hold items with a key value of 0 or
        // with an empty key text; the searches below have to allow for both.
        if (item != nullptr && (item->keyValue != 0 || item->keyText.isNotEmpty()))
            keyList.push_back(item);
    }
}

// Returns 0 for an item that is not in the list and also for one bound by key text alone, so 0
// does not prove that the item is unbound.
int64_t Command::GetKeyCode(int id) const
{
    for (const CommandItem* item : keyList)
        if (item->id == id)
            return item->keyValue;
    return 0;
}

int Command::FindIdByKey(int64_t keyValue) const
{
    // The test against 0 matters because items bound only by text carry the value 0; without it, a
    // search for 0 would return the first of them instead of "none".
    for (const CommandItem* item : keyList)
        if (item->keyValue != 0 && item->keyValue == keyValue)
            return item->id;
    return 0;
}

// Finds the first item in id order whose key text matches, ignoring case, so "g1" finds "G1".
int Command::FindIdByKeyText(const juce::String& text) const
{
    // Items bound only by a key value have an empty text; skipping them makes a search for empty
    // text return 0 rather than such an item.
    for (const CommandItem* item : keyList)
        if (item->keyText.isNotEmpty() && item->keyText.equalsIgnoreCase(text))
            return item->id;
    return 0;
}
