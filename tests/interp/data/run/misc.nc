(a plain comment)
; another one
G53
G4 P0.5
G10 L9 X1 Y2
G38.2 Z-10 F50
G28
M2
