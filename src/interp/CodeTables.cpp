/*
 * Holds the two fixed tables of G and M codes and finds a code's row in them. A row carries the
 * modal group, the letters the code may use and must have, and the texts that describe it. A
 * lookup goes from the code number through an index array to a row number and from there to the
 * row; the index arrays are filled on the first lookup, whichever thread makes it, and only read
 * by this code afterwards. The line checks take their word lists from these rows, so a change to a
 * row changes which lines are accepted.
 */
#include "interp/CodeTables.h"

#include <cstdio>
#include <mutex>

namespace Interpreter
{

namespace
{

// Builds one table row and packs both word lists into the single words array: the allowed letters
// start at 0, the required ones at 23. A reader of either list relies on these offsets and on a
// zero after the last letter. For code 320, words holds XYZK at 0 to 3 and *F at 23 and 24, where
// * means at least one axis word. code is the G number times ten, group the entry of the line's
// gCodes that the code belongs to.
constexpr GCodeDef G(int code, int group, const char* allowed, const char* required,
                     const char* title, const char* description)
{
    // The empty braces zero the whole array. The loops below copy only letters, so these zeros are
    // what ends each list.
    GCodeDef d{code, group, {}, title, description};
    // At most 22 letters are taken, which leaves position 22 zero as the end of the list. The list
    // of G65 has exactly 22 letters and fills it; a longer one would lose its last letters without
    // a message.
    for (int i = 0; i < 22 && allowed[i] != 0; ++i)
        d.words[i] = allowed[i];
    // Without the gap at 22 a full allowed list would run on into the required one. Up to 8
    // letters fit, at 23 to 30; the longest in the table, such as *K, has two.
    for (int i = 0; i < 8 && required[i] != 0; ++i)
        d.words[23 + i] = required[i];
    return d;
}

// The M form of the row builder, with shorter lists: allowed letters at 0 to 4, a zero at 5,
// required letters from 6 on. M66 gives HQERD at 0 to 4 and HQ at 6 and 7. code is the plain M
// number here, not times ten.
constexpr MCodeDef M(int code, int group, const char* allowed, const char* required,
                     const char* title, const char* description)
{
    MCodeDef d{code, group, {}, title, description};
    // Five letters is the limit, and M64 and M66 reach it. A sixth would be dropped, and its word
    // would then go unclaimed on lines that use it.
    for (int i = 0; i < 5 && allowed[i] != 0; ++i)
        d.words[i] = allowed[i];
    for (int i = 0; i < 5 && required[i] != 0; ++i)
        d.words[6 + i] = required[i];
    return d;
}

// One text for the six probing rows, G31 and G38.1 to G38.5. These rows differ only in code and in
// the P that G31 allows on top of the axis words, so the differences between the codes are told
// inside the text.
const char* const kProbeText =
    "Probing move towards the given axis position at the probing speed. The move stops when "
    "the probe input changes; the position where it tripped is stored in the probe parameters. "
    "G38.2 and G38.3 move until the probe touches (G38.2 fails when it does not), G38.4 and G38.5 "
    "until it releases (G38.4 fails when it does not); G31 and G38.1 behave like G38.2.";

} // namespace

// One row per G code; the order is free because lookups go through gGCodeIndex. Codes are times
// ten, so 70 is G7 and 700 is G70. A row's group says which entry of gCodes the code takes: G53
// must stay in group 0, where HasMachineCoordinates looks for 530. Two G codes that list the same
// letter cannot share a line, so adding a letter can rule out pairs that worked before. A required
// letter must be allowed as well, or its word is reported as unclaimed; G32 can require F without
// listing it because F is never reported.
const GCodeDef gGCodeTable[kGCodeCount] = {
    G(0, 1, "XYZABCUVW@^", "", "Motion - Rapid Move",
      "Rapid move to the given position at the traverse speed of the settings. All axes start and "
      "arrive together; the path is a straight line in machine space, not a cutting move."),
    G(10, 1, "XYZABCUVW@^", "", "Motion - Linear Feed Move",
      "Straight cutting move to the given position at the programmed feed F. All axes start and "
      "arrive together."),
    G(20, 1, "XYZABCUVW@^IJKRP", "", "Motion - Arc Feed CW Move",
      "Clockwise arc in the selected plane at the programmed feed, to the end point given by the "
      "axis words. The centre is given by I J K offsets or the radius by R; P sets the number of "
      "full turns. An axis word off the plane makes a helix."),
    G(30, 1, "XYZABCUVW@^IJKRP", "", "Motion - Arc Feed CCW Move",
      "Counter-clockwise arc in the selected plane at the programmed feed, to the end point given "
      "by the axis words. The centre is given by I J K offsets or the radius by R; P sets the "
      "number of full turns. An axis word off the plane makes a helix."),
    G(40, 0, "P", "P", "Dwell",
      "Waits P seconds before the next line is executed. The machine stands still during the wait."),
    G(50, 1, "XYZIJKPQR", "", "Motion - Cubic Spline",
      "Cubic spline from the current position to the given end point. I J give the start "
      "tangent offset and P Q the end tangent offset; the curve is cut into tangent arcs."),
    G(51, 1, "XYZIJK", "", "Motion - Quadratic Spline",
      "Quadratic spline from the current position to the given end point with the control point "
      "given by I J; the curve is cut into tangent arcs."),
    G(52, 1, "XYZPL", "", "Motion - NURBS Block",
      "Adds one control point of a NURBS curve: the axis words give the point, P its weight and "
      "L the order of the curve. The curve is cut at G5.3."),
    G(53, 1, "", "", "Motion - NURBS Block End",
      "Ends a block of G5.2 control points; the NURBS curve they define is cut into tangent arcs "
      "and moved along at the programmed feed."),
    G(70, 13, "", "", "Lathe Mode - Diameter",
      "Lathe diameter mode: X words are read as diameters, so the tool moves half the value."),
    G(80, 13, "", "", "Lathe Mode - Radius",
      "Lathe radius mode: X words are read as radii (the default)."),
    G(90, 0, "", "", "Stop & Sync",
      "Exact stop: the machine comes to a stand-still at the end of the previous move and the "
      "interpreter synchronises its position before it goes on."),
    G(100, 0, "LPXYZABCUVWRDEFIJK", "L", "Settings",
      "Writes tables from the program: L selects what is written (tool table entries, work "
      "offsets of a coordinate system, the program transformation); P selects the entry and "
      "the other words give the values."),
    G(120, 1, "IJPQH", "", "Motion - Circle CW",
      "Full clockwise circle around the current position: I J give the radius, the tool moves "
      "out to the circle, goes once around and returns to the centre."),
    G(130, 1, "IJPQH", "", "Motion - Circle CCW",
      "Full counter-clockwise circle around the current position: I J give the radius, the tool "
      "moves out to the circle, goes once around and returns to the centre."),
    G(121, 1, "XYZRDPIKEH", "", "Motion - Pocket CW",
      "Clockwise spiral pocket around the given centre: the pocket radius, the tool diameter, "
      "the step-over and the depth steps are given by the words of the line."),
    G(131, 1, "XYZRDPIKEH", "", "Motion - Pocket CCW",
      "Counter-clockwise spiral pocket around the given centre: the pocket radius, the tool "
      "diameter, the step-over and the depth steps are given by the words of the line."),
    G(150, 7, "", "", "Polar Coordinates - Cancel",
      "Ends polar mode: the axis words are cartesian coordinates again."),
    G(160, 7, "", "", "Polar Coordinates - Enable",
      "Polar mode: the first axis word of the plane is read as a radius and the second as an "
      "angle in degrees around the origin of the work coordinates."),
    G(170, 3, "", "", "Plane XY",
      "Selects the XY plane for arcs, circles, cycles and tool compensation."),
    G(180, 3, "", "", "Plane ZX",
      "Selects the ZX plane for arcs, circles, cycles and tool compensation."),
    G(190, 3, "", "", "Plane YZ",
      "Selects the YZ plane for arcs, circles, cycles and tool compensation."),
    G(200, 2, "", "", "Units - Inches",
      "Program units are inches: lengths and feeds of the following lines are read in inches."),
    G(700, 2, "", "", "Units - Inches",
      "Program units are inches (same as G20)."),
    G(210, 2, "", "", "Units - Millimeters",
      "Program units are millimetres: lengths and feeds of the following lines are read in "
      "millimetres."),
    G(710, 2, "", "", "Units - Millimeters",
      "Program units are millimetres (same as G21)."),
    G(280, 1, "XYZABCUVW", "", "Home - Go To",
      "Rapid move through the optional intermediate point given by the axis words to home "
      "position 1, which G28.1 stores."),
    G(281, 0, "", "", "Home - Set",
      "Stores the current machine position as home position 1 for G28."),
    G(300, 1, "XYZABCUVW", "", "Home - Go To",
      "Rapid move through the optional intermediate point given by the axis words to home "
      "position 2, which G30.1 stores."),
    G(301, 0, "", "", "Home - Set",
      "Stores the current machine position as home position 2 for G30."),
    G(310, 1, "XYZABCUVWP", "*", "Probe", kProbeText),
    G(320, 1, "XYZK", "*F", "Threading",
      "Threading move synchronised with the spindle: K gives the pitch and F the feed."),
    G(330, 1, "XYZK", "*K", "Spindle Synchronized Motion",
      "Move synchronised with the spindle rotation: the axes advance K units per revolution."),
    G(331, 1, "XYZK", "*K", "Rigid Tapping",
      "Rigid tapping: moves to the depth synchronised with the spindle at K units per "
      "revolution, reverses the spindle and comes back along the same path."),
    G(381, 1, "XYZABCUVW", "*", "Probe", kProbeText),
    G(382, 1, "XYZABCUVW", "*", "Probe", kProbeText),
    G(383, 1, "XYZABCUVW", "*", "Probe", kProbeText),
    G(384, 1, "XYZABCUVW", "*", "Probe", kProbeText),
    G(385, 1, "XYZABCUVW", "*", "Probe", kProbeText),
    G(400, 18, "", "", "Tool Compensation - Cancel",
      "Ends tool radius compensation; the tool centre follows the programmed path again."),
    G(410, 18, "D", "", "Tool Compensation - Left",
      "Tool radius compensation to the left of the path, with the diameter of the tool given by "
      "D or of the current tool."),
    G(411, 18, "D", "D", "Tool Compensation - Dynamic Left",
      "Tool radius compensation to the left of the path with the tool diameter given by D."),
    G(420, 18, "D", "", "Tool Compensation - Right",
      "Tool radius compensation to the right of the path, with the diameter of the tool given "
      "by D or of the current tool."),
    G(421, 18, "D", "D", "Tool Compensation - Dynamic Right",
      "Tool radius compensation to the right of the path with the tool diameter given by D."),
    G(430, 12, "H", "", "Tool Offset - Enable+",
      "Applies the length offsets of the tool given by H (or of the current tool) in the "
      "positive direction."),
    G(431, 12, "XYZABCUVW", "*", "Tool Offset - Dynamic Enable+",
      "Applies the tool offsets given by the axis words in the positive direction."),
    G(440, 12, "H", "", "Tool Offset - Enable-",
      "Applies the length offsets of the tool given by H (or of the current tool) in the "
      "negative direction."),
    G(441, 12, "XYZABCUVW", "*", "Tool Offset - Dynamic Enable-",
      "Applies the tool offsets given by the axis words in the negative direction."),
    G(490, 12, "", "", "Tool Offset - Cancel",
      "Cancels the tool length offsets."),
    G(500, 16, "", "", "Axes Scale - Cancel",
      "Cancels the scaling of the axes."),
    G(510, 16, "XYZIJKP", "", "Axes Scale - Enable",
      "Scales the programmed positions around the centre given by the axis words: I J K give "
      "the factors per axis, P one factor for all."),
    G(520, 15, "XYZABCUVW", "*", "Axes Offset - Set",
      "Adds a local offset to the axes given by the axis words."),
    G(521, 15, "", "", "Axes Offset - Cancel",
      "Cancels the local axis offset of G52."),
    G(530, 0, "", "", "Machine Coordinate System",
      "The moves of this line are in machine coordinates: work offsets, tool offsets and the "
      "program transformation are not applied."),
    G(540, 11, "", "", "Coordinate System 1", "Selects work coordinate system 1."),
    G(541, 11, "P", "P", "Coordinate System P",
      "Selects the work coordinate system given by P (1 to 300)."),
    G(550, 11, "", "", "Coordinate System 2", "Selects work coordinate system 2."),
    G(560, 11, "", "", "Coordinate System 3", "Selects work coordinate system 3."),
    G(570, 11, "", "", "Coordinate System 4", "Selects work coordinate system 4."),
    G(580, 11, "", "", "Coordinate System 5", "Selects work coordinate system 5."),
    G(590, 11, "P", "", "Coordinate System 6",
      "Selects work coordinate system 6, or with P the work coordinate system given by P."),
    G(591, 11, "", "", "Coordinate System 7", "Selects work coordinate system 7."),
    G(592, 11, "", "", "Coordinate System 8", "Selects work coordinate system 8."),
    G(593, 11, "", "", "Coordinate System 9", "Selects work coordinate system 9."),
    G(610, 19, "", "", "Blend - Cancel",
      "Exact path mode: corners between moves are not rounded."),
    G(611, 19, "", "", "Blend - Cancel",
      "Exact path mode: corners between moves are not rounded (same as G61)."),
    G(640, 19, "PQ", "", "Blend - Enable",
      "Blending mode: corners between moves may be rounded within the path tolerance P; Q "
      "joins short collinear moves within its tolerance."),
    G(650, 20, "PABCIJKDEFHMQRSTUVWXYZ", "P", "Macro Call",
      "Calls the subprogram given by P; the other words of the line are handed to it as "
      "parameters."),
    G(680, 17, "XYZR", "R", "Axes Rotate - Enable",
      "Rotates the programmed positions by R degrees around the centre given by the axis words, "
      "in the selected plane."),
    G(690, 17, "", "", "Axes Rotate - Cancel", "Cancels the rotation of G68."),
    G(800, 1, "", "", "Cancel Motion",
      "Cancels the modal motion and any canned cycle; axis words alone no longer move."),
    G(810, 1, "XYZRL", "", "Cycle - Drilling",
      "Drilling cycle: rapid to the R plane, feed to the depth Z, rapid back. L repeats it."),
    G(820, 1, "XYZRLP", "", "Cycle - Drilling, Dwell",
      "Drilling cycle with a dwell of P seconds at the bottom of the hole."),
    G(730, 1, "XYZRLPQ", "", "Cycle - Drilling, Chip Break",
      "Drilling in pecks of Q with a short retract after each peck to break the chip."),
    G(830, 1, "XYZRLPQ", "", "Cycle - Drilling, Peck",
      "Drilling in pecks of Q with a full retract to the R plane after each peck."),
    G(740, 1, "", "", "Cycle - Tapping, Left-Hand",
      "Left-hand tapping cycle with the spindle reversed at the bottom."),
    G(840, 1, "", "", "Cycle - Tapping, Right-Hand",
      "Right-hand tapping cycle with the spindle reversed at the bottom."),
    G(760, 1, "", "", "Cycle - Threading", "Lathe threading cycle."),
    G(850, 1, "XYZRLP", "", "Cycle - Boring, Retract at Feed, Spindle On",
      "Boring cycle: feed to the depth and back out at the feed with the spindle running."),
    G(860, 1, "XYZRLP", "", "Cycle - Boring, Retract at Rapid, Spindle Off",
      "Boring cycle: feed to the depth, stop the spindle and retract at rapid."),
    G(870, 1, "XYZRLP", "", "Cycle - Back Boring",
      "Back boring cycle: the cut is made while moving up from the bottom of the hole."),
    G(880, 1, "XYZRLP", "", "Cycle - Boring, Manual Retract, Spindle Off",
      "Boring cycle: feed to the depth, stop the spindle and wait for a manual retract."),
    G(890, 1, "XYZRLP", "", "Cycle - Boring, Dwell, Retract at Feed, Spindle On",
      "Boring cycle with a dwell of P seconds at the depth and a retract at the feed."),
    G(900, 4, "", "", "Distance Mode - Absolute",
      "Axis words are absolute positions in the work coordinates."),
    G(901, 5, "", "", "Distance Mode IJK - Absolute",
      "Arc centres I J K are absolute positions."),
    G(902, 6, "", "", "Distance Mode ABC - Absolute",
      "The rotary axes A B C are programmed as absolute positions."),
    G(910, 4, "", "", "Distance Mode - Incremental",
      "Axis words are distances from the current position."),
    G(911, 5, "", "", "Distance Mode IJK - Incremental",
      "Arc centres I J K are offsets from the start of the arc."),
    G(912, 6, "", "", "Distance Mode ABC - Incremental",
      "The rotary axes A B C are programmed as distances from the current position."),
    G(920, 14, "XYZABCUVW", "*", "Working Offset - Set",
      "Sets a work offset so that the current position reads as the values of the axis words."),
    G(921, 14, "XYZABCUVW", "", "Working Offset - Cancel",
      "Cancels the work offset of G92."),
    G(930, 9, "", "", "Feed Mode - Inverse Time",
      "Inverse time feed: F is the number of moves per minute, so each move takes 1/F minutes."),
    G(940, 9, "", "", "Feed Mode - Units per Minute",
      "F is the feed in program units per minute."),
    G(950, 9, "", "", "Feed Mode - Units per Revolution",
      "F is the feed in program units per revolution of the spindle."),
    G(960, 10, "DS", "S", "Spindle Mode - CSS",
      "Constant surface speed: S gives the surface speed and D the highest spindle speed."),
    G(970, 10, "", "", "Spindle Mode - RPM",
      "S gives the spindle speed in revolutions per minute."),
    G(980, 8, "", "", "Cycle Return - Initial Point",
      "Canned cycles return to the height where the cycle started."),
    G(990, 8, "", "", "Cycle Return - R Point",
      "Canned cycles return to the R plane."),
};

// One row per M code, again in free order: M30 stands before M3. The group is the entry of mCodes
// the code takes, so codes of one group compete for one entry while others can stand together: M7
// is in group 6 and M8 in group 7, but M3, M4 and M5 share group 4. Unlisted codes use the entry
// MGroupOther, so a new row must not take that group.
const MCodeDef gMCodeTable[kMCodeCount] = {
    M(0, 2, "", "", "Program Pause",
      "Pauses the program; the operator resumes it with Start."),
    M(1, 2, "", "", "Program Pause (optional)",
      "Pauses the program when the optional stop is enabled, otherwise goes on."),
    M(2, 2, "", "", "Program End",
      "Ends the program: the spindle and coolant are switched off."),
    M(30, 2, "", "", "Program End",
      "Ends the program: the spindle and coolant are switched off."),
    M(3, 4, "", "", "Spindle CW", "Starts the spindle clockwise at the speed S."),
    M(4, 4, "", "", "Spindle CCW", "Starts the spindle counter-clockwise at the speed S."),
    M(5, 4, "", "", "Spindle Stop", "Stops the spindle."),
    M(7, 6, "", "", "Mist On", "Switches the mist coolant on."),
    M(17, 6, "P", "", "Mist Off", "Switches the mist coolant off."),
    M(8, 7, "", "", "Flood On", "Switches the flood coolant on."),
    M(18, 7, "P", "", "Flood Off", "Switches the flood coolant off."),
    M(9, 5, "", "", "Mist & Flood Off", "Switches mist and flood coolant off."),
    M(6, 3, "", "", "Tool Change", "Changes to the tool selected with T."),
    M(61, 3, "Q", "Q", "Tool Select",
      "Makes the tool given by Q the current tool without a tool change."),
    M(48, 0, "", "", "Feed & Spindle Override - Enable",
      "Enables the feed and spindle speed overrides."),
    M(49, 0, "", "", "Feed & Spindle Override - Disable",
      "Disables the feed and spindle speed overrides."),
    M(50, 0, "P", "P", "Feed Override Enable/Disable",
      "P1 enables and P0 disables the feed override."),
    M(51, 0, "P", "P", "Spindle Override - Enable/Disable",
      "P1 enables and P0 disables the spindle speed override."),
    M(53, 0, "P", "P", "Pause - Enable/Disable",
      "P1 enables and P0 disables the pause input."),
    M(54, 0, "P", "P", "THC - Enable/Disable",
      "P1 enables and P0 disables torch height control."),
    M(55, 0, "P", "P", "Transformation - Enable/Disable",
      "P1 enables and P0 disables the program transformation."),
    M(56, 0, "P", "P", "Warp - Enable/Disable",
      "P1 enables and P0 disables the warp correction."),
    M(57, 0, "P", "P", "Custom Scripts - Enable/Disable",
      "P1 enables and P0 disables the custom M-code scripts."),
    M(59, 8, "P", "P", "Input Wait", "Waits until the input given by P changes as requested."),
    M(62, 8, "PQ", "Q", "Output", "Sets the output P to the value Q."),
    M(63, 8, "PQER", "P", "Output PWM",
      "Sets the PWM output P with the frequency and the duty given by the other words."),
    M(64, 8, "HPQEL", "H", "Output ExtOut", "Writes data to the extension outputs."),
    M(65, 8, "QE", "Q", "Output TX", "Sends data on the serial output."),
    M(66, 8, "HQERD", "HQ", "Output I2C", "Writes to or reads from an I2C device."),
    M(67, 8, "PQ", "Q", "Input", "Reads an input into a parameter."),
    M(68, 8, "HPQE", "HQ", "Input ExtIn", "Reads the extension inputs into a parameter."),
    M(69, 8, "PQ", "PQ", "Input Aux", "Reads an auxiliary input into a parameter."),
    M(70, 1, "", "", "Modal State Store", "Stores the modal state."),
    M(71, 1, "", "", "Modal State Invalidate", "Forgets the stored modal state."),
    M(72, 1, "", "", "Modal State Restore", "Restores the stored modal state."),
    M(73, 1, "", "", "Modal State Store & Autorestore",
      "Stores the modal state and restores it when the subprogram returns."),
    M(98, 2, "PQL", "P", "Subprogram Call",
      "Calls the subprogram P; L gives the number of repetitions."),
    M(99, 2, "P", "", "Return From Subprogram",
      "Returns from a subprogram to the line after its call."),
};

// Row number in gGCodeTable for each code times ten, -1 where the table has no row. Before
// InitCodeTables has run, the entries are zero, and zero is a valid row, that of G0: every code
// would then look like G0. So read the array through GCodeRow, or call InitCodeTables first.
int gGCodeIndex[kGCodeIndexSize];
int gMCodeIndex[kMCodeIndexSize];

// Called by both row lookups, so no caller has to remember a set-up step. The first call fills
// both arrays; a call made meanwhile on another thread waits until they are complete, and later
// calls return without touching them.
void InitCodeTables()
{
    // Built once: a second Setup on another thread must never see the arrays
    // passing through -1 while a reader of its own is looking codes up.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int& i : gMCodeIndex)
            i = -1;
        // The code is used directly as the index, so a new row's code must be at least 0 and below
        // kMCodeIndexSize; the largest now is 99. If two rows had the same code, the later one
        // would be found and the earlier one never.
        for (int row = 0; row < kMCodeCount; ++row)
            gMCodeIndex[gMCodeTable[row].code] = row;
        for (int& i : gGCodeIndex)
            i = -1;
        // The index must reach the largest code times ten, 990 for G99 at present. Counting to
        // kGCodeCount relies on the table having that many written rows: a row left empty, with
        // code 0, would take the entry of G0.
        for (int row = 0; row < kGCodeCount; ++row)
            gGCodeIndex[gGCodeTable[row].code] = row;
    });
}

