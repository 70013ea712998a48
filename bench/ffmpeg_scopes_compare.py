#!/usr/bin/python3
"""Times our waveform, RGB parade, vectorscope and RGB histograms against ffmpeg's waveform,
vectorscope and histogram filters on the same 8-bit RGBA frame, with 1 and with 8 threads.

usage: bench/ffmpeg_scopes_compare.py [BUILD_DIR] [--width W --height H --runs N]

ffmpeg's time is its own -benchmark real time for the filter run minus that of the same run with
the null filter (reading the raw frame), best of N runs. Its scopes read planar frames, so each
run converts the RGBA frame first; the conversion alone is timed as well and shown beside it.
Ours is Google Benchmark's real time of bench_ScopesBench on that frame (a 512 x 259 scope; the
histograms count only, ffmpeg's also draws its 256-wide bars).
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


def ffmpeg_rtime(raw, width, height, vf, threads, runs):
    best = None
    for _ in range(runs):
        cmd = ["ffmpeg", "-hide_banner", "-benchmark", "-threads", "1", "-f", "rawvideo",
               "-pix_fmt", "rgba", "-s", "%dx%d" % (width, height), "-i", raw, "-vf", vf,
               "-filter_threads", str(threads), "-f", "null", "-"]
        text = subprocess.run(cmd, capture_output=True, text=True, check=True).stderr
        t = float(re.search(r"rtime=([0-9.]+)s", text).group(1))
        best = t if best is None else min(best, t)
    return best


# Our benchmark, the ffmpeg chain, the conversion that chain starts with.
SCOPES = [
    ("waveform", "BM_BuildWaveform",
     "format=gbrp,waveform=m=column:d=overlay:c=7:f=lowpass", "format=gbrp"),
    ("RGB parade", "BM_BuildRGBParade",
     "format=gbrp,waveform=m=column:d=parade:c=7:f=lowpass", "format=gbrp"),
    ("vectorscope", "BM_BuildVectorscope",
     "scale=out_color_matrix=bt601:out_range=tv,format=yuv444p,vectorscope=m=gray",
     "scale=out_color_matrix=bt601:out_range=tv,format=yuv444p"),
    ("RGB histograms", "BM_CalcRGBHistograms",
     "format=gbrp,histogram=levels_mode=linear:components=7", "format=gbrp"),
]


def our_seconds(build, raw, width, height):
    env = dict(os.environ, SCOPESBENCH_RAW=raw, SCOPESBENCH_WIDTH=str(width),
               SCOPESBENCH_HEIGHT=str(height))
    names = "|".join(name for _, name, _, _ in SCOPES)
    cmd = [os.path.join(build, "bench", "bench_ScopesBench"),
           "--benchmark_filter=(%s)/mp:24/" % names, "--benchmark_format=json",
           "--benchmark_repetitions=3"]
    data = json.loads(subprocess.run(cmd, capture_output=True, text=True, env=env,
                                     check=True).stdout)
    best = {}
    for b in data["benchmarks"]:
        m = re.match(r"(BM_\w+)/mp:24/threads:(\d+)", b["name"])
        if not m or b.get("run_type") != "iteration":
            continue
        key = (m.group(1), int(m.group(2)))
        t = b["real_time"] / 1000.0  # reported in milliseconds
        best[key] = min(best.get(key, t), t)
    return best


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "build"))
    parser.add_argument("--width", type=int, default=6000)
    parser.add_argument("--height", type=int, default=4000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        raw = write_frame(folder, args.width, args.height)
        ours = our_seconds(args.build, raw, args.width, args.height)
        print("frame %dx%d 8-bit RGBA, load average %.1f" % (args.width, args.height,
                                                            os.getloadavg()[0]))
        for threads in (1, 8):
            null = ffmpeg_rtime(raw, args.width, args.height, "null", threads, args.runs)
            converted = {}
            for label, name, chain, conversion in SCOPES:
                if conversion not in converted:
                    converted[conversion] = ffmpeg_rtime(raw, args.width, args.height, conversion,
                                                         threads, args.runs) - null
                net = ffmpeg_rtime(raw, args.width, args.height, chain, threads, args.runs) - null
                mine = ours[(name, threads)]
                print("%d thread%s, %-14s: ffmpeg %.1f ms (%.1f ms of it converting), ours %.1f ms, "
                      "ratio %.1fx (%.1fx without the conversion)"
                      % (threads, " " if threads == 1 else "s", label, net * 1000,
                         converted[conversion] * 1000, mine * 1000, net / mine,
                         (net - converted[conversion]) / mine))
    return 0


if __name__ == "__main__":
    sys.exit(main())
