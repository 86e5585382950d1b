// The installer language (TP2, TPA/TPH and TPP files). Its GLR tables serve
// both stages of the two-stage parse: the GLR engine follows both actions of
// the six open cells, the fast stage's deterministic driver takes the shift.
// A reduction asks Tpg::fast_stage() where the two stages build differently.
//
// Repeated lists are built left-recursively in source order; changes to
// state outside the tree go through Tpg::effect.
%namespace Tpgrammar

%header{
#include "tplang/tpgrammar_support.hpp"
%}

%{
#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/util.hpp"
using namespace Tp;
using Tpg::opt_bool;
%}

%token EOF
%eof EOF
%token <std::string> SOUND STRING
%token <Tpg::inlined> INLINED_FILE
%token <int32_t> STRING_REF TRANS_REF FORCED_STRING_REF
%token START_FROM_TP START_FROM_TPA START_FROM_TPP
%token PATCH_PHP_EACH BUT_ONLY_IF_IT_CHANGES REPLACE_BCS_BLOCK
%token <Tp::site> PATCH_REINCLUDE
%token DEFINE_ACTION_FUNCTION MENU_STYLE
%token SET_IDS_SYMBOL_OF_INT PATCH_IF READ_2DA_ENTRY UNINSTALL_ORDER SET_2DA_ENTRIES_NOW APPLY_BCS_PATCH
%token WHEN SET_2DA_ENTRY ABS WRITE_ASCII_LIST APPEND_COL PATCH_FAIL
%token ACTION_FOR_EACH FILE_EXISTS
%token <Tp::site> INCLUDE
%token LOCAL_SPRINT ADD_MAP_NOTE AT_INTERACTIVE_NOW
%token EXTEND_MOS CASE_SENSITIVE ADD_SPELL GET_STRREF_FS ASK_EVERY_COMPONENT
%token <Tp::site> LAUNCH_PATCH_FUNCTION
%token AFTER LAST READ_2DA_ENTRY_FORMER PRETTY_PRINT_2DA DECOMPRESS_INTO_FILE RANDOM
%token WRITE_ASCII_TERMINATED APPLY_BCS_PATCH_OR_COPY READ_STRREF_F LOAD RANDOM_SEED EXACT
%token DEFINE_ACTION_MACRO AT_EXIT OUTER_PATCH EVALUATE_REGEXP EDIT_SAV_FILE COUNT_2DA_COLS
%token REFACTOR_D_TRIGGER BNOT DECOMPILE_DLG_TO_D ALWAYS OUTER_TEXT_SPRINT DELETE_BYTES
%token CLEAR_ARRAYS PATCH_READLN READ_STRREF_S INNER_ACTION REMOVE_MEMORIZED_SPELL REPLACE_EVALUATE
%token MINUS STRING_COMPARE ON_MISMATCH NULL BLSL FOR
%token ACTION_READLN BYTE_AT ADD_STORE_ITEM REQUIRE_COMPONENT READ_SLONG BIFF
%token BUFFER_LENGTH BLSR DECOMPRESS_BIFF READ_LONG REPLACE_CRE_ITEM
%token <Tp::site> COMPILE
%token DESIGNATED INSERT_BYTES SET_BG2_PROFICIENCY OUTER_WHILE PATCH_VERBOSE DIVIDE_EQUALS
%token REQUIRE_FILE ADD_MUSIC STRING_LENGTH COMPILE_D_TO_DLG USING WARN
%token FIRST REQUIRE_PREDICATE INSTALL_ORDER LOCAL_TEXT_SPRINT NOGLOB COMMA
%token READ_2DA_ENTRIES_NOW ACTION_CLEAR_ARRAY
%token <Tp::site> LAUNCH_ACTION_MACRO
%token SHORT_AT WRITE_SHORT LONG_AT
%token ENGINE_IS IS_SILENT PATCH_FOR_EACH FILE_CONTAINS WRITE_BYTE GLOB
%token TWOHANDED ALLOW_MISSING GT COPY_ALL_GAM_FILES REMOVE_KNOWN_SPELL SCRIPT_STYLE
%token READ_SSHORT ALWAYS_ASK PLUS_PLUS TIMES AT_UNINSTALL FORBID_FILE
%token ADD_SECTYPE
%token <Tp::site> PATCH_INCLUDE
%token FROM CLEAR_MEMORY DEFINE_PATCH_MACRO BACKUP
%token COLON SOURCE_BIFF INT_VAR BASR REFACTOR_BAF_TRIGGER MODDER
%token AND_EQUALS ACTION_DEFINE_ARRAY REMOVE_2DA_ROW VERSION INNER_PATCH INSERT_2DA_ROW
%token INNER_PATCH_FILE IF MINUS_EQUALS
%token <Tp::site> LAUNCH_ACTION_FUNCTION
%token SET_2DA_ENTRY_LATER ACTION_TO_LOWER
%token IN MOD_IS_INSTALLED FORBID_COMPONENT GROUP MINUS_MINUS APPEND_COL_OUTER
%token PATCH_RERAISE SAY ACTION_BASH_FOR WRITE_EVALUATED_ASCII BLSR_EQUALS STRING_SET
%token REBUILD_CRE_FILE IF_EVAL ITM_V10_HEADERS PATCH_CLEAR_ARRAY REPLACE_TEXTUALLY TO_LOWER
%token OUTER_FOR GET_STRREF RESOLVE_STR_REF ACTION_TO_UPPER SNPRINT INNER_PATCH_SAVE
%token AT_UNINSTALL_EXIT LABEL ALTER_TLK_LIST WRITE_FILE EVALUATE_BUFFER GTE
%token GET_STRREF_F FORCED_SUBCOMPONENT VARIABLE_IS_SET PATCH_GAM DECOMPILE_AND_PATCH CLEAR_IDS_MAP
%token READ_STRREF DOLLARS STRING_EQUAL_CASE PATCH_TRY FILE_CONTAINS_EVALUATED APPEND
%token ACTION_GET_STRREF ADD_KIT AT_NOW NO_LOG_RECORD EQUALSEQUALS RINDEX_BUFFER
%token GET_STRREF_S APPEND_FILE READ_SBYTE RET READ_SHORT ITM_V10_HEAD_EFFECTS
%token BIFF_IS_COMPRESSED COPY_EXISTING_REGEXP TO_UPPER READ_BYTE PATCH_RANDOM_SEED IS_AN_INT
%token IF_SIZE_IS ID_OF_LABEL UNINSTALL LT ELSE FILE_SIZE
%token FILE_MD5 GET_OFFSET_ARRAY2 REMOVE_CRE_EFFECTS DESCRIBE_ITEM COPY_LARGE COUNT_REGEXP_INSTANCES
%token CASE_INSENSITIVE READ_STRREF_FS EXTEND_TOP LOG STATE_WHICH_SAYS ADD_MEMORIZED_SPELL
%token STRING_SET_EVALUATE COMPILE_BAF_TO_BCS SPRINTF EQUALSGREATER ADD_AREA_TYPE CLEAR_INLINED
%token THEN NO_IF_EVAL_BUG SET GET_FILE_ARRAY ACTION_GET_STRREF_F AUTO_TRA
%token PATCH_BASH_FOR PATCH_WARN SUBCOMPONENT OUTER_SPRINT REMOVE_MEMORIZED_SPELLS FAIL
%token MKDIR ADD_PROJECTILE COMPRESS_INTO_VAR GAME_IS FILE_EXISTS_IN_GAME ACTION_GET_STRREF_S
%token SILENT LPAREN COMPRESS_INTO_FILE PATCH_LOG EQUIP EXTEND_BOTTOM_REGEXP
%token AT_INTERACTIVE_UNINSTALL_EXIT AT_INTERACTIVE_EXIT OR_EQUALS AND REPLACE_BCS_BLOCK_REGEXP APPEND_FILE_EVALUATE
%token WRITE_ASCII ACTION_MATCH LOAD_TRA RINDEX DECOMPILE_BCS_TO_BAF PRINT
%token WMP_AREAS RPAREN UNLESS BLSL_EQUALS COPY_KIT
%token <Tp::site> REINCLUDE
%token AT_INTERACTIVE_UNINSTALL CLEAR_CODES DECOMPRESS_INTO_VAR STRING_COMPARE_CASE ADD_CRE_ITEM OR
%token TEXT_SPRINT ANY COPY PLUS_EQUALS LOCAL_SET EVALUATE_BUFFER_SPECIAL
%token OUTER_PATCH_SAVE SEMICOLON MOVE REMOVE_STORE_ITEM DEFINE_PATCH_FUNCTION QUESTION
%token QUICK_MENU REMOVE_KNOWN_SPELLS SBYTE_AT SAY_EVALUATED PATCH_DEFINE_ARRAY COPY_EXISTING
%token IDS_OF_SYMBOL ACTION_PHP_EACH INDEX TIMES_EQUALS NOT IF_EXISTING
%token ACTION_DEFINE_ASSOCIATIVE_ARRAY REPLACE EXTEND_BOTTOM GET_DIRECTORY_ARRAY LANGUAGE ACTION_TRY
%token BEGIN TIMESTIMES DISABLE_FROM_KEY AUTHOR DEFINE_ASSOCIATIVE_ARRAY ADD_SCHOOL
%token STRING_EQUAL REFACTOR_TRIGGER README EXACT_MATCH BOR COPY_RANDOM
%token COUNT_2DA_ROWS
%token <Tp::site> LAUNCH_PATCH_MACRO
%token DECOMPRESS_REPLACE_FILE STRING_CONTAINS_REGEXP LTE SLONG_AT
%token EQUALS BXOR STRING_MATCHES_REGEXP ADD_KNOWN_SPELL GET_OFFSET_ARRAY ITM_V10_GEN_EFFECTS
%token BXOR_EQUALS WMP_LINKS REMOVE_CRE_ITEMS SPACES REMOVE_CRE_ITEM TRA_ENTRY_EXISTS
%token QUOTE STRING_SET_RANGE APPEND_OUTER CLEAR_EVERYTHING OUTER_SET BEFORE
%token INSTALL_BY_DEFAULT ALTER_TLK FILE_IS_IN_COMPRESSED_BIF NOTEQUALS KEEP_CRLF WRITE_LONG
%token INDEX_BUFFER WHILE DEPRECATED PATCH_PRINT COMPRESS_REPLACE_FILE ACTION_GET_STRREF_FS
%token ACTION_RERAISE AS ALTER_TLK_RANGE INSERT_FILE SPRINT AT
%token PLUS WITH VERBOSE READ_ASCII EXTEND_TOP_REGEXP PATCH_SILENT
%token STR_VAR STRING_CONCAT ON_DISABLE ACTION_IF END SSHORT_AT
%token DEFAULT PATCH_MATCH DIVIDE BAND

%right QUESTION COLON
%left OR
%left AND
%left BOR
%left BXOR
%left BAND
%left EQUALS EQUALSEQUALS NOTEQUALS
%left GT GTE LT LTE
%left BLSL BLSR BASR
%left PLUS MINUS
%left TIMES DIVIDE
%left TIMESTIMES
%nonassoc NOT BNOT ABS BYTE_AT SBYTE_AT SHORT_AT SSHORT_AT LONG_AT SLONG_AT

// The six open cells: after a one-text Lse, at the end of String_List,
// Str_Str_List and Patch_String_Right_List (on STRING, and on
// EVALUATE_BUFFER for the last), and after ADD_STORE_ITEM's last operand.
%expect 6
%expect-size 386 103 577
%max-rhs 30

