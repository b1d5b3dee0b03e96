#!/usr/bin/env python3
"""Writes the small BMP fixtures of this folder: a red "F" on blue in each pixel format.

Independent of detint's own writer, so that reading them tests the reader and saving them
back tests the writer. Run from this folder; golden.tsv says what each file must give.
"""
import struct

W, H = 5, 7  # an odd width, so that every format pads its rows
F = ["     ",
     " XXX ",
     " X   ",
     " XX  ",
     " X   ",
     " X   ",
     "     "]
RED, BLUE = (255, 0, 0), (0, 0, 255)


def colour(i, j):
    return RED if F[j][i] == "X" else BLUE


def pad(row):
    return row + bytes(-len(row) % 4)


def pack_indices(indices, bpp):
    out, acc, n = bytearray(), 0, 0
    for v in indices:
        acc = (acc << bpp) | v
        n += bpp
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def rows(encode_row, top_down):
    order = range(H) if top_down else range(H - 1, -1, -1)
    return b"".join(pad(encode_row(j)) for j in order)


def bmp(info, masks=b"", table=b"", pixels=b"", gap=b""):
    offset = 14 + len(info) + len(masks) + len(table) + len(gap)
    size = offset + len(pixels)
    return (b"BM" + struct.pack("<IHHI", size, 0, 0, offset) + info + masks + table + gap
            + pixels)


def info40(bpp, compression=0, image=0, used=0, top_down=False, res=(2835, 2835), important=0):
    return struct.pack("<IiiHHIIiiII", 40, W, -H if top_down else H, 1, bpp, compression, image,
                       res[0], res[1], used, important)


def table4(cols):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in cols)


def palette_file(bpp, cols, fg, bg, top_down=False, important=0):
    px = rows(lambda j: pack_indices([fg if colour(i, j) == RED else bg for i in range(W)], bpp),
              top_down)
    return bmp(info40(bpp, image=len(px), used=len(cols), top_down=top_down,
                      important=important), table=table4(cols), pixels=px)


def masked(bpp, masks, compression, top_down=False, extra=0):
    def enc(c):
        v = extra
        for level, m in zip(c, masks):
            shift = (m & -m).bit_length() - 1
            mx = m >> shift
            v |= (round(level * mx / 255) << shift) & m
        return v
    fmt = "<H" if bpp == 16 else "<I"
    px = rows(lambda j: b"".join(struct.pack(fmt, enc(colour(i, j))) for i in range(W)), top_down)
    mask_bytes = struct.pack("<III", *masks) if compression == 3 else b""
    return bmp(info40(bpp, compression, len(px), top_down=top_down), masks=mask_bytes, pixels=px)


def rgb24(top_down=False, gap=b""):
    px = rows(lambda j: b"".join(bytes(reversed(colour(i, j))) for i in range(W)), top_down)
    info = info40(24, image=len(px), top_down=top_down)
    return bmp(info, pixels=px, gap=gap)


def core8():
    cols = [(k, k, k) for k in range(256)]
    cols[7], cols[200] = RED, BLUE
    px = rows(lambda j: bytes(7 if colour(i, j) == RED else 200 for i in range(W)), False)
    info = struct.pack("<IHHHH", 12, W, H, 1, 8)
    return bmp(info, table=b"".join(bytes((b, g, r)) for r, g, b in cols), pixels=px)


def rle(bpp):
    """Run-length data, bottom row first, using encoded runs, absolute runs and escapes."""
    cols = [(0, 0, 0), BLUE, RED]
    out = bytearray()
    for j in range(H - 1, -1, -1):
        idx = [2 if colour(i, j) == RED else 1 for i in range(W)]
        if j == 3:  # absolute mode: 5 indices, padded to a whole 16-bit word
            out += bytes((0, W))
            out += bytes(idx) + b"\0" if bpp == 8 else pack_indices(idx, 4) + b"\0"
        else:
            i = 0
            while i < W:
                k = i
                while k < W and idx[k] == idx[i]:
                    k += 1
                out += bytes((k - i, idx[i] if bpp == 8 else idx[i] * 17))
                i = k
        out += bytes((0, 0))
    out[-1] = 1  # the last end of line becomes the end of the bitmap
    return bmp(info40(bpp, 1 if bpp == 8 else 2, len(out), len(cols)), table=table4(cols),
               pixels=bytes(out))


FILES = {
    "f_pal1.bmp": palette_file(1, [BLUE, RED], 1, 0),
    "f_pal4.bmp": palette_file(4, [(0, 0, 0)] * 9 + [RED, (0, 255, 0), (255, 255, 0), BLUE]
                               + [(255, 0, 255), (0, 255, 255), (255, 255, 255)], 9, 12),
    "f_pal8.bmp": palette_file(8, [(0, 255, 0), BLUE, RED], 2, 1, important=3),
    "f_pal8_topdown.bmp": palette_file(8, [(0, 255, 0), BLUE, RED], 2, 1, top_down=True),
    "f_rgb16.bmp": masked(16, (0x7C00, 0x03E0, 0x001F), 0),
    "f_rgb16_565.bmp": masked(16, (0xF800, 0x07E0, 0x001F), 3),
    "f_rgb24.bmp": rgb24(),
    "f_rgb24_topdown.bmp": rgb24(top_down=True),
    "f_rgb32.bmp": masked(32, (0xFF0000, 0xFF00, 0xFF), 0),
    "f_rgb32_rgbx.bmp": masked(32, (0x000000FF, 0x0000FF00, 0x00FF0000), 3, top_down=True),
    "f_pal8_core.bmp": core8(),
    "f_pal8_rle.bmp": rle(8),
    "f_pal4_rle.bmp": rle(4),
    "f_rgb24_gap.bmp": rgb24(gap=b"GAPGAPGA"),
    # Index 1 is beyond a one-entry table: the F reads black on blue.
    "f_pal1_short_table.bmp": palette_file(1, [BLUE], 1, 0),
}

if __name__ == "__main__":
    for name, data in FILES.items():
        with open(name, "wb") as f:
            f.write(data)
