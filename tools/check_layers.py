#!/usr/bin/env python3
"""Checks that the folders of src/ form layers, as cmake/layers.txt lists them: each file
includes only its own folder and the folders below it. The build keeps most of this itself
(a library per layer, compiled against an include root that holds only its own and lower
folders); this check covers what an include root cannot hide.

It reads every file under src/, whatever its suffix, for the headers it names in quotes or
angle brackets; below src/ui/ no file names ImGui or GLFW in its text (a macro, a template or an
inline function there compiles into the window's objects only). Given build folders (Ninja
builds), it also reads what the compiler itself recorded that each object of src/ included, and
the objects' symbols (through the build's nm, readelf or objdump): no object refers to a symbol
only a folder not below its own defines, so a declaration written by hand cannot climb the
layers either; no name is defined in two folders, weak or not (the program would run one
folder's definition for the other's), but for the link-once copies of one inline function or
template; and below src/ui/ no object includes an ImGui or GLFW header or names an ImGui or GLFW
symbol. With --graph, prints which folder includes which; --root checks another tree.

Usage: check_layers.py [--graph] [--root TREE] [BUILD_FOLDER ...]"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys


def read_layers():
    """The layers of cmake/layers.txt, lowest first (a line of peers is one layer), then the
    files of src/ itself."""
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cmake", "layers.txt")
    with open(path, encoding="utf-8") as f:
        lines = [line.split() for line in f if line.strip() and not line.startswith("#")]
    return lines + [["(top)"]]  # main, entry, command_line, diagnose


LAYERS = read_layers()
WINDOW = "ui"  # the one layer that uses ImGui and GLFW
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
# A directive line (after continuations are joined and comments taken out): "#" or its
# digraph, then include, include_next or import.
DIRECTIVE = re.compile(r'^\s*(?:#|%:)\s*(include|include_next|import)\b\s*(.*)$')
QUOTED = re.compile(r'^"([^"]+)"')
ANGLED = re.compile(r'^<([^>]+)>')
# The headers and symbols of ImGui (its backends included) and GLFW.
WINDOW_HEADER = re.compile(r'(^|/)(imgui[^/]*\.h|imconfig\.h|imstb_[^/]*\.h|GLFW/[^/]+)$')
WINDOW_SYMBOL = re.compile(r'^(?:Im[A-Z]|GImGui\b|glfw[A-Z])')
# The same names in a file's text (strings too: a symbol's mangled name in an asm label, a name
# looked up at run time); GLFW's types and constants are GLFW...
WINDOW_NAME = re.compile(r'(?<![A-Za-z_])(?:Im[A-Z]|GImGui|glfw[A-Z]|GLFW)\w*')
# nm's undefined kinds: U, and w/v for weak references.
UNDEFINED = {"U", "w", "v"}


def folder_of(src, path):
    parts = os.path.relpath(path, src).split(os.sep)
    if parts[0] == os.pardir:
        return None
    return "(top)" if len(parts) == 1 else parts[0]


def climbs(here, there):
    return there != here and (there not in RANK or RANK[there] >= RANK[here])


def below_window(here):
    return RANK[here] < RANK[WINDOW]


def digit_separator(text, i):
    """Whether the quote at i sits inside a number (1'000), not opening a character. As the
    compiler reads it, a quote goes on a number only when a digit or a letter follows it:
    1'/*' is the number 1 and the character '/*'."""
    start = i
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "_'."):
        start -= 1
    follows = text[i + 1:i + 2]
    return start < i and text[start].isdigit() and (follows.isalnum() or follows == "_")


def without_comments(text):
    """The text with every comment replaced by a space (its line breaks kept), strings and
    character literals, raw strings included, left as they are."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = i
            while end < n and text[end] != "\n":
                # A line comment goes on past a backslash at the end of its line.
                end += 2 if text.startswith("\\\n", end) else 1
            out.append(" " + "\n" * text.count("\n", i, end))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(" " + "\n" * text.count("\n", i, end))
            i = end
        elif c == "R" and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                           or text[i - 1] in "uUL8"):
            open_end = text.find("(", i + 2)
            delim = text[i + 2:open_end] if open_end >= 0 else ""
            end = text.find(")" + delim + '"', open_end + 1) if open_end >= 0 else -1
            end = n if end < 0 else end + len(delim) + 2
            out.append(text[i:end])
            i = end
        elif c == "'" and digit_separator(text, i):
            out.append(c)
            i += 1
        elif c in "\"'":
            end = i + 1
            while end < n and text[end] != c and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            out.append(text[i:end + 1])
            i = end + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def logical_lines(text):
    """(first line number, text) per line, comments taken out and backslash continuations
    joined."""
    number, pending, start = 0, "", 1
    for line in without_comments(text).split("\n"):
        number += 1
        if not pending:
            start = number
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        yield start, pending + line
        pending = ""
    if pending:
        yield start, pending


