// Expressions rendered with explicit parentheses, so a test can see how the
// precedence and associativity declarations grouped them. Two entry points
// share the table: a whole expression, and a comma-separated list.
%namespace Calc

%header{
#include <string>
#include <vector>
%}

%{
#include "tools/grammar_support.hpp"
%}

%error-function Test_grammar::syntax_error

%token EOF LPAREN RPAREN COMMA
%eof EOF
%token <std::string> NUM
%left EQ
%nonassoc LT
%left PLUS MINUS
%left TIMES DIV
%right POW
%right UMINUS

%type <std::string> main expr
%type <std::vector<std::string>> list items
%start main list

%%

main : expr EOF { $$ = std::move($1); } ;

list : items EOF ;

items : expr { $$.push_back(std::move($1)); }
      | items COMMA expr { $$ = std::move($1); $$.push_back(std::move($3)); }
      ;

expr : expr PLUS expr   { $$ = "(" + $1 + "+" + $3 + ")"; }
     | expr MINUS expr  { $$ = "(" + $1 + "-" + $3 + ")"; }
     | expr TIMES expr  { $$ = "(" + $1 + "*" + $3 + ")"; }
     | expr DIV expr    { $$ = "(" + $1 + "/" + $3 + ")"; }
     | expr POW expr    { $$ = "(" + $1 + "^" + $3 + ")"; }
     | expr LT expr     { $$ = "(" + $1 + "<" + $3 + ")"; }
     | MINUS expr %prec UMINUS { $$ = "(-" + $2 + ")"; }
     | LPAREN expr RPAREN { $$ = $2; }
     | NUM
     ;