%type <Tp::tp_parse_result> Start
%type <Tp::tp_file> Tp_File
%type <bool> Optional_Evaluate Optional_Plus Optional_Equip Optional_2H Optional_Null_Terminated Optional_Exact
%type <Tpg::strings> Optional_Using String_List String_List_Rev Nonempty_String_List Upper_String_List Upper_String_List_Rev
%type <Tp::backup_mode> Optional_Backup
%type <Tpg::opt_bool> Optional_Glob Optional_Case_Sensitive Optional_Match_Exact
%type <Tp::tp_pe> String_Ref_Or_Pe Patch_Exp Patch_Exp_Safe Optional_When
%type <Tpg::str_regs> Str_Reg_List Str_Reg_List_Rev
%type <std::string> Lse_String Sound_Opt
%type <Tp::tlk_string> Lse
%type <Tpg::flags> Tp_Flag_List Tp_Flag_List_Rev
%type <Tp::tp_flag> Tp_Flag
%type <Tpg::menus> Menu_List Menu_List_Rev
%type <Tpg::langs> Tp_Lang_List Tp_Lang_List_Rev
%type <Tpg::mods> Tp_Mod_List Tp_Mod_List_Rev
%type <Tp::tp_mod> Tp_Mod
%type <Tpg::mod_flags> Tp_Mod_Flag_List Tp_Mod_Flag_List_Rev
%type <Tp::tp_mod_flag> Tp_Mod_Flag
%type <Tpg::actions> Tp_Action_List Tp_Action_List_Rev Tpa_File
%type <Tp::tp_action> Tp_Action
%type <Tpg::patches> Tp_Patch_List Tp_Patch_List_Rev Tpp_File
%type <Tp::tp_patch> Tp_Patch
%type <Tp::Patch::store_position> Optional_Store_Position
%type <Tpg::seven> Seven_Patch_Exp
%type <Tpg::eight> Eight_Patch_Exp
%type <Tpg::patch_cases> Patch_With_List Patch_With_List_Rev
%type <Tpg::action_cases> Action_With_List Action_With_List_Rev
%type <Tp::tp_pe_str> Patch_String_Left Patch_String_Right Patch_String_Name
%type <Tp::tp_pe_tlk_str> Dlg_Or_Patch_String_Right
%type <Tpg::pes> Patch_Exp_List Patch_Exp_List_Rev
%type <Tpg::opt_pe> Optional_Patch_Exp
%type <Tpg::pestrs> Patch_String_Right_List Patch_String_Right_List_Rev Patch_String_Left_List Patch_String_Left_List_Rev DefineFunctionRet Array_Parameter_List Array_Parameter_List_Rev
%type <Tp::tp_when> Tp_When
%type <Tpg::whens> Tp_When_List Tp_When_List_Rev
%type <Tp::tp_local_declaration> Tp_Local_Declaration
%type <Tpg::locals> Tp_Local_Declaration_List Tp_Local_Declaration_List_Rev
%type <Tp::int_args> DefineFunctionIntVar PeStr_Pe_List PeStr_Pe_List_Rev LaunchFunctionIntVar PeStr_PeMaybe_List PeStr_PeMaybe_List_Rev
%type <Tp::str_args> DefineFunctionStrVar PeStr_PeStr_List PeStr_PeStr_List_Rev LaunchFunctionStrVar PeStr_PeStrMaybe_List PeStr_PeStrMaybe_List_Rev LaunchFunctionRet
%type <Tpg::groups> Copy_Random_String_List Copy_Random_String_List_Rev
%type <Tp::str_pairs> Str_Str_List Rev_Str_Str_List
%type <Tpg::moves> TP_Move_List Rev_TP_Move_List
%type <Tp::Act::move_source> TP_Move_Source
%type <Tp::assoc_entries> Associative_String_List Associative_String_List_Rev
%type <Tpg::lse_pairs> String_Lse_List String_Lse_List_Rev
%type <Tpg::pe_lse_pairs> Pe_Lse_List Pe_Lse_List_Rev

%start Start

%%

// ---- Start, file, options ----------------------------------------------------------

Start
  : START_FROM_TP Tp_File     { $$ = std::move($2); }
  | START_FROM_TPP Tpp_File   { $$ = tp_parse_result(std::in_place_index<2>, std::move($2)); }
  | START_FROM_TPA Tpa_File   { $$ = tp_parse_result(std::in_place_index<1>, std::move($2)); }
  ;

Tp_File
  : BACKUP STRING AUTHOR STRING Tp_Flag_List Tp_Lang_List Tp_Mod_List
      { $$ = tp_file{"", std::move($2), std::move($4), std::move($5), std::move($6), std::move($7)}; }
  ;

Optional_Evaluate : %empty { $$ = false; } | EVALUATE_BUFFER { $$ = true; } ;

Optional_Then : %empty | THEN ;

// ---- Text references -------------------------------------------------------------

Lse_String
  : STRING
  | STRING STRING_CONCAT Lse_String  { $$ = std::move($1) + $3; }
  ;

Lse
  : Lse_String Sound_Opt
      { $$ = Tpg::local_lse($1, $2, $1, $2); }
  | Lse_String Sound_Opt Lse_String Sound_Opt
      { $$ = Tpg::local_lse(std::move($1), std::move($2), std::move($3), std::move($4)); }
  | STRING_REF                       { $$ = Dc::TLK_Index{$1}; }
  | TRANS_REF                        { $$ = Tpg::resolve_while_loading(Dc::Trans_String{$1}); }
  | LPAREN AT STRING RPAREN          { $$ = Tpg::resolve_while_loading(Dc::Trans_String{std::move($3)}); }
  | FORCED_STRING_REF Lse            { $$ = Tpg::forced_lse($1, std::move($2)); }
  ;

Sound_Opt : %empty { } | SOUND ;

// ---- File flags, menus, languages ----------------------------------------------------

