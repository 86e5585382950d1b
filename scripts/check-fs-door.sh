#!/usr/bin/env bash
# Fails when a file of src/ other than the file layer calls the system's
# file operations directly. Case_ins is the one door to the file system:
# name resolution in any letter case, the folder cache, the refusal of NUL
# bytes and of special files all live behind it.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
allowed='^src/core/case_ins\.(cpp|hpp)$'
calls='open|openat|creat|fopen|freopen|fdopen|opendir|fdopendir|readdir|stat|lstat|fstat|fstatat|statx|access|faccessat|unlink|unlinkat|rename|renameat|mkdir|mkdirat|rmdir|chmod|fchmod|truncate|realpath|mkfifo'
# A call: the name not preceded by a word character, ".", "->" or a
# qualifier other than "::" or "std::", then "(". Line comments are dropped
# first.
pattern="(^|[^A-Za-z0-9_.>:]|[^A-Za-z0-9_]::|std::)($calls)[[:space:]]*\("
status=0
cd "$src/.."
while IFS= read -r -d '' f; do
  [[ $f =~ $allowed ]] && continue
  hits=$(sed -e 's://.*$::' "$f" | grep -nE "$pattern|std::filesystem|<filesystem>" || true)
  if [ -n "$hits" ]; then
    while IFS= read -r h; do echo "$f:$h"; done <<<"$hits"
    status=1
  fi
done < <(find src -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.cc' \) -print0 | sort -z)
if [ $status -ne 0 ]; then
  echo "File-system calls outside src/core/case_ins.*: go through Case_ins." >&2
else
  echo "file-system door: no direct file-system calls outside src/core/case_ins.*"
fi
exit $status
