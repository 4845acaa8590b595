#!/usr/bin/env python3
"""Watches the X pointer's cursor image ($DISPLAY) to catch one the program
shows for a while (the busy cursor during a long print).

usage: cursor_watch.py FILE SECONDS

Prints "watching" once the first image has been read: what is started after
that is seen. Then it reads the cursor every 10 ms for SECONDS and appends
one line to FILE whenever the image changes: "WIDTHxHEIGHT+XHOT+YHOT HASH",
the hash of its pixels. The cursor's serial number is not used: the server
gives a cursor that is made again a new one.
"""
import ctypes
import hashlib
import sys
import time


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong))]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, seconds = sys.argv[1], float(sys.argv[2])
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cursor_watch.py: cannot open the display")
    major, minor = ctypes.c_int(4), ctypes.c_int(0)
    if not xfixes.XFixesQueryVersion(display, ctypes.byref(major), ctypes.byref(minor)):
        sys.exit("cursor_watch.py: the X server has no XFIXES")

    def read():
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            return None
        c = image.contents
        pixels = bytes(ctypes.cast(c.pixels, ctypes.POINTER(
            ctypes.c_ulong * (c.width * c.height))).contents)
        text = "%dx%d+%d+%d %s" % (c.width, c.height, c.xhot, c.yhot,
                                   hashlib.sha1(pixels).hexdigest()[:16])
        x11.XFree(image)
        return text

    last = None
    end = time.monotonic() + seconds
    with open(out, "a") as lines:
        while time.monotonic() < end:
            now = read()
            if now != last:
                lines.write(now + "\n")
                lines.flush()
                if last is None:
                    print("watching", flush=True)
                last = now
            time.sleep(0.01)


if __name__ == "__main__":
    main()
