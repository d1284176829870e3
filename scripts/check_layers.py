#!/usr/bin/env python3
"""Checks that every folder of src/ uses only itself and the folders before it in the layer order.

The folders of src/ form a fixed order (engine, platform, kit, ...); each is one static library
`ostrel_<folder>`. The check fails on:
- includes: a file in src/<folder> including a header of a later folder, or of a deliverable
  (src/app, src/host), which sit on top of every folder; a file of a host (src/host, which loads
  the App at run time and never links it) including any header of src/ but its own and those of
  the libraries it shares with the App (src/engine);
- symbols: a library using a symbol that only a later library defines;
- declarations: a library defining a member of a class or namespace, or a function of the global
  namespace, that only the headers of earlier folders declare (the earlier folder then declares
  what it cannot link by itself);
- names: a class or namespace opened with a body in two folders (forward declarations and
  specializations aside): whatever a later folder adds to an earlier folder's namespace would pass
  for the earlier folder's own;
- file names: one name (without its suffix) for files of two folders, as a header in one folder
  and its source in another;
- function slots: a later folder calling a setter of a sealed folder (--sealed: the kit's folders)
  that is a static member or a free function named set..., install... or register... and takes a
  std::function (or a header's alias of one): the sealed folder would then run whatever a later
  folder hands it through a process-wide table of functions, which the other checks cannot see
  (the later folder's code is a lambda of its own). --allow-slot names a slot that may still be
  filled from above;
- DEPS: a library listing a later project library, listing one it uses no symbol of, or using
  symbols of an earlier one it does not list.
Symbols no project library defines (Qt, the C++ runtime, the system) are not checked.

Usage: check_layers.py --order engine platform ... [--deliverables app host] [--host host engine]
                      [--sealed kit ui_kit] [--allow-slot NAME...] [--root DIR] [--nm NM]
                      [--library NAME ARCHIVE CMAKELISTS [LINKED...]]...
The order lists the folders of src/; each --library gives one folder's archive, its CMakeLists.txt
and the targets it links (its DEPS). Without --library only includes and names are checked.
Exit status 0 when nothing is wrong, 1 otherwise; each problem starts a line on stderr (the symbols
it is about follow, indented).
"""

import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CLOSING = {"<": ">", '"': '"'}
# A class, struct, union or namespace body opened at column 0: a namespace-scope declaration in
# this code's layout (nested types are indented). Forward declarations end in ';' and do not match.
SCOPE = re.compile(r"^(?:class|struct|union|namespace)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)\b[^;{()]*\{", re.M)
# nm's posix format: "name type [value size]"; archive members are "lib.a[member.o]:".
UNDEFINED_TYPES = {"U", "w", "v"}
STRONG_TYPES = {"T", "D", "B", "R"}
# Symbols listed per library pair before the rest are only counted.
SHOWN_SYMBOLS = 12


def relative(path, root):
    try:
        return str(Path(path).resolve().relative_to(root))
    except ValueError:
        return str(path)


def source_files(folder):
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames.sort()
        for name in sorted(filenames):
            if Path(name).suffix in SOURCE_SUFFIXES:
                yield Path(dirpath) / name


def include_lines(path):
    """(line number, bracket, included path) of each #include outside block comments."""
    in_comment = False
    with open(path, encoding="utf-8", errors="replace") as handle:
        for number, line in enumerate(handle, 1):
            if in_comment:
                end = line.find("*/")
                if end < 0:
                    continue
                line = line[end + 2:]
                in_comment = False
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(2)
                continue
            # Only a comment opening its line counts: "/*" also occurs inside strings ("assets/*").
            if line.lstrip().startswith("/*") and "*/" not in line:
                in_comment = True


def included_folder(src, including, bracket, name, folders):
    """The folder of src/ an include names, or None for a header outside src/ (Qt, system)."""
    candidates = [src / name]
    if bracket == '"':
        candidates.insert(0, including.parent / name)
    for candidate in candidates:
        if candidate.is_file():
            try:
                parts = Path(os.path.normpath(candidate)).relative_to(src).parts
            except ValueError:
                return None
            return parts[0] if len(parts) > 1 and parts[0] in folders else None
    # Not in the tree (a generated header): its first path component names the folder.
    first = Path(name).parts[0] if Path(name).parts else ""
    return first if first in folders else None


