#!/usr/bin/env python3
"""Two-sided sweep of the JPEG 2000 loader over streams of three encoders.

Whole side: every stream that iltool convert (Vx's encoder), opj_compress and
grk_compress make of a small RGB picture over a grid of options (tiles,
tile-parts by resolution, layer and component, SOP and EPH markers, the
code-block mode switches, progression orders and changes, layers, both
wavelets) loads through `iltool topam` with result 1 and no message, and
equal to opj_decompress and grk_decompress where the two agree. Streams with
SOP markers are also loaded with every other SOP marker taken out (the
markers are optional per packet): still 1, silent and equal.

Each stream is also cut inside its first tile's last tile-part, its length
mended: data that end early in tile-parts whose lengths agree with the
stream are an encoder's truncation, so the cut loads as 1, silent, and
equal to opj_decompress where that decodes it (column "cut"); a stream
divided by layer whose coding style names one layer fewer than its
tile-parts hold loads as 1, silent and equal to the peer (the last
tile-part is data the header does not use; column "fewer L"). Streams with
SOP markers are also loaded with random subsets of them taken out.

Damaged side: each stream's mutants -- each tile-part dropped, repeated,
swapped with the next, cut and lengthened (its Psot mended); with SOP
markers each packet dropped, repeated, swapped, cut and lengthened; body
bytes set to 00 or to a marker code FF 9x -- must never load as 1 with a
picture other than the intact stream's. A mutant that loads as 1 with the
intact picture is counted apart (the change was undetectable and harmless),
and so is a body byte set to 00 that loads as 1 with another picture: a
byte of arithmetic-coded data changed to any value below 0x90 is coded data
still, which the standard has no means to tell from the encoder's (the
error-resilience modes check only where their markers and terminations
fall); those are counted in their own column, not listed.

Tile-part lengths, both sides. Whole: a COM segment between the last
tile-part and the EOC, a COM holding an SOT segment (of tile 1, its length
leading to the last tile-part) in the first tile-part's header, and a Psot
of 0 on the last tile-part each load as 1, silent and equal, by the full
load and by the header-only load (iltool info). Damaged: that COM with the
first tile-part's length too long, a Psot of 0 on a tile-part before
others, a Psot taking in the next tile-part, and every Psot one byte too
long are never 1; where the tile-part is its tile's last, every tile loads
as from the intact stream (the search for the next tile-part loses none),
except after a Psot taking in the next tile-part: that length leads to a
tile-part and is trusted, the one taken in being data (as the peers read
it). Runs of one to three SOT segments written over a tile-part's coded
data (the first one's length leading to the next tile-part) are damage of
that tile alone: never 1, every other tile as from the intact stream
(column "SOT runs").
The header-only load answers each tile-part header's mutant (Psot, Isot,
TPsot, TNsot changed) as the full load does: the same status and the same
first message. A single-tile stream whose SIZ claims 61,976 tiles of 16 x
16 is not 1 by either load. Each stream cut at eleven even places (a
partial download: no EOC, its last length past the end) answers 2 by the
full load, and the header-only load answers the same with the same first
message, which names the tile the cut falls in (column "cuts").

A pair FF 9x that loads as 1 with another picture is counted apart as well
when it may lie across the end of a code-block's bytes: a block's last
codeword byte may be 0xFF (encoders are allowed to end a segment so), and
what follows it -- the next block's first byte or the next packet header --
may begin with any byte, so there the pair is two changes of coded data
and no marker. The sweep does not parse packet headers, so it asks the
loader instead: the mutant is counted apart when the same stream with only
byte N set to 0xFF, and the same stream with only byte N+1 set to the
code, each load as 1 silently (each a single changed byte, taken as coded
data), while the same pair a byte earlier (at N-1 and N) is refused: the
loader's marker check works inside those bytes, so the pair at N passes
only across an end. This leans on the loader's own check (its tests hold
a pair inside a segment refused); a segment of one byte stays listed.

Mutants that are the stream truncated as an encoder truncates it (a tile's
last tile-part cut short with its length mended, its last packet dropped
or cut) must load as 1, silently; they are counted in column "trunc".
Where TLM or PLT segments give the lengths as written, the same cuts
disagree with them and are damage. A
tile-part other than its tile's last lengthened (its length mended) holds
more packets as far as the data show: the packets after it are read
shifted, and where that reading ends early in the tile's last tile-part it
is such a truncation. No rule of the format tells those apart, so one that
loads as 1 with another picture is counted in column "shifted", not
listed. The cut with its length as it was must not load as 1.

Streams divided into tile-parts by layer or resolution are also loaded
with their SOP markers taken out (all, or all but every third) and with two
neighbouring unmarked packets of a tile-part swapped. Two components'
packets of one layer and resolution have precincts of the same structure:
each header reads soundly in the other's place and ends where the other
did, so nothing in the stream tells; such a swap that loads as 1 with
another picture is counted in column "shape", not listed. Any other swap
must not load as 1 with another picture.

Each stream is also wrapped in a JP2 file whose boxes give their lengths
and cut inside its code-stream box (at a half, nine tenths and one byte
short): the full and the header-only load answer as they do for the same
cut of the raw stream, with its message and rows, and 2 where the raw cut
loses only its EOC (column "JP2 cut"). A tile-part dropped from the middle
of a tile of three or more, the later indices and the counts mended, never
loads 1 with another picture where the packets have SOP markers or TLM or
PLT segments give the lengths (column "mid drop"); without them the next
tile-part's packets may read soundly in its place and end as a truncation,
which is measured.

Packet lengths in every placement the format allows: a stream whose
packets' lengths are known (its PLT segments as written) is loaded with
them in the first tile-part of each tile only, the last only, every other
tile-part, none, split over three segments, and all of a tile's in its
first tile-part, each with and without a TLM: 1, silent and equal (column
"PLT places"). Tile-parts moved: under each form of length markers (none,
PLT in every tile-part where the packets' lengths are known from PLT or
SOP markers, TLM, both), two tile-parts of a tile swapped, one dropped from
the middle and one repeated after itself, the tile's indices and counts
mended and the markers left as written. Where the TLM as written gives
other tiles or lengths, none may load 1 with another picture; the others
that do are measured and printed under the table by kind and form.

What no rule of the format tells is measured and printed under the table:
the "shifted" and "same shape" counts against the mutants of their kind,
and in opj streams of one tile-part per tile with their SOP markers taken
out, neighbouring packets across layers or resolutions swapped and each
packet repeated, counted where they load 1 with another picture.

Prints a summary table (one row per stream) and lists every exception.
Exits 1 when there is one. Runs in a few minutes on four processes.

Usage: scripts/j2k_sweep.py [BUILD_DIR] [--jobs N] [--keep DIR]
  (BUILD_DIR default: build/default; --keep writes the streams and the
   mutants behind each exception into DIR.)
"""
import argparse
import multiprocessing
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 100, 76

