#!/usr/bin/env bash
# Extracts the marked texts of the program and the library into po/kadrix.pot and merges the
# template into every language's catalog (a new language gets a fresh catalog). Run it after
# adding or changing a text, then translate what msgattrib --untranslated lists.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
languages=(nl de fr el it pt es sv ja)

bash scripts/extract-texts.sh po/kadrix.pot
for lang in "${languages[@]}"; do
  if [ -f "po/$lang.po" ]; then
    msgmerge --quiet --update --backup=none --no-fuzzy-matching --sort-by-file "po/$lang.po" po/kadrix.pot
  else
    msginit --no-translator --no-wrap --locale="$lang" --input=po/kadrix.pot --output-file="po/$lang.po"
  fi
done
for lang in "${languages[@]}"; do
  printf '%s: ' "$lang"
  msgfmt --check --statistics -o /dev/null "po/$lang.po"
done
