#!/usr/bin/env python3
"""Checks the translation files of every supported locale against the English ones.

Both file sets are checked: the application's flat tables (assets/translations) and the
kit's nested tables (src/kit/assets/translations). A locale fails when its file is missing
or not a JSON object, when a key is missing, unknown, duplicated or out of English order,
when a value is empty or not a text (or a group where English has a text, and the reverse),
or when its {placeholders}, counted "{name, plural, ...}" arguments or "@:" links differ from
the English text's.

Values identical to English are listed without failing, so untranslated texts can be seen.

Usage: check_translations.py [--root DIR] [--locales fr,de] [--quiet]
Exit status 0 when every checked locale passes, 1 otherwise.
"""

import argparse
import collections
import json
import re
import sys
from pathlib import Path

# File keys of the supported interface locales, in the order the app lists them.
SUPPORTED = [
    "ja", "ko", "fr", "es", "de", "pt", "tr", "it", "nl", "ru",
    "zh", "zh-HK", "zh-Hant", "id", "pl", "el", "uk", "ro", "sv",
]

FILE_SETS = [
    ("app", Path("assets/translations")),
    ("kit", Path("src/kit/assets/translations")),
]

PLACEHOLDER = re.compile(r"\{([A-Za-z0-9_]+)\}")
# An ICU plural argument: "{count, plural, one {# page} other {# pages}}".
PLURAL = re.compile(r"\{\s*([A-Za-z0-9_]+)\s*,\s*plural\s*,")
# "@:key", "@.upper:key", "@:(key)": the link forms the translation service expands.
LINK = re.compile(r"@(?:\.([A-Za-z]+))?:(?:\(([^)]+)\)|([A-Za-z0-9_.\-]+))")


class DuplicateKey(Exception):
    pass


def load_object(path):
    """The file's top-level object with its key order; raises on broken JSON or duplicate keys."""

    def pairs_hook(pairs):
        seen = set()
        for key, _ in pairs:
            if key in seen:
                raise DuplicateKey(key)
            seen.add(key)
        return collections.OrderedDict(pairs)

    with open(path, encoding="utf-8") as handle:
        return json.load(handle, object_pairs_hook=pairs_hook)


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text) + [name + ":plural" for name in PLURAL.findall(text)])


def links(text):
    return sorted(f"{m.group(1) or ''}:{m.group(2) or m.group(3)}" for m in LINK.finditer(text))


def compare(english, table, prefix, errors, identical):
    """Compares one object level of a locale's table with the English one."""
    english_keys = list(english.keys())
    table_keys = list(table.keys())
    for key in english_keys:
        if key not in table:
            errors.append((prefix + key, "missing key"))
    for key in table_keys:
        if key not in english:
            errors.append((prefix + key, "unknown key"))
    common = [k for k in table_keys if k in english]
    expected_order = [k for k in english_keys if k in table]
    if common != expected_order:
        first = next(a for a, b in zip(common, expected_order) if a != b)
        errors.append((prefix + first, "key out of English order"))

    for key in english_keys:
        if key not in table:
            continue
        source, value = english[key], table[key]
        name = prefix + key
        if isinstance(source, dict):
            if isinstance(value, dict):
                compare(source, value, name + ".", errors, identical)
            else:
                errors.append((name, "not a group of texts"))
            continue
        if not isinstance(value, str):
            errors.append((name, "value is not a text"))
            continue
        if not value.strip():
            errors.append((name, "empty value"))
            continue
        if placeholders(value) != placeholders(source):
            errors.append((name, "placeholders {} differ from English {}".format(
                placeholders(value), placeholders(source))))
        if links(value) != links(source):
            errors.append((name, "links {} differ from English {}".format(links(value), links(source))))
        if value == source:
            identical.append(name)


def check_locale(root, locale, english_tables):
    """Errors and identical texts of one locale across both file sets."""
    errors, identical = [], []
    for set_name, folder in FILE_SETS:
        path = root / folder / f"{locale}.json"
        shown = (folder / f"{locale}.json").as_posix()
        if not path.is_file():
            errors.append((shown, "file missing"))
            continue
        try:
            table = load_object(path)
        except DuplicateKey as error:
            errors.append((f"{shown}: {error}", "duplicate key"))
            continue
        except (OSError, UnicodeDecodeError, json.JSONDecodeError) as error:
            errors.append((shown, f"not valid JSON ({error})"))
            continue
        if not isinstance(table, dict):
            errors.append((shown, "top level is not an object"))
            continue
        set_errors, set_identical = [], []
        compare(english_tables[set_name], table, "", set_errors, set_identical)
        errors += [(f"{set_name} {key}", problem) for key, problem in set_errors]
        identical += [f"{set_name} {key}" for key in set_identical]
    return errors, identical


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent,
                        help="repository root (default: this script's repository)")
    parser.add_argument("--locales", help="comma-separated file keys to check (default: all supported)")
    parser.add_argument("--quiet", action="store_true", help="do not list texts identical to English")
    args = parser.parse_args(argv)

    locales = SUPPORTED
    if args.locales:
        locales = [name.strip() for name in args.locales.split(",") if name.strip()]
        unknown = [name for name in locales if name not in SUPPORTED]
        if unknown:
            parser.error("not a supported locale: " + ", ".join(unknown))

    english_tables = {}
    for set_name, folder in FILE_SETS:
        path = args.root / folder / "en.json"
        try:
            english_tables[set_name] = load_object(path)
        except (OSError, ValueError, DuplicateKey) as error:
            print(f"en: {path}: cannot read the English table ({error})", file=sys.stderr)
            return 1

    failed = 0
    for locale in locales:
        errors, identical = check_locale(args.root, locale, english_tables)
        for key, problem in errors:
            print(f"{locale}: {key}: {problem}", file=sys.stderr)
        if errors:
            failed += 1
        if identical and not args.quiet:
            print(f"{locale}: {len(identical)} identical to English: " + ", ".join(identical))

    checked = len(locales)
    if failed:
        print(f"{failed} of {checked} locales failed", file=sys.stderr)
        return 1
    print(f"{checked} locales passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
