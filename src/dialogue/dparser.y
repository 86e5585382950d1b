// The D language (dialogue source), and with the same lexer and table the
// translation files, the installation log and the text forms of two record
// files. Each format has its own entry point.
%namespace Dparser

%header{
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogue/dcompile.hpp"
#include "dialogue/dlg.hpp"
#include "dialogue/dparser_support.hpp"
%}

%{
#include <algorithm>

#include "core/case_ins.hpp"
#include "core/util.hpp"
#include "gamedata/key.hpp"

namespace {
using namespace Dc::Act;
using Dlg::dlg_transition;
using Dlg::dlg_state;
using Dc::tlk_string;
std::string upper(const std::string& s) { return Case_ins::fold(s); }
std::vector<int32_t> numbers_of(const std::vector<std::string>& v) {
  std::vector<int32_t> r;
  r.reserve(v.size());
  for (const auto& s : v) r.push_back(Util::my_int_of_string(s));
  return r;
}
Dc::chain3 make_chain3(Dparser::chain_head h, std::vector<Dc::chain_line> lines,
                       std::vector<dlg_transition> ending) {
  Dc::chain3 c;
  c.entry_trigger = std::move(h.entry_trigger);
  c.entry_weight = h.entry_weight;
  c.dialogue = std::move(h.dialogue);
  c.if_exists = h.if_exists;
  c.label = std::move(h.label);
  c.lines = std::move(lines);
  c.ending = std::move(ending);
  c.guard_var = std::move(h.guard);
  c.first_keeps_action = h.keep_first_do;
  c.once_per_tail = h.split_each;
  return c;
}
}  // namespace
%}

%token ADD_STATE_TRIGGER ADD_TRANS_TRIGGER ADD_TRANS_ACTION ALTER_TRANS APPEND APPEND_EARLY APPENDI AT BEGIN
%token BRANCH CHAIN2 CHAIN3 COPY_TRANS COPY_TRANS_LATE DO END EQUALS EQUALSEQUALS EXIT EXTEND_BOTTOM
%token EXTEND_BOTTOM_REGEXP EXTEND_TOP EXTEND_TOP_REGEXP EXTERN FLAGS GOTO IF IF_FILE_EXISTS INTERJECT
%token INTERJECT_COPY_TRANS INTERJECT_COPY_TRANS2 INTERJECT_COPY_TRANS3 INTERJECT_COPY_TRANS4 JOURNAL
%token SOLVED_JOURNAL UNSOLVED_JOURNAL LPAREN PLUS REPLACE REPLACE_ACTION_TEXT REPLACE_ACTION_TEXT_PROCESS
%token REPLACE_ACTION_TEXT_REGEXP REPLACE_ACTION_TEXT_PROCESS_REGEXP REPLACE_SAY REPLACE_STATE_TRIGGER
%token REPLACE_TRANS_ACTION REPLACE_TRANS_TRIGGER REPLACE_TRIGGER_TEXT REPLACE_TRIGGER_TEXT_REGEXP REPLY RPAREN
%token SAFE SAY SET_WEIGHT STRING_CONCAT THEN UNLESS WEIGHT EOF
%eof EOF
%token <std::string> SOUND STRING INLINED_FILE
%token <int32_t> STRING_REF TRANS_REF FORCED_STRING_REF

%type <std::vector<Dc::d_action>> d_file commands
%type <Dc::d_action> command
%type <std::string> sound concat upper_file replace_header change_command
%type <int32_t> position
%type <bool> safe opt_if_exists
%type <std::optional<int32_t>> weight
%type <std::optional<std::string>> short_trigger
%type <std::vector<std::string>> strings strings1 do_numbers args_file
%type <Dc::tlk_string> text_ref
%type <std::vector<Dc::tlk_string>> say_text
%type <std::vector<Dlg::dlg_state>> states state
%type <Dlg::dlg_transition> transition features
%type <std::vector<Dlg::dlg_transition>> transitions chain_ending
%type <Dparser::feature> feature
%type <Dlg::dlg_next> target
%type <Dc::text_condition> condition
%type <Dc::conditions> conditions
%type <std::pair<std::string, Dc::alter_value>> change
%type <std::vector<std::pair<std::string, Dc::alter_value>>> changes
%type <std::vector<std::pair<bool, Dc::tlk_string>>> chain2_text
%type <Dparser::chain_head> chain_header interject_header ict_header extend_header att_header state_trigger_args
%type <Dparser::chain_head> chain_entry ict_kind
%type <Dc::chain_line> chain_line
%type <Dparser::chain_if> chain_if
%type <std::optional<std::string>> chain_do
%type <std::vector<Dc::chain_line>> chain_group chain_body
%type <std::pair<std::string, bool>> append_header append_early_header
%type <std::pair<std::string, uint32_t>> begin_header
%type <Dparser::tra_list> tra_file tra_entries
%type <std::vector<Dparser::log_line>> log_file
%type <std::vector<Dparser::log_item>> log_items
%type <std::vector<Dparser::unsetstr_entry>> unsetstr_file unsetstr_entries
%type <Dparser::unsetstr_entry> unsetstr_entry

