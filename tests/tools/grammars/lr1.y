// LR(1) but not LALR(1): the two states reached by "a c" and "b c" merge, and
// both reductions of c then see d and e.
%namespace Lr1
%token A B C D E
%%
s : A x D | B y D | A y E | B x E ;
x : C ;
y : C ;
