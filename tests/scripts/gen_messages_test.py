#!/usr/bin/env python3
"""Runs scripts/gen_messages.py on small English tables and on broken copies of the shipped ones."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "gen_messages.py"
APP = Path("assets/translations/en.json")
KIT = Path("src/kit/assets/translations/en.json")


def run(root, *args):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root), *args],
                          capture_output=True, text=True, check=False)


class GenMessages(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.root = Path(tmp.name)

    def write(self, path, text):
        (self.root / path).parent.mkdir(parents=True, exist_ok=True)
        (self.root / path).write_text(text, encoding="utf-8")

    def tables(self, app, kit):
        self.write(APP, json.dumps(app))
        self.write(KIT, json.dumps(kit))

    def test_each_table_gives_one_constant_per_key_in_table_order(self):
        self.tables({"page.quiz.x_of_y": "{x} of {y}", "common.all": "All"},
                    {"common": {"cancel": "Cancel", "theme": {"dark": "Dark"}}, "language": {"zh_hk": "HK"}})
        header = self.root / "out/kit/kit_message_keys.h"
        result = run(self.root, "--table", "kit", "--header", str(header))
        self.assertEqual(result.returncode, 0, result.stderr)
        text = header.read_text(encoding="utf-8")
        self.assertIn('inline constexpr QLatin1StringView commonCancel { "common.cancel", 13 };\n'
                      'inline constexpr QLatin1StringView commonThemeDark { "common.theme.dark", 17 };\n'
                      'inline constexpr QLatin1StringView languageZhHk { "language.zh_hk", 14 };\n', text)
        self.assertIn("kitKeys[] {\n    commonCancel,\n    commonThemeDark,\n    languageZhHk,\n};", text)
        self.assertNotIn("common.all", text)

        header = self.root / "out/data/catalog/app_message_keys.h"
        self.assertEqual(run(self.root, "--table", "app", "--header", str(header)).returncode, 0)
        text = header.read_text(encoding="utf-8")
        self.assertIn('pageQuizXOfY { "page.quiz.x_of_y", 16 };\ninline constexpr QLatin1StringView commonAll', text)
        self.assertIn("appKeys[] {\n    pageQuizXOfY,\n    commonAll,\n};", text)

    def test_an_unchanged_header_is_not_rewritten(self):
        # The build relies on it: a text edit must not touch the header every file includes.
        self.tables({"common.all": "All"}, {"common": {"cancel": "Cancel"}})
        header = self.root / "kit_message_keys.h"
        run(self.root, "--table", "kit", "--header", str(header))
        os.utime(header, (1, 1))
        self.tables({"common.all": "Everything"}, {"common": {"cancel": "Stop"}})
        self.assertEqual(run(self.root, "--table", "kit", "--header", str(header)).returncode, 0)
        self.assertEqual(header.stat().st_mtime, 1)
        self.tables({"common.all": "All"}, {"common": {"cancel": "Cancel", "add": "Add"}})
        self.assertEqual(run(self.root, "--table", "kit", "--header", str(header)).returncode, 0)
        self.assertIn("commonAdd", header.read_text(encoding="utf-8"))

    def test_shipped_tables_pass_the_check(self):
        result = run(ROOT, "--check")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_broken_table_fails_naming_the_key(self):
        app = json.loads((ROOT / APP).read_text(encoding="utf-8"))
        kit = json.loads((ROOT / KIT).read_text(encoding="utf-8"))

        def with_app(key, value):
            return lambda a, k: a.__setitem__(key, value)

        cases = [
            ("upper-case key", with_app("common.Shout", "x"), "'common.Shout'"),
            ("empty part", with_app("common..all", "x"), "'common..all'"),
            ("same name as another app key", with_app("common_all", "x"), "commonAll"),
            ("same name as a kit key", with_app("common.cancel", "x"), "commonCancel"),
            ("kit key named like an app key", lambda a, k: k["common"].__setitem__("card_x", "x"), "commonCardX"),
            ("C++ keyword", with_app("delete", "x"), "'delete'"),
            ("name of a key list", with_app("app.keys", "x"), "'app.keys'"),
            ("not a text", with_app("common.all", 3), "'common.all'"),
            ("list in the kit", lambda a, k: k["common"].__setitem__("cancel", ["x"]), "'common.cancel'"),
        ]
        for name, change, needle in cases:
            with self.subTest(name):
                broken_app, broken_kit = json.loads(json.dumps(app)), json.loads(json.dumps(kit))
                change(broken_app, broken_kit)
                self.tables(broken_app, broken_kit)
                result = run(self.root, "--check")
                self.assertEqual(result.returncode, 1, name)
                self.assertIn(needle, result.stderr)

    def test_file_faults(self):
        self.write(KIT, (ROOT / KIT).read_text(encoding="utf-8"))
        self.write(APP, '{"common.all": "All", "common.all": "Again"}')
        result = run(self.root, "--check")
        self.assertEqual(result.returncode, 1)
        self.assertIn("duplicate key 'common.all'", result.stderr)
        self.write(APP, "[]")
        self.assertIn("not an object", run(self.root, "--check").stderr)
        self.write(APP, "{")
        self.assertIn("cannot read", run(self.root, "--check").stderr)


if __name__ == "__main__":
    unittest.main()
