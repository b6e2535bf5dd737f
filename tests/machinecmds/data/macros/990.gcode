O<Brevantic> if[#<_coord_x_en_dlg> GT 0]
  G10 L2 P#<_coord_system_num> X#<_coord_x_dlg>
O<Brevantic> endif
O<Brevantic> if[#<_coord_y_en_dlg> GT 0]
  G10 L2 P#<_coord_system_num> Y#<_coord_y_dlg>
O<Brevantic> endif
O<Brevantic> if[#<_coord_z_en_dlg> GT 0]
  G10 L2 P#<_coord_system_num> Z#<_coord_z_dlg>
O<Brevantic> endif
O<Brevantic> if[#<_coord_a_en_dlg> GT 0]
  G10 L2 P#<_coord_system_num> A#<_coord_a_dlg>
O<Brevantic> endif
O<Brevantic> if[#<_coord_b_en_dlg> GT 0]
  G10 L2 P#<_coord_system_num> B#<_coord_b_dlg>
O<Brevantic> endif
O<Brevantic> if[#<_coord_c_en_dlg> GT 0]
  G10 L2 P#<_coord_system_num> C#<_coord_c_dlg>
O<Brevantic> endif
O<Brevantic> if[#<_coord_u_en_dlg> GT 0]
  G10 L2 P#<_coord_system_num> U#<_coord_u_dlg>
O<Brevantic> endif
O<Brevantic> if[#<_coord_v_en_dlg> GT 0]
  G10 L2 P#<_coord_system_num> V#<_coord_v_dlg>
O<Brevantic> endif
O<Brevantic> if[#<_coord_w_en_dlg> GT 0]
  G10 L2 P#<_coord_system_num> W#<_coord_w_dlg>
O<Brevantic> endif
