#!/usr/bin/python3
"""Train the chart-corner network, quantise and fold it, export our weight file, evaluate.

One run: generate the synthetic set (chartgen.py; sample i seeded by (seed, i)), train with
batch normalisation and an input normalisation, fold both into the convolutions (exact without
padding), fine-tune with each layer's weights on at most 63 levels, export in the text format of
platform/NeuralNetwork.h, check our C++ forward pass against torch on three scenes, and evaluate
on held-out seeds. Everything is seeded; a checkpoint outside the repository lets a stopped run
resume. The defaults are the full run; the flags below give shorter ones.

  train_corners.py --work ~/.cache/chromlet-corners --tool build/tests/matching/corner_eval
  train_corners.py --smoke --work /tmp/corners-smoke --tool ...   (64 images, 10 steps)
"""

import argparse
import hashlib
import json
import lzma
import os
import subprocess
import sys
import time
from multiprocessing import Pool

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chartgen  # noqa: E402

WEIGHT_COUNT = 3621064
INPUT_SIZE = 384
CONV_PLAN = [(16, 5)] * 3 + ["pool"] + [(32, 5)] * 3 + ["pool"] + [(64, 5)] * 3 + ["pool"] + \
    [(128, 5)] * 3 + ["pool"] + [(256, 5), (256, 3), (256, 3)]
INPUT_MEAN = 128.0
INPUT_SCALE = 64.0
LEVELS = 63
# Our forward pass against torch, in 384-pixel units; measured differences are near 1e-6, and a
# first fully connected layer in torch's flatten order gives some 1e-1 even on a barely trained
# network.
PARITY_TOLERANCE = 1e-3
TRAIN_SEED = 20261217
VALID_SEED = 20261218   # thresholds of the verification
HELDOUT_SEED = 20261219  # test only
SMOKE_SEED = 7


class CornerNet(nn.Module):
    """The fixed shape; bn=True adds batch normalisation after each convolution for training."""

    def __init__(self, bn=True):
        super().__init__()
        self.bn = bn
        layers = []
        depth = 3
        for item in CONV_PLAN:
            if item == "pool":
                layers.append(nn.MaxPool2d(2, 2))
                continue
            features, k = item
            layers.append(nn.Conv2d(depth, features, k, bias=True))
            if bn:
                layers.append(nn.BatchNorm2d(features))
            layers.append(nn.ReLU(inplace=True))
            depth = features
        self.features = nn.Sequential(*layers)
        self.fc1 = nn.Linear(4 * 4 * 256, 64)
        self.fc2 = nn.Linear(64, 8)
        self.normalise = bn  # the folded model takes raw bytes
        self.quant = False

    def forward(self, x):
        if self.normalise:
            x = (x - INPUT_MEAN) / INPUT_SCALE
        if self.quant:
            x = self._quant_features(x)
        else:
            x = self.features(x)
        x = torch.flatten(x, 1)
        x = F.relu(self._linear(self.fc1, x))
        return F.relu(self._linear(self.fc2, x))

    def weighted(self):
        return [m for m in self.features if isinstance(m, nn.Conv2d)] + [self.fc1, self.fc2]

    def _quant_features(self, x):
        for m in self.features:
            if isinstance(m, nn.Conv2d):
                x = F.conv2d(x, fake_quant(m.weight), m.bias)
            else:
                x = m(x)
        return x

    def _linear(self, m, x):
        return F.linear(x, fake_quant(m.weight) if self.quant else m.weight, m.bias)


def quant_step(w):
    return float(w.detach().abs().max()) / ((LEVELS - 1) / 2) or 1.0


