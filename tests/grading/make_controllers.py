#!/usr/bin/python3
"""Prints the "CtrV" fixtures of the controller tests, one per line: name, a blank, hex bytes.

Built from the block's table: magic "CtrV", int32 size S = 4 * n + 4 (the bytes after the size
field), int32 count n, then n little-endian IEEE singles; 0xFFC00000 stands for no value.
"""
import struct

NONE = struct.pack("<I", 0xFFC00000)


def value(v):
    return NONE if v is None else struct.pack("<f", v)


def block(values, count=None, size=None, magic=b"CtrV"):
    n = len(values) if count is None else count
    s = 4 * n + 4 if size is None else size
    return magic + struct.pack("<ii", s, n) + b"".join(value(v) for v in values)


fixtures = {
    # Controllers at 1 (0.25) and 5 (0.75) only.
    "save_1_5": block([None, 0.25, None, None, None, 0.75]),
    # One controller at 20 occupying 20..22 with sub-values 0.125, 0.5, 0.875.
    "save_sub": block([None] * 20 + [0.125, 0.5, 0.875]),
    "load_10": block([i / 8 for i in range(10)]),
    # The stored no-value pattern and a quiet NaN of the other sign are both skipped.
    "load_nan": b"CtrV" + struct.pack("<iiII", 12, 2, 0xFFC00000, 0x7FC00000),
    # 1502 values: slot i gets i / 2048; 1500 and 1501 have no slot. A marker follows.
    "load_beyond": block([i / 2048 for i in range(1502)]) + b"MARK",
    # A size beyond the values: the reader skips the two extra bytes before the marker.
    "load_padded": block([0.5, 0.25], size=4 * 2 + 4 + 2) + b"\x01\x02MARK",
    "bad_magic": block([0.5], magic=b"CtrX"),
    # The count names 5 values, only 3 follow.
    "truncated": block([0.5, 0.5, 0.5], count=5),
    # The size ends the block before its values.
    "size_short": block([0.5, 0.5, 0.5], size=8),
    "negative_count": block([], count=-1, size=0),
}
for name, data in fixtures.items():
    print(name, data.hex())
