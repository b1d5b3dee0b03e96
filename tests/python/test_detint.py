"""The Python module detint: every call against detint-cli on the same pictures, and every input
it must refuse without a crash."""
import json
import os
import pathlib
import pickle
import subprocess
import threading

import numpy as np
import pytest

import detint

CLI = os.environ["DETINT_CLI"]
DATA = pathlib.Path(os.environ["DETINT_LIBRARY_DATA"])
TINTED = DATA / "tinted.png"  # 37 x 23, 8-bit RGB
TINTED16A = DATA / "tinted16a.png"  # 37 x 23, 16-bit RGBA
SUNSET = DATA.parents[1] / "data" / "photos" / "sunset.jpg"  # 384 x 256, 8-bit RGB JPEG
GAMMA = ("gamma", (2.02334, 2.126775, 1.970057), (61.3, 147.26, 11.52))
# Green level 0 fails to decode under a negative gamma; every other level corrects.
FAILING_LIGHT = ("gamma", (2.02334, -2.0, 1.970057), (61.3, 147.26, 11.52))


# detint-cli in English, as the module speaks whatever the locale.
ENGLISH = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_MESSAGES")} | {"LC_ALL": "C.UTF-8"}


def cli(*args, check=True):
    run = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, env=ENGLISH)
    if check and run.returncode != 0:
        raise AssertionError(run.stderr)
    return run


def cli_json(*args):
    return json.loads(cli(*args, "--json").stdout)


def picture(shape, dtype=np.uint8, seed=1):
    top = np.iinfo(dtype).max
    return np.random.default_rng(seed).integers(0, top + 1, shape, dtype=dtype)


# Detection


@pytest.mark.parametrize("path", [TINTED, TINTED16A], ids=["8-bit", "16-bit alpha"])
@pytest.mark.parametrize("clip", [0, 0.5, 10])
def test_detect_gives_detint_cli_points(path, clip):
    a = detint.read(path)
    points = detint.detect(a, clip=clip)
    record = cli_json("detect", "--clip", clip, path) if clip else cli_json("detect", path)
    assert (list(points.white), list(points.black)) == (record["white"], record["black"])
    assert points.bits == record["depth"]
    white, black = points
    assert (white, black) == (points.white, points.black)


def test_detect_takes_each_channel_by_itself_and_passes_alpha_over():
    a = np.full((2, 3, 4), 100, np.uint8)
    a[0, 0, :3] = (200, 10, 150)
    a[1, 2, :3] = (5, 250, 90)
    a[..., 3] = (0, 255, 7)  # alpha beyond every colour sample
    assert detint.detect(a) == detint.Points((200, 250, 150), (5, 10, 90), 8)


def test_detect_refuses_an_unknown_mode():
    with pytest.raises(detint.Error, match="the detection mode is"):
        detint.detect(picture((2, 2, 3)), mode="brightest")


@pytest.mark.parametrize("clip", [-1, 50, float("nan")])
def test_detect_refuses_a_clip_out_of_range(clip):
    with pytest.raises(detint.Error, match="clip takes a percentage"):
        detint.detect(picture((2, 2, 3)), clip=clip)


# Robust detection


GAMMA_OPTIONS = ["--model", "gamma", "--gamma", "2.02334,2.126775,1.970057", "--max", "61.3,147.26,11.52"]


@pytest.fixture(scope="module")
def robust_pictures(tmp_path_factory):
    """Files of each kind robust detection takes: a JPEG photo, and 8- and 16-bit PNG pictures with
    and without alpha."""
    folder = tmp_path_factory.mktemp("robust")
    deep = detint.read(TINTED16A)
    files = {"8-bit RGB JPEG": SUNSET, "8-bit RGB": TINTED, "16-bit RGBA": TINTED16A}
    # Large enough (2 million pixels) to be summed on several cores.
    large = np.kron(detint.read(TINTED), np.ones((48, 48, 1), np.uint8))
    large = np.minimum(large.astype(np.int32) + picture(large.shape, seed=5) % 5, 255).astype(np.uint8)
    for name, a in [("8-bit RGBA", (deep >> 8).astype(np.uint8)), ("16-bit RGB", np.ascontiguousarray(deep[..., :3])),
                    ("8-bit RGB large", large)]:
        files[name] = folder / (name.replace(" ", "-") + ".png")
        detint.write(files[name], a)
    return files


