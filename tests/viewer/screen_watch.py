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
IPC_PRIVATE, IPC_CREAT, IPC_RMID = 0, 0o1000, 0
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


class XShmSegmentInfo(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int),
                ("shmaddr", ctypes.c_void_p), ("readOnly", ctypes.c_int)]


def library(name, functions):
    """The shared library NAME with each function's (result, arguments)."""
    lib = ctypes.CDLL(name, use_errno=True)
    for function, (result, arguments) in functions.items():
        getattr(lib, function).restype = result
        getattr(lib, function).argtypes = arguments
    return lib


P, INT, UINT, ULONG = ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong
SHM_INFO = ctypes.POINTER(XShmSegmentInfo)
IMAGE = ctypes.POINTER(XImage)


class Screen:
    """The root window, read through memory shared with the X server: a
    picture costs the server one copy, and no bytes go through the socket
    (a loaded machine leaves little time for that between two steps)."""

    def __init__(self):
        x11 = library("libX11.so.6", {
            "XOpenDisplay": (P, [ctypes.c_char_p]), "XDefaultScreen": (INT, [P]),
            "XDefaultRootWindow": (ULONG, [P]), "XDefaultVisual": (P, [P, INT]),
            "XDefaultDepth": (INT, [P, INT]), "XDisplayWidth": (INT, [P, INT]),
            "XDisplayHeight": (INT, [P, INT]), "XSync": (INT, [P, INT])})
        self.xext = library("libXext.so.6", {
            "XShmQueryExtension": (INT, [P]),
            "XShmCreateImage": (IMAGE, [P, P, UINT, INT, P, SHM_INFO, UINT, UINT]),
            "XShmAttach": (INT, [P, SHM_INFO]),
            "XShmGetImage": (INT, [P, ULONG, IMAGE, INT, INT, ULONG])})
        libc = library(None, {"shmget": (INT, [INT, ctypes.c_size_t, INT]),
                              "shmat": (P, [INT, P, INT]), "shmctl": (INT, [INT, INT, P])})
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise SystemExit(f"cannot open display {os.environ.get('DISPLAY')!r}")
        if not self.xext.XShmQueryExtension(self.display):
            raise SystemExit("the X server shares no memory (MIT-SHM)")
        screen = x11.XDefaultScreen(self.display)
        self.root = x11.XDefaultRootWindow(self.display)
        self.width = x11.XDisplayWidth(self.display, screen)
        self.height = x11.XDisplayHeight(self.display, screen)
        self.info = XShmSegmentInfo()
        self.image = self.xext.XShmCreateImage(
            self.display, x11.XDefaultVisual(self.display, screen),
            x11.XDefaultDepth(self.display, screen), Z_PIXMAP, None, ctypes.byref(self.info),
            self.width, self.height)
        if not self.image:
            raise SystemExit("cannot make a shared picture of the screen")
        i = self.image.contents
        if i.bits_per_pixel != 32 or i.bytes_per_line != 4 * i.width:
            raise SystemExit(f"screen of {i.bits_per_pixel} bits a pixel, "
                             f"{i.bytes_per_line} bytes a row: want 32, {4 * i.width}")
        self.offsets = {}
        for name, field in CHANNELS.items():
            mask = getattr(i, field)
            shift = (mask & -mask).bit_length() - 1
            if mask >> shift != 0xFF or shift % 8:
                raise SystemExit(f"{name} mask {mask:#x}: want 8 bits on a byte")
            self.offsets[name] = shift // 8 if i.byte_order == LSB_FIRST else 3 - shift // 8
        size = i.bytes_per_line * i.height
        self.info.shmid = libc.shmget(IPC_PRIVATE, size, IPC_CREAT | 0o600)
        if self.info.shmid < 0:
            raise SystemExit(f"shmget: {os.strerror(ctypes.get_errno())}")
        address = libc.shmat(self.info.shmid, None, 0)
        if address in (None, ctypes.c_void_p(-1).value):
            raise SystemExit(f"shmat: {os.strerror(ctypes.get_errno())}")
        self.info.shmaddr = i.data = address
        self.xext.XShmAttach(self.display, ctypes.byref(self.info))
        x11.XSync(self.display, 0)
        # Attached on both sides: the segment goes when both have ended.
        libc.shmctl(self.info.shmid, IPC_RMID, None)
        self.pixels = memoryview((ctypes.c_ubyte * size).from_address(address)).cast("B")

    def picture(self):
        """Takes a picture into self.pixels, 4 bytes a pixel (self.offsets
        tells which byte holds which channel)."""
        if not self.xext.XShmGetImage(self.display, self.root, self.image, 0, 0, ALL_PLANES):
            raise SystemExit("cannot read the screen")


def mean(pixels, offset):
    """A channel's mean over the sampled pixels, 0..100 rounded."""
    sample = bytes(pixels[offset::4 * SAMPLE])
    return int(100 * sum(sample) / (255 * len(sample)) + 0.5)


def write_ppm(path, width, height, pixels, offsets):
    rgb = bytearray(width * height * 3)
    for i, name in enumerate(("red", "green", "blue")):
        rgb[i::3] = bytes(pixels[offsets[name]::4])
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
        screen.picture()
        pixels, offsets = screen.pixels, screen.offsets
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
