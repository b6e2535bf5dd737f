%
G17
G90
G21
G00 Z5.0
M03 S24000.0
;  Layer: Arcs
;  Feed Speed: 1500.0000
;  Plunge Speed: 100.0000
;  Safe Height: 5.0000
;  Start Height: 0.0000
;  Cut Height: -1.0000
G00 X0.0 Y0.0
G00 Z0.0
G01 Z-1.0 F100.0
G03 X10.0 Y0.0 I5.0 F1500.0
G01 X20.0
G01 Z0.0
G00 Z5.0
M05
%
