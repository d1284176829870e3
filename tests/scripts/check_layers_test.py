#!/usr/bin/env python3
"""Runs scripts/check_layers.py on small source trees and archives built from a few lines of C++.

The order in every case is kit, data, shell; src/app is the deliverable on top. Each case breaks
the layer order in one way (or declares one name in two folders, or fills a sealed folder's
function slot) and expects a line naming the file and line, or the library and the
demangled symbol; the matching intact tree passes.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check_layers.py"
ORDER = ["kit", "data", "shell"]
COMPILER = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
BASE_FILES = {
    "src/kit/a.h": "#pragma once\n",
    "src/kit/ui/view.h": "#pragma once\n",
    "src/data/d.h": "#pragma once\n#include \"kit/a.h\"\n",
    "src/shell/b.h": "#pragma once\n",
    "src/app/app_entry.h": "#pragma once\n",
    "src/host/loader.h": "#pragma once\n#include \"kit/a.h\"\n",
}


class Tree:
    def __init__(self, case):
        tmp = tempfile.TemporaryDirectory()
        case.addCleanup(tmp.cleanup)
        self.root = Path(tmp.name)
        self.libraries = []
        for path, text in BASE_FILES.items():
            self.write(path, text)

    def write(self, path, text):
        target = self.root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text, encoding="utf-8")

    def library(self, name, source, deps=()):
        """Compiles `source` as src/<name>/<name>.cpp into libostrel_<name>.a."""
        cpp = self.root / "src" / name / f"{name}.cpp"
        self.write(cpp.relative_to(self.root), source)
        obj = self.root / "build" / f"{name}.o"
        archive = self.root / "build" / f"libostrel_{name}.a"
        obj.parent.mkdir(exist_ok=True)
        subprocess.run([COMPILER, "-std=c++17", "-c", "-I", str(self.root / "src"), str(cpp), "-o", str(obj)],
                       check=True)
        subprocess.run(["ar", "rcs", str(archive), str(obj)], check=True)
        cmake = self.root / "src" / name / "CMakeLists.txt"
        self.libraries += ["--library", name, str(archive), str(cmake), *deps]

    def check(self, *extra):
        return subprocess.run([sys.executable, str(SCRIPT), "--root", str(self.root), "--order", *ORDER,
                               "--deliverables", "app", "host",
                               "--host", "host", "kit", *extra, *self.libraries],
                              capture_output=True, text=True, check=False)


class Includes(unittest.TestCase):
    def assert_fails(self, tree, *needles):
        result = tree.check()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertTrue(any(all(n in line for n in needles) for line in result.stderr.splitlines()),
                        f"no line names {needles}:\n{result.stderr}")

    def test_each_upward_include_fails_naming_file_and_line(self):
        cases = [
            ("quoted", "src/kit/x.h", '#include "shell/b.h"', ["src/kit/x.h:2", "shell comes after kit"]),
            ("angle brackets", "src/data/x.cpp", "#include <shell/b.h>", ["src/data/x.cpp:2", "shell comes after data"]),
            ("relative path", "src/kit/ui/x.h", '#include "../../shell/b.h"', ["src/kit/ui/x.h:2", "shell"]),
            ("generated header", "src/kit/x.cpp", '#include "shell/generated_keys.h"', ["src/kit/x.cpp:2", "shell"]),
            ("spaced directive", "src/kit/x.h", '  #  include "data/d.h"', ["src/kit/x.h:2", "data comes after kit"]),
            ("deliverable", "src/shell/x.cpp", '#include "app/app_entry.h"', ["src/shell/x.cpp:2", "deliverable"]),
            ("host", "src/shell/x.cpp", '#include "host/loader.h"', ["src/shell/x.cpp:2", "deliverable"]),
            ("host including the App", "src/host/main.cpp", '#include "shell/b.h"', ["src/host/main.cpp:2", "src/host loads"]),
            ("host including a low folder", "src/host/x/y.h", "#include <data/d.h>", ["src/host/x/y.h:2", "only its own"]),
            ("host including the entry", "src/host/main.cpp", '#include "../app/app_entry.h"', ["src/host/main.cpp:2"]),
        ]
        for name, path, line, needles in cases:
            with self.subTest(name):
                tree = Tree(self)
                tree.write(path, f"#pragma once\n{line}\n")
                self.assert_fails(tree, *needles)

    def test_includes_down_the_order_and_outside_src_pass(self):
        tree = Tree(self)
        tree.write("src/shell/uses.cpp", '#include "kit/a.h"\n#include "data/d.h"\n#include "b.h"\n#include <QString>\n')
        tree.write("src/kit/ui/x.h", '#include "view.h"\n#include "../a.h"\n// #include "shell/b.h"\n'
                                     '/* an old include:\n#include "shell/b.h"\n*/\n')
        tree.write("src/app/app_entry.cpp", '#include "shell/b.h"\n')
        tree.write("src/host/main.cpp", '#include "host/loader.h"\n#include "loader.h"\n#include "kit/ui/view.h"\n'
                                        "#include <QLibrary>\n")
        tree.write("tests/kit/x_test.cpp", '#include "shell/b.h"\n')
        result = tree.check()
        self.assertEqual(result.returncode, 0, result.stderr)


class Declarations(unittest.TestCase):
    def test_a_class_or_namespace_opened_in_two_folders_fails_naming_both(self):
        cases = [
            ("namespace reopened in a header", "src/kit/ext.h", "namespace Ext {\nint kitPart();\n}\n",
             "src/shell/ext2.h", "namespace Ext {\nint shellPart();\n} // namespace Ext\n", "Ext"),
            ("namespace reopened by a source", "src/data/ext.h", "namespace Ext {\nint dataPart();\n}\n",
             "src/shell/x.cpp", "namespace Ext {\nint shellPart() { return 1; }\n}\n", "Ext"),
            ("class in two folders", "src/kit/w.h", "struct Widget final : Base<int> {\n    int x;\n};\n",
             "src/shell/w.cpp", "class Widget {\n};\n", "Widget"),
            ("nested namespace", "src/kit/n.h", "namespace ui::parts {\nvoid f();\n}\n",
             "src/data/n.h", "namespace ui { namespace parts {\nint g = 1;\n}\n}\n", "ui::parts"),
        ]
        for name, low, low_text, high, high_text, scope in cases:
            with self.subTest(name):
                tree = Tree(self)
                tree.write(low, "#pragma once\n\n" + low_text)
                tree.write(high, "#include <QString>\n\n" + high_text)
                result = tree.check()
                self.assertEqual(result.returncode, 1, result.stderr)
                line = next((l for l in result.stderr.splitlines() if l.startswith(f"{scope} is declared in")), "")
                self.assertIn(f"{low}:3", line, result.stderr)
                self.assertIn(f"{high}:3", line, result.stderr)

    def test_forward_declarations_local_types_and_specializations_pass(self):
        tree = Tree(self)
        tree.write("src/kit/channel.h", "#pragma once\n\nnamespace engine {\nclass Channel {\n};\n}\n"
                                        "namespace Ext {\nint own();\n}\n")
        # Another folder names the type without declaring anything of the namespace's own.
        tree.write("src/shell/uses.h", "#pragma once\n\nnamespace engine {\nclass Channel;\nstruct Call;\n}\n"
                                       "namespace std {\ntemplate <> struct hash<Page> {\n"
                                       "    size_t operator()(const Page&) const { return 0; }\n};\n}\n"
                                       "namespace shell::engine {\nint own();\n}\n")
        tree.write("src/data/rows.cpp", 'namespace {\nstruct Row {\n    QString text = "namespace Ext {";\n};\n}\n'
                                     "// namespace Ext {\n/* class Channel {\n*/\n")
        tree.write("src/shell/rows_too.cpp", "namespace {\nstruct Row {\n};\nvoid f()\n{\n    struct Channel {\n    };\n}\n}\n")
        # Two files of one folder may share a namespace.
        tree.write("src/shell/c.h", "#pragma once\n\nnamespace Mine {\nint a();\n}\n")
        tree.write("src/shell/e.h", "#pragma once\n\nnamespace Mine {\nint b();\n}\n")
        result = tree.check()
        self.assertEqual(result.returncode, 0, result.stderr)


class FileNames(unittest.TestCase):
    def test_a_file_name_in_two_folders_fails_naming_both(self):
        cases = [
            ("header low, source high", {"src/kit/ui/ext.h": "", "src/shell/utils/ext.cpp": ""},
             ["src/kit/ui/ext.h", "src/shell/utils/ext.cpp", "ext"]),
            ("interface and its implementation", {"src/shell/services/acct.h": "", "src/data/acct.h": "",
                                                  "src/data/acct.cpp": ""},
             ["src/shell/services/acct.h", "src/data/acct.", "acct"]),
            ("host and App", {"src/host/view.cpp": ""}, ["src/kit/ui/view.h", "src/host/view.cpp"]),
        ]
        for name, files, needles in cases:
            with self.subTest(name):
                tree = Tree(self)
                for path, text in files.items():
                    tree.write(path, text)
                result = tree.check()
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(any(all(n in line for n in needles) for line in result.stderr.splitlines()),
                                result.stderr)

    def test_a_header_and_its_source_in_one_folder_pass(self):
        tree = Tree(self)
        for path in ["src/kit/ui/ext.h", "src/kit/ext.cpp", "src/shell/ext_sheets.h", "src/shell/ext_sheets.cpp",
                     "src/host/loader.cpp"]:
            tree.write(path, "")
        result = tree.check()
        self.assertEqual(result.returncode, 0, result.stderr)


class FunctionSlots(unittest.TestCase):
    SLOTS = ("#pragma once\n#include <functional>\n\nclass QWidget;\n\nclass Navigation {\npublic:\n"
             "    using Override = std::function<bool(QWidget* page)>;\n"
             "    static void setOverride(Override override);\n"
             "    static void installFactory(\n        std::function<QWidget*()> factory);\n"
             "    static bool popUntil(QWidget* context, std::function<bool()> predicate);\n"
             "    void setOnTap(std::function<void()> onTap);\n};\n\n"
             "void setErrorSink(std::function<void(int)> sink);\n")

    def tree(self):
        tree = Tree(self)
        tree.write("src/kit/navigation.h", self.SLOTS)
        # The kit may fill its own slots.
        tree.write("src/kit/navigation.cpp", '#include "kit/navigation.h"\nvoid reset()\n{\n'
                                             "    Navigation::setOverride({});\n    setErrorSink({});\n}\n")
        return tree

    def test_a_later_folder_filling_a_sealed_folders_slot_fails_naming_the_call(self):
        cases = [
            ("static setter through an alias", "src/shell/root.cpp",
             "void root()\n{\n    Navigation::setOverride([](QWidget*) { return true; });\n}\n",
             ["src/shell/root.cpp:4", "Navigation::setOverride", "src/kit/navigation.h:9"]),
            ("static setter of a std::function", "src/data/start.cpp",
             "void start()\n{\n    Navigation :: installFactory(nullptr);\n}\n",
             ["src/data/start.cpp:4", "Navigation::installFactory", "src/kit/navigation.h:10"]),
            ("free setter", "src/shell/errors.h", "inline void wire() { ::setErrorSink([](int) {}); }\n",
             ["src/shell/errors.h:2", "setErrorSink", "src/kit/navigation.h:16"]),
            ("the deliverable", "src/app/app_entry.cpp", "void entry() { setErrorSink({}); }\n",
             ["src/app/app_entry.cpp:2", "setErrorSink"]),
        ]
        for name, path, text, needles in cases:
            with self.subTest(name):
                tree = self.tree()
                tree.write(path, '#include "kit/navigation.h"\n' + text)
                result = tree.check("--sealed", "kit")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(any(all(n in line for n in needles) for line in result.stderr.splitlines()),
                                f"no line names {needles}:\n{result.stderr}")
                # Without the folder sealed the same tree passes.
                self.assertEqual(tree.check().returncode, 0)

    def test_per_object_callbacks_calls_with_a_context_and_allowed_slots_pass(self):
        tree = self.tree()
        tree.write("src/shell/page.cpp", '#include "kit/navigation.h"\nvoid page(Navigation& nav, QWidget* w)\n{\n'
                                         "    nav.setOnTap([] {});\n    Navigation::popUntil(w, [] { return true; });\n"
                                         '    // Navigation::setOverride(nullptr);\n    const char* t = "setErrorSink(x)";\n'
                                         "    setErrorSink([](int) {});\n}\n")
        result = tree.check("--sealed", "kit", "--allow-slot", "setErrorSink")
        self.assertEqual(result.returncode, 0, result.stderr)


@unittest.skipUnless(COMPILER and shutil.which("ar") and shutil.which("nm"), "needs a C++ compiler and binutils")
class Symbols(unittest.TestCase):
    def assert_fails(self, tree, *needles):
        result = tree.check()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(needles[0], result.stderr.splitlines()[0])
        for needle in needles[1:]:
            self.assertIn(needle, result.stderr)

    def test_libraries_using_only_earlier_ones_pass(self):
        tree = Tree(self)
        # A later folder may specialize an earlier folder's template for its own types.
        tree.write("src/kit/codec.h", "#pragma once\n\ntemplate <typename T>\nstruct Codec {\n    static int id();\n};\n")
        tree.library("kit", "int kitValue() { return 1; }\n")
        tree.library("data", "int kitValue();\nint dataValue() { return kitValue() + 1; }\n", ["ostrel_kit", "Qt6::Core"])
        tree.library("shell", '#include <cstdio>\n#include "kit/codec.h"\nint kitValue(); int dataValue();\n'
                              "struct Page {};\ntemplate <> int Codec<Page>::id() { return 3; }\n"
                              'int shellValue() { std::puts("x"); return kitValue() + dataValue(); }\n',
                     ["ostrel_kit", "ostrel_data"])
        result = tree.check()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_symbol_only_a_later_library_defines_fails(self):
        tree = Tree(self)
        tree.write("src/kit/ui_value.h", "#pragma once\n\nnamespace ui {\nint shellValue(int);\n}\n")
        tree.library("kit", '#include "kit/ui_value.h"\nint kitValue() { return ui::shellValue(2); }\n')
        tree.library("data", "int dataValue() { return 1; }\n")
        tree.library("shell", '#include "kit/ui_value.h"\nint ui::shellValue(int x) { return x; }\n')
        self.assert_fails(tree, "libostrel_kit.a: uses 1 symbol(s) that only libostrel_shell.a defines",
                          "ui::shellValue(int)")

    def test_members_of_an_earlier_folders_class_defined_later_fail(self):
        tree = Tree(self)
        tree.write("src/kit/split.h", "#pragma once\n\nstruct Split {\n    static int own();\n"
                                      "    static int borrowed();\n};\n")
        tree.library("kit", '#include "kit/split.h"\nint Split::own() { return 1; }\n')
        tree.library("data", "int dataValue() { return 1; }\n")
        tree.library("shell", '#include "kit/split.h"\nint Split::borrowed() { return Split::own(); }\n',
                     ["ostrel_kit"])
        self.assert_fails(tree, "libostrel_shell.a: defines 1 member(s) of Split", "src/kit/split.h:3",
                          "Split::borrowed()")
        self.assertNotIn("Split::own()", tree.check().stderr)

    def test_a_global_function_an_earlier_folder_declares_and_only_a_later_one_defines_fails(self):
        tree = Tree(self)
        tree.write("src/kit/free.h", "#pragma once\n#define DECLARE_THING(x)\nint own(int x);\nDECLARE_THING(Foo)\nint borrowed(int x);\n"
                                     "namespace {\nint hidden();\n}\n")
        tree.write("src/shell/mine.h", "#pragma once\n\nint mine();\n")
        tree.library("kit", '#include "kit/free.h"\nint own(int x) { return x; }\n')
        tree.library("data", "int dataValue() { return 1; }\n")
        tree.library("shell", '#include "kit/free.h"\n#include "shell/mine.h"\n'
                              "int borrowed(int x) { return own(x); }\nint mine() { return 2; }\n", ["ostrel_kit"])
        self.assert_fails(tree, "libostrel_shell.a: defines the global function borrowed", "src/kit/free.h:5",
                          "borrowed(int)")
        result = tree.check()
        self.assertEqual(len([line for line in result.stderr.splitlines() if not line.startswith(" ")]), 2,
                         result.stderr)

    def test_deps_that_differ_from_the_uses_fail(self):
        tree = Tree(self)
        tree.library("kit", "int kitValue() { return 1; }\n")
        tree.library("data", "int dataValue() { return 1; }\n", ["ostrel_shell"])
        tree.library("shell", "int kitValue();\nint shellValue() { return kitValue(); }\n", ["ostrel_data"])
        tree.write("src/kit/x.h", '#include "shell/b.h"\n')
        result = tree.check()
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.splitlines()
        # An include problem does not hide the symbol problems.
        for needles in [("src/kit/x.h:1", "shell comes after kit"),
                        ("src/data/CMakeLists.txt", "ostrel_shell", "does not come before data"),
                        ("src/shell/CMakeLists.txt", "ostrel_data", "uses none of its symbols"),
                        ("src/shell/CMakeLists.txt", "does not list ostrel_kit")]:
            with self.subTest(needles):
                self.assertTrue(any(all(n in line for n in needles) for line in lines), result.stderr)
        self.assertIn("kitValue()", result.stderr)


if __name__ == "__main__":
    unittest.main()