# (encoder, options) of the grid. Ours writes JP2 files; their code-stream is
# taken out and swept as the peers' raw streams are.
GRID = [
    ("vx", ""),
    ("vx", "--opt jpeg2000.lossless=1"),
    ("vx", "--opt jpeg2000.layers=3"),
    ("opj", "-n 3"),
    ("opj", "-t 32,32 -n 2"),
    ("opj", "-t 32,32 -n 2 -TP R"),
    ("opj", "-t 48,40 -n 2 -r 20,5,1 -TP L"),
    ("opj", "-t 32,32 -n 2 -TP C"),
    ("opj", "-n 3 -SOP"),
    ("opj", "-n 3 -EPH"),
    ("opj", "-t 32,32 -n 2 -SOP -EPH -p RPCL -TP R"),
    ("opj", "-n 3 -SOP -r 20,10,1 -p LRCP"),
    ("opj", "-n 3 -M 1"),
    ("opj", "-n 3 -M 4"),
    ("opj", "-n 3 -M 8"),
    ("opj", "-n 3 -M 16 -SOP"),
    ("opj", "-n 3 -M 32"),
    ("opj", "-n 3 -M 63 -r 30,10,1"),
    ("opj", "-p PCRL -c [32,32],[32,32] -n 3"),
    ("opj", "-p CPRL -t 40,32 -n 2 -SOP"),
    ("opj", "-POC T0=0,0,1,3,2,CPRL/T0=0,0,4,3,3,LRCP -n 3"),
    ("opj", "-I -r 12 -n 3"),
    ("opj", "-I -SOP -EPH -r 20,5 -t 32,32 -n 2"),
    ("grk", "-t 32,32 -u R -n 2"),
    ("grk", "-t 32,32 -u L -n 2 -r 20,10,1"),
    ("grk", "-t 32,32 -u C -n 2"),
    ("grk", "-S -E -n 3"),
    ("grk", "-M 3 -u C -t 40,30 -n 2"),
    ("grk", "-M 63 -p RPCL -n 3"),
    ("grk", "-p PCRL -c [32,32],[32,32] -n 3 -S"),
    ("grk", "-I -r 12 -t 32,32 -n 2 -u R"),
    ("grk", "-S -u R -n 3"),
    ("grk", "-S -u C -n 3 -t 32,32"),
    ("grk", "-S -u L -n 3 -r 20,10,1"),
    ("opj", "-n 3 -r 20,10,1 -p LRCP -TP L"),
    ("opj", "-n 3 -r 20,10,1 -p LRCP -TP L -SOP"),
    ("opj", "-n 3 -TP R -SOP"),
    ("opj", "-n 3 -TP R -TLM"),
    ("opj", "-t 32,32 -n 2 -TP R -PLT"),
    ("grk", "-t 32,32 -u R -n 2 -X"),
    ("grk", "-L -u R -n 3"),
    ("opj", "-p RLCP -t 64,48 -n 2 -TP C -PLT"),
    ("opj", "-n 3 -r 20,10,1 -TP L -PLT -SOP -EPH"),
    ("grk", "-L -u C -t 48,40 -n 2"),
]

# grk numbers each tile-part's SOP markers anew, by the walk of its
# division: every order with each kind of tile-part, with tiles and without.
GRID += [("grk", "-S -n 3 -r 20,10,1 -p %s -u %s%s" % (p, u, " -t 48,40" * ((i + j) % 2)))
         for i, p in enumerate(("LRCP", "RLCP", "RPCL", "PCRL", "CPRL"))
         for j, u in enumerate("RLC")]


def u16(data, at):
    return struct.unpack(">H", data[at:at + 2])[0]


def u32(data, at):
    return struct.unpack(">I", data[at:at + 4])[0]


def run(command, **kw):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


def write_picture(path):
    rng = random.Random(5)
    rows = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            for c in range(3):
                v = 128 + ((x * (c + 1) * 5 + y * 3) % 97) - 48 + rng.randint(-12, 12)
                rows.append(max(0, min(255, v)))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + bytes(rows))


def pixels(path):
    """RGB bytes of a PPM (P6) or PAM (P7) file of 8-bit samples, or None."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    if data.startswith(b"P7"):
        end = data.index(b"ENDHDR\n") + 7
        head = data[:end].split(b"\n")
        fields = dict(l.split(b" ", 1) for l in head[1:] if b" " in l)
        depth = int(fields[b"DEPTH"])
        body = data[end:]
        if depth == 3:
            return body
        return bytes(b for i, b in enumerate(body) if i % depth < 3)
    if data.startswith(b"P6"):
        # Four fields (comments skipped), then one blank before the samples.
        fields, at = [], 2
        while len(fields) < 3:
            while data[at:at + 1].isspace():
                at += 1
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at) + 1
                continue
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(int(data[at:end]))
            at = end
        return data[at + 1:] if fields[2] < 256 else None
    return None


def codestream_of(data):
    """The code-stream of a JP2 file (or the data as they are)."""
    if data[:2] == b"\xFF\x4F":
        return data
    at = 0
    while at + 8 <= len(data):
        length, kind = u32(data, at), data[at + 4:at + 8]
        head = 8
        if length == 1:
            length, head = struct.unpack(">Q", data[at + 8:at + 16])[0], 16
        if kind == b"jp2c":
            return data[at + head:at + length] if length else data[at + head:]
        if length == 0:
            break
        at += length
    return None


def tile_parts(cs):
    """(start, body start, end) of each tile-part, and where the last ends."""
    at = 2
    while u16(cs, at) != 0xFF90:
        at += 2 + u16(cs, at + 2)
    parts = []
    while at + 12 <= len(cs) and u16(cs, at) == 0xFF90:
        psot = u32(cs, at + 6)
        end = at + psot if psot else len(cs) - 2
        body = at + 2 + u16(cs, at + 2)
        while u16(cs, body) != 0xFF93:
            body += 2 + u16(cs, body + 2)
        parts.append((at, body + 2, end))
        at = end
    return parts


def with_psot(cs, start, psot):
    return cs[:start + 6] + struct.pack(">I", psot) + cs[start + 10:]


def replace_body(cs, part, body):
    """The stream with tile-part `part`'s body replaced, its Psot mended."""
    start, body_at, end = part
    out = cs[:body_at] + body + cs[end:]
    if u32(cs, start + 6):
        out = with_psot(out, start, body_at - start + len(body))
    return out


def packets(cs, part):
    """Spans of the packets of a tile-part that starts each with an SOP."""
    _, body_at, end = part
    spans, at = [], body_at
    starts = []
    while True:
        at = cs.find(b"\xFF\x91\x00\x04", at, end)
        if at < 0:
            break
        starts.append(at)
        at += 6
    if not starts or starts[0] != body_at:
        return []
    for i, s in enumerate(starts):
        spans.append((s, starts[i + 1] if i + 1 < len(starts) else end))
    return spans


def sops_taken_out(cs, take):
    """The stream with the SOP marker segments that take(tile-part, packet)
    picks taken out, the Psots mended, and the PLT segments of each
    tile-part that had them and the TLM, if any, giving the new lengths (a
    packet's length takes in its SOP); None when none is taken out."""
    main, parts, tail = taken_apart(cs)
    plt, changed = [], False
    for part, span in zip(parts, tile_parts(cs)):
        spans = packets(cs, span)
        body, lengths = b"", []
        for j, (s, e) in enumerate(spans):
            out = take(j)
            changed |= out
            body += cs[s + 6:e] if out else cs[s:e]
            lengths.append(e - s - (6 if out else 0))
        if spans:
            part[3] = body
        if part[2] and len(part[2]) != len(spans):
            return None
        plt.append(plt_segments(lengths) if part[2] else [])
    if not changed:
        return None
    return put_together(main, parts, tail, plt, any(u16(m, 0) == 0xFF55 for m in main))


def some_sops_out(cs):
    """Every other SOP marker segment of each tile-part taken out."""
    return sops_taken_out(cs, lambda j: j % 2 == 1)


def sot_fields(cs, at):
    """Isot, TPsot and TNsot of the SOT segment at `at`."""
    return u16(cs, at + 4), cs[at + 10], cs[at + 11]


def whole_variants(cs):
    """(name, bytes) of streams whose tile-part lengths are right though
    unusual: each loads as the stream does."""
    parts = tile_parts(cs)
    found = [("COM before the EOC", cs[:-2] + b"\xFF\x64\x00\x08\x00\x01Vx!!" + cs[-2:])]
    if u32(cs, parts[-1][0] + 6):
        found.append(("last Psot 0", with_psot(cs, parts[-1][0], 0)))
    # The COM lengthens the first tile-part: a TLM as written no longer
    # gives its length, and the stream is damaged by it.
    main = cs[:parts[0][0]]
    if b"\xFF\x55" not in main:
        found.append(("COM holding an SOT", com_holding_sot(cs)))
    return found


def com_holding_sot(cs):
    """A COM after the first SOT segment holding an SOT of tile 1 (or 0)
    whose length leads to the last tile-part; the first Psot mended."""
    parts = tile_parts(cs)
    start = parts[0][0]
    at = start + 12
    tiles = 1 + max(sot_fields(cs, p[0])[0] for p in parts)
    fake_psot = parts[-1][0] + 18 - (at + 6)
    fake = b"\xFF\x90\x00\x0A" + struct.pack(">HIBB", min(1, tiles - 1), fake_psot, 0, 1)
    out = cs[:at] + b"\xFF\x64\x00\x10\x00\x01" + fake + cs[at:]
    psot = u32(cs, start + 6)
    return with_psot(out, start, psot + 18) if psot else out


