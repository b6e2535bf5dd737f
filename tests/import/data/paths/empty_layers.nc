%
(no elements)
%
