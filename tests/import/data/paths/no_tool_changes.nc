%
G17
G90
G21
G00 Z5.0
M03 S24000.0
;  Layer: A
;  Feed Speed: 1500.0000
;  Plunge Speed: 100.0000
;  Safe Height: 5.0000
;  Start Height: 0.0000
;  Cut Height: -1.0000
;  Tool Number: 1
;  Tool Diameter: 3.1750 mm
G00 X1.0 Y1.0
G00 Z0.0
G01 Z-1.0 F100.0
G01 X2.0 F1500.0
G01 Z0.0
G00 Z5.0
;  Layer: B
;  Feed Speed: 1500.0000
;  Plunge Speed: 100.0000
;  Safe Height: 5.0000
;  Start Height: 0.0000
;  Cut Height: -1.0000
;  Tool Number: 2
G00 X5.0 Y5.0
G00 Z0.0
G01 Z-1.0 F100.0
G01 X6.0 F1500.0
G01 Z0.0
G00 Z5.0
M05
%
