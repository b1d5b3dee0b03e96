#!/usr/bin/python3
"""Prints the light a picture file declares as Pillow reads it: one JSON line of its mode, the PNG
gamma, chromaticities and sRGB intent, and its ICC profile's description and colour space."""
import io
import json
import sys

from PIL import Image, ImageCms

picture = Image.open(sys.argv[1])
info = picture.info
seen = {"mode": picture.mode}
if "gamma" in info:
    seen["gamma"] = round(info["gamma"], 5)
if "srgb" in info:
    seen["srgb"] = info["srgb"]
if "chromaticity" in info:
    seen["chromaticity"] = [round(v, 5) for v in info["chromaticity"]]
icc = info.get("icc_profile")
if icc:
    profile = ImageCms.ImageCmsProfile(io.BytesIO(icc)).profile
    seen["icc"] = profile.profile_description
    seen["icc_space"] = profile.xcolor_space.strip()
print(json.dumps(seen, sort_keys=True))