Tp_Flag_List_Rev
  : %empty
      {
        // The fast stage keeps the flags as written.
        if (!Tpg::fast_stage()) $$.push_back(Flag::NO_IF_EVAL_BUG{false});
      }
  | Tp_Flag_List_Rev Tp_Flag    { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

Tp_Flag_List : Tp_Flag_List_Rev ;

Tp_Flag
  : VERSION Lse                 { $$ = Flag::VERSION{std::move($2)}; }
  | AUTO_TRA STRING             { $$ = Flag::AUTO_TRA{std::move($2)}; }
  | NO_IF_EVAL_BUG              { $$ = Flag::NO_IF_EVAL_BUG{false}; }
  | MENU_STYLE STRING           { $$ = Flag::MENU_STYLE{std::move($2)}; }
  | ASK_EVERY_COMPONENT         { $$ = Flag::ASK_EVERY_COMPONENT{}; }
  | ALWAYS Tp_Action_List END   { $$ = Flag::ALWAYS{std::move($2)}; }
  | DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END
      { $$ = Flag::DEFINE_ACTION_MACRO{std::move($2), std::move($4), std::move($5)}; }
  | DEFINE_PATCH_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Patch_List END
      { $$ = Flag::DEFINE_PATCH_MACRO{std::move($2), std::move($4), std::move($5)}; }
  | LOAD String_List
      {
        if (Tpg::fast_stage()) $$ = Flag::LOAD{std::move($2)};
        else $$ = Flag::NO_IF_EVAL_BUG{false};
      }
  | MODDER Str_Str_List
      {
        if (Tpg::fast_stage()) {
          // The fast stage takes MODDER alone only.
          if (!$2.empty()) Tpg::glr_only_form();
          Tpg::effect([] { Tpg::apply_modder({}); });
        } else {
          Tpg::apply_modder($2);
        }
        $$ = Flag::MENU_STYLE{"1"};
      }
  | ALLOW_MISSING Upper_String_List  { $$ = Flag::ALLOW_MISSING{std::move($2)}; }
  | SCRIPT_STYLE STRING              { $$ = Flag::SCRIPT_STYLE{Tpg::script_style_of($2)}; }
  | README String_List               { $$ = Flag::README{std::move($2)}; }
  | UNINSTALL_ORDER String_List      { $$ = Flag::UNINSTALL_ORDER{Tpg::uninstall_order($2)}; }
  | QUICK_MENU ALWAYS_ASK String_List END Menu_List END
      { $$ = Flag::QUICK_MENU{std::move($5), Tpg::ints_of($3)}; }
  ;

Menu_List : Menu_List_Rev ;

Menu_List_Rev
  : %empty { }
  | Menu_List_Rev Lse BEGIN String_List END
      { $$ = std::move($1); $$.push_back(menu_entry{std::move($2), Tpg::ints_of($4)}); }
  ;

Upper_String_List_Rev
  : %empty { }
  | Upper_String_List_Rev STRING   { $$ = std::move($1); $$.push_back(Case_ins::fold($2)); }
  ;

Upper_String_List : Upper_String_List_Rev ;

Tp_Lang_List_Rev
  : %empty { }
  | Tp_Lang_List_Rev LANGUAGE STRING STRING String_List
      {
        $$ = std::move($1);
        list<tra_file> files;
        for (const auto& f : $5) files.push_back(Auto_Tra{f});
        $$.push_back(tp_lang{std::move($3), std::move($4), std::move(files)});
      }
  ;

Tp_Lang_List : Tp_Lang_List_Rev ;

// ---- Components ---------------------------------------------------------------------

Tp_Mod_List_Rev
  : %empty { }
  | Tp_Mod_List_Rev Tp_Mod   { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

Tp_Mod_List : Tp_Mod_List_Rev ;

Tp_Mod
  : BEGIN Lse Tp_Mod_Flag_List Tp_Action_List
      { $$ = tp_mod{std::move($2), std::move($4), std::move($3)}; }
  ;

Tp_Mod_Flag_List_Rev
  : %empty { }
  | Tp_Mod_Flag_List_Rev Tp_Mod_Flag   { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

Tp_Mod_Flag_List : Tp_Mod_Flag_List_Rev ;

Tp_Mod_Flag
  : SUBCOMPONENT Lse                     { $$ = Mod_flag::SUBCOMPONENT{std::move($2), mk_pe(Pe::One{}), false}; }
  | FORCED_SUBCOMPONENT Lse              { $$ = Mod_flag::SUBCOMPONENT{std::move($2), mk_pe(Pe::One{}), true}; }
  | SUBCOMPONENT Lse Patch_Exp           { $$ = Mod_flag::SUBCOMPONENT{std::move($2), std::move($3), false}; }
  | FORCED_SUBCOMPONENT Lse Patch_Exp    { $$ = Mod_flag::SUBCOMPONENT{std::move($2), std::move($3), true}; }
  | NO_LOG_RECORD                        { $$ = Mod_flag::NO_LOG_RECORD{}; }
  | DEPRECATED Lse                       { $$ = Mod_flag::DEPRECATED{std::move($2)}; }
  | DESIGNATED STRING                    { $$ = Mod_flag::DESIGNATED{Util::my_int_of_string($2)}; }
  | REQUIRE_COMPONENT STRING STRING Lse
      { $$ = Mod_flag::REQUIRE_COMPONENT{std::move($2), Util::my_int_of_string($3), std::move($4)}; }
  | INSTALL_BY_DEFAULT                   { $$ = Mod_flag::INSTALL_BY_DEFAULT{}; }
  | FORBID_COMPONENT STRING STRING Lse
      { $$ = Mod_flag::FORBID_COMPONENT{std::move($2), Util::my_int_of_string($3), std::move($4)}; }
  | REQUIRE_PREDICATE Patch_Exp Lse      { $$ = Mod_flag::REQUIRE_PREDICATE{std::move($2), std::move($3)}; }
  | GROUP Lse Patch_Exp                  { $$ = Mod_flag::GROUP{std::move($2), std::move($3)}; }
  | GROUP Lse                            { $$ = Mod_flag::GROUP{std::move($2), mk_pe(Pe::One{})}; }
  | LABEL STRING                         { $$ = Mod_flag::LABEL{std::move($2)}; }
  ;

Tp_Action_List_Rev
  : %empty { }
  | Tp_Action_List_Rev Tp_Action   { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

Tp_Action_List : Tp_Action_List_Rev ;

Optional_Using : %empty { } | USING String_List { $$ = std::move($2); } ;

Optional_Backup
  : %empty  { $$ = backup_mode::none; }
  | PLUS    { $$ = backup_mode::plus; }
  | MINUS   { $$ = backup_mode::minus; }
  ;

Optional_Plus : %empty { $$ = true; } | PLUS { $$ = false; } ;
Optional_Equip : %empty { $$ = false; } | EQUIP { $$ = true; } ;
Optional_2H : %empty { $$ = true; } | TWOHANDED { $$ = false; } ;

Optional_Glob
  : %empty  { }
  | GLOB    { $$ = true; }
  | NOGLOB  { $$ = false; }
  ;

String_Ref_Or_Pe
  : STRING_REF                { $$ = get_pe_int(std::to_string($1)); }
  | LPAREN Patch_Exp RPAREN   { $$ = std::move($2); }
  ;

Str_Reg_List_Rev
  : %empty { }
  | Str_Reg_List_Rev STRING Optional_Match_Exact STRING
      { $$ = std::move($1); $$.push_back(str_reg{std::move($2), $3, std::move($4)}); }
  ;

Str_Reg_List : Str_Reg_List_Rev ;

// ---- Actions ------------------------------------------------------------------------

Tp_Action
  : ACTION_BASH_FOR Str_Reg_List BEGIN Tp_Action_List END
      { $$ = mk_action(Act::ACTION_BASH_FOR{std::move($2), std::move($4)}); }
  | ACTION_FOR_EACH Patch_String_Right IN String_List BEGIN Tp_Action_List END
      { $$ = mk_action(Act::ACTION_FOR_EACH{std::move($2), std::move($4), std::move($6)}); }
  | ACTION_PHP_EACH Patch_String_Left AS Patch_String_Left EQUALSGREATER Patch_String_Left BEGIN Tp_Action_List END
      { $$ = mk_action(Act::ACTION_PHP_EACH{std::move($2), std::move($4), std::move($6), std::move($8)}); }
  | CLEAR_MEMORY        { $$ = mk_action(Act::CLEAR_MEMORY{}); }
  | CLEAR_ARRAYS        { $$ = mk_action(Act::CLEAR_ARRAYS{}); }
  | CLEAR_CODES         { $$ = mk_action(Act::CLEAR_CODES{}); }
  | CLEAR_INLINED       { $$ = mk_action(Act::CLEAR_INLINED{}); }
  | CLEAR_IDS_MAP       { $$ = mk_action(Act::CLEAR_IDS_MAP{}); }
  | CLEAR_EVERYTHING    { $$ = mk_action(Act::CLEAR_EVERYTHING{}); }
  | ACTION_CLEAR_ARRAY Patch_String_Left   { $$ = mk_action(Act::ACTION_CLEAR_ARRAY{std::move($2)}); }
  | COPY Optional_Backup Optional_Glob Str_Str_List Tp_Patch_List Tp_When_List
      {
        $$ = mk_action(Act::COPY{Tpg::copy_record(false, false, $3.value_or(false), std::move($4), std::move($5),
                                                   std::move($6), $2)});
      }
  | MOVE Optional_Plus TP_Move_List    { $$ = mk_action(Act::MOVE{std::move($3), $2}); }
  | DISABLE_FROM_KEY Patch_String_Left_List   { $$ = mk_action(Act::DISABLE_FROM_KEY{std::move($2)}); }
  | COPY_ALL_GAM_FILES Tp_Patch_List Tp_When_List
      { $$ = mk_action(Act::COPY_ALL_GAM_FILES{std::move($2), std::move($3)}); }
  | COPY_LARGE Optional_Plus Optional_Glob Str_Str_List
      { $$ = mk_action(Act::COPY_LARGE{Act::copy_large_record{$3.value_or(false), std::move($4), $2}}); }
  | COPY_EXISTING Optional_Backup Str_Str_List Tp_Patch_List Tp_When_List
      {
        $$ = mk_action(Act::COPY{Tpg::copy_record(true, false, false, std::move($3), std::move($4), std::move($5),
                                                   $2)});
      }
  | COPY_EXISTING_REGEXP Optional_Backup Optional_Glob Str_Str_List Tp_Patch_List Tp_When_List
      {
        $$ = mk_action(Act::COPY{Tpg::copy_record(true, true, $3.value_or(true), std::move($4), std::move($5),
                                                   std::move($6), $2)});
      }
  | COPY_RANDOM Copy_Random_String_List Tp_Patch_List Tp_When_List
      { $$ = mk_action(Act::COPY_RANDOM{std::move($2), std::move($3), std::move($4)}); }
  | COPY_RANDOM String_List
      { $$ = mk_action(Act::COPY_RANDOM{Tpg::groups{std::move($2)}, {}, {}}); }
  | RANDOM_SEED Patch_Exp   { $$ = mk_action(Act::RANDOM_SEED{std::move($2)}); }
  | COMPILE Optional_Evaluate Nonempty_String_List Tp_Patch_List Optional_Using
      { $$ = mk_action(Act::COMPILE{$2, std::move($3), std::move($4), std::move($5)}, $1); }
  | AT_NOW STRING Optional_Exact               { $$ = mk_action(Act::AT_NOW{std::move($2), $3}); }
  | AT_INTERACTIVE_NOW STRING Optional_Exact   { $$ = mk_action(Act::AT_INTERACTIVE_NOW{std::move($2), $3}); }
  | BIFF STRING BEGIN Str_Reg_List END         { $$ = mk_action(Act::BIFF{std::move($2), std::move($4)}); }
  | INLINED_FILE
      { $$ = mk_action(Act::INLINED_FILE{std::move($1.first), std::move($1.second)}); }
  | GET_FILE_ARRAY Patch_String_Left Patch_String_Right Patch_String_Right
      { $$ = mk_action(Act::GET_DIRECTORY_ARRAY{std::move($2), std::move($3), std::move($4), false}); }
  | GET_DIRECTORY_ARRAY Patch_String_Left Patch_String_Right Patch_String_Right
      { $$ = mk_action(Act::GET_DIRECTORY_ARRAY{std::move($2), std::move($3), std::move($4), true}); }
  | DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END
      { $$ = mk_action(Act::DEFINE_ACTION_MACRO{std::move($2), std::move($4), std::move($5)}); }
  | DEFINE_PATCH_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Patch_List END
      { $$ = mk_action(Act::DEFINE_PATCH_MACRO{std::move($2), std::move($4), std::move($5)}); }
  | DEFINE_PATCH_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar DefineFunctionRet BEGIN Tp_Patch_List END
      {
        $$ = mk_action(Act::DEFINE_PATCH_FUNCTION{std::move($2), std::move($3), std::move($4), std::move($5),
                                                  std::move($7)});
      }
  | DEFINE_ACTION_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar DefineFunctionRet BEGIN Tp_Action_List END
      {
        $$ = mk_action(Act::DEFINE_ACTION_FUNCTION{std::move($2), std::move($3), std::move($4), std::move($5),
                                                   std::move($7)});
      }
  | LAUNCH_ACTION_MACRO STRING   { $$ = mk_action(Act::LAUNCH_ACTION_MACRO{std::move($2)}, $1); }
  | LAUNCH_ACTION_FUNCTION STRING LaunchFunctionIntVar LaunchFunctionStrVar LaunchFunctionRet END
      {
        $$ = mk_action(Act::LAUNCH_ACTION_FUNCTION{std::move($2), std::move($3), std::move($4), std::move($5)}, $1);
      }
  | INCLUDE String_List     { $$ = mk_action(Act::INCLUDE{std::move($2)}, $1); }
  | REINCLUDE String_List   { $$ = mk_action(Act::REINCLUDE{std::move($2)}, $1); }
  | LOAD_TRA String_List    { $$ = mk_action(Act::LOAD_TRA{std::move($2)}); }
  | MKDIR String_List       { $$ = mk_action(Act::MKDIR{std::move($2)}); }
  | OUTER_FOR LPAREN Tp_Patch_List SEMICOLON Patch_Exp SEMICOLON Tp_Patch_List RPAREN BEGIN Tp_Action_List END
      { $$ = mk_action(Act::OUTER_FOR{std::move($3), std::move($5), std::move($7), std::move($10)}); }
  | OUTER_PATCH STRING BEGIN Tp_Patch_List END
      { $$ = mk_action(Act::OUTER_INNER_PATCH{std::move($2), std::move($4)}); }
  | OUTER_PATCH_SAVE Patch_String_Left STRING BEGIN Tp_Patch_List END
      { $$ = mk_action(Act::OUTER_INNER_PATCH_SAVE{std::move($2), std::move($3), std::move($5)}); }
  | OUTER_SET Patch_String_Left EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{std::move($2), std::move($4)}); }
  | OUTER_SET Patch_String_Left PLUS_EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{$2, mk_pe(Pe::PLUS{Tpg::read_of($2), std::move($4)})}); }
  | OUTER_SET Patch_String_Left MINUS_EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{$2, mk_pe(Pe::MINUS{Tpg::read_of($2), std::move($4)})}); }
  | OUTER_SET Patch_String_Left TIMES_EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{$2, mk_pe(Pe::TIMES{Tpg::read_of($2), std::move($4)})}); }
  | OUTER_SET Patch_String_Left DIVIDE_EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{$2, mk_pe(Pe::DIVIDE{Tpg::read_of($2), std::move($4)})}); }
  | OUTER_SET Patch_String_Left OR_EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{$2, mk_pe(Pe::BOR{Tpg::read_of($2), std::move($4)})}); }
  | OUTER_SET Patch_String_Left AND_EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{$2, mk_pe(Pe::BAND{Tpg::read_of($2), std::move($4)})}); }
  | OUTER_SET Patch_String_Left BLSL_EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{$2, mk_pe(Pe::BLSL{Tpg::read_of($2), std::move($4)})}); }
  | OUTER_SET Patch_String_Left BLSR_EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{$2, mk_pe(Pe::BLSR{Tpg::read_of($2), std::move($4)})}); }
  | OUTER_SET Patch_String_Left BXOR_EQUALS Patch_Exp
      { $$ = mk_action(Act::OUTER_SET{$2, mk_pe(Pe::BXOR{Tpg::read_of($2), std::move($4)})}); }
  | OUTER_SET PLUS_PLUS Patch_String_Left
      { $$ = mk_action(Act::OUTER_SET{$3, mk_pe(Pe::PLUS{Tpg::read_of($3), Tpg::num(1)})}); }
  | OUTER_SET MINUS_MINUS Patch_String_Left
      { $$ = mk_action(Act::OUTER_SET{$3, mk_pe(Pe::MINUS{Tpg::read_of($3), Tpg::num(1)})}); }
  | OUTER_SPRINT Patch_String_Left Dlg_Or_Patch_String_Right
      { $$ = mk_action(Act::OUTER_SPRINT{std::move($2), std::move($3)}); }
  | OUTER_TEXT_SPRINT Patch_String_Left Patch_String_Right
      { $$ = mk_action(Act::OUTER_TEXT_SPRINT{std::move($2), std::move($3)}); }
  | ACTION_DEFINE_ASSOCIATIVE_ARRAY Patch_String_Left BEGIN Associative_String_List END
      { $$ = mk_action(Act::ACTION_DEFINE_ASSOCIATIVE_ARRAY{std::move($2), std::move($4)}); }
  | OUTER_WHILE Patch_Exp BEGIN Tp_Action_List END
      { $$ = mk_action(Act::OUTER_WHILE{std::move($2), std::move($4)}); }
  | ACTION_READLN Patch_String_Left   { $$ = mk_action(Act::ACTION_READLN{std::move($2)}); }
  | REQUIRE_FILE STRING Lse           { $$ = mk_action(Act::REQUIRE_FILE{std::move($2), std::move($3)}); }
  | FORBID_FILE STRING Lse            { $$ = mk_action(Act::FORBID_FILE{std::move($2), std::move($3)}); }
  | APPEND Optional_Backup STRING STRING Tp_When_List
      { $$ = mk_action(Act::APPEND{std::move($3), std::move($4), std::move($5), true, false, $2}); }
  | APPEND_OUTER Optional_Backup STRING STRING Tp_When_List
      { $$ = mk_action(Act::APPEND{std::move($3), std::move($4), std::move($5), false, false, $2}); }
  | APPEND Optional_Backup STRING STRING Tp_When_List KEEP_CRLF
      { $$ = mk_action(Act::APPEND{std::move($3), std::move($4), std::move($5), true, true, $2}); }
  | APPEND_OUTER Optional_Backup STRING STRING Tp_When_List KEEP_CRLF
      { $$ = mk_action(Act::APPEND{std::move($3), std::move($4), std::move($5), false, true, $2}); }
  | APPEND_COL Optional_Backup STRING STRING Tp_When_List
      { $$ = mk_action(Act::APPEND_COL{std::move($3), std::move($4), get_pe_int("0"), std::move($5), true, $2}); }
  | APPEND_COL Optional_Backup STRING STRING Patch_Exp Tp_When_List
      { $$ = mk_action(Act::APPEND_COL{std::move($3), std::move($4), std::move($5), std::move($6), true, $2}); }
  | APPEND_COL_OUTER Optional_Backup STRING STRING Tp_When_List
      { $$ = mk_action(Act::APPEND_COL{std::move($3), std::move($4), get_pe_int("0"), std::move($5), false, $2}); }
  | APPEND_COL_OUTER Optional_Backup STRING STRING Patch_Exp Tp_When_List
      { $$ = mk_action(Act::APPEND_COL{std::move($3), std::move($4), std::move($5), std::move($6), false, $2}); }
  | EXTEND_TOP STRING STRING Tp_Patch_List Optional_Using
      { $$ = mk_action(Act::EXTEND_TOP{false, std::move($2), std::move($3), std::move($4), std::move($5)}); }
  | EXTEND_BOTTOM STRING STRING Tp_Patch_List Optional_Using
      { $$ = mk_action(Act::EXTEND_BOTTOM{false, std::move($2), std::move($3), std::move($4), std::move($5)}); }
  | EXTEND_TOP_REGEXP STRING STRING Tp_Patch_List Optional_Using
      { $$ = mk_action(Act::EXTEND_TOP{true, std::move($2), std::move($3), std::move($4), std::move($5)}); }
  | EXTEND_BOTTOM_REGEXP STRING STRING Tp_Patch_List Optional_Using
      { $$ = mk_action(Act::EXTEND_BOTTOM{true, std::move($2), std::move($3), std::move($4), std::move($5)}); }
  | AT_EXIT STRING Optional_Exact                  { $$ = mk_action(Act::AT_EXIT{std::move($2), $3}); }
  | AT_INTERACTIVE_EXIT STRING Optional_Exact      { $$ = mk_action(Act::AT_INTERACTIVE_EXIT{std::move($2), $3}); }
  | AT_UNINSTALL STRING Optional_Exact             { $$ = mk_action(Act::AT_UNINSTALL{std::move($2), $3}); }
  | AT_INTERACTIVE_UNINSTALL STRING Optional_Exact { $$ = mk_action(Act::AT_INTERACTIVE_UNINSTALL{std::move($2), $3}); }
  | AT_UNINSTALL_EXIT STRING Optional_Exact        { $$ = mk_action(Act::AT_UNINSTALL_EXIT{std::move($2), $3}); }
  | AT_INTERACTIVE_UNINSTALL_EXIT STRING Optional_Exact
      { $$ = mk_action(Act::AT_INTERACTIVE_UNINSTALL_EXIT{std::move($2), $3}); }
  | ADD_MUSIC STRING STRING                  { $$ = mk_action(Act::ADD_MUSIC{std::move($2), std::move($3)}); }
  | ADD_AREA_TYPE Patch_String_Right         { $$ = mk_action(Act::ADD_AREA_TYPE{std::move($2)}); }
  | ADD_SPELL STRING Patch_Exp Patch_Exp STRING Tp_Patch_List Tp_When_List
      {
        if (!$7.empty()) Tpg::add_spell_constraints_warning();
        $$ = mk_action(Act::ADD_SPELL{std::move($2), std::move($3), std::move($4), std::move($5), std::move($6), {}, {}});
      }
  | ADD_SPELL STRING Patch_Exp Patch_Exp STRING Tp_Patch_List IF_EXISTING Tp_Patch_List END
      {
        $$ = mk_action(Act::ADD_SPELL{std::move($2), std::move($3), std::move($4), std::move($5), std::move($6),
                                      std::move($8), {}});
      }
  | ADD_SPELL STRING Patch_Exp Patch_Exp STRING Tp_Patch_List ON_DISABLE Tp_Patch_List END
      {
        $$ = mk_action(Act::ADD_SPELL{std::move($2), std::move($3), std::move($4), std::move($5), std::move($6), {},
                                      std::move($8)});
      }
  | ADD_SPELL STRING Patch_Exp Patch_Exp STRING Tp_Patch_List IF_EXISTING Tp_Patch_List END ON_DISABLE Tp_Patch_List END
      {
        $$ = mk_action(Act::ADD_SPELL{std::move($2), std::move($3), std::move($4), std::move($5), std::move($6),
                                      std::move($8), std::move($11)});
      }
  | ADD_PROJECTILE STRING
      { std::string name = Tpg::projectile_name($2); $$ = mk_action(Act::ADD_PROJECTILE{std::move($2), std::move(name)}); }
  | ADD_PROJECTILE STRING STRING   { $$ = mk_action(Act::ADD_PROJECTILE{std::move($2), std::move($3)}); }
  | ADD_SCHOOL Patch_String_Right Lse
      { $$ = mk_action(Act::ADD_2DA{"MSCHOOL.2DA", std::move($2), std::move($3)}); }
  | ADD_SECTYPE Patch_String_Right Lse
      { $$ = mk_action(Act::ADD_2DA{"MSECTYPE.2DA", std::move($2), std::move($3)}); }
  | SILENT   { $$ = mk_action(Act::SILENT{}); }
  | STRING_SET String_Lse_List   { $$ = mk_action(Act::STRING_SET{std::move($2), {}}); }
  | STRING_SET String_Lse_List USING STRING   { $$ = mk_action(Act::STRING_SET{std::move($2), std::move($4)}); }
  | STRING_SET_EVALUATE Pe_Lse_List   { $$ = mk_action(Act::STRING_SET_EVALUATE{std::move($2), {}}); }
  | STRING_SET_EVALUATE Pe_Lse_List USING STRING
      { $$ = mk_action(Act::STRING_SET_EVALUATE{std::move($2), std::move($4)}); }
  | STRING_SET_RANGE String_Ref_Or_Pe String_Ref_Or_Pe USING STRING
      { $$ = mk_action(Act::STRING_SET_RANGE{std::move($2), std::move($3), std::move($5)}); }
  | ALTER_TLK BEGIN Tp_Patch_List END   { $$ = mk_action(Act::ALTER_TLK{std::move($3)}); }
  | ALTER_TLK_RANGE Patch_Exp Patch_Exp BEGIN Tp_Patch_List END
      { $$ = mk_action(Act::ALTER_TLK_RANGE{std::move($2), std::move($3), std::move($5)}); }
  | ALTER_TLK_LIST BEGIN Patch_Exp_List END BEGIN Tp_Patch_List END
      { $$ = mk_action(Act::ALTER_TLK_LIST{std::move($3), std::move($6)}); }
  | ACTION_DEFINE_ARRAY Patch_String_Left BEGIN String_List END
      { $$ = mk_action(Act::ACTION_DEFINE_ARRAY{std::move($2), std::move($4)}); }
  | UNINSTALL STRING Patch_Exp   { $$ = mk_action(Act::UNINSTALL{std::move($2), std::move($3)}); }
  | VERBOSE   { $$ = mk_action(Act::VERBOSE{}); }
  | COPY_KIT STRING STRING LPAREN Str_Str_List RPAREN
      { $$ = mk_action(Act::COPY_KIT{std::move($2), std::move($3), std::move($5)}); }
  | ADD_KIT STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING SAY Lse SAY Lse SAY Lse
      {
        Act::kit_record k{std::move($2), std::move($3), std::move($4), std::move($5), std::move($6), std::move($7),
                          std::move($8), std::move($10), std::move($9), std::move($11), std::move($12),
                          std::move($17), std::move($19), std::move($21), std::move($13),
                          Tpg::kit_words($15), std::move($14)};
        $$ = mk_action(Act::ADD_KIT{std::make_shared<const Act::kit_record>(std::move(k))});
      }
  | ACTION_RERAISE   { $$ = mk_action(Act::ACTION_RERAISE{}); }
  | FAIL Lse    { $$ = mk_action(Act::FAIL{std::move($2)}); }
  | WARN Lse    { $$ = mk_action(Act::WARN{std::move($2)}); }
  | PRINT Lse   { $$ = mk_action(Act::PRINT{std::move($2)}); }
  | LOG Lse     { $$ = mk_action(Act::LOG{std::move($2)}); }
  | ACTION_IF Patch_Exp Optional_Then BEGIN Tp_Action_List END
      { $$ = mk_action(Act::ACTION_IF{std::move($2), std::move($5), {}}); }
  | ACTION_IF Patch_Exp Optional_Then BEGIN Tp_Action_List END ELSE BEGIN Tp_Action_List END
      { $$ = mk_action(Act::ACTION_IF{std::move($2), std::move($5), std::move($9)}); }
  | ACTION_IF Patch_Exp Optional_Then BEGIN Tp_Action_List END ELSE Tp_Action
      { $$ = mk_action(Act::ACTION_IF{std::move($2), std::move($5), Tpg::actions{std::move($8)}}); }
  | ACTION_TRY Tp_Action_List Action_With_List END
      { $$ = mk_action(Act::ACTION_TRY{std::move($2), std::move($3)}); }
  | ACTION_MATCH Patch_Exp Action_With_List END
      { $$ = mk_action(Act::ACTION_MATCH{std::move($2), std::move($3)}); }
  | DECOMPRESS_BIFF Patch_String_Right_List   { $$ = mk_action(Act::DECOMPRESS_BIFF{std::move($2)}); }
  | ACTION_TO_LOWER Patch_String_Right   { $$ = mk_action(Act::ACTION_TO_LOWER{std::move($2)}); }
  | ACTION_TO_UPPER Patch_String_Right   { $$ = mk_action(Act::ACTION_TO_UPPER{std::move($2)}); }
  | ACTION_GET_STRREF Patch_Exp Patch_String_Left
      { $$ = mk_action(Act::ACTION_GET_STRREF{std::move($2), std::move($3), false, false}); }
  | ACTION_GET_STRREF_F Patch_Exp Patch_String_Left
      { $$ = mk_action(Act::ACTION_GET_STRREF{std::move($2), std::move($3), true, false}); }
  | ACTION_GET_STRREF_S Patch_Exp Patch_String_Left
      { $$ = mk_action(Act::ACTION_GET_STRREF{std::move($2), std::move($3), false, true}); }
  | ACTION_GET_STRREF_FS Patch_Exp Patch_String_Left
      { $$ = mk_action(Act::ACTION_GET_STRREF{std::move($2), std::move($3), true, true}); }
  ;