// Gives -1 both for a number out of range and for one the table does not list, so callers have a
// single case to test. 90 gives row 11, G9, while 91 is in range but has no row.
int GCodeRow(int code10)
{
    if (code10 < 0 || code10 >= kGCodeIndexSize)
        return -1;
    // Must come before the read below: on the very first lookup the array still holds zeros.
    InitCodeTables();
    return gGCodeIndex[code10];
}

// The M counterpart of GCodeRow. The number is not multiplied: 30 gives row 3 and 3 gives row 4,
// following the order of the table.
int MCodeRow(int code)
{
    if (code < 0 || code >= kMCodeIndexSize)
        return -1;
    InitCodeTables();
    return gMCodeIndex[code];
}

// Turns a code times ten into its row, or null when there is none, so the result must be tested
// before use. The pointer goes into the constant table: it stays valid while the program runs and
// is not to be freed.
const GCodeDef* FindGCode(int code10)
{
    const int row = GCodeRow(code10);
    return row < 0 ? nullptr : &gGCodeTable[row];
}

// Takes the plain M number and follows the same rule: null for a number without a row, which
// CheckMCode and ClearMCodeFlags treat as a code that uses P, Q and R.
const MCodeDef* FindMCode(int code)
{
    const int row = MCodeRow(code);
    return row < 0 ? nullptr : &gMCodeTable[row];
}

// Writes the code as a line would show it and returns the text for direct use in a message. The
// table is not consulted, so an unlisted code is formatted too; -1, the mark for no code, would
// come out as G-0.1 and has to be sorted out by the caller.
const char* FormatGCode(int code10, char* buffer, int size)
{
    // There is no room even for the terminator, so nothing is written and a constant empty text is
    // returned in place of the buffer.
    if (buffer == nullptr || size <= 0)
        return "";
    // The decimal is printed only when there is one: 382 gives G38.2, 540 gives G54. snprintf
    // stops at size and still terminates, so a buffer of 4 would hold G38.
    if (code10 % 10 != 0)
        std::snprintf(buffer, (size_t)size, "G%.1f", code10 / 10.0);
    else
        std::snprintf(buffer, (size_t)size, "G%d", code10 / 10);
    return buffer;
}

} // namespace Interpreter
