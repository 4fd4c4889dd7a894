#!/usr/bin/env python3
"""Puts grabs of the show (1024 x 576 RGB PNGs, named by show time) side by
side on one small sheet: each reduced by a box filter, in a grid with a thin
dark gap, written as an RGB PNG.

    sheet.py OUT.png COLUMNS SCALE GRAB.png...

Only zlib is needed: the reader takes 8-bit RGB or RGBA PNGs, not interlaced.
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, width, height, channels = 8, [], 0, 0, 0
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA, not interlaced")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    if channels == 4:
        rows = [bytearray(b for i, b in enumerate(r) if i % 4 != 3) for r in rows]
    return width, height, rows


def reduce(width, height, rows, scale):
    out = []
    for y in range(height // scale):
        block = rows[y * scale:(y + 1) * scale]
        line = bytearray()
        for x in range(width // scale):
            for c in range(3):
                total = sum(r[(x * scale + dx) * 3 + c] for r in block for dx in range(scale))
                line.append((total + scale * scale // 2) // (scale * scale))
        out.append(line)
    return out


def write_png(path, width, height, rows):
    raw = b"".join(b"\x01" + bytes((r[i] - (r[i - 3] if i >= 3 else 0)) & 255 for i in range(len(r)))
                   for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    out, columns, scale, grabs = argv[1], int(argv[2]), int(argv[3]), argv[4:]
    tiles = [reduce(*read_png(g), scale) for g in grabs]
    tw, th, gap = len(tiles[0][0]) // 3, len(tiles[0]), 4
    rows_of_tiles = (len(tiles) + columns - 1) // columns
    width = columns * tw + (columns + 1) * gap
    height = rows_of_tiles * th + (rows_of_tiles + 1) * gap
    sheet = [bytearray(b"\x20" * (width * 3)) for _ in range(height)]
    for k, tile in enumerate(tiles):
        x0 = gap + (k % columns) * (tw + gap)
        y0 = gap + (k // columns) * (th + gap)
        for y, line in enumerate(tile):
            sheet[y0 + y][x0 * 3:(x0 + tw) * 3] = line
    write_png(out, width, height, sheet)


if __name__ == "__main__":
    main(sys.argv)
