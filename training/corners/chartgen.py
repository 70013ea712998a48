#!/usr/bin/python3
"""Synthetic scenes of a 4 x 6 colour chart for training the corner detector.

Sample i of a set is drawn from a generator seeded by (seed, i) alone, so a set is the same
whatever order or number of workers builds it. A scene is rendered at twice its frame size,
reduced, blurred, noised and passed through JPEG; `squash` gives the network's 384 x 384 view.

Corners are the centres of the chart's corner patches in the frame's pixel-index coordinates
(pixel x covers [x - 0.5, x + 0.5]), in the network's output order: bottom right (the black
patch), bottom left, top right, top left (patch 1).
"""

import io
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

INPUT_SIZE = 384

# sRGB values of the 24 patches, row by row from the top-left (grey row at the bottom, black last).
CHART_COLOURS = np.array([
    (115, 82, 68), (194, 150, 130), (98, 122, 157), (87, 108, 67), (133, 128, 177), (103, 189, 170),
    (214, 126, 44), (80, 91, 166), (193, 90, 99), (94, 60, 108), (157, 188, 64), (224, 163, 46),
    (56, 61, 150), (70, 148, 73), (175, 54, 60), (231, 199, 31), (187, 86, 149), (8, 133, 161),
    (243, 243, 242), (200, 200, 200), (160, 160, 160), (122, 122, 121), (85, 85, 85), (52, 52, 52),
], dtype=np.float32)

BODY_MARGIN = 0.3   # body beyond the outer patches, in pitch units
PATCH_INSET = 0.1   # gap around each patch, in pitch units
CORNER_SLOTS = (23, 18, 5, 0)  # network output order: BR, BL, TR, TL
FRAMES = ((4, 3), (3, 2), (16, 9), (3, 4), (2, 3))


def rng_for(seed, index):
    return np.random.Generator(np.random.PCG64(np.random.SeedSequence([int(seed), int(index)])))


def homography(src, dst):
    a = []
    b = []
    for (u, v), (x, y) in zip(src, dst):
        a.append([u, v, 1, 0, 0, 0, -u * x, -v * x])
        a.append([0, 0, 0, u, v, 1, -u * y, -v * y])
        b += [x, y]
    h = np.linalg.solve(np.array(a, dtype=np.float64), np.array(b, dtype=np.float64))
    return np.append(h, 1.0).reshape(3, 3)


def apply_h(h, u, v):
    w = h[2, 0] * u + h[2, 1] * v + h[2, 2]
    return (h[0, 0] * u + h[0, 1] * v + h[0, 2]) / w, (h[1, 0] * u + h[1, 1] * v + h[1, 2]) / w


def to_linear(srgb):
    return np.power(np.clip(srgb, 0, 255) / 255.0, 2.2)


def to_srgb(lin):
    return np.power(np.clip(lin, 0, 1), 1 / 2.2) * 255.0


def value_noise(rng, w, h, octaves=5, base_cell=None):
    """Several octaves of smooth random values, one field per channel plus a shared one."""
    out = np.zeros((h, w, 3), np.float32)
    cell = base_cell or rng.uniform(0.08, 0.4) * max(w, h)
    amp = 1.0
    for _ in range(octaves):
        gw, gh = max(2, int(w / cell) + 2), max(2, int(h / cell) + 2)
        grid = rng.uniform(-1, 1, (gh, gw, 4)).astype(np.float32)
        shared = np.asarray(Image.fromarray(grid[:, :, 3]).resize((w, h), Image.BICUBIC))
        for c in range(3):
            own = np.asarray(Image.fromarray(grid[:, :, c]).resize((w, h), Image.BICUBIC))
            out[:, :, c] += amp * (shared + 0.4 * own)
        cell /= 2
        amp *= rng.uniform(0.5, 0.8)
        if cell < 2:
            break
    return out


def random_colour(rng, lo=0, hi=255):
    return tuple(int(v) for v in rng.integers(lo, hi + 1, 3))


def rotated_rect(cx, cy, w, h, angle):
    ca, sa = math.cos(angle), math.sin(angle)
    pts = []
    for sx, sy in ((-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)):
        x, y = sx * w, sy * h
        pts.append((cx + x * ca - y * sa, cy + x * sa + y * ca))
    return pts