def fake_quant(w):
    """Weights on LEVELS symmetric levels; the gradient passes straight through."""
    step = quant_step(w)
    q = torch.round(w / step).clamp(-(LEVELS - 1) // 2, (LEVELS - 1) // 2) * step
    return w + (q - w).detach()


def count_parameters(model):
    return sum(m.weight.numel() + m.bias.numel() for m in model.weighted())


def folded_copy(model):
    """A model without batch normalisation that takes raw bytes and computes the same."""
    model.eval()
    out = CornerNet(bn=False)
    convs = [m for m in model.features if isinstance(m, nn.Conv2d)]
    bns = [m for m in model.features if isinstance(m, nn.BatchNorm2d)]
    dst = [m for m in out.features if isinstance(m, nn.Conv2d)]
    with torch.no_grad():
        for i, (c, b, d) in enumerate(zip(convs, bns, dst)):
            g = b.weight / torch.sqrt(b.running_var + b.eps)
            w = c.weight * g[:, None, None, None]
            bias = (c.bias - b.running_mean) * g + b.bias
            if i == 0:  # (x - m) / s into the first convolution
                bias = bias - (w.sum(dim=(1, 2, 3)) * INPUT_MEAN / INPUT_SCALE)
                w = w / INPUT_SCALE
            d.weight.copy_(w)
            d.bias.copy_(bias)
        out.fc1.load_state_dict(model.fc1.state_dict())
        out.fc2.load_state_dict(model.fc2.state_dict())
    return out


def quantised_weights(model):
    """Per weighted layer: (biases float32, weights float32 on the levels)."""
    result = []
    for m in model.weighted():
        w = m.weight.detach()
        step = quant_step(w)
        q = torch.round(w / step).clamp(-(LEVELS - 1) // 2, (LEVELS - 1) // 2)
        result.append((m.bias.detach().float().numpy(), (q * step).float().numpy(), q.to(torch.int32).numpy(),
                       np.float32(step)))
    return result


def structure_lines():
    lines = [f"TNNetInput {INPUT_SIZE} {INPUT_SIZE} 3"]
    for item in CONV_PLAN:
        lines.append("TNNetMaxPoolPortable 2" if item == "pool" else f"TNNetConvolutionReLU {item[0]} {item[1]}")
    return lines + ["TNNetFullConnectReLU 64", "TNNetFullConnectReLU 8"]


def export_text(model, torch_flatten_order=False):
    """Our weight text. Convolutions: filter, kx, ky, d (torch W[f, d, ky, kx]). The first fully
    connected layer reads the volume at (x * 4 + y) * 256 + d, torch's flatten at d * 16 + y * 4 + x."""
    out = ["\n".join(structure_lines()), ">"]
    layers = quantised_weights(model)
    total = 0
    for i, (bias, w, q, step) in enumerate(layers):
        if w.ndim == 4:
            order = np.transpose(q, (0, 3, 2, 1)).reshape(-1)
        elif i == len(layers) - 2 and not torch_flatten_order:
            n = q.shape[0]
            order = np.transpose(q.reshape(n, 256, 4, 4), (0, 3, 2, 1)).reshape(-1)
        else:
            order = q.reshape(-1)
        texts = {int(k): str(np.float32(np.float32(k) * step)) for k in np.unique(order)}
        words = [str(np.float32(b)) for b in bias] + [texts[int(k)] for k in order]
        total += len(words)
        out.append(" ".join(words))
    assert total == WEIGHT_COUNT, total
    return "\n".join(out) + "\n"


def import_text(path):
    """A torch model holding the numbers of one of our weight files (the inverse of export_text)."""
    with open(path) as f:
        text = f.read()
    head, _, body = text.partition("\n>\n")
    if head.split("\n") != structure_lines():
        raise SystemExit(f"{path}: not the corner network's structure")
    values = np.array(body.split(), dtype=np.float32)
    assert values.size == WEIGHT_COUNT, values.size
    m = CornerNet(bn=False)
    at = 0
    layers = m.weighted()
    with torch.no_grad():
        for i, layer in enumerate(layers):
            n_b, n_w = layer.bias.numel(), layer.weight.numel()
            layer.bias.copy_(torch.from_numpy(values[at:at + n_b]))
            w = values[at + n_b:at + n_b + n_w]
            at += n_b + n_w
            if layer.weight.ndim == 4:
                f_, d, k, _ = layer.weight.shape
                w = w.reshape(f_, k, k, d).transpose(0, 3, 2, 1)
            elif i == len(layers) - 2:
                w = w.reshape(64, 4, 4, 256).transpose(0, 3, 2, 1).reshape(64, 4096)
            else:
                w = w.reshape(layer.weight.shape)
            layer.weight.copy_(torch.from_numpy(np.ascontiguousarray(w)))
    m.eval()
    return m


# --- data -------------------------------------------------------------------------------------

def _make(args):
    seed, index, width = args
    img, target, _ = chartgen.training_sample(seed, index, width)
    return index, img, target


def build_set(path, seed, count, width, workers, log):
    """A memory-mapped set of squashed scenes; finished samples survive a restart."""
    imgs = np.lib.format.open_memmap(path + ".img.npy", mode="r+" if os.path.exists(path + ".img.npy") else "w+",
                                     dtype=np.uint8, shape=(count, INPUT_SIZE, INPUT_SIZE, 3))
    tg_path = path + ".tgt.npy"
    targets = np.load(tg_path) if os.path.exists(tg_path) else np.full((count, 8), np.nan, np.float32)
    todo = [i for i in range(count) if np.isnan(targets[i, 0])]
    t0 = time.time()
    if todo:
        with Pool(workers) as pool:
            for n, (i, img, target) in enumerate(pool.imap_unordered(_make, [(seed, i, width) for i in todo], 4)):
                imgs[i] = img
                targets[i] = target
                if (n + 1) % 256 == 0:
                    imgs.flush()
                    np.save(tg_path, targets)
                    log(f"  set {os.path.basename(path)}: {n + 1}/{len(todo)} in {time.time() - t0:.0f}s")
        imgs.flush()
        np.save(tg_path, targets)
    log(f"set {os.path.basename(path)}: {count} scenes ({len(todo)} new, {time.time() - t0:.0f}s)")
    return imgs, targets


def batch_tensor(imgs, idx):
    x = torch.from_numpy(np.ascontiguousarray(imgs[np.sort(idx)])).permute(0, 3, 1, 2).float()
    return x.contiguous(memory_format=torch.channels_last)


def corner_error(pred, target):
    """Mean corner distance in 384-pixel units."""
    d = (pred - target).reshape(-1, 4, 2)
    return torch.sqrt((d ** 2).sum(-1)).mean().item()


def evaluate(model, imgs, targets, batch=8):
    model.eval()
    errs = []
    with torch.no_grad():
        for s in range(0, len(imgs), batch):
            idx = np.arange(s, min(len(imgs), s + batch))
            pred = model(batch_tensor(imgs, idx))
            errs.append(corner_error(pred, torch.from_numpy(targets[idx])) * len(idx))
    return sum(errs) / len(imgs)


# --- training ---------------------------------------------------------------------------------

def train(a, log):
    os.makedirs(a.work, exist_ok=True)
    torch.manual_seed(a.seed)
    np.random.seed(a.seed)
    width = a.frame_width
    tr_imgs, tr_tg = build_set(os.path.join(a.work, f"train{a.images}"), a.seed, a.images, width, a.workers, log)
    va_imgs, va_tg = build_set(os.path.join(a.work, f"valid{a.valid}"), VALID_SEED, a.valid, width, a.workers, log)

    model = CornerNet(bn=True).to(memory_format=torch.channels_last)
    assert count_parameters(model) == WEIGHT_COUNT, count_parameters(model)
    with torch.no_grad():
        model.fc2.bias.fill_(192.0)
        model.fc2.weight.mul_(0.1)
    steps = a.steps
    qat_steps = a.qat_steps
    opt = torch.optim.AdamW(model.parameters(), lr=a.lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=a.lr, total_steps=steps,
                                                pct_start=max(0.1, 3 / steps))
    ckpt = os.path.join(a.work, "checkpoint.pt")
    step = 0
    curve = []
    if os.path.exists(ckpt) and not a.fresh:
        state = torch.load(ckpt)
        if state.get("args_key") == args_key(a):
            model.load_state_dict(state["model"])
            opt.load_state_dict(state["opt"])
            sched.load_state_dict(state["sched"])
            step = state["step"]
            curve = state["curve"]
            torch.set_rng_state(state["rng"])
            log(f"resumed at step {step}")
    # The order of step s depends only on (seed, s), so a resumed run sees what a straight one saw.
    t0, c0 = time.time(), time.process_time()
    running = []
    while step < steps:
        model.train()
        idx = np.random.Generator(np.random.PCG64([a.seed, step])).choice(a.images, a.batch, replace=False)
        x = batch_tensor(tr_imgs, idx)
        y = torch.from_numpy(tr_tg[np.sort(idx)])
        pred = model(x)
        loss = F.smooth_l1_loss(pred, y, beta=2.0)
        opt.zero_grad(set_to_none=True)
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 5.0)
        opt.step()
        sched.step()
        step += 1
        running.append(corner_error(pred.detach(), y))
        if step % a.log_every == 0 or step == steps:
            entry = {"step": step, "images": step * a.batch, "train_px": float(np.mean(running)),
                     "wall": time.time() - t0, "cpu": time.process_time() - c0}
            running = []
            if step % a.eval_every == 0 or step == steps:
                entry["valid_px"] = evaluate(model, va_imgs, va_tg)
            curve.append(entry)
            log("curve " + json.dumps(entry))
            torch.save({"model": model.state_dict(), "opt": opt.state_dict(), "sched": sched.state_dict(),
                        "step": step, "curve": curve, "rng": torch.get_rng_state(), "args_key": args_key(a)}, ckpt)

    # Fold, then fine-tune on the levels.
    folded = folded_copy(model).to(memory_format=torch.channels_last)
    log(f"folded: valid {evaluate(folded, va_imgs, va_tg):.2f} px (float)")
    folded.quant = True
    before = evaluate(folded, va_imgs, va_tg)
    log(f"quantised before fine-tune: valid {before:.2f} px")
    kept = {k: v.clone() for k, v in folded.state_dict().items()}
    qopt = torch.optim.Adam(folded.parameters(), lr=a.lr * 0.05)
    for q in range(qat_steps):
        folded.train()
        idx = np.random.Generator(np.random.PCG64([a.seed, steps + q])).choice(a.images, a.batch, replace=False)
        pred = folded(batch_tensor(tr_imgs, idx))
        loss = F.smooth_l1_loss(pred, torch.from_numpy(tr_tg[np.sort(idx)]), beta=2.0)
        qopt.zero_grad(set_to_none=True)
        loss.backward()
        qopt.step()
        if (q + 1) % a.log_every == 0:
            log(f"qat step {q + 1}: {corner_error(pred.detach(), torch.from_numpy(tr_tg[np.sort(idx)])):.2f} px")
    qv = evaluate(folded, va_imgs, va_tg)
    log(f"quantised: valid {qv:.2f} px")
    # The fine-tune can swing the levels away from a better start: keep whichever validates better.
    if qv > before:
        folded.load_state_dict(kept)
        qv = before
        log(f"fine-tune kept out: valid {qv:.2f} px as quantised before it")
    log(f"training wall {time.time() - t0:.0f}s cpu {time.process_time() - c0:.0f}s")
    return folded, curve, qv


def args_key(a):
    return json.dumps([a.seed, a.images, a.steps, a.batch, a.lr, a.frame_width])


# --- export, parity, evaluation through our C++ forward pass ------------------------------------

def quantised_model(folded):
    """A plain model holding the exported (quantised) numbers, for parity."""
    m = CornerNet(bn=False)
    with torch.no_grad():
        for src, dst, (bias, w, _, _) in zip(folded.weighted(), m.weighted(), quantised_weights(folded)):
            dst.weight.copy_(torch.from_numpy(w))
            dst.bias.copy_(torch.from_numpy(bias))
    m.eval()
    return m


def run_tool(a, args, stdin_text=""):
    r = subprocess.run([a.tool] + args, input=stdin_text, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit(f"{a.tool} failed: {r.stderr}")
    return [json.loads(line) for line in r.stdout.splitlines() if line.startswith("{")]


def parity(a, model, weights, log):
    """Three scenes through torch and through our forward pass: the eight outputs must agree."""
    pdir = os.path.join(a.work, "parity")
    os.makedirs(pdir, exist_ok=True)
    worst = 0.0
    lines = []
    expected = []
    for i in range(3):
        frame, _, _ = chartgen.render(HELDOUT_SEED + 17, i, 640)
        img = chartgen.squash(frame)
        path = os.path.join(pdir, f"parity{i}.png")
        Image.fromarray(img).save(path)
        with torch.no_grad():
            out = model(torch.from_numpy(np.array(img)).permute(2, 0, 1)[None].float().contiguous())[0].numpy()
        expected.append(out)
        lines.append(path)
    with open(os.path.join(pdir, "expected.json"), "w") as f:
        json.dump({"weights": weights, "scenes": [{"image": p, "outputs": e.tolist()} for p, e in zip(lines, expected)]},
                  f)
    got = run_tool(a, ["--weights", weights, "--outputs"], "\n".join(lines) + "\n")
    for g, e in zip(got, expected):
        worst = max(worst, float(np.max(np.abs(np.array(g["outputs"]) - e))))
    log(f"parity: worst output difference {worst:.2e} px over 3 scenes, outputs {[e.round(2).tolist() for e in expected]}")
    return worst


def located(corners, truth, accepted):
    """Accepted and every corner within 2 % of the mean corner-patch diagonal."""
    c = np.array(corners, np.float64).reshape(4, 2)
    t = np.array(truth, np.float64).reshape(4, 2)
    diag = (np.hypot(*(t[0] - t[3])) + np.hypot(*(t[1] - t[2]))) / 2
    err = np.hypot(*(c - t).T)
    return bool(accepted and np.all(err <= 0.02 * diag)), float(err.max() / diag)


def contact_sheets(a, scenes, got, log):
    """montage sheets of 48 scenes and of the 24 worst: true corners green, found ones red
    (yellow when verification accepted them)."""
    from PIL import ImageDraw
    tdir = os.path.join(a.work, "thumbs")
    os.makedirs(tdir, exist_ok=True)
    rated = []
    for n, ((path, facts), g) in enumerate(zip(scenes, got)):
        im = Image.open(path).convert("RGB")
        scale = 320 / im.width
        im = im.resize((320, max(1, int(im.height * scale))), Image.BOX)
        d = ImageDraw.Draw(im)
        for (x, y) in np.array(facts["corners"]).reshape(4, 2) * scale:
            d.ellipse((x - 4, y - 4, x + 4, y + 4), outline=(0, 255, 0), width=2)
        for (x, y) in np.array(g["corners"], np.float64).reshape(4, 2) * scale:
            d.line((x - 5, y - 5, x + 5, y + 5), fill=(255, 255, 0) if g["accepted"] else (255, 0, 0), width=2)
            d.line((x - 5, y + 5, x + 5, y - 5), fill=(255, 255, 0) if g["accepted"] else (255, 0, 0), width=2)
        thumb = os.path.join(tdir, f"t{n:04d}.png")
        im.save(thumb)
        rated.append((located(g["corners"], facts["corners"], g["accepted"])[1], thumb))
    for name, files in (("sheet48.png", [t for _, t in rated[:48]]),
                        ("worst24.png", [t for _, t in sorted(rated, reverse=True)[:24]])):
        out = os.path.join(a.work, name)
        r = subprocess.run(["montage", *files, "-tile", "8x", "-geometry", "+2+2", "-background", "#202020", out],
                           capture_output=True, text=True)
        log(f"contact sheet {out}" if r.returncode == 0 else f"montage failed: {r.stderr.strip()}")


def heldout(a, weights, log):
    """Held-out scenes at 1280 px through our C++ pass; the verdict per band."""
    scenes = write_scenes(os.path.join(a.work, f"heldout{a.heldout}"), HELDOUT_SEED, a.heldout, True,
                          workers=a.workers)
    got = run_tool(a, ["--weights", weights], "\n".join(p for p, _ in scenes) + "\n")
    bands = {}
    ok_total = 0
    for (path, facts), g in zip(scenes, got):
        ok, rel = located(g["corners"], facts["corners"], g["accepted"])
        ok_total += ok
        rot = abs(facts["rotation"])
        keys = ["all", f"rot {'turned' if facts['quarter'] else ('0-10' if rot < 10 else '10-20' if rot < 20 else '20-30')}",
                f"blur {facts['blur_kind']}", f"jpeg {'40-59' if facts['jpeg'] < 60 else '60-79' if facts['jpeg'] < 80 else '80-95'}",
                f"share {'15-30' if facts['share'] < 0.3 else '30-50' if facts['share'] < 0.5 else '50-70'}"]
        for k in keys:
            b = bands.setdefault(k, [0, 0, 0, []])
            b[0] += 1
            b[1] += ok
            b[2] += bool(g["accepted"])
            b[3].append(rel)
    contact_sheets(a, scenes, got, log)
    # How far a run is from the 2 % limit, accepted or not: the worst corner against the diagonal.
    for k in sorted(bands):
        n, ok, acc, rels = bands[k]
        rels = np.array(rels)
        log(f"held-out {k}: {ok}/{n} located ({100 * ok / n:.1f} %), {acc} accepted; worst corner median "
            f"{100 * np.median(rels):.1f} % of the diagonal, within 5 % {100 * np.mean(rels <= 0.05):.1f} %, "
            f"within 10 % {100 * np.mean(rels <= 0.1):.1f} %")
    return ok_total / max(1, len(scenes))


def _write_scene(job):
    path, seed, i, with_chart, width = job
    frame, corners, facts = chartgen.render(seed, i, width, with_chart)
    Image.fromarray(frame).save(path)
    facts["corners"] = corners.tolist() if corners is not None else None
    with open(path + ".json", "w") as f:
        json.dump(facts, f)


def write_scenes(folder, seed, count, with_chart, width=1280, workers=1):
    """PNG scenes of chartgen at full size, kept between runs, with their facts."""
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, f"s{i:04d}.png") for i in range(count)]
    todo = [(p, seed, i, with_chart, width) for i, p in enumerate(paths) if not os.path.exists(p + ".json")]
    if todo:
        with Pool(max(1, workers)) as pool:
            pool.map(_write_scene, todo, 1)
    scenes = []
    for p in paths:
        with open(p + ".json") as f:
            scenes.append((p, json.load(f)))
    return scenes


