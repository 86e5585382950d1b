// Reduction order of the GLR tables: s can cover exactly the span of p (u
// may be empty) and p that of q (w may be empty), so q comes before p and p
// before s; u and w, unconstrained, take the places their declaration order
// gives them.
%namespace Order
%token EOF X Y Z
%%
s : p u ;
u : %empty | Z ;
p : w q ;
w : %empty | Y ;
q : X ;
