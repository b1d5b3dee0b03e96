"""A roll made of the module's three calls (estimate_file, pool_roll, correct_file with roll=) gives
what detint-cli --roll gives for the same files: the same outputs byte for byte, the same records,
distances, flags and pool."""
import json
import os
import pickle
import subprocess

import numpy as np
import pytest

import detint

CLI = os.environ["DETINT_CLI"]
ENGLISH = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_MESSAGES")} | {"LC_ALL": "C.UTF-8"}

ROLL_CAST = (0.7, (0.6, 0.3, 0.1))
ODD_CAST = (0.5, (0.1, 0.5, 0.7))
ODD = ("frame03.bmp", "frame07.jpg")


def decode(level):
    v = level / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def encode(light):
    light = np.clip(light, 0, 1)
    return np.where(light <= 0.0031308, light * 12.92, 1.055 * light ** (1 / 2.4) - 0.055)


def make_roll(folder, removal):
    """Ten small frames of different content under one cast, two (ODD) under another, in PNG (8 and
    16 bits), BMP and JPEG, and a file that is not a picture: the roll's names in order."""
    folder.mkdir()
    rng = np.random.default_rng(5)
    kinds = {0: ".png", 1: ".png", 2: ".bmp", 3: ".bmp", 4: ".png16", 5: ".png", 6: ".png", 7: ".jpg", 8: ".bmp",
             9: ".png16"}
    for k, kind in kinds.items():
        y, x = np.mgrid[0:32, 0:48]
        content = np.stack([(x * (3 + k) + y * 2) % 256, (y * (5 + k)) % 256, (x + y * k) % 256], -1).astype(float)
        content = np.clip(content + rng.normal(0, 8, content.shape), 0, 255)
        content[0, 0], content[0, 1] = 255, 0
        name = "frame%02d%s" % (k, kind.replace("16", ""))
        t, colour = ODD_CAST if name in ODD else ROLL_CAST
        light = decode(content)
        if removal == "additive":
            covered = t * light + (1 - t) * np.array(colour)
        else:
            covered = light * (t + (1 - t) * np.array(colour))
        top = 65535 if kind == ".png16" else 255
        a = np.rint(encode(covered) * top).astype(np.uint16 if top == 65535 else np.uint8)
        detint.write(folder / name, np.ascontiguousarray(a), quality=100)
    (folder / "not-a-picture.png").write_bytes(b"this is text")
    return sorted(os.listdir(folder))


def cli_roll(removal, flagged, options, inputs, out_dir):
    """detint-cli's roll: the record of each input, the summary, and the lines of standard error."""
    out_dir.mkdir()
    args = [CLI, removal, "--roll", "--roll-flagged", flagged, "--json", "--out-dir", str(out_dir)]
    for name, value in options.items():
        args += ["--" + name.replace("_", "-")] + ([] if value is True else [str(value)])
    run = subprocess.run(args + [str(p) for p in inputs], capture_output=True, text=True, env=ENGLISH)
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    return lines[:-1], lines[-1], run.stderr.splitlines()


def module_roll(removal, flagged, options, inputs, out_dir):
    """The same roll of the module's calls, every object through pickle as between processes: the
    record of each input (or its Error), the pool, and the in-light pool of each file."""
    out_dir.mkdir()
    outputs = [out_dir / p.name for p in inputs]
    estimates = [pickle.loads(pickle.dumps(detint.estimate_file(s, d, removal, **options)))
                 for s, d in zip(inputs, outputs)]
    pool = pickle.loads(pickle.dumps(detint.pool_roll(estimates, flagged=flagged)))
    records, in_light = [], []
    for s, d in zip(inputs, outputs):
        try:
            record, light = detint.correct_file(s, d, removal, roll=pool, pool_in_light=True, **options)
        except detint.Error as e:
            record, light = e, None
        records.append(record)
        in_light.append(light)
    return records, pool, in_light


