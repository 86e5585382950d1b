/*
 * Turns installer trees back into text by visiting the variant inside each node. Values and
 * strings are written by mutual recursion: pe_to_str puts parentheses round what body builds, and
 * body calls pe_to_str for operands that are values and pe_str_str for operands that are strings.
 * Actions are not walked at all: action_to_str gives a bare keyword, looked up by the variant's
 * index unless the keyword depends on the action's content. No state is kept between calls, but
 * the keyword table must stay in the order of the action variant's alternatives.
 */
#include "tplang/tphelp.hpp"

#include <array>
#include <type_traits>

#include <fmt/printf.h>

namespace Tphelp {

using namespace Tp;

namespace {

// Merges a set of lambdas into one visitor by inheriting from them and exposing their call
// operators together, so std::visit picks the lambda by the alternative's type. No catch-all
// lambda is used here, so a new alternative without its own lambda stops the build instead of
// printing something wrong.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
// Deduces the base classes from the lambdas in the braces, whose types cannot be written out by
// hand.
template <class... F>
overloaded(F...) -> overloaded<F...>;

// Writes an infix operation. Both operands go through pe_to_str and so bring their own
// parentheses; the pair round the whole comes from the caller of body.
std::string bin(const tp_pe& a, const char* op, const tp_pe& b) {
  return pe_to_str(a) + " " + op + " " + pe_to_str(b);
}

// Gives the text of a value without its outer parentheses. std::visit needs one return type from
// all the lambdas, which is why those that return plain literals spell out std::string.
std::string body(const tp_pe& v) {
  return std::visit(
      overloaded{
          [](const Pe::One&) -> std::string { return "1"; },
          [](const Pe::BUFFER_LENGTH&) -> std::string { return "BUFFER_LENGTH"; },
          [](const Pe::IS_SILENT&) -> std::string { return "IS_SILENT"; },
          [](const Pe::BYTE_AT& k) { return "BYTE_AT " + pe_to_str(k.off); },
          [](const Pe::SBYTE_AT& k) { return "SBYTE_AT " + pe_to_str(k.off); },
          [](const Pe::SHORT_AT& k) { return "SHORT_AT " + pe_to_str(k.off); },
          [](const Pe::SSHORT_AT& k) { return "SSHORT_AT " + pe_to_str(k.off); },
          [](const Pe::LONG_AT& k) { return "LONG_AT " + pe_to_str(k.off); },
          [](const Pe::SLONG_AT& k) { return "SLONG_AT " + pe_to_str(k.off); },
          [](const Pe::Int32& k) { return std::to_string(k.n); },
          [](const Pe::Int& k) { return std::to_string(k.n); },
          [](const Pe::String& k) { return pe_str_str(k.s); },
          [](const Pe::STRING_COMPARE& k) {
            // The two flags build the keyword in parts: equality chooses the stem and
            // case_sensitive adds the suffix, so both set gives STRING_EQUAL_CASE and both clear
            // gives STRING_COMPARE.
            return pe_str_str(k.a) + " " + (k.equality ? "STRING_EQUAL" : "STRING_COMPARE") +
                   (k.case_sensitive ? "_CASE" : "") + " " + pe_str_str(k.b);
          },
          [](const Pe::STRING_MATCHES_REGEXP& k) {
            return pe_str_str(k.a) + " " + (k.matches ? "STRING_MATCHES_REGEXP" : "STRING_CONTAINS_REGEXP") + " " +
                   pe_str_str(k.b);
          },
          [](const Pe::NOT& k) { return "NOT " + pe_to_str(k.a); },
          [](const Pe::BNOT& k) { return "BNOT " + pe_to_str(k.a); },
          [](const Pe::ABS& k) { return "ABS " + pe_to_str(k.a); },
          [](const Pe::PLUS& k) { return bin(k.a, "+", k.b); },
          [](const Pe::MINUS& k) { return bin(k.a, "-", k.b); },
          [](const Pe::TIMES& k) { return bin(k.a, "*", k.b); },
          [](const Pe::DIVIDE& k) { return bin(k.a, "/", k.b); },
          [](const Pe::EQUALS& k) { return bin(k.a, "=", k.b); },
          [](const Pe::AND& k) { return bin(k.a, "AND", k.b); },
          [](const Pe::OR& k) { return bin(k.a, "OR", k.b); },
          [](const Pe::GT& k) { return bin(k.a, ">", k.b); },
          [](const Pe::GTE& k) { return bin(k.a, ">=", k.b); },
          [](const Pe::LT& k) { return bin(k.a, "<", k.b); },
          [](const Pe::LTE& k) { return bin(k.a, "<=", k.b); },
          [](const Pe::BAND& k) { return bin(k.a, "BAND", k.b); },
          [](const Pe::BOR& k) { return bin(k.a, "BOR", k.b); },
          [](const Pe::BXOR& k) { return bin(k.a, "BXOR", k.b); },
          [](const Pe::BLSL& k) { return bin(k.a, "BLSL", k.b); },
          [](const Pe::BLSR& k) { return bin(k.a, "BLSR", k.b); },
          [](const Pe::BASR& k) { return bin(k.a, "BASR", k.b); },
          [](const Pe::TIMESTIMES& k) {
            // The exponent is a fraction, exp over divisor. A divisor that is the One node gives
            // the short form, such as (2) ** (3); the test is on the kind of node, not its value,
            // so an Int divisor of 2 gives (2) ** ((3) / (2)), and an Int of 1 would also use the
            // long form.
            if (std::holds_alternative<Pe::One>(k.divisor->v)) return bin(k.base, "**", k.exp);
            return pe_to_str(k.base) + " ** (" + pe_to_str(k.exp) + " / " + pe_to_str(k.divisor) + ")";
          },
          [](const Pe::RANDOM& k) { return "RANDOM(" + pe_to_str(k.lo) + " " + pe_to_str(k.hi) + ")"; },
          [](const Pe::STRING_LENGTH& k) { return "STRING_LENGTH " + pe_str_str(k.s); },
          [](const Pe::INDEX& k) {
            // An unset option prints the same as false, so the text names a case mode and a match
            // mode even when the tree holds neither. The prefix is made a std::string first
            // because two character pointers cannot be joined with +.
            std::string s = std::string(k.reverse ? "R" : "") + "INDEX (" +
                            (k.case_sensitive.value_or(false) ? "CASE_SENSITIVE" : "CASE_INSENSITIVE") + " " +
                            (k.exact.value_or(false) ? "EXACT_MATCH" : "EVALUATE_REGEXP") + " " + pe_str_str(k.what);
            // Start and where are independent, and an absent one leaves no gap. Start is a value
            // and gets parentheses, while where is a string and stays bare: what ab, start 3 and
            // where abc end the text with ab (3) abc).
            if (k.start) s += " " + pe_to_str(*k.start);
            if (k.where) s += " " + pe_str_str(*k.where);
            return s + ")";
          },
          [](const Pe::FILE_CONTAINS_EVALUATED& k) {
            return "FILE_CONTAINS_EVALUATED(" + pe_str_str(k.file) + " " + pe_str_str(k.what) + ")";
          },
          [](const Pe::Cond& k) {
            return pe_to_str(k.cond) + " ? " + pe_to_str(k.then_) + " : " + pe_to_str(k.else_);
          },
          [](const Pe::MOD_IS_INSTALLED& k) { return "MOD_IS_INSTALLED ~" + k.tp2 + "~ " + pe_to_str(k.component); },
          [](const Pe::IS_INSTALLED_AFTER& k) {
            return pe_str_str(k.tp2a) + " " + pe_to_str(k.compa) + " IS_INSTALLED_AFTER " + pe_str_str(k.tp2b) + " " +
                   pe_to_str(k.compb);
          },
          [](const Pe::ID_OF_LABEL& k) { return "ID_OF_LABEL " + pe_str_str(k.tp2) + " " + pe_str_str(k.label); },
          [](const Pe::GAME_IS& k) { return std::string(k.game ? "GAME_IS ~" : "ENGINE_IS ~") + k.games + "~"; },
          [](const Pe::VARIABLE_IS_SET& k) { return "VARIABLE_IS_SET " + pe_str_str(k.name); },
          [](const Pe::IDS_OF_SYMBOL& k) { return "IDS_OF_SYMBOL (" + k.ids + " " + k.symbol + ")"; },
          [](const Pe::STATE_WHICH_SAYS& k) -> std::string {
            // Exactly one of text and tra is expected. A literal text is shown as the placeholder
            // __, while a tra reference is written out with its number and file.
            if (k.text && !k.tra) return "STATE_WHICH_SAYS __ FROM " + k.dlg;
            if (k.tra && !k.text)
              return "STATE_WHICH_SAYS " + pe_to_str(k.tra->first) + " IN " + k.tra->second + " FROM " + k.dlg;
            // Reached when both text and tra are set, or neither; the caller gets a marker in the
            // output rather than an exception.
            return "INTERNAL ERROR";
          },
          [](const Pe::IS_AN_INT& k) { return "IS_AN_INT " + pe_str_str(k.s); },
          [](const Pe::TRA_ENTRY_EXISTS& k) {
            std::string s = "TRA_ENTRY_EXISTS (" + pe_str_str(k.entry) + " ";
            for (size_t i = 0; i < k.files.size(); ++i) {
              // The entry already ends in a space, so the separator goes before every file except
              // the first: entry e with files a and b gives (e a b).
              if (i) s += ' ';
              s += pe_str_str(k.files[i]);
            }
            return s + ")";
          },
          [](const Pe::RESOLVE_STR_REF&) -> std::string { return "RESOLVE_STR_REF (__)"; },
          [](const Pe::FILE_MD5& k) { return "FILE_MD5 " + pe_str_str(k.file); },
          [](const Pe::FILE_EXISTS& k) { return "FILE_EXISTS " + pe_str_str(k.file); },
          [](const Pe::FILE_IS_IN_COMPRESSED_BIF& k) { return "FILE_IS_IN_COMPRESSED_BIF " + pe_str_str(k.file); },
          [](const Pe::BIFF_IS_COMPRESSED& k) { return "BIFF_IS_COMPRESSED " + pe_str_str(k.file); },
          [](const Pe::FILE_EXISTS_IN_GAME& k) { return "FILE_EXISTS_IN_GAME " + pe_str_str(k.file); },
          [](const Pe::FILE_SIZE& k) { return fmt::sprintf("FILE_SIZE %s %d", pe_str_str(k.file), k.size); },
          [](const Pe::FILE_CONTAINS& k) { return "FILE_CONTAINS " + pe_str_str(k.file) + " " + pe_str_str(k.what); },
      },
      v->v);
}

// Keywords indexed by the position of the action's alternative in the variant, so a new kind needs
// its name inserted at the same position. Keep one name for each alternative: names left out at
// the end become null pointers, which action_to_str would turn into a std::string. Several
// alternatives share TP_ALTER_TLK_*, so a keyword does not identify the kind.
constexpr std::array<const char*, std::variant_size_v<action_node::kinds>> action_names = {
    "CLEAR_MEMORY", "CLEAR_ARRAYS", "CLEAR_CODES", "CLEAR_INLINED", "CLEAR_IDS_MAP", "CLEAR_EVERYTHING", "SILENT",
    "VERBOSE", "ACTION_RERAISE", "ACTION_BASH_FOR", "ACTION_DEFINE_ARRAY", "ACTION_PHP_EACH", "ACTION_FOR_EACH",
    "ACTION_READLN", "ACTION_CLEAR_ARRAY", "COPY_ALL_GAM_FILES", "COPY", "MOVE", "DISABLE_FROM_KEY", "COPY_LARGE",
    "COPY_RANDOM", "RANDOM_SEED", "COMPILE", "LAUNCH_ACTION_MACRO", "LAUNCH_ACTION_FUNCTION", "REINCLUDE", "INCLUDE",
    "LOAD_TRA", "<<<<<<<<", "GET_DIRECTORY_ARRAY", "DEFINE_ACTION_MACRO", "DEFINE_PATCH_MACRO",
    "DEFINE_PATCH_FUNCTION", "DEFINE_ACTION_FUNCTION", "BIFF", "MKDIR", "OUTER_FOR", "OUTER_INNER_PATCH",
    "OUTER_INNER_PATCH_SAVE", "OUTER_SET", "OUTER_SPRINT", "OUTER_TEXT_SPRINT", "ACTION_DEFINE_ASSOCIATIVE_ARRAY",
    "OUTER_WHILE", "REQUIRE_FILE", "FORBID_FILE", "APPEND", "APPEND_COL", "SET_COL", "EXTEND_TOP", "EXTEND_BOTTOM",
    "AT_EXIT", "AT_INTERACTIVE_EXIT", "AT_UNINSTALL", "AT_INTERACTIVE_UNINSTALL", "AT_UNINSTALL_EXIT",
    "AT_INTERACTIVE_UNINSTALL_EXIT", "AT_NOW", "AT_INTERACTIVE_NOW", "ADD_KIT", "COPY_KIT", "ADD_MUSIC",
    "ADD_PROJECTILE", "ADD_AREA_TYPE", "ADD_2DA", "ADD_SPELL", "STRING_SET", "STRING_SET_EVALUATE",
    "STRING_SET_RANGE", "FAIL", "WARN", "PRINT", "LOG", "ACTION_IF", "ACTION_TRY", "ACTION_MATCH", "UNINSTALL",
    "TP_ALTER_TLK_*", "TP_ALTER_TLK_*", "TP_ALTER_TLK_*", "DECOMPRESS_BIFF", "ACTION_TO_LOWER", "ACTION_TO_UPPER",
    "ACTION_GET_STRREF"};
// The array takes its size from the variant, so this stops the build when the number of action
// kinds changes and sends the maintainer to the list above. It does not notice alternatives that
// merely change places.
static_assert(action_names.size() == 9 + 75);

}  // namespace

// Even a leaf gets parentheses, so two groupings of the same words give different texts: a + b * c
// is ((a) + ((b) * (c))) in one reading and (((a) + (b)) * (c)) in the other.
std::string pe_to_str(const tp_pe& v) { return "(" + body(v) + ")"; }

// String expressions get neither quotes nor parentheses. The prefix operators take one operand and
// simply stack up, as in GET_VAR LOWERCASE x; a literal is copied as it is, so spaces inside it
// look like separators.
std::string pe_str_str(const tp_pe_str& s) {
  return std::visit(overloaded{
                        [](const Pestr::Lit& k) { return k.text; },
                        [](const Pestr::GET_VAR& k) { return "GET_VAR " + pe_str_str(k.inner); },
                        [](const Pestr::EVALUATE_BUFFER& k) { return "EVALUATE_BUFFER " + pe_str_str(k.inner); },
                        [](const Pestr::LOWERCASE& k) { return "LOWERCASE " + pe_str_str(k.inner); },
                        [](const Pestr::UPPERCASE& k) { return "UPPERCASE " + pe_str_str(k.inner); },
                        [](const Pestr::Array& k) {
                          // Every index is preceded by a space, the first one too: name a with
                          // indices 1 and 2 gives $a( 1 2), and no indices gives $a().
                          std::string s = "$" + pe_str_str(k.name) + "(";
                          for (const auto& i : k.indices) s += " " + pe_str_str(i);
                          return s + ")";
                        },
                    },
                    s->v);
}

// Kinds whose keyword depends on their fields must be handled before the table lookup, because the
// table has one fixed name per alternative.
std::string action_to_str(const tp_action& a) {
  if (auto* d = std::get_if<Act::GET_DIRECTORY_ARRAY>(&a->v)) return d->directories ? "GET_DIRECTORY_ARRAY" : "GET_FILE_ARRAY";
  if (auto* t = Tp::get_kind_if<Act::ADD_2DA>(&a->v)) {
    // The table name is compared exactly, in upper case with its extension; any other spelling
    // falls through to ADD_2DA.
    if (t->table == "MSCHOOL.2DA") return "ADD_SCHOOL";
    if (t->table == "MSECTYPE.2DA") return "ADD_SECTYPE";
    return "ADD_2DA";
  }
  return action_names[a->v.index()];
}

}  // namespace Tphelp
