M70
G90 G15
O<Brevantic> if[#<_coord_x_en_dlg> GT 0]
#<x> = #<_coord_x_dlg>
O<Brevantic> else
#<x> = #<_x>
O<Brevantic> endif
O<Brevantic> if[#<_coord_y_en_dlg> GT 0]
#<y> = #<_coord_y_dlg>
O<Brevantic> else
#<y> = #<_y>
O<Brevantic> endif
O<Brevantic> if[#<_coord_z_en_dlg> GT 0]
#<z> = #<_coord_z_dlg>
O<Brevantic> else
#<z> = #<_z>
O<Brevantic> endif
O<Brevantic> if[#<_coord_a_en_dlg> GT 0]
#<a> = #<_coord_a_dlg>
O<Brevantic> else
#<a> = #<_a>
O<Brevantic> endif
O<Brevantic> if[#<_coord_b_en_dlg> GT 0]
#<b> = #<_coord_b_dlg>
O<Brevantic> else
#<b> = #<_b>
O<Brevantic> endif
O<Brevantic> if[#<_coord_c_en_dlg> GT 0]
#<c> = #<_coord_c_dlg>
O<Brevantic> else
#<c> = #<_c>
O<Brevantic> endif
O<Brevantic> if[#<_coord_u_en_dlg> GT 0]
#<u> = #<_coord_u_dlg>
O<Brevantic> else
#<u> = #<_u>
O<Brevantic> endif
O<Brevantic> if[#<_coord_v_en_dlg> GT 0]
#<v> = #<_coord_v_dlg>
O<Brevantic> else
#<v> = #<_v>
O<Brevantic> endif
O<Brevantic> if[#<_coord_w_en_dlg> GT 0]
#<w> = #<_coord_w_dlg>
O<Brevantic> else
#<w> = #<_w>
O<Brevantic> endif
G00 X#<x> Y#<y> Z#<z> A#<a> B#<b> C#<c> U#<u> V#<v> W#<w>
M72
