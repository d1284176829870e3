#!/usr/bin/env python3
"""Runs scripts/check_translations.py on broken copies of the shipped tables.

Each case copies the English tables and one locale's tables into a temporary tree, breaks
the copy in one way and expects the check to fail with a line naming the locale and the key.
"""

import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check_translations.py"
APP = Path("assets/translations")
KIT = Path("src/kit/assets/translations")
LOCALE = "fr"


def run_check(root, *extra):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root), *extra],
                          capture_output=True, text=True, check=False)


class BrokenCopies(unittest.TestCase):
    def setUp(self):
        self.fresh_tree()

    def fresh_tree(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.root = Path(tmp.name)
        for folder in (APP, KIT):
            (self.root / folder).mkdir(parents=True)
            for name in ("en", LOCALE):
                shutil.copy(ROOT / folder / f"{name}.json", self.root / folder / f"{name}.json")

    def edit(self, folder, change):
        path = self.root / folder / f"{LOCALE}.json"
        table = json.loads(path.read_text(encoding="utf-8"))
        change(table)
        path.write_text(json.dumps(table, ensure_ascii=False, indent=2), encoding="utf-8")

    def assert_fails(self, *needles):
        result = run_check(self.root, "--locales", LOCALE)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        lines = result.stderr.splitlines()
        self.assertTrue(any(line.startswith(LOCALE + ":") and all(n in line for n in needles) for line in lines),
                        f"no line names {needles}:\n{result.stderr}")

    def assert_each_fails(self, folder, cases):
        # Each case breaks a fresh copy of the table in one way.
        for name, change, needles in cases:
            with self.subTest(name):
                self.fresh_tree()
                self.edit(folder, change)
                self.assert_fails(*needles)

    def test_intact_copy_passes(self):
        result = run_check(self.root, "--locales", LOCALE)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_broken_app_table_fails_naming_the_key(self):
        def replace(key, old, new):
            return lambda t: t.__setitem__(key, t[key].replace(old, new))

        def append(key, tail):
            return lambda t: t.__setitem__(key, t[key] + tail)

        cases = [
            ("missing key", lambda t: t.pop("common.all"), ["common.all", "missing key"]),
            ("unknown key", lambda t: t.__setitem__("common.not_a_key", "x"), ["common.not_a_key", "unknown key"]),
            ("renamed placeholder", replace("page.quiz.x_of_y", "{y}", "{z}"), ["page.quiz.x_of_y", "placeholders"]),
            ("dropped placeholder", replace("common.card_x", "{x}", ""), ["common.card_x", "placeholders"]),
            ("extra placeholder", append("common.all", " {x}"), ["common.all", "placeholders"]),
            ("repeated placeholder", replace("common.step_x", "{x}", "{x} {x}"), ["common.step_x", "placeholders"]),
            ("count not plural", lambda t: t.__setitem__("page.source_details.x_pages", "Pages : {count}"),
             ["page.source_details.x_pages", "placeholders"]),
            ("renamed plural argument", replace("sheet.folder.x_notebooks", "{count, plural,", "{n, plural,"),
             ["sheet.folder.x_notebooks", "placeholders"]),
            ("added link", append("common.all", " @:common.name"), ["common.all", "links"]),
            ("empty value", lambda t: t.__setitem__("common.exit", ""), ["common.exit", "empty value"]),
            ("blank value", lambda t: t.__setitem__("common.exit", "  "), ["common.exit", "empty value"]),
            ("not a text", lambda t: t.__setitem__("common.exit", 3), ["common.exit", "not a text"]),
            ("group object", lambda t: t.__setitem__("common", {"add": "x"}), ["common", "unknown key"]),
        ]
        self.assert_each_fails(APP, cases)

    def test_each_broken_kit_table_fails_naming_the_nested_key(self):
        def set_in(group, key, value):
            return lambda t: t[group].__setitem__(key, value)

        cases = [
            ("missing key", lambda t: t["common"]["theme"].pop("dark"), ["common.theme.dark", "missing key"]),
            ("unknown key", set_in("common", "extra", "x"), ["common.extra", "unknown key"]),
            ("dropped placeholder", set_in("messages", "error_x", "Error"), ["messages.error_x", "placeholders"]),
            ("renamed placeholder", lambda t: t["common"].__setitem__(
                "file_too_large", t["common"]["file_too_large"].replace("{display_max_size}", "{size}")),
             ["common.file_too_large", "placeholders"]),
            ("empty value", set_in("language", "fr", ""), ["language.fr", "empty value"]),
            ("text for a group", lambda t: t.__setitem__("messages", "x"), ["messages", "not a group"]),
            ("missing group", lambda t: t.pop("message"), ["message", "missing key"]),
        ]
        self.assert_each_fails(KIT, cases)

    def test_order_and_file_faults(self):
        path = self.root / APP / f"{LOCALE}.json"
        text = path.read_text(encoding="utf-8")
        table = json.loads(text)
        first, second = list(table)[:2]
        swapped = {second: table[second], first: table[first]}
        swapped.update(table)
        path.write_text(json.dumps(swapped, ensure_ascii=False), encoding="utf-8")
        self.assert_fails(second, "order")

        path.write_text(text.replace("{", "{\n  \"common.all\": \"x\",", 1), encoding="utf-8")
        self.assert_fails("common.all", "duplicate key")

        path.write_text(text[:-10], encoding="utf-8")
        self.assert_fails(f"{LOCALE}.json", "not valid JSON")

        path.write_text("[]", encoding="utf-8")
        self.assert_fails(f"{LOCALE}.json", "not an object")

        path.unlink()
        self.assert_fails(f"assets/translations/{LOCALE}.json", "file missing")

    def test_identical_texts_are_listed_without_failing(self):
        self.edit(APP, lambda t: t.__setitem__("common.exit", "Exit"))
        result = run_check(self.root, "--locales", LOCALE)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("app common.exit", result.stdout)

    def test_every_supported_locale_needs_its_files(self):
        # Without --locales every supported locale is checked; this tree holds one of them.
        result = run_check(self.root, "--quiet")
        self.assertEqual(result.returncode, 1)
        self.assertIn("ja: assets/translations/ja.json: file missing", result.stderr)
        self.assertIn("zh-Hant: src/kit/assets/translations/zh-Hant.json: file missing", result.stderr)
        self.assertNotIn(LOCALE + ":", result.stderr)


if __name__ == "__main__":
    unittest.main()
