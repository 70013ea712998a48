# Reference values from SciPy for the curve tests.
# stdin: the method ("natural" or "akima"), then lines of point x values, point y values and
# sample positions, blank-separated. stdout: one value per sample, full precision.
import sys

import numpy as np
from scipy.interpolate import Akima1DInterpolator, CubicSpline

lines = sys.stdin.read().splitlines()
method = lines[0].strip()
x = np.array([float(v) for v in lines[1].split()])
y = np.array([float(v) for v in lines[2].split()])
samples = np.array([float(v) for v in lines[3].split()])
if method == "natural":
    spline = CubicSpline(x, y, bc_type="natural")
else:
    spline = Akima1DInterpolator(x, y)
for v in spline(samples):
    print(repr(float(v)))
