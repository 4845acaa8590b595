#!/usr/bin/env python3
"""Streams whose one tile-part (Psot 0) holds a run of SOT-like records
after its packets, for bench/j2k_sot_runs_vs_peers.sh, written into FOLDER:

  sot-run-psot0.j2k   RECORDS records of 12 bytes (SOT, Lsot 10, tile 0,
                      Psot 0, TPsot 0, TNsot 0): each one's length leads on
  sot-run-psot14.j2k  the same with Psot 14: each one's length ends inside
                      the next record, only the last one leads (to the
                      data's end past the EOC)
  plain.j2k           the picture without the run

The picture: a 512 x 512 RGB plasma, opj_compress in one tile.
Needs ImageMagick's convert and opj_compress.
Usage: make_sot_run_streams.py FOLDER [RECORDS]   (default 4,194,304: 48 MiB)
"""
import os
import sys

from stream_bytes import plain_picture, u16, u32


def main():
    folder = sys.argv[1]
    records = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 22
    plain = plain_picture(folder)
    cs = open(plain, "rb").read()
    sot = cs.index(b"\xFF\x90")
    assert cs[-2:] == b"\xFF\xD9" and cs.count(b"\xFF\x90") == 1
    for psot in (0, 14):
        record = u16(0xFF90) + u16(10) + u16(0) + u32(psot) + b"\x00\x00"
        out = bytearray(cs[:-2])
        out[sot + 6:sot + 10] = u32(0)
        out += record * records + cs[-2:]
        open(os.path.join(folder, f"sot-run-psot{psot}.j2k"), "wb").write(bytes(out))


if __name__ == "__main__":
    main()