@pytest.mark.parametrize("kind", ["8-bit RGB JPEG", "8-bit RGB", "8-bit RGBA", "16-bit RGB", "16-bit RGBA",
                                  "8-bit RGB large"])
@pytest.mark.parametrize("removal", ["additive", "multiplicative"])
@pytest.mark.parametrize("light,options", [("srgb", ["--model", "srgb"]), (GAMMA, GAMMA_OPTIONS)],
                         ids=["srgb", "gamma"])
def test_robust_removal_gives_detint_cli_samples(robust_pictures, kind, removal, light, options, tmp_path):
    path = robust_pictures[kind]
    out = tmp_path / "cli.png"
    record = cli_json(removal, "--detect", "robust", *options, path, out)
    a = detint.read(path)
    points = detint.detect(a, mode="robust")
    assert (list(points.white_area), list(points.black_area)) == (record["white_area"], record["black_area"])
    assert points.depth == record["depth"] and points.bits == 16
    if removal == "additive":
        e = detint.estimate_additive(points, light=light)
    else:
        e = detint.estimate_multiplicative(points, light=light)
    assert (e.transparency, list(e.colour)) == (record["transparency"], record["colour"])
    b = detint.remove(a, e)
    np.testing.assert_array_equal(b, detint.read(out))
    # Sent to another process and back, the estimate removes the same.
    np.testing.assert_array_equal(detint.remove(a, pickle.loads(pickle.dumps(e))), b)


def test_robust_points_show_and_pickle_their_depth_and_areas():
    eight = detint.detect(detint.read(TINTED), mode="robust")
    deep = detint.detect(detint.read(TINTED16A), mode="robust")
    assert (eight.bits, eight.depth, deep.bits, deep.depth) == (16, 8, 16, 16)
    assert eight.white_area == deep.white_area == (28, 14, 8, 8) and eight.black_area == (0, 0, 8, 8)
    assert repr(eight) == ("Points(white=%r, black=%r, bits=16, depth=8, white_area=(28, 14, 8, 8), "
                           "black_area=(0, 0, 8, 8))" % (eight.white, eight.black))
    for p in [eight, deep]:
        assert pickle.loads(pickle.dumps(p)) == p and repr(pickle.loads(pickle.dumps(p))) == repr(p)
        assert eval(repr(p), {"Points": detint.Points}) == p
    assert "depth=8" in repr(detint.estimate_additive(eight)) and "depth" not in repr(detint.estimate_additive(deep))
    # The means are kept finer than levels: the levels they round to correct this picture otherwise.
    levels = detint.Points([round(v / 257) for v in eight.white], [round(v / 257) for v in eight.black])
    a = detint.read(TINTED)
    assert not np.array_equal(detint.remove(a, detint.estimate_additive(levels)),
                              detint.remove(a, detint.estimate_additive(eight)))
    # Other points have no areas, and pickles of three values are still read.
    plain = detint.Points((1, 2, 3), (0, 0, 0))
    assert (plain.depth, plain.white_area, plain.black_area) == (8, None, None)
    old = detint.Points.__new__(detint.Points)
    old.__setstate__(((1, 2, 3), (0, 0, 0), 8))
    assert old == plain
    assert detint.Points((1, 2, 3), (0, 0, 0), 16, depth=16) == detint.Points((1, 2, 3), (0, 0, 0), 16)