def check_includes(root, order, deliverables, hosts, problems):
    src = root / "src"
    rank = {name: index for index, name in enumerate(order)}
    folders = set(order) | set(deliverables) | set(hosts)
    count = 0
    for layer in order:
        for path in source_files(src / layer):
            count += 1
            for number, bracket, name in include_lines(path):
                target = included_folder(src, path, bracket, name, folders)
                if target is None or target == layer:
                    continue
                where = f"{relative(path, root)}:{number}: includes {bracket}{name}{CLOSING[bracket]}"
                if target in deliverables:
                    problems.append(f"{where}: src/{target} is a deliverable, on top of every folder")
                elif rank[target] > rank[layer]:
                    problems.append(f"{where}: {target} comes after {layer} in the layer order")
    # A host loads the App at run time and never links it: it shares only the libraries it links.
    for host, shared in hosts.items():
        for path in source_files(src / host):
            count += 1
            for number, bracket, name in include_lines(path):
                target = included_folder(src, path, bracket, name, folders)
                if target is None or target == host or target in shared:
                    continue
                problems.append(f"{relative(path, root)}:{number}: includes {bracket}{name}{CLOSING[bracket]}: "
                                f"src/{host} loads the App at run time and includes only its own headers"
                                + (f" and those of {', '.join(shared)}" if shared else ""))
    return count


