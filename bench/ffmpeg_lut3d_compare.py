#!/usr/bin/python3
"""Times T3DLut.ProcessImage against ffmpeg's lut3d filter (tetrahedral) on the same 8-bit BGRA
image and 33-level .cube, with 1 and with 8 threads, and prints both times and the ratio.

usage: bench/ffmpeg_lut3d_compare.py [BUILD_DIR] [--width W --height H --runs N]

ffmpeg's time is its own -benchmark real time for the lut3d run minus that of the same run with
the null filter (reading the raw frame), best of N runs; ours is Google Benchmark's real time of
BM_ProcessImage at the kernel level the processor supports (threads 1 and 8, 8 row strips).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

from photo_frame import write_frame


def write_inputs(folder, width, height):
    raw = write_frame(folder, width, height)
    n = 33
    b, g, r = np.mgrid[0:n, 0:n, 0:n].astype(np.float64) / (n - 1)
    out = np.stack([r ** 0.8 * 0.95 + 0.04 * b, 0.9 * g + 0.08 * r * b, b ** 1.25], axis=-1)
    cube = os.path.join(folder, "grade.cube")
    with open(cube, "w") as f:
        f.write("LUT_3D_SIZE 33\n")
        for row in out.reshape(-1, 3):
            f.write("%.6f %.6f %.6f\n" % tuple(row))
    return raw, cube


def ffmpeg_seconds(raw, cube, width, height, threads, runs):
    def rtime(vf):
        best = None
        for _ in range(runs):
            cmd = ["ffmpeg", "-hide_banner", "-benchmark", "-f", "rawvideo", "-pix_fmt", "bgra",
                   "-s", "%dx%d" % (width, height), "-i", raw, "-vf", vf,
                   "-filter_threads", str(threads), "-f", "null", "-"]
            text = subprocess.run(cmd, capture_output=True, text=True, check=True).stderr
            t = float(re.search(r"rtime=([0-9.]+)s", text).group(1))
            best = t if best is None else min(best, t)
        return best
    total = rtime("lut3d=file=%s:interp=tetrahedral" % cube)
    return total - rtime("null"), total


def our_seconds(build, raw, cube, width, height):
    env = dict(os.environ, LUTBENCH_RAW=raw, LUTBENCH_CUBE=cube,
               LUTBENCH_WIDTH=str(width), LUTBENCH_HEIGHT=str(height))
    cmd = [os.path.join(build, "bench", "bench_LutBench"), "--benchmark_filter=BM_ProcessImage/",
           "--benchmark_format=json", "--benchmark_repetitions=3"]
    data = json.loads(subprocess.run(cmd, capture_output=True, text=True, env=env, check=True).stdout)
    best = {}
    for b in data["benchmarks"]:
        m = re.match(r"BM_ProcessImage/level:(\d+)/threads:(\d+)", b["name"])
        if not m or b.get("run_type") != "iteration":
            continue
        key = (int(m.group(1)), int(m.group(2)))
        t = b["real_time"] / 1000.0  # milliseconds
        best[key] = min(best.get(key, t), t)
    top = max(level for level, _ in best)
    return top, best.get((top, 1)), best.get((top, 8))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "build"))
    parser.add_argument("--width", type=int, default=6000)
    parser.add_argument("--height", type=int, default=4000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        raw, cube = write_inputs(folder, args.width, args.height)
        level, ours1, ours8 = our_seconds(args.build, raw, cube, args.width, args.height)
        print("image %dx%d 8-bit BGRA, 33-level LUT, our kernel level %d" % (args.width, args.height, level))
        for threads, ours in ((1, ours1), (8, ours8)):
            net, total = ffmpeg_seconds(raw, cube, args.width, args.height, threads, args.runs)
            print("%d thread%s: ffmpeg lut3d %.1f ms (%.1f ms with input), ProcessImage %.1f ms, "
                  "ratio %.1fx (%.1fx with ffmpeg's input time)"
                  % (threads, "" if threads == 1 else "s", net * 1000, total * 1000, ours * 1000,
                     net / ours, total / ours))
    return 0


if __name__ == "__main__":
    sys.exit(main())
