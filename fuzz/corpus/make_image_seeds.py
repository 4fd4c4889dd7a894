#!/usr/bin/env python3
"""Writes the seeds of the BMP, TGA, PNM and DICOM fuzzers, and the DDS, PNG,
JPEG, QTX and wide-image seeds of the loader's fuzzer by content (tl_load).

Each seed is a small, complete image file in the layout its fuzzer reads:
the first byte sets the loader's options (tl_fuzz.h), then comes the file
without the bytes the fuzzer puts in front of it itself (the BMP and PNM
magic, the DICOM preamble, the TGA header's first bytes). The files cover
the variants each reader takes: BMP 8-bit with a colour table and without,
24-bit bottom first and top first, 32-bit with a long info header; TGA
colour, grey and colour-mapped, bottom first and top first; PNM P6 and P5;
DICOM with 8-bit pixels (read) and 16-bit pixels (refused). The option
bytes vary so the channel swap, the flip, the scaling and the alpha map are
reached too.

The tl_load seeds are whole files behind the option byte, made so that
each kind of record reaches the uploads (tl_load.cpp): DXT1, DXT3 and DXT5
with mip levels kept compressed, DXT5 decoded into plain mip levels, a
DXT1 and an 8-bit grey TGA wider than the checking GL's largest texture
(2048), so the registry starts at a smaller level or shrinks the image, and
the BMP palette seed and the PNG, JPEG and QTX seeds of their own fuzzers
(read from their folders) with their magic put back: a palette record and
the red-first readers. Some ask for the mipmapped filter mode.

Run from anywhere: python3 fuzz/corpus/make_image_seeds.py
The same script gives the same bytes.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Option bits of the first input byte (tl_fuzz.h).
QUALITY_HALF = 0x04
QUALITY_QUARTER = 0x08
FLIP = 0x10
ORDER = 0x20
ALPHA_MAP = 0x40
KEEP_COMPRESSED = 0x01  # also: the renderer takes S3TC
MIPMAPS = 0x80  # the uploads' filter mode 3 (mipmaps), else 1


def pattern(n, step=37, start=11):
    """n bytes that change from pixel to pixel, so a misplaced row shows."""
    return bytes((start + i * step) & 0xFF for i in range(n))


def write(fuzzer, name, data):
    folder = os.path.join(HERE, fuzzer)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- BMP ---------------------------------------------------------------

def bmp(width, height, bits, table=b"", info_size=40, colors_used=0, rows=None):
    """A BI_RGB (uncompressed) bitmap; a negative height stores rows top first."""
    stride = (width * bits // 8 + 3) & ~3
    if rows is None:
        rows = b"".join(
            pattern(width * bits // 8, start=r * 29).ljust(stride, b"\0") for r in range(abs(height)))
    offset = 14 + info_size + len(table)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, 0, len(rows), 2835, 2835,
                       colors_used, 0)
    info = info.ljust(info_size, b"\0")
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + table + rows


def bmp_seeds():
    # 8-bit with a four-entry table (blue, green, red, spare); the indices
    # also point past the table, which comes out black.
    table = bytes([0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0])
    indices = b"".join(bytes([(r + c) % 6 for c in range(5)]).ljust(8, b"\0") for r in range(3))
    yield "pal8-bottom", 0, bmp(5, 3, 8, table, colors_used=4, rows=indices)
    # 8-bit with no table: a grey image.
    yield "grey8", FLIP, bmp(6, 2, 8)
    yield "bgr24-bottom", ORDER, bmp(5, 3, 24)
    yield "bgr24-top", QUALITY_HALF, bmp(5, -3, 24)
    # 32-bit behind the 124-byte info header, with an alpha map.
    yield "bgra32-v5header", ALPHA_MAP | ORDER, bmp(3, 2, 32, info_size=124)


# --- TGA ---------------------------------------------------------------

def tga(image_type, width, height, depth, descriptor, image_id=b"", color_map=b"", pixels=None):
    mapped = bool(color_map)
    header = struct.pack("<BBBHHBHHHHBB", len(image_id), 1 if mapped else 0, image_type, 0,
                         len(color_map) // 3, 24 if mapped else 0, 0, 0, width, height, depth,
                         descriptor)
    if pixels is None:
        pixels = pattern(width * height * depth // 8)
    return header + image_id + color_map + pixels


# The second input byte picks the header the fuzzer puts in front; the third
# is the image-ID length; the fuzzer supplies the header's first bytes up to
# where the file's own bytes take over.
TGA_KINDS = {2: (0, 8), 3: (1, 8), 1: (2, 6)}


def tga_seed(options, file):
    kind, skip = TGA_KINDS[file[2]]
    return bytes([options, kind, file[0]]) + file[skip:]


def tga_seeds():
    yield "bgr24-bottom-id", 0, tga(2, 4, 3, 24, 0x00, image_id=b"seed")
    yield "bgra32-top", ALPHA_MAP | ORDER, tga(2, 3, 2, 32, 0x28)
    yield "grey8-top", FLIP, tga(3, 5, 3, 8, 0x20)
    # 256 entries of 24 bits, 8-bit indices, rows bottom first.
    yield "mapped8-bottom", ORDER | QUALITY_QUARTER, tga(1, 4, 4, 8, 0x00, color_map=pattern(768, 7))


# --- PNM ---------------------------------------------------------------

def pnm_seeds():
    yield "p6-comment", 0, b"P6\n# seed\n5 3\n255\n" + pattern(5 * 3 * 3)
    yield "p5", FLIP | QUALITY_HALF, b"P5\n4 2\n255\n" + pattern(4 * 2)


# --- DICOM -------------------------------------------------------------

def element(group, elem, vr, value):
    """An explicit-VR little-endian data element, its value padded to even length."""
    if len(value) % 2:
        value += b" " if vr in (b"CS", b"SH", b"LO", b"PN", b"DA") else b"\0"
    if vr in (b"OB", b"OW", b"UN", b"SQ", b"UT"):
        return struct.pack("<HH2sHI", group, elem, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr, len(value)) + value


def us(group, elem, n):
    return element(group, elem, b"US", struct.pack("<H", n))


def dicom(width, height, bits):
    """A secondary-capture image: file meta group, then the image pixel module."""
    sop_class = b"1.2.840.10008.5.1.4.1.1.7"
    instance = b"1.2.826.0.1.3680043.2.1125.1.%d" % bits
    meta = (element(0x0002, 0x0001, b"OB", b"\0\1") + element(0x0002, 0x0002, b"UI", sop_class) +
            element(0x0002, 0x0003, b"UI", instance) +
            element(0x0002, 0x0010, b"UI", b"1.2.840.10008.1.2.1"))
    meta = element(0x0002, 0x0000, b"UL", struct.pack("<I", len(meta))) + meta
    pixels = pattern(width * height * bits // 8)
    data = (element(0x0008, 0x0016, b"UI", sop_class) + element(0x0008, 0x0018, b"UI", instance) +
            element(0x0008, 0x0060, b"CS", b"OT") + us(0x0028, 0x0002, 1) +
            element(0x0028, 0x0004, b"CS", b"MONOCHROME2") + us(0x0028, 0x0010, height) +
            us(0x0028, 0x0011, width) + us(0x0028, 0x0100, bits) + us(0x0028, 0x0101, bits) +
            us(0x0028, 0x0102, bits - 1) + us(0x0028, 0x0103, 0) +
            element(0x7FE0, 0x0010, b"OB" if bits == 8 else b"OW", pixels))
    return b"\0" * 128 + b"DICM" + meta + data


def dicom_seeds():
    yield "grey8", 0, dicom(4, 3, 8)
    # Pixel data of 16 bits is an OW element; the reader takes 8-bit images
    # only and refuses this one.
    yield "grey16", FLIP, dicom(3, 2, 16)


# --- the loader by content (tl_load) ------------------------------------

def dds(fourcc, width, height, levels):
    """A DDS surface whose levels' S3TC blocks follow one another."""
    block = 8 if fourcc == b"DXT1" else 16
    data = b""
    for i in range(levels):
        w, h = max(1, width >> i), max(1, height >> i)
        data += pattern(max(1, (w + 3) // 4) * max(1, (h + 3) // 4) * block, start=i * 17)
    header = bytearray(128)
    struct.pack_into("<4sII", header, 0, b"DDS ", 124, 0)
    struct.pack_into("<II", header, 12, height, width)
    struct.pack_into("<I", header, 28, levels)
    header[84:88] = fourcc
    return bytes(header) + data


def seed_of(fuzzer, name, magic, options):
    """Another fuzzer's seed with its magic put back, under new options."""
    with open(os.path.join(HERE, fuzzer, name), "rb") as f:
        return bytes([options]) + magic + f.read()[1:]


def load_seeds():
    yield "dds-dxt1-mips", bytes([KEEP_COMPRESSED]) + dds(b"DXT1", 8, 8, 4)
    yield "dds-dxt3-mips", bytes([KEEP_COMPRESSED | MIPMAPS]) + dds(b"DXT3", 8, 4, 3)
    yield "dds-dxt5-mips", bytes([KEEP_COMPRESSED]) + dds(b"DXT5", 4, 4, 3)
    yield "dds-dxt5-decoded", bytes([MIPMAPS]) + dds(b"DXT5", 8, 8, 4)
    yield "dds-dxt1-wide", bytes([KEEP_COMPRESSED]) + dds(b"DXT1", 2052, 4, 2)
    yield "tga-grey-wide", bytes([MIPMAPS]) + tga(3, 2050, 1, 8, 0x20)
    yield "bmp-palette", seed_of("tl_bmp", "pal8-bottom", b"BM", 0)
    yield "png-rgb", seed_of("tl_png", "rgb", b"\x89PNG\r\n\x1a\n", ORDER)
    yield "png-palette", seed_of("tl_png", "palette", b"\x89PNG\r\n\x1a\n", MIPMAPS)
    yield "jpeg-baseline", seed_of("tl_jpeg", "baseline", b"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 0)
    yield "qtx-raw", seed_of("tl_qtx", "raw", b"QTX ", KEEP_COMPRESSED | 0x02)


def main():
    for name, options, file in bmp_seeds():
        write("tl_bmp", name, bytes([options]) + file[2:])
    for name, options, file in tga_seeds():
        write("tl_tga", name, tga_seed(options, file))
    for name, options, file in pnm_seeds():
        write("tl_pnm", name, bytes([options]) + file[1:])
    for name, options, file in dicom_seeds():
        write("tl_dicom", name, bytes([options]) + file[132:])
    for name, data in load_seeds():
        write("tl_load", name, data)


if __name__ == "__main__":
    main()
