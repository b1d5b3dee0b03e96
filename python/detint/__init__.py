"""detint: removes a tinted overlay or filter from pictures, in linear light.

A picture is a NumPy array of shape (height, width, 3) or (height, width, 4): red, green, blue
and, with 4, alpha (carried through unchanged), of dtype uint8 or uint16, C-contiguous. The array
is read where it lies, never copied; every call does its work with the GIL released, so that
threads correct pictures at once.

    import detint
    points = detint.detect(a)                        # white and black points of the picture
    points = detint.detect(a, mode="robust")         # or those of its lightest and darkest areas
    e = detint.estimate_additive(points)             # the overlay: transparency and colour
    b = detint.remove(a, e)                          # a new corrected array
    detint.remove(a, e, out=a)                       # or in place
    detint.correct_file("in.png", "out.png", white=(230, 220, 200), light="auto")

An estimate is made on a scale: 8 bits (levels 0..255) or 16 bits (samples 0..65535), for pictures
of that depth, or of depth 8 for the 16-bit means robust detection finds on an 8-bit picture;
removed from a picture of another depth, its points are brought to the picture's scale first, as
detint-cli does with typed points.

The light a picture is corrected in: "srgb" (the sRGB curve), ("gamma", gammas, maxima) (a
display measured with these gammas and maximum luminances, red, green, blue) or "auto" (for a
file the curves of the ICC profile it carries, sRGB when it has none; for an array, sRGB).

Errors of the work (an estimate or removal that fails, a file that cannot be read, an option
detint-cli refuses) raise detint.Error, a ValueError, with the message detint-cli prints. An
array of the wrong dtype, shape or layout raises TypeError.

A roll (detint-cli --roll) can be spread over processes or machines: estimate_file makes each
file's first pass, pool_roll pools them, and correct_file(..., roll=pool) makes each file's second
pass, giving the very outputs, distances and flags detint-cli --roll gives:

    estimates = [detint.estimate_file(src, dst, "additive") for src, dst in files]  # anywhere
    pool = detint.pool_roll(estimates, flagged="pool")                              # in one place
    records = [detint.correct_file(src, dst, "additive", roll=pool) for src, dst in files]

Points and Estimate objects pickle (an estimate is made again from its points and light when
unpickled), so that they travel between processes: multiprocessing, Dask.
"""

import os as _os

from . import _core
from ._core import Error, Estimate, Points

__all__ = ["Error", "Estimate", "Points", "detect", "estimate_additive", "estimate_multiplicative", "remove",
           "correct_file", "read", "write", "estimate_file", "pool_roll", "RollEstimate", "RollPool", "__version__"]
__version__ = _core.__version__
Error.__module__ = Points.__module__ = Estimate.__module__ = "detint"
Error.__doc__ = """A failure of the work, with the message detint-cli prints for it: an estimate or a removal
that fails in floating point, a file that cannot be read or written, an option it refuses."""

_MODES = ("extremes", "robust")


def detect(a, mode="extremes", clip=0.0):
    """The white and black points of picture a as a Points object; they unpack as (white, black).

    mode "extremes": on the picture's own scale, each channel's highest and lowest sample (alpha is
    not looked at); with clip a percentage (0 up to, not including, 50), the samples past that
    share of the brightest and darkest pixels of each channel, as detint-cli's --clip.

    mode "robust": the mean colours of the lightest and darkest small areas of the picture, as
    detint-cli's --detect robust finds them, so that JPEG ringing, noise, dust and hot pixels do not
    move the points. The areas are squares of about a fiftieth of the picture's short side (8 x 8
    pixels at least), chosen among those without a clipped pixel (0 or full scale in a channel),
    or where every area holds one, among those at least half unclipped; white_area and black_area
    give them as (x, y, width, height). The means are 16-bit samples (bits 16) whatever the
    picture's depth: on an 8-bit picture depth is 8 and an estimate from them corrects 8-bit
    pictures with their precision, exactly as detint-cli. clip does not apply. A picture smaller
    than the area, or without an area at least half unclipped, raises Error with detint-cli's
    message.
    """
    if mode not in _MODES:
        raise Error('the detection mode is "extremes" or "robust", not %r' % (mode,))
    return _core.detect(a, float(clip), mode)