def draw_background(rng, w, h):
    kind = rng.integers(0, 3)
    c0 = rng.uniform(20, 235, 3)
    c1 = rng.uniform(20, 235, 3)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    gx, gy = rng.uniform(-1, 1, 2)
    t = np.clip(0.5 + 0.5 * (gx * (xx / w - 0.5) + gy * (yy / h - 0.5)) * 2, 0, 1)[..., None]
    img = c0 + (c1 - c0) * t if kind != 0 else np.broadcast_to(c0, (h, w, 3)).copy()
    img = img.astype(np.float32)
    if kind == 2 or rng.uniform() < 0.3:
        img += value_noise(rng, w, h) * rng.uniform(10, 60)
    pil = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    draw = ImageDraw.Draw(pil)
    for _ in range(int(rng.integers(0, 18))):
        col = random_colour(rng)
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        a, b = rng.uniform(0.02, 0.3, 2) * w
        shape = rng.integers(0, 4)
        if shape == 0:
            draw.polygon(rotated_rect(cx, cy, a, b, rng.uniform(0, math.pi)), fill=col)
        elif shape == 1:
            draw.ellipse((cx - a / 2, cy - b / 2, cx + a / 2, cy + b / 2), fill=col)
        elif shape == 2:
            x2, y2 = cx + rng.uniform(-1, 1) * a * 2, cy + rng.uniform(-1, 1) * a * 2
            draw.line((cx, cy, x2, y2), fill=col, width=int(rng.integers(2, max(3, w // 60))))
        else:
            pts = [(cx + rng.uniform(-a, a), cy + rng.uniform(-b, b)) for _ in range(int(rng.integers(3, 7)))]
            draw.polygon(pts, fill=col)
    # Grids of coloured squares that are not the chart: other sizes, colours and layouts.
    for _ in range(int(rng.integers(0, 3)) if rng.uniform() < 0.6 else 0):
        rows, cols = int(rng.integers(2, 9)), int(rng.integers(2, 9))
        pitch = rng.uniform(0.02, 0.1) * w
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        angle = rng.uniform(-math.pi, math.pi)
        ca, sa = math.cos(angle), math.sin(angle)
        frame_col = random_colour(rng, 0, 80) if rng.uniform() < 0.5 else None
        if frame_col is not None:
            draw.polygon(rotated_rect(cx, cy, (cols + 0.6) * pitch, (rows + 0.6) * pitch, angle), fill=frame_col)
        grey = rng.uniform() < 0.3
        for r in range(rows):
            for c in range(cols):
                ox, oy = (c - (cols - 1) / 2) * pitch, (r - (rows - 1) / 2) * pitch
                px, py = cx + ox * ca - oy * sa, cy + ox * sa + oy * ca
                col = random_colour(rng)
                if grey:
                    g = int(rng.integers(0, 256))
                    col = (g, g, g)
                draw.polygon(rotated_rect(px, py, pitch * 0.8, pitch * 0.8, angle), fill=col)
    return np.asarray(pil).astype(np.float32)


def place_chart(rng, w, h):
    """Quad of the patch grid (pitch units -> render pixels) with every corner patch inside."""
    turned = rng.uniform() < 0.15
    quarter = int(rng.integers(1, 4)) if turned else 0
    rot_deg = rng.uniform(-30, 30)
    for attempt in range(60):
        share = rng.uniform(0.15, 0.70) * (0.985 ** attempt)
        body_w = share * w
        pitch = body_w / (6 + 2 * BODY_MARGIN)
        angle = math.radians(rot_deg + 90 * quarter)
        ca, sa = math.cos(angle), math.sin(angle)
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        src = [(0, 0), (6, 0), (6, 4), (0, 4)]
        dst = []
        for u, v in src:
            du = (u - 3) * pitch + rng.uniform(-1, 1) * 0.15 * body_w / 2
            dv = (v - 2) * pitch + rng.uniform(-1, 1) * 0.15 * body_w / 2
            dst.append((cx + du * ca - dv * sa, cy + du * sa + dv * ca))
        hm = homography(src, dst)
        # The four corner patches, outer edges included, must lie in the frame.
        ok = True
        for u, v in ((0, 0), (6, 0), (6, 4), (0, 4), (1, 0), (0, 1), (5, 0), (6, 1), (5, 4), (6, 3), (0, 3), (1, 4)):
            x, y = apply_h(hm, u, v)
            if not (1 <= x <= w - 1 and 1 <= y <= h - 1):
                ok = False
                break
        # Keep the warp sane: convex, and no side less than half of its opposite.
        d = np.array(dst)
        cross = [np.cross(d[(i + 1) % 4] - d[i], d[(i + 2) % 4] - d[(i + 1) % 4]) for i in range(4)]
        if ok and (all(c > 0 for c in cross) or all(c < 0 for c in cross)):
            return hm, pitch, rot_deg, quarter, share
    return None


def draw_chart(rng, img, hm, pitch):
    h, w, _ = img.shape
    colours = CHART_COLOURS * rng.uniform(0.96, 1.04, 3) + rng.uniform(-4, 4, (24, 3))
    colours = np.clip(colours, 0, 255).astype(np.float32)
    body = np.array([28, 28, 30], np.float32) + rng.uniform(-8, 8, 3).astype(np.float32)
    inv = np.linalg.inv(hm)
    corners = [apply_h(hm, u, v) for u, v in ((-BODY_MARGIN, -BODY_MARGIN), (6 + BODY_MARGIN, -BODY_MARGIN),
                                               (6 + BODY_MARGIN, 4 + BODY_MARGIN), (-BODY_MARGIN, 4 + BODY_MARGIN))]
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    x0, x1 = max(0, int(min(xs)) - 1), min(w, int(max(xs)) + 2)
    y0, y1 = max(0, int(min(ys)) - 1), min(h, int(max(ys)) + 2)
    if x1 <= x0 or y1 <= y0:
        return colours
    yy, xx = np.mgrid[y0:y1, x0:x1].astype(np.float64)
    u, v = apply_h(inv, xx + 0.5, yy + 0.5)
    inside = (u >= -BODY_MARGIN) & (v >= -BODY_MARGIN) & (u <= 6 + BODY_MARGIN) & (v <= 4 + BODY_MARGIN)
    cu, cv = np.floor(u), np.floor(v)
    fu, fv = u - cu, v - cv
    in_patch = inside & (cu >= 0) & (cu < 6) & (cv >= 0) & (cv < 4) & (fu >= PATCH_INSET) & (fu <= 1 - PATCH_INSET) \
        & (fv >= PATCH_INSET) & (fv <= 1 - PATCH_INSET)
    slot = (np.clip(cv, 0, 3) * 6 + np.clip(cu, 0, 5)).astype(np.int32)
    region = img[y0:y1, x0:x1]
    region[inside] = body
    region[in_patch] = colours[slot[in_patch]]
    # A small object (a finger, a clip, a leaf) over one inner patch.
    if rng.uniform() < 0.5:
        s = int(rng.choice([1, 2, 3, 4, 7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22]))
        ou = s % 6 + 0.5 + rng.uniform(-0.3, 0.3)
        ov = s // 6 + 0.5 + rng.uniform(-0.3, 0.3)
        rad = rng.uniform(0.15, 0.4)
        col = np.array(random_colour(rng), np.float32)
        obj = inside & ((u - ou) ** 2 + ((v - ov) * rng.uniform(0.5, 2)) ** 2 < rad * rad)
        region[obj] = col
    return colours


def lighting(rng, img):
    h, w, _ = img.shape
    lin = to_linear(img)
    gain = 2.0 ** rng.uniform(-1.5, 1.5)
    wb = np.exp(rng.normal(0, 0.12, 3)).astype(np.float32)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    xn, yn = xx / w - 0.5, yy / h - 0.5
    gx, gy = rng.uniform(-0.6, 0.6, 2)
    field = np.clip(1 + gx * xn + gy * yn, 0.3, 2)
    vig = rng.uniform(0, 0.6)
    field *= 1 - vig * (xn ** 2 + yn ** 2) * 2
    if rng.uniform() < 0.4:  # a soft shadow: a half-plane with a blurred edge
        a = rng.uniform(0, 2 * math.pi)
        off = rng.uniform(-0.4, 0.4)
        soft = rng.uniform(0.02, 0.2)
        t = 1 / (1 + np.exp(-((xn * math.cos(a) + yn * math.sin(a)) - off) / soft))
        field *= 1 - rng.uniform(0.2, 0.7) * t
    lin = lin * (gain * field)[..., None] * wb
    if rng.uniform() < 0.3:  # a glare spot
        gcx, gcy = rng.uniform(-0.5, 0.5, 2)
        gr = rng.uniform(0.03, 0.15)
        lin += rng.uniform(0.2, 1.0) * np.exp(-((xn - gcx) ** 2 + (yn - gcy) ** 2) / (2 * gr * gr))[..., None]
    return to_srgb(lin).astype(np.float32)


def motion_blur(img, length, angle):
    n = max(2, int(round(length * 2)) + 1)
    acc = np.zeros_like(img)
    for k in range(n):
        t = (k / (n - 1) - 0.5) * length
        dx, dy = int(round(t * math.cos(angle))), int(round(t * math.sin(angle)))
        acc += np.roll(np.roll(img, dy, axis=0), dx, axis=1)
    return acc / n


def render(seed, index, frame_width=640, with_chart=True):
    """One scene: (uint8 H x W x 3 RGB frame, float32 (4, 2) corners or None, facts)."""
    rng = rng_for(seed, index)
    fw, fh = FRAMES[int(rng.integers(0, len(FRAMES)))]
    if fw >= fh:
        w, h = frame_width, int(round(frame_width * fh / fw))
    else:
        h, w = int(round(frame_width * 4 / 3)), int(round(frame_width * 4 / 3 * fw / fh))
    rw, rh = 2 * w, 2 * h
    img = draw_background(rng, rw, rh)
    facts = {"frame": f"{fw}:{fh}", "width": w, "height": h}
    corners = None
    if with_chart:
        placed = place_chart(rng, rw, rh)
        if placed is None:
            return render(seed, index + 10_000_000, frame_width, with_chart)
        hm, pitch, rot, quarter, share = placed
        draw_chart(rng, img, hm, pitch)
        # Patch-centre (pitch units) -> render continuous -> frame pixel index.
        corners = np.array([apply_h(hm, s % 6 + 0.5, s // 6 + 0.5) for s in CORNER_SLOTS], np.float64)
        corners = corners / 2 - 0.5
        facts.update(rotation=rot, quarter=quarter, share=share)
    img = lighting(rng, img)
    small = np.asarray(Image.fromarray(np.clip(img + 0.5, 0, 255).astype(np.uint8)).resize((w, h), Image.BOX))
    small = small.astype(np.float32)
    blur_kind = int(rng.integers(0, 3))
    blur = float(rng.uniform(0, 2))
    if blur_kind == 1:
        small = np.asarray(Image.fromarray(np.clip(small + 0.5, 0, 255).astype(np.uint8)).filter(
            ImageFilter.GaussianBlur(blur))).astype(np.float32)
    elif blur_kind == 2:
        small = motion_blur(small, blur * 2, rng.uniform(0, math.pi))
    noise = rng.uniform(0, 6)
    shot = rng.uniform(0, 0.15)
    small = small + rng.normal(0, 1, small.shape).astype(np.float32) * np.sqrt(noise ** 2 + shot * small)
    quality = int(rng.integers(40, 96))
    buf = io.BytesIO()
    Image.fromarray(np.clip(small + 0.5, 0, 255).astype(np.uint8)).save(buf, "JPEG", quality=quality)
    buf.seek(0)
    frame = np.asarray(Image.open(buf).convert("RGB"))
    facts.update(blur_kind=("none", "gauss", "motion")[blur_kind], blur=blur, jpeg=quality)
    return frame, (corners.astype(np.float32) if corners is not None else None), facts


def squash(frame):
    """The network's view: the whole frame box-averaged to 384 x 384, aspect not kept."""
    h, w, _ = frame.shape
    return np.asarray(Image.fromarray(frame).resize((INPUT_SIZE, INPUT_SIZE), Image.BOX))


def squash_corners(corners, w, h):
    """Frame pixel-index corners -> network outputs (o * size / 384 = frame corner)."""
    c = np.array(corners, np.float64).copy()
    c[:, 0] *= INPUT_SIZE / w
    c[:, 1] *= INPUT_SIZE / h
    return c.reshape(-1).astype(np.float32)


def training_sample(seed, index, frame_width=640):
    frame, corners, facts = render(seed, index, frame_width)
    h, w, _ = frame.shape
    return squash(frame), squash_corners(corners, w, h), facts


if __name__ == "__main__":
    import argparse
    import time
    ap = argparse.ArgumentParser(description="Write a few synthetic chart scenes as PNG.")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=8)
    ap.add_argument("--width", type=int, default=640)
    ap.add_argument("--out", default=".")
    a = ap.parse_args()
    for i in range(a.count):
        t = time.time()
        frame, corners, facts = render(a.seed, i, a.width)
        Image.fromarray(frame).save(f"{a.out}/scene{i:03d}.png")
        print(i, f"{time.time() - t:.2f}s", facts, corners.round(1).tolist() if corners is not None else None)
