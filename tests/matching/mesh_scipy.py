#!/usr/bin/python3
# Reference answers for the mesh tests from SciPy's Qhull binding.
# Input file: "N M", N source rows "r g b", N destination rows, M query rows.
# Output: "volume V", "faces K" and K sorted vertex triples (sorted list), N source plane
# distances (0 on the hull, negative inside), then per query
# "simplex plane_distance r g b" (simplex -1 outside; plane_distance > 0 outside the hull).
import sys

import numpy as np
from scipy.interpolate import LinearNDInterpolator
from scipy.spatial import ConvexHull, Delaunay

with open(sys.argv[1]) as f:
    n, m = (int(x) for x in f.readline().split())
    rows = np.array([[float(x) for x in f.readline().split()] for _ in range(2 * n + m)])
src, dst, query = rows[:n], rows[n:2 * n], rows[2 * n:]
hull = ConvexHull(src)
print("volume %.12f" % hull.volume)
faces = sorted(tuple(sorted(int(v) for v in s)) for s in hull.simplices)
print("faces %d" % len(faces))
for face in faces:
    print("%d %d %d" % face)
# How far inside the hull each source lies (0 for hull vertices).
for d in np.max(src @ hull.equations[:, :3].T + hull.equations[:, 3], axis=1):
    print("%.9f" % d)
simplex = Delaunay(src).find_simplex(query)
values = np.nan_to_num(LinearNDInterpolator(src, dst)(query))
plane = np.max(query @ hull.equations[:, :3].T + hull.equations[:, 3], axis=1)
for s, p, v in zip(simplex, plane, values):
    print("%d %.9f %.9f %.9f %.9f" % (s, p, v[0], v[1], v[2]))