// ---- Patches ------------------------------------------------------------------------

Tp_Patch_List_Rev
  : %empty { }
  | Tp_Patch_List_Rev Tp_Patch   { $$ = std::move($1); $$.push_back(std::move($2)); }
  | Tp_Patch_List_Rev WRITE_ASCII_LIST Patch_Exp Patch_String_Right_List
      { $$ = std::move($1); Tpg::write_ascii_list($$, $3, $4); }
  ;

Tp_Patch_List : Tp_Patch_List_Rev ;

Optional_Case_Sensitive
  : %empty { }
  | CASE_SENSITIVE     { $$ = true; }
  | CASE_INSENSITIVE   { $$ = false; }
  ;

Optional_Match_Exact
  : %empty { }
  | EXACT_MATCH        { $$ = true; }
  | EVALUATE_REGEXP    { $$ = false; }
  ;

Optional_Null_Terminated : %empty { $$ = false; } | NULL { $$ = true; } ;

Optional_Exact : %empty { $$ = false; } | EXACT { $$ = true; } ;

Optional_Store_Position
  : %empty                       { $$ = Patch::Position::FIRST{}; }
  | FIRST                        { $$ = Patch::Position::FIRST{}; }
  | LAST                         { $$ = Patch::Position::LAST{}; }
  | AT Patch_Exp                 { $$ = Patch::Position::AT{std::move($2)}; }
  | AFTER Patch_String_Right     { $$ = Patch::Position::AFTER{std::move($2)}; }
  | BEFORE Patch_String_Right    { $$ = Patch::Position::BEFORE{std::move($2)}; }
  ;

Seven_Patch_Exp
  : Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp
      { $$ = {std::move($1), std::move($2), std::move($3), std::move($4), std::move($5), std::move($6), std::move($7)}; }
  | ITM_V10_HEADERS
      { $$ = {Tpg::num(100), Tpg::num(4), Tpg::num(104), Tpg::num(2), Tpg::num(0), Tpg::num(0), Tpg::num(56)}; }
  | ITM_V10_GEN_EFFECTS
      { $$ = {Tpg::num(106), Tpg::num(4), Tpg::num(112), Tpg::num(2), Tpg::num(110), Tpg::num(2), Tpg::num(48)}; }
  | WMP_AREAS
      { $$ = {Tpg::num(52), Tpg::num(4), Tpg::num(48), Tpg::num(4), Tpg::num(0), Tpg::num(0), Tpg::num(240)}; }
  | WMP_LINKS
      { $$ = {Tpg::num(56), Tpg::num(4), Tpg::num(60), Tpg::num(4), Tpg::num(0), Tpg::num(0), Tpg::num(216)}; }
  ;

Eight_Patch_Exp
  : Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp
      {
        $$ = {std::move($1), std::move($2), std::move($3), std::move($4), std::move($5), std::move($6), std::move($7),
              std::move($8)};
      }
  | Patch_Exp ITM_V10_HEAD_EFFECTS
      {
        $$ = {std::move($1), Tpg::num(106), Tpg::num(4), Tpg::num(30), Tpg::num(2), Tpg::num(32), Tpg::num(2),
              Tpg::num(48)};
      }
  ;