%start d_file tra_file log_file unsetstr_file args_file

%%

d_file : commands EOF {
           $$ = std::move($1);
           auto& p = Dparser::state.pending;
           for (auto it = p.rbegin(); it != p.rend(); ++it) $$.push_back(std::move(*it));
           p.clear();
         }
       ;

commands : %empty { }
         | commands command { $$ = std::move($1); $$.push_back(std::move($2)); }
         ;

upper_file : STRING { $$ = upper($1); } ;

command
  : begin_header states {
      Dlg::dialogue d;
      d.name = std::move($1.first);
      d.flags = $1.second;
      d.states = std::move($2);
      $$ = CREATE{std::move(d)};
    }
  | append_header states END {
      $$ = APPEND{std::move($1.first), $1.second, std::move($2), false};
      Dparser::clear_current_unit();
    }
  | append_early_header states END {
      $$ = APPEND{std::move($1.first), $1.second, std::move($2), true};
      Dparser::clear_current_unit();
    }
  | extend_header transitions END {
      $$ = EXTEND{std::move($1.dialogue), std::move($1.labels), $1.position, std::move($2), $1.top};
      Dparser::clear_current_unit();
    }
  | replace_header states END {
      $$ = REPLACE{std::move($1), std::move($2)};
      Dparser::clear_current_unit();
    }
  | REPLACE_SAY upper_file STRING text_ref { $$ = REPLACE_SAY{std::move($2), std::move($3), std::move($4)}; }
  | REPLACE_STATE_TRIGGER state_trigger_args conditions {
      $$ = STATE_TRIGGER{std::move($2.dialogue), std::move($2.labels), std::move($2.trigger), std::move($3), false};
      Dparser::clear_current_unit();
    }
  | ADD_STATE_TRIGGER state_trigger_args conditions {
      $$ = STATE_TRIGGER{std::move($2.dialogue), std::move($2.labels), std::move($2.trigger), std::move($3), true};
      Dparser::clear_current_unit();
    }
  | att_header conditions {
      $$ = ADD_TRANS_TRIGGER{std::move($1.dialogue), std::move($1.labels), std::move($1.trigger),
                             std::move($1.numbers), std::move($2)};
      Dparser::clear_current_unit();
    }
  | ADD_TRANS_ACTION upper_file BEGIN strings END BEGIN strings END STRING conditions {
      Dparser::set_current_unit($2);
      std::string a = Dparser::verify_action_list($9);
      Dparser::clear_current_unit();
      $$ = ADD_TRANS_ACTION{std::move($2), std::move($4), numbers_of($7), std::move(a), std::move($10)};
    }
  | ALTER_TRANS upper_file BEGIN strings END BEGIN strings END BEGIN changes END conditions {
      $$ = ALTER_TRANS{std::move($2), std::move($4), numbers_of($7), std::move($10)};
    }
  | REPLACE_TRANS_ACTION upper_file BEGIN strings END BEGIN strings END STRING STRING conditions {
      $$ = REPLACE_TRANS{std::move($2), std::move($4), numbers_of($7), std::move($9), std::move($10),
                         std::move($11), false};
      Dparser::clear_current_unit();
    }
  | REPLACE_TRANS_TRIGGER upper_file BEGIN strings END BEGIN strings END STRING STRING conditions {
      $$ = REPLACE_TRANS{std::move($2), std::move($4), numbers_of($7), std::move($9), std::move($10),
                         std::move($11), true};
      Dparser::clear_current_unit();
    }
  | SET_WEIGHT upper_file STRING STRING_REF { $$ = SET_WEIGHT{std::move($2), std::move($3), $4}; }
  | chain_header chain_group chain_body chain_ending {
      std::vector<Dc::chain_line> lines = std::move($2);
      Dparser::join_group_triggers(lines);
      for (auto& l : lines) l.speaker = $1.dialogue;
      std::reverse($3.begin(), $3.end());
      for (auto& l : $3) lines.push_back(std::move(l));
      $$ = CHAIN3{make_chain3(std::move($1), std::move(lines), std::move($4))};
    }
  | interject_header chain_body chain_ending {
      std::reverse($2.begin(), $2.end());
      $$ = CHAIN3{make_chain3(std::move($1), std::move($2), std::move($3))};
    }
  | ict_header chain_body END {
      std::reverse($2.begin(), $2.end());
      std::vector<dlg_transition> ending;
      ending.push_back(Dlg::make_trans_of_next(Dlg::Copy_Trans{$1.dialogue, $1.label, $1.safe}));
      $$ = CHAIN3{make_chain3(std::move($1), std::move($2), std::move(ending))};
    }
  | REPLACE_TRIGGER_TEXT upper_file STRING STRING conditions {
      $$ = REPLACE_TRIGGER_TEXT{std::move($2), std::move($3), std::move($4), false, std::move($5)};
    }
  | REPLACE_TRIGGER_TEXT_REGEXP upper_file STRING STRING conditions {
      $$ = REPLACE_TRIGGER_TEXT{std::move($2), std::move($3), std::move($4), true, std::move($5)};
    }
  | REPLACE_ACTION_TEXT upper_file STRING STRING strings conditions {
      std::vector<std::string> names{std::move($2)};
      for (auto& n : $5) names.push_back(upper(n));
      $$ = REPLACE_ACTION_TEXT{std::move(names), std::move($3), std::move($4), false, std::move($6)};
    }
  | REPLACE_ACTION_TEXT_PROCESS upper_file STRING STRING strings conditions {
      std::vector<std::string> names{std::move($2)};
      for (auto& n : $5) names.push_back(upper(n));
      $$ = REPLACE_ACTION_TEXT{std::move(names), std::move($3), Dparser::verify_action_list($4), false,
                               std::move($6)};
    }
  | REPLACE_ACTION_TEXT_REGEXP upper_file STRING STRING strings conditions {
      std::vector<std::string> names{std::move($2)};
      for (auto& n : $5) names.push_back(upper(n));
      $$ = REPLACE_ACTION_TEXT{std::move(names), std::move($3), std::move($4), true, std::move($6)};
    }
  | REPLACE_ACTION_TEXT_PROCESS_REGEXP upper_file STRING STRING strings conditions {
      std::vector<std::string> names{std::move($2)};
      for (auto& n : $5) names.push_back(upper(n));
      $$ = REPLACE_ACTION_TEXT{std::move(names), std::move($3), Dparser::verify_action_list($4), true,
                               std::move($6)};
    }
  ;

