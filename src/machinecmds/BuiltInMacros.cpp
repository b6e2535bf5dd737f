// The built-in macro table. The families of the "Axis To Zero" and "To ..."
// entries are built from their pattern; the longer macros are kept as text.

#include "machinecmds/BuiltInMacros.h"

#include <map>

namespace
{
// The axes in macro order and the words of the eleven "Axis To Zero" entries.
const char kAxes[] = "xyzabcuvw";
// The position in this array fixes the macro id: BuildTable adds the index to the base id of each
// family. "X0 Y0" at index 9 becomes 893 in the move family and 937 in the G92 family, so
// reordering the words changes what existing ids do.
const char* const kAxisToZeroWords[11] = {"X0", "Y0", "Z0", "A0", "B0", "C0", "U0", "V0", "W0", "X0 Y0", "U0 V0"};
const char* const kAllZero = "X0 Y0 Z0 A0 B0 C0 U0 V0 W0";

// 897
const char* const kToSelectedLine =
    "M70\n"
    "G90 G15\n"
    "O<Brevantic> if[#<_selected_gcode> GT 0]\n"
    "G53 G00 X#<_selected_gcode_x> Y#<_selected_gcode_y> Z#<_selected_gcode_z> A#<_selected_gcode_a> B#<_selected_gcode_b> C#<_selected_gcode_c> U#<_selected_gcode_u> V#<_selected_gcode_v> W#<_selected_gcode_w>\n"
    "O<Brevantic> endif\n"
    "M72\n";

// 898
const char* const kToSelectedLineXY =
    "M70\n"
    "G90 G15\n"
    "O<Brevantic> if[#<_selected_gcode> GT 0]\n"
    "G53 G00 X#<_selected_gcode_x> Y#<_selected_gcode_y> U#<_selected_gcode_u> V#<_selected_gcode_v>\n"
    "O<Brevantic> endif\n"
    "M72\n";

// 899
const char* const kPositionToCamera =
    "M70\n"
    "G90 G15\n"
    "G00 X[#<_x> + #<_cam_offset_x>] Y[#<_y> + #<_cam_offset_y>]\n"
    "M72\n";

// 900
const char* const kCameraToPosition =
    "M70\n"
    "G90 G15\n"
    "G00 X[#<_x> - #<_cam_offset_x>] Y[#<_y> - #<_cam_offset_y>]\n"
    "M72\n";

// 901
const char* const kCameraToSelectedLineXY =
    "M70\n"
    "G90 G15\n"
    "O<Brevantic> if[#<_selected_gcode> GT 0]\n"
    "G53 G00 X[#<_selected_gcode_x> - #<_cam_offset_x>] Y[#<_selected_gcode_Y> - #<_cam_offset_y>]\n"
    "O<Brevantic> endif\n"
    "M72\n";

// 922
const char* const kResetTHC =
    "G10 L9 X#<_hw_machine_x> Y#<_hw_machine_y> Z#<_hw_machine_z>A#<_hw_machine_a> B#<_hw_machine_b> C#<_hw_machine_c>U#<_hw_machine_u> V#<_hw_machine_v> W#<_hw_machine_w>\n";

// 939
const char* const kWorkPositionMeasure =
    "O<Brevantic> if[[#<_sensor1_pin> GT 0] OR [#<_sensor2_pin> GT 0]]\n"
    "M70 (store state)\n"
    "G90 (absolute mode)\n"
    "G15 (cancel polar mode)\n"
    "#<z> = #<_machine_z> (store current z position)\n"
    "F#<_speed_probe> (set probe speed)\n"
    "G38.2 Z-100000 (touch down)\n"
    "G92 Z#<_sensor_sizeZ> (set Z)\n"
    "G53 G0 Z#<z> (move back to stored position)\n"
    "M72 (restore state)\n"
    "O<Brevantic> else\n"
    "(msgdlg,Sensor is not configured)\n"
    "O<Brevantic> endif\n";

// 940
const char* const kWorkPositionSelectedLine =
    "O<Brevantic> if[#<_selected_gcode> GT 0]\n"
    "G53 G92 X#<_selected_gcode_x> Y#<_selected_gcode_y> Z#<_selected_gcode_z> A#<_selected_gcode_a> B#<_selected_gcode_b> C#<_selected_gcode_c> U#<_selected_gcode_u> V#<_selected_gcode_v> W#<_selected_gcode_w>\n"
    "O<Brevantic> endif\n";

// 941
const char* const kWorkPositionSelectedLineXY =
    "O<Brevantic> if[#<_selected_gcode> GT 0]\n"
    "G53 G92 X#<_selected_gcode_x> Y#<_selected_gcode_y>\n"
    "O<Brevantic> endif\n";

// 976
const char* const kToolOffsetMeasure =
    "O<Brevantic> if[[#<_sensor1_pin> GT 0] OR [#<_sensor2_pin> GT 0]]\n"
    "M70 (store state)\n"
    "#<xpos> = #<_x> (store current x position)\n"
    "#<ypos> = #<_y> (store current y position)\n"
    "#<zpos> = #<_z> (store current z position)\n"
    "G90 (absolute mode)\n"
    "G53 G0 Z#<_motorlimit_zp> (move to safe height)\n"
    "G53 G0 X#<_sensor_x> Y#<_sensor_y> (move to tool sensor position)\n"
    "F#<_speed_probe> (set probe speed)\n"
    "G38.2 Z-100000 (touch down)\n"
    "G43.1 Z[#<_probe_z> - #<_sensor_z>] (set tool offset)\n"
    "G53 G0 Z#<_motorlimit_zp> (move to safe height)\n"
    "G0 X#<xpos> Y#<ypos> (move to last xy position)\n"
    "#<zposm> = [ToMachine[#<zpos>, 2]] (calculate new machine position of last z)\n"
    "o<100> if[[#<zposm> LT #<_motorlimit_zp>] AND [#<zposm> GT #<_motorlimit_zm>]]\n"
    "G0 Z#<zpos> (move to last z position)\n"
    "o<100> endif\n"
    "M72 (restore state)\n"
    "O<Brevantic> else\n"
    "(msgdlg,Sensor is not configured)\n"
    "O<Brevantic> endif\n";

// The two corner measurements: the sensor check and the start, then each
// its own clearing, the four touches and the corner computed alike (with
// the distance field of its own dialog in place of "@DISTANCE@"), and each
// its own ending.
const char* const kMeasureCornerStart =
    "O<Brevantic> if[[#<_sensor1_pin> GT 0] OR [#<_sensor2_pin> GT 0]]\n"
    "M70 (store state)\n"
    "G90 (absolute mode)\n"
    "G94 (units per minute mode)\n"
    "F#<_speed_probe> (probe speed)\n"
    "\n";

// The first two touches give points a and b on one edge, the last two give c and d on the other.
// The points are moved so that a is the origin and rotated so that a-b lies on the X axis; the
// corner is then where line c-d crosses Y = 0. With a (10, 50), b (40, 50), c (0, 80) and d (0,
// 110), posab is -10 and the corner is X0 Y50. The equality checks must stay ahead of the
// divisions, since equal points or parallel edges would make a divisor zero.
const char* const kMeasureCornerProbe =
    ";store start position\n"
    "#<startx> = #<_x>\n"
    "#<starty> = #<_y>\n"
    "\n"
    ";probe in Y direction\n"
    "G38.2 Y+10000\n"
    "#<pax> = #<_probe_x>\n"
    "#<pay> = [#<_probe_y> + #<_sensor_sizeXY>]\n"
    "\n"
    ";go to second position\n"
    "G91 (incremental mode)\n"
    "G00 Y-#<_sensor_distXY>\n"
    "G00 X#<@DISTANCE@>\n"
    "G90 (absolute mode)\n"
    "\n"
    ";probe in Y direction\n"
    "G38.2 Y+10000\n"
    "#<pbx> = #<_probe_x>\n"
    "#<pby> = [#<_probe_y> + #<_sensor_sizeXY>]\n"
    "\n"
    ";go to third position\n"
    "G91 (incremental mode)\n"
    "G00 Y-#<_sensor_distXY>\n"
    "G90(absolute mode)\n"
    "G53 G00 X#<pax> Y[#<pay>-#<_sensor_distXY>]\n"
    "G91 (incremental mode)\n"
    "G00 X-[#<@DISTANCE@>+#<_sensor_distXY>]\n"
    "G00 Y[#<_sensor_distXY>+#<@DISTANCE@>]\n"
    "G90 (absolute mode)\n"
    "\n"
    ";probe in X direction\n"
    "G38.2 X+10000\n"
    "#<pcx> = [#<_probe_x> + #<_sensor_sizeXY>]\n"
    "#<pcy> = #<_probe_y>\n"
    "\n"
    ";go to fourth position\n"
    "G91 (incremental mode)\n"
    "G00 X-#<_sensor_distXY>\n"
    "G00 Y#<@DISTANCE@>\n"
    "G90 (absolute mode)\n"
    "\n"
    ";probe in X direction\n"
    "G38.2 X+10000\n"
    "#<pdx> = [#<_probe_x> + #<_sensor_sizeXY>]\n"
    "#<pdy> = #<_probe_y>\n"
    "\n"
    ";go back to safe distance\n"
    "G91 (incremental mode)\n"
    "G00 X-#<_sensor_distXY>\n"
    "G90 (absolute mode)\n"
    "\n"
    ";Calculate and print both angles\n"
    "#<ang1> = [ATAN2[[#<pby>-#<pay>],[#<pbx>-#<pax>]]]\n"
    "#<ang2> = [ATAN2[[#<pdy>-#<pcy>],[#<pdx>-#<pcx>]]]\n"
    "(print,Angle1: #<ang1>, Angle2: #<ang2>)\n"
    "\n"
    ";check measured points\n"
    "o<100> if [[[#<pax> EQ #<pbx>] AND [#<pay> EQ #<pby>]] OR [[#<pcx> EQ #<pdx>] AND [#<pcy> EQ #<pdy>]]]\n"
    "  (print,ERROR)\n"
    "  M2\n"
    "o<100> endif\n"
    "\n"
    ";translate origin\n"
    "#<pbx> = [#<pbx>-#<pax>]\n"
    "#<pby> = [#<pby>-#<pay>]\n"
    "#<pcx> = [#<pcx>-#<pax>]\n"
    "#<pcy> = [#<pcy>-#<pay>]\n"
    "#<pdx> = [#<pdx>-#<pax>]\n"
    "#<pdy> = [#<pdy>-#<pay>]\n"
    "\n"
    ";calc distance\n"
    "#<distab> = [SQRT[#<pbx>*#<pbx>+#<pby>*#<pby>]]\n"
    "\n"
    ";rotate\n"
    "#<cos> = [#<pbx>/#<distab>]\n"
    "#<sin> = [#<pby>/#<distab>]\n"
    "\n"
    "#<tmp> = [#<pcx>*#<cos>+#<pcy>*#<sin>]\n"
    "#<pcy> = [#<pcy>*#<cos>-#<pcx>*#<sin>]\n"
    "#<pcx> = #<tmp>\n"
    "#<tmp> = [#<pdx>*#<cos>+#<pdy>*#<sin>]\n"
    "#<pdy> = [#<pdy>*#<cos>-#<pdx>*#<sin>]\n"
    "#<pdx> = #<tmp>\n"
    "\n"
    ";fail if parallel\n"
    "o<100> if [#<pcy> EQ #<pdy>]\n"
    "  (print,ERROR)\n"
    "  M2\n"
    "o<100> endif\n"
    "\n"
    ";calc pos\n"
    "#<posab> = [#<pdx>+[#<pcx>-#<pdx>]*#<pdy>/[#<pdy>-#<pcy>]]\n"
    "\n"
    ";unrotate\n"
    "#<posx> = [#<pax>+#<posab>*#<cos>]\n"
    "#<posy> = [#<pay>+#<posab>*#<sin>]\n"
    "\n"
    "(print,Origin is at: X#<posx> Y#<posy> R#<ang1>)\n";

// Runs before the first touch, so that the old offset, rotation and scaling do not enter the
// measured points. It also stores the number of the coordinate system in csnum, which the matching
// ending reads; the two texts must be used together.
const char* const kMeasureCoordinateSystemClear =
    ";clear offsets, scaling and rotations\n"
    "#<csnum> = #<_coord_system_num>\n"
    "G10 L2 P#<csnum> X0 Y0 R0\n"
    "G68 R0\n"
    "G50\n"
    "G52.1\n"
    "G92.1\n";

// The measured corner and the angle of the first edge go into the coordinate system first. The G00
// after it therefore counts from the new origin, and negative X and Y lead away from the corner.
// The closing else and endif belong to the sensor check opened in kMeasureCornerStart.
const char* const kMeasureCoordinateSystemEnd =
    "G10 L2 P#<csnum> X#<posx> Y#<posy> R#<ang1>\n"
    "\n"
    ";go to corner position with safe distance\n"
    "G00 X-#<_sensor_distXY> Y-#<_sensor_distXY>\n"
    "\n"
    "F#<_speed_feed>\n"
    "(msgdlg,Coordinate system #<csnum,0> is set to X#<posx,3> Y#<posy,3> R#<ang1,1>)\n"
    "M72 (restore state)\n"
    "O<Brevantic> else\n"
    "(msgdlg,Sensor is not configured)\n"
    "O<Brevantic> endif\n";

// Only the G92 offset is cleared here, because the matching ending sets nothing but that offset;
// the coordinate system itself is left alone.
const char* const kMeasureWorkOffsetClear =
    ";clear offset\n"
    "G92.1\n";

// The move has to come before the G92, which gives a name to the place where the tool then stands.
// With a sensor distance of 10 that place becomes X-10 Y-10, so the new zero lies 10 further along
// both axes. As in the other ending, the sensor check is closed here.
const char* const kMeasureWorkOffsetEnd =
    "\n"
    ";go to corner position with safe distance\n"
    "G53 G00 X[#<posx>-#<_sensor_distXY>] Y[#<posy>-#<_sensor_distXY>]\n"
    "G92 X-#<_sensor_distXY> Y-#<_sensor_distXY>\n"
    "\n"
    "F#<_speed_feed>\n"
    "(msgdlg,Working position is set to X0 Y0 at origin)\n"
    "M72 (restore state)\n"
    "O<Brevantic> else\n"
    "(msgdlg,Sensor is not configured)\n"
    "O<Brevantic> endif\n";

// 1008
const char* const kMeasureCircleCenter =
    "(name,Measure Center, 1)\n"
    "O<Brevantic> if[[#<_sensor1_pin> GT 0] OR [#<_sensor2_pin> GT 0]]\n"
    "M70 (store state)\n"
    "G90 (absolute mode)\n"
    "G94 (units per minute mode)\n"
    "F#<_speed_probe>\n"
    "\n"
    ";store start position\n"
    "#<startx> = #<_x>\n"
    "#<starty> = #<_y>\n"
    "\n"
    ";probe in X- direction\n"
    "G38.2 X-10000\n"
    "#<px1> = #<_probe_x>\n"
    "\n"
    ";go to start position\n"
    "G00 X#<startx>\n"
    "\n"
    ";probe in X+ direction\n"
    "G38.2 X+10000\n"
    "#<px2> = #<_probe_x>\n"
    "\n"
    ";calculate X center\n"
    "#<cx> = [[#<px1> + #<px2>] / 2]\n"
    "\n"
    ";go to center\n"
    "G00 X#<cx>\n"
    "\n"
    ";probe in Y- direction\n"
    "G38.2 Y-10000\n"
    "#<py1> = #<_probe_y>\n"
    "\n"
    ";go to start position\n"
    "G00 Y#<starty>\n"
    "\n"
    ";probe in Y+ direction\n"
    "G38.2 Y+10000\n"
    "#<py2> = #<_probe_y>\n"
    "\n"
    ";calculate Y center\n"
    "#<cy> = [[#<py1> + #<py2>] / 2]\n"
    "\n"
    ";go to center\n"
    "G00 Y#<cy>\n"
    "\n"
    ";Calculate distance from start position\n"
    "#<dx> = [#<cx> - #<startx>]\n"
    "#<dy> = [#<cy> - #<starty>]\n"
    "#<dia> = [#<py2>-#<py1>+#<_sensor_sizeXY>]\n"
    "(print,Distance from start: X#<dx> Y#<dy>, Diameter: #<dia>)\n"
    "\n"
    "F#<_speed_feed> (feed speed)\n"
    "M72 (restore state)\n"
    "O<Brevantic> else\n"
    "(msgdlg,Sensor is not configured)\n"
    "O<Brevantic> endif\n";

// 1009
const char* const kMeasureSurface =
    "(name,Measure Surface, 1)\n"
    "(dlg,Size X, 3, 40, 0, 10000)\n"
    "(dlg,Size Y, 3, 30, 0, 10000)\n"
    "(dlg,Step, 3, 5, 0.001, 10000)\n"
    "\n"
    "O<Brevantic> if[[#<_sensor1_pin> GT 0] OR [#<_sensor2_pin> GT 0]]\n"
    "M70 (store state)\n"
    "G90\n"
    "G94\n"
    "F#<_speed_probe>\n"
    "\n"
    "#<startx> = #<_x>\n"
    "#<starty> = #<_y>\n"
    "#<startz> = #<_z>\n"
    "#<endx> = [#<startx> + #<_Measure_Surface-Size_X>]\n"
    "#<endy> = [#<starty> + #<_Measure_Surface-Size_Y>]\n"
    "#<posx> = #<startx>\n"
    "#<posy> = #<starty>\n"
    "#<dir>  = 1\n"
    "\n"
    "(logopen,MeasureSurface.txt)\n"
    "\n"
    "G38.2 Z-10000\n"
    "G92 Z0\n"
    "\n"
    "o200 while[1]\n"
    "  o100 while[1]\n"
    "    \n"
    "    G38.2 Z-10000\n"
    "    G91\n"
    "    G00 Z#<_sensor_distZ>\n"
    "    G90\n"
    "    \n"
    "    (log,X#<_machine_x> Y#<_machine_y> Z#<_probe_work_z>)\n"
    "    ;(print,LOG X#<_x> Y#<_y> Z#<_probe_work_z>)\n"
    "    \n"
    "    o150 if[[#<dir> GT 0] AND [#<posx> GE #<endx>]] \n"
    "      o100 break\n"
    "    o150 endif\n"
    "    \n"
    "    o150 if[[#<dir> LT 0] AND [#<posx> LE #<startx>]]\n"
    "      o100 break\n"
    "    o150 endif\n"
    "    \n"
    "    #<posx> = [#<posx> + #<dir>*#<_measure_surface-step>]\n"
    "    G00 X#<posx>\n"
    "    \n"
    "  o100 endwhile\n"
    "  \n"
    "  #<posy> = [#<posy> + #<_measure_surface-step>]\n"
    "  \n"
    "  o150 if[#<posy> GT #<endy>]\n"
    "    o200 break\n"
    "  o150 endif\n"
    "  \n"
    "  G00 Y#<posy>\n"
    "  #<dir> = [-1*#<dir>]\n"
    "  \n"
    "o200 endwhile\n"
    "(logclose)\n"
    "\n"
    "G91\n"
    "G00 Z#<_sensor_distZ>\n"
    "G90\n"
    "\n"
    "F#<_speed_feed>\n"
    "M72 (restore state)\n"
    "O<Brevantic> else\n"
    "(msgdlg,Sensor is not configured)\n"
    "O<Brevantic> endif\n";

// The counter named axis is a place in the homing order, not an axis number. Each pass runs
// through the blocks of all axes, and a block acts only when its own order value equals the
// counter. Axes that share a value are homed in the same pass, one after another in the order of
// kAxes; an axis whose value is not a whole number from 1 to 9 is not homed.
const char* const kHomeHeader =
    "M70 (store state)\n"
    "G90 (absolute mode)\n"
    "G94 (units per minute mode)\n"
    "F#<_speed_home> (set home speed)\n"
    "\n"
    "#<axis>=1\n"
    "o<loop> while [#<axis> LE 9]\n";

// The counter is raised after the axis blocks, so every block of one pass sees the same value; the
// loop ends when it reaches 10. M72 stands behind the loop and pairs with the M70 of the header.
const char* const kHomeFooter =
    "  #<axis> = [#<axis> + 1]\n"
    "o<loop> endwhile\n"
    "M72 (restore state)\n"
    "M2\n";

// The homing block of axis X; the other axes replace "x" and "X" (but not
// inside "axis") by their own letter.
const char* const kHomeBlockX =
    "  o<ordx> if [#<_home_order_x> EQ #<axis>]\n"
    "    o<dirx> if [#<_home_dir_x> GT +0.5]\n"
    "      o<checkpin> if [#<_limit_xp_pin> EQ 0]\n"
    "        (msgdlg,Limit switch X+ is not configured)\n"
    "        M2\n"
    "      o<checkpin> endif\n"
    "      G38.1 X+10 (home X axis)\n"
    "      G10 L9 X[#<_motorlimit_xp> + #<_homeswitch_hysteresis>] (set absolute X)\n"
    "      G53 G0 X[#<_home_pos_x>] (move to home)\n"
    "    o<dirx> elseif [#<_home_dir_x> LT -0.5]\n"
    "      o<checkpin> if [#<_limit_xm_pin> EQ 0]\n"
    "        (msgdlg,Limit switch X- is not configured)\n"
    "        M2\n"
    "      o<checkpin> endif\n"
    "      G38.1 X-10 (home X axis)\n"
    "      G10 L9 X[#<_motorlimit_xm> - #<_homeswitch_hysteresis>] (set absolute X)\n"
    "      G53 G0 X[#<_home_pos_x>] (move to home)\n"
    "    o<dirx> endif\n"
    "  o<ordx> endif\n";

// Valid only for the letters a to z; the callers pass characters of kAxes. The fixed distance
// between the two cases does the work: 'x' is 120, and 120 - 97 + 65 = 88 is 'X'.
char Upper(char c)
{
    return static_cast<char>(c - 'a' + 'A');
}

// Joins the header, one copy of the X block for each letter of kAxes, and the footer. All copies
// sit inside the single loop that the header opens and the footer closes.
std::string HomeMacro()
{
    std::string text = std::string(kHomeHeader) + "\n";
    const std::string block = kHomeBlockX;
    for (const char* a = kAxes; *a != '\0'; ++a)
    {
        // Each copy is made from the untouched X block, not from the previous copy, whose x
        // letters are already replaced.
        std::string b;
        for (size_t i = 0; i < block.size(); ++i)
        {
            // The word "axis" is the loop counter and also appears in the comments, so it is
            // copied whole. Without this test the Y copy would compare against "ayis", which
            // nothing sets. Near the end of the block, compare looks at fewer than four characters
            // and simply finds no match.
            if (block.compare(i, 4, "axis") == 0)
            {
                b += "axis";
                // Three steps here and one from the loop header pass over the four letters just
                // copied.
                i += 3;
            }
            else if (block[i] == 'x')
                b += *a;
            else if (block[i] == 'X')
                b += Upper(*a);
            else
                b += block[i];
        }
        text += b + "\n";
    }
    return text + kHomeFooter;
}

// "Move/To ...": each axis takes the dialog value when enabled, else stays.
std::string MoveToMacro()
{
    // The text first gives every axis a local value, then moves all nine axes in a single G00. For
    // X the first part sets #<x> from #<_coord_x_dlg> if #<_coord_x_en_dlg> is above 0, and
    // otherwise from the current position #<_x>.
    std::string text = "M70\nG90 G15\n";
    for (const char* a = kAxes; *a != '\0'; ++a)
    {
        // A string of one character, so that the additions below join text; adding a plain char to
        // a literal would shift a pointer instead.
        const std::string l(1, *a);
        text += "O<Brevantic> if[#<_coord_" + l + "_en_dlg> GT 0]\n#<" + l + "> = #<_coord_" + l
                + "_dlg>\nO<Brevantic> else\n#<" + l + "> = #<_" + l + ">\nO<Brevantic> endif\n";
    }
    // A second loop is needed because the move may only follow once all the values are set. It
    // produces "G00 X#<x> Y#<y>" and so on up to W.
    text += "G00";
    for (const char* a = kAxes; *a != '\0'; ++a)
        text += std::string(" ") + Upper(*a) + "#<" + *a + ">";
    return text + "\nM72\n";
}

// The "To ..." macros of the position, offset and coordinate-system groups:
// per enabled axis, the group's code with the dialog value.
std::string DialogMacro(const std::string& code, bool brackets)
{
    // Each axis gets its own condition and its own command, so a disabled axis is not named at all
    // and keeps its value. With code "G92" the X part holds "G92 X#<_coord_x_dlg>"; with brackets
    // set and code "G92.1" it holds "G92.1 X[#<_coord_x_dlg>]".
    std::string text;
    for (const char* a = kAxes; *a != '\0'; ++a)
    {
        const std::string l(1, *a);
        const std::string value = "#<_coord_" + l + "_dlg>";
        text += "O<Brevantic> if[#<_coord_" + l + "_en_dlg> GT 0]\n  " + code + " " + Upper(*a)
                + (brackets ? "[" + value + "]" : value) + "\nO<Brevantic> endif\n";
    }
    return text;
}

// Wraps one rapid move in M70 and M72, so the absolute and non-polar modes set for it do not
// outlast the macro. The words are inserted as they are and must already be valid axis words, such
// as "X0 Y0".
std::string MoveMacro(const std::string& words)
{
    return "M70\nG90 G15\nG00 " + words + "\nM72\n";
}

// The name is the common front part of nine parameters, including its closing underscore:
// "_home1_" gives "G10 L9 X#<_home1_x> Y#<_home1_y>" and so on. The parameters are read when the
// macro runs, not when the table is built.
std::string HomePositionLine(const char* name)
{
    std::string text = "G10 L9";
    for (const char* a = kAxes; *a != '\0'; ++a)
        text += std::string(" ") + Upper(*a) + "#<" + name + *a + ">";
    return text + "\n";
}

// Puts one corner macro together: name line, distance dialog, common start, own clearing, common
// probing, own ending. The distance argument must match the name line, with spaces turned into
// underscores and the field name added after a hyphen: "Measure WorkOffset" with the field
// "Distance" is read as _Measure_WorkOffset-Distance. Renaming one without the other leaves the
// probing text with a parameter the dialog does not fill.
std::string MeasureCorner(const char* name, const char* clear, const std::string& distance, const char* end)
{
    std::string probe = kMeasureCornerProbe;
    const std::string mark = "@DISTANCE@";
    // The search goes on behind the inserted text, so every marker is replaced once and a
    // replacement is never scanned again.
    for (size_t pos = probe.find(mark); pos != std::string::npos; pos = probe.find(mark, pos + distance.size()))
        probe.replace(pos, mark.size(), distance);
    return std::string(name) + "(dlg,Distance, 2, 30, 0.1, 200)\n\n" + kMeasureCornerStart + clear + probe + end;
}

// Lists the ids whose text ends without its last line feed; BuildTable applies it as its final
// step.
bool EndsWithoutLineFeed(int id)
{
    // The ranges cover whole "Axis To Zero" families, 907 to 917 and 928 to 938, and the entries
    // 918 to 922. The families at 884, 948, 964 and 993 are not listed and keep their line feed.
    return id == 276 || id == 577 || id == 903 || id == 904 || (id >= 907 && id <= 922) || id == 924
           || (id >= 928 && id <= 938);
}

// Fills the table group by group, with the macro id as key. The texts hold parameter names instead
// of values, so they do not depend on the machine state and one build serves the whole run.
// Assigning to an id twice would silently replace the earlier text, so a new entry needs a free
// id.
std::map<int, std::string> BuildTable()
{
    std::map<int, std::string> t;
    // The coordinate system number is a parameter as well, so these macros change whichever system
    // is active when they run.
    const std::string cs = "G10 L2 P#<_coord_system_num>";
    // Move
    t[880] = MoveMacro(kAllZero);
    t[881] = MoveToMacro();
    t[895] = "G28\n";
    t[896] = "G30\n";
    t[897] = kToSelectedLine;
    t[898] = kToSelectedLineXY;
    t[899] = kPositionToCamera;
    t[900] = kCameraToPosition;
    t[901] = kCameraToSelectedLineXY;
    // Absolute Position
    t[903] = std::string("G10 L9 ") + kAllZero + "\n";
    t[904] = DialogMacro("G10 L9", false);
    t[918] = HomePositionLine("_home1_");
    t[919] = HomePositionLine("_home2_");
    t[920] = "G28.1\n";
    t[921] = "G30.1\n";
    t[922] = kResetTHC;
    // Work Position
    t[924] = std::string("G92 ") + kAllZero + "\n";
    t[925] = DialogMacro("G92", false);
    t[939] = kWorkPositionMeasure;
    t[940] = kWorkPositionSelectedLine;
    t[941] = kWorkPositionSelectedLineXY;
    t[942] = "G92 X#<_cam_offset_x> Y#<_cam_offset_y>\n";
    // Work Offset
    t[944] = "G92.1\n";
    // The only dialog group that puts its value in brackets.
    t[945] = DialogMacro("G92.1", true);
    // Tool Offset
    t[960] = std::string("G43.1 ") + kAllZero + "\n";
    t[961] = DialogMacro("G43.1", false);
    t[975] = "G43\n";
    t[976] = kToolOffsetMeasure;
    // Coordinate System
    const char* const select[9] = {"G54", "G55", "G56", "G57", "G58", "G59", "G59.1", "G59.2", "G59.3"};
    // Index 0 gives 980 with G54 and index 6 gives 986 with G59.1.
    for (int i = 0; i < 9; ++i)
        t[980 + i] = std::string(select[i]) + "\n";
    // The rotation is reset only here; the single-axis entries from 993 on and the dialog entry
    // 990 name no R word and leave it unchanged.
    t[989] = cs + " " + kAllZero + " R0\n";
    t[990] = DialogMacro(cs, false);
    // The "Axis To Zero" families.
    for (int i = 0; i < 11; ++i)
    {
        // Each family fills eleven ids in a row, and most end right before a fixed entry: 884 + 10
        // = 894, followed by G28 at 895. A twelfth word would overwrite that entry, because this
        // loop runs after it was set.
        const std::string w = kAxisToZeroWords[i];
        t[884 + i] = MoveMacro(w);
        t[907 + i] = "G10 L9 " + w + "\n";
        t[928 + i] = "G92 " + w + "\n";
        t[948 + i] = "G92.1 " + w + "\n";
        t[964 + i] = "G43.1 " + w + "\n";
        t[993 + i] = cs + " " + w + "\n";
    }
    // Homing, measuring, tools
    t[1004] = HomeMacro();
    // The clearing and the ending passed here must belong together, since the ending uses the
    // csnum that this clearing stores.
    t[1006] = MeasureCorner("(name,Measure CoordinateSystem, 1)\n", kMeasureCoordinateSystemClear,
                            "_Measure_CoordinateSystem-Distance", kMeasureCoordinateSystemEnd);
    t[1007] = MeasureCorner("(name,Measure WorkOffset, 1)\n", kMeasureWorkOffsetClear, "_Measure_WorkOffset-Distance",
                            kMeasureWorkOffsetEnd);
    t[1008] = kMeasureCircleCenter;
    t[1009] = kMeasureSurface;
    t[276] = "T#<_toolnumber_dlg> M6\n";
    t[577] = "M61 Q#<_toolnumber_dlg>\n";

    // Runs after all entries are set, so it does not matter how a text was built. At most one line
    // feed is dropped, and only at the very end: in the dialog macro 904 the inner lines keep
    // theirs.
    for (auto& e : t)
        if (EndsWithoutLineFeed(e.first) && !e.second.empty() && e.second.back() == '\n')
            e.second.pop_back();
    return t;
}

// The table is built on the first call, and the language guarantees that this happens once even
// with several threads. It is const afterwards, so references to its texts stay valid until static
// objects are destroyed at exit.
const std::map<int, std::string>& Table()
{
    static const std::map<int, std::string> table = BuildTable();
    return table;
}
} // namespace

// Returns a reference to the stored text without copying it. An unknown id gives the shared empty
// string; since no entry of the table is empty, an empty result means that the id has no built-in
// macro.
const std::string& BuiltInMacroText(int id)
{
    static const std::string none;
    const auto& t = Table();
    const auto it = t.find(id);
    return it != t.end() ? it->second : none;
}

// The ids come out in ascending order because the map is sorted by key: 276 and 577 first, then
// 880 and up. The caller gets its own list and may change it freely.
std::vector<int> BuiltInMacroIds()
{
    std::vector<int> ids;
    for (const auto& e : Table())
        ids.push_back(e.first);
    return ids;
}
