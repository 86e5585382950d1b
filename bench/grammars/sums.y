// Sums of bracketed terms, the conflict-free grammar the parser benchmarks
// run on: E -> E + T | T ; T -> n | ( E ). A value counts the n's below it.
// Built with both back ends, so the LR driver and the GLR engine read tables
// of the same grammar.
%namespace Sums

%token EOF PLUS LPAREN RPAREN N
%eof EOF

%type <int> main expr term
%start main

%%

main : expr EOF ;

expr : expr PLUS term { $$ = $1 + $3; }
     | term
     ;

term : N                   { $$ = 1; }
     | LPAREN expr RPAREN  { $$ = $2; }
     ;
