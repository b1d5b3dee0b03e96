#!/usr/bin/env bash
# Fails, listing the files, when a C++ file of the project does not follow .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r file; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done < <(git ls-files '*.cpp' '*.h' 2>/dev/null ||
         find colour picture fields formats icc window cli resources tests bench -name '*.cpp' -o -name '*.h')
if ((${#bad[@]})); then
  echo "Not formatted (run clang-format -i on them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