replace_header : REPLACE upper_file { $$ = $2; Dparser::set_current_unit($2); } ;

begin_header
  : BEGIN upper_file { $$ = {$2, 0u}; Dparser::set_current_unit($2); }
  | BEGIN upper_file STRING {
      $$ = {$2, static_cast<uint32_t>(Util::my_int_of_string($3))};
      Dparser::set_current_unit($2);
    }
  ;

opt_if_exists : %empty { $$ = false; } | IF_FILE_EXISTS { $$ = true; } ;

append_header : APPEND opt_if_exists upper_file { $$ = {$3, $2}; Dparser::set_current_unit($3); } ;
append_early_header : APPEND_EARLY opt_if_exists upper_file { $$ = {$3, $2}; Dparser::set_current_unit($3); } ;

extend_header
  : EXTEND_TOP upper_file strings1 position {
      Dparser::set_current_unit($2);
      $$.dialogue = std::move($2);
      $$.labels = std::move($3);
      $$.position = $4;
      $$.top = true;
    }
  | EXTEND_BOTTOM upper_file strings1 position {
      Dparser::set_current_unit($2);
      $$.dialogue = std::move($2);
      $$.labels = std::move($3);
      $$.position = $4;
    }
  ;
position : %empty { $$ = 0; } | STRING_REF ;