@pytest.mark.parametrize("arguments,error", [
    ({"bits": 8, "depth": 16}, detint.Error),
    ({"bits": 16, "depth": 12}, detint.Error),
    ({"white_area": (1, 2, 3)}, TypeError),
    ({"black_area": (1, 2, -3, 4)}, TypeError),
], ids=["coarser than the picture", "12-bit picture", "three numbers", "negative"])
def test_points_refuse_a_depth_or_area_they_cannot_have(arguments, error):
    with pytest.raises(error):
        detint.Points((1, 2, 3), (0, 0, 0), **arguments)


@pytest.mark.parametrize("a", [
    np.full((1, 1, 3), 100, np.uint8),
    np.full((7, 300, 4), 100, np.uint16),
    np.zeros((40, 40, 3), np.uint8),
    np.where(np.arange(40 * 40 * 3).reshape(40, 40, 3) % 2, 255, 100).astype(np.uint8),
], ids=["1 x 1", "smaller than the area", "all clipped", "half clipped everywhere"])
def test_robust_detection_refuses_what_detint_cli_refuses(a, tmp_path):
    detint.write(tmp_path / "p.png", a)
    run = cli("detect", "--detect", "robust", tmp_path / "p.png", check=False)
    assert run.returncode == 1
    with pytest.raises(detint.Error) as failure:
        detint.detect(a, mode="robust")
    assert run.stderr.strip() == "%s: %s" % (tmp_path / "p.png", failure.value)


def test_robust_detection_takes_no_clip():
    run = cli("detect", "--detect", "robust", "--clip", "1", TINTED, check=False)
    assert run.returncode == 2
    with pytest.raises(detint.Error) as failure:
        detint.detect(detint.read(TINTED), mode="robust", clip=1)
    assert str(failure.value) in run.stderr


# Estimates


@pytest.mark.parametrize("removal", ["additive", "multiplicative"])
@pytest.mark.parametrize("light,options", [("srgb", ["--model", "srgb"]),
                                           (GAMMA, ["--model", "gamma", "--gamma", "2.02334,2.126775,1.970057",
                                                    "--max", "61.3,147.26,11.52"])], ids=["srgb", "gamma"])
def test_estimates_give_detint_cli_figures(removal, light, options, tmp_path):
    white, black = (230, 220, 200), (60, 50, 40)
    points = ["--white", "230,220,200"] + (["--black", "60,50,40"] if removal == "additive" else [])
    record = cli_json(removal, *options, *points, TINTED, tmp_path / "out.png")
    if removal == "additive":
        e = detint.estimate_additive(white, black, light=light)
    else:
        e = detint.estimate_multiplicative(white, light=light)
    assert (e.kind, e.transparency, list(e.colour)) == (removal, record["transparency"], record["colour"])
    assert e.light == light and e.points.white == white


def test_estimate_attributes_and_reprs():
    e = detint.estimate_additive((230, 220, 200), (60, 50, 40))
    assert repr(e) == ("Estimate('additive', transparency=%d, colour=%r, white=(230, 220, 200), "
                       "black=(60, 50, 40), bits=8, light='srgb')" % (e.transparency, e.colour))
    m = detint.estimate_multiplicative(detint.Points((230, 200, 120), (1, 2, 3), 16), light=GAMMA)
    assert repr(m).startswith("Estimate('multiplicative', ") and "black" not in repr(m)
    assert m.points.bits == 16 and m.light == GAMMA
    assert repr(detint.Points((1, 2, 3), (0, 0, 0))) == "Points(white=(1, 2, 3), black=(0, 0, 0), bits=8)"
    # An array carries no profile: its own light is sRGB.
    assert detint.estimate_additive((230, 220, 200), (60, 50, 40), light="auto").light == "srgb"