# Comments, string and character literals, and preprocessor lines: blanked before scopes are read.
NOISE = re.compile(r'R"([^(\s]{0,16})\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*'
                   r"|/\*(?:.|\n)*?\*/|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)
NAMESPACE_HEAD = re.compile(r"(?:^|[\s)])(?:inline\s+)?namespace\s*((?:[A-Za-z_]\w*)?(?:\s*::\s*(?:inline\s+)?[A-Za-z_]\w*)*)"
                            r"\s*(?:\[\[[^\]]*\]\]\s*)?$")
CLASS_HEAD = re.compile(r"(?:^|[\s)>])(?<!enum )(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\([^)]*\)\s*)?"
                        r"([A-Za-z_]\w*)\s*(<)?[^()]*$")
EXTERN_HEAD = re.compile(r'(?:^|\s)extern\s*""\s*$')
# What a namespace may hold without declaring anything of its own: forward declarations of types
# (of another folder's types, for a header that names them) and explicit specializations.
FORWARD = re.compile(r"^(?:template\s*<[^;]*>\s*)?(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?[\w:]+\s*$"
                     r"|^enum\s+(?:class\s+|struct\s+)?\w+\s*(?::[^;]+)?$|^template\s*<\s*>")
CALLED = re.compile(r"([A-Za-z_]\w*)\s*$")


def code_text(text):
    """The text with comments, literals and preprocessor lines blanked; line breaks stay in place."""
    return NOISE.sub(lambda m: '""' + "\n" * m.group(0).count("\n") if m.group(0)[:1] in "R\"'"
                     else "\n" * m.group(0).count("\n"), text)


def depth_zero_calls(statement):
    """(name, offset) of each name followed by a parenthesis outside any parentheses: the declared
    function is among them."""
    names, depth, last = [], 0, 0
    for i, char in enumerate(statement):
        if char == "(":
            if depth == 0:
                match = CALLED.search(statement[last:i])
                if match:
                    names.append((match.group(1), last + match.start(1)))
            depth += 1
        elif char == ")":
            depth = max(0, depth - 1)
            last = i + 1
    return names


def scan_scopes(text):
    """What one file declares at namespace scope, outside anonymous namespaces:
    ([(qualified name, line)] of the classes and namespaces it opens with a body of their own,
     [(function name, line)] of the functions it declares in the global namespace)."""
    text = code_text(text)
    opened, functions = [], []
    stack = []  # [kind, qualified name, line, holds something of its own]
    start = 0

    def line_of(index):
        return text.count("\n", 0, index) + 1

    def at_namespace_scope():
        return all(entry[0] in ("namespace", "extern") for entry in stack)

    def mark_own():
        for entry in reversed(stack):
            if entry[0] == "namespace":
                entry[3] = True
                return
            if entry[0] != "extern":
                return

    def prefix():
        return "::".join(entry[1] for entry in stack if entry[0] == "namespace")

    def first_line(index):
        return line_of(index + len(text[index:]) - len(text[index:].lstrip()))

    for match in re.finditer(r"[{};]", text):
        char, position = match.group(0), match.start()
        head = " ".join(text[start:position].split())
        if char == "{":
            kind, name, own = "other", "", True
            namespace = NAMESPACE_HEAD.search(head)
            klass = CLASS_HEAD.search(head)
            if namespace and not namespace.group(1):
                kind = "anonymous"
            elif namespace:
                kind, name, own = "namespace", re.sub(r"\s|inline", "", namespace.group(1)), False
            elif EXTERN_HEAD.search(head):
                kind, own = "extern", False
            elif klass:
                kind, name = "class", klass.group(1)
                if klass.group(2) or re.search(r"template\s*<\s*>", head):
                    name, own = "", False
            scoped = at_namespace_scope()
            if own and scoped:
                mark_own()
            if scoped and not any(entry[0] == "namespace" for entry in stack) and kind == "other":
                functions.extend((n, line_of(start + at)) for n, at in depth_zero_calls(text[start:position]))
            qualified = "::".join(filter(None, [prefix(), name])) if name else ""
            stack.append([kind, qualified if kind == "namespace" else name, first_line(start), False])
            if kind == "class" and name and scoped:
                opened.append((qualified, first_line(start)))
        elif char == ";":
            if head and at_namespace_scope():
                if not FORWARD.search(head):
                    mark_own()
                if not any(entry[0] == "namespace" for entry in stack):
                    functions.extend((n, line_of(start + at)) for n, at in depth_zero_calls(text[start:position]))
        elif stack:
            kind, name, line, own = stack.pop()
            if kind == "namespace" and own and at_namespace_scope():
                opened.append((name, line))
        start = position + 1
    return opened, functions


def declarations(root, folders):
    """For the folders given: (each class or namespace opened with a body of its own -> {folder:
    'file:line'}, each function declared in the global namespace by a header -> {folder: 'file:line'})."""
    scopes = collections.defaultdict(dict)
    functions = collections.defaultdict(dict)
    for layer in folders:
        # Headers first: a name is shown where a reader looks for it.
        for path in sorted(source_files(root / "src" / layer), key=lambda p: p.suffix not in {".h", ".hpp"}):
            opened, declared = scan_scopes(path.read_text(encoding="utf-8", errors="replace"))
            for name, line in opened:
                scopes[name].setdefault(layer, f"{relative(path, root)}:{line}")
            if path.suffix in {".h", ".hpp"}:
                for name, line in declared:
                    functions[name].setdefault(layer, f"{relative(path, root)}:{line}")
    return scopes, functions


def check_file_names(root, folders, problems):
    """A file's name without its suffix belongs to one folder of src/: a header and its source live
    in one library, and two folders' files with one name are two things a reader takes for one."""
    homes = collections.defaultdict(dict)
    for folder in folders:
        for path in source_files(root / "src" / folder):
            homes[path.stem].setdefault(folder, relative(path, root))
    for stem, places in sorted(homes.items()):
        if len(places) > 1:
            problems.append(f"{', '.join(places.values())}: the name {stem} is used in {len(places)} folders: "
                            f"name each after what it holds")


SLOT_NAME = r"(?:set|install|register)[A-Z]\w*"
FUNCTION_ALIAS = re.compile(r"\busing\s+([A-Za-z_]\w*)\s*=\s*std::function\s*<")
# A declaration statement of a function: its start (after the previous statement), its specifiers
# and return type, its name and its parameters.
FUNCTION_DECLARATION = re.compile(r"(?:^|(?<=[;{}]))([ \t]*)((?:[\w:<>,*&]+[ \t\n]+)+)(" + SLOT_NAME
                                  + r")\s*\(([^;{}]*?)\)\s*(?:noexcept\s*)?[;{]", re.M)
CLASS_OPENING = re.compile(r"^(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)\b[^;{()]*\{", re.M)


def function_slots(root, sealed):
    """Each setter of the sealed folders' headers that fills a process-wide slot -> (folder,
    'file:line', its class or None). A setter of an object (a member that is not static) is the
    object's own business and is not one."""
    slots = {}
    for folder in sealed:
        for path in sorted(source_files(root / "src" / folder)):
            if path.suffix not in {".h", ".hpp"}:
                continue
            text = code_text(path.read_text(encoding="utf-8", errors="replace"))
            aliases = set(FUNCTION_ALIAS.findall(text))
            takes_function = re.compile(r"std::function\s*<" + "".join(rf"|\b{a}\b" for a in sorted(aliases)))
            for match in FUNCTION_DECLARATION.finditer(text):
                indent, head, name, params = match.groups()
                words = head.split()
                if not takes_function.search(params) or "friend" in words or "using" in words:
                    continue
                if "static" in words:
                    classes = [c.group(1) for c in CLASS_OPENING.finditer(text, 0, match.start(3))]
                    owner = classes[-1] if classes else None
                elif not indent:
                    owner = None  # a free function: this code's layout does not indent namespace bodies
                else:
                    continue
                qualified = f"{owner}::{name}" if owner else name
                line = text.count("\n", 0, match.start(3)) + 1
                slots.setdefault(qualified, (folder, f"{relative(path, root)}:{line}", owner))
    return slots


def check_function_slots(root, order, deliverables, sealed, allowed, problems):
    rank = {name: index for index, name in enumerate(order)}
    slots = {name: slot for name, slot in function_slots(root, sealed).items()
             if name not in allowed and name.split("::")[-1] not in allowed}
    if not slots:
        return
    calls = []
    for name, (folder, place, owner) in slots.items():
        bare = name.split("::")[-1]
        # A static member is called through its class; a free function by its name, maybe qualified.
        pattern = rf"\b{owner}\s*::\s*{bare}\s*\(" if owner else rf"(?<![\w.>])(?:\w+\s*::\s*)*{bare}\s*\("
        calls.append((re.compile(pattern), name, folder, place))
    later = [layer for layer in order if any(rank[layer] > rank[folder] for folder in sealed)] + list(deliverables)
    for layer in dict.fromkeys(later):
        for path in source_files(root / "src" / layer):
            text = None
            for pattern, name, folder, place in calls:
                if layer in rank and rank[layer] <= rank[folder]:
                    continue
                text = text if text is not None else code_text(path.read_text(encoding="utf-8", errors="replace"))
                for match in pattern.finditer(text):
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{relative(path, root)}:{line}: fills {name}, a function slot of {folder} "
                                    f"({place}), from {layer}: a lower folder does not run what a later one hands "
                                    f"it through a global setter; let the later folder derive from a type of "
                                    f"{folder}, or connect to its signal")


