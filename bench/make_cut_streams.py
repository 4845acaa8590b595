#!/usr/bin/env python3
"""Writes the JPEG 2000 files whose cost must follow their data, for
j2k_cut_stream_vs_peers.sh to time:

- tall-cut-53.jp2, tall-cut-97.jp2: a JP2 of one tile of WIDTH x HEIGHT (default 4048 x 100000)
  with three 10-bit components, 5/3 or 9/7 over five levels, cut after the packets
  of its lowest resolutions (about 1 MB): every code-block of the upper
  resolutions has no data. Its coded part is a real stream: opj_compress
  codes the picture at an eighth of the size over two levels, whose packets
  are those of the three lowest resolutions of the tall one (the same bands,
  code-blocks and exponents), and they are spliced behind the tall header.
- many-components.j2k: a 49 KB header of a 1 x 1 picture of 16,384 16-bit
  components over 32 levels, with a tile-part of a few zero bytes.

Needs ImageMagick's convert and opj_compress.
Usage: make_cut_streams.py OUTDIR [WIDTH HEIGHT]
"""
import os
import struct
import subprocess
import sys

from stream_bytes import segment, u16, u32


def box(kind, body):
    return u32(len(body) + 8) + kind + body


def siz(width, height, components, depth):
    body = u16(0) + u32(width) + u32(height) + u32(0) + u32(0) + u32(width) + u32(height)
    body += u32(0) + u32(0) + u16(components) + bytes([depth - 1, 1, 1]) * components
    return segment(0xFF51, body)


def cod(levels, mct, reversible=True):
    # LRCP, one layer, 64 x 64 code-blocks, 5/3 or 9/7.
    return segment(0xFF52, bytes([0, 0, 0, 1, mct, levels, 4, 4, 0, 1 if reversible else 0]))


def segments(stream):
    """(code, offset of the marker, body) of the main header's segments and
    the offset just after the first SOD."""
    at, found = 2, []
    while True:
        code = struct.unpack(">H", stream[at:at + 2])[0]
        if code == 0xFF93:
            return found, at + 2
        length = struct.unpack(">H", stream[at + 2:at + 4])[0]
        found.append((code, at, stream[at + 4:at + 2 + length]))
        at += 2 + length


def tall_cut(folder, name, width, height, reversible):
    levels, shrink = 5, 3
    small_w = -(-width // (1 << shrink))
    small_h = -(-height // (1 << shrink))
    ppm = os.path.join(folder, "small.ppm")
    subprocess.run(["convert", "-size", "%dx%d" % (small_w, small_h), "gradient:#203050-#e0c090",
                    "-function", "Sinusoid", "60,0,0.4,0.5", "-depth", "10", ppm], check=True)
    j2k = os.path.join(folder, "small.j2k")
    subprocess.run(["opj_compress", "-i", ppm, "-o", j2k, "-n", str(levels - shrink + 1)] +
                   ([] if reversible else ["-I"]), check=True, stdout=subprocess.DEVNULL)
    small = open(j2k, "rb").read()
    os.remove(ppm)
    os.remove(j2k)
    found, body = segments(small)
    qcd = [b for code, _, b in found if code == 0xFF5C][0]
    # The bands of the lowest resolutions as coded; the upper ones, which
    # bring no data, repeat the last level's.
    per_band = 1 if qcd[0] & 0x1F == 0 else 2
    last = qcd[-3 * per_band:]
    tall_qcd = qcd + last * shrink
    packets = small[body:]
    if packets.endswith(b"\xFF\xD9"):
        packets = packets[:-2]
    main = (b"\xFF\x4F" + siz(width, height, 3, 10) + cod(levels, 1, reversible) +
            segment(0xFF5C, tall_qcd))
    # Psot 0: the tile-part runs to the end of the code-stream, which the
    # cut ends.
    tile = segment(0xFF90, u16(0) + u32(0) + bytes([0, 1])) + b"\xFF\x93"
    write_jp2(folder, name, width, height, main + tile + packets)


def tall_precincts(folder, name, width, height, reversible):
    """The first 2 MB of a stream in position order (PCRL, 64 x 64
    precincts): the top of the picture decodes, the code-blocks below have
    no data. The packets of precincts wholly in the top 4096 rows are those
    of a picture of that height, which opj_compress codes."""
    top = 4096
    ppm = os.path.join(folder, "top.ppm")
    subprocess.run(["convert", "-size", "%dx%d" % (width, top), "gradient:#203050-#e0c090",
                    "-function", "Sinusoid", "20,0,0.4,0.5", "-seed", "5", "-attenuate", "0.002",
                    "+noise", "Gaussian", "-depth", "10", ppm], check=True)
    j2k = os.path.join(folder, "top.j2k")
    subprocess.run(["opj_compress", "-i", ppm, "-o", j2k, "-p", "PCRL", "-c", "[64,64]"] +
                   ([] if reversible else ["-I"]), check=True, stdout=subprocess.DEVNULL)
    small = open(j2k, "rb").read()
    os.remove(ppm)
    os.remove(j2k)
    found, body = segments(small)
    kept = b"".join(small[at:at + 4 + len(b)] for code, at, b in found
                    if code in (0xFF52, 0xFF5C))
    cut = min(2 << 20, (len(small) - body) // 2)
    main = b"\xFF\x4F" + siz(width, height, 3, 10) + kept
    tile = segment(0xFF90, u16(0) + u32(0) + bytes([0, 1])) + b"\xFF\x93"
    write_jp2(folder, name, width, height, main + tile + small[body:body + cut])


def write_jp2(folder, name, width, height, codestream):
    ihdr = box(b"ihdr", u32(height) + u32(width) + u16(3) + bytes([9, 7, 0, 0]))
    colr = box(b"colr", bytes([1, 0, 0]) + u32(16))
    jp2 = (box(b"jP  ", u32(0x0D0A870A)) + box(b"ftyp", b"jp2 " + u32(0) + b"jp2 ") +
           box(b"jp2h", ihdr + colr) + u32(0) + b"jp2c" + codestream)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(jp2)


def many_components(folder):
    components, levels = 16384, 32
    qcd = segment(0xFF5C, bytes([2 << 5]) + bytes([17 << 3]) * (3 * levels + 1))
    main = b"\xFF\x4F" + siz(1, 1, components, 16) + cod(levels, 0) + qcd
    packets = bytes(16)
    tile = segment(0xFF90, u16(0) + u32(len(packets) + 14) + bytes([0, 1])) + b"\xFF\x93"
    with open(os.path.join(folder, "many-components.j2k"), "wb") as f:
        f.write(main + tile + packets + b"\xFF\xD9")


def main():
    folder = sys.argv[1]
    width, height = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (4048, 100000)
    os.makedirs(folder, exist_ok=True)
    tall_cut(folder, "tall-cut-53.jp2", width, height, True)
    tall_cut(folder, "tall-cut-97.jp2", width, height, False)
    tall_precincts(folder, "tall-top-53.jp2", width, height, True)
    tall_precincts(folder, "tall-top-97.jp2", width, height, False)
    many_components(folder)


if __name__ == "__main__":
    main()
