// The colour computations of detint: transfer curves, the two removals and point detection.
//
// Shared principles:
// - A channel level is an integer. Pixels give 0..255 per channel (TColor is 0x00BBGGRR); typed
//   white and black points may be any 32-bit integer, and the conversions accept them.
// - 16-bit channels hold samples 0..65535; a sample s stands for the level s / 257. The curves,
//   estimates and corrections take a TSampleScale (kScale8, kScale16) and keep their form and
//   their checked arithmetic on either. Decoded pictures streamed as red-first rows go through
//   per-channel tables (BuildAdditiveTable16 and the like, then ApplySampleTable16, or the 8-bit
//   ApplyLevelTable over byte rows), pixel order being the order of the rows. Every row of every
//   front end and format is mapped through tables by the one loop of table_rows.h (MapTableRow).
// - All colour arithmetic happens in linear light, one channel at a time. LevelToLum and
//   LumToLevel convert under tmMeasuredGamma (per-channel power law with a measured maximum
//   luminance, absolute light), tmSRGB (the sRGB curve, relative light, level 255 = 1) or
//   tmProfile (the tone curves of a picture's colour profile, given as values, relative light).
// - Within a formula intermediates are carried in long double (64-bit significand); every named
//   value is rounded to double when stored; rounding to an integer is to nearest, ties to even.
// - No infinity or NaN ever exists. Every operation that could make one is checked first and
//   raises EInvalidOp (0 ÷ 0, a logarithm of a negative base, Round outside int64), EZeroDivide
//   (a non-zero value ÷ 0) or EOverflow (beyond the extended range in a formula, or beyond the
//   double range when stored). Underflow is silent. No operation swallows these errors: what was
//   reported or written before the failing step stays, and the error goes to the caller.
// - The removals and the detection reach pictures only through TRaster. The pixel-by-pixel
//   evaluation (RemoveAdditiveLiteral, RemoveMultiplicativeLiteral) is the reference; the shipped
//   removals compute per-channel tables from it and give identical pixels and errors.
#pragma once

#include "colour/additive.h"
#include "colour/detect.h"
#include "colour/errors.h"
#include "colour/multiplicative.h"
#include "colour/raster.h"
#include "colour/tone_curve.h"
#include "colour/transfer.h"
