// Statements whose actions start nested parses, raise parse errors and look
// at positions; used by the LR driver tests.
%namespace Nest

%header{
#include <string>
#include <vector>
%}

%{
#include "tools/calc_words.hpp"
#include "tools/nest_words.hpp"

namespace {
std::string pos_text(const Parsing::position& a, const Parsing::position& b) {
  return std::to_string(a.cnum) + "-" + std::to_string(b.cnum);
}
}  // namespace
%}

%error-function Test_grammar::syntax_error

%token EOF SEMI LBR RBR MARK
%eof EOF
%token <int> NUM
%token <std::string> CALC INNER

%type <std::vector<std::string>> main stmts
%type <std::string> stmt opt
%type <int> depth
%start main depth

%%

main : stmts EOF ;

stmts : %empty { }
      | stmts stmt { $$ = std::move($1); $$.push_back(std::move($2)); }
      ;

stmt : NUM SEMI {
         if ($1 < 0) throw Parsing::Parse_error();
         $$ = std::to_string($1);
       }
     | NUM CALC NUM SEMI {
         // Another grammar runs in between; our own values must survive it.
         auto lx = Test_grammar::calc_lexer($2);
         std::string inner = Calc::main(lx);
         $$ = std::to_string($1) + inner + std::to_string($3) + " at " + std::to_string(Parsing::rhs_start(3));
       }
     | NUM INNER NUM SEMI {
         auto lx = Test_grammar::nest_lexer($2);
         std::vector<std::string> inner = Nest::main(lx);
         std::string s = std::to_string($1) + "[";
         for (auto& i : inner) s += i + ";";
         $$ = s + "]" + std::to_string($3) + " at " + pos_text(@1, Parsing::symbol_end_pos());
       }
     | MARK opt NUM SEMI { $$ = "mark " + $2; }
     | error SEMI { $$ = "error"; }
     ;

opt : %empty { $$ = "opt " + pos_text(Parsing::symbol_start_pos(), Parsing::symbol_end_pos()); } ;

depth : LBR depth RBR { $$ = $2 + 1; }
      | NUM
      ;
