#!/usr/bin/env python3
"""Runs scripts/check_await_temporaries.py on small source trees.

Each case is one file of C++; the cases that build an object from a braced list inside a co_await
expression must be reported with their file and line, the others must pass.
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check_await_temporaries.py"

FLAGGED = {
    "designated": (
        "QCoro::Task<void> f(QString text)\n{\n    co_await copy(text, { .html = text });\n}\n",
        3,
    ),
    "typed list over lines": (
        "QCoro::Task<void> f()\n{\n    const auto r = co_await send(url,\n"
        "        Options { .retries = 2, .name = name() });\n}\n",
        4,
    ),
    "returned await": (
        "QCoro::Task<int> f()\n{\n    co_return co_await ask(ctx, Dialog { title });\n}\n",
        3,
    ),
    "inside a lambda body": (
        "void g()\n{\n    run([=]() -> QCoro::Task<void> {\n        co_await show({ .text = t });\n    });\n}\n",
        4,
    ),
}

PASSING = {
    "named first": (
        "QCoro::Task<void> f(QString text)\n{\n    Options options { .html = text };\n"
        "    co_await copy(text, std::move(options));\n}\n"
    ),
    "empty list": "QCoro::Task<void> f()\n{\n    co_await store.setList({});\n    co_await send(u, Body {}, o);\n}\n",
    "lambda argument": (
        "QCoro::Task<void> f()\n{\n    co_await WTask::run([this] { return compute(); });\n"
        "    co_await later([&](int x) mutable { x++; });\n}\n"
    ),
    "braces in comments and strings": (
        "QCoro::Task<void> f()\n{\n    // co_await copy(t, { .html = t });\n"
        '    co_await say("{ .html = t }", R"({"a": 1})");\n}\n'
    ),
    "no co_await": "void f()\n{\n    copy(text, { .html = text });\n}\n",
    "list after the statement": "QCoro::Task<void> f()\n{\n    co_await a();\n    Options o { .x = 1 };\n}\n",
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = Path(root) / "src" / f"{name.replace(' ', '_')}.cpp"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run(
            [sys.executable, str(SCRIPT), "--root", root, "src"], capture_output=True, text=True, check=False
        )
        return done.returncode, done.stderr


class CheckAwaitTemporariesTest(unittest.TestCase):
    def test_braced_lists_inside_an_await_are_reported_at_their_line(self):
        for name, (text, line) in FLAGGED.items():
            with self.subTest(name):
                code, errors = run({name: text})
                self.assertEqual(code, 1, errors)
                self.assertIn(f"src/{name.replace(' ', '_')}.cpp:{line}: ", errors)

    def test_named_empty_lambda_and_commented_lists_pass(self):
        for name, text in PASSING.items():
            with self.subTest(name):
                code, errors = run({name: text})
                self.assertEqual(code, 0, errors)
                self.assertEqual(errors, "")


if __name__ == "__main__":
    unittest.main()