def length_mutants(cs):
    """(name, bytes, keeps every tile) of the damaged tile-part lengths."""
    parts = tile_parts(cs)
    last_of_tile = {}
    for i, (start, _, _) in enumerate(parts):
        last_of_tile[sot_fields(cs, start)[0]] = i
    lasts = set(last_of_tile.values())
    found = []
    com = com_holding_sot(cs)
    com_psot = u32(com, parts[0][0] + 6)
    if com_psot and len(parts) > 1:
        for k in (1, 40):
            found.append(("COM holding an SOT, first Psot +%d" % k,
                          with_psot(com, parts[0][0], com_psot + k), 0 in lasts))
    every = cs
    for i, (start, _, end) in enumerate(parts[:-1]):
        psot = end - start
        n_start, _, n_end = parts[i + 1]
        found.append(("tile-part %d Psot 0" % i, with_psot(cs, start, 0), i in lasts))
        # A length leading to a later tile-part is trusted: the one it
        # takes in is data of this one (its tile loses it, as the peers'
        # does); never 1.
        found.append(("tile-part %d Psot takes in the next" % i,
                      with_psot(cs, start, psot + n_end - n_start), False))
        every = with_psot(every, start, psot + 1)
    if len(parts) > 1:
        found.append(("every Psot +1", every, False))
    return found


def sot_mutants(cs, rng):
    """(name, bytes) with one field of a tile-part header's SOT changed."""
    parts = tile_parts(cs)
    found = []
    for i in sorted(rng.sample(range(len(parts)), min(len(parts), 4))):
        start = parts[i][0]
        for name, offset, size, change in (
                ("Psot +1", 6, 4, 1), ("Psot -1", 6, 4, -1), ("Psot +9", 6, 4, 9),
                ("Psot 0", 6, 4, None), ("Isot +1", 4, 2, 1), ("TPsot +1", 10, 1, 1),
                ("TNsot +1", 11, 1, 1), ("TNsot -1", 11, 1, -1), ("TNsot 0", 11, 1, None)):
            v = int.from_bytes(cs[start + offset:start + offset + size], "big")
            nv = 0 if change is None else (v + change) % (1 << (8 * size))
            if nv != v:
                found.append(("tile-part %d %s" % (i, name), cs[:start + offset] +
                              nv.to_bytes(size, "big") + cs[start + offset + size:]))
    return found


def tile_grid(cs):
    """(tile width, tile height, tiles across) from the SIZ segment."""
    at = cs.index(b"\xFF\x51")
    width, tile_w, tile_h = u32(cs, at + 6), u32(cs, at + 22), u32(cs, at + 26)
    return tile_w, tile_h, (width + tile_w - 1) // tile_w


def sot_runs(cs, rng):
    """(name, bytes, tile) of runs of one to three SOT segments written over
    a tile-part's coded data (past its first bytes), each naming a tile of
    the stream, the first one's length leading exactly to the next
    tile-part, the others' of 0 or leading there too; only tile-parts whose
    own length leads on. Up to four tile-parts drawn at random."""
    parts = tile_parts(cs)
    tiles = 1 + max(sot_fields(cs, p[0])[0] for p in parts)
    found = []
    chosen = sorted(rng.sample(range(len(parts)), min(len(parts), 4)))
    for i in chosen:
        start, body_at, end = parts[i]
        count = rng.randint(1, 3)
        room = end - body_at - 12 * count - 8
        if not u32(cs, start + 6) or room < 8:
            continue
        at = body_at + 8 + rng.randrange(room)
        run_bytes = b""
        for k in range(count):
            here = at + 12 * k
            psot = end - here if k == 0 or rng.random() < 0.5 else 0
            run_bytes += b"\xFF\x90\x00\x0A" + struct.pack(
                ">HIBB", rng.randrange(tiles), psot, 0, rng.randint(0, 1))
        found.append(("SOT run of %d in tile-part %d at %d" % (count, i, at),
                      cs[:at] + run_bytes + cs[at + len(run_bytes):], sot_fields(cs, start)[0]))
    return found