Tp_Patch
  : READ_BYTE Patch_Exp Patch_String_Left      { $$ = mk_patch(Patch::READ_BYTE{std::move($2), Tpg::target(std::move($3)), {}}); }
  | READ_BYTE Patch_Exp Patch_String_Left ELSE Patch_Exp
      { $$ = mk_patch(Patch::READ_BYTE{std::move($2), Tpg::target(std::move($3)), std::move($5)}); }
  | READ_SBYTE Patch_Exp Patch_String_Left     { $$ = mk_patch(Patch::READ_SBYTE{std::move($2), Tpg::target(std::move($3)), {}}); }
  | READ_SBYTE Patch_Exp Patch_String_Left ELSE Patch_Exp
      { $$ = mk_patch(Patch::READ_SBYTE{std::move($2), Tpg::target(std::move($3)), std::move($5)}); }
  | READ_SHORT Patch_Exp Patch_String_Left     { $$ = mk_patch(Patch::READ_SHORT{std::move($2), Tpg::target(std::move($3)), {}}); }
  | READ_SHORT Patch_Exp Patch_String_Left ELSE Patch_Exp
      { $$ = mk_patch(Patch::READ_SHORT{std::move($2), Tpg::target(std::move($3)), std::move($5)}); }
  | READ_SSHORT Patch_Exp Patch_String_Left    { $$ = mk_patch(Patch::READ_SSHORT{std::move($2), Tpg::target(std::move($3)), {}}); }
  | READ_SSHORT Patch_Exp Patch_String_Left ELSE Patch_Exp
      { $$ = mk_patch(Patch::READ_SSHORT{std::move($2), Tpg::target(std::move($3)), std::move($5)}); }
  | READ_LONG Patch_Exp Patch_String_Left      { $$ = mk_patch(Patch::READ_LONG{std::move($2), Tpg::target(std::move($3)), {}}); }
  | READ_LONG Patch_Exp Patch_String_Left ELSE Patch_Exp
      { $$ = mk_patch(Patch::READ_LONG{std::move($2), Tpg::target(std::move($3)), std::move($5)}); }
  | READ_SLONG Patch_Exp Patch_String_Left     { $$ = mk_patch(Patch::READ_SLONG{std::move($2), Tpg::target(std::move($3)), {}}); }
  | READ_SLONG Patch_Exp Patch_String_Left ELSE Patch_Exp
      { $$ = mk_patch(Patch::READ_SLONG{std::move($2), Tpg::target(std::move($3)), std::move($5)}); }
  | READ_ASCII Patch_Exp Patch_String_Left
      { $$ = mk_patch(Patch::READ_ASCII{std::move($2), Tpg::target(std::move($3)), {}, Tpg::num(8), true}); }
  | READ_ASCII Patch_Exp Patch_String_Left ELSE STRING
      { $$ = mk_patch(Patch::READ_ASCII{std::move($2), Tpg::target(std::move($3)), std::move($5), Tpg::num(8), true}); }
  | READ_ASCII Patch_Exp Patch_String_Left LPAREN Patch_Exp RPAREN Optional_Null_Terminated
      { $$ = mk_patch(Patch::READ_ASCII{std::move($2), Tpg::target(std::move($3)), {}, std::move($5), $7}); }
  | READ_ASCII Patch_Exp Patch_String_Left ELSE STRING LPAREN Patch_Exp RPAREN Optional_Null_Terminated
      { $$ = mk_patch(Patch::READ_ASCII{std::move($2), Tpg::target(std::move($3)), std::move($5), std::move($7), $9}); }
  | READ_STRREF Patch_Exp Patch_String_Left
      { $$ = mk_patch(Patch::READ_STRREF{std::move($2), Tpg::target(std::move($3)), {}, false, false}); }
  | READ_STRREF Patch_Exp Patch_String_Left ELSE STRING
      { $$ = mk_patch(Patch::READ_STRREF{std::move($2), Tpg::target(std::move($3)), std::move($5), false, false}); }
  | READ_STRREF_F Patch_Exp Patch_String_Left
      { $$ = mk_patch(Patch::READ_STRREF{std::move($2), Tpg::target(std::move($3)), {}, true, false}); }
  | READ_STRREF_F Patch_Exp Patch_String_Left ELSE STRING
      { $$ = mk_patch(Patch::READ_STRREF{std::move($2), Tpg::target(std::move($3)), std::move($5), true, false}); }
  | READ_STRREF_S Patch_Exp Patch_String_Left
      { $$ = mk_patch(Patch::READ_STRREF{std::move($2), Tpg::target(std::move($3)), {}, false, true}); }
  | READ_STRREF_S Patch_Exp Patch_String_Left ELSE STRING
      { $$ = mk_patch(Patch::READ_STRREF{std::move($2), Tpg::target(std::move($3)), std::move($5), false, true}); }
  | READ_STRREF_FS Patch_Exp Patch_String_Left
      { $$ = mk_patch(Patch::READ_STRREF{std::move($2), Tpg::target(std::move($3)), {}, true, true}); }
  | READ_STRREF_FS Patch_Exp Patch_String_Left ELSE STRING
      { $$ = mk_patch(Patch::READ_STRREF{std::move($2), Tpg::target(std::move($3)), std::move($5), true, true}); }
  | GET_STRREF Patch_Exp Patch_String_Left     { $$ = mk_patch(Patch::GET_STRREF{std::move($2), std::move($3), false, false}); }
  | GET_STRREF_F Patch_Exp Patch_String_Left   { $$ = mk_patch(Patch::GET_STRREF{std::move($2), std::move($3), true, false}); }
  | GET_STRREF_S Patch_Exp Patch_String_Left   { $$ = mk_patch(Patch::GET_STRREF{std::move($2), std::move($3), false, true}); }
  | GET_STRREF_FS Patch_Exp Patch_String_Left  { $$ = mk_patch(Patch::GET_STRREF{std::move($2), std::move($3), true, true}); }
  | WRITE_BYTE Patch_Exp Patch_Exp    { $$ = mk_patch(Patch::WRITE_BYTE{std::move($2), std::move($3)}); }
  | WRITE_SHORT Patch_Exp Patch_Exp   { $$ = mk_patch(Patch::WRITE_SHORT{std::move($2), std::move($3)}); }
  | WRITE_LONG Patch_Exp Patch_Exp    { $$ = mk_patch(Patch::WRITE_LONG{std::move($2), std::move($3)}); }
  | WRITE_ASCII Patch_Exp STRING
      { $$ = mk_patch(Patch::WRITE_ASCII{std::move($2), get_pe_string(std::move($3)), false, {}}); }
  | WRITE_ASCII Patch_Exp STRING String_Ref_Or_Pe
      { $$ = mk_patch(Patch::WRITE_ASCII{std::move($2), get_pe_string(std::move($3)), false, std::move($4)}); }
  | WRITE_EVALUATED_ASCII Patch_Exp Patch_String_Right
      { $$ = mk_patch(Patch::WRITE_ASCII{std::move($2), std::move($3), true, {}}); }
  | WRITE_EVALUATED_ASCII Patch_Exp Patch_String_Right String_Ref_Or_Pe
      { $$ = mk_patch(Patch::WRITE_ASCII{std::move($2), std::move($3), true, std::move($4)}); }
  | WRITE_ASCII_TERMINATED Patch_Exp STRING
      { $$ = mk_patch(Patch::WRITE_ASCII_TERMINATED{std::move($2), std::move($3)}); }
  | INSERT_BYTES Patch_Exp Patch_Exp   { $$ = mk_patch(Patch::INSERT_BYTES{std::move($2), std::move($3)}); }
  | DELETE_BYTES Patch_Exp Patch_Exp   { $$ = mk_patch(Patch::DELETE_BYTES{std::move($2), std::move($3)}); }
  | WRITE_FILE Patch_Exp STRING    { $$ = mk_patch(Patch::WRITE_FILE{std::move($2), std::move($3), false}); }
  | INSERT_FILE Patch_Exp STRING   { $$ = mk_patch(Patch::WRITE_FILE{std::move($2), std::move($3), true}); }
  | APPEND_FILE STRING             { $$ = mk_patch(Patch::APPEND_FILE{std::move($2), false}); }
  | APPEND_FILE_EVALUATE STRING    { $$ = mk_patch(Patch::APPEND_FILE{std::move($2), true}); }
  | GET_OFFSET_ARRAY Patch_String_Left Seven_Patch_Exp
      { $$ = mk_patch(Patch::GET_OFFSET_ARRAY{std::move($2), std::move($3)}); }
  | GET_OFFSET_ARRAY2 Patch_String_Left Eight_Patch_Exp
      { $$ = mk_patch(Patch::GET_OFFSET_ARRAY2{std::move($2), std::move($3)}); }
  | DECOMPRESS_REPLACE_FILE Patch_Exp Patch_Exp Patch_Exp
      { $$ = mk_patch(Patch::DECOMPRESS{std::move($2), std::move($3), std::move($4), Patch::Dest::Replace{}}); }
  | DECOMPRESS_INTO_FILE Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp
      {
        $$ = mk_patch(Patch::DECOMPRESS{std::move($2), std::move($3), std::move($4),
                                        Patch::Dest::File{std::move($5), std::move($6)}});
      }
  | DECOMPRESS_INTO_VAR Patch_Exp Patch_Exp Patch_Exp Patch_String_Left
      { $$ = mk_patch(Patch::DECOMPRESS{std::move($2), std::move($3), std::move($4), Patch::Dest::Var{std::move($5)}}); }
  | COMPRESS_REPLACE_FILE Patch_Exp Patch_Exp Patch_Exp
      { $$ = mk_patch(Patch::COMPRESS{std::move($2), std::move($3), std::move($4), Patch::Dest::Replace{}}); }
  | COMPRESS_INTO_FILE Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp
      {
        $$ = mk_patch(Patch::COMPRESS{std::move($2), std::move($3), std::move($4),
                                      Patch::Dest::File{std::move($5), std::move($6)}});
      }
  | COMPRESS_INTO_VAR Patch_Exp Patch_Exp Patch_Exp Patch_String_Left
      { $$ = mk_patch(Patch::COMPRESS{std::move($2), std::move($3), std::move($4), Patch::Dest::Var{std::move($5)}}); }
  | SAY Patch_Exp Lse             { $$ = mk_patch(Patch::SAY{std::move($2), std::move($3)}); }
  | SAY_EVALUATED Patch_Exp STRING   { $$ = mk_patch(Patch::SAY_EVALUATED{std::move($2), std::move($3)}); }
  | REPLACE Optional_Case_Sensitive Optional_Match_Exact STRING Lse
      { $$ = mk_patch(Patch::REPLACE{$2, $3, std::move($4), std::move($5)}); }
  | REPLACE_TEXTUALLY Optional_Case_Sensitive Optional_Match_Exact STRING STRING
      { $$ = mk_patch(Patch::REPLACE_TEXTUALLY{$2, $3, std::move($4), std::move($5), {}}); }
  | REPLACE_TEXTUALLY Optional_Case_Sensitive Optional_Match_Exact STRING STRING LPAREN Patch_Exp_Safe RPAREN
      { $$ = Tpg::replace_textually_len($2, $3, std::move($4), std::move($5), std::move($7)); }
  | REPLACE_EVALUATE Optional_Case_Sensitive STRING BEGIN Tp_Patch_List END STRING
      { $$ = mk_patch(Patch::REPLACE_EVALUATE{$2, std::move($3), std::move($5), std::move($7)}); }
  | REPLACE_BCS_BLOCK STRING STRING
      { $$ = mk_patch(Patch::REPLACE_BCS_BLOCK{std::move($2), std::move($3), {}}); }
  | REPLACE_BCS_BLOCK STRING STRING ON_MISMATCH Tp_Patch_List END
      { $$ = mk_patch(Patch::REPLACE_BCS_BLOCK{std::move($2), std::move($3), std::move($5)}); }
  | REPLACE_BCS_BLOCK_REGEXP STRING STRING
      { $$ = mk_patch(Patch::REPLACE_BCS_BLOCK_REGEXP{std::move($2), std::move($3), {}}); }
  | REPLACE_BCS_BLOCK_REGEXP STRING STRING ON_MISMATCH Tp_Patch_List END
      { $$ = mk_patch(Patch::REPLACE_BCS_BLOCK_REGEXP{std::move($2), std::move($3), std::move($5)}); }
  | APPLY_BCS_PATCH STRING   { $$ = mk_patch(Patch::APPLY_BCS_PATCH{std::move($2), {}}); }
  | APPLY_BCS_PATCH_OR_COPY STRING STRING   { $$ = mk_patch(Patch::APPLY_BCS_PATCH{std::move($2), std::move($3)}); }
  | COUNT_REGEXP_INSTANCES Optional_Case_Sensitive Optional_Match_Exact STRING Patch_String_Left
      { $$ = mk_patch(Patch::COUNT_REGEXP_INSTANCES{$2, $3, std::move($4), std::move($5)}); }
  | REFACTOR_TRIGGER Optional_Case_Sensitive Optional_Match_Exact Patch_String_Right Patch_String_Right
      { $$ = mk_patch(Patch::REFACTOR_TRIGGER{std::move($4), std::move($5), $2.value_or(false), $3.value_or(false), {}}); }
  | REFACTOR_D_TRIGGER Optional_Case_Sensitive Optional_Match_Exact Patch_String_Right Patch_String_Right
      { $$ = mk_patch(Patch::REFACTOR_TRIGGER{std::move($4), std::move($5), $2.value_or(false), $3.value_or(false), "d"}); }
  | REFACTOR_BAF_TRIGGER Optional_Case_Sensitive Optional_Match_Exact Patch_String_Right Patch_String_Right
      { $$ = mk_patch(Patch::REFACTOR_TRIGGER{std::move($4), std::move($5), $2.value_or(false), $3.value_or(false), "baf"}); }
  | EVALUATE_BUFFER   { $$ = mk_patch(Patch::EVALUATE_BUFFER{}); }
  | EVALUATE_BUFFER_SPECIAL STRING   { $$ = mk_patch(Patch::EVALUATE_BUFFER_SPECIAL{std::move($2)}); }
  | COMPILE_BAF_TO_BCS     { $$ = mk_patch(Patch::COMPILE_BAF_TO_BCS{}); }
  | DECOMPILE_BCS_TO_BAF   { $$ = mk_patch(Patch::DECOMPILE_BCS_TO_BAF{}); }
  | COMPILE_D_TO_DLG       { $$ = mk_patch(Patch::COMPILE_D_TO_DLG{}); }
  | DECOMPILE_DLG_TO_D     { $$ = mk_patch(Patch::DECOMPILE_DLG_TO_D{}); }
  | DECOMPILE_AND_PATCH BEGIN Tp_Patch_List END   { $$ = mk_patch(Patch::DECOMPILE_AND_PATCH{std::move($3)}); }
  | READ_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp Patch_String_Left
      {
        if (Tpg::fast_stage()) Tpg::plain_target($5);
        $$ = mk_patch(Patch::READ_2DA_ENTRY{std::move($2), std::move($3), std::move($4), std::move($5)});
      }
  | READ_2DA_ENTRIES_NOW STRING Patch_Exp   { $$ = mk_patch(Patch::READ_2DA_ENTRIES_NOW{std::move($2), std::move($3)}); }
  | READ_2DA_ENTRY_FORMER STRING Patch_Exp Patch_Exp STRING
      { $$ = mk_patch(Patch::READ_2DA_ENTRY_FORMER{std::move($2), std::move($3), std::move($4), std::move($5)}); }
  | SET_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp Patch_Exp
      { $$ = mk_patch(Patch::SET_2DA_ENTRY{std::move($2), std::move($3), std::move($4), std::move($5)}); }
  | SET_2DA_ENTRY_LATER STRING Patch_Exp Patch_Exp Patch_Exp
      { $$ = mk_patch(Patch::SET_2DA_ENTRY_LATER{std::move($2), std::move($3), std::move($4), std::move($5)}); }
  | SET_2DA_ENTRIES_NOW STRING Patch_Exp   { $$ = mk_patch(Patch::SET_2DA_ENTRIES_NOW{std::move($2), std::move($3)}); }
  | INSERT_2DA_ROW Patch_Exp Patch_Exp Patch_Exp
      { $$ = mk_patch(Patch::INSERT_2DA_ROW{std::move($2), std::move($3), std::move($4)}); }
  | REMOVE_2DA_ROW Patch_Exp Patch_Exp   { $$ = mk_patch(Patch::REMOVE_2DA_ROW{std::move($2), std::move($3)}); }
  | COUNT_2DA_ROWS Patch_Exp Patch_String_Left
      {
        if (Tpg::fast_stage()) Tpg::plain_target($3);
        $$ = mk_patch(Patch::COUNT_2DA_ROWS{std::move($2), std::move($3)});
      }
  | COUNT_2DA_COLS Patch_String_Left
      {
        if (Tpg::fast_stage()) Tpg::plain_target($2);
        $$ = mk_patch(Patch::COUNT_2DA_COLS{std::move($2)});
      }
  | PRETTY_PRINT_2DA   { $$ = mk_patch(Patch::PRETTY_PRINT_2DA{Tpg::num(2)}); }
  | PRETTY_PRINT_2DA LPAREN Patch_Exp RPAREN   { $$ = mk_patch(Patch::PRETTY_PRINT_2DA{std::move($3)}); }
  | ADD_CRE_ITEM STRING String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING STRING Optional_Equip Optional_2H
      {
        $$ = mk_patch(Patch::ADD_CRE_ITEM{Patch::cre_item{std::move($2), std::move($3), std::move($4), std::move($5),
                                                          std::move($6), std::move($7), $8, $9}});
      }
  | REPLACE_CRE_ITEM STRING String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING STRING Optional_Equip Optional_2H
      {
        $$ = mk_patch(Patch::REPLACE_CRE_ITEM{Patch::cre_item{std::move($2), std::move($3), std::move($4),
                                                              std::move($5), std::move($6), std::move($7), $8, $9}});
      }
  | REMOVE_CRE_ITEM String_List   { $$ = mk_patch(Patch::REMOVE_CRE_ITEM{std::move($2)}); }
  | REMOVE_CRE_ITEMS          { $$ = mk_patch(Patch::REMOVE_CRE_ITEMS{}); }
  | REMOVE_CRE_EFFECTS        { $$ = mk_patch(Patch::REMOVE_CRE_EFFECTS{}); }
  | REMOVE_KNOWN_SPELLS       { $$ = mk_patch(Patch::REMOVE_KNOWN_SPELLS{}); }
  | REMOVE_MEMORIZED_SPELLS   { $$ = mk_patch(Patch::REMOVE_MEMORIZED_SPELLS{}); }
  | REBUILD_CRE_FILE          { $$ = mk_patch(Patch::REBUILD_CRE_FILE{}); }
  | ADD_KNOWN_SPELL STRING String_Ref_Or_Pe STRING
      { $$ = mk_patch(Patch::ADD_KNOWN_SPELL{std::move($2), std::move($3), std::move($4)}); }
  | ADD_MEMORIZED_SPELL STRING String_Ref_Or_Pe STRING
      { $$ = mk_patch(Patch::ADD_MEMORIZED_SPELL{std::move($2), std::move($3), std::move($4), Tpg::num(1)}); }
  | ADD_MEMORIZED_SPELL STRING String_Ref_Or_Pe STRING String_Ref_Or_Pe
      { $$ = mk_patch(Patch::ADD_MEMORIZED_SPELL{std::move($2), std::move($3), std::move($4), std::move($5)}); }
  | REMOVE_KNOWN_SPELL String_List       { $$ = mk_patch(Patch::REMOVE_KNOWN_SPELL{std::move($2)}); }
  | REMOVE_MEMORIZED_SPELL String_List   { $$ = mk_patch(Patch::REMOVE_MEMORIZED_SPELL{std::move($2)}); }
  | ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING String_Ref_Or_Pe
      {
        $$ = mk_patch(Patch::ADD_STORE_ITEM{$2, std::move($3), std::move($4), std::move($5), std::move($6),
                                            std::move($7), std::move($8), std::move($9), {}});
      }
  | ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING String_Ref_Or_Pe STRING
      {
        $$ = mk_patch(Patch::ADD_STORE_ITEM{$2, std::move($3), std::move($4), std::move($5), std::move($6),
                                            std::move($7), std::move($8), std::move($9), std::move($10)});
      }
  | REMOVE_STORE_ITEM String_List   { $$ = mk_patch(Patch::REMOVE_STORE_ITEM{std::move($2)}); }
  | SET_BG2_PROFICIENCY Patch_Exp Patch_Exp   { $$ = mk_patch(Patch::SET_BG2_PROFICIENCY{std::move($2), std::move($3)}); }
  | ADD_MAP_NOTE String_Ref_Or_Pe String_Ref_Or_Pe STRING Lse
      {
        $$ = mk_patch(Patch::ADD_MAP_NOTE{Patch::map_note{std::move($2), std::move($3), std::move($5), std::move($4)}});
      }
  | PATCH_GAM STRING STRING String_Ref_Or_Pe String_Ref_Or_Pe
      { $$ = mk_patch(Patch::PATCH_GAM{std::move($2), std::move($3), std::move($4), std::move($5)}); }
  | EDIT_SAV_FILE Patch_Exp BEGIN Tp_Patch_List END   { $$ = mk_patch(Patch::EDIT_SAV_FILE{std::move($2), std::move($4)}); }
  | EXTEND_MOS STRING Patch_Exp   { $$ = mk_patch(Patch::EXTEND_MOS{std::move($2), std::move($3)}); }
  | DESCRIBE_ITEM STRING   { $$ = mk_patch(Patch::DESCRIBE_ITEM{std::move($2)}); }
  | SET Patch_String_Left EQUALS Patch_Exp   { $$ = mk_patch(Patch::SET{std::move($2), std::move($4)}); }
  | SET Patch_String_Left PLUS_EQUALS Patch_Exp    { $$ = mk_patch(Patch::SET{$2, mk_pe(Pe::PLUS{Tpg::read_of($2), std::move($4)})}); }
  | SET Patch_String_Left MINUS_EQUALS Patch_Exp   { $$ = mk_patch(Patch::SET{$2, mk_pe(Pe::MINUS{Tpg::read_of($2), std::move($4)})}); }
  | SET Patch_String_Left TIMES_EQUALS Patch_Exp   { $$ = mk_patch(Patch::SET{$2, mk_pe(Pe::TIMES{Tpg::read_of($2), std::move($4)})}); }
  | SET Patch_String_Left DIVIDE_EQUALS Patch_Exp  { $$ = mk_patch(Patch::SET{$2, mk_pe(Pe::DIVIDE{Tpg::read_of($2), std::move($4)})}); }
  | SET Patch_String_Left OR_EQUALS Patch_Exp      { $$ = mk_patch(Patch::SET{$2, mk_pe(Pe::BOR{Tpg::read_of($2), std::move($4)})}); }
  | SET Patch_String_Left AND_EQUALS Patch_Exp     { $$ = mk_patch(Patch::SET{$2, mk_pe(Pe::BAND{Tpg::read_of($2), std::move($4)})}); }
  | SET Patch_String_Left BLSL_EQUALS Patch_Exp    { $$ = mk_patch(Patch::SET{$2, mk_pe(Pe::BLSL{Tpg::read_of($2), std::move($4)})}); }
  | SET Patch_String_Left BLSR_EQUALS Patch_Exp    { $$ = mk_patch(Patch::SET{$2, mk_pe(Pe::BLSR{Tpg::read_of($2), std::move($4)})}); }
  | SET Patch_String_Left BXOR_EQUALS Patch_Exp    { $$ = mk_patch(Patch::SET{$2, mk_pe(Pe::BXOR{Tpg::read_of($2), std::move($4)})}); }
  | SET PLUS_PLUS Patch_String_Left    { $$ = mk_patch(Patch::SET{$3, mk_pe(Pe::PLUS{Tpg::read_of($3), Tpg::num(1)})}); }
  | SET MINUS_MINUS Patch_String_Left  { $$ = mk_patch(Patch::SET{$3, mk_pe(Pe::MINUS{Tpg::read_of($3), Tpg::num(1)})}); }
  | STRING EQUALS Patch_Exp   { $$ = mk_patch(Patch::SET{get_pe_string(std::move($1)), std::move($3)}); }
  | STRING PLUS_EQUALS Patch_Exp
      { auto t = get_pe_string(std::move($1)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::PLUS{Tpg::read_of(t), std::move($3)})}); }
  | STRING MINUS_EQUALS Patch_Exp
      { auto t = get_pe_string(std::move($1)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::MINUS{Tpg::read_of(t), std::move($3)})}); }
  | STRING TIMES_EQUALS Patch_Exp
      { auto t = get_pe_string(std::move($1)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::TIMES{Tpg::read_of(t), std::move($3)})}); }
  | STRING DIVIDE_EQUALS Patch_Exp
      { auto t = get_pe_string(std::move($1)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::DIVIDE{Tpg::read_of(t), std::move($3)})}); }
  | STRING OR_EQUALS Patch_Exp
      { auto t = get_pe_string(std::move($1)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::BOR{Tpg::read_of(t), std::move($3)})}); }
  | STRING AND_EQUALS Patch_Exp
      { auto t = get_pe_string(std::move($1)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::BAND{Tpg::read_of(t), std::move($3)})}); }
  | STRING BLSL_EQUALS Patch_Exp
      { auto t = get_pe_string(std::move($1)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::BLSL{Tpg::read_of(t), std::move($3)})}); }
  | STRING BLSR_EQUALS Patch_Exp
      { auto t = get_pe_string(std::move($1)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::BLSR{Tpg::read_of(t), std::move($3)})}); }
  | STRING BXOR_EQUALS Patch_Exp
      { auto t = get_pe_string(std::move($1)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::BXOR{Tpg::read_of(t), std::move($3)})}); }
  | PLUS_PLUS STRING
      { auto t = get_pe_string(std::move($2)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::PLUS{Tpg::read_of(t), Tpg::num(1)})}); }
  | MINUS_MINUS STRING
      { auto t = get_pe_string(std::move($2)); $$ = mk_patch(Patch::SET{t, mk_pe(Pe::MINUS{Tpg::read_of(t), Tpg::num(1)})}); }
  | SET_IDS_SYMBOL_OF_INT STRING STRING Patch_Exp
      { $$ = mk_patch(Patch::SET_IDS_SYMBOL_OF_INT{std::move($2), std::move($3), std::move($4)}); }
  | SPRINT Patch_String_Left Dlg_Or_Patch_String_Right   { $$ = mk_patch(Patch::SPRINT{std::move($2), std::move($3)}); }
  | SPRINTF Patch_String_Left Dlg_Or_Patch_String_Right LPAREN Patch_Exp_List RPAREN
      { $$ = mk_patch(Patch::SPRINTF{std::move($2), std::move($3), std::move($5)}); }
  | SNPRINT Patch_Exp Patch_String_Left Dlg_Or_Patch_String_Right
      { $$ = mk_patch(Patch::SNPRINT{std::move($2), std::move($3), std::move($4)}); }
  | TEXT_SPRINT Patch_String_Left Patch_String_Right   { $$ = mk_patch(Patch::TEXT_SPRINT{std::move($2), std::move($3)}); }
  | SOURCE_BIFF Patch_String_Left Patch_String_Right   { $$ = mk_patch(Patch::SOURCE_BIFF{std::move($2), std::move($3)}); }
  | SPACES Patch_String_Left Patch_String_Right        { $$ = mk_patch(Patch::SPACES{std::move($2), std::move($3)}); }
  | QUOTE Patch_String_Left Patch_String_Right         { $$ = mk_patch(Patch::QUOTE{std::move($2), std::move($3)}); }
  | TO_LOWER Patch_String_Right      { $$ = mk_patch(Patch::TO_LOWER{std::move($2)}); }
  | TO_UPPER Patch_String_Right      { $$ = mk_patch(Patch::TO_UPPER{std::move($2)}); }
  | PATCH_READLN Patch_String_Left   { $$ = mk_patch(Patch::PATCH_READLN{std::move($2)}); }
  | PATCH_CLEAR_ARRAY Patch_String_Left   { $$ = mk_patch(Patch::PATCH_CLEAR_ARRAY{std::move($2)}); }
  | PATCH_DEFINE_ARRAY Patch_String_Left BEGIN String_List END
      { $$ = mk_patch(Patch::PATCH_DEFINE_ARRAY{std::move($2), std::move($4)}); }
  | DEFINE_ASSOCIATIVE_ARRAY Patch_String_Left BEGIN Associative_String_List END
      { $$ = mk_patch(Patch::DEFINE_ASSOCIATIVE_ARRAY{std::move($2), std::move($4)}); }
  | PATCH_PHP_EACH Patch_String_Left AS Patch_String_Left EQUALSGREATER Patch_String_Left BEGIN Tp_Patch_List END
      { $$ = mk_patch(Patch::PATCH_PHP_EACH{std::move($2), std::move($4), std::move($6), std::move($8)}); }
  | PATCH_FOR_EACH Patch_String_Right IN String_List BEGIN Tp_Patch_List END
      { $$ = mk_patch(Patch::PATCH_FOR_EACH{std::move($2), std::move($4), std::move($6)}); }
  | PATCH_BASH_FOR Str_Reg_List BEGIN Tp_Patch_List END
      { $$ = mk_patch(Patch::PATCH_BASH_FOR{std::move($2), std::move($4)}); }
  | WHILE Patch_Exp BEGIN Tp_Patch_List END   { $$ = mk_patch(Patch::WHILE{std::move($2), std::move($4)}); }
  | FOR LPAREN Tp_Patch_List SEMICOLON Patch_Exp SEMICOLON Tp_Patch_List RPAREN BEGIN Tp_Patch_List END
      { $$ = mk_patch(Patch::FOR{std::move($3), std::move($5), std::move($7), std::move($10)}); }
  | PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END
      { $$ = mk_patch(Patch::PATCH_IF{std::move($2), std::move($5), {}}); }
  | PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE BEGIN Tp_Patch_List END
      { $$ = mk_patch(Patch::PATCH_IF{std::move($2), std::move($5), std::move($9)}); }
  | PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE Tp_Patch
      { $$ = mk_patch(Patch::PATCH_IF{std::move($2), std::move($5), Tpg::patches{std::move($8)}}); }
  | PATCH_TRY Tp_Patch_List Patch_With_List END   { $$ = mk_patch(Patch::PATCH_TRY{std::move($2), std::move($3)}); }
  | PATCH_MATCH Patch_Exp Patch_With_List END     { $$ = mk_patch(Patch::PATCH_MATCH{std::move($2), std::move($3)}); }
  | PATCH_PRINT Lse   { $$ = mk_patch(Patch::PATCH_PRINT{std::move($2)}); }
  | PATCH_LOG Lse     { $$ = mk_patch(Patch::PATCH_LOG{std::move($2)}); }
  | PATCH_WARN Lse    { $$ = mk_patch(Patch::PATCH_WARN{std::move($2)}); }
  | PATCH_FAIL Lse    { $$ = mk_patch(Patch::PATCH_FAIL{std::move($2)}); }
  | PATCH_SILENT      { $$ = mk_patch(Patch::PATCH_SILENT{}); }
  | PATCH_VERBOSE     { $$ = mk_patch(Patch::PATCH_VERBOSE{}); }
  | PATCH_RERAISE     { $$ = mk_patch(Patch::PATCH_RERAISE{}); }
  | LAUNCH_PATCH_MACRO STRING   { $$ = mk_patch(Patch::LAUNCH_PATCH_MACRO{std::move($2), true}, $1); }
  | LAUNCH_PATCH_FUNCTION STRING LaunchFunctionIntVar LaunchFunctionStrVar LaunchFunctionRet END
      { $$ = mk_patch(Patch::LAUNCH_PATCH_FUNCTION{std::move($2), true, std::move($3), std::move($4), std::move($5)}, $1); }
  | PATCH_INCLUDE String_List     { $$ = mk_patch(Patch::PATCH_INCLUDE{std::move($2)}, $1); }
  | PATCH_REINCLUDE String_List   { $$ = mk_patch(Patch::PATCH_REINCLUDE{std::move($2)}, $1); }
  | PATCH_RANDOM_SEED Patch_Exp   { $$ = mk_patch(Patch::PATCH_RANDOM_SEED{std::move($2)}); }
  | INNER_ACTION BEGIN Tp_Action_List END   { $$ = mk_patch(Patch::INNER_ACTION{std::move($3)}); }
  | INNER_PATCH STRING BEGIN Tp_Patch_List END   { $$ = mk_patch(Patch::INNER_PATCH{std::move($2), std::move($4)}); }
  | INNER_PATCH_FILE STRING BEGIN Tp_Patch_List END   { $$ = mk_patch(Patch::INNER_PATCH_FILE{std::move($2), std::move($4)}); }
  | INNER_PATCH_SAVE Patch_String_Left STRING BEGIN Tp_Patch_List END
      { $$ = mk_patch(Patch::INNER_PATCH_SAVE{std::move($2), std::move($3), std::move($5)}); }
  ;