def _points(white, black, bits):
    if isinstance(white, Points):
        if black is not None:
            raise TypeError("give the points as one Points object or as white and black, not both")
        return white
    return Points(white, (0, 0, 0) if black is None else black, bits)


def estimate_additive(white, black=None, light="srgb", bits=8):
    """The overlay (a tinted transparent sheet) over a picture of these white and black points.

    white and black are three integers each (red, green, blue) on the scale of bits (8 or 16), or
    white is a Points object (from detect, keeping the depth and precision of robust points) and
    black is left out. Returns an Estimate: its
    transparency (percent), colour, points and light. Raises Error when the estimate fails.
    """
    if not isinstance(white, Points) and black is None:
        raise TypeError("estimate_additive needs the black point too")
    return _core.estimate("additive", _points(white, black, bits), light)


def estimate_multiplicative(white, light="srgb", bits=8):
    """The filter (multiplying the light) over a picture of this white point.

    white is three integers (red, green, blue) on the scale of bits (8 or 16), or a Points object
    (from detect, as for estimate_additive), whose black point is not used. Returns an Estimate;
    raises Error when it fails.
    """
    return _core.estimate("multiplicative", _points(white, None, bits), light)


def remove(a, estimate, out=None):
    """The picture a with the estimate's overlay or filter removed.

    Writes into a new array of a's shape and dtype, or into out (which may be a itself) and
    returns it. Alpha is copied. When some pixel makes the removal fail, raises that pixel's Error
    (the first in a scan down each column, left to right, as detint-cli) and out is left as it was.
    """
    return _core.remove(a, estimate, out)


def read(path):
    """The picture of the file at path as a new array: (height, width, 3) or (height, width, 4),
    uint8 or uint16, as detint-cli reads it (BMP, PNG, JPEG, TIFF, WebP, GIF's first frame; a grey
    picture as RGB). Raises Error for a file that cannot be read."""
    return _core.read(_os.fspath(path))


def write(path, a, quality=95):
    """Writes picture a into path (replacing it safely) in the format of its extension (.bmp .png
    .jpg .jpeg .tif .tiff .webp); quality (1..100) applies to JPEG. The file holds the pixels alone,
    without metadata (correct_file keeps a file's ICC profile, EXIF and XMP). Raises Error."""
    _core.write(_os.fspath(path), a, quality)


def _text(name, value):
    if isinstance(value, bool):
        raise TypeError("%s is a switch: give it as True or leave it out" % name)
    if isinstance(value, (tuple, list)):
        return ",".join(_text(name, v) for v in value)
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, (int, str)):
        return str(value)
    if isinstance(value, _os.PathLike):
        return _os.fspath(value)
    raise TypeError("%s takes a text, a number or three of them, not %s" % (name, type(value).__name__))


def _arguments(light, options):
    """detint.correct_file's light and options as detint-cli's options, (name, value or None)."""
    args = []
    if light is not None:
        if isinstance(light, str):
            args.append(("model", light))
        elif isinstance(light, tuple) and len(light) == 3 and light[0] == "gamma":
            args += [("model", "gamma"), ("gamma", _text("gamma", light[1])), ("max", _text("max", light[2]))]
        else:
            raise TypeError('the light is "srgb", "auto", "profile" or ("gamma", gammas, maxima)')
    for key, value in options.items():
        name = key.replace("_", "-")
        if value is True:
            args.append((name, None))
        elif value is False or value is None:
            continue
        else:
            args.append((name, _text(name, value)))
    return args


def _removal(removal):
    if removal not in ("additive", "multiplicative"):
        raise Error('the removal is "additive" or "multiplicative", not %r' % (removal,))


def _roll_arguments(light, options):
    for name in ("roll", "roll_flagged"):
        if name in options:
            raise TypeError("%s is not an option here: a roll is made with estimate_file, pool_roll and "
                            "correct_file(..., roll=pool, flagged=...)" % name)
    return _arguments(light, options)


class RollEstimate:
    """What the first pass of a roll keeps of one file (made by estimate_file; it pickles).

    input, output: the file and where it is to be corrected; removal: "additive" or
    "multiplicative"; estimated: whether the file gave an estimate; transparency (a share, T / 100)
    and colour (red, green, blue, as shares of each channel's full light): the cast in linear
    light, where estimated; error: why not, "file: reason" as detint-cli prints it, else None;
    warnings: the first pass's warnings.
    """

    def __init__(self, input, output, removal, estimated, transparency, colour, error, warnings):
        self.input, self.output, self.removal = input, output, removal
        self.estimated, self.transparency, self.colour = estimated, transparency, tuple(colour)
        self.error, self.warnings = error, list(warnings)

    def __repr__(self):
        if not self.estimated:
            return "RollEstimate(%r, error=%r)" % (self.input, self.error)
        return "RollEstimate(%r, transparency=%r, colour=%r)" % (self.input, self.transparency, self.colour)