state_trigger_args
  : upper_file STRING STRING strings {
      Dparser::set_current_unit($1);
      $$.dialogue = std::move($1);
      $$.trigger = Dparser::verify_trigger_list($3);
      $$.labels.push_back(std::move($2));
      for (auto& l : $4) $$.labels.push_back(std::move(l));
    }
  ;
att_header
  : ADD_TRANS_TRIGGER upper_file STRING STRING strings do_numbers {
      Dparser::set_current_unit($2);
      $$.dialogue = std::move($2);
      $$.trigger = Dparser::verify_trigger_list($4);
      $$.labels.push_back(std::move($3));
      for (auto& l : $5) $$.labels.push_back(std::move(l));
      $$.numbers = std::move($6);
    }
  ;
do_numbers : %empty { } | DO strings { $$ = std::move($2); } ;

strings : %empty { } | strings STRING { $$ = std::move($1); $$.push_back(std::move($2)); } ;
strings1 : STRING { $$.push_back(std::move($1)); } | strings1 STRING { $$ = std::move($1); $$.push_back(std::move($2)); } ;

conditions : %empty { } | conditions condition { $$ = std::move($1); $$.push_back(std::move($2)); } ;
condition : IF STRING { $$ = Dc::text_condition{false, std::move($2)}; }
          | UNLESS STRING { $$ = Dc::text_condition{true, std::move($2)}; }
          ;

changes : %empty { } | changes change { $$ = std::move($1); $$.push_back(std::move($2)); } ;
change : change_command STRING { $$ = Dparser::convert_change($1, $2); } ;
// Commands are texts; those spelled like keywords may be written bare.
change_command : STRING
               | REPLY { $$ = "REPLY"; }
               | JOURNAL { $$ = "JOURNAL"; }
               | SOLVED_JOURNAL { $$ = "SOLVED_JOURNAL"; }
               | UNSOLVED_JOURNAL { $$ = "UNSOLVED_JOURNAL"; }
               | FLAGS { $$ = "FLAGS"; }
               ;

states : %empty { }
       | states state {
           $$ = std::move($1);
           for (auto& s : $2) $$.push_back(std::move(s));
         }
       ;

state
  : IF weight STRING opt_then opt_begin STRING SAY say_text transitions END {
      $$ = Dparser::make_states($2, Dparser::verify_state_trigger($3), std::move($6), std::move($8), std::move($9));
    }
  | appendi_header states END {
      auto& saved = Dparser::state.appendi;
      Dparser::state.pending.push_back(APPEND{saved.back().first, false, std::move($2), false});
      Dparser::state.current_unit = std::move(saved.back().second);
      saved.pop_back();
    }
  | CHAIN2 STRING STRING chain2_text END STRING STRING {
      Dc::chain2 c;
      c.entry_dlg = upper($2);
      c.entry_label = std::move($3);
      const std::string other = Dparser::get_current_unit();
      bool first = true;
      for (auto& [swap, text] : $4) {
        if (swap) first = !first;
        c.lines.emplace_back(first ? c.entry_dlg : other, std::move(text));
      }
      c.dest_dlg = upper($6);
      c.dest_label = std::move($7);
      Dparser::state.pending.push_back(CHAIN{std::move(c)});
    }
  ;

appendi_header : APPENDI STRING {
                   Dparser::state.appendi.emplace_back(upper($2), Dparser::state.current_unit);
                   Dparser::set_current_unit(upper($2));
                 }
               ;

chain2_text : text_ref { $$.emplace_back(false, std::move($1)); }
            | chain2_text EQUALS text_ref { $$ = std::move($1); $$.emplace_back(false, std::move($3)); }
            | chain2_text EQUALSEQUALS text_ref { $$ = std::move($1); $$.emplace_back(true, std::move($3)); }
            ;

weight : %empty { } | WEIGHT STRING_REF { $$ = $2; } ;
opt_then : %empty { } | THEN { } ;
opt_begin : %empty { } | BEGIN { } ;

say_text : text_ref { $$.push_back(std::move($1)); }
         | say_text EQUALS text_ref { $$ = std::move($1); $$.push_back(std::move($3)); }
         ;

