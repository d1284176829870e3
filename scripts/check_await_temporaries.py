#!/usr/bin/env python3
"""Finds objects built from a braced list inside a co_await expression.

GCC 12 destroys an aggregate that is initialised inside a co_await expression twice: an options
struct holding a QString frees the string's buffer a second time, and the heap corruption surfaces
later in whatever frees memory next (a font cache timer, a toast, a model). Such an object must be
named in a statement of its own before the co_await. An empty list (`{}`) builds nothing that can
be freed twice and is allowed; so are lambda bodies, whose own statements are checked one by one.

Usage: check_await_temporaries.py [--root DIR] [FOLDER...]   (folders default to src and tests)
Exit status 0 when nothing is found, 1 otherwise; each finding is one line on stderr:
<file>:<line>: <the statement>.
"""

import argparse
import re
import sys
from pathlib import Path

SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
AWAIT = re.compile(r"\bco_await\b")
LAMBDA_HEAD = re.compile(r"(\]\s*|\)\s*(mutable\s*)?(noexcept\s*)?(->[^{;]*)?)$")


def blank_comments_and_strings(text):
    """The text with comments, string and character literals replaced by spaces (newlines kept)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2 : open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                # A digit separator (1'000), not a character literal.
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def statement_bounds(code, at):
    """Start and end of the statement holding position `at`."""
    start = max(code.rfind(";", 0, at), code.rfind("{", 0, at), code.rfind("}", 0, at)) + 1
    depth = 0
    i = at
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                break
        elif c == ";" and depth == 0:
            break
        i += 1
    return start, i


def matching_brace(code, at):
    depth = 0
    for i in range(at, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(code)


def braced_lists(code, begin, end):
    """Positions of the non-empty braced lists in code[begin:end], lambda bodies left out."""
    found = []
    i = begin
    while i < end:
        if code[i] != "{":
            i += 1
            continue
        close = matching_brace(code, i)
        if LAMBDA_HEAD.search(code[begin:i].rstrip()):
            i = close + 1
            continue
        if code[i + 1 : close].strip():
            found.append(i)
        i = close + 1
    return found


def findings_in(path, text):
    code = blank_comments_and_strings(text)
    seen = set()
    for match in AWAIT.finditer(code):
        start, end = statement_bounds(code, match.start())
        if start in seen:
            continue
        seen.add(start)
        for position in braced_lists(code, match.end(), end):
            line = code.count("\n", 0, position) + 1
            statement = " ".join(text[start:end].split())
            yield f"{path}:{line}: {statement}"
            break


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(Path(__file__).resolve().parents[1]))
    parser.add_argument("folders", nargs="*", default=["src", "tests"])
    args = parser.parse_args(argv)
    root = Path(args.root)
    problems = []
    for folder in args.folders:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                text = path.read_text(encoding="utf-8", errors="replace")
                problems.extend(findings_in(path.relative_to(root).as_posix(), text))
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(
            f"{len(problems)} co_await expression(s) build an object from a braced list; "
            "GCC 12 destroys such an object twice: name it in a statement before the co_await.",
            file=sys.stderr,
        )
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
