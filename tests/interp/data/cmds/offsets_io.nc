(work offsets, tool length and outputs in one run)
G21 G90 G17
G10 L2 P1 X5 Y2
G0 X0 Y0
G10 L1 P2 Z-10
T2 M6 G43
G0 Z0
G0 X10
G92 X0
G0 X1
G92.1
M62 P1 Q1
M64 H1 Q258
G61
M2
