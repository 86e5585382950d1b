// Compiled scripts (BCS text). The count of an object's first number list
// tells its layout: 12 numbers BG1/BG2/IWD1, 13 IWD2, 14 PST.
%namespace Bcsparser

%header{
#include <optional>
#include <string>
#include <vector>
#include "script/bcs.hpp"
%}

%{
#include <fmt/printf.h>
#include "script/bcs_read.hpp"
%}

%token EOF SC CR CO TR RS RE AC OB LPAREN RPAREN LBRACKET RBRACKET NOT PERIOD COMMA
%eof EOF
%token <std::string> STRING
%token <int32_t> INTEGER

%type <Bcs::bcs_script> bcs_file cr_list
%type <Bcs::condition_response> cr
%type <std::vector<Bcs::bcs_trigger>> trigger_list
%type <Bcs::bcs_trigger> trigger trigger_tail
%type <std::vector<Bcs::response>> response_list
%type <Bcs::response> response
%type <std::vector<Bcs::bcs_action>> action_list
%type <Bcs::bcs_action> action
%type <int32_t> third_opt
%type <Bcs::object_param> object
%type <std::vector<int32_t>> number_list
%type <Bcs::rect> rect_opt
%type <std::optional<std::string>> string_opt
%start bcs_file
// With one string only, it is the first one.
%expect 1

%%

bcs_file : EOF               { }
         | SC cr_list SC EOF { $$ = std::move($2); }
         ;

cr_list : %empty     { }
        | cr_list cr { $$ = std::move($1); $$.push_back(std::move($2)); }
        ;

cr : CR CO trigger_list CO RS response_list RS CR {
       $$.triggers = std::move($3);
       $$.responses = std::move($6);
     } ;

trigger_list : %empty               { }
             | trigger_list trigger { $$ = std::move($1); $$.push_back(std::move($2)); }
             ;

trigger : TR INTEGER INTEGER trigger_tail object TR {
            $$ = std::move($4);
            $$.id = $2;
            $$.i1 = $3;
            $$.obj = std::move($5);
          } ;

trigger_tail : %empty { }
             | INTEGER INTEGER INTEGER STRING STRING {
                 $$.negated = $1 == 1;
                 $$.i2 = $2;
                 $$.i3 = $3;
                 $$.s1 = std::move($4);
                 $$.s2 = std::move($5);
               }
             | INTEGER INTEGER INTEGER LBRACKET INTEGER COMMA INTEGER RBRACKET STRING STRING {
                 $$.negated = $1 == 1;
                 $$.i2 = $2;
                 $$.i3 = $3;
                 $$.point = Bcs::point{$5, $7};
                 $$.s1 = std::move($9);
                 $$.s2 = std::move($10);
               }
             ;

response_list : %empty                 { }
              | response_list response { $$ = std::move($1); $$.push_back(std::move($2)); }
              ;

response : RE INTEGER action_list RE { $$.weight = $2; $$.actions = std::move($3); } ;

action_list : %empty             { }
            | action_list action { $$ = std::move($1); $$.push_back(std::move($2)); }
            ;

action : AC INTEGER object object object INTEGER INTEGER INTEGER INTEGER third_opt string_opt string_opt AC {
           $$.id = $2;
           $$.o1 = std::move($3);
           $$.o2 = std::move($4);
           $$.o3 = std::move($5);
           $$.i1 = $6;
           $$.point = Bcs::point{$7, $8};
           $$.i2 = $9;
           $$.i3 = $10;
           $$.s1 = $11 ? std::move(*$11) : $$.o2.name;
           $$.s2 = $12 ? std::move(*$12) : $$.o3.name;
         } ;

third_opt : INTEGER
          | %empty { Bcs_read::report("non-optional ACTION parameter omitted, defaulting to 0"); $$ = 0; }
          ;

string_opt : %empty { } | STRING { $$ = std::move($1); } ;

object : OB number_list rect_opt STRING number_list OB {
           $$ = Bcs_read::object_of($2, $3, std::move($4), $5);
         } ;

number_list : %empty              { }
            | number_list INTEGER { $$ = std::move($1); $$.push_back($2); }
            ;

rect_opt : %empty { $$ = Bcs::empty_rect; }
         | LBRACKET INTEGER PERIOD INTEGER PERIOD INTEGER PERIOD INTEGER RBRACKET { $$ = Bcs::rect{$2, $4, $6, $8}; }
         ;
