#!/usr/bin/python3
"""Sets (or with --delete removes) the root window's _ICC_PROFILE of an X11 screen, as a colour
manager does: python3 set_icc_profile.py PROFILE.icc [SCREEN] | --delete [SCREEN].
Xvfb drops root properties when its last client leaves: run it under -noreset."""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XRootWindow.restype = ctypes.c_ulong
x11.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
x11.XDeleteProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

delete = sys.argv[1] == "--delete"
screen = int(sys.argv[2]) if len(sys.argv) > 2 else 0
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
name = b"_ICC_PROFILE" if screen == 0 else b"_ICC_PROFILE_%d" % screen
atom = x11.XInternAtom(display, name, 0)
root = x11.XRootWindow(display, screen)
if delete:
    x11.XDeleteProperty(display, root, atom)
else:
    data = open(sys.argv[1], "rb").read()
    cardinal = 6  # XA_CARDINAL
    x11.XChangeProperty(display, root, atom, cardinal, 8, 0, data, len(data))
x11.XCloseDisplay(display)
