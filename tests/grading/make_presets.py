#!/usr/bin/python3
"""Prints the "CHRP" fixtures of the preset tests, one per line: name, a blank, hex bytes.

Built from the version-1 table: magic "CHRP", int32 reserved (0), int32 version, int32 reserved
(0, present from version 40 on), then the "CtrV" block (magic, int32 size 4 * n + 4, int32 count
n, n little-endian singles; 0xFFC00000 for no value).
"""
import struct

NONE = struct.pack("<I", 0xFFC00000)


def ctrv(values):
    body = b"".join(NONE if v is None else struct.pack("<f", v) for v in values)
    return b"CtrV" + struct.pack("<ii", 4 * len(values) + 4, len(values)) + body


def header(version):
    h = b"CHRP" + struct.pack("<ii", 0, version)
    return h + struct.pack("<i", 0) if version > 39 else h


fixtures = {
    # What we write: version 54, an array without controllers (one empty slot).
    "head54": header(54) + ctrv([None]),
    # The two int32 fields just before the external LUT record: mask reference colour, then
    # the log decoder's maximum colour.
    "tail_ints": struct.pack("<ii", 0x00123456, 0x00ABCDEF),
    # Version 39 has no second reserved field: the "CtrV" block follows the version.
    "head39": header(39) + ctrv([None]),
    # A broken "CtrV" block after a valid header (count beyond the bytes).
    "bad_ctrv": header(54) + b"CtrV" + struct.pack("<ii", 404, 100),
}
for name, data in fixtures.items():
    print(name, data.hex())