// ---- Case lists ---------------------------------------------------------------------

Optional_When : %empty { $$ = mk_pe(Pe::One{}); } | WHEN Patch_Exp { $$ = std::move($2); } ;

Patch_With_List_Rev
  : %empty { }
  | Patch_With_List_Rev Patch_Exp Patch_Exp_List Optional_When BEGIN Tp_Patch_List END
      {
        $$ = std::move($1);
        Tpg::pes values{std::move($2)};
        for (const auto& v : $3) values.push_back(v);
        $$.push_back(tp_case<tp_patch>{std::move(values), std::move($4), std::move($6)});
      }
  | Patch_With_List_Rev ANY Patch_Exp BEGIN Tp_Patch_List END
      { $$ = std::move($1); $$.push_back(tp_case<tp_patch>{{}, std::move($3), std::move($5)}); }
  ;

Patch_With_List
  : WITH Patch_With_List_Rev DEFAULT Tp_Patch_List
      { $$ = std::move($2); $$.push_back(tp_case<tp_patch>{{}, mk_pe(Pe::One{}), std::move($4)}); }
  ;

Action_With_List_Rev
  : %empty { }
  | Action_With_List_Rev Patch_Exp Patch_Exp_List Optional_When BEGIN Tp_Action_List END
      {
        $$ = std::move($1);
        Tpg::pes values{std::move($2)};
        for (const auto& v : $3) values.push_back(v);
        $$.push_back(tp_case<tp_action>{std::move(values), std::move($4), std::move($6)});
      }
  | Action_With_List_Rev ANY Patch_Exp BEGIN Tp_Action_List END
      { $$ = std::move($1); $$.push_back(tp_case<tp_action>{{}, std::move($3), std::move($5)}); }
  ;