def estimate_file(src, dst, removal="additive", light=None, **options):
    """The first pass of a roll for the file src, to be corrected into dst: a RollEstimate.

    The points and estimate are those "detint-cli additive|multiplicative --roll [options]" finds
    for src (the options as correct_file takes them); nothing is written. A file that fails gives
    a RollEstimate whose error says why, as the roll reports it; options detint-cli refuses raise
    Error.
    """
    _removal(removal)
    src, dst = _os.fspath(src), _os.fspath(dst)
    e = _core.estimate_file(removal, src, dst, _roll_arguments(light, options))
    return RollEstimate(src, dst, removal, e["estimated"], e["transparency"], e["colour"], e["error"], e["warnings"])


def _real(value):
    # A figure as detint-cli's roll prints it: four decimals.
    return float("%.4f" % value)


def _level(sample):
    # A 16-bit sample as the level detint-cli shows for it, to the hundredth.
    hundredths = (200 * sample + 257) // 514
    return hundredths // 100 if hundredths % 100 == 0 else hundredths / 100


class RollPool:
    """A roll pooled by pool_roll (it pickles): the pool and each file's place in it.

    removal; flagged_get: what flagged files get ("pool", "own" or "skip"); inputs and outputs: the
    files in the roll's order; estimated: for each, whether it gave an estimate; transparency and
    colour: the pooled cast in linear light (None when no file was estimated); distance and flagged:
    each file's distance from the pool (in robust spreads of the figures, 0 for a file not
    estimated) and flag; spread: the spread of each figure; figures: each file's figures (what its
    cast makes of white and of black, red, green, blue; None where not estimated); warnings: about
    the roll as a whole (no file estimated, every file flagged).
    """

    def __init__(self, estimates, flagged_get, pooled):
        self.removal = estimates[0].removal if estimates else "additive"
        self.flagged_get = flagged_get
        self.inputs = [e.input for e in estimates]
        self.outputs = [e.output for e in estimates]
        self.estimated = [e.estimated for e in estimates]
        cast = pooled["cast"]
        self.transparency, self.colour = (cast[0], tuple(cast[1])) if cast is not None else (None, None)
        self.distance = list(pooled["distance"])
        self.flagged = list(pooled["flagged"])
        self.spread = tuple(pooled["spread"])
        self.figures = [tuple(f) if e.estimated else None for f, e in zip(pooled["figures"], estimates)]
        self.warnings = list(pooled["warnings"])

    def index(self, src):
        """The place of file src in the roll; Error for a file the roll does not hold."""
        src = _os.fspath(src)
        try:
            return self.inputs.index(src)
        except ValueError:
            raise Error("%s is not a file of this roll" % src) from None

    def reference(self):
        """The index of the first file estimated, in whose light detint-cli shows the pool, or None."""
        return next((k for k, e in enumerate(self.estimated) if e), None)

    def summary(self, in_light=None):
        """The roll's summary as detint-cli --roll --json ends with it, as a dict.

        The pool's points and estimate in the light of the reference file are only known where that
        file was corrected: give in_light, what correct_file(..., roll=pool, pool_in_light=True)
        returned second for it; without, those fields are left out.
        """
        roll = {"pictures": len(self.inputs), "estimated": sum(self.estimated), "flagged_get": self.flagged_get}
        if self.transparency is not None and in_light is not None:
            w, b = in_light["white"], in_light["black"]
            roll.update({"depth": 16, "white": list(w), "black": list(b),
                         "white_levels": [_level(v) for v in w], "black_levels": [_level(v) for v in b]})
        if self.transparency is not None:
            roll["pool_transparency"] = _real(self.transparency * 100)
            roll["pool_colour_light"] = [_real(c) for c in self.colour]
            if in_light is not None:
                roll.update({"light_of": self.inputs[self.reference()], "transparency": in_light["transparency"],
                             "colour": list(in_light["colour"])})
            roll["spread"] = [_real(s) for s in self.spread]
        roll["flagged"] = [src for src, f in zip(self.inputs, self.flagged) if f]
        return {"roll": roll}

    def __repr__(self):
        if self.transparency is None:
            return "RollPool(%d files, none estimated)" % len(self.inputs)
        return "RollPool(%d files, %d flagged, transparency=%r, colour=%r)" % (
            len(self.inputs), sum(self.flagged), self.transparency, self.colour)