def check_declarations(scopes, problems):
    for name, homes in sorted(scopes.items()):
        if len(homes) > 1:
            places = ", ".join(f"{place} ({folder})" for folder, place in homes.items())
            problems.append(f"{name} is declared in {len(homes)} folders: {places}: a folder opens only its own "
                            f"classes and namespaces; give the later folder's one a name of its own")


def declaring_folders(root, order):
    """Each name of a namespace-scope class or namespace -> {folder: 'file:line'} of its headers."""
    found = collections.defaultdict(dict)
    for layer in order:
        for path in source_files(root / "src" / layer):
            if path.suffix not in {".h", ".hpp"}:
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in SCOPE.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                found[match.group(1)].setdefault(layer, f"{relative(path, root)}:{line}")
    return found


def leading_names(symbol):
    """The source names a mangled symbol starts with, outermost first: _ZN5notes4Card4drawEv ->
    [notes, Card, draw]; vtables and typeinfo name their type. None for a template's specialization
    or instantiation (a later folder may specialize an earlier template for its own types)."""
    if not symbol.startswith("_Z"):
        return []
    i = 2
    if symbol[i:i + 2] in ("TV", "TI", "TS", "TT"):
        i += 2
    nested = symbol[i:i + 1] == "N"
    if nested:
        i += 1
        while i < len(symbol) and symbol[i] in "KVrRO":
            i += 1
    names = []
    while i < len(symbol) and symbol[i].isdigit():
        j = i
        while j < len(symbol) and symbol[j].isdigit():
            j += 1
        length = int(symbol[i:j])
        names.append(symbol[j:j + length])
        i = j + length
        if symbol[i:i + 1] == "I":
            return None
        if not nested:
            break
    return names


