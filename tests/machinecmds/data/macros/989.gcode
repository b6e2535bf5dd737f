G10 L2 P#<_coord_system_num> X0 Y0 Z0 A0 B0 C0 U0 V0 W0 R0
