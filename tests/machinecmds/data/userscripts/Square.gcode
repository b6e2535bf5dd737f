(name,Square, 0)
(dlg,Size, 2, 30, 0, 100) ;paramname, decimals, default, min, max

G01 X-#<_square-size> Y-#<_square-size>
G01 X-#<_square-size> Y+#<_square-size>
G01 X+#<_square-size> Y+#<_square-size>
G01 X+#<_square-size> Y-#<_square-size>
G01 X-#<_square-size> Y-#<_square-size>
M02
