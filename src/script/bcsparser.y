// Compiled scripts (BCS text). The count of an object's first number list
// tells its layout: 12 numbers BG1/BG2/IWD1, 13 IWD2, 14 PST.
//
// Records are built in place in the running read (Bcs_read::Reader), so
// that the parser's values are all plain data (a list's value is where it
// starts there) and move as such.
%namespace Bcsparser

%header{
#include <cstdint>
#include <optional>
#include <string_view>
#include "script/bcs.hpp"
%}

%{
#include "script/bcs_read.hpp"
%}

%token EOF SC CR CO TR RS RE AC OB LPAREN RPAREN LBRACKET RBRACKET NOT PERIOD COMMA
%eof EOF
// Views of the source text, which outlives the parse.
%token <std::string_view> STRING
%token <int32_t> INTEGER

%type <int32_t> third_opt
%type <size_t> numbers
%type <std::optional<Bcs::rect>> rect_opt
%type <std::optional<std::string_view>> string_opt
%start bcs_file
// With one string only, it is the first one.
%expect 1

%%

// The script read is left in the running read.
bcs_file : EOF | SC cr_list SC EOF ;

cr_list : %empty | cr_list cr ;

cr : CR CO trigger_list CO RS response_list RS CR { Bcs_read::reader().end_block(); } ;

trigger_list : %empty | trigger_list trigger ;

trigger : TR INTEGER INTEGER trigger_tail object TR { Bcs_read::reader().end_trigger($2, $3); } ;

trigger_tail : %empty { Bcs_read::reader().tail = {}; }
             | INTEGER INTEGER INTEGER STRING STRING { Bcs_read::reader().tail = {$1 == 1, $2, $3, {}, $4, $5}; }
             | INTEGER INTEGER INTEGER LBRACKET INTEGER COMMA INTEGER RBRACKET STRING STRING {
                 Bcs_read::reader().tail = {$1 == 1, $2, $3, Bcs::point{$5, $7}, $9, $10};
               }
             ;

response_list : %empty | response_list response ;

response : RE INTEGER action_list RE { Bcs_read::reader().end_response($2); } ;

action_list : %empty | action_list action ;

action : AC INTEGER object object object INTEGER INTEGER INTEGER INTEGER third_opt string_opt string_opt AC {
           Bcs_read::reader().end_action($2, $6, Bcs::point{$7, $8}, $9, $10, $11, $12);
         } ;

third_opt : INTEGER
          | %empty { Bcs_read::report("non-optional ACTION parameter omitted, defaulting to 0"); $$ = 0; }
          ;

string_opt : %empty { } | STRING { $$ = $1; } ;

object : OB numbers rect_opt STRING numbers OB { Bcs_read::reader().end_object($2, $3, $4, $5); } ;

numbers : %empty          { $$ = Bcs_read::reader().numbers.size(); }
        | numbers INTEGER { $$ = $1; Bcs_read::reader().numbers.push_back($2); }
        ;

rect_opt : %empty { }
         | LBRACKET INTEGER PERIOD INTEGER PERIOD INTEGER PERIOD INTEGER RBRACKET { $$ = Bcs::rect{$2, $4, $6, $8}; }
         ;
