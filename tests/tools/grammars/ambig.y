// An ambiguous expression grammar for the GLR back end: PLUS has no
// precedence, so three shift/reduce cells keep both actions.
%namespace Ambig

%header{
#include <string>
%}

%token EOF PLUS TIMES
%token <std::string> NUM
%left TIMES
%expect 3

%type <std::string> top e
%start top

%%

top : e ;

e : e PLUS e  { $$ = "(" + $1 + "+" + $3 + ")"; }
  | e TIMES e { $$ = "(" + $1 + "*" + $3 + ")"; }
  | NUM
  ;
