"""Big-endian fields, JPEG 2000 marker segments and the picture the stream
makers start from, for the bench scripts that write their own streams."""
import os
import struct
import subprocess


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


def segment(code, body):
    return u16(code) + u16(len(body) + 2) + body


def plain_picture(folder, suffix=".j2k"):
    """The path of a 512 x 512 RGB plasma written by opj_compress in one tile
    into FOLDER as plain.j2k (or plain.jp2). Needs ImageMagick's convert."""
    picture = os.path.join(folder, "plain.ppm")
    if not os.path.exists(picture):
        subprocess.run(["convert", "-size", "512x512", "plasma:fractal", "-seed", "7", "-depth",
                        "8", picture], check=True)
    plain = os.path.join(folder, "plain" + suffix)
    subprocess.run(["opj_compress", "-i", picture, "-o", plain], check=True,
                   stdout=subprocess.DEVNULL)
    return plain
