#!/usr/bin/python3
"""Prints the "^Sec" fixtures of the section tests, one per line: name, a blank, hex bytes.

Built from the block's table: magic "^Sec", int32 0, int32 item count; per item the int32
name hash, the int32 body length and the body. Leaf bodies are the 4-byte type tag (0xC6 and
three letters) and a little-endian IEEE single or int32.
"""
import struct

FLT = b"\xc6flt"
INT = b"\xc6int"


def name_hash(name):
    # h = length; per byte h = ror(h, 5) xor byte, 32 bits.
    data = name.encode("utf-8")
    h = len(data)
    for b in data:
        h = ((h >> 5) | (h << 27)) & 0xFFFFFFFF
        h ^= b
    return struct.unpack("<i", struct.pack("<I", h))[0]


def item(name, body, length=None):
    return struct.pack("<ii", name_hash(name), len(body) if length is None else length) + body


def section(items, count=None):
    return b"^Sec" + struct.pack("<ii", 0, len(items) if count is None else count) + b"".join(items)


def flt(v):
    return FLT + struct.pack("<f", v)


def int32(v):
    return INT + struct.pack("<i", v)


inner = section([item("Gamma", flt(0.75))])
exposure, enabled = item("Exposure", flt(0.25)), item("Enabled", int32(3))
fixtures = {
    "empty": section([]),
    "basic": section([exposure, enabled, item("Inner", inner)]),
    # A parameter the reading section does not have, between two it has.
    "extra": section([exposure, item("Vignette", flt(0.9)), enabled]),
    # The body of Exposure with 4 bytes more than its reader takes.
    "long_item": section([item("Exposure", flt(0.25) + b"\x01\x02\x03\x04"), enabled]),
    # A length that ends the item after the tag; the value and the next item follow.
    "short_item": section([item("Exposure", flt(0.25), 4), enabled]),
    # An integer item under the float tag: reported, and the value still read.
    "wrong_tag": section([item("Enabled", FLT + struct.pack("<i", 7))]),
    # Two sub-sections with one name: the items go to them in order.
    "twins": section([item("Volume", section([item("Gamma", flt(0.125))])),
                      item("Volume", section([item("Gamma", flt(0.375))]))]),
    "bad_magic": b"^Sex" + struct.pack("<ii", 0, 0),
    "huge_count": section([exposure], count=0x7FFFFFFF),
    "negative_length": section([item("Exposure", flt(0.25), -8)]),
    "length_past_end": section([item("Exposure", flt(0.25), 1000)]),
    # Ends two bytes into the second item's length.
    "truncated_item": section([exposure, enabled])[:34],
}

for name, data in fixtures.items():
    print(name, data.hex())
