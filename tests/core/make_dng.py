#!/usr/bin/python3
"""Writes a small uncompressed DNG for the raw-loader tests.

make_dng.py OUT [--mono] [--width W] [--height H]

Default: a 16-bit Bayer mosaic (RGGB) with a red ramp across, a blue ramp down and a green
patch, black level 256 and white level 4095. --mono writes a one-channel LinearRaw file.
Little-endian TIFF; IFD0 holds the image and the DNG tags, an EXIF IFD the shot data.
"""
import struct
import sys

BYTE, ASCII, SHORT, LONG, RATIONAL, SRATIONAL = 1, 2, 3, 4, 5, 10
TYPE_SIZE = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8}

MAKE = "Chromlet Test"
MODEL = "Mosaic 96"
ISO = 400
EXPOSURE = (1, 125)
FNUMBER = (28, 10)
FOCAL = (50, 1)
BLACK, WHITE = 256, 4095


def pack_values(kind, values):
    if kind == ASCII:
        return values.encode("ascii") + b"\0"
    if kind == BYTE:
        return bytes(values)
    if kind == SHORT:
        return struct.pack("<%dH" % len(values), *values)
    if kind == LONG:
        return struct.pack("<%dI" % len(values), *values)
    if kind == RATIONAL:
        return b"".join(struct.pack("<II", n, d) for n, d in values)
    if kind == SRATIONAL:
        return b"".join(struct.pack("<ii", n, d) for n, d in values)
    raise ValueError(kind)


def count_of(kind, values):
    return len(values) + 1 if kind == ASCII else len(values)


def build_ifd(entries, start, next_ifd=0):
    """entries: list of (tag, kind, values). Returns the IFD bytes placed at offset start,
    with values longer than 4 bytes stored right after it."""
    entries = sorted(entries, key=lambda e: e[0])
    head = 2 + 12 * len(entries) + 4
    extra = b""
    table = struct.pack("<H", len(entries))
    for tag, kind, values in entries:
        data = pack_values(kind, values)
        if len(data) <= 4:
            field = data.ljust(4, b"\0")
        else:
            if (start + head + len(extra)) % 2:
                extra += b"\0"
            field = struct.pack("<I", start + head + len(extra))
            extra += data
        table += struct.pack("<HHI", tag, kind, count_of(kind, values)) + field
    table += struct.pack("<I", next_ifd)
    return table + extra


def mosaic(width, height, mono):
    pixels = []
    for y in range(height):
        for x in range(width):
            r = BLACK + (WHITE - BLACK) * x // (width - 1)
            b = BLACK + (WHITE - BLACK) * y // (height - 1)
            g = 2200 if (width // 3 <= x < 2 * width // 3 and height // 4 <= y < height // 2) else 900
            if mono:
                pixels.append((r + b) // 2)
            elif y % 2 == 0:
                pixels.append(r if x % 2 == 0 else g)
            else:
                pixels.append(g if x % 2 == 0 else b)
    return struct.pack("<%dH" % len(pixels), *pixels)


def main(argv):
    out = argv[1]
    mono = "--mono" in argv
    width = int(argv[argv.index("--width") + 1]) if "--width" in argv else 96
    height = int(argv[argv.index("--height") + 1]) if "--height" in argv else 64
    image = mosaic(width, height, mono)

    image_offset = 8
    exif_offset = image_offset + len(image)
    exif = build_ifd([
        (33434, RATIONAL, [EXPOSURE]),
        (33437, RATIONAL, [FNUMBER]),
        (34855, SHORT, [ISO]),
        (37386, RATIONAL, [FOCAL]),
    ], exif_offset)
    ifd0_offset = exif_offset + len(exif) + (len(exif) % 2)
    colour_matrix = [(8000, 10000), (-2000, 10000), (-1000, 10000),
                     (-4000, 10000), (12000, 10000), (1500, 10000),
                     (-500, 10000), (1500, 10000), (6000, 10000)]
    entries = [
        (254, LONG, [0]),
        (256, LONG, [width]),
        (257, LONG, [height]),
        (258, SHORT, [16]),
        (259, SHORT, [1]),
        (262, SHORT, [34892 if mono else 32803]),
        (271, ASCII, MAKE),
        (272, ASCII, MODEL),
        (273, LONG, [image_offset]),
        (274, SHORT, [1]),
        (277, SHORT, [1]),
        (278, LONG, [height]),
        (279, LONG, [len(image)]),
        (284, SHORT, [1]),
        (305, ASCII, "Firmware 1.0"),
        (315, ASCII, "Test Owner"),
        (34665, LONG, [exif_offset]),
        (50706, BYTE, [1, 4, 0, 0]),
        (50707, BYTE, [1, 1, 0, 0]),
        (50708, ASCII, MAKE + " " + MODEL),
        (50714, SHORT, [BLACK]),
        (50717, SHORT, [WHITE]),
    ]
    # A monochrome DNG has no colour matrix (and LibRaw reads stale stack values for the rows
    # it lacks when one is given).
    if not mono:
        entries += [
            (50721, SRATIONAL, colour_matrix),
            (50728, RATIONAL, [(5000, 10000), (1, 1), (7000, 10000)]),
            (50778, SHORT, [21]),
            (33421, SHORT, [2, 2]),
            (33422, BYTE, [0, 1, 1, 2]),
            (50710, BYTE, [0, 1, 2]),
        ]
    ifd0 = build_ifd(entries, ifd0_offset)
    header = b"II" + struct.pack("<HI", 42, ifd0_offset)
    body = header + image + exif
    body += b"\0" * (ifd0_offset - len(body))
    with open(out, "wb") as f:
        f.write(body + ifd0)


if __name__ == "__main__":
    main(sys.argv)