def check_sources(root, src, edges, faults):
    for dirpath, dirnames, names in os.walk(src):
        dirnames.sort()
        for name in sorted(names):
            path = os.path.join(dirpath, name)
            here = folder_of(src, path)
            shown = os.path.relpath(path, root)
            if here not in RANK:
                faults.append(f"{shown}: folder {here} has no layer in cmake/layers.txt")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for number, line in logical_lines(text):
                m = DIRECTIVE.match(line)
                if not m:
                    if below_window(here):
                        # Whatever the code below the window names of ImGui or GLFW: a macro, a
                        # template or an inline function compiles into the objects of the window
                        # layer that use it, where the objects' check cannot tell it apart.
                        for name in sorted(set(WINDOW_NAME.findall(line))):
                            faults.append(f"{shown}:{number}: {here} names {name} (only {WINDOW} uses ImGui and GLFW)")
                    continue
                rest = m.group(2).strip()
                quoted, angled = QUOTED.match(rest), ANGLED.match(rest)
                if not quoted and not angled:
                    faults.append(f"{shown}:{number}: an include the layer check cannot read ({rest or 'nothing'}): "
                                  "name the header in quotes or angle brackets")
                    continue
                # Quotes look beside the including file first; both forms then look in src/,
                # an include folder of every target.
                bases = (dirpath, src) if quoted else (src,)
                written = (quoted or angled).group(1)
                for base in bases:
                    target = os.path.normpath(os.path.join(base, written))
                    if os.path.isfile(target):
                        break
                else:
                    if WINDOW_HEADER.search(written) and below_window(here):
                        faults.append(f"{shown}:{number}: {here} includes {written} (only {WINDOW} uses ImGui and GLFW)")
                    continue  # the system's or a library's header
                there = folder_of(src, os.path.realpath(target)) or "(outside src)"
                if there == here:
                    continue
                edges.setdefault(here, set()).add(there)
                if climbs(here, there):
                    faults.append(f"{shown}:{number}: {here} includes {written} ({there} is not below {here})")


UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


class MixedBatch(Exception):
    pass


def batch_sources(path):
    """The files a batched build (CMake's unity build) compiles as one, or [path] itself."""
    if os.sep + "Unity" + os.sep not in path or not path.endswith(".cxx"):
        return [path]
    with open(path, encoding="utf-8", errors="replace") as f:
        return [os.path.realpath(p) for p in UNITY_INCLUDE.findall(f.read())]


def build_objects(build, src):
    """(object path, source path, files in it) of every file of src/ the build compiles. A batch
    of files compiled as one object stands for its first file; its files must share one folder."""
    db = os.path.join(build, "compile_commands.json")
    with open(db, encoding="utf-8") as f:
        entries = json.load(f)
    out = []
    for e in entries:
        sources = batch_sources(os.path.realpath(os.path.join(e["directory"], e["file"])))
        folders = {folder_of(src, s) for s in sources}
        if len(folders) > 1:
            raise MixedBatch(f"{e['file']} compiles files of several folders ({', '.join(sorted(map(str, folders)))})")
        if not sources or folder_of(src, sources[0]) is None:
            continue
        source = sources[0]
        obj = e.get("output")
        if not obj:
            args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
            obj = next((args[i + 1] for i, a in enumerate(args[:-1]) if a == "-o"), None)
            if obj is None:
                obj = next((a[2:] for a in args if a.startswith("-o") and len(a) > 2), None)
        if obj:
            out.append((os.path.join(e["directory"], obj), source, len(sources)))
    return out


