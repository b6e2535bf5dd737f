%
;  Units: Millimeters
;  Format: 3 : 3
;  Suppress Leading Zeros
;  Keep Trailing Zeros
;  Tool: 20; Dia: 0.079" (2.0mm)
;  Tool: 1; Dia: 0.020" (0.5mm)
;  Tool: 2; Dia: 0.024" (0.6mm)
;  Tool: 3; Dia: 0.028" (0.7mm)
;  Tool: 10; Dia: 0.039" (1.0mm)
G17
G90
G20
G00 Z0.19685
M03
;  Layer: Tool: 20
;  Feed Speed: 59.0551
;  Plunge Speed: 3.9370
;  Safe Height: 0.1969
;  Start Height: 0.0000
;  Cut Height: -0.1181
;  Tool Number: 20
;  Tool Diameter: 0.0787 in
G00 X0.03937 Y0.03937
G00 Z0.0
G01 Z-0.11811 F3.937008
G01 Z0.0 F59.055118
G00 Z0.19685
;  Layer: Tool: 1
;  Feed Speed: 59.0551
;  Plunge Speed: 3.9370
;  Safe Height: 0.1969
;  Start Height: 0.0000
;  Cut Height: -0.1181
;  Tool Number: 1
;  Tool Diameter: 0.0197 in
G00 X0.19685 Y0.19685
G00 Z0.0
G01 Z-0.11811 F3.937008
G01 Z0.0 F59.055118
G00 Z0.19685
;  Layer: Tool: 2
;  Feed Speed: 59.0551
;  Plunge Speed: 3.9370
;  Safe Height: 0.1969
;  Start Height: 0.0000
;  Cut Height: -0.1181
;  Tool Number: 2
;  Tool Diameter: 0.0236 in
G00 X0.15748 Y0.15748
G00 Z0.0
G01 Z-0.11811 F3.937008
G01 Z0.0 F59.055118
G00 Z0.19685
;  Layer: Tool: 3
;  Feed Speed: 59.0551
;  Plunge Speed: 3.9370
;  Safe Height: 0.1969
;  Start Height: 0.0000
;  Cut Height: -0.1181
;  Tool Number: 3
;  Tool Diameter: 0.0276 in
G00 X0.11811 Y0.11811
G00 Z0.0
G01 Z-0.11811 F3.937008
G01 Z0.0 F59.055118
G00 Z0.19685
;  Layer: Tool: 10
;  Feed Speed: 59.0551
;  Plunge Speed: 3.9370
;  Safe Height: 0.1969
;  Start Height: 0.0000
;  Cut Height: -0.1181
;  Tool Number: 10
;  Tool Diameter: 0.0394 in
G00 X0.07874 Y0.07874
G00 Z0.0
G01 Z-0.11811 F3.937008
G01 Z0.0 F59.055118
G00 Z0.19685
M05
%
