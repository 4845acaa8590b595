#!/usr/bin/env python3
"""Checks the direction of dependence between the rooms of a source tree.

Each checked tree keeps a layers.txt at its root naming its rooms (folders
below it), the lowest first; the tree's root folder itself is named ".". A
file may include headers of its own room and of rooms named before it, never
of a room named after it. Besides, files taken as modules (a .cpp with its
.h) may not include each other in a circle, not even within a room.

A line "forbid: TREE..." in layers.txt names other trees whose headers no file
of this tree may include at all (a codec that must stand without the library
built on it, say). A line "forbid ROOM...: HEADER..." names headers outside the
source root, as written between < and >, that no file of the rooms may include
(the codec and font libraries' headers kept out of a library's core); a
HEADER ending in "/" stands for every header in that folder; a ROOM the file
does not list is a fault (it would keep nothing out). A line "place: FILE ROOM" puts one file (its path below
the tree) in a room other than its folder's: a public header that gathers
every room belongs on top although clients find it at the tree's root.

Usage: check_layers.py SOURCE_ROOT TREE...   (e.g. . viewer imglib jpeg2000)
Prints each fault and exits 1 when there is any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
OUTSIDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)


class Layers:
    """The rooms of a tree by rank, the files placed in a room not their
    folder's, and the other trees the tree may not include."""

    def __init__(self, root, tree):
        self.tree, self.ranks, self.placed, self.forbidden = tree, {}, {}, set()
        self.kept_out = {}  # room: the outside headers it may not include
        with open(os.path.join(root, tree, "layers.txt"), encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line.startswith("forbid:"):
                    self.forbidden.update(line[len("forbid:"):].split())
                elif line.startswith("forbid ") and ":" in line:
                    rooms, headers = line[len("forbid "):].split(":", 1)
                    for room in rooms.split():
                        self.kept_out.setdefault(room, set()).update(headers.split())
                elif line.startswith("place:"):
                    name, room = line[len("place:"):].split()
                    self.placed[os.path.join(tree, name)] = room
                elif line:
                    self.ranks[line] = len(self.ranks)

    def room_of(self, path):
        """The room of a file under the tree, or None."""
        room = self.placed.get(path)
        if room is None:
            room = os.path.relpath(os.path.dirname(path), self.tree).split(os.sep)[0]
        return room if room in self.ranks else None


def module_of(path):
    return os.path.splitext(path)[0]


def find_cycles(edges):
    """Strongly connected components of more than one module (Tarjan)."""
    index, low, stack, on_stack, cycles = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                cycles.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return cycles


def check_tree(root, tree):
    faults = []
    layers = Layers(root, tree)
    ranks = layers.ranks
    edges = {}
    for room in sorted(set(layers.kept_out) - set(ranks)):
        faults.append(f"{tree}/layers.txt: forbid names {room}, which is no room")
    for folder, _, names in os.walk(os.path.join(root, tree)):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(folder, name)
            path = os.path.relpath(full, root)
            room = layers.room_of(path)
            if room is None:
                faults.append(f"{path}: folder not named in {tree}/layers.txt")
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                text = f.read()
            kept_out = layers.kept_out.get(room, ())
            for header in OUTSIDE.findall(text):
                if any(header == k or (k.endswith("/") and header.startswith(k))
                       for k in kept_out):
                    faults.append(f"{path}: includes <{header}>, which room {room} may not use")
            for header in INCLUDE.findall(text):
                other = header.split("/", 1)[0]
                if other in layers.forbidden:
                    faults.append(f"{path}: includes {header} of {other}, "
                                  f"which {tree} may not use")
                    continue
                if not header.startswith(tree + "/"):
                    continue
                target = layers.room_of(header)
                if target is None:
                    faults.append(f"{path}: includes {header}, outside every room")
                    continue
                if ranks[target] > ranks[room]:
                    faults.append(f"{path}: includes {header} of room "
                                  f"{target}, above its own room {room}")
                source, dest = module_of(path), module_of(header)
                if source != dest:
                    edges.setdefault(source, set()).add(dest)
    for cycle in find_cycles(edges):
        faults.append("circle of includes between " + ", ".join(cycle))
    return faults


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    root = argv[1]
    faults = []
    for tree in argv[2:]:
        faults += check_tree(root, tree)
    for fault in faults:
        print(fault)
    print(f"layers: {len(faults)} faults in {', '.join(argv[2:])}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
