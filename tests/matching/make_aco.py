#!/usr/bin/env python3
"""Writes Adobe Color Swatch (.aco) fixtures with Python's struct module, independently of the
reader under test: make_aco.py FOLDER writes the files below into FOLDER. With --dump FILE it
instead prints a file's version, count and every colour as "space w x y z" lines."""
import struct
import sys


def section(version, colours):
    out = struct.pack(">HH", version, len(colours))
    for space, w, x, y, z in colours:
        out += struct.pack(">HHHHH", space, w, x, y, z)
    return out


def rgb_ramp(n):
    # Colour i: red i mod 256, green 255 - that, blue i div 256 * 50, alpha 0xFF with a low
    # byte that the reader must drop.
    return [(0, (i % 256) * 256 + 17, (255 - i % 256) * 256, (i // 256) * 50 * 256, 0xFF42)
            for i in range(n)]


FILES = {
    "rgb768.aco": section(1, rgb_ramp(768)),
    "rgb769.aco": section(1, rgb_ramp(769)),
    # Version 0; grey level 10000 is white, 5000 is 127; alpha from z on the same scale; levels
    # beyond 10000 (out of the format's range) are taken as full.
    "grey.aco": section(0, [(8, 10000, 0, 0, 10000), (8, 5000, 0, 0, 0), (8, 0, 9, 9, 2500),
                            (8, 65535, 0, 0, 20000)]),
    # RGB with z = 0 as other programs write it; the spaces the reader does not take.
    "mixed.aco": section(1, [(0, 0x1234, 0x5678, 0x9ABC, 0), (2, 1, 2, 3, 4), (1, 1, 2, 3, 4),
                             (7, 1, 2, 3, 4), (9, 1, 2, 3, 4), (5, 1, 2, 3, 4),
                             (0, 0xFFFF, 0x8000, 0x00FF, 0xFFFF)]),
    # 768 colours the reader does not take: one report, not 768.
    "cmyk768.aco": section(1, [(2, 1, 2, 3, 4)] * 768),
    # Every other colour Lab among RGB ones: ranges beyond the eighth are counted.
    "lab-every-other.aco": section(1, [(7 if i % 2 else 0, 1, 2, 3, 4) for i in range(40)]),
    # A version 2 section after the first is ignored.
    "twosections.aco": section(1, [(0, 0xAA00, 0xBB00, 0xCC00, 0xDD00)]) +
                       struct.pack(">HHI", 2, 1, 5) + "Blue".encode("utf-16-be") + b"\0\0",
    "version2.aco": section(2, [(0, 1, 2, 3, 4)]),
    "nocolours.aco": section(1, []),
    "truncated.aco": section(1, rgb_ramp(3))[:-1],
    "empty.aco": b"",
    "short.aco": b"\0\1\0",
}


def dump(path):
    data = open(path, "rb").read()
    version, count = struct.unpack(">HH", data[:4])
    print(version, count, len(data))
    for i in range(count):
        print(*struct.unpack(">HHHHH", data[4 + 10 * i:14 + 10 * i]))


if __name__ == "__main__":
    if sys.argv[1] == "--dump":
        dump(sys.argv[2])
    else:
        for name, data in FILES.items():
            with open(f"{sys.argv[1]}/{name}", "wb") as f:
                f.write(data)
