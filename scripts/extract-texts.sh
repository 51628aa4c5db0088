#!/usr/bin/env bash
# Writes the template of every marked text (_() and wxTRANSLATE) of the program and the
# library to the given file. Texts the program writes to files are not marked.
#   extract-texts.sh OUTPUT.pot
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t sources < <(find src lenscore -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=wxTRANSLATE --keyword=wxPLURAL:1,2 \
  --add-comments=TRANSLATORS: --sort-by-file --package-name=Kadrix \
  --msgid-bugs-address=developers@kadrix.example.org --output="$1" "${sources[@]}"
