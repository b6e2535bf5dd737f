M70
G90 G15
G00 X[#<_x> + #<_cam_offset_x>] Y[#<_y> + #<_cam_offset_y>]
M72