def build_tool(build, name):
    """The binutils tool (nm, readelf, objdump) the build was configured with (the cross build's
    reads its objects), else the one on the PATH."""
    key = f"CMAKE_{name.upper()}:"
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith(key):
                    tool = line.split("=", 1)[1].strip()
                    if tool and os.path.isfile(tool):
                        return tool
    except OSError:
        pass
    return shutil.which(name)


def read_symbols(nm, objects):
    """object -> (defined names, referenced names), from nm's portable output."""
    table = {obj: (set(), set()) for obj in objects}
    for i in range(0, len(objects), 200):
        chunk = objects[i:i + 200]
        run = subprocess.run([nm, "-P", "-g", "-A", *chunk], capture_output=True, text=True, errors="replace")
        if run.returncode != 0:
            raise RuntimeError(f"{nm} failed: {run.stderr.strip()[:500]}")
        for line in run.stdout.splitlines():
            # "<object>: <name> <kind> [value size]"; with one file nm leaves the object out.
            head, sep, tail = line.rpartition(": ")
            obj = head if sep and head in table else (chunk[0] if len(chunk) == 1 else None)
            fields = (tail if sep else line).split()
            if obj is None or len(fields) < 2:
                continue
            name, kind = fields[0], fields[1]
            if name.startswith(".weak."):
                # PE/COFF: a weak definition of X is the weak external X (which nm shows as
                # undefined, w) and a defined .weak.X.<a name of the object>; a weak reference
                # has an absolute one (A).
                if kind not in UNDEFINED and kind != "A":
                    table[obj][0].add(name[len(".weak."):].split(".", 1)[0])
                continue
            table[obj][1 if kind in UNDEFINED else 0].add(name)
    for defined, referenced in table.values():
        referenced -= defined
    return table


ELF_GROUP = re.compile(r"^COMDAT group section \[\s*\d+\]")
ELF_GROUP_MEMBER = re.compile(r"^\s+\[\s*(\d+)\]\s+\S")
ELF_SYMBOL = re.compile(r"^\s*\d+:\s+[0-9a-fA-F]+\s+\S+\s+\S+\s+\S+\s+\S+\s+(\S+)\s+(\S+)$")
COFF_FILE = re.compile(r"^(.*):\s+file format \S+$")
COFF_SECTION = re.compile(r"^\s*(\d+)\s+\S+\s+[0-9a-fA-F]+\s")
COFF_SYMBOL = re.compile(r"^\[\s*\d+\]\(sec\s+(-?\d+)\).*\(scl\s+(\d+)\) \(nx \d+\) 0x[0-9a-fA-F]+ (\S+)$")


def read_link_once(build, objects):
    """object -> the names it defines in link-once (COMDAT) sections: the copies of an inline
    function, a template's instance, a vtable, that every object using them gets and the linker
    keeps one of. ELF objects are read with readelf (their section groups), PE/COFF objects with
    objdump (their sections' COMDAT flag)."""
    table = {obj: set() for obj in objects}
    if not objects:
        return table
    with open(objects[0], "rb") as f:
        elf = f.read(4) == b"\x7fELF"
    tool = build_tool(build, "readelf" if elf else "objdump")
    if not tool:
        raise RuntimeError(f"no {'readelf' if elf else 'objdump'} to read the objects' sections with")
    for i in range(0, len(objects), 200):
        chunk = objects[i:i + 200]
        args = ["-g", "-s", "-W"] if elf else ["-h", "-t"]
        run = subprocess.run([tool, *args, *chunk], capture_output=True, text=True, errors="replace")
        if run.returncode != 0:
            raise RuntimeError(f"{tool} failed: {run.stderr.strip()[:500]}")
        obj = chunk[0] if len(chunk) == 1 else None
        grouped, in_group, section, symbols = set(), False, None, []

        def file_done():
            # GNU readelf lists the groups before the symbols, LLVM's after them.
            if obj in table:
                table[obj].update(name for index, name in symbols if index in grouped)

        for line in run.stdout.splitlines():
            if elf:
                if line.startswith("File: "):
                    file_done()
                    obj, grouped, in_group, symbols = line[len("File: "):].strip(), set(), False, []
                elif ELF_GROUP.match(line):
                    in_group = True
                elif in_group and ELF_GROUP_MEMBER.match(line):
                    grouped.add(ELF_GROUP_MEMBER.match(line).group(1))
                elif not line.strip():
                    in_group = False
                elif m := ELF_SYMBOL.match(line):
                    symbols.append((m.group(1), m.group(2)))
            else:
                if (m := COFF_FILE.match(line)) and os.path.normpath(m.group(1)) in table:
                    obj, grouped, section = os.path.normpath(m.group(1)), set(), None
                elif m := COFF_SECTION.match(line):
                    section = int(m.group(1)) + 1  # the symbol table counts sections from 1
                elif section is not None and line.startswith(" ") and "(COMDAT " in line:
                    grouped.add(section)
                elif (m := COFF_SYMBOL.match(line)) and obj in table and int(m.group(1)) in grouped:
                    table[obj].add(m.group(3))
        if elf:
            file_done()
    return table