def read_symbols(nm, archive):
    """(defined, strong, undefined) global symbol sets of one archive."""
    result = subprocess.run([nm, "-g", "-p", "--format=posix", str(archive)], capture_output=True, text=True,
                            check=False)
    if result.returncode != 0:
        raise RuntimeError(f"{nm} failed on {archive}: {result.stderr.strip()}")
    defined, strong, undefined = set(), set(), set()
    for line in result.stdout.splitlines():
        fields = line.split()
        if len(fields) < 2 or len(fields[1]) != 1 or line.endswith(":"):
            continue
        name, kind = fields[0], fields[1]
        if kind in UNDEFINED_TYPES:
            if kind == "U":
                undefined.add(name)
        else:
            defined.add(name)
            if kind in STRONG_TYPES:
                strong.add(name)
    return defined, strong, undefined - defined


def demangle(symbols):
    symbols = list(symbols)
    filt = shutil.which("c++filt")
    if not filt or not symbols:
        return dict(zip(symbols, symbols))
    result = subprocess.run([filt], input="\n".join(symbols), capture_output=True, text=True, check=False)
    lines = result.stdout.splitlines()
    if result.returncode != 0 or len(lines) != len(symbols):
        return dict(zip(symbols, symbols))
    return dict(zip(symbols, lines))


def global_function(symbol):
    """The name of a function of the global namespace a mangled symbol defines: _Z8kitValuev ->
    kitValue; None for a member, a namespace's function or a template's instantiation."""
    match = re.match(r"_Z(\d+)", symbol)
    if not match:
        return None
    end = match.end() + int(match.group(1))
    return None if symbol[end:end + 1] == "I" else symbol[match.end():end]