# The odd frames are flagged where the points are the frames' exact extremes; a clip takes points
# inside each frame's content, which varies more than the two casts.
@pytest.mark.parametrize("removal, flagged, options, odd", [
    ("additive", "pool", {}, ODD),
    ("additive", "own", {}, ODD),
    ("additive", "skip", {}, ODD),
    ("additive", "pool", {"detect": "robust"}, ODD),
    ("multiplicative", "pool", {}, ODD),
    ("multiplicative", "skip", {"model": "gamma", "gamma": "2.2,2.2,2.2", "max": "80,90,70"}, ODD),
    ("additive", "own", {"clip": 0.5}, None),
])
def test_a_roll_of_the_modules_calls_is_detint_clis_roll(removal, flagged, options, odd, tmp_path):
    names = make_roll(tmp_path / "roll", removal)
    inputs = [tmp_path / "roll" / n for n in names]
    cli_records, cli_summary, cli_errors = cli_roll(removal, flagged, options, inputs, tmp_path / "cli")
    records, pool, in_light = module_roll(removal, flagged, options, inputs, tmp_path / "module")

    for name, want, got in zip(names, cli_records, records):
        if not want["ok"]:
            # Failed in the first pass: the same message, and nothing written.
            assert isinstance(got, detint.Error) and str(got) == "%s: %s" % (want["input"], want["error"]), name
            assert not (tmp_path / "module" / name).exists()
            continue
        assert got == want | {"output": str(tmp_path / "module" / name)}, name
        assert (tmp_path / "module" / name).exists() == want["written"], name
        if want["written"]:
            assert (tmp_path / "module" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name

    # detint-cli's distances and flags; the odd frames, and only they, flagged.
    rolled = [r["roll"] for r in cli_records if r["ok"]]
    assert [r["distance"] for r in rolled] == [round(d, 4) for d, e in zip(pool.distance, pool.estimated) if e]
    assert [r["flagged"] for r in rolled] == [f for f, e in zip(pool.flagged, pool.estimated) if e]
    if odd:
        assert [n for n, f in zip(names, pool.flagged) if f] == sorted(odd)
    assert pool.summary(in_light[pool.reference()]) == cli_summary
    assert pool.warnings == [line[len("detint-cli: "):] for line in cli_errors if line.startswith("detint-cli: ")]


def test_the_pool_is_the_median_of_the_roll_in_linear_light(tmp_path):
    names = make_roll(tmp_path / "roll", "additive")
    estimates = [detint.estimate_file(tmp_path / "roll" / n, tmp_path / n, "additive") for n in names]
    pool = detint.pool_roll(estimates)
    assert [e.estimated for e in estimates] == [n != "not-a-picture.png" for n in names]
    assert "not-a-picture.png" in estimates[names.index("not-a-picture.png")].error
    steady = [e for e in estimates if e.estimated and os.path.basename(e.input) not in ODD]
    assert pool.transparency == pytest.approx(np.median([e.transparency for e in steady]), abs=1e-12)
    for c in range(3):
        assert pool.colour[c] == pytest.approx(np.median([e.colour[c] for e in steady]), abs=1e-12)
    assert pool.transparency == pytest.approx(ROLL_CAST[0], abs=0.01)
    assert pool.colour == pytest.approx(ROLL_CAST[1], abs=0.02)
    # Nothing is written by the first pass.
    assert not any((tmp_path / n).exists() for n in names)


def test_a_roll_of_one_picture_is_its_own_estimate(tmp_path):
    names = make_roll(tmp_path / "roll", "additive")
    src = tmp_path / "roll" / names[0]
    pool = detint.pool_roll([detint.estimate_file(src, tmp_path / "rolled.png")])
    assert pool.flagged == [False] and pool.distance == [0.0]
    detint.correct_file(src, tmp_path / "rolled.png", roll=pool)
    detint.correct_file(src, tmp_path / "own.png")
    assert (tmp_path / "rolled.png").read_bytes() == (tmp_path / "own.png").read_bytes()


def test_a_roll_where_no_picture_is_estimated_warns_and_corrects_nothing(tmp_path):
    bad = tmp_path / "bad.png"
    bad.write_bytes(b"this is text")
    pool = detint.pool_roll([detint.estimate_file(bad, tmp_path / "out.png")])
    assert pool.transparency is None and pool.reference() is None
    assert pool.warnings == ["no picture of the roll could be estimated: nothing is corrected"]
    assert pool.summary() == {"roll": {"pictures": 1, "estimated": 0, "flagged_get": "pool", "flagged": []}}
    with pytest.raises(detint.Error, match="not a picture format"):
        detint.correct_file(bad, tmp_path / "out.png", roll=pool)
    assert not (tmp_path / "out.png").exists()


def test_roll_calls_refuse_what_does_not_make_a_roll(tmp_path):
    names = make_roll(tmp_path / "roll", "additive")
    src, other = tmp_path / "roll" / names[0], tmp_path / "roll" / names[1]
    additive = detint.estimate_file(src, tmp_path / "a.png")
    multiplicative = detint.estimate_file(other, tmp_path / "b.png", "multiplicative")
    pool = detint.pool_roll([additive])
    with pytest.raises(detint.Error, match="one removal"):
        detint.pool_roll([additive, multiplicative])
    with pytest.raises(detint.Error, match='"pool", "own" or "skip"'):
        detint.pool_roll([additive], flagged="median")
    with pytest.raises(TypeError):
        detint.pool_roll([("not", "an estimate")])
    # A cast that travelled and came back as no number pools into nothing.
    broken = pickle.loads(pickle.dumps(additive))
    broken.colour = (float("nan"), 0.2, 0.1)
    with pytest.raises(ValueError, match="finite"):
        detint.pool_roll([broken, additive])
    broken_pool = pickle.loads(pickle.dumps(pool))
    broken_pool.transparency = float("inf")
    with pytest.raises(ValueError, match="finite"):
        detint.correct_file(src, tmp_path / "a.png", roll=broken_pool)
    assert not (tmp_path / "a.png").exists()
    with pytest.raises(detint.Error, match="not a file of this roll"):
        detint.correct_file(other, tmp_path / "b.png", roll=pool)
    with pytest.raises(detint.Error, match="additive removal, not the multiplicative"):
        detint.correct_file(src, tmp_path / "a.png", "multiplicative", roll=pool)
    with pytest.raises(TypeError):
        detint.correct_file(src, tmp_path / "a.png", roll="pool")
    with pytest.raises(TypeError):
        detint.estimate_file(src, tmp_path / "a.png", roll_flagged="own")
    # detint-cli's own refusals of a roll: frames define the cast; a run's options apply to no one file.
    with pytest.raises(detint.Error, match="--roll"):
        detint.estimate_file(src, tmp_path / "a.png", white_frame=other)
    with pytest.raises(detint.Error, match="--jobs"):
        detint.estimate_file(src, tmp_path / "a.png", jobs=2)