@pytest.mark.parametrize("call,error", [
    (lambda: detint.estimate_additive((230, 220, 200)), TypeError),
    (lambda: detint.estimate_additive((230, 220), (1, 2, 3)), TypeError),
    (lambda: detint.estimate_additive(("a", 2, 3), (1, 2, 3)), TypeError),
    (lambda: detint.estimate_additive((230, 220, 200), (1, 2, 3), bits=12), detint.Error),
    (lambda: detint.estimate_additive((230, 220, 200), (1, 2, 3), light="bright"), detint.Error),
    (lambda: detint.estimate_additive((230, 220, 200), (1, 2, 3), light=("gamma", (1, 2), (1, 2, 3))), TypeError),
    (lambda: detint.estimate_multiplicative((230, 220, 200), light=("gamma", (float("inf"), 2, 2), (1, 1, 1))),
     detint.Error),
    (lambda: detint.estimate_additive(detint.Points((1, 2, 3), (0, 0, 0)), (1, 2, 3)), TypeError),
], ids=["no black", "two levels", "not integers", "12 bits", "unknown light", "two gammas", "infinite gamma",
        "points and black"])
def test_estimate_refuses_bad_arguments(call, error):
    with pytest.raises(error):
        call()


def test_points_and_estimates_pickle_to_the_same_figures():
    import pickle
    for e in [detint.estimate_additive((230, 220, 200), (60, 50, 40), light=GAMMA),
              detint.estimate_multiplicative(detint.Points((51400, 40000, 30000), (0, 0, 0), 16))]:
        back = pickle.loads(pickle.dumps(e))
        assert repr(back) == repr(e)
        a = picture((5, 7, 3), np.uint16 if e.points.bits == 16 else np.uint8)
        np.testing.assert_array_equal(detint.remove(a, back), detint.remove(a, e))
        assert pickle.loads(pickle.dumps(e.points)) == e.points


# Removal


@pytest.mark.parametrize("path,removal", [(TINTED, "additive"), (TINTED, "multiplicative"),
                                          (TINTED16A, "additive"), (TINTED16A, "multiplicative")])
def test_remove_gives_detint_cli_pixels(path, removal, tmp_path):
    a = detint.read(path)
    out = tmp_path / "cli.png"
    cli(removal, "--model", "srgb", path, out)
    points = detint.detect(a)
    e = detint.estimate_additive(points) if removal == "additive" else detint.estimate_multiplicative(points)
    b = detint.remove(a, e)
    assert b.dtype == a.dtype and b.shape == a.shape and not np.shares_memory(a, b)
    np.testing.assert_array_equal(b, detint.read(out))
    # Into another array, and into the picture itself.
    c = np.zeros_like(a)
    assert detint.remove(a, e, out=c) is c
    np.testing.assert_array_equal(c, b)
    assert detint.remove(a, e, out=a) is a
    np.testing.assert_array_equal(a, b)


def test_remove_brings_points_to_the_pictures_scale_as_detint_cli(tmp_path):
    a = detint.read(TINTED16A)
    cli("additive", "--model", "srgb", "--white", "250,240,230", "--black", "120,100,70", TINTED16A, tmp_path / "o.png")
    e = detint.estimate_additive((250, 240, 230), (120, 100, 70))  # levels, on a 16-bit picture
    np.testing.assert_array_equal(detint.remove(a, e), detint.read(tmp_path / "o.png"))


def test_a_failing_removal_raises_detint_clis_error_and_leaves_out_alone(tmp_path):
    a = picture((5, 6, 3), seed=3)
    a[a[..., 1] == 0, 1] = 1
    a[3, 2, 1] = a[1, 4, 1] = 0  # the pixels that fail
    detint.write(tmp_path / "in.png", a)
    run = cli("additive", "--model", "gamma", "--gamma", "2.02334,-2,1.970057", "--max", "61.3,147.26,11.52",
              "--white", "230,220,200", "--black", "60,50,40", tmp_path / "in.png", tmp_path / "out.png", check=False)
    assert run.returncode == 1
    message = run.stderr.strip().split(": ", 1)[1]
    e = detint.estimate_additive((230, 220, 200), (60, 50, 40), light=FAILING_LIGHT)
    out = np.full_like(a, 77)
    with pytest.raises(detint.Error) as failure:
        detint.remove(a, e, out=out)
    assert str(failure.value) == message
    assert (out == 77).all()
    before = a.copy()
    with pytest.raises(detint.Error):
        detint.remove(a, e, out=a)
    np.testing.assert_array_equal(a, before)


