M70
G90 G15
O<Brevantic> if[#<_selected_gcode> GT 0]
G53 G00 X#<_selected_gcode_x> Y#<_selected_gcode_y> U#<_selected_gcode_u> V#<_selected_gcode_v>
O<Brevantic> endif
M72
