%
(subprograms around a script block)
O100 sub
  G0 X1
O100 endsub
!{
  var o = 1;
o100 sub
Object.keys(tools).forEach(show);
  O<not a label
!}
O<probe tool> SUB
O300
O300 call [1]
O100 if [1]
O100 endif
! print(1)
o400 (bare label with a comment)
%
O100 sub