def tiles_differing(a, b, cs):
    """The tiles in which two RGB pictures of the stream differ."""
    if a is None or b is None or len(a) != len(b):
        return None
    tile_w, tile_h, across = tile_grid(cs)
    found = set()
    for y in range(HEIGHT):
        row = y * WIDTH * 3
        for tx in range(across):
            x0, x1 = tx * tile_w, min(WIDTH, (tx + 1) * tile_w)
            if a[row + x0 * 3:row + x1 * 3] != b[row + x0 * 3:row + x1 * 3]:
                found.add((y // tile_h) * across + tx)
    return found


def many_absent_tiles(cs):
    """The stream with its SIZ claiming 4,064 x 3,904 pixels in tiles of
    16 x 16: one tile brings data, 61,975 none."""
    at = cs.index(b"\xFF\x51")
    return (cs[:at + 6] + struct.pack(">II", 4064, 3904) + cs[at + 14:at + 22] +
            struct.pack(">II", 16, 16) + cs[at + 30:])


def wrapped_jp2(cs):
    """The code-stream in a JP2 file whose boxes all give their lengths, as
    most encoders write them: the image header from the SIZ, sRGB or grey."""
    at = cs.index(b"\xFF\x51")
    xs, ys, x0, y0 = struct.unpack(">IIII", cs[at + 6:at + 22])
    n = u16(cs, at + 38)

    def box(kind, body):
        return struct.pack(">I", len(body) + 8) + kind + body

    ihdr = box(b"ihdr", struct.pack(">IIHBBBB", ys - y0, xs - x0, n, cs[at + 40], 7, 0, 0))
    colr = box(b"colr", b"\x01\x00\x00" + struct.pack(">I", 16 if n >= 3 else 17))
    return (box(b"jP  ", b"\x0D\x0A\x87\x0A") + box(b"ftyp", b"jp2 \0\0\0\0jp2 ") +
            box(b"jp2h", ihdr + colr) + box(b"jp2c", cs))


def middle_parts_dropped(cs):
    """(name, bytes) of the stream without one tile-part from the middle of a
    tile of three or more, the later tile-parts' indices and the tile's
    counts mended."""
    parts = tile_parts(cs)
    by_tile = {}
    for i, (start, _, _) in enumerate(parts):
        by_tile.setdefault(u16(cs, start + 4), []).append(i)
    found = []
    for tile, idx in sorted(by_tile.items())[:2]:
        for k in idx[1:-1][:3]:
            start, _, end = parts[k]
            out = bytearray(cs[:start] + cs[end:])
            n = 0
            for j in idx:
                if j == k:
                    continue
                at = parts[j][0] - (end - start if j > k else 0)
                out[at + 10] = n
                if out[at + 11]:
                    out[at + 11] = len(idx) - 1
                n += 1
            found.append(("tile %d tile-part %d of %d dropped, indices mended" % (
                tile, idx.index(k), len(idx)), bytes(out)))
    return found


def gives_lengths(cs):
    """Whether TLM segments in the main header, or PLT segments from each
    tile's first tile-part header on, give the tile-parts' or the packets'
    lengths."""
    def codes(at, end):
        found = set()
        while at + 4 <= end and cs[at] == 0xFF:
            found.add(u16(cs, at))
            if u16(cs, at) in (0xFF90, 0xFF93):
                break
            at += 2 + u16(cs, at + 2)
        return found
    parts = tile_parts(cs)
    if not parts:
        return False
    firsts = [p for p in parts if cs[p[0] + 10] == 0]
    return 0xFF55 in codes(2, parts[0][0]) or \
        all(0xFF58 in codes(start + 12, body) for start, body, _ in firsts)


# Packet and tile-part lengths in every placement the format allows, and
# tile-parts moved under them.

def taken_apart(cs):
    """The main header's segments (after SOC), each tile-part as [SOT
    segment, its other header segments, its PLT lengths, its body], and
    what follows the last tile-part."""
    at, main = 2, []
    while u16(cs, at) != 0xFF90:
        main.append(cs[at:at + 2 + u16(cs, at + 2)])
        at += 2 + u16(cs, at + 2)
    parts = []
    for start, body_at, end in tile_parts(cs):
        segs, lengths, h = [], [], start + 12
        while h < body_at - 2:
            seg = cs[h:h + 2 + u16(cs, h + 2)]
            if u16(seg, 0) == 0xFF58:
                lengths.append(seg)
            else:
                segs.append(seg)
            h += len(seg)
        parts.append([cs[start:start + 12], segs, plt_lengths(lengths), cs[body_at:end]])
        at = end
    return main, parts, cs[at:]


def plt_lengths(segments):
    """The packet lengths of PLT segments, in index order."""
    found, value = [], 0
    for seg in sorted(segments, key=lambda s: s[4]):
        for b in seg[5:]:
            value = value << 7 | (b & 0x7F)
            if not b & 0x80:
                found.append(value)
                value = 0
    return found


def marker_segment(code, body):
    return struct.pack(">HH", code, len(body) + 2) + body


def plt_segments(lengths, pieces=1):
    """PLT segments giving the lengths, split into `pieces` at packets."""
    def varint(v):
        out = [v & 0x7F]
        v >>= 7
        while v:
            out.append(0x80 | v & 0x7F)
            v >>= 7
        return bytes(reversed(out))
    n, out = max(1, -(-len(lengths) // pieces)), []
    for k in range(0, len(lengths), n):
        out.append(marker_segment(0xFF58, bytes([len(out)]) +
                                  b"".join(varint(v) for v in lengths[k:k + n])))
    return out


def put_together(main, parts, tail, plt, tlm):
    """The stream of `parts` with plt[i] (PLT segments) in tile-part i's
    header, its Psots mended; with `tlm` a TLM segment giving every
    tile-part replaces the main header's, else the main header stays."""
    bodies = []
    for (sot, segs, _, body), extra in zip(parts, plt):
        header = b"".join(segs + extra)
        psot = 12 + len(header) + 2 + len(body) if u32(sot, 6) else 0
        bodies.append(sot[:6] + struct.pack(">I", psot) + sot[10:] + header + b"\xFF\x93" + body)
    if tlm:
        main = [m for m in main if u16(m, 0) != 0xFF55] + [marker_segment(0xFF55, b"\x00\x60" + b"".join(
            struct.pack(">HI", u16(p[0], 4), len(b)) for p, b in zip(parts, bodies)))]
    return b"\xFF\x4F" + b"".join(main) + b"".join(bodies) + tail


def packet_lengths_known(cs):
    """Each tile-part's packet lengths from its PLT segments or, where every
    packet has its SOP marker, from those; None when neither gives them."""
    main, parts, tail = taken_apart(cs)
    found = []
    for i, part in enumerate(parts):
        if part[2]:
            found.append(part[2])
            continue
        spans = packets(cs, tile_parts(cs)[i])
        if not spans and part[3]:
            return None
        found.append([e - s for s, e in spans])
    return found


def plt_placements(cs):
    """(name, bytes) of the stream with its packet lengths in PLT segments
    placed as the format allows (any tile-part header or none, split over
    segments, all of a tile's in its first), with and without a TLM."""
    lengths = packet_lengths_known(cs)
    if lengths is None or not any(p[2] for p in taken_apart(cs)[1]):
        return []
    main, parts, tail = taken_apart(cs)
    main = [m for m in main if u16(m, 0) != 0xFF55]
    n = len(parts)
    tile = [u16(p[0], 4) for p in parts]
    last = [tile[i] not in tile[i + 1:] for i in range(n)]
    first = [parts[i][0][10] == 0 for i in range(n)]
    all_in_first = [plt_segments([v for j in range(i, n) if tile[j] == tile[i] for v in lengths[j]], 2)
                    if first[i] else [] for i in range(n)]
    where = {
        "first tile-part of each tile": [plt_segments(lengths[i]) if first[i] else [] for i in range(n)],
        "last tile-part of each tile": [plt_segments(lengths[i]) if last[i] else [] for i in range(n)],
        "every other tile-part": [plt_segments(lengths[i]) if i % 2 == 0 else [] for i in range(n)],
        "every other from the second": [plt_segments(lengths[i]) if i % 2 else [] for i in range(n)],
        "none": [[] for _ in range(n)],
        "split over three segments": [plt_segments(lengths[i], 3) for i in range(n)],
        "all in each tile's first": all_in_first,
    }
    return [("PLT %s%s" % (name, ", TLM" if tlm else ""), put_together(main, parts, tail, plt, tlm))
            for name, plt in where.items() for tlm in (False, True)]


def moved_tile_parts(cs):
    """The stream under each form of length markers (none, PLT in every
    tile-part, TLM, both; PLT where the packets' lengths are known), and its
    mutants with tile-parts of a tile swapped, dropped from the middle or
    repeated, the tile's indices and counts mended and the markers left as
    written: [(form, base, [(kind, name, bytes, told by the TLM)])]."""
    main, parts, tail = taken_apart(cs)
    main = [m for m in main if u16(m, 0) != 0xFF55]
    lengths = packet_lengths_known(cs)
    n = len(parts)
    tile = [u16(p[0], 4) for p in parts]
    by_tile = {}
    for i in range(n):
        by_tile.setdefault(tile[i], []).append(i)
    several = [idx for _, idx in sorted(by_tile.items()) if len(idx) > 1][:2]
    if not several:
        return []

    def mended(items, order):
        """The tile-parts in `order`, each tile's indices in stream order and
        its count where given."""
        out = [[bytearray(items[i][0])] + items[i][1:] for i in order]
        count, seen = {}, {}
        for p in out:
            count[u16(p[0], 4)] = count.get(u16(p[0], 4), 0) + 1
        for p in out:
            t = u16(p[0], 4)
            p[0][10] = seen.get(t, 0)
            seen[t] = p[0][10] + 1
            if p[0][11]:
                p[0][11] = count[t]
            p[0] = bytes(p[0])
        return out

    def told(items, order):
        """Whether the TLM as written tells: the tiles and lengths differ."""
        size = [len(p[3]) + sum(map(len, p[1])) for p in items]
        return len(order) != n or any(tile[a] != tile[b] or size[a] != size[b]
                                      for a, b in zip(order, range(n)))

    forms = [("none", False, False), ("TLM", False, True)]
    if lengths is not None:
        forms += [("PLT", True, False), ("PLT and TLM", True, True)]
    found = []
    for form, plt, tlm in forms:
        items = [[p[0], p[1] + (plt_segments(lengths[i]) if plt else []), None, p[3]]
                 for i, p in enumerate(parts)]
        none = [[] for _ in range(n + 1)]
        base = put_together(main, items, tail, none, tlm)
        base_main = taken_apart(base)[0]
        mutated = []
        orders = []
        for idx in several:
            for a, b in zip(idx, idx[1:]):
                order = list(range(n))
                order[a], order[b] = b, a
                orders.append(("swap", "tile %d tile-parts %d and %d swapped" % (
                    tile[a], idx.index(a), idx.index(b)), order))
            for k in idx[1:-1][:3]:
                orders.append(("drop", "tile %d tile-part %d dropped" % (tile[k], idx.index(k)),
                               [i for i in range(n) if i != k]))
            for k in idx[:3]:
                orders.append(("repeat", "tile %d tile-part %d repeated" % (tile[k], idx.index(k)),
                               [i for i in range(n) for _ in range(2 if i == k else 1)]))
        for kind, name, order in orders:
            data = put_together(base_main, mended(items, order), tail, none, False)
            mutated.append((kind, name, data, tlm and told(items, order)))
        found.append((form, base, mutated))
    return found


def last_of_tile(cs, parts, i):
    """Whether tile-part i is the last of its tile."""
    return all(u16(cs, p[0] + 4) != u16(cs, parts[i][0] + 4) for p in parts[i + 1:])


def mutants(cs, rng):
    """(name, bytes, kind) of the changed copies of a stream; kind "damage",
    "truncation" (as an encoder truncates) or "shift" (a tile-part other
    than its tile's last lengthened)."""
    parts = tile_parts(cs)
    found = []
    chosen = parts if len(parts) <= 6 else rng.sample(parts, 6)
    for part in chosen:
        i = parts.index(part)
        last = last_of_tile(cs, parts, i)
        start, body_at, end = part
        whole = cs[start:end]
        found.append(("tile-part %d dropped" % i, cs[:start] + cs[end:], "damage"))
        found.append(("tile-part %d repeated" % i, cs[:end] + whole + cs[end:], "damage"))
        if i + 1 < len(parts):
            n_start, _, n_end = parts[i + 1]
            found.append(("tile-part %d swapped" % i,
                          cs[:start] + cs[n_start:n_end] + whole + cs[n_end:], "damage"))
        body = cs[body_at:end]
        for k in (1, 7):
            if len(body) > k:
                # Bytes 00 or 80 cut from a tile-part other than its tile's
                # last may be packets that bring nothing: the rest are read
                # shifted.
                kind = "truncation" if last else \
                    "shift" if all(b in (0, 0x80) for b in body[-k:]) else "damage"
                found.append(("tile-part %d cut by %d" % (i, k),
                              replace_body(cs, part, body[:-k]), kind))
        for k in (1, 9):
            found.append(("tile-part %d lengthened by %d" % (i, k),
                          replace_body(cs, part, body + bytes(k)), "damage" if last else "shift"))
        spans = packets(cs, part)
        for j in (rng.sample(range(len(spans)), 4) if len(spans) > 4 else range(len(spans))):
            s, e = spans[j]
            rel_s, rel_e = s - body_at, e - body_at
            pk = body[rel_s:rel_e]
            name = "tile-part %d packet %d" % (i, j)
            tail = "truncation" if last and j + 1 == len(spans) else "damage"
            found.append((name + " dropped", replace_body(cs, part, body[:rel_s] + body[rel_e:]),
                          tail))
            found.append((name + " repeated",
                          replace_body(cs, part, body[:rel_e] + pk + body[rel_e:]), "damage"))
            if j + 1 < len(spans):
                n_s, n_e = spans[j + 1][0] - body_at, spans[j + 1][1] - body_at
                found.append((name + " swapped", replace_body(
                    cs, part, body[:rel_s] + body[n_s:n_e] + pk + body[n_e:]), "damage"))
            if len(pk) > 7:
                found.append((name + " cut", replace_body(
                    cs, part, body[:rel_e - 1] + body[rel_e:]), tail))
            # A zero byte after a tile-part's last packet is one more (empty)
            # packet there.
            found.append((name + " lengthened", replace_body(
                cs, part, body[:rel_e] + b"\x00" + body[rel_e:]),
                "shift" if not last and j + 1 == len(spans) else "damage"))
    # The first tile's last tile-part cut in the middle with its length as it
    # was: the stream ends inside it.
    last = max(k for k in range(len(parts)) if u16(cs, parts[k][0] + 4) == u16(cs, parts[0][0] + 4))
    start, body_at, end = parts[last]
    if end - body_at > 4:
        middle = (body_at + end) // 2
        found.append(("tile-part %d cut, its length as it was" % last,
                      cs[:middle] + b"\xFF\xD9", "damage"))
    # Body bytes set to 00 or to a marker code.
    bodies = [(b, e) for _, b, e in parts if e - b > 4]
    for _ in range(10):
        if not bodies:
            break
        b, e = rng.choice(bodies)
        at = rng.randrange(b, e - 2)
        if rng.random() < 0.5:
            if cs[at] != 0:
                found.append(("byte %d set to 00" % at, cs[:at] + b"\x00" + cs[at + 1:], "damage"))
        else:
            code = 0x90 + rng.randrange(16)
            found.append(("bytes %d set to FF %02X" % (at, code),
                          cs[:at] + bytes([0xFF, code]) + cs[at + 2:], "damage"))
    return found


def truncated(cs):
    """The stream cut in the middle of its first tile's last tile-part, its
    length mended (or 0 where it was 0)."""
    parts = tile_parts(cs)
    last = max(k for k in range(len(parts)) if u16(cs, parts[k][0] + 4) == u16(cs, parts[0][0] + 4))
    start, body_at, end = parts[last]
    if end - body_at < 8:
        return None
    return replace_body(cs, parts[last], cs[body_at:(body_at + end) // 2])


def fewer_layers(cs, options):
    """A stream divided by layer (one tile-part per layer in each tile) with
    its coding style naming one layer fewer, or None. Where the encoder was
    told what divides the tile-parts, only a division by layer counts: a
    division by resolution or component can give as many tile-parts."""
    division = re.search(r"-(?:TP|u) ([RLC])", options)
    if division and division.group(1) != "L":
        return None
    at = cs.find(b"\xFF\x52")
    layers = u16(cs, at + 6)
    parts = tile_parts(cs)
    tiles = len(set(u16(cs, p[0] + 4) for p in parts))
    if layers < 2 or len(parts) != tiles * layers:
        return None
    return cs[:at + 6] + struct.pack(">H", layers - 1) + cs[at + 8:]


def random_sops_out(cs, rng):
    """A random subset of the SOP marker segments taken out."""
    return sops_taken_out(cs, lambda j: rng.random() < 0.5)


def load(iltool, path, out):
    """(exit status, messages, pixels) of a full load through iltool."""
    if os.path.exists(out):
        os.remove(out)
    r = run([iltool, "topam", path, out], timeout=60)
    text = r.stdout.decode("utf-8", "replace")
    said = [l for l in text.splitlines() if l.startswith(("Error", "Warning"))]
    return r.returncode, said, pixels(out) if r.returncode == 0 else None


def first_message(said):
    """The first message, without the count of those left out."""
    return said[0].split(" (and ")[0] if said else ""


def load_info(iltool, path):
    """(result, messages) of a header-only load through iltool info."""
    r = run([iltool, "info", path], timeout=60)
    text = r.stdout.decode("utf-8", "replace")
    said = [l for l in text.splitlines() if l.startswith(("Error", "Warning"))]
    results = [l.split()[1] for l in text.splitlines() if l.startswith("result:")]
    result = results[0] if results else "none"
    return (result if result in ("1", "2") else "failed"), said


def ends_segment(iltool, data, cs, name, path, out):
    """True when each byte of an FF 9x pair, changed alone, loads as 1
    silently: the pair may lie across the end of a block's bytes."""
    at = int(name.split()[1])
    try:
        # The same pair a byte earlier is refused: the check is live there.
        if at > 0:
            open(path, "wb").write(cs[:at - 1] + data[at:at + 2] + cs[at + 1:])
            if load(iltool, path, out)[0] == 0:
                return False
        for one in (cs[:at] + b"\xFF" + cs[at + 1:],
                    cs[:at + 1] + data[at + 1:at + 2] + cs[at + 2:]):
            if one == cs:
                continue
            open(path, "wb").write(one)
            status, said, _ = load(iltool, path, out)
            if status != 0 or said:
                return False
        return True
    except subprocess.TimeoutExpired:
        return False
    finally:
        open(path, "wb").write(data)


def unmarked_swaps(cs, every):
    """A stream with SOP markers (numbered by each packet's index in the
    tile, as opj_compress numbers them) with the markers taken out (every
    `every`-th kept, from the first; none when 0, the coding style's flag
    cleared), and its mutants with two neighbouring unmarked packets of a
    tile-part swapped, and each unmarked packet repeated after itself: (base,
    [(name, bytes, index of the first packet)], [(name, bytes, index)])."""
    out, prev, places, heads = b"", 0, [], []
    count = 0
    for start, body_at, end in tile_parts(cs):
        spans = packets(cs, (start, body_at, end))
        out += cs[prev:body_at]
        head = len(out) - (body_at - start)
        local = []
        for s, e in spans:
            keep = every and count % every == 0
            at = len(out)
            out += cs[s:e] if keep else cs[s + 6:e]
            local.append((at, len(out), keep, u16(cs, s + 4)))
            count += 1
        out = out[:head + 6] + struct.pack(">I", len(out) - head) + out[head + 10:]
        places.append(local)
        heads.append(head)
        prev = end
    out += cs[prev:]
    if not every:
        at = out.find(b"\xFF\x52")
        out = out[:at + 4] + bytes([out[at + 4] & ~2]) + out[at + 5:]
    swaps, repeats = [], []
    for k, local in enumerate(places):
        for j, (a0, a1, marked, n0) in enumerate(local):
            if marked:
                continue
            repeated = out[:a1] + out[a0:a1] + out[a1:]
            repeats.append(("tile-part %d packet %d repeated (no SOP)" % (k, j), with_psot(
                repeated, heads[k], u32(out, heads[k] + 6) + a1 - a0), n0))
        for j in range(len(local) - 1):
            (a0, a1, m0, n0), (b0, b1, m1, _) = local[j], local[j + 1]
            swapped = out[:a0] + out[b0:b1] + out[a0:a1] + out[b1:]
            if m0 or m1 or swapped == out:
                continue
            swaps.append(("tile-part %d packets %d and %d swapped (%s)" % (
                k, j, j + 1, "SOP on every %d" % every if every else "no SOP"), swapped, n0))
    return out, swaps, repeats


def lossy_stream(encoder, options):
    """Streams of the 9/7 wavelet, whose decoders each round their own
    floats."""
    return "-I" in options.split() or (encoder == "vx" and "lossless" not in options)


def sweep_stream(task):
    index, encoder, options, iltool, work, keep = task
    rng = random.Random(index)
    folder = os.path.join(work, "s%02d" % index)
    os.makedirs(folder, exist_ok=True)
    src = os.path.join(work, "in.ppm")
    made = os.path.join(folder, "made.jp2" if encoder == "vx" else "made.j2k")
    if encoder == "vx":
        r = run([iltool, "convert", src, made] + options.split())
    else:
        tool = "opj_compress" if encoder == "opj" else "grk_compress"
        r = run([tool, "-i", src, "-o", made] + options.split())
    row = {"name": "%s %s" % (encoder, options), "exceptions": []}
    if r.returncode != 0 or not os.path.exists(made):
        row["exceptions"].append("encoder failed: " + r.stdout.decode("utf-8", "replace")[-200:])
        return row
    cs = codestream_of(open(made, "rb").read())
    stream = os.path.join(folder, "s.j2k")
    open(stream, "wb").write(cs)
    out = os.path.join(folder, "out.pam")
    status, said, ours = load(iltool, stream, out)
    peers = {}
    for name, tool, threads in (("opj", "opj_decompress", ["-threads", "1"]),
                                ("grk", "grk_decompress", ["-H", "1"])):
        ppm = os.path.join(folder, name + ".ppm")
        run([tool, "-i", stream, "-o", ppm] + threads, timeout=60)
        peers[name] = pixels(ppm)
    row["whole"] = "1" if status == 0 and not said else "NOT 1" if status else "1 with message"
    if status != 0 or said:
        row["exceptions"].append("intact stream: status %d %s" % (status, said[:1]))
    agree = peers["opj"] is not None and peers["opj"] == peers["grk"]
    row["peers"] = "peers differ"
    if agree:
        # The 9/7 path rounds its own floats: within 2 of the peers.
        peak = 256 if ours is None or len(ours) != len(peers["opj"]) else max(
            abs(a - b) for a, b in zip(ours, peers["opj"]))
        lossy = lossy_stream(encoder, options)
        row["peers"] = "=" if peak == 0 else "within %d" % peak if lossy and peak <= 2 else \
            "DIFFERS %d" % peak
        if row["peers"].startswith("DIFFERS"):
            row["exceptions"].append("intact stream differs from both peers by up to %d" % peak)
    row["sop"] = "-"
    thinned = [t for t in [some_sops_out(cs)] + [random_sops_out(cs, rng) for _ in range(3)] if t]
    if thinned:
        bad = 0
        for k, t in enumerate(thinned):
            path = os.path.join(folder, "some-sops.j2k")
            open(path, "wb").write(t)
            t_status, t_said, t_pixels = load(iltool, path, out)
            if t_status == 0 and not t_said and t_pixels == ours:
                continue
            bad += 1
            row["exceptions"].append("SOPs left out (%s): status %d %s%s" % (
                "every other" if k == 0 else "random", t_status, t_said[:1],
                "" if t_pixels == ours else " picture changed"))
        row["sop"] = "1 =" if not bad else "%d bad" % bad
    path = os.path.join(folder, "m.j2k")
    whole_ok = 0
    for name, data in whole_variants(cs):
        open(path, "wb").write(data)
        w_status, w_said, w_pixels = load(iltool, path, out)
        i_result, i_said = load_info(iltool, path)
        if w_status != 0 or w_said or w_pixels != ours:
            row["exceptions"].append("%s: status %d %s%s" % (
                name, w_status, w_said[:1], "" if w_pixels == ours else " picture changed"))
        elif i_result != "1" or i_said:
            row["exceptions"].append("%s: header-only %s %s" % (name, i_result, i_said[:1]))
        else:
            whole_ok += 1
    row["lengths"] = "%d/%d" % (whole_ok, len(whole_variants(cs)))
    for name, data, keeps in length_mutants(cs):
        open(path, "wb").write(data)
        try:
            m_status, _, _ = load(iltool, path, out)
        except subprocess.TimeoutExpired:
            row["exceptions"].append(name + ": no answer in 60 s")
            continue
        if m_status == 0:
            row["exceptions"].append(name + ": loads 1")
        elif keeps and pixels(out) != ours:
            row["exceptions"].append(name + ": tiles lost")
    # SOT-like bytes inside a tile-part whose length leads on are damage of
    # its tile's data: not 1, and no other tile changed.
    runs = sot_runs(cs, rng)
    runs_ok = 0
    for name, data, tile in runs:
        open(path, "wb").write(data)
        try:
            r_status, _, _ = load(iltool, path, out)
        except subprocess.TimeoutExpired:
            row["exceptions"].append(name + ": no answer in 60 s")
            continue
        changed = tiles_differing(pixels(out), ours, cs)
        if r_status == 0:
            row["exceptions"].append(name + ": loads 1")
        elif changed is None or changed - {tile}:
            row["exceptions"].append("%s: tiles lost (%s)" % (
                name, "no picture" if changed is None else sorted(changed - {tile})))
        else:
            runs_ok += 1
    row["SOT runs"] = "%d/%d" % (runs_ok, len(runs))
    if len(tile_parts(cs)) == 1:
        # Its one tile is smaller now: its packets read as damage or not.
        open(path, "wb").write(many_absent_tiles(cs))
        if load(iltool, path, out)[0] == 0 or load_info(iltool, path)[0] == "1":
            row["exceptions"].append("61,976 tiles claimed: loads 1")
    header_same = 0
    mutated = sot_mutants(cs, rng)
    for name, data in mutated:
        open(path, "wb").write(data)
        try:
            f_status, f_said, _ = load(iltool, path, out)
            i_result, i_said = load_info(iltool, path)
        except subprocess.TimeoutExpired:
            row["exceptions"].append(name + ": no answer in 60 s")
            continue
        # A damaged load writes its picture; a failed one none.
        full = "1" if f_status == 0 else "2" if os.path.exists(out) else "failed"
        if full == i_result and first_message(f_said) == first_message(i_said):
            header_same += 1
        else:
            row["exceptions"].append("%s: full %s %s, header-only %s %s" % (
                name, full, f_said[:1], i_result, i_said[:1]))
    row["headers"] = "%d/%d" % (header_same, len(mutated))
    cuts_same = 0
    for k in range(1, 12):
        end = len(cs) * k // 12
        open(path, "wb").write(cs[:end])
        try:
            f_status, f_said, _ = load(iltool, path, out)
            i_result, i_said = load_info(iltool, path)
        except subprocess.TimeoutExpired:
            row["exceptions"].append("cut at %d: no answer in 60 s" % end)
            continue
        full = "1" if f_status == 0 else "2" if os.path.exists(out) else "failed"
        if full == "2" and i_result == "2" and first_message(f_said) == first_message(i_said):
            cuts_same += 1
        else:
            row["exceptions"].append("cut at %d: full %s %s, header-only %s %s" % (
                end, full, f_said[:1], i_result, i_said[:1]))
    row["cuts"] = "%d/11" % cuts_same
    # JP2 files cut inside their code-stream box (whose length they give):
    # the cut code-stream, answered as the same cut of the raw stream is by
    # both loads, with its rows; where the raw cut shows no loss (its EOC
    # cut off) the box's length does: 2.
    jp2 = wrapped_jp2(cs)
    head = len(jp2) - len(cs)
    jp2_ok, cuts = 0, (len(cs) // 2, len(cs) * 9 // 10, len(cs) - 1)
    lost = "Unexpected end of data"
    for length in cuts:
        answers = []
        for name, data in (("cut.jp2", jp2[:head + length]), ("cut.j2k", cs[:length])):
            path = os.path.join(folder, name)
            open(path, "wb").write(data)
            c_status, c_said, _ = load(iltool, path, out)
            full = "1" if c_status == 0 else "2" if os.path.exists(out) else "failed"
            answers.append((full, first_message(c_said), pixels(out), load_info(iltool, path)))
        (j_full, j_said, j_pixels, (j_info, j_isaid)), (r_full, r_said, r_pixels, (r_info, r_isaid)) \
            = answers
        want = ("2", lost) if r_full == "1" else (r_full, r_said)
        want_info = ("2", lost) if r_info == "1" else (r_info, first_message(r_isaid))
        got_info = (j_info, first_message(j_isaid))
        if (j_full, j_said) == (want[0], j_said if r_full == "1" else want[1]) and \
                (r_full != "1" or j_said.endswith(lost)) and j_pixels == r_pixels and \
                got_info[0] == want_info[0] and (got_info[1].endswith(lost) if r_info == "1"
                                                 else got_info[1] == want_info[1]):
            jp2_ok += 1
        else:
            row["exceptions"].append("JP2 cut to %d of %d code-stream bytes: full %s %s, "
                                     "header-only %s %s; raw cut %s %s, %s %s%s" % (
                                         length, len(cs), j_full, j_said, j_info, got_info[1],
                                         r_full, r_said, r_info, first_message(r_isaid),
                                         "" if j_pixels == r_pixels else ", rows differ"))
    row["JP2 cut"] = "%d/%d" % (jp2_ok, len(cuts))
    # A tile-part dropped from the middle of its tile, its followers'
    # indices and the counts mended: never 1 with another picture where the
    # packets have SOP markers. Without them, the next tile-part's packets
    # may read soundly in its place and end as a truncation: nothing in the
    # format tells, so that is counted apart (measured).
    dropped = middle_parts_dropped(cs)
    marked = bool(cs[cs.index(b"\xFF\x52") + 4] & 2) or gives_lengths(cs)
    caught = 0
    for name, data in dropped:
        path = os.path.join(folder, "m.j2k")
        open(path, "wb").write(data)
        d_status, d_said, d_pixels = load(iltool, path, out)
        if d_status != 0 or d_pixels == ours:
            caught += 1
        elif not marked:
            row["unmarked drops"] = row.get("unmarked drops", 0) + 1
        else:
            row["exceptions"].append(name + ": loads 1 with a changed picture" +
                                     (" (%s)" % d_said[0] if d_said else ""))
    row["unmarked of"] = len(dropped) if not marked else 0
    row["mid drop"] = "%d/%d" % (caught, len(dropped)) if dropped else "-"
    # Whole side: the encoder's truncation, and tile-parts the coding style
    # does not use, as the peer decodes them.
    # Where TLM or PLT segments give the lengths as written, a truncation
    # with its Psot alone mended disagrees with them: damage.
    told = gives_lengths(cs)
    for column, changed in (("cut", truncated(cs)), ("fewer L", fewer_layers(cs, options))):
        row[column] = "-"
        if changed is None:
            continue
        path = os.path.join(folder, "whole.j2k")
        open(path, "wb").write(changed)
        w_status, w_said, w_pixels = load(iltool, path, out)
        if column == "cut" and told:
            row[column] = "not 1" if w_status != 0 else "1"
            if w_status == 0:
                row["exceptions"].append("cut: loads 1 against its length markers")
            continue
        peer = os.path.join(folder, "whole-peer.ppm")
        run(["opj_decompress", "-i", path, "-o", peer, "-threads", "1"], timeout=60)
        p_pixels = pixels(peer)
        if w_status != 0 or w_said:
            row[column] = "NOT 1"
            row["exceptions"].append("%s: status %d %s" % (column, w_status, w_said[:1]))
        elif p_pixels is not None and p_pixels != w_pixels and not lossy_stream(encoder, options):
            row[column] = "1 differs"
            row["exceptions"].append("%s: loads 1, other than opj_decompress" % column)
        else:
            row[column] = "1 =" if p_pixels is not None else "1"
    # Packet lengths in every placement the format allows: whole, silent
    # and equal.
    placed = plt_placements(cs)
    placed_ok = 0
    for name, data in placed:
        path = os.path.join(folder, "placed.j2k")
        open(path, "wb").write(data)
        p_status, p_said, p_pixels = load(iltool, path, out)
        if p_status == 0 and not p_said and p_pixels == ours:
            placed_ok += 1
        else:
            row["exceptions"].append("%s: status %d %s%s" % (
                name, p_status, p_said[:1], "" if p_pixels == ours else " picture changed"))
    row["PLT places"] = "%d/%d" % (placed_ok, len(placed)) if placed else "-"
    # Tile-parts of a tile swapped, dropped or repeated, their indices
    # mended, under each form of length markers: a TLM that gives other
    # tiles or lengths tells; what else stays untold is measured.
    row["moved"] = {}
    for form, base, moved in moved_tile_parts(cs):
        path = os.path.join(folder, "moved.j2k")
        open(path, "wb").write(base)
        b_status, b_said, b_pixels = load(iltool, path, out)
        if b_status != 0 or b_said or b_pixels != ours:
            row["exceptions"].append("lengths as %s: status %d %s%s" % (
                form, b_status, b_said[:1], "" if b_pixels == ours else " picture changed"))
            continue
        for kind, name, data, tlm_tells in moved:
            open(path, "wb").write(data)
            try:
                m_status, m_said, m_pixels = load(iltool, path, out)
            except subprocess.TimeoutExpired:
                row["exceptions"].append("%s under %s: no answer in 60 s" % (name, form))
                continue
            untold = m_status == 0 and m_pixels != ours
            tally = row["moved"].setdefault((kind, form), [0, 0])
            tally[0] += untold
            tally[1] += 1
            if untold and tlm_tells:
                row["exceptions"].append("%s under %s: loads 1 with a changed picture, though "
                                         "the TLM tells" % (name, form))
    counts = {"not 1": 0, "1 same": 0, "1 changed": 0, "byte 00": 0, "FF end": 0, "trunc": 0,
              "shifted": 0}
    for n, (name, data, kind) in enumerate(mutants(cs, rng)):
        path = os.path.join(folder, "m.j2k")
        open(path, "wb").write(data)
        try:
            m_status, m_said, m_pixels = load(iltool, path, out)
        except subprocess.TimeoutExpired:
            row["exceptions"].append(name + ": no answer in 60 s")
            continue
        if m_status >= 128 or m_status < 0:
            row["exceptions"].append("%s: ended by signal (%d)" % (name, m_status))
        if kind == "truncation" and told:
            kind = "damage"
        if kind == "truncation":
            # Whole: as an encoder truncates a tile's last tile-part.
            if m_status == 0 and not m_said:
                counts["trunc"] += 1
            else:
                row["exceptions"].append("%s: a truncation, status %d %s" % (
                    name, m_status, m_said[:1]))
            continue
        counts["of kind " + kind] = counts.get("of kind " + kind, 0) + 1
        if m_status != 0:
            counts["not 1"] += 1
        elif m_pixels == ours:
            counts["1 same"] += 1
        elif name.endswith("set to 00"):
            # A byte of arithmetic-coded data changed to any value below
            # 0x90 is coded data still: only the error-resilience modes
            # could find it, and only where their checks fall.
            counts["byte 00"] += 1
        elif name.startswith("bytes ") and ends_segment(iltool, data, cs, name, path, out):
            # 0xFF may end a code-block's bytes; the next byte is another's.
            counts["FF end"] += 1
        elif kind == "shift":
            # More packets in a tile-part, the rest read shifted and ending
            # as a truncation: nothing in the format tells.
            counts["shifted"] += 1
        else:
            counts["1 changed"] += 1
            row["exceptions"].append(name + ": loads 1 with a changed picture")
            if keep:
                shutil.copy(path, os.path.join(keep, "s%02d-m%03d.j2k" % (index, n)))
    # Neighbouring unmarked packets swapped inside a tile-part of a tile of
    # several (opj streams divided by layer or resolution, LRCP, one
    # precinct per resolution: packet n is component n % 3 of its layer
    # and resolution).
    counts["same shape"] = 0
    # Streams with PLT segments are left out: their lengths tell such swaps.
    if encoder == "opj" and "-SOP" in options.split() and "-TP" in options.split() \
            and "-p" not in options.split() and "-c" not in options.split() \
            and "-PLT" not in options.split():
        for every in (0, 3):
            base, swaps, _ = unmarked_swaps(cs, every)
            path = os.path.join(folder, "base.j2k")
            open(path, "wb").write(base)
            b_status, b_said, b_pixels = load(iltool, path, out)
            if b_status != 0 or b_said:
                row["exceptions"].append("SOPs taken out (every %d kept): status %d %s" % (
                    every, b_status, b_said[:1]))
                continue
            for name, data, first in swaps:
                counts["of shape"] = counts.get("of shape", 0) + (first // 3 == (first + 1) // 3)
                path = os.path.join(folder, "m.j2k")
                open(path, "wb").write(data)
                m_status, m_said, m_pixels = load(iltool, path, out)
                if m_status != 0 or m_pixels == b_pixels:
                    counts["not 1" if m_status else "1 same"] += 1
                elif first // 3 == (first + 1) // 3:
                    # Two components' packets of one layer and resolution:
                    # their precincts have the same structure, so each
                    # header reads soundly in the other's place and ends
                    # where the other did. Nothing but the picture tells.
                    counts["same shape"] += 1
                else:
                    counts["1 changed"] += 1
                    row["exceptions"].append(name + ": loads 1 with a changed picture")
    # The same in streams of one tile-part per tile without SOP markers,
    # measured (no rule of the format tells them; the peers decode them
    # silently): neighbouring packets across layers or resolutions swapped,
    # and each packet repeated, that load 1 with another picture.
    opts = options.split()
    if encoder == "opj" and "-SOP" in opts and "-TP" not in opts and "-t" not in opts \
            and "-c" not in opts and ("-p" not in opts or "LRCP" in opts):
        base, swaps, repeats = unmarked_swaps(cs, 0)
        path = os.path.join(folder, "base.j2k")
        open(path, "wb").write(base)
        b_status, b_said, b_pixels = load(iltool, path, out)
        if b_status != 0 or b_said:
            row["exceptions"].append("SOPs taken out: status %d %s" % (b_status, b_said[:1]))
        else:
            across = [m for m in swaps if m[2] // 3 != (m[2] + 1) // 3]
            for key, found in (("swaps", across), ("repeats", repeats)):
                changed = 0
                for name, data, _ in found:
                    path = os.path.join(folder, "m.j2k")
                    open(path, "wb").write(data)
                    m_status, _, m_pixels = load(iltool, path, out)
                    changed += m_status == 0 and m_pixels != b_pixels
                row["unmarked " + key] = (changed, len(found))
    row.update(counts)
    if keep and row["exceptions"]:
        shutil.copy(stream, os.path.join(keep, "s%02d.j2k" % index))
    return row


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep")
    args = parser.parse_args()
    iltool = os.path.abspath(os.path.join(args.build, "tools", "iltool"))
    for tool in (iltool, shutil.which("opj_compress"), shutil.which("grk_compress"),
                 shutil.which("opj_decompress"), shutil.which("grk_decompress")):
        if not tool or not os.path.exists(tool):
            sys.exit("missing tool: %s" % tool)
    keep = os.path.abspath(args.keep) if args.keep else None
    if keep:
        os.makedirs(keep, exist_ok=True)
    work = tempfile.mkdtemp(prefix="j2k_sweep.")
    try:
        write_picture(os.path.join(work, "in.ppm"))
        tasks = [(i, e, o, iltool, work, keep) for i, (e, o) in enumerate(GRID)]
        with multiprocessing.Pool(args.jobs) as pool:
            rows = pool.map(sweep_stream, tasks)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    head = ("%-44s %-8s %-12s %-8s %7s %7s %5s %8s %-9s %-9s %7s %8s %10s %6s %7s %9s %8s %7s "
            "%6s %8s %6s") % (
        "stream", "whole", "vs peers", "SOPs", "lengths", "headers", "cuts", "SOT runs", "cut",
        "fewer L", "JP2 cut", "mid drop", "PLT places", "not 1", "1 same", "1 changed", "byte 00", "FF end",
        "trunc", "shifted", "shape")
    print(head)
    print("-" * len(head))
    keys = ("not 1", "1 same", "1 changed", "byte 00", "FF end", "trunc", "shifted", "same shape")
    total = {k: 0 for k in keys}
    for row in rows:
        for k in total:
            total[k] += row.get(k, 0)
        print("%-44s %-8s %-12s %-8s %7s %7s %5s %8s %-9s %-9s %7s %8s %10s %6d %7d %9d %8d %7d "
              "%6d %8d %6d" % ((
                  row["name"][:44], row.get("whole", "-"), row.get("peers", "-"),
                  row.get("sop", "-"), row.get("lengths", "-"), row.get("headers", "-"),
                  row.get("cuts", "-"), row.get("SOT runs", "-"), row.get("cut", "-"),
                  row.get("fewer L", "-"), row.get("JP2 cut", "-"), row.get("mid drop", "-"),
                  row.get("PLT places", "-")) +
            tuple(row.get(k, 0) for k in keys)))
    print("-" * len(head))
    print("%-44s %-8s %-12s %-8s %7s %7s %5s %8s %-9s %-9s %7s %8s %10s %6d %7d %9d %8d %7d %6d "
          "%8d %6d" % (("all %d streams" % len(rows), "", "", "", "", "", "", "", "", "", "", "",
                        "") +
        tuple(total[k] for k in keys)))
    # What no rule of the format tells, as measured.
    for key, total, what in (
            ("shifted", "of kind shift", "tile-parts other than their tile's last lengthened or "
             "shortened by whole packets (or by an empty packet)"),
            ("same shape", "of shape", "two components' unmarked packets of one layer and "
             "resolution swapped"),
            ("unmarked drops", "unmarked of", "tile-parts dropped from the middle of their tile "
             "without SOP markers, indices mended")):
        print("%s: %d of %d load 1 with another picture" % (
            what, sum(row.get(key, 0) for row in rows), sum(row.get(total, 0) for row in rows)))
    for kind, what in (("swap", "two tile-parts of a tile swapped"),
                       ("drop", "a tile-part dropped from the middle of its tile"),
                       ("repeat", "a tile-part repeated after itself")):
        for form in ("none", "PLT", "TLM", "PLT and TLM"):
            tallies = [row["moved"][(kind, form)] for row in rows
                       if (kind, form) in row.get("moved", {})]
            print("%s, indices mended, length markers %s: %d of %d load 1 with another "
                  "picture" % (what, form, sum(t[0] for t in tallies), sum(t[1] for t in tallies)))
    for key in ("swaps", "repeats"):
        measured = [row["unmarked " + key] for row in rows if "unmarked " + key in row]
        print("unmarked one-tile-part streams (%d), neighbouring packets %s: %d of %d load 1 "
              "with another picture" % (len(measured), "across layers or resolutions swapped"
                                         if key == "swaps" else "repeated",
                                         sum(m[0] for m in measured), sum(m[1] for m in measured)))
    exceptions = [(row["name"], e) for row in rows for e in row["exceptions"]]
    print("\n%d exceptions" % len(exceptions))
    for name, e in exceptions:
        print("  %s: %s" % (name, e))
    return 1 if exceptions else 0


if __name__ == "__main__":
    sys.exit(main())
