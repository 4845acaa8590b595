#!/usr/bin/env python3
"""Checks that no circle of calls crosses the rooms of the source trees.

The calls are read from the built objects, not from the sources: a file calls
another when its object leaves a symbol undefined that the other's object
defines. The sources and their objects come from each build folder's
compile_commands.json, so the check sees what was compiled: the native tree's
libraries and, given its folder too, the Win32 sub-build's objects. Only the
strong global definitions count (functions, data, vtables with a key
function): inline functions and template instances are defined weakly in every
object that uses them and belong to no one file.

The strongly connected components of that graph are its circles. A circle
whose files lie in more than one room (the folders a tree's layers.txt names)
is a fault: a lower room would reach a higher one by a direct call, not
through an interface handed down. A circle inside one room is listed as a
note and passes.

Usage: check_calls.py SOURCE_ROOT --trees TREE... --builds BUILD_DIR...
Prints each circle with the calls that close it and exits 1 when one crosses
rooms (or when a build folder or object is missing: build first).
"""
import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import Layers, find_cycles  # noqa: E402

# nm's letters for a strong global definition: text, data, bss, read-only,
# small data and bss, common.
STRONG = set("TDBRGSC")
NM_BATCH = 200


def object_of(entry):
    """The object a compile_commands.json entry writes, as an absolute path."""
    if "output" in entry:
        output = entry["output"]
    else:
        args = entry.get("arguments") or shlex.split(entry["command"])
        output = args[args.index("-o") + 1]
    return os.path.normpath(os.path.join(entry["directory"], output))


def sources_and_objects(root, trees, builds, faults):
    """{source path below root: its objects} for the trees' compiled files."""
    objects = {}
    for build in builds:
        database = os.path.join(build, "compile_commands.json")
        if not os.path.isfile(database):
            faults.append(f"{database}: missing (configure and build {build} first)")
            continue
        with open(database, encoding="utf-8") as f:
            entries = json.load(f)
        for entry in entries:
            source = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
            if source.split(os.sep, 1)[0] not in trees:
                continue  # tests, tools' drivers, generated sources
            obj = object_of(entry)
            if not os.path.isfile(obj):
                faults.append(f"{obj}: object of {source} missing (build {build} first)")
                continue
            objects.setdefault(source, set()).add(obj)
    if not objects and not faults:
        faults.append(f"no object of {', '.join(trees)} in {', '.join(builds)}: "
                      "a build of another source folder?")
    return objects


def read_symbols(objects):
    """(what each source defines strongly, what each source leaves undefined)."""
    source_of = {obj: source for source, objs in objects.items() for obj in objs}
    paths = sorted(source_of)
    definers, undefined = {}, {}
    env = dict(os.environ, LC_ALL="C")
    for start in range(0, len(paths), NM_BATCH):
        done = subprocess.run(["nm", "-P", "-A", *paths[start:start + NM_BATCH]],
                              capture_output=True, text=True, env=env, check=True)
        for line in done.stdout.splitlines():
            obj, _, rest = line.partition(": ")
            fields = rest.split()
            if obj not in source_of or len(fields) < 2:
                continue
            name, kind, source = fields[0], fields[1], source_of[obj]
            if kind == "U":
                undefined.setdefault(source, set()).add(name)
            elif kind in STRONG:
                definers.setdefault(name, set()).add(source)
    return definers, undefined


def call_graph(definers, undefined):
    """{caller: {callee}} and one symbol that makes each call, for the text."""
    edges, witness = {}, {}
    for caller, names in undefined.items():
        for name in sorted(names):
            for callee in definers.get(name, ()):
                if callee != caller:
                    edges.setdefault(caller, set()).add(callee)
                    witness.setdefault((caller, callee), name)
    return edges, witness


def demangled(names):
    """The readable form of each symbol (as it is when c++filt is absent)."""
    tool = shutil.which("c++filt")
    if not tool or not names:
        return dict(zip(names, names))
    done = subprocess.run([tool], input="\n".join(names), capture_output=True, text=True)
    lines = done.stdout.splitlines()
    return dict(zip(names, lines)) if len(lines) == len(names) else dict(zip(names, names))


def check(root, trees, builds):
    """(faults, notes): one text per circle across rooms, one per circle inside one."""
    faults = []
    objects = sources_and_objects(root, trees, builds, faults)
    edges, witness = call_graph(*read_symbols(objects))
    layers = {tree: Layers(root, tree) for tree in trees}

    def room(path):
        tree = path.split(os.sep, 1)[0]
        return f"{tree}:{layers[tree].room_of(path)}"

    circles = find_cycles(edges)
    calls = [(a, b) for circle in circles for a in circle for b in sorted(edges[a]) if b in circle]
    names = demangled(sorted({witness[call] for call in calls}))
    notes = []
    for circle in circles:
        rooms = sorted({room(path) for path in circle})
        lines = [f"  {a} -> {b}: {names[witness[(a, b)]]}" for a, b in calls if a in circle]
        if len(rooms) > 1:
            faults.append(f"circle of calls across rooms {', '.join(rooms)}:\n" + "\n".join(lines))
        else:
            notes.append(f"note: circle of calls inside room {rooms[0]}:\n" + "\n".join(lines))
    return faults, notes, len(objects)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("root")
    parser.add_argument("--trees", nargs="+", required=True)
    parser.add_argument("--builds", nargs="+", required=True)
    args = parser.parse_args(argv[1:])
    root = os.path.abspath(args.root)
    faults, notes, files = check(root, args.trees, [os.path.abspath(b) for b in args.builds])
    for text in notes + faults:
        print(text)
    print(f"calls: {len(faults)} faults, {len(notes)} circles inside a room, {files} files")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
