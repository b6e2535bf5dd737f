(name,Measure Center, 1)
O<Brevantic> if[[#<_sensor1_pin> GT 0] OR [#<_sensor2_pin> GT 0]]
M70 (store state)
G90 (absolute mode)
G94 (units per minute mode)
F#<_speed_probe>

;store start position
#<startx> = #<_x>
#<starty> = #<_y>

;probe in X- direction
G38.2 X-10000
#<px1> = #<_probe_x>

;go to start position
G00 X#<startx>

;probe in X+ direction
G38.2 X+10000
#<px2> = #<_probe_x>

;calculate X center
#<cx> = [[#<px1> + #<px2>] / 2]

;go to center
G00 X#<cx>

;probe in Y- direction
G38.2 Y-10000
#<py1> = #<_probe_y>

;go to start position
G00 Y#<starty>

;probe in Y+ direction
G38.2 Y+10000
#<py2> = #<_probe_y>

;calculate Y center
#<cy> = [[#<py1> + #<py2>] / 2]

;go to center
G00 Y#<cy>

;Calculate distance from start position
#<dx> = [#<cx> - #<startx>]
#<dy> = [#<cy> - #<starty>]
#<dia> = [#<py2>-#<py1>+#<_sensor_sizeXY>]
(print,Distance from start: X#<dx> Y#<dy>, Diameter: #<dia>)

F#<_speed_feed> (feed speed)
M72 (restore state)
O<Brevantic> else
(msgdlg,Sensor is not configured)
O<Brevantic> endif
