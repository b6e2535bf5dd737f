G10 L2 P#<_coord_system_num> X0 Y0
