%
;  Units: Millimeters
;  Format: 4 : 3
;  Keep Leading Zeros
;  Keep Trailing Zeros
;  Tool: 1; Dia: 1.0mm
G17
G90
G21
G00 Z5.0
M03
;  Layer: Tool: 1
;  Feed Speed: 1500.0000
;  Plunge Speed: 100.0000
;  Safe Height: 5.0000
;  Start Height: 0.0000
;  Cut Height: -3.0000
;  Tool Number: 1
;  Tool Diameter: 1.0000 mm
G00 X12.0 Y34.0
G00 Z0.0
G01 Z-3.0 F100.0
G01 X22.0 Y44.0 F1500.0
G01 Z0.0
G00 Z5.0
G00 X125.73 Y-80.01
G00 Z0.0
G01 Z-3.0 F100.0
G01 Z0.0 F1500.0
G00 Z5.0
M05
%