def pool_roll(estimates, flagged="pool"):
    """The roll pooled from the RollEstimates of its files (all of one removal), in the roll's order,
    exactly as detint-cli --roll pools them: a RollPool. flagged says what files flagged as unlike
    the roll get in correct_file: "pool" the pooled estimate, "own" their own, "skip" nothing."""
    estimates = list(estimates)
    if flagged not in ("pool", "own", "skip"):
        raise Error('flagged is "pool", "own" or "skip", not %r' % (flagged,))
    for e in estimates:
        if not isinstance(e, RollEstimate):
            raise TypeError("pool_roll takes RollEstimates (from estimate_file), not %s" % type(e).__name__)
    if len({e.removal for e in estimates}) > 1:
        raise Error("the estimates of one roll are of one removal, additive or multiplicative")
    removal = estimates[0].removal if estimates else "additive"
    casts = [(e.transparency, e.colour) if e.estimated else None for e in estimates]
    return RollPool(estimates, flagged, _core.pool_roll(removal, casts))


def correct_file(src, dst, removal="additive", light=None, roll=None, pool_in_light=False, **options):
    """Corrects the picture file src into dst exactly as detint-cli does, byte for byte.

    removal is "additive" (detint-cli additive) or "multiplicative". The options are detint-cli's,
    by name with "_" for "-": model="gamma", gamma=(2.2, 2.2, 2.2), max=(80, 80, 80),
    white=(230, 220, 200), black=(60, 50, 40), clip=0.5, preset="p.txt", format="png", quality=90,
    max_pixels=10**8, force=True (a switch: True gives it, False leaves it out). light may stand
    for model, gamma and max: "srgb", "auto", "profile" or ("gamma", gammas, maxima). Options of a
    whole run (out_dir, jobs, json, quiet, save_preset) are refused.

    Returns detint-cli's --json record of the file as a dict (points, model, transparency, colour,
    warnings, notes). Raises Error with detint-cli's message when it refuses the options or the
    picture fails.

    With roll a RollPool (from pool_roll) holding src, makes the file's second pass of that roll:
    its first pass is made again here (for its light), then src is corrected into dst with the
    pool, or as the pool's flagged_get says when it is flagged (its own estimate, or nothing
    written for "skip"), byte for byte as detint-cli --roll corrects it, with the same options the
    estimates were made with. The record then holds the roll's fields (own estimate, distance,
    flag, what corrected it). With pool_in_light, returns (record, in_light): in_light the pool in
    the file's light as it was used (16-bit white and black, transparency and colour on the file's
    scale; None where the pool gives no estimate there), for RollPool.summary.
    """
    _removal(removal)
    import json
    src, dst = _os.fspath(src), _os.fspath(dst)
    if roll is None:
        if pool_in_light:
            raise TypeError("pool_in_light applies to a file of a roll")
        return json.loads(_core.correct_file(removal, src, dst, _arguments(light, options)))
    if not isinstance(roll, RollPool):
        raise TypeError("roll is a RollPool (from pool_roll), not %s" % type(roll).__name__)
    if roll.removal != removal:
        raise Error("the roll was pooled for the %s removal, not the %s one" % (roll.removal, removal))
    k = roll.index(src)
    if not roll.estimated[k]:
        # A file that gave no estimate in the roll's first pass is not corrected, as in detint-cli's
        # roll: it fails with the reason its first pass gives.
        raise Error(_core.estimate_file(removal, src, dst, _roll_arguments(light, options))["error"] or
                    "%s gave no estimate in the roll's first pass" % src)
    r = _core.correct_file_in_roll(removal, src, dst, _roll_arguments(light, options), roll.transparency,
                                   roll.colour, roll.distance[k], roll.flagged[k], roll.flagged_get)
    record = json.loads(r["json"])
    return (record, r["pool_in_light"]) if pool_in_light else record
