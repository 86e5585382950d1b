// LALR(1) but not SLR(1): SLR would see a shift/reduce conflict on EQ after
// an l-value, because EQ follows r-values in some other context.
%namespace Lalr
%header{
#include <string>
%}
// Its syntax errors go through the program's own error function. Its
// actions name no position, but code outside the grammar reads them.
%locations
%token EQ STAR EOF
%token <std::string> ID
%type <std::string> top s l r
%%
top : s EOF ;
s : l EQ r { $$ = "assign(" + $1 + "," + $3 + ")"; }
  | r      { $$ = "value(" + $1 + ")"; }
  ;
l : STAR r { $$ = "*" + $2; }
  | ID
  ;
r : l ;
