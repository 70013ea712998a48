#!/usr/bin/python3
"""Prints the binary fixtures of the compound parameter tests, one per line: name, hex bytes.

Each form is the 4-byte tag (0xC6 and three letters) and its body, little-endian int32:
switches "SwA" count n and n values 1/0; integers "inA" count n and n values; colour wheel
"Whl" version, X, Y, Brightness; curve "Crv" and the "EnvG" block (magic, size 12 + 12 n,
version 1, count n, record size 12, n records x, y, flags).
"""
import struct


def ints(*values):
    return struct.pack("<%di" % len(values), *values)


def envg(points, version=1):
    body = ints(version, len(points), 12) + b"".join(ints(x, y, f) for x, y, f in points)
    return b"EnvG" + ints(len(body)) + body


fixtures = {
    "switches": b"\xc6SwA" + ints(3, 1, 0, 1),
    "integers": b"\xc6inA" + ints(4, -5, 0, 700, 2147483647),
    # An integer array behind another tag is still read.
    "integers_wrong_tag": b"\xc6int" + ints(2, 11, 22),
    # Counts the bytes cannot hold.
    "integers_short": b"\xc6inA" + ints(1000, 1, 2),
    "switches_huge": b"\xc6SwA" + ints(0x7FFFFFFF, 1),
    "integers_negative": b"\xc6inA" + ints(-1),
    "wheel": b"\xc6Whl" + ints(1, -40, 25, 128),
    "wheel_v2": b"\xc6Whl" + ints(2, 3, 4, 5),
    "wheel_wrong_tag": b"\xc6Crv" + ints(1, 3, 4, 5),
    "wheel_short": b"\xc6Whl" + ints(1, 3),
    "curve": b"\xc6Crv" + envg([(0, 0, 0), (8192, 20000, 1), (16384, 32767, 0)]),
    "curve_wrong_tag": b"\xc6Grd" + envg([(0, 0, 0), (16384, 32767, 0)]),
}
for name, data in fixtures.items():
    print(name, data.hex())
