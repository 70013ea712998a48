"""The photo-like BGRA frame the ffmpeg comparisons feed to both sides, as a raw file."""
import os

import numpy as np


def write_frame(folder, width, height):
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    u, v = x / width, y / height
    img = np.empty((height, width, 4), np.uint8)
    # Smooth gradients, a flat band and some texture.
    img[..., 0] = np.clip(255 * (0.5 + 0.5 * np.sin(9 * u + 3 * v)), 0, 255)
    img[..., 1] = np.clip(255 * v * (0.8 + 0.2 * np.cos(40 * u)), 0, 255)
    img[..., 2] = np.where(u < 0.3, 250, (x * 7 + y * 3) % 256)
    img[..., 3] = 255
    raw = os.path.join(folder, "frame.raw")
    img.tofile(raw)
    return raw