transitions : %empty { } | transitions transition { $$ = std::move($1); $$.push_back(std::move($2)); } ;

transition
  : IF STRING opt_then features target {
      $$ = std::move($4);
      if (!$2.empty()) $$.trans_trigger = Dparser::verify_trigger_list($2);
      $$.next = std::move($5);
    }
  | PLUS short_trigger PLUS text_ref features target {
      $$ = std::move($5);
      if ($2 && !$2->empty()) $$.trans_trigger = Dparser::verify_trigger_list(*$2);
      $$.trans_str = std::move($4);
      $$.next = std::move($6);
    }
  | COPY_TRANS safe upper_file STRING {
      $$ = Dlg::make_trans_of_next(Dlg::Copy_Trans{std::move($3), std::move($4), $2});
    }
  | COPY_TRANS_LATE safe upper_file STRING {
      $$ = Dlg::make_trans_of_next(Dlg::Copy_Trans_Late{std::move($3), std::move($4), $2});
    }
  ;

short_trigger : %empty { } | STRING { $$ = std::move($1); } ;

features : %empty { } | features feature { $$ = std::move($1); Dparser::apply_feature($$, std::move($2)); } ;

feature
  : REPLY text_ref { $$.kind = Dparser::feature::reply; $$.text = std::move($2); }
  | DO STRING { $$.kind = Dparser::feature::action; $$.action_text = Dparser::verify_action_list($2); }
  | JOURNAL text_ref { $$.kind = Dparser::feature::journal; $$.text = std::move($2); }
  | SOLVED_JOURNAL text_ref { $$.kind = Dparser::feature::solved; $$.text = std::move($2); }
  | UNSOLVED_JOURNAL text_ref { $$.kind = Dparser::feature::unsolved; $$.text = std::move($2); }
  | FLAGS STRING { $$.kind = Dparser::feature::flags; $$.flag_value = static_cast<uint32_t>(Util::my_int_of_string($2)); }
  ;

target
  : GOTO STRING { $$ = Dlg::Symbolic{Dparser::get_current_unit(), std::move($2), false}; }
  | PLUS STRING { $$ = Dlg::Symbolic{Dparser::get_current_unit(), std::move($2), false}; }
  | EXTERN upper_file STRING { $$ = Dlg::Symbolic{std::move($2), std::move($3), false}; }
  | EXTERN IF_FILE_EXISTS upper_file STRING { $$ = Dlg::Symbolic{std::move($3), std::move($4), true}; }
  | EXIT { $$ = Dlg::Exit{}; }
  ;

safe : %empty { $$ = false; } | SAFE { $$ = true; } ;

text_ref
  : concat sound { $$ = Dparser::local_string($1, $2, $1, $2); }
  | concat sound concat sound { $$ = Dparser::local_string(std::move($1), std::move($2), std::move($3), std::move($4)); }
  | STRING_REF { $$ = Dc::TLK_Index{$1}; }
  | TRANS_REF { $$ = Dc::resolve_string_while_loading(Dc::Trans_String{$1}); }
  | LPAREN AT STRING RPAREN { $$ = Dc::resolve_string_while_loading(Dc::Trans_String{std::move($3)}); }
  | FORCED_STRING_REF text_ref {
      Dc::set_string_while_loading($1, $2);
      $$ = Dc::TLK_Index{$1};
    }
  ;

concat : STRING | concat STRING_CONCAT STRING { $$ = std::move($1); $$ += $3; } ;
sound : %empty { } | SOUND ;

// ---- Chains -----------------------------------------------------------------

chain_entry : %empty { }
            | IF weight STRING opt_then {
                $$.entry_trigger = Dparser::verify_trigger_list($3);
                $$.entry_weight = $2;
              }
            ;

chain_header
  : CHAIN3 chain_entry opt_if_exists upper_file STRING {
      $$ = std::move($2);
      $$.if_exists = $3;
      Dparser::set_current_unit($4);
      $$.dialogue = std::move($4);
      $$.label = std::move($5);
    }
  ;

interject_header
  : INTERJECT opt_if_exists upper_file STRING STRING {
      $$.if_exists = $2;
      Dparser::set_current_unit($3);
      $$.dialogue = std::move($3);
      $$.label = std::move($4);
      $$.guard = std::move($5);
    }
  ;

