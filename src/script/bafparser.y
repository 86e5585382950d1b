// Script source (BAF): IF triggers THEN RESPONSE #weight actions END.
// Three entry points: whole files, and the trigger and action lists that
// dialogue sources hold. Names are looked up and arguments matched while
// reducing (script/baf_build.hpp).
%namespace Bafparser

%header{
#include <optional>
#include <string>
#include <vector>
#include "script/baf_build.hpp"
%}

%token EOF NOT LPAREN RPAREN LBRACKET RBRACKET PERIOD COMMA
%token IF THEN RESPONSE END ANYONE ACTIONOVERRIDE TRIGGEROVERRIDE AT
%eof EOF
%token <int32_t> INTEGER TRANS_REF
%token <std::string> STRING TILDE_STRING SYMBOL

%type <Bcs::bcs_script> baf_file block_list
%type <Bcs::condition_response> block
%type <std::vector<Bcs::bcs_trigger>> trigger_list triggers
%type <Bcs::bcs_trigger> trigger
%type <bool> not_opt
%type <std::vector<Bcs::response>> response_list
%type <Bcs::response> response
%type <std::vector<Bcs::bcs_action>> action_list actions
%type <Bcs::bcs_action> action action_item
%type <std::vector<Baf::baf_arg>> arg_list args
%type <Baf::baf_arg> arg
%type <std::optional<Baf::baf_arg>> call_opt
%type <std::optional<Bcs::rect>> rect_opt
%type <std::string> sound_opt
%type <std::vector<Baf::bracket_item>> bracket_items items
%type <Baf::bracket_item> item
%start baf_file trigger_list action_list

%%

baf_file : block_list EOF { $$ = std::move($1); } ;
trigger_list : triggers EOF { $$ = std::move($1); } ;
action_list : actions EOF { $$ = std::move($1); } ;

block_list : %empty           { }
           | block_list block { $$ = std::move($1); $$.push_back(std::move($2)); }
           ;

block : IF triggers THEN response_list END {
          $$.triggers = std::move($2);
          $$.responses = std::move($4);
        } ;

triggers : %empty           { }
         | triggers trigger { $$ = std::move($1); $$.push_back(std::move($2)); }
         | triggers not_opt TRIGGEROVERRIDE LPAREN arg COMMA trigger RPAREN {
             $$ = std::move($1);
             Baf::trigger_override($$, $2, std::move($5), std::move($7));
           }
         ;

trigger : not_opt SYMBOL LPAREN arg_list RPAREN { $$ = Baf::make_trigger($1, $2, std::move($4)); } ;

not_opt : %empty { $$ = false; }
        | NOT    { $$ = true; }
        ;

response_list : %empty                 { }
              | response_list response { $$ = std::move($1); $$.push_back(std::move($2)); }
              ;

response : RESPONSE INTEGER actions { $$.weight = $2; $$.actions = std::move($3); } ;

actions : %empty              { }
        | actions action_item { $$ = std::move($1); $$.push_back(std::move($2)); }
        ;

action_item : action
            | ACTIONOVERRIDE LPAREN arg COMMA action rparen_opt {
                $$ = std::move($5);
                Baf::action_override($$, std::move($3));
              }
            ;

rparen_opt : %empty | RPAREN ;

action : SYMBOL LPAREN arg_list RPAREN { $$ = Baf::make_action($1, std::move($3)); } ;

arg_list : %empty { }
         | args
         ;

args : arg            { $$.push_back(std::move($1)); }
     | args COMMA arg { $$ = std::move($1); $$.push_back(std::move($3)); }
     ;

arg : SYMBOL call_opt rect_opt  { $$ = Baf::symbol_arg(std::move($1), std::move($2), $3); }
    | INTEGER call_opt rect_opt { $$ = Baf::number_arg($1, std::move($2), $3); }
    | STRING rect_opt           { $$ = Baf::quoted_arg(std::move($1), $2); }
    | TILDE_STRING sound_opt    { $$ = Baf::text_arg(Dc::lse{$1, $2, $1, $2}); }
    | TILDE_STRING sound_opt TILDE_STRING sound_opt {
        $$ = Baf::text_arg(Dc::lse{std::move($1), std::move($2), std::move($3), std::move($4)});
      }
    | TRANS_REF                 { $$ = Baf::trans_arg(Dc::Trans_String{$1}); }
    | LPAREN AT STRING RPAREN   { $$ = Baf::trans_arg(Dc::Trans_String{std::move($3)}); }
    | LBRACKET bracket_items RBRACKET rect_opt { $$ = Baf::bracket_arg(std::move($2), $4); }
    ;

call_opt : %empty             { }
         | LPAREN RPAREN      { $$ = Baf::symbol_arg("Myself", std::nullopt, std::nullopt); }
         | LPAREN arg RPAREN  { $$ = std::move($2); }
         ;

sound_opt : %empty                   { }
          | LBRACKET SYMBOL RBRACKET { $$ = std::move($2); }
          ;

rect_opt : %empty { }
         | LBRACKET INTEGER PERIOD INTEGER PERIOD INTEGER PERIOD INTEGER RBRACKET { $$ = Bcs::rect{$2, $4, $6, $8}; }
         ;

bracket_items : %empty { }
              | items
              ;

items : item              { $$.push_back(std::move($1)); }
      | items PERIOD item { $$ = std::move($1); $$.push_back(std::move($3)); }
      ;

item : INTEGER { $$ = Baf::bracket_item{true, $1, {}}; }
     | ANYONE  { $$ = Baf::bracket_item{true, 0, {}}; }
     | SYMBOL  { $$ = Baf::bracket_item{false, 0, std::move($1)}; }
     ;