Action_With_List
  : WITH Action_With_List_Rev DEFAULT Tp_Action_List
      { $$ = std::move($2); $$.push_back(tp_case<tp_action>{{}, mk_pe(Pe::One{}), std::move($4)}); }
  ;

// ---- Values and string forms -------------------------------------------------------

Patch_String_Right
  : STRING   { $$ = get_pe_string(std::move($1)); }
  | EVALUATE_BUFFER Patch_String_Right   { $$ = mk_str(Pestr::EVALUATE_BUFFER{std::move($2)}); }
  | DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN
      { $$ = mk_str(Pestr::Array{std::move($2), std::move($4), true, false}); }
  ;

Patch_String_Left
  : STRING   { $$ = get_pe_string(std::move($1)); }
  | EVALUATE_BUFFER Patch_String_Right   { $$ = mk_str(Pestr::EVALUATE_BUFFER{std::move($2)}); }
  | DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN
      { $$ = mk_str(Pestr::Array{std::move($2), std::move($4), false, true}); }
  ;

Patch_String_Name
  : STRING   { $$ = get_pe_string(std::move($1)); }
  | EVALUATE_BUFFER Patch_String_Right   { $$ = mk_str(Pestr::EVALUATE_BUFFER{std::move($2)}); }
  | DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN
      { $$ = mk_str(Pestr::Array{std::move($2), std::move($4), false, false}); }
  ;

Dlg_Or_Patch_String_Right
  : Lse   { $$ = std::move($1); }
  | EVALUATE_BUFFER Patch_String_Right   { $$ = mk_str(Pestr::EVALUATE_BUFFER{std::move($2)}); }
  | DOLLARS Patch_String_Right LPAREN Patch_String_Left_List RPAREN
      { $$ = mk_str(Pestr::Array{std::move($2), std::move($4), true, false}); }
  ;

Patch_Exp_Safe
  : Patch_String_Right         { $$ = mk_pe(Pe::String{std::move($1)}); }
  | LPAREN Patch_Exp RPAREN    { $$ = std::move($2); }
  ;