def calibrate(a, log):
    """The verification on true corners of the validation split, and on the same quads over
    chart-free scenes: where its limits can lie."""
    w = a.calibrate_width
    charts = write_scenes(os.path.join(a.work, f"calib{a.calibrate}-{w}"), VALID_SEED, a.calibrate, True, w)
    empty = write_scenes(os.path.join(a.work, f"calib-empty{a.calibrate}-{w}"), VALID_SEED + 1, a.calibrate, False, w)
    lines = [p + " " + " ".join(str(v) for v in np.array(f["corners"]).reshape(-1)) for p, f in charts]
    true = run_tool(a, [], "\n".join(lines) + "\n")
    lines = [pe + " " + " ".join(str(v) for v in np.array(f["corners"]).reshape(-1)) for (pe, _), (_, f) in zip(empty, charts)]
    false = run_tool(a, [], "\n".join(lines) + "\n")
    for name, rows in (("true corners", true), ("chart-free", false)):
        rows = [r for r in rows if r["in_frame"] and r["convex"]]
        res = np.array([r["residual"] for r in rows])
        grey = np.array([r["grey_contrast"] for r in rows])
        ordered = np.mean([r["grey_ordered"] for r in rows])
        acc = np.mean([r["accepted"] for r in rows])
        log(f"calibrate {name}: residual p50 {np.percentile(res, 50):.3f} p95 {np.percentile(res, 95):.3f} "
            f"p99 {np.percentile(res, 99):.3f} max {res.max():.3f} min {res.min():.3f}; grey contrast p1 "
            f"{np.percentile(grey, 1):.1f} min {grey.min():.1f}; grey ordered {ordered:.3f}; accepted {acc:.3f}")
        for r, (p, f) in zip(rows, charts if name == "true corners" else empty):
            if name == "true corners" and not r["accepted"]:
                log(f"  refused truth {p}: residual {r['residual']:.3f} grey {r['grey_contrast']:.1f} "
                    f"ordered {r['grey_ordered']} {f.get('jpeg')} {f.get('blur_kind')}")


