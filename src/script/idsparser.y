// IDS files: an optional leading word (the heading's remains), then entries
// "value symbol (formals)". Line breaks carry no meaning: an entry ends
// where the next number begins.
%namespace Idsparser

%header{
#include <string>
#include <vector>
#include "script/ids.hpp"
%}

%{
#include <fmt/printf.h>
%}

%token EOF LPAREN RPAREN COLON STAR COMMA
%eof EOF
%token <std::string> STRING
%token <int32_t> INTEGER

%type <std::vector<Bcs::ids_entry>> ids_file entry_list
%type <Bcs::ids_entry> entry
%type <std::vector<Bcs::ids_formal_arg>> formals_opt formal_list
%type <Bcs::ids_formal_arg> formal
%type <std::string> words kind
%start ids_file
// A word after a formal's words continues them rather than starting the
// next formal, and the first words of a formal take every word before a star.
%expect 2

%%

ids_file : entry_list EOF         { $$ = std::move($1); }
         | STRING entry_list EOF  { $$ = std::move($2); }
         ;

entry_list : %empty            { }
           | entry_list entry  { $$ = std::move($1); $$.push_back(std::move($2)); }
           ;

entry : INTEGER words formals_opt  { $$ = Bcs::ids_entry{$1, std::move($2), std::move($3)}; } ;

formals_opt : %empty                      { }
            | LPAREN formal_list RPAREN   { $$ = std::move($2); }
            ;

formal_list : %empty              { }
            | formal_list formal  { $$ = std::move($1); $$.push_back(std::move($2)); }
            ;

formal : kind COLON words star_opt words comma_opt {
           Bcs::ids_arg_kind k;
           if ($1 == "A") k = Bcs::ids_arg_kind::action;
           else if ($1 == "I") k = Bcs::ids_arg_kind::integer;
           else if ($1 == "O") k = Bcs::ids_arg_kind::object;
           else if ($1 == "P") k = Bcs::ids_arg_kind::point;
           else if ($1 == "S") k = Bcs::ids_arg_kind::string;
           else Util::parse_error(fmt::sprintf("unknown argument type [%s]", $1));
           $$ = Bcs::ids_formal_arg{k, std::move($3), std::move($5)};
         } ;

kind : STRING
     | INTEGER  { $$ = "O"; }
     ;

star_opt : %empty | STAR ;
comma_opt : %empty | COMMA ;

words : %empty        { }
      | words STRING  { $$ = std::move($1); $$ += $2; }
      ;