Patch_Exp
  : Patch_String_Right   { $$ = mk_pe(Pe::String{std::move($1)}); }
  | Patch_String_Right STRING_COMPARE Patch_String_Right
      { $$ = mk_pe(Pe::STRING_COMPARE{std::move($1), std::move($3), false, false}); }
  | Patch_String_Right STRING_COMPARE_CASE Patch_String_Right
      { $$ = mk_pe(Pe::STRING_COMPARE{std::move($1), std::move($3), true, false}); }
  | Patch_String_Right STRING_EQUAL Patch_String_Right
      { $$ = mk_pe(Pe::STRING_COMPARE{std::move($1), std::move($3), false, true}); }
  | Patch_String_Right STRING_EQUAL_CASE Patch_String_Right
      { $$ = mk_pe(Pe::STRING_COMPARE{std::move($1), std::move($3), true, true}); }
  | Patch_String_Right STRING_MATCHES_REGEXP Patch_String_Right
      { $$ = mk_pe(Pe::STRING_MATCHES_REGEXP{std::move($1), std::move($3), true}); }
  | Patch_String_Right STRING_CONTAINS_REGEXP Patch_String_Right
      { $$ = mk_pe(Pe::STRING_MATCHES_REGEXP{std::move($1), std::move($3), false}); }
  | BYTE_AT Patch_Exp     { $$ = mk_pe(Pe::BYTE_AT{std::move($2)}); }
  | SBYTE_AT Patch_Exp    { $$ = mk_pe(Pe::SBYTE_AT{std::move($2)}); }
  | SHORT_AT Patch_Exp    { $$ = mk_pe(Pe::SHORT_AT{std::move($2)}); }
  | SSHORT_AT Patch_Exp   { $$ = mk_pe(Pe::SSHORT_AT{std::move($2)}); }
  | LONG_AT Patch_Exp     { $$ = mk_pe(Pe::LONG_AT{std::move($2)}); }
  | SLONG_AT Patch_Exp    { $$ = mk_pe(Pe::SLONG_AT{std::move($2)}); }
  | RANDOM LPAREN Patch_Exp Patch_Exp RPAREN   { $$ = mk_pe(Pe::RANDOM{std::move($3), std::move($4)}); }
  | BUFFER_LENGTH   { $$ = mk_pe(Pe::BUFFER_LENGTH{}); }
  | IS_SILENT       { $$ = mk_pe(Pe::IS_SILENT{}); }
  | STRING_LENGTH Patch_String_Right   { $$ = mk_pe(Pe::STRING_LENGTH{std::move($2)}); }
  | INDEX LPAREN Optional_Case_Sensitive Optional_Match_Exact Patch_String_Right Patch_String_Right Optional_Patch_Exp RPAREN
      { $$ = mk_pe(Pe::INDEX{false, $3, $4, std::move($5), std::move($7), std::move($6)}); }
  | RINDEX LPAREN Optional_Case_Sensitive Optional_Match_Exact Patch_String_Right Patch_String_Right Optional_Patch_Exp RPAREN
      { $$ = mk_pe(Pe::INDEX{true, $3, $4, std::move($5), std::move($7), std::move($6)}); }
  | INDEX_BUFFER LPAREN Optional_Case_Sensitive Optional_Match_Exact Patch_String_Right Optional_Patch_Exp RPAREN
      { $$ = mk_pe(Pe::INDEX{false, $3, $4, std::move($5), std::move($6), {}}); }
  | RINDEX_BUFFER LPAREN Optional_Case_Sensitive Optional_Match_Exact Patch_String_Right Optional_Patch_Exp RPAREN
      { $$ = mk_pe(Pe::INDEX{true, $3, $4, std::move($5), std::move($6), {}}); }
  | FILE_CONTAINS_EVALUATED LPAREN Patch_String_Right Patch_String_Right RPAREN
      { $$ = mk_pe(Pe::FILE_CONTAINS_EVALUATED{std::move($3), std::move($4)}); }
  | FILE_EXISTS Patch_String_Right                  { $$ = mk_pe(Pe::FILE_EXISTS{std::move($2)}); }
  | FILE_IS_IN_COMPRESSED_BIF Patch_String_Right    { $$ = mk_pe(Pe::FILE_IS_IN_COMPRESSED_BIF{std::move($2)}); }
  | BIFF_IS_COMPRESSED Patch_String_Right           { $$ = mk_pe(Pe::BIFF_IS_COMPRESSED{std::move($2)}); }
  | FILE_EXISTS_IN_GAME Patch_String_Right          { $$ = mk_pe(Pe::FILE_EXISTS_IN_GAME{std::move($2)}); }
  | FILE_MD5 Patch_String_Right Patch_String_Right   { $$ = mk_pe(Pe::FILE_MD5{std::move($2), std::move($3)}); }
  | FILE_CONTAINS Patch_String_Right Patch_String_Right   { $$ = mk_pe(Pe::FILE_CONTAINS{std::move($2), std::move($3)}); }
  | FILE_SIZE Patch_String_Right STRING   { $$ = mk_pe(Pe::FILE_SIZE{std::move($2), Util::my_int_of_string($3)}); }
  | Patch_Exp PLUS Patch_Exp     { $$ = mk_pe(Pe::PLUS{std::move($1), std::move($3)}); }
  | Patch_Exp MINUS Patch_Exp    { $$ = mk_pe(Pe::MINUS{std::move($1), std::move($3)}); }
  | Patch_Exp TIMES Patch_Exp    { $$ = mk_pe(Pe::TIMES{std::move($1), std::move($3)}); }
  | Patch_Exp DIVIDE Patch_Exp   { $$ = mk_pe(Pe::DIVIDE{std::move($1), std::move($3)}); }
  | Patch_Exp TIMESTIMES Patch_Exp   { $$ = mk_pe(Pe::TIMESTIMES{std::move($1), std::move($3), mk_pe(Pe::One{})}); }
  | Patch_Exp TIMESTIMES LPAREN Patch_Exp Patch_Exp RPAREN
      { $$ = mk_pe(Pe::TIMESTIMES{std::move($1), std::move($4), std::move($5)}); }
  | Patch_Exp EQUALS Patch_Exp         { $$ = mk_pe(Pe::EQUALS{std::move($1), std::move($3)}); }
  | Patch_Exp EQUALSEQUALS Patch_Exp   { $$ = mk_pe(Pe::EQUALS{std::move($1), std::move($3)}); }
  | Patch_Exp NOTEQUALS Patch_Exp      { $$ = mk_pe(Pe::NOT{mk_pe(Pe::EQUALS{std::move($1), std::move($3)})}); }
  | NOT Patch_Exp                      { $$ = mk_pe(Pe::NOT{std::move($2)}); }
  | Patch_Exp AND Patch_Exp    { $$ = mk_pe(Pe::AND{std::move($1), std::move($3)}); }
  | Patch_Exp OR Patch_Exp     { $$ = mk_pe(Pe::OR{std::move($1), std::move($3)}); }
  | Patch_Exp GT Patch_Exp     { $$ = mk_pe(Pe::GT{std::move($1), std::move($3)}); }
  | Patch_Exp GTE Patch_Exp    { $$ = mk_pe(Pe::GTE{std::move($1), std::move($3)}); }
  | Patch_Exp LT Patch_Exp     { $$ = mk_pe(Pe::LT{std::move($1), std::move($3)}); }
  | Patch_Exp LTE Patch_Exp    { $$ = mk_pe(Pe::LTE{std::move($1), std::move($3)}); }
  | Patch_Exp BAND Patch_Exp   { $$ = mk_pe(Pe::BAND{std::move($1), std::move($3)}); }
  | Patch_Exp BOR Patch_Exp    { $$ = mk_pe(Pe::BOR{std::move($1), std::move($3)}); }
  | Patch_Exp BXOR Patch_Exp   { $$ = mk_pe(Pe::BXOR{std::move($1), std::move($3)}); }
  | Patch_Exp BLSL Patch_Exp   { $$ = mk_pe(Pe::BLSL{std::move($1), std::move($3)}); }
  | Patch_Exp BLSR Patch_Exp   { $$ = mk_pe(Pe::BLSR{std::move($1), std::move($3)}); }
  | Patch_Exp BASR Patch_Exp   { $$ = mk_pe(Pe::BASR{std::move($1), std::move($3)}); }
  | BNOT Patch_Exp   { $$ = mk_pe(Pe::BNOT{std::move($2)}); }
  | ABS Patch_Exp    { $$ = mk_pe(Pe::ABS{std::move($2)}); }
  | Patch_Exp QUESTION Patch_Exp COLON Patch_Exp
      { $$ = mk_pe(Pe::Cond{std::move($1), std::move($3), std::move($5)}); }
  | MOD_IS_INSTALLED STRING Patch_Exp_Safe   { $$ = mk_pe(Pe::MOD_IS_INSTALLED{std::move($2), std::move($3)}); }
  | INSTALL_ORDER Patch_String_Right Patch_Exp_Safe AFTER Patch_String_Right Patch_Exp_Safe
      { $$ = mk_pe(Pe::IS_INSTALLED_AFTER{std::move($2), std::move($3), std::move($5), std::move($6)}); }
  | INSTALL_ORDER Patch_String_Right Patch_Exp_Safe BEFORE Patch_String_Right Patch_Exp_Safe
      { $$ = mk_pe(Pe::IS_INSTALLED_AFTER{std::move($5), std::move($6), std::move($2), std::move($3)}); }
  | ID_OF_LABEL Patch_String_Right Patch_String_Right   { $$ = mk_pe(Pe::ID_OF_LABEL{std::move($2), std::move($3)}); }
  | GAME_IS STRING     { $$ = mk_pe(Pe::GAME_IS{std::move($2), true}); }
  | ENGINE_IS STRING   { $$ = mk_pe(Pe::GAME_IS{std::move($2), false}); }
  | VARIABLE_IS_SET Patch_String_Name   { $$ = mk_pe(Pe::VARIABLE_IS_SET{std::move($2)}); }
  | IDS_OF_SYMBOL LPAREN STRING STRING RPAREN   { $$ = mk_pe(Pe::IDS_OF_SYMBOL{std::move($3), std::move($4)}); }
  | STATE_WHICH_SAYS Lse FROM STRING
      { $$ = mk_pe(Pe::STATE_WHICH_SAYS{std::move($2), {}, Tpg::dlg_file($4)}); }
  | STATE_WHICH_SAYS Patch_Exp IN STRING FROM STRING
      { $$ = mk_pe(Pe::STATE_WHICH_SAYS{{}, std::pair<tp_pe, std::string>{std::move($2), std::move($4)}, Tpg::dlg_file($6)}); }
  | IS_AN_INT Patch_String_Name   { $$ = mk_pe(Pe::IS_AN_INT{std::move($2)}); }
  | TRA_ENTRY_EXISTS LPAREN Patch_String_Name Patch_String_Right_List RPAREN
      { $$ = mk_pe(Pe::TRA_ENTRY_EXISTS{std::move($3), std::move($4)}); }
  | RESOLVE_STR_REF LPAREN Lse RPAREN   { $$ = mk_pe(Pe::RESOLVE_STR_REF{std::move($3)}); }
  | LPAREN Patch_Exp RPAREN   { $$ = std::move($2); }
  ;

Patch_Exp_List_Rev
  : %empty { }
  | Patch_Exp_List_Rev Patch_Exp   { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

Patch_Exp_List : Patch_Exp_List_Rev ;

Optional_Patch_Exp : %empty { } | Patch_Exp { $$ = std::move($1); } ;

Patch_String_Right_List_Rev
  : %empty { }
  | Patch_String_Right_List_Rev Patch_String_Right   { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

Patch_String_Right_List : Patch_String_Right_List_Rev ;

Patch_String_Left_List_Rev
  : %empty { }
  | Patch_String_Left_List_Rev Patch_String_Left   { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

Patch_String_Left_List : Patch_String_Left_List_Rev ;

// ---- COPY constraints, local declarations, arguments, lists --------------------------

Tp_When
  : BUT_ONLY_IF_IT_CHANGES    { $$ = When::BUT_ONLY_IF_IT_CHANGES{}; }
  | IF Patch_String_Right     { $$ = When::IF{std::move($2)}; }
  | UNLESS Patch_String_Right { $$ = When::UNLESS{std::move($2)}; }
  | IF_SIZE_IS STRING         { $$ = When::IF_SIZE_IS{Util::my_int_of_string($2)}; }
  | IF_EVAL Patch_Exp         { $$ = When::IF_EVAL{std::move($2)}; }
  ;

Tp_When_List_Rev
  : %empty { }
  | Tp_When_List_Rev Tp_When   { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

Tp_When_List : Tp_When_List_Rev ;

Tp_Local_Declaration
  : LOCAL_SET Patch_String_Left EQUALS Patch_Exp   { $$ = Local::LOCAL_SET{std::move($2), std::move($4)}; }
  | LOCAL_SPRINT Patch_String_Left Dlg_Or_Patch_String_Right   { $$ = Local::LOCAL_SPRINT{std::move($2), std::move($3)}; }
  | LOCAL_TEXT_SPRINT Patch_String_Left Patch_String_Right   { $$ = Local::LOCAL_TEXT_SPRINT{std::move($2), std::move($3)}; }
  ;

Tp_Local_Declaration_List_Rev
  : %empty { }
  | Tp_Local_Declaration_List_Rev Tp_Local_Declaration   { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

Tp_Local_Declaration_List : Tp_Local_Declaration_List_Rev ;

DefineFunctionIntVar : %empty { } | INT_VAR PeStr_Pe_List { $$ = std::move($2); } ;

PeStr_Pe_List_Rev
  : %empty { }
  | PeStr_Pe_List_Rev Patch_String_Left EQUALS Patch_Exp
      { $$ = std::move($1); $$.push_back({std::move($2), std::move($4)}); }
  ;

PeStr_Pe_List : PeStr_Pe_List_Rev ;

DefineFunctionStrVar : %empty { } | STR_VAR PeStr_PeStr_List { $$ = std::move($2); } ;

DefineFunctionRet : %empty { } | RET Patch_String_Left_List { $$ = std::move($2); } ;

LaunchFunctionIntVar : %empty { } | INT_VAR PeStr_PeMaybe_List { $$ = std::move($2); } ;

PeStr_PeMaybe_List_Rev
  : %empty { }
  | PeStr_PeMaybe_List_Rev Patch_String_Left EQUALS Patch_Exp
      { $$ = std::move($1); $$.push_back({std::move($2), std::move($4)}); }
  | PeStr_PeMaybe_List_Rev Patch_String_Left
      {
        $$ = std::move($1);
        tp_pe v = mk_pe(Pe::String{Trealparser::left_to_right($2)});
        $$.push_back({std::move($2), std::move(v)});
      }
  ;

PeStr_PeMaybe_List : PeStr_PeMaybe_List_Rev ;

LaunchFunctionStrVar : %empty { } | STR_VAR PeStr_PeStrMaybe_List { $$ = std::move($2); } ;

PeStr_PeStrMaybe_List_Rev
  : %empty { }
  | PeStr_PeStrMaybe_List_Rev Patch_String_Left EQUALS Patch_String_Right
      { $$ = std::move($1); $$.push_back({std::move($2), std::move($4)}); }
  | PeStr_PeStrMaybe_List_Rev Patch_String_Left
      {
        $$ = std::move($1);
        tp_pe_str v = mk_str(Pestr::GET_VAR{Trealparser::left_to_right($2)});
        $$.push_back({std::move($2), std::move(v)});
      }
  ;

PeStr_PeStrMaybe_List : PeStr_PeStrMaybe_List_Rev ;

LaunchFunctionRet : %empty { } | RET PeStr_PeStr_List { $$ = std::move($2); } ;

PeStr_PeStr_List_Rev
  : %empty { }
  | PeStr_PeStr_List_Rev Patch_String_Left EQUALS Patch_String_Right
      { $$ = std::move($1); $$.push_back({std::move($2), std::move($4)}); }
  ;

PeStr_PeStr_List : PeStr_PeStr_List_Rev ;

String_List_Rev
  : %empty { }
  | String_List_Rev STRING   { $$ = std::move($1); $$.push_back(std::move($2)); }
  ;

String_List : String_List_Rev ;

Nonempty_String_List
  : STRING String_List
      {
        $$.push_back(std::move($1));
        for (const auto& s : $2) $$.push_back(s);
      }
  ;

Copy_Random_String_List_Rev
  : LPAREN String_List RPAREN   { $$.push_back(std::move($2)); }
  | Copy_Random_String_List_Rev LPAREN String_List RPAREN   { $$ = std::move($1); $$.push_back(std::move($3)); }
  ;

Copy_Random_String_List : Copy_Random_String_List_Rev ;

Rev_Str_Str_List
  : %empty { }
  | Rev_Str_Str_List STRING STRING   { $$ = std::move($1); $$.push_back({std::move($2), std::move($3)}); }
  ;

Str_Str_List : Rev_Str_Str_List ;

Rev_TP_Move_List
  : %empty { }
  | Rev_TP_Move_List TP_Move_Source STRING { $$ = std::move($1); $$.push_back({std::move($2), std::move($3)}); }
  ;

TP_Move_Source
  : STRING   { $$ = std::move($1); }
  | LPAREN STRING Optional_Match_Exact STRING RPAREN   { $$ = str_reg{std::move($2), $3, std::move($4)}; }
  ;

TP_Move_List : Rev_TP_Move_List ;

Associative_String_List_Rev
  : %empty { }
  | Associative_String_List_Rev Array_Parameter_List EQUALSGREATER Patch_String_Right
      { $$ = std::move($1); $$.push_back({std::move($2), std::move($4)}); }
  ;

Associative_String_List : Associative_String_List_Rev ;

Array_Parameter_List_Rev
  : Patch_String_Left   { $$.push_back(std::move($1)); }
  | Array_Parameter_List_Rev COMMA Patch_String_Left   { $$ = std::move($1); $$.push_back(std::move($3)); }
  ;

Array_Parameter_List : Array_Parameter_List_Rev ;

String_Lse_List_Rev
  : %empty { }
  | String_Lse_List_Rev STRING Lse   { $$ = std::move($1); $$.push_back({std::move($2), std::move($3)}); }
  ;

String_Lse_List : String_Lse_List_Rev ;

Pe_Lse_List_Rev
  : %empty { }
  | Pe_Lse_List_Rev Patch_Exp Lse   { $$ = std::move($1); $$.push_back({std::move($2), std::move($3)}); }
  ;

Pe_Lse_List : Pe_Lse_List_Rev ;

Tpa_File : Tp_Action_List ;

Tpp_File : Tp_Patch_List ;

%%