def project(a, weights, log):
    """The tests' own scenes (RenderScene, 1280 x 960, three backgrounds) with and without charts."""
    got = run_tool(a, ["--weights", weights, "--scenes", str(a.project), "--seed", "5000"])
    bands = {}
    for g in got:
        ok, rel = located(g["corners"], g["truth"], g["accepted"])
        for k in ("all", "background " + ("plain", "gradient", "textured")[int(g["image"].split(":")[2])]):
            b = bands.setdefault(k, [0, 0, 0])
            b[0] += 1
            b[1] += ok
            b[2] += g["accepted"]
    for k in sorted(bands):
        n, ok, acc = bands[k]
        log(f"project {k}: {ok}/{n} located ({100 * ok / n:.1f} %), {acc} accepted")
    free = run_tool(a, ["--weights", weights, "--scenes", str(a.chart_free), "--seed", "9000", "--no-chart"])
    log(f"project chart-free: {sum(g['accepted'] for g in free)}/{len(free)} found")
    empty = write_scenes(os.path.join(a.work, f"empty{a.chart_free}"), HELDOUT_SEED + 1, a.chart_free, False,
                         workers=a.workers)
    got = run_tool(a, ["--weights", weights], "\n".join(p for p, _ in empty) + "\n")
    log(f"chartgen chart-free: {sum(g['accepted'] for g in got)}/{len(got)} found")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--work", default=os.path.expanduser("~/.cache/chromlet-corners"),
                    help="sets, checkpoint and evaluation scenes (outside the repository)")
    ap.add_argument("--tool", help="tests/matching corner_eval of a build: our forward pass and verification")
    ap.add_argument("--out", help="weight file to write (default WORK/ColorChecker.dat)")
    ap.add_argument("--seed", type=int, default=TRAIN_SEED)
    ap.add_argument("--images", type=int, default=12000, help="training scenes")
    ap.add_argument("--valid", type=int, default=400, help="validation scenes")
    ap.add_argument("--heldout", type=int, default=1000, help="held-out scenes at 1280 px (0: skip)")
    ap.add_argument("--project", type=int, default=200, help="RenderScene scenes with charts (0: skip)")
    ap.add_argument("--chart-free", type=int, default=300, help="chart-free scenes of each generator")
    ap.add_argument("--calibrate", type=int, default=0,
                    help="only measure the verification on N validation scenes' true corners")
    ap.add_argument("--calibrate-width", type=int, default=1280)
    ap.add_argument("--parity", help="only compare torch and our forward pass on this weight file")
    ap.add_argument("--evaluate", help="only evaluate this weight file")
    ap.add_argument("--steps", type=int, default=10000, help="training steps")
    ap.add_argument("--qat-steps", type=int, default=200)
    ap.add_argument("--batch", type=int, default=8)
    # 2e-3 held the first thousand steps at the centre's error
    ap.add_argument("--lr", type=float, default=1e-3)
    ap.add_argument("--frame-width", type=int, default=640, help="training scene width before the squash")
    ap.add_argument("--threads", type=int, default=8)
    ap.add_argument("--workers", type=int, default=4, help="scene generator processes")
    ap.add_argument("--log-every", type=int, default=25)
    ap.add_argument("--eval-every", type=int, default=250)
    ap.add_argument("--fresh", action="store_true", help="ignore a checkpoint")
    ap.add_argument("--smoke", action="store_true", help="64 images, 10 steps, export, load, parity")
    a = ap.parse_args()
    if a.smoke:
        a.seed, a.images, a.valid, a.heldout, a.steps, a.qat_steps = SMOKE_SEED, 64, 8, 0, 10, 2
        a.project = 0
        a.log_every, a.eval_every, a.fresh, a.frame_width, a.workers = 5, 10, True, 320, min(a.workers, 2)
        a.batch = 2
    torch.set_num_threads(a.threads)
    os.makedirs(a.work, exist_ok=True)
    logf = open(os.path.join(a.work, "train.log"), "a")

    def log(text):
        line = f"[{time.strftime('%H:%M:%S')}] {text}"
        print(line, flush=True)
        logf.write(line + "\n")
        logf.flush()

    log(f"torch {torch.__version__}, numpy {np.__version__}, threads {a.threads}, args {vars(a)}")
    t0, c0 = time.time(), time.process_time()
    if a.calibrate:
        calibrate(a, log)
        return
    if a.parity:
        worst = parity(a, import_text(a.parity), a.parity, log)
        if worst > PARITY_TOLERANCE:
            raise SystemExit(f"parity failed: {worst}")
        return
    if a.evaluate:
        if a.heldout:
            heldout(a, a.evaluate, log)
        if a.project:
            project(a, a.evaluate, log)
        log(f"evaluation wall {time.time() - t0:.0f}s")
        return
    folded, curve, qv = train(a, log)
    text = export_text(folded)
    out = a.out or os.path.join(a.work, "ColorChecker.dat")
    with open(out, "w") as f:
        f.write(text)
    packed = b"" if a.smoke else lzma.compress(text.encode(), preset=9 | lzma.PRESET_EXTREME)
    if packed:
        with open(out + ".xz", "wb") as f:
            f.write(packed)
    log(f"exported {out}: {len(text)} bytes, xz {len(packed) or 'skipped'} bytes, "
        f"sha256 {hashlib.sha256(text.encode()).hexdigest()}")
    if a.tool:
        worst = parity(a, quantised_model(folded), out, log)
        if worst > PARITY_TOLERANCE:
            raise SystemExit(f"parity failed: {worst}")
        # The first fully connected layer in torch's flatten order loads just as well: the
        # comparison must see it.
        wrong = out + ".torch-order"
        with open(wrong, "w") as f:
            f.write(export_text(folded, torch_flatten_order=True))
        worst_wrong = parity(a, quantised_model(folded), wrong, log)
        os.remove(wrong)
        if worst_wrong <= PARITY_TOLERANCE:
            raise SystemExit(f"parity missed a wrong permutation: {worst_wrong}")
        if a.heldout:
            heldout(a, out, log)
        if a.project:
            project(a, out, log)
    log(f"total wall {time.time() - t0:.0f}s cpu {time.process_time() - c0:.0f}s")


if __name__ == "__main__":
    main()