def test_remove_copies_alpha_and_works_on_threads_at_once():
    a = picture((64, 50, 4), seed=4)
    e = detint.estimate_multiplicative((230, 200, 120))
    expected = detint.remove(a, e)
    np.testing.assert_array_equal(expected[..., 3], a[..., 3])
    results = [None] * 8

    def work(k):
        results[k] = detint.remove(a, e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in results:
        np.testing.assert_array_equal(r, expected)


a8 = np.zeros((4, 5, 3), np.uint8)
BAD_PICTURES = {
    "float64": a8.astype(np.float64),
    "int16": a8.astype(np.int16),
    "big-endian uint16": a8.astype(">u2"),
    "non-contiguous": np.zeros((4, 10, 3), np.uint8)[:, ::2],
    "Fortran order": np.asfortranarray(a8),
    "negative strides": a8[::-1],
    "2 channels": np.zeros((4, 5, 2), np.uint8),
    "5 channels": np.zeros((4, 5, 5), np.uint8),
    "2 dimensions": np.zeros((4, 5), np.uint8),
    "zero size": np.zeros((0, 5, 3), np.uint8),
    "a list": [[[1, 2, 3]]],
}


@pytest.mark.parametrize("name", BAD_PICTURES)
def test_every_call_refuses_a_bad_array_with_type_error(name):
    bad = BAD_PICTURES[name]
    e = detint.estimate_additive((230, 220, 200), (60, 50, 40))
    with pytest.raises(TypeError):
        detint.detect(bad)
    with pytest.raises(TypeError):
        detint.remove(bad, e)
    with pytest.raises(TypeError):
        detint.remove(a8, e, out=bad)


@pytest.mark.parametrize("out", [np.zeros((4, 5, 4), np.uint8), np.zeros((4, 5, 3), np.uint16),
                                 np.zeros((5, 4, 3), np.uint8)], ids=["channels", "dtype", "size"])
def test_remove_refuses_an_out_of_another_shape_or_dtype(out):
    with pytest.raises(TypeError):
        detint.remove(a8, detint.estimate_additive((230, 220, 200), (60, 50, 40)), out=out)


def test_remove_refuses_a_read_only_out_and_an_overlapping_one():
    e = detint.estimate_additive((230, 220, 200), (60, 50, 40))
    frozen = a8.copy()
    frozen.flags.writeable = False
    detint.remove(frozen, e)  # a read-only input is fine
    with pytest.raises(TypeError):
        detint.remove(a8, e, out=frozen)
    wide = np.zeros((9, 5, 3), np.uint8)
    with pytest.raises(ValueError):
        detint.remove(wide[:4], e, out=wide[1:5])


# Files


@pytest.mark.parametrize("path,removal,options,args", [
    (TINTED, "additive", {}, []),
    (TINTED, "multiplicative", {}, []),
    (TINTED, "additive", {"light": GAMMA}, ["--model", "gamma", "--gamma", "2.02334,2.126775,1.970057",
                                            "--max", "61.3,147.26,11.52"]),
    (TINTED, "additive", {"white": (250, 240, 230), "black": (120, 100, 70)},
     ["--white", "250,240,230", "--black", "120,100,70"]),
    (TINTED, "multiplicative", {"clip": 1.5, "light": "srgb"}, ["--clip", "1.5", "--model", "srgb"]),
    (TINTED16A, "additive", {"max_pixels": 10**6}, ["--max-pixels", "1000000"]),
    (TINTED16A, "multiplicative", {"light": "auto"}, ["--model", "auto"]),
    (TINTED16A, "additive", {"detect": "robust", "white": (250, 240, 230)}, ["--detect", "robust", "--white",
                                                                             "250,240,230"]),
], ids=["additive", "multiplicative", "gamma", "typed points", "clip", "16-bit", "auto", "robust"])
@pytest.mark.parametrize("ext", ["png", "bmp", "jpg"])
def test_correct_file_writes_detint_clis_bytes(path, removal, options, args, ext, tmp_path):
    ours, theirs = tmp_path / ("ours." + ext), tmp_path / ("cli." + ext)
    record = detint.correct_file(path, ours, removal=removal, **options)
    expected = cli_json(removal, *args, path, theirs)
    assert ours.read_bytes() == theirs.read_bytes()
    assert {k: v for k, v in record.items() if k != "output"} == {k: v for k, v in expected.items() if k != "output"}


def test_correct_file_on_threads_at_once_writes_detint_clis_bytes(tmp_path):
    cli("multiplicative", TINTED16A, tmp_path / "cli.png")
    errors = []

    def work(k):
        try:
            detint.correct_file(TINTED16A, tmp_path / ("t%d.png" % k), removal="multiplicative")
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for k in range(6):
        assert (tmp_path / ("t%d.png" % k)).read_bytes() == (tmp_path / "cli.png").read_bytes()


def test_correct_file_takes_switches_and_path_objects(tmp_path):
    out = tmp_path / "out.png"
    out.write_bytes(b"old")
    with pytest.raises(detint.Error) as refused:
        detint.correct_file(TINTED, out)
    run = cli("additive", TINTED, out, check=False)
    assert run.returncode == 2 and str(refused.value) in run.stderr
    record = detint.correct_file(TINTED, out, force=True, quiet=False)
    assert record["ok"] and out.read_bytes() != b"old"


@pytest.mark.parametrize("src,options,message", [
    (TINTED, {"model": "bright"}, '--model is auto, profile, srgb or gamma, not "bright"'),
    (TINTED, {"gamma": (2, 2, 2)}, "--gamma does not apply"),
    (TINTED, {"jobs": 2}, "--jobs applies to a run of detint-cli"),
    (TINTED, {"save_preset": "p.txt"}, "--save-preset applies to a run"),
    (TINTED, {"removal": "subtractive"}, 'the removal is "additive" or "multiplicative"'),
    (DATA / "missing.png", {}, "missing.png: "),
    (TINTED, {"white": "2x,1,1"}, "--white: "),
], ids=["model", "gamma without the model", "jobs", "save-preset", "removal", "missing file", "bad white"])
def test_correct_file_raises_detint_clis_message(src, options, message, tmp_path):
    with pytest.raises(detint.Error, match=None) as failure:
        detint.correct_file(src, tmp_path / "out.png", **options)
    assert message in str(failure.value)


def test_correct_file_refuses_standard_streams_and_option_like_names(tmp_path):
    with pytest.raises(detint.Error):
        detint.correct_file("-", tmp_path / "o.png")
    with pytest.raises(detint.Error):
        detint.correct_file(TINTED, "-")
    with pytest.raises(detint.Error, match="not an option name"):
        detint.correct_file(TINTED, tmp_path / "o.png", **{"-x": 1})
    # A file named like an option is still a file.
    odd = tmp_path / "--force.png"
    os.chdir(tmp_path)
    assert detint.correct_file(TINTED, "--force.png")["ok"] and odd.exists()


def test_read_and_write_round_trip(tmp_path):
    for a in [picture((7, 9, 3)), picture((7, 9, 4), np.uint16)]:
        detint.write(tmp_path / "p.png", a)
        np.testing.assert_array_equal(detint.read(tmp_path / "p.png"), a)
    with pytest.raises(detint.Error):
        detint.read(tmp_path / "none.png")
    with pytest.raises(detint.Error):
        detint.write(tmp_path / "p.xyz", a8)


# Documentation


def test_every_call_is_documented_and_in_the_stub():
    stub = (pathlib.Path(detint.__file__).parent / "__init__.pyi").read_text()
    assert "detint-cli" in detint.__doc__
    for name in detint.__all__:
        if name.startswith("__"):
            continue
        assert getattr(detint, name).__doc__, name
        assert ("def %s(" % name in stub) or ("class %s" % name in stub), name
    assert issubclass(detint.Error, ValueError)
