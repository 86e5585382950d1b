// Line-based text diff and patch: unified diffs between two texts, patches
// applied with an offset search, and a check that tells chunks already
// present from chunks that fail. Also the line-by-line textual replacements
// between two texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Diff {

// The text without carriage returns.
std::string fixdouble(std::string_view text);
// Carriage returns removed and a final line feed added when missing; an
// empty text stays empty (it has no lines), so that patches made against
// it add no blank line.
std::string fixnl(std::string_view text);

// The engine. Texts given here are normalised already (fixnl).
// Unified diff from a to b with `context` lines of context; hunk headers
// always carry both counts. Empty when the texts are equal.
std::string xdiff_diff(std::string_view a, std::string_view b, int context);
struct patch_result {
  std::string text;     // the patched text
  std::string rejects;  // the hunks that did not apply, each with its header
};
// Applies each hunk at its stated line, else at the nearest offset where its
// old lines stand (after the previous hunk). Headers without counts
// (`@@ -5 +5 @@`) mean one line.
patch_result xdiff_patch(std::string_view text, std::string_view patch);
// The same with the patch read in reverse (new lines turned back into old).
patch_result xdiff_revpatch(std::string_view text, std::string_view patch);

struct do_patch_result {
  std::string text;
  int failed = 0;
  int already_applied = 0;
};
// Applies patch to text; each rejected chunk counts as already applied when
// its reverse applies to the unpatched text, else as failed. verbose adds
// the chunks to the reports.
do_patch_result do_patch(std::string_view text, std::string_view patch, bool verbose);
// Unified diff from old_text to new_text.
std::string get_patch(std::string_view old_text, std::string_view new_text, int context);

// REPLACE_TEXTUALLY statements turning old_text into new_text line by line,
// written through output.
void compare_rt(const std::function<void(const std::string&)>& output, std::string_view old_text,
                std::string_view new_text);

}  // namespace Diff
