#!/usr/bin/env python3
"""The host plug-in's side of the shared-memory link, for the tests: makes the two segments
under the names it is given and reads and writes them at the layout's offsets with struct (not
through the program's header). Commands arrive one per line on stdin; every command answers
one line on stdout."""
import ctypes
import json
import os
import struct
import sys
import time
from multiprocessing import shared_memory

blocks = {}


def pattern(bpp, count):
    """Pixel i, component c, in block order (bottom row first)."""
    out = bytearray()
    comps = 4 if bpp in (4, 8, 16) else 3
    for i in range(count):
        for c in range(comps):
            if bpp in (3, 4):
                out += struct.pack('<B', (i * 7 + c * 40 + 3) % 256)
            elif bpp in (6, 8):
                out += struct.pack('<H', (i * 1000 + c * 9000 + 77) % 65536)
            else:
                out += struct.pack('<f', ((i * 13 + c * 5) % 100) / 99.0)
    return out


def make(name, size):
    shm = shared_memory.SharedMemory(name=name, create=True, size=size)
    blocks[name] = shm
    return shm


def buf(name):
    return blocks[name].buf


def main():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.sem_open.restype = ctypes.c_void_p
    libc.sem_open.argtypes = [ctypes.c_char_p, ctypes.c_int]
    libc.sem_getvalue.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    names = {}
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        cmd, args = words[0], words[1:]
        try:
            if cmd == 'create':  # create <key> <name> <size>
                make(args[1], int(args[2]))
                names[args[0]] = args[1]
                reply = 'ok'
            elif cmd == 'chown':  # chown <key> <uid>
                fd = os.open('/dev/shm/' + names[args[0]], os.O_RDWR)
                os.fchown(fd, int(args[1]), -1)
                os.close(fd)
                reply = 'ok'
            elif cmd == 'set':  # set <key> <offset> <int32>
                struct.pack_into('<i', buf(names[args[0]]), int(args[1]), int(args[2]))
                reply = 'ok'
            elif cmd == 'get':  # get <key> <offset>
                reply = str(struct.unpack_from('<i', buf(names[args[0]]), int(args[1]))[0])
            elif cmd == 'image':  # image <bpp> <width> <height> <write pixels 0/1>
                bpp, w, h, pixels = (int(a) for a in args)
                b = buf(names['img'])
                struct.pack_into('<iii', b, 276, bpp, w, h)
                if pixels:
                    data = pattern(bpp, w * h)
                    b[288:288 + len(data)] = data
                struct.pack_into('<i', b, 12, 1)  # new image, last
                reply = 'ok'
            elif cmd == 'lut':  # lut <index>... : header, name and R, G, B at the indices
                b = buf(names['lut'])
                state, n, zero = struct.unpack_from('<iii', b, 8)
                one = struct.unpack_from('<f', b, 20)[0]
                raw = bytes(b[24:280])
                planes = [[struct.unpack_from('<f', b, base + 4 * int(i))[0] for i in args]
                          for base in (280, 1048856, 2097432)]
                reply = json.dumps({'preset': struct.unpack_from('<i', b, 4)[0], 'state': state,
                                    'n': n, 'zero': zero, 'one': one,
                                    'name': raw.rstrip(b'\0').hex(), 'tail': raw[-1],
                                    'planes': planes})
            elif cmd == 'wait':  # wait <key> <offset> <value> <ms>
                end = time.monotonic() + int(args[3]) / 1000
                b = buf(names[args[0]])
                while struct.unpack_from('<i', b, int(args[1]))[0] != int(args[2]):
                    if time.monotonic() > end:
                        break
                    time.sleep(0.005)
                reply = str(struct.unpack_from('<i', b, int(args[1]))[0])
            elif cmd == 'sem':  # sem <name>: the event's value, -1 when it cannot be opened
                sem = libc.sem_open(('/' + args[0]).encode(), 0)
                value = ctypes.c_int(-1)
                if sem is not None and sem != ctypes.c_void_p(-1).value:
                    libc.sem_getvalue(sem, ctypes.byref(value))
                    libc.sem_close(ctypes.c_void_p(sem))
                reply = str(value.value)
            elif cmd == 'quit':
                break
            else:
                reply = 'unknown ' + cmd
        except Exception as e:  # the test sees the failure as its reply
            reply = 'error ' + repr(e)
        print(reply, flush=True)
    for shm in blocks.values():
        shm.close()
        shm.unlink()


if __name__ == '__main__':
    main()
