#!/usr/bin/env python3
"""Streams whose last tile-part is followed by a run of whole COM segments
before the EOC, for bench/j2k_com_runs_vs_peers.sh, written into FOLDER:

  com-run.j2k   the picture, then RECORDS COM segments of 12 bytes (Lcom
                10, Rcom 1, six bytes of text), then the EOC
  com-run.jp2   the same code-stream in a JP2 file
  plain.j2k     the picture without the run

The picture: a 512 x 512 RGB plasma, opj_compress in one tile.
Needs ImageMagick's convert and opj_compress.
Usage: make_com_run_streams.py FOLDER [RECORDS]   (default 4,194,304: 48 MiB)
"""
import os
import sys

from stream_bytes import plain_picture, segment, u16, u32


def main():
    folder = sys.argv[1]
    records = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 22
    plain = plain_picture(folder)
    cs = open(plain, "rb").read()
    assert cs[-2:] == b"\xFF\xD9" and cs.count(b"\xFF\x90") == 1
    com = segment(0xFF64, u16(1) + b"notes.")
    out = cs[:-2] + com * records + cs[-2:]
    open(os.path.join(folder, "com-run.j2k"), "wb").write(out)
    boxes = open(plain_picture(folder, ".jp2"), "rb").read()
    at = boxes.index(b"jp2c") - 4
    assert boxes[at + 8:] == cs
    body = boxes[:at] + u32(8 + len(out)) + b"jp2c" + out
    open(os.path.join(folder, "com-run.jp2"), "wb").write(body)


if __name__ == "__main__":
    main()