def check_libraries(root, order, nm, libraries, functions, problems):
    rank = {name: index for index, name in enumerate(order)}
    libraries = sorted(libraries, key=lambda lib: rank[lib["name"]])
    if not libraries:
        return 0
    missing = [lib["archive"] for lib in libraries if not Path(lib["archive"]).is_file()]
    if missing:
        problems.extend(f"{archive}: missing: build the libraries first" for archive in missing)
        return 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, len(libraries))) as pool:
        tables = dict(zip((lib["name"] for lib in libraries),
                          pool.map(lambda lib: read_symbols(nm, lib["archive"]), libraries)))
    archive = {lib["name"]: Path(lib["archive"]).name for lib in libraries}
    # Findings keyed by what they are about; their symbols are demangled together at the end.
    later_uses = collections.defaultdict(set)  # (user, definer) -> symbols
    missing_deps = collections.defaultdict(set)  # (user, provider) -> symbols
    foreign_members = collections.defaultdict(set)  # (definer, scope name) -> symbols
    foreign_functions = collections.defaultdict(set)  # (definer, function name) -> symbols
    declared = declaring_folders(root, order)
    for lib in libraries:
        name = lib["name"]
        cmake = relative(lib["cmake"], root)
        listed = [dep[len("ostrel_"):] for dep in lib.get("deps", [])
                  if dep.startswith("ostrel_") and dep[len("ostrel_"):] in rank]
        for dep in listed:
            if rank[dep] >= rank[name]:
                problems.append(f"{cmake}: ostrel_{name} lists ostrel_{dep} in DEPS, which does not come "
                                f"before {name} in the layer order")
        used = set()
        _, _, undefined = tables[name]
        for symbol in undefined:
            providers = [other for other in tables if other != name and symbol in tables[other][0]]
            if not providers:
                continue
            earlier = [other for other in providers if rank[other] < rank[name]]
            if not earlier:
                later_uses[(name, min(providers, key=rank.get))].add(symbol)
                continue
            used.update(earlier)
            if not set(earlier) & set(listed):
                # The strong definition where there is one: weak copies come from shared headers.
                strong = [other for other in earlier if symbol in tables[other][1]]
                missing_deps[(name, (strong or earlier)[0])].add(symbol)
        for dep in listed:
            if rank[dep] < rank[name] and dep not in used:
                problems.append(f"{cmake}: ostrel_{name} lists ostrel_{dep} in DEPS but uses none of its symbols")
        for symbol in tables[name][1]:
            for scope in leading_names(symbol) or []:
                if scope in declared:
                    if all(rank[folder] < rank[name] for folder in declared[scope]):
                        foreign_members[(name, scope)].add(symbol)
                    break
            function = global_function(symbol)
            if function in functions and all(rank[folder] < rank[name] for folder in functions[function]):
                foreign_functions[(name, function)].add(symbol)
    names = demangle(set().union(*later_uses.values(), *missing_deps.values(), *foreign_members.values(),
                                 *foreign_functions.values()))

    def listing(symbols):
        shown = sorted(names[s] for s in symbols)
        more = len(shown) - SHOWN_SYMBOLS
        lines = [f"    {s}" for s in shown[:SHOWN_SYMBOLS]]
        return "\n" + "\n".join(lines + ([f"    ... and {more} more"] if more > 0 else []))

    for (user, definer), symbols in sorted(later_uses.items()):
        problems.append(f"{archive[user]}: uses {len(symbols)} symbol(s) that only {archive[definer]} defines, "
                        f"and {definer} comes after {user} in the layer order:{listing(symbols)}")
    for (user, provider), symbols in sorted(missing_deps.items()):
        cmake = relative(next(lib["cmake"] for lib in libraries if lib["name"] == user), root)
        problems.append(f"{cmake}: ostrel_{user} uses {len(symbols)} symbol(s) of {archive[provider]} "
                        f"but does not list ostrel_{provider} in DEPS:{listing(symbols)}")
    for (definer, scope), symbols in sorted(foreign_members.items()):
        homes = declared[scope]
        problems.append(f"{archive[definer]}: defines {len(symbols)} member(s) of {scope}, which only "
                        f"{', '.join(homes)} declare(s) ({', '.join(homes.values())}), before {definer} in the "
                        f"layer order: move the declaration to {definer} or the definitions to "
                        f"{' or '.join(homes)}:{listing(symbols)}")
    for (definer, function), symbols in sorted(foreign_functions.items()):
        homes = functions[function]
        problems.append(f"{archive[definer]}: defines the global function {function}, which only the headers of "
                        f"{', '.join(homes)} declare ({', '.join(homes.values())}), before {definer} in the layer "
                        f"order: move the declaration to {definer} or the definition to "
                        f"{' or '.join(homes)}:{listing(symbols)}")
    return len(libraries)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parents[1])
    parser.add_argument("--order", nargs="+", required=True)
    parser.add_argument("--deliverables", nargs="*", default=[])
    parser.add_argument("--host", nargs="+", action="append", default=[], metavar="FOLDER SHARED",
                        help="a deliverable folder that loads the App at run time, and the folders it may include")
    parser.add_argument("--sealed", nargs="*", default=[],
                        help="folders whose function slots no later folder may fill")
    parser.add_argument("--allow-slot", nargs="*", default=[], metavar="NAME",
                        help="a function slot of a sealed folder that a later folder may still fill")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--library", nargs="+", action="append", default=[],
                        metavar="NAME ARCHIVE CMAKELISTS LINKED")
    args = parser.parse_args()
    root = args.root.resolve()
    problems = []
    unknown = [lib[0] for lib in args.library if lib[0] not in args.order or len(lib) < 3]
    if unknown:
        parser.error(f"--library needs a folder of the order, an archive and a CMakeLists.txt: {unknown}")
    libraries = [{"name": lib[0], "archive": lib[1], "cmake": lib[2], "deps": lib[3:]} for lib in args.library]
    hosts = {host[0]: host[1:] for host in args.host}
    files = check_includes(root, args.order, args.deliverables, hosts, problems)
    scopes, functions = declarations(root, args.order)
    check_declarations(scopes, problems)
    check_file_names(root, list(dict.fromkeys([*args.order, *args.deliverables, *hosts])), problems)
    unknown = [folder for folder in args.sealed if folder not in args.order]
    if unknown:
        parser.error(f"--sealed takes folders of the order: {unknown}")
    check_function_slots(root, args.order, args.deliverables, args.sealed, set(args.allow_slot), problems)
    checked = check_libraries(root, args.order, args.nm, libraries, functions, problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"layer check: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"layer check passed: {files} files, {checked} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
