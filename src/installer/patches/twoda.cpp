// 2DA table patches: reading, counting, setting, inserting and removing
// entries of a table held in the buffer as text.
#include <string>
#include <variant>

#include "core/exn.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/patches/common.hpp"
#include "installer/patches/kinds.hpp"
#include "installer/patches/twoda_table.hpp"
#include "installer/values/tppe.hpp"

namespace Tppatch::Kinds {

namespace P = Tp::Patch;

namespace {

using Own::var_name;

// Var is asked for a value by the name in percent signs but set by the bare name: set_int32("t",
// 2) is read back here through "%t%".
std::string key_of(const std::string& name) { return "%" + name + "%"; }

// Being noreturn, it lets callers use the optional right after their test. The row and column
// numbers go to the log, and only the text in what travels with the exception.
[[noreturn]] void cannot_find(int32_t row, int32_t req, const char* what) {
  Util::log_and_print("ERROR: Cannot find %d rows with at least %d columns.", row, req);
  throw Failure(what);
}

// The number of pending changes held in the prefix variable; none when the
// prefix is not set.
std::optional<int32_t> pending_count(const std::string& prefix) {
  // A variable that is set but cannot be read as a number makes get_int32 throw, and the two
  // callers differ: set_entries_now warns and keeps the table, while SET_2DA_ENTRY_LATER starts
  // again from 0.
  const std::string key = key_of(prefix);
  if (!Var::state.variables.mem(key)) return std::nullopt;
  return Var::get_int32(key);
}

// Applies what SET_2DA_ENTRY_LATER stored. After two such patches under t, the variable t is 2 and
// the changes lie in t0r, t0c, t0v and t1r, t1c, t1v. They are gathered in full before the buffer
// is touched, so a missing one leaves the table whole.
void set_entries_now(Load::game& g, std::string& buffer, const P::SET_2DA_ENTRIES_NOW& x) {
  const std::string prefix = Var::get_string(x.name);
  const int32_t req = Tppe::eval_pe(buffer, g, x.req_cols);
  int32_t n = 0;
  try {
    const auto count = pending_count(prefix);
    // Only a prefix that was never set ends here. A count of 0, as left by an earlier run, goes on
    // to rewrite, which lays out the columns anew even with no changes.
    if (!count) return;  // nothing was ever deferred under this prefix
    n = *count;
  } catch (const Exn& e) {
    Util::log_and_print("WARNING: SET_2DA_ENTRIES_NOW %s: the count of pending changes is unreadable (%s)\n", prefix,
                        Util::printexc_to_string(e));
    Util::set_errors(__FILE__, __LINE__);
    return;
  }
  // Reset before the changes are read, so they are used up even if one turns out to be missing,
  // and the next SET_2DA_ENTRY_LATER starts at index 0 again.
  Var::set_int32(prefix, 0);
  Twoda::changes changes;
  // Declared outside the try block so that the warning can name the change that failed.
  int32_t i = 0;
  try {
    for (; i < n; ++i) {
      const std::string base = prefix + std::to_string(i);
      const int32_t row = Var::get_int32(key_of(base + "r"));
      const int32_t col = Var::get_int32(key_of(base + "c"));
      changes.push_back({row, col, Var::get_string_exact(key_of(base + "v"))});
    }
  } catch (const Exn& e) {
    Util::log_and_print("WARNING: SET_2DA_ENTRIES_NOW %s: pending change %d is missing (%s); the table stays as it was\n",
                        prefix, i, Util::printexc_to_string(e));
    Util::set_errors(__FILE__, __LINE__);
    return;
  }
  // The table_view points into buffer, so rewrite has to build a separate string, and the old
  // bytes go only once that is complete.
  buffer = Twoda::rewrite(Twoda::table_view(buffer), req, std::move(changes));
}

}  // namespace

// Kinds without a branch here are ignored. Expressions are evaluated against the same buffer that
// holds the table.
void twoda_read(std::string_view, Load::game& g, std::string_view buffer, const Tp::patch_node& p) {
  Tp::visit_kind(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, P::READ_2DA_ENTRY>) {
          const std::string target = var_name(x.target);
          const int32_t row = Tppe::eval_pe(buffer, g, x.row);
          const int32_t col = Tppe::eval_pe(buffer, g, x.col);
          const int32_t req = Tppe::eval_pe(buffer, g, x.req_cols);
          // The temporary table_view is gone after this statement, but the word is a view into
          // buffer and stays valid. A missing row gives an empty result; a column outside the row
          // throws Invalid_argument from entry instead.
          const auto word = Twoda::entry(Twoda::table_view(buffer), row, col, req);
          if (!word) cannot_find(row, req, "Cannot Read 2DA Entry");
          Var::set_string(target, std::string(*word));
        } else if constexpr (std::is_same_v<T, P::COUNT_2DA_ROWS>) {
          const int32_t req = Tppe::eval_pe(buffer, g, x.req_cols);
          const std::string target = var_name(x.target);
          Var::set_int32(target, static_cast<int32_t>(Twoda::table_view(buffer).count_rows(req)));
        } else if constexpr (std::is_same_v<T, P::COUNT_2DA_COLS>) {
          const std::string target = var_name(x.target);
          // Taken over all lines, with no required column count, so a single long line decides the
          // result.
          Var::set_int32(target, static_cast<int32_t>(Twoda::table_view(buffer).most_words()));
        }
      },
      p.v);
}

