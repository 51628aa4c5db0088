#!/usr/bin/env python3
"""The language catalogs are complete and sound: every text marked in the sources is in the
template, and every language translates every text of the template, none fuzzy, with the
same format placeholders as the source and nothing msgfmt --check objects to."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
LANGUAGES = ["nl", "de", "fr", "el", "it", "pt", "es", "sv", "ja"]
PLACEHOLDER = re.compile(r"%(?:\d+\$)?[-+ #0']*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp%]")


def unquote(text):
    return bytes(text, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def read_catalog(path):
    """Entries as {(context, msgid): (flags, [msgstr...])}; obsolete entries are left out."""
    entries = {}
    current = None
    field = None

    def finish():
        if current and not current.get("obsolete") and "msgid" in current:
            key = (current.get("msgctxt"), current["msgid"])
            strings = [current[k] for k in sorted(current) if k.startswith("msgstr")]
            entries[key] = (current.get("flags", set()), strings)

    with open(path, encoding="utf-8") as stream:
        for raw in stream:
            line = raw.strip()
            if not line:
                continue
            if line.startswith("#~"):
                finish()
                current, field = {"obsolete": True}, None
                continue
            if line.startswith("#,"):
                finish()
                current = {"flags": {f.strip() for f in line[2:].split(",")}}
                field = None
                continue
            if line.startswith("#"):
                continue
            match = re.match(r'^(msgctxt|msgid_plural|msgid|msgstr(?:\[\d+\])?)\s+"(.*)"$', line)
            if match:
                name = match.group(1)
                if name in ("msgctxt", "msgid") and current is not None and "msgid" in current:
                    finish()
                    current = None
                if current is None:
                    current = {}
                field = name
                current[field] = unquote(match.group(2))
            elif line.startswith('"') and field:
                current[field] += unquote(line[1:-1])
    finish()
    return entries


LITERAL = r'"(?:[^"\\\n]|\\.)*"'
LITERALS = LITERAL + r'(?:\s*' + LITERAL + r')*'
BY_NAME = re.compile(r'wxGetTranslation\(\s*([A-Za-z_][\w:.>-]*)\s*[(,)]')


def source_files():
    for top in ("src", "lenscore"):
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def unmarked_texts_behind_names(sources):
    """Texts that reach wxGetTranslation through a name (a constant, a table's field, a
    function's result) but are written unmarked where the name gets them: xgettext never
    sees those, so they stay English in every language."""
    names = set()
    for text in sources.values():
        for expression in BY_NAME.findall(text):
            names.add(re.split(r"::|\.|->", expression)[-1])
    found = []
    for path, text in sources.items():
        for name in sorted(names):
            assigned = re.compile(r"\b" + re.escape(name) + r"\s*=\s*(" + LITERALS + ")")
            returned = re.compile(r"\b" + re.escape(name) + r"\([^)]*\)[^;{]*\{(.*?)\n\}", re.S)
            literals = [m.group(1) for m in assigned.finditer(text)]
            for body in returned.findall(text):
                literals += re.findall(r"\breturn\s+(" + LITERALS + ")", body)
            for literal in literals:
                words = "".join(re.findall(LITERAL, literal))
                if re.search(r"[A-Za-z]{2}", words):  # "1080p" is no text
                    found.append("%s: %s = %s" % (os.path.relpath(path, ROOT), name, literal))
    return found


def placeholders(text):
    return sorted(p for p in PLACEHOLDER.findall(text) if p != "%%")


class CatalogTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.template_path = os.path.join(ROOT, "po", "kadrix.pot")
        cls.template = {k: v for k, v in read_catalog(cls.template_path).items() if k[1]}

    def test_every_marked_text_is_in_the_template(self):
        with tempfile.TemporaryDirectory() as folder:
            fresh = os.path.join(folder, "fresh.pot")
            subprocess.run(["bash", os.path.join(ROOT, "scripts", "extract-texts.sh"), fresh], check=True)
            marked = {k for k in read_catalog(fresh) if k[1]}
        missing = sorted(k[1] for k in marked - set(self.template))
        self.assertEqual([], missing, "texts missing from po/kadrix.pot: run scripts/update-catalogs.sh")

    def test_texts_translated_by_name_are_marked_where_they_are_written(self):
        sources = {}
        for path in source_files():
            with open(path, encoding="utf-8") as stream:
                sources[path] = stream.read()
        self.assertEqual([], unmarked_texts_behind_names(sources),
                         "mark these with wxTRANSLATE() so they reach the catalogs")

    def test_every_language_translates_every_text_soundly(self):
        for lang in LANGUAGES:
            with self.subTest(language=lang):
                path = os.path.join(ROOT, "po", lang + ".po")
                self.assertTrue(os.path.isfile(path), path + " is missing")
                checked = subprocess.run(["msgfmt", "--check", "-o", os.devnull, path],
                                         capture_output=True, text=True)
                self.assertEqual(0, checked.returncode, checked.stderr)
                catalog = read_catalog(path)
                problems = []
                for key, (_, source) in self.template.items():
                    if key not in catalog:
                        problems.append("missing: " + key[1])
                        continue
                    flags, strings = catalog[key]
                    if "fuzzy" in flags:
                        problems.append("fuzzy: " + key[1])
                    if not strings or any(not s for s in strings):
                        problems.append("untranslated: " + key[1])
                    elif any(placeholders(s) != placeholders(key[1]) for s in strings):
                        problems.append("placeholders differ: " + key[1])
                self.assertEqual([], problems)


if __name__ == "__main__":
    unittest.main(verbosity=2)
