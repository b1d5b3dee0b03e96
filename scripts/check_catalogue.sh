#!/usr/bin/env bash
# Lists every message of the programs' sources, written as Tr("..."), that po/ja.po does not
# translate, with where the sources use it, and fails when there is one. Add those to po/ja.po
# with their Japanese (msgmerge --update po/ja.po on the template this makes adds them untranslated).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Everything below the window: what detint-cli says, the errors it shares with the window, and the
# library's own errors.
find base colour files picture fields formats icc removal cli library -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
  xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr --sort-by-file --files-from=- \
    --output="$work/detint.pot"
[ -s "$work/detint.pot" ] || { echo "no Tr() message found in the sources" >&2; exit 1; }
# An error made from a plain string instead of Tr() is never translated: those are listed too.
find base colour files picture fields formats icc removal cli library -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
  xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=Exception --keyword=EUsage --keyword=EFormatError \
    --keyword=EProfileError --keyword=EConvertError --keyword=ThrowReadError \
    --keyword=EPatchError --keyword=ECgatsError --keyword=EFitError --keyword=EFrameError --keyword=ERobustDetection \
    --keyword=Error --omit-header --files-from=- \
    --output="$work/plain.pot"
if [ -s "$work/plain.pot" ]; then
  echo "these errors are made from plain strings; write their messages as Tr(\"...\") instead:" >&2
  grep -E '^(#:|msgid|")' "$work/plain.pot" >&2
  exit 1
fi
msgmerge --quiet --no-fuzzy-matching --output-file="$work/merged.po" po/ja.po "$work/detint.pot"
msgattrib --untranslated --no-obsolete --output-file="$work/missing.po" "$work/merged.po"
if grep -q '^#:' "$work/missing.po" 2>/dev/null; then
  echo "po/ja.po does not translate these messages of the sources:" >&2
  grep -v '^"[A-Z][A-Za-z-]*: .*\\n"$' "$work/missing.po" | sed -n '/^#:/,$p' >&2
  exit 1
fi
echo "po/ja.po translates every message of the sources"