def demangle(names):
    tool = shutil.which("c++filt")
    if not tool or not names:
        return {n: n for n in names}
    run = subprocess.run([tool], input="\n".join(names) + "\n", capture_output=True, text=True)
    shown = run.stdout.splitlines()
    return dict(zip(names, shown)) if len(shown) == len(names) else {n: n for n in names}


def read_deps(build):
    """object (absolute) -> the files its compiler run read, as the compiler itself recorded
    them and Ninja keeps them (ninja -t deps); None without a Ninja build."""
    ninja = shutil.which("ninja") or shutil.which("ninja-build")
    if not ninja or not os.path.isfile(os.path.join(build, "build.ninja")):
        return None
    run = subprocess.run([ninja, "-C", build, "-t", "deps"], capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        raise RuntimeError(f"ninja -t deps failed: {run.stderr.strip()[:500]}")
    deps, current = {}, None
    for line in run.stdout.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            # "<object>: #deps N, deps mtime T (VALID)"; a STALE record predates its object.
            obj, _, status = line.partition(": #deps")
            current = None if status.rstrip().endswith("(STALE)") else os.path.normpath(os.path.join(build, obj))
            if current:
                deps[current] = []
        elif current:
            deps[current].append(os.path.normpath(os.path.join(build, line.strip())))
    return deps


def check_objects(root, src, build, faults):
    tag = f"[{os.path.basename(build)}]"
    try:
        pairs = build_objects(build, src)
    except MixedBatch as e:
        faults.append(f"{build}: {e}: its objects cannot be told apart by layer")
        return
    except (OSError, ValueError, KeyError) as e:
        faults.append(f"{build}: no readable compile_commands.json ({e}); configure and build it first")
        return
    if not pairs:
        faults.append(f"{build}: the build compiles no file of {src}")
        return
    pairs = [(os.path.normpath(obj), source, files) for obj, source, files in pairs]
    missing = [obj for obj, _, _ in pairs if not os.path.isfile(obj)]
    if missing:
        faults.append(f"{build}: {len(missing)} object(s) not built, such as {missing[0]}; build it first")
        return
    nm = build_tool(build, "nm")
    if not nm:
        faults.append(f"{build}: no nm to read the objects with")
        return
    try:
        deps = read_deps(build)
        table = read_symbols(nm, [obj for obj, _, _ in pairs])
        link_once = read_link_once(build, [obj for obj, _, _ in pairs])
    except (OSError, RuntimeError) as e:
        faults.append(f"{build}: {e}")
        return
    if deps is None:
        faults.append(f"{build}: not a Ninja build: the compiler's record of what each object included cannot be read")
        return
    folder = {obj: folder_of(src, source) for obj, source, _ in pairs}
    def shown_source(source, files):
        name = os.path.relpath(source, root)
        return name if files == 1 else f"{name} or one of the {files - 1} file(s) compiled with it"
    source_of = {obj: shown_source(source, files) for obj, source, files in pairs}

    # What each object's compiler run read, whatever the file or the syntax that named it.
    real = {}
    for obj, _, _ in pairs:
        here = folder[obj]
        if here not in RANK:
            continue  # reported by the include check
        if obj not in deps:
            faults.append(f"{source_of[obj]}: no record of what its compiler run included {tag}; build it first")
            continue
        for dep in deps[obj]:
            if dep not in real:
                real[dep] = os.path.realpath(dep)
            there = folder_of(src, real[dep])
            shown_dep = os.path.relpath(real[dep], root) if there else dep
            if there is None:
                if WINDOW_HEADER.search(real[dep]) and below_window(here):
                    faults.append(f"{source_of[obj]}: includes {shown_dep} (only {WINDOW} uses ImGui and GLFW) {tag}")
            elif climbs(here, there):
                faults.append(f"{source_of[obj]}: includes {shown_dep} ({there} is not below {here}) {tag}")

    # What each object's symbols name.
    definers = {}
    for obj, (defined, _) in table.items():
        for name in defined:
            definers.setdefault(name, set()).add(obj)
    found = []
    window_names = []
    for obj, (defined, referenced) in table.items():
        here = folder[obj]
        if here not in RANK:
            continue  # reported by the include check
        if below_window(here):
            window_names += [(obj, name) for name in sorted(defined | referenced)]
        for name in sorted(referenced):
            owners = definers.get(name)
            if not owners:
                continue  # the system's or a library's
            owner_folders = {folder[o] for o in owners}
            if any(not climbs(here, there) for there in owner_folders):
                continue  # its own folder, or one below, defines it too
            found.append((obj, name, sorted(owners)))
    # A name two folders define: the program keeps one definition and runs it for both, so a
    # weak function of one layer that another replaces runs the other's code. Only the link-once
    # copies of one inline function or template, in every object that uses it, may be many.
    twice = []
    for name, owners in sorted(definers.items()):
        folders = {folder[o] for o in owners if folder[o] in RANK}
        if len(folders) > 1 and any(name not in link_once[o] for o in owners):
            twice.append((name, sorted(owners, key=lambda o: (RANK[folder[o]], source_of[o]))))
    # Below the window, no object names ImGui or GLFW, however it came to declare them.
    bare = {name: name.removeprefix("__imp_") for _, name in window_names}
    shown = demangle(sorted({name for _, name, _ in found} | set(bare.values()) | {name for name, _ in twice}))
    for obj, name in window_names:
        if WINDOW_SYMBOL.match(shown[bare[name]]):
            faults.append(f"{source_of[obj]}: names {shown[bare[name]]} (only {WINDOW} uses ImGui and GLFW) {tag}")
    for obj, name, owners in found:
        where = ", ".join(source_of[o] for o in owners)
        here, there = folder[obj], folder[owners[0]]
        faults.append(f"{source_of[obj]}: refers to {shown[name]}, "
                      f"defined only in {where} ({there} is not below {here}) {tag}")
    for name, owners in twice:
        first, rest = owners[0], owners[1:]
        where = ", ".join(sorted({source_of[o] for o in rest if folder[o] != folder[first]}))
        faults.append(f"{source_of[first]}: defines {shown[name]}, as {where} does "
                      f"(a name is defined in one layer only: the program keeps one definition and runs it for both) {tag}")


def main(argv):
    args = list(argv)
    graph = "--graph" in args
    if graph:
        args.remove("--graph")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if "--root" in args:
        i = args.index("--root")
        if i + 1 >= len(args):
            print("--root needs a folder")
            return 2
        root = args[i + 1]
        del args[i:i + 2]
    root = os.path.realpath(root)
    src = os.path.join(root, "src")
    edges, faults = {}, []
    check_sources(root, src, edges, faults)
    for build in args:
        check_objects(root, src, os.path.abspath(build), faults)
    if graph:
        for folder in sorted(edges, key=lambda f: (RANK.get(f, 99), f)):
            below = sorted(edges[folder], key=lambda f: (RANK.get(f, 99), f))
            print(f"{folder} -> {' '.join(below)}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s): the folders of src/ do not form layers")
        return 1
    print("the folders of src/ form layers" + (f" (sources and the objects of {len(args)} build(s))" if args else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
