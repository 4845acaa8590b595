#!/usr/bin/env python3
"""Streams of many tile-parts for bench/j2k_tile_parts_vs_peers.sh, written
into FOLDER:

  parts.j2k        opj_compress -t 16,16 -n 2 -r 2 of a 1024 x 1024 RGB
                   picture: 4,096 tile-parts
  parts-psot1.j2k  the same with every Psot one byte too long: no length
                   leads to the next tile-part
  absent.j2k       a 16 x 16 stream whose SIZ claims 3,904 x 4,064 pixels in
                   tiles of 16 x 16: 61,976 tiles, one of them with data
  absent-floor.j2k the same claim in one tile that holds the 16 x 16
                   stream's data: the fill of the picture alone

Needs ImageMagick's convert and opj_compress.
Usage: make_tile_part_streams.py FOLDER
"""
import os
import struct
import subprocess
import sys

from stream_bytes import u32


def tile_parts(cs):
    """(start, Psot) of each tile-part, by their lengths."""
    at = 2
    while struct.unpack(">H", cs[at:at + 2])[0] != 0xFF90:
        at += 2 + struct.unpack(">H", cs[at + 2:at + 4])[0]
    parts = []
    while at + 12 <= len(cs) and cs[at:at + 2] == b"\xFF\x90":
        psot = struct.unpack(">I", cs[at + 6:at + 10])[0]
        parts.append((at, psot))
        if psot == 0:
            break
        at += psot
    return parts


def with_siz(cs, width, height, tile_w, tile_h):
    """The stream with the SIZ's canvas and tile size replaced."""
    at = cs.index(b"\xFF\x51")
    out = bytearray(cs)
    out[at + 6:at + 14] = u32(width) + u32(height)
    out[at + 22:at + 30] = u32(tile_w) + u32(tile_h)
    return bytes(out)


def encode(folder, name, size, options):
    picture = os.path.join(folder, name + ".ppm")
    subprocess.run(["convert", "-size", size, "plasma:fractal", "-seed", "7", "-depth", "8",
                    picture], check=True)
    out = os.path.join(folder, name + ".j2k")
    subprocess.run(["opj_compress", "-i", picture, "-o", out] + options.split(), check=True,
                   stdout=subprocess.DEVNULL)
    return open(out, "rb").read()


def main():
    folder = sys.argv[1]
    cs = encode(folder, "parts", "1024x1024", "-t 16,16 -n 2 -r 2")
    bad = bytearray(cs)
    for at, psot in tile_parts(cs):
        bad[at + 6:at + 10] = u32(psot + 1)
    open(os.path.join(folder, "parts-psot1.j2k"), "wb").write(bytes(bad))
    small = encode(folder, "small", "16x16", "-n 2")
    open(os.path.join(folder, "absent.j2k"), "wb").write(with_siz(small, 4064, 3904, 16, 16))
    open(os.path.join(folder, "absent-floor.j2k"), "wb").write(
        with_siz(small, 4064, 3904, 4064, 3904))


if __name__ == "__main__":
    main()
