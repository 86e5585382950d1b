// The benchmark grammar of grammars/sums.y for Bison, the LR driver's
// yardstick: the same rules, the same actions on int values, the same byte
// scanner. Pure (re-entrant) like our driver, without positions since the
// grammar uses none. Built only where Bison is installed.
%define api.pure full
%define api.prefix {sums_}
%define api.token.prefix {TOK_}
%define api.value.type {int}
%parse-param {bench_sums::Scanner& scanner} {int& result}
%lex-param {bench_sums::Scanner& scanner}

%code requires {
#include "sums_input.hpp"
}

%code {
namespace {
int sums_lex(int*, bench_sums::Scanner& scanner) {
  switch (scanner.next()) {
    case bench_sums::sym::end: return TOK_YYEOF;
    case bench_sums::sym::n: return TOK_N;
    case bench_sums::sym::plus: return TOK_PLUS;
    case bench_sums::sym::lparen: return TOK_LPAREN;
    case bench_sums::sym::rparen: return TOK_RPAREN;
    default: return TOK_SUMS_UNDEF;
  }
}
void sums_error(bench_sums::Scanner&, int&, const char*) {}
}  // namespace
}

%token N PLUS LPAREN RPAREN

%%

main : expr { result = $1; } ;

expr : expr PLUS term { $$ = $1 + $3; }
     | term
     ;

term : N                  { $$ = 1; }
     | LPAREN expr RPAREN { $$ = $2; }
     ;
