#!/usr/bin/env python3
"""Photographs the X screen ($DISPLAY) back to back to catch a change between
two plain colours while it runs (a slideshow transition, which lasts well under
a second).

usage: screen_watch.py FILE FROM TO [SECONDS]
  FROM, TO  red, green or blue: the colour the screen shows before and after

Prints "photographing" once the first picture has been taken: what is started
after that is seen. Then it photographs until a picture shows both colours
(each channel's mean at least 3 %), writes that picture to FILE (PPM) and
prints "mixed"; or until a picture shows the whole screen in TO (the change
is over, none of its pictures was caught) and prints "over". Ends with 1 when
neither came within SECONDS (default 120).

One picture is held at a time (a whole screen is a few megabytes); the means
are read from every fourth pixel, which is quick enough to photograph many
times during a change that lasts a third of a second.
"""
import ctypes
import os
import sys
import time

CHANNELS = {"red": "red_mask", "green": "green_mask", "blue": "blue_mask"}
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(~0).value
LSB_FIRST = 0
SAMPLE = 4  # every SAMPLE-th pixel counts in the means


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


def open_x11():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    return x11


class Screen:
    def __init__(self):
        self.x11 = open_x11()
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise SystemExit(f"cannot open display {os.environ.get('DISPLAY')!r}")
        screen = self.x11.XDefaultScreen(self.display)
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.width = self.x11.XDisplayWidth(self.display, screen)
        self.height = self.x11.XDisplayHeight(self.display, screen)

    def picture(self):
        """The screen's pixels, 4 bytes each, and the byte of each channel."""
        image = self.x11.XGetImage(self.display, self.root, 0, 0, self.width, self.height,
                                   ALL_PLANES, Z_PIXMAP)
        if not image:
            raise SystemExit("cannot read the screen")
        try:
            i = image.contents
            if i.bits_per_pixel != 32 or i.bytes_per_line != 4 * i.width:
                raise SystemExit(f"screen of {i.bits_per_pixel} bits a pixel, "
                                 f"{i.bytes_per_line} bytes a row: want 32, {4 * i.width}")
            offsets = {}
            for name, field in CHANNELS.items():
                mask = getattr(i, field)
                shift = (mask & -mask).bit_length() - 1
                if mask >> shift != 0xFF or shift % 8:
                    raise SystemExit(f"{name} mask {mask:#x}: want 8 bits on a byte")
                offsets[name] = shift // 8 if i.byte_order == LSB_FIRST else 3 - shift // 8
            return ctypes.string_at(i.data, i.bytes_per_line * i.height), offsets
        finally:
            self.x11.XDestroyImage(image)


def mean(pixels, offset):
    """A channel's mean over the sampled pixels, 0..100 rounded."""
    sample = pixels[offset::4 * SAMPLE]
    return int(100 * sum(sample) / (255 * len(sample)) + 0.5)


def write_ppm(path, width, height, pixels, offsets):
    rgb = bytearray(width * height * 3)
    for i, name in enumerate(("red", "green", "blue")):
        rgb[i::3] = pixels[offsets[name]::4]
    with open(path + ".part", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb)
    os.replace(path + ".part", path)


def main(argv):
    if len(argv) not in (4, 5) or argv[2] not in CHANNELS or argv[3] not in CHANNELS:
        print(__doc__, file=sys.stderr)
        return 2
    path, before, after = argv[1:4]
    deadline = time.monotonic() + (float(argv[4]) if len(argv) == 5 else 120)
    screen = Screen()
    said = False
    while time.monotonic() < deadline:
        pixels, offsets = screen.picture()
        if not said:
            print("photographing", flush=True)
            said = True
        have_before, have_after = mean(pixels, offsets[before]), mean(pixels, offsets[after])
        if have_before >= 3 and have_after >= 3:
            write_ppm(path, screen.width, screen.height, pixels, offsets)
            print("mixed", flush=True)
            return 0
        if have_after >= 99 and have_before <= 1:
            print("over", flush=True)
            return 0
    print(f"neither both colours nor all {after} on the screen", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
