// Script source (BAF): IF triggers THEN RESPONSE #weight actions END.
// Three entry points: whole files, and the trigger and action lists that
// dialogue sources hold. Names are looked up and arguments matched while
// reducing (script/baf_build.hpp).
//
// Blocks, triggers, actions and arguments are built in place in the running
// compile's lists (Baf::Compile), so that the parser's values are all plain
// data (an index there, a view of the text, a number) and move as such.
%namespace Bafparser

%header{
#include <cstdint>
#include <optional>
#include <string_view>
#include "script/baf_build.hpp"
%}

%token EOF NOT LPAREN RPAREN LBRACKET RBRACKET PERIOD COMMA
%token IF THEN RESPONSE END ANYONE ACTIONOVERRIDE TRIGGEROVERRIDE AT
%eof EOF
%token <int32_t> INTEGER TRANS_REF
// Views of the source text, which outlives the parse.
%token <std::string_view> STRING TILDE_STRING SYMBOL

%type <size_t> arg args bracket_items items
%type <Bcs::rect> rect
%type <std::string_view> sound_opt
%type <Baf::bracket_item> item
%start baf_file trigger_list action_list

%%

// The optional parts are spelt out as alternatives rather than as empty
// rules: every reduction costs, and a script has a great many arguments.

// What each entry reads is left in the compile's lists.
baf_file : block_list EOF ;
trigger_list : triggers EOF ;
action_list : actions EOF ;

block_list : %empty | block_list block ;

block : IF triggers THEN response_list END { Baf::Compile::get().end_block(); } ;

// Each trigger is appended to the compile's trigger list as it is reduced.
// The calls of the lists are spelt out here again (not as a trigger
// symbol) to save a reduction for each.
triggers : %empty
         | triggers SYMBOL LPAREN RPAREN          { Baf::make_trigger(false, $2, Baf::Compile::get().args_top()); }
         | triggers SYMBOL LPAREN args RPAREN     { Baf::make_trigger(false, $2, $4); }
         | triggers NOT SYMBOL LPAREN RPAREN      { Baf::make_trigger(true, $3, Baf::Compile::get().args_top()); }
         | triggers NOT SYMBOL LPAREN args RPAREN { Baf::make_trigger(true, $3, $5); }
         | triggers TRIGGEROVERRIDE LPAREN arg COMMA trigger RPAREN     { Baf::trigger_override(false, $4); }
         | triggers NOT TRIGGEROVERRIDE LPAREN arg COMMA trigger RPAREN { Baf::trigger_override(true, $5); }
         ;

trigger : SYMBOL LPAREN RPAREN          { Baf::make_trigger(false, $1, Baf::Compile::get().args_top()); }
        | SYMBOL LPAREN args RPAREN     { Baf::make_trigger(false, $1, $3); }
        | NOT SYMBOL LPAREN RPAREN      { Baf::make_trigger(true, $2, Baf::Compile::get().args_top()); }
        | NOT SYMBOL LPAREN args RPAREN { Baf::make_trigger(true, $2, $4); }
        ;

response_list : %empty | response_list response ;

response : RESPONSE INTEGER actions { Baf::Compile::get().end_response($2); } ;

// The closing parenthesis of ActionOverride may be left out.
actions : %empty
        | actions SYMBOL LPAREN RPAREN      { Baf::make_action($2, Baf::Compile::get().args_top()); }
        | actions SYMBOL LPAREN args RPAREN { Baf::make_action($2, $4); }
        | actions ACTIONOVERRIDE LPAREN arg COMMA action        { Baf::action_override($4); }
        | actions ACTIONOVERRIDE LPAREN arg COMMA action RPAREN { Baf::action_override($4); }
        ;

action : SYMBOL LPAREN RPAREN      { Baf::make_action($1, Baf::Compile::get().args_top()); }
       | SYMBOL LPAREN args RPAREN { Baf::make_action($1, $3); }
       ;

// The index of the first argument; the call's arguments follow it.
args : arg
     | args COMMA arg { $$ = $1; }
     ;

arg : SYMBOL                           { $$ = Baf::symbol_arg($1, -1, std::nullopt); }
    | SYMBOL rect                      { $$ = Baf::symbol_arg($1, -1, $2); }
    | SYMBOL LPAREN RPAREN             { $$ = Baf::symbol_arg($1, Baf::myself_arg(), std::nullopt); }
    | SYMBOL LPAREN RPAREN rect        { $$ = Baf::symbol_arg($1, Baf::myself_arg(), $4); }
    | SYMBOL LPAREN arg RPAREN         { $$ = Baf::symbol_arg($1, int64_t($3), std::nullopt); }
    | SYMBOL LPAREN arg RPAREN rect    { $$ = Baf::symbol_arg($1, int64_t($3), $5); }
    | INTEGER                          { $$ = Baf::number_arg($1, -1, std::nullopt); }
    | INTEGER rect                     { $$ = Baf::number_arg($1, -1, $2); }
    | INTEGER LPAREN RPAREN            { $$ = Baf::number_arg($1, Baf::myself_arg(), std::nullopt); }
    | INTEGER LPAREN RPAREN rect       { $$ = Baf::number_arg($1, Baf::myself_arg(), $4); }
    | INTEGER LPAREN arg RPAREN        { $$ = Baf::number_arg($1, int64_t($3), std::nullopt); }
    | INTEGER LPAREN arg RPAREN rect   { $$ = Baf::number_arg($1, int64_t($3), $5); }
    | STRING                           { $$ = Baf::quoted_arg($1, std::nullopt); }
    | STRING rect                      { $$ = Baf::quoted_arg($1, $2); }
    | TILDE_STRING sound_opt {
        $$ = Baf::text_arg(Dc::lse{std::string($1), std::string($2), std::string($1), std::string($2)});
      }
    | TILDE_STRING sound_opt TILDE_STRING sound_opt {
        $$ = Baf::text_arg(Dc::lse{std::string($1), std::string($2), std::string($3), std::string($4)});
      }
    | TRANS_REF                        { $$ = Baf::trans_arg(Dc::Trans_String{$1}); }
    | LPAREN AT STRING RPAREN          { $$ = Baf::trans_arg(Dc::Trans_String{std::string($3)}); }
    | LBRACKET bracket_items RBRACKET      { $$ = Baf::bracket_arg($2, std::nullopt); }
    | LBRACKET bracket_items RBRACKET rect { $$ = Baf::bracket_arg($2, $4); }
    ;

sound_opt : %empty                   { }
          | LBRACKET SYMBOL RBRACKET { $$ = $2; }
          ;

rect : LBRACKET INTEGER PERIOD INTEGER PERIOD INTEGER PERIOD INTEGER RBRACKET { $$ = Bcs::rect{$2, $4, $6, $8}; } ;

// The index of the first item in the compile's item list.
bracket_items : %empty { $$ = Baf::Compile::get().items.size(); }
              | items
              ;

items : item              { $$ = Baf::Compile::get().items.size(); Baf::Compile::get().items.push_back($1); }
      | items PERIOD item { $$ = $1; Baf::Compile::get().items.push_back($3); }
      ;

item : INTEGER { $$ = Baf::bracket_item{true, $1, {}}; }
     | ANYONE  { $$ = Baf::bracket_item{true, 0, {}}; }
     | SYMBOL  { $$ = Baf::bracket_item{false, 0, $1}; }
     ;
