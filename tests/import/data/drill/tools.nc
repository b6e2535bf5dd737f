%
;  Units: Millimeters
;  Format: 3 : 3
;  Suppress Leading Zeros
;  Keep Trailing Zeros
;  Tool: 0; Dia: 0.0mm
;  Tool: 1; Dia: 0.8mm
;  Tool: 2; Dia: 1.0mm
G17
G90
G21
G00 Z5.0
M03
;  Layer: Tool: 0
;  Feed Speed: 1500.0000
;  Plunge Speed: 100.0000
;  Safe Height: 5.0000
;  Start Height: 0.0000
;  Cut Height: -3.0000
G00 X3.0 Y3.0
G00 Z0.0
G01 Z-3.0 F100.0
G01 Z0.0 F1500.0
G00 Z5.0
;  Layer: Tool: 1
;  Feed Speed: 1500.0000
;  Plunge Speed: 100.0000
;  Safe Height: 5.0000
;  Start Height: 0.0000
;  Cut Height: -3.0000
;  Tool Number: 1
;  Tool Diameter: 0.8000 mm
G00 X4.0 Y4.0
G00 Z0.0
G01 Z-3.0 F100.0
G01 Z0.0 F1500.0
G00 Z5.0
;  Layer: Tool: 2
;  Feed Speed: 1500.0000
;  Plunge Speed: 100.0000
;  Safe Height: 5.0000
;  Start Height: 0.0000
;  Cut Height: -3.0000
;  Tool Number: 2
;  Tool Diameter: 1.0000 mm
G00 X1.0 Y1.0
G00 Z0.0
G01 Z-3.0 F100.0
G01 Z0.0 F1500.0
G00 Z5.0
M05
%