ict_kind : INTERJECT_COPY_TRANS { }
         | INTERJECT_COPY_TRANS2 { $$.keep_first_do = true; }
         | INTERJECT_COPY_TRANS3 { $$.split_each = true; }
         | INTERJECT_COPY_TRANS4 { $$.keep_first_do = true; $$.split_each = true; }
         ;

ict_header
  : ict_kind safe opt_if_exists upper_file STRING STRING {
      $$ = std::move($1);
      $$.safe = $2;
      $$.if_exists = $3;
      Dparser::set_current_unit($4);
      $$.dialogue = std::move($4);
      $$.label = std::move($5);
      $$.guard = std::move($6);
    }
  ;

chain_if : %empty { } | IF STRING opt_then { $$.trigger = Dparser::verify_trigger_list($2); } ;
chain_do : %empty { } | DO STRING { $$ = Dparser::verify_action_list($2); } ;

chain_line : chain_if text_ref chain_do {
               $$.trigger = std::move($1.trigger);
               $$.text = std::move($2);
               $$.action = std::move($3);
               $$.serial = Dc::get_c3du_counter();
             }
           ;

chain_group : chain_line { $$.push_back(std::move($1)); }
            | chain_group EQUALS chain_line { $$ = std::move($1); $$.push_back(std::move($3)); }
            ;

// Built back to front (each rule adds its lines after those of the rest):
// the users reverse the list.
chain_body
  : %empty { }
  | EQUALSEQUALS opt_if_exists upper_file chain_group chain_body {
      $$ = std::move($5);
      Dparser::join_group_triggers($4);
      for (auto it = $4.rbegin(); it != $4.rend(); ++it) {
        it->speaker = $3;
        it->if_exists = $2;
        $$.push_back(std::move(*it));
      }
    }
  | BRANCH STRING BEGIN chain_body END chain_body {
      $$ = std::move($6);
      const std::string t = Dparser::verify_trigger_list($2);
      Dparser::prefix_branch($4, t);
      for (auto& l : $4) $$.push_back(std::move(l));
    }
  ;

chain_ending
  : END upper_file STRING { $$.push_back(Dlg::make_trans_of_next(Dlg::Symbolic{std::move($2), std::move($3), false})); }
  | EXTERN upper_file STRING { $$.push_back(Dlg::make_trans_of_next(Dlg::Symbolic{std::move($2), std::move($3), false})); }
  | COPY_TRANS safe upper_file STRING { $$.push_back(Dlg::make_trans_of_next(Dlg::Copy_Trans{std::move($3), std::move($4), $2})); }
  | COPY_TRANS_LATE safe upper_file STRING { $$.push_back(Dlg::make_trans_of_next(Dlg::Copy_Trans_Late{std::move($3), std::move($4), $2})); }
  | EXIT { $$.push_back(Dlg::make_trans_of_next(Dlg::Exit{})); }
  | END transitions { $$ = std::move($2); }
  ;

// ---- Translation files, the log, record files -----------------------------

tra_file : tra_entries EOF ;
tra_entries : %empty { }
            | tra_entries TRANS_REF EQUALS text_ref { $$ = std::move($1); $$.emplace_back($2, std::move($4)); }
            ;

log_file : log_items EOF { $$ = Dparser::group_log_items(std::move($1)); } ;
log_items : %empty { }
          | log_items STRING { $$ = std::move($1); $$.push_back({false, std::move($2), 0}); }
          | log_items STRING_REF { $$ = std::move($1); $$.push_back({true, {}, $2}); }
          ;

unsetstr_file : unsetstr_entries EOF ;
unsetstr_entries : %empty { } | unsetstr_entries unsetstr_entry { $$ = std::move($1); $$.push_back(std::move($2)); } ;
unsetstr_entry
  : STRING_REF STRING SOUND STRING_REF STRING_REF STRING_REF STRING SOUND STRING_REF STRING_REF STRING_REF {
      $$.index = $1;
      $$.male = Tlk::tlk_entry{static_cast<uint16_t>($4), std::move($3), $5, $6, std::move($2)};
      $$.female = Tlk::tlk_entry{static_cast<uint16_t>($9), std::move($8), $10, $11, std::move($7)};
    }
  ;

args_file : strings EOF ;
