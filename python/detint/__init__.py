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

Points and Estimate objects pickle (an estimate is made again from its points and light when
unpickled), so that they travel between processes: multiprocessing, Dask.
"""

import os as _os

from . import _core
from ._core import Error, Estimate, Points

__all__ = ["Error", "Estimate", "Points", "detect", "estimate_additive", "estimate_multiplicative", "remove",
           "correct_file", "read", "write", "__version__"]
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


def correct_file(src, dst, removal="additive", light=None, **options):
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
    """
    if removal not in ("additive", "multiplicative"):
        raise Error('the removal is "additive" or "multiplicative", not %r' % (removal,))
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
    import json
    return json.loads(_core.correct_file(removal, _os.fspath(src), _os.fspath(dst), args))
