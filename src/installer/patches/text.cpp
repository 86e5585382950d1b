// Text, regular-expression and variable patches: the buffer as text, and
// the variables set, formatted and printed.
#include <string>

#include "core/console.hpp"
#include "core/exn.hpp"
#include "core/names.hpp"
#include "core/regex.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "gamedata/eff_table.hpp"
#include "gamedata/key.hpp"
#include "installer/patches/common.hpp"
#include "installer/patches/own.hpp"
#include "installer/state/tpstate.hpp"
#include "script/dc.hpp"
#include "script/ids.hpp"

namespace Tppatch::Own {

namespace P = Tp::Patch;

namespace {

// REPLACE, REPLACE_TEXTUALLY and COUNT_REGEXP_INSTANCES: without a case
// option the pattern folds case; EXACT_MATCH makes it a literal text.
Regex::regexp pattern_of(const std::optional<bool>& case_sensitive, const std::optional<bool>& exact,
                         const std::string& text) {
  // An absent option counts as false, so both an absent and a false case_sensitive give fold =
  // true. The flag goes to the literal as well, so an exact text still ignores case unless
  // case_sensitive is true.
  const bool fold = !case_sensitive.value_or(false);
  return exact.value_or(false) ? Regex::literal(text, fold) : Regex::compile(text, fold);
}

std::string subst(std::string_view s) { return Var::get_string(s); }

// Latin-1 as well as ASCII letters.
char lower(char ch) {
  // A plain char may be signed, which would make 0xC9 negative and fail the range tests, so the
  // byte is compared as unsigned. Upper and lower case lie 32 apart in both ranges: 'A' 65 becomes
  // 97, 0xC9 becomes 0xE9. 0xD7 is the multiplication sign and stays as it is.
  const unsigned char c = static_cast<unsigned char>(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return char(c + 32);
  return ch;
}
char upper(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  // The mirror of lower: 0xF7 is the division sign and is skipped. 0xDF and 0xFF lie outside the
  // range because Latin-1 has no capital for them.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char(c - 32);
  return ch;
}

// %name% substitution with another delimiter: d name d stands for the
// variable name, as %name% would.
std::string subst_delimited(char d, std::string_view t) {
  std::string out;
  out.reserve(t.size());
  // p marks the first byte of t not yet copied to out, i the place where the search goes on. They
  // part when a name is unknown: i moves on while p stays, so the skipped text is copied later,
  // delimiters included.
  size_t p = 0, i = 0;
  std::string key;
  while (true) {
    const size_t open = t.find(d, i);
    if (open == std::string_view::npos) break;
    const size_t close = t.find(d, open + 1);
    if (close == std::string_view::npos) break;
    // The second delimiter may still open a name, so the search restarts on it. With d = '#',
    // "a##x#" skips the empty pair at 1 and 2 and then finds x between 2 and 4.
    if (close == open + 1) {  // two delimiters in a row name nothing
      i = close;
      continue;
    }
    key.assign("%");
    key.append(t.substr(open + 1, close - open - 1));
    key += '%';
    // Variables are looked up with percent signs around the name, whatever the delimiter. An
    // inserted value goes to out, which isn't searched, so delimiters inside it have no effect.
    if (const Var::var_value* v = Var::state.variables.find(key)) {
      out.append(t.substr(p, open - p));
      if (auto* n = std::get_if<int32_t>(v)) out += std::to_string(*n);
      else out += std::get<std::string>(*v);
      p = i = close + 1;
    } else {
      i = close;  // the closing delimiter may open the next name
    }
  }
  out.append(t.substr(p));
  return out;
}

}  // namespace

// ---- Regular expressions ------------------------------------------------------------

void apply(const context& c, std::string& b, const P::REPLACE& p) {
  // The replacement is the resolved string's index in decimal, so it can't contain a backslash
  // that the replacement template would interpret. A result other than a TLK_Index stops the patch
  // before the buffer changes.
  const Regex::regexp re = pattern_of(p.case_sensitive, p.exact, subst(p.from));
  Dc::tlk_string r = Dc::resolve_tlk_string_internal(true, true, c.g(), p.to);
  auto* i = std::get_if<Dc::TLK_Index>(&r);
  if (!i) {
    Util::log_and_print("ERROR: cannot resolve REPLACE patch\n");
    throw Failure("resolve");
  }
  b = Regex::global_replace(re, std::to_string(i->index), b);
}

void apply(const context& c, std::string& b, const P::REPLACE_TEXTUALLY& p) {
  std::string from = subst(p.from), to = subst(p.to);
  if (p.length) {
    // With a positive length, both texts are filled with zero bytes up to it, so length 8 turns
    // "ABC" into three letters and five zeros. A longer text isn't cut, and a length of zero or
    // less pads nothing. For the early return, take length 100, a 3-byte pattern and a 50-byte
    // buffer: 97 padding bytes can't fit.
    const int32_t n = ev(c, b, *p.length);
    // The padding is matched as it is, so a pattern padded beyond the
    // buffer matches nothing (and need not be built).
    if (n > 0 && size_t(n) > from.size() && size_t(n) - from.size() > b.size()) return;
    if (n > 0) {
      if (from.size() < size_t(n)) from.resize(size_t(n), '\0');
      if (to.size() < size_t(n)) to.resize(size_t(n), '\0');
    }
    // Both texts hold at least n bytes by now, which keeps the indexes in range; for n of zero or
    // less the loop doesn't run.
    if (Util::state.debug_mode)
      for (int32_t k = 0; k < n; ++k) {
        const unsigned char a = static_cast<unsigned char>(from[size_t(k)]);
        const unsigned char z = static_cast<unsigned char>(to[size_t(k)]);
        Util::log_and_print("%c[%d] -> %c[%d] \n", char(a), int64_t(a), char(z), int64_t(z));
      }
  }
  // The pattern is built after the padding, so the zero bytes are part of what has to match.
  b = Regex::global_replace(pattern_of(p.case_sensitive, p.exact, from), to, b);
}

void apply(const context& c, std::string& b, const P::REPLACE_EVALUATE& p) {
  // Here the absent case option means case-sensitive.
  const Regex::regexp re = Regex::compile(subst(p.from), p.case_sensitive.has_value() && !*p.case_sensitive);
  // The result grows in out while b stays unchanged until the end, because the positions in each
  // match refer to b.
  std::string out;
  size_t pos = 0;       // next search position in b
  size_t copied = 0;    // b's bytes up to here are in out
  bool any = false;
  while (pos <= b.size()) {
    auto m = Regex::search_forward(re, b, pos);
    if (!m) break;
    const size_t s = size_t(m->start()), e = size_t(m->end());
    any = true;
    out.append(b, copied, s - copied);
    // The groups become MATCH0 to MATCH20 before the nested patches run and before the replacement
    // text is substituted, so both can use them. A group that took no part in the match isn't set,
    // and its variable keeps its earlier value.
    for (int g = 0; g <= 20 && g <= m->groups(); ++g)
      if (m->matched(g)) Var::set_string("MATCH" + std::to_string(g), std::string(m->group(g)));
    if (!p.patches.empty()) {
      // The patches see the buffer as it stands: the matches before this
      // one replaced; their result is dropped.
      std::string scratch = out;
      scratch.append(b, s, std::string::npos);
      process_patch2(c, scratch, p.patches);
    }
    // Substitution comes after the nested patches, so variables they set appear in the
    // replacement. Template references to groups are expanded last, on the substituted text.
    out += Regex::expand_template(subst(p.to), *m);
    copied = e;
    pos = e;
    // Without this step the search would find the same empty match forever. Replacing x* by "-" in
    // "ab" gives "-a-b-": matches at 0 and 1 each keep the next byte, and the one at 2 has no byte
    // left and moves pos to 3, which ends the loop.
    if (e == s) {  // an empty match: keep one byte and go on after it
      if (s < b.size()) out += b[s];
      copied = pos = s + 1;
    }
  }
  if (!any) return;
  // After an empty match at the end, copied is one past b's size, and append would throw
  // out_of_range without this test.
  if (copied < b.size()) out.append(b, copied, std::string::npos);
  b = std::move(out);
}

void read(std::string_view, Load::game&, std::string_view b, const P::COUNT_REGEXP_INSTANCES& p) {
  const Regex::regexp re = pattern_of(p.case_sensitive, p.exact, subst(p.regexp));
  int32_t n = 0;
  size_t pos = 0;
  while (pos <= b.size()) {
    auto m = Regex::search_forward(re, b, pos);
    if (!m) break;
    ++n;
    // The search goes on after the match, so matches don't overlap: "aa" occurs twice in "aaaa".
    // An empty match moves on by one byte, so x* counts 3 in "ab". With no match the variable is
    // still set, to 0.
    pos = m->end() > m->start() ? size_t(m->end()) : size_t(m->start()) + 1;
  }
  Var::set_int32(var_name(p.target), n);
}

void apply(const context&, std::string& b, const P::EVALUATE_BUFFER&) { b = subst(b); }

void apply(const context&, std::string& b, const P::EVALUATE_BUFFER_SPECIAL& p) {
  // The size is counted in bytes, so a character encoded in several bytes is refused too. The
  // buffer is unchanged at this point.
  if (p.text.size() != 1) throw Failure("EVALUATE_BUFFER_SPECIAL with more or less than one character");
  b = p.text[0] == '%' ? subst(b) : subst_delimited(p.text[0], b);
}

// ---- Variables ----------------------------------------------------------------------

void apply(const context& c, std::string& b, const P::SET& p) {
  // The value is evaluated before the target name, so a variable changed by the expression already
  // shows in the name.
  const int32_t v = ev(c, b, p.value);
  Var::set_int32(Tppe::eval_pe_str(p.target), v);
}

void apply(const context& c, std::string&, const P::SPRINT& p) {
  const std::string name = Tppe::eval_pe_str(p.target);
  Var::set_string(name, subst(Tppe::eval_pe_tlk_str(c.g(), p.value)));
}

// Unlike SPRINT, the value is evaluated as plain text without the game, and the result is stored
// with add_local_string instead of set_string.
void apply(const context&, std::string&, const P::TEXT_SPRINT& p) {
  const std::string name = Tppe::eval_pe_str(p.target);
  Var::add_local_string(name, subst(Tppe::eval_pe_str(p.value)));
}

void apply(const context&, std::string&, const P::SPACES& p) {
  const std::string name = Tppe::eval_pe_str(p.target);
  // One space for each byte of the substituted value: "abc" gives three spaces, an empty value an
  // empty string.
  Var::add_local_string(name, std::string(subst(Tppe::eval_pe_str(p.value)).size(), ' '));
}

void apply(const context&, std::string&, const P::QUOTE& p) {
  const std::string name = Tppe::eval_pe_str(p.target);
  // Quoting comes after substitution, so special characters that come from a variable's value are
  // quoted as well.
  Var::add_local_string(name, Regex::quote(subst(Tppe::eval_pe_str(p.value))));
}

void apply(const context&, std::string&, const P::TO_LOWER& p) {
  const std::string name = Tppe::eval_pe_str(p.var);
  // The variable is both source and target. It is read with percent signs around its name but
  // written under the bare name.
  std::string t = Var::get_string_exact("%" + name + "%");
  for (char& ch : t) ch = lower(ch);
  Var::set_string(name, std::move(t));
}

void apply(const context&, std::string&, const P::TO_UPPER& p) {
  const std::string name = Tppe::eval_pe_str(p.var);
  std::string t = Var::get_string_exact("%" + name + "%");
  for (char& ch : t) ch = upper(ch);
  Var::set_string(name, std::move(t));
}

void apply(const context& c, std::string& b, const P::SNPRINT& p) {
  const int32_t n = ev(c, b, p.length);
  const std::string name = Tppe::eval_pe_str(p.target);
  std::string t = subst(Tppe::eval_pe_tlk_str(c.g(), p.value));
  // This has to come before the cast: -1 as size_t would be a huge length, and the text would pass
  // uncut. Length 0 stores an empty string, and a text shorter than n is stored without padding.
  if (n < 0) throw Invalid_argument(Util::sprintf("SNPRINT of a negative length %d", int64_t(n)));
  if (t.size() > size_t(n)) t.resize(size_t(n));
  Var::set_string(name, std::move(t));
}

void apply(const context& c, std::string& b, const P::SPRINTF& p) {
  const std::string name = Tppe::eval_pe_str(p.target);
  const std::string format = Tppe::eval_pe_tlk_str(c.g(), p.format);
  if (Util::state.debug_mode) {
    std::string line = Util::sprintf("SPRINTF %s ~%s~ ", name, format);
    for (const Tp::tp_pe& a : p.args) line += Tppe::string_of_pe(b, c.g(), a) + " ";
    Util::log_and_print("%s\n", line);
  }
  std::string out;
  const Tp::tp_pe* arg = p.args.begin();
  const Tp::tp_pe* end = p.args.end();
  size_t i = 0;
  while (i < format.size()) {
    const size_t pct = format.find('%', i);
    // A percent sign in the last place has no letter after it, so the loop ends and the rest is
    // copied as it stands.
    if (pct == std::string::npos || pct + 1 >= format.size()) break;
    const char d = format[pct + 1];
    // Another letter makes the percent sign ordinary text, and the scan resumes right after it.
    // "%%d" with 5 therefore gives "%5": the first sign is copied, the second opens %d.
    if (d != 'd' && d != 's' && d != 'x') {
      out.append(format, i, pct + 1 - i);
      i = pct + 1;
      continue;
    }
    out.append(format, i, pct - i);
    if (arg == end) throw Failure(Util::sprintf("SPRINTF: not enough arguments for ~%s~", format));
    if (d == 's') {
      out += Tppe::string_of_pe(b, c.g(), *arg);
    } else {
      const int32_t v = ev(c, b, *arg);
      // The cast to uint32_t comes before the widening, so -1 prints as 0xffffffff and not with
      // sixteen digits.
      out += d == 'd' ? std::to_string(v) : Util::sprintf("0x%x", int64_t(uint32_t(v)));
    }
    ++arg;
    i = pct + 2;
  }
  if (i < format.size()) out.append(format, i, std::string::npos);
  // The variable is set before leftover arguments are reported, so it holds the result even when
  // that Failure is thrown. Too few arguments throw earlier and leave it as it was.
  Var::set_string(name, std::move(out));
  if (arg != end) throw Failure("SPRINTF: too many arguments");
}

void apply(const context& c, std::string& b, const P::SET_IDS_SYMBOL_OF_INT& p) {
  const int32_t v = ev(c, b, p.value);
  const std::string ids = subst(p.ids);
  // The target is used as it is written, without the eval_pe_str that most patches here apply to
  // theirs.
  Var::set_string(p.target, Bcs::sym_of_int(c.g(), ids, v));
}

void apply(const context& c, std::string&, const P::SOURCE_BIFF& p) {
  const std::string name = Tppe::eval_pe_str(p.target);
  const auto [res, ext] = Names::split(subst(Tppe::eval_pe_str(p.file)));
  std::string biff;
  // An Exn from the lookup counts as an answer, not an error: the variable is still set, to an
  // empty string. Exceptions not derived from Exn pass through.
  try {
    biff = Key::bif_of_resource(c.g().key, res, ext).path;
  } catch (const Exn&) {
    biff.clear();  // not in an archive
  }
  Var::set_string(name, std::move(biff));
}

void apply(const context&, std::string& b, const P::DESCRIBE_ITEM& p) {
  Var::set_string(p.target, Eff_table::describe_itm(b));
}

void apply(const context&, std::string&, const P::PATCH_READLN& p) {
  const std::string name = Tppe::eval_pe_str(p.target);
  auto& answers = Tpstate::globals.readln_answers;
  if (Tpstate::globals.interactive) {
    std::string line = Console::read_line();
    Util::log_only("User answer: \"%s\"\n", line);
    answers.insert(answers.begin(), line);  // newest first while recorded
    Var::set_string(name, std::move(line));
    return;
  }
  // A run that isn't interactive replays answers from the front and removes each one used, so they
  // must lie in the order of the questions: with "a", "b" stored, the first question gets "a" and
  // the next "b".
  if (answers.empty()) {
    Util::log_and_print("Not enough backed up entries in your replies");
    throw Failure("Missing READLN strings");
  }
  std::string line = std::move(answers.front());
  answers.erase(answers.begin());
  Util::log_only("Stored answer: \"%s\"\n", line);
  Var::set_string(name, std::move(line));
}

// ---- Messages ----------------------------------------------------------------------

void apply(const context& c, std::string&, const P::PATCH_PRINT& p) {
  // Quiet mode isn't put back afterwards, so later messages are shown too. The text goes in as an
  // argument of the format, so percent signs in it are printed as they are.
  Util::state.quiet = false;
  Util::log_and_print("\n%s\n", subst(Dc::single_string_of_tlk_string(c.g(), p.text)));
}

void apply(const context& c, std::string&, const P::PATCH_LOG& p) {
  Util::log_only("\n%s\n", subst(Dc::single_string_of_tlk_string(c.g(), p.text)));
}

void apply(const context& c, std::string&, const P::PATCH_WARN& p) {
  // The text is resolved first, so if that throws, neither quiet mode nor the error mark has
  // changed. Unlike PATCH_FAIL, this doesn't throw after printing, and patching goes on.
  const std::string text = subst(Dc::single_string_of_tlk_string(c.g(), p.text));
  Util::state.quiet = false;
  Util::set_errors(__FILE__, __LINE__);
  Util::log_and_print("\n%s\n", text);
}

void apply(const context& c, std::string&, const P::PATCH_FAIL& p) {
  const std::string text = subst(Dc::single_string_of_tlk_string(c.g(), p.text));
  // The message is logged before the throw, so it is on record even if a caller catches the
  // Failure, which carries the same text.
  Util::log_and_print("FAILURE:\n%s\n", text);
  throw Failure(text);
}

}  // namespace Tppatch::Own
