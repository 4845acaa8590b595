"""Big-endian fields and JPEG 2000 marker segments, for the bench scripts
that write their own streams."""
import struct


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


def segment(code, body):
    return u16(code) + u16(len(body) + 2) + body