// The table branches that change the buffer receive a new string and assign it only on success, so
// a failed edit leaves the old table in place.
void twoda(const context& c, std::string& buffer, const Tp::patch_node& p) {
  Load::game& g = c.g();
  Tp::visit_kind(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, P::READ_2DA_ENTRIES_NOW>) {
          const std::string prefix = Var::get_string(x.name);
          const int32_t req = Tppe::eval_pe(buffer, g, x.req_cols);
          const Twoda::table_view t(buffer);
          int32_t row = 0;
          // Rows are numbered over qualifying lines only. If the first line is skipped and the
          // second holds "A B", prefix t gets t_0_0 = A and t_0_1 = B, and t itself becomes 1.
          for (size_t i = 0; i < t.lines(); ++i) {
            if (!t.qualifies(i, req)) continue;
            const auto ws = t.words(i);
            for (size_t k = 0; k < ws.size(); ++k)
              Var::set_string(Util::sprintf("%s_%d_%d", prefix, row, static_cast<int32_t>(k)), std::string(ws[k]));
            ++row;
          }
          Var::set_int32(prefix, row);
        } else if constexpr (std::is_same_v<T, P::READ_2DA_ENTRY_FORMER>) {
          const std::string prefix = Var::get_string(x.name);
          const int32_t row = Tppe::eval_pe(buffer, g, x.row);
          const int32_t col = Tppe::eval_pe(buffer, g, x.col);
          // Reads back a variable stored by READ_2DA_ENTRIES_NOW, for example "%t_2_1%" for row 2,
          // column 1 of t. The table is not looked at, so edits made since then do not show.
          Var::set_string(x.target, Var::get_string_exact(Util::sprintf("%%%s_%d_%d%%", prefix, row, col)));
        } else if constexpr (std::is_same_v<T, P::SET_2DA_ENTRY>) {
          const int32_t row = Tppe::eval_pe(buffer, g, x.row);
          const int32_t col = Tppe::eval_pe(buffer, g, x.col);
          const int32_t req = Tppe::eval_pe(buffer, g, x.req_cols);
          const std::string value = Tppe::string_of_pe(buffer, g, x.value);
          auto out = Twoda::set_entry(buffer, row, col, req, value);
          if (!out) cannot_find(row, req, "Cannot Set 2DA Entry");
          buffer = std::move(*out);
        } else if constexpr (std::is_same_v<T, P::SET_2DA_ENTRY_LATER>) {
          // Only records the change: the buffer stays as it is, and row and column are not checked
          // against the table here.
          const std::string prefix = Var::get_string(x.name);
          const int32_t row = Tppe::eval_pe(buffer, g, x.row);
          const int32_t col = Tppe::eval_pe(buffer, g, x.col);
          std::string value = Tppe::string_of_pe(buffer, g, x.value);
          int32_t n = 0;
          try {
            n = pending_count(prefix).value_or(0);
          } catch (const Exn&) {
            n = 0;  // not a number: start afresh
          }
          const std::string base = prefix + std::to_string(n);
          Var::set_int32(base + "r", row);
          Var::set_int32(base + "c", col);
          Var::set_string(base + "v", std::move(value));
          // The count goes up last, after the three parts are stored under the old count, so
          // set_entries_now finds each index below it filled.
          Var::set_int32(prefix, n + 1);
        } else if constexpr (std::is_same_v<T, P::SET_2DA_ENTRIES_NOW>) {
          set_entries_now(g, buffer, x);
        } else if constexpr (std::is_same_v<T, P::INSERT_2DA_ROW>) {
          const int32_t row = Tppe::eval_pe(buffer, g, x.row);
          const int32_t req = Tppe::eval_pe(buffer, g, x.req_cols);
          const std::string text = Tppe::string_of_pe(buffer, g, x.text);
          auto out = Twoda::insert_row(Twoda::table_view(buffer), row, req, text);
          if (!out) throw Failure("Failed to find enough lines to perform an INSERT_2DA_ROW");
          buffer = std::move(*out);
        } else if constexpr (std::is_same_v<T, P::REMOVE_2DA_ROW>) {
          const int32_t row = Tppe::eval_pe(buffer, g, x.row);
          const int32_t req = Tppe::eval_pe(buffer, g, x.req_cols);
          auto out = Twoda::remove_row(Twoda::table_view(buffer), row, req);
          if (!out) throw Failure("Failed to find enough lines to perform a REMOVE_2DA_ROW");
          buffer = std::move(*out);
        } else if constexpr (std::is_same_v<T, P::PRETTY_PRINT_2DA>) {
          // The layout is written in the installer language, in the built-in
          // library's qv#pretty_print.tpp.
          const Tp::tp_patch set(new Tp::patch_node(P::SET{Tp::get_pe_string("qv#pretty_print_indent"), x.value}));
          const Tp::tp_patch include(
              new Tp::patch_node(P::PATCH_INCLUDE{Tp::list<std::string>{"qv#pretty_print.tpp"}}));
          // The order matters: the SET gives the included file its indent variable. Passing c
          // along keeps the processor and the buffer's name for both patches.
          process_patch2(c, buffer, Tp::list<Tp::tp_patch>{set, include});
        }
      },
      p.v);
}

}  // namespace Tppatch::Kinds
