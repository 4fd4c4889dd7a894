"""Writes truncated forms of the fuzzers' seeds into a folder of their own.

A whole file ends where its reader expects it to, so its seed never takes
the reader, or the library under it, to the end of the bytes it was given:
that is where a read one byte too far goes outside the buffer, and where
scripts/memcheck can see it. Each seed gets a few forms, named after it:

  <seed>.cut-header   cut inside its header: the image header, the marker
                      segment or element at the header's middle, the table
                      directory, the codebook page, a chunk's own header
  <seed>.cut-data     cut inside its data: the pixels, the longest scan, the
                      first image chunk, the audio page at the middle, the
                      glyph table, the largest array, the record at the middle
  <seed>.short1       one byte short of its end (of the end of its last
                      table for a font; of its text, line ends and blanks
                      at the end left aside)

and where a format has one more block worth it, <seed>.cut-map (a TGA's
colour map) or <seed>.cut-catalog (an archive's catalog one byte short,
inside its last record).

Where a format declares a block's length or count, the cut is inside that
block, one byte short of its end: a reader that takes the block whole, or
holds it to the bytes left one byte wrong, then reads just past the end.
Where the block ends the file, .short1 already cuts it so and .cut-data cuts
it in the middle instead. Text has no lengths: a cut there is inside a
value (inside its quotes when it has them) or a tag's first attribute, so
the reader meets the end in the middle of a token.

Only the file is cut, never the bytes a fuzzer reads in front of it: the
option byte of the image fuzzers (tl_fuzz.h), the TGA fuzzer's header kind
and ID length; a cut never reaches into the magic a fuzzer puts in front
itself. Some forms are more than a cut, since a plain cut would be refused
before any reading starts:
  base_z          a compressed block whose header claims more bytes than
                  it holds is refused before zlib sees it; .cut-data cuts
                  the stream in its middle and its header counts the bytes
                  left (so zlib runs out of input), .short1 keeps the header
                  (so the cut is inside the block it declares).
  base_pack, tiravie_movie  an archive's catalog is a compressed block at
                  its end, so any cut of the file loses it; .cut-catalog
                  cuts the catalog's own bytes, .cut-data cuts every entry
                  (a plain one inside its first line, so that a line read
                  runs to its end; a compressed one's stream as for base_z)
                  and lays the archive out again around them.
  app_showdata    two files behind the fuzzer's 13-byte header: .cut-data
                  cuts export.dat inside a record (the header's split point
                  follows the cut), .short1 is elements.dat one byte short.
A seed above 10 KiB gets its .cut-header and .cut-data only.

The forms are made for each run, not kept with the seeds (so they cannot
fall out of step with them or with this script): scripts/test writes them
into its run folder before the fuzz stage and hands each fuzzer its
folder of forms beside its seeds; scripts/memcheck writes them into its
own folder and replays them with the seeds. By hand, from anywhere:
  python3 fuzz/corpus/make_truncated.py <output folder>               every corpus
  python3 fuzz/corpus/make_truncated.py <output folder> <corpus>...   those
writes <output folder>/<corpus>/<seed>.<form> for the seeds of each
fuzz/corpus/<corpus> (a name, or that folder), and removes the forms it
made there before and no longer makes; the output folder may not lie
inside fuzz/corpus. Every file under a corpus folder is a seed (the inputs
a fuzzer found and that are kept are seeds too; a folder under it, or a
link to another corpus, is read through); a form there is refused. A form
with the same bytes as a seed or an earlier form is left out. The same
seeds give the same bytes (the archives' catalogs are deflated as
SYS_ZCompress deflates them, level 9 with memory level 9, by the same
zlib). Every corpus folder needs its layout in CORPORA below.
"""
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# A seed larger than this gets its .cut-header and .cut-data only: its other
# forms would repeat, at its size, ends that smaller seeds' forms reach.
LARGE = 10 * 1024
FORMS = ("cut-header", "cut-data", "cut-map", "cut-catalog", "short1")
FORM_NAME = re.compile(r"\.(%s)$" % "|".join(FORMS))


def u16le(b, at):
    return struct.unpack_from("<H", b, at)[0]


def u32le(b, at):
    return struct.unpack_from("<I", b, at)[0]


def middle(start, end):
    """The cut inside the block [start, end): its middle, so at least its
    first byte is kept when it has two; None for an empty block."""
    if end <= start:
        return None
    return start + (end - start) // 2


def into(f, block):
    """The cut inside a block (start, end) of file f: one byte short of its
    end, so that a reader that takes the block whole, or holds it to the
    bytes left one byte wrong, reads past the end of what it was given; in
    its middle where the block ends the file (.short1 takes that one byte
    short). None for no block or an empty one."""
    if block is None:
        return None
    start, end = block[0], min(block[1], len(f))
    if end <= start:
        return None
    return end - 1 if end < len(f) else middle(start, end)


def cut_at(f, offsets, short):
    """The forms of file f cut at the offsets (name, offset) given, those
    at None left out, and short1, cut at `short`."""
    return [(name, f[:at]) for name, at in offsets if at is not None] + [("short1", f[:short])]


def cuts(f, header=None, data=None, short=None, **more):
    """The forms of file f cut inside the blocks given (None: that form is
    left out), and short1, cut at `short` (by default one byte short of the
    file's end)."""
    blocks = [("cut-header", header), ("cut-data", data)] + list(more.items())
    return cut_at(f, [(name, into(f, block)) for name, block in blocks], len(f) - 1 if short is None else short)


def rough(f):
    """Cuts for a file whose layout does not read: its first quarter, the
    rest."""
    return cuts(f, (0, len(f) // 4), (len(f) // 4, len(f)))


# --- images ------------------------------------------------------------

def png_forms(f):
    chunks, at = [], 8
    while at + 8 <= len(f):
        length = struct.unpack_from(">I", f, at)[0]
        chunks.append((f[at + 4:at + 8], at + 8, at + 8 + length))
        at += 12 + length
    first = {}
    for kind, start, end in chunks:
        first.setdefault(kind, (start, min(end, len(f))))
    if b"IHDR" not in first:
        return rough(f)
    return cuts(f, first[b"IHDR"], first.get(b"IDAT"))


def jpeg_forms(f):
    """Marker segments until the first scan; the scans' entropy-coded data."""
    segments, scans, at = [], [], 2
    while at + 4 <= len(f) and f[at] == 0xFF:
        marker = f[at + 1]
        if marker == 0xD9:
            break
        if marker in (0xD8, 0x01) or 0xD0 <= marker <= 0xD7:
            at += 2
            continue
        length = struct.unpack_from(">H", f, at + 2)[0]
        segments.append((at + 2, min(at + 2 + length, len(f))))
        at += 2 + length
        if marker == 0xDA:
            start = at
            while at + 1 < len(f) and not (f[at] == 0xFF and f[at + 1] != 0 and not 0xD0 <= f[at + 1] <= 0xD7):
                at += 1
            if at + 1 >= len(f):
                at = len(f)
            scans.append((start, at))
    if not segments:
        return rough(f)
    header_end = scans[0][0] if scans else len(f)
    half = header_end // 2
    segment = next((s for s in segments if s[0] <= half < s[1]), max(segments, key=lambda s: s[1] - s[0]))
    return cuts(f, segment, max(scans, key=lambda s: s[1] - s[0], default=None))


def bmp_forms(f):
    if len(f) < 18:
        return rough(f)
    # The info header, or all that comes before the pixels when its size
    # is not one.
    offset, info = u32le(f, 10), u32le(f, 14)
    header = 14 + info if info >= 12 else offset
    return cuts(f, (14, header), (offset, len(f)))


def tga_forms(f):
    if len(f) < 18:
        return rough(f)
    id_end = 18 + f[0]
    map_end = id_end + (u16le(f, 5) * ((f[7] + 7) // 8) if f[1] else 0)
    return cuts(f, (0, 18), (map_end, len(f)), **{"cut-map": (id_end, map_end)})


def pnm_forms(f):
    """The header's numbers (width, height and, but for bitmaps, the
    maximum); the cut is inside the last of them."""
    tokens, at = [], 2
    wanted = 2 if f[1:2] in (b"1", b"4") else 3
    while len(tokens) < wanted and at < len(f):
        if f[at:at + 1] == b"#":
            while at < len(f) and f[at:at + 1] != b"\n":
                at += 1
        elif f[at:at + 1].isspace():
            at += 1
        else:
            start = at
            while at < len(f) and not f[at:at + 1].isspace():
                at += 1
            tokens.append((start, at))
    if len(tokens) < wanted:
        return rough(f)
    last = tokens[-1]
    return cuts(f, last, (last[1] + 1, len(f)))


DICOM_LONG = {b"OB", b"OW", b"OF", b"SQ", b"UT", b"UN"}


def dicom_forms(f):
    """Explicit little-endian elements behind the preamble: the cut of the
    header is in the value of the element at the middle of those ahead of
    the pixels, the cut of the data in the pixels' value."""
    elements, at, pixels = [], 132, None
    while at + 8 <= len(f):
        group, element = u16le(f, at), u16le(f, at + 2)
        vr = f[at + 4:at + 6]
        if vr in DICOM_LONG:
            if at + 12 > len(f):
                break
            start, length = at + 12, u32le(f, at + 8)
        else:
            start, length = at + 8, u16le(f, at + 6)
        block = (start, min(start + length, len(f)))
        if (group, element) == (0x7FE0, 0x0010):
            pixels = block
            break
        elements.append((at, block))
        at = start + length
    if not elements:
        return rough(f)
    half = (132 + elements[-1][1][1]) // 2
    head, value = next((e for e in elements if e[0] <= half < e[1][1]), elements[-1])
    return cuts(f, value if value[1] > value[0] else (head, value[0]), pixels)


def dds_forms(f):
    return cuts(f, (4, 128), (128, len(f)))


def qtx_forms(f):
    """A 14-byte header, then each level's length and stored bytes."""
    if len(f) < 18:
        return rough(f)
    stored = abs(struct.unpack_from("<i", f, 14)[0])
    return cuts(f, (4, 14), (18, 18 + stored))


def image_forms(f):
    """A file of any of the loader's formats, told by its content as the
    loader's probes tell it; what none of them claims is read as TGA."""
    if f.startswith(b"BM"):
        return bmp_forms(f)
    if f[:1] == b"P" and f[1:2] in b"123456" and len(f) > 1:
        return pnm_forms(f)
    if f[128:132] == b"DICM":
        return dicom_forms(f)
    if f.startswith(b"\x89PNG\r\n\x1a\n"):
        return png_forms(f)
    if f.startswith(b"\xFF\xD8"):
        return jpeg_forms(f)
    if f.startswith(b"DDS "):
        return dds_forms(f)
    if f[:4] in (b"QTX ", b"DDZ "):
        return qtx_forms(f)
    return tga_forms(f)


# --- compressed blocks and archives -------------------------------------

Z_HEADER = 12


def z_block(plain):
    """A block as SYS_ZCompress writes it: plain size, packed size, the
    packed bytes' CRC, the zlib stream."""
    z = zlib.compressobj(9, zlib.DEFLATED, 15, 9)
    packed = z.compress(plain) + z.flush()
    return struct.pack("<III", len(plain), len(packed), zlib.crc32(packed)) + packed


def z_block_cut(block):
    """The block with its stream cut in the middle, its header counting the
    bytes left; None when it does not read as a block."""
    if len(block) < Z_HEADER:
        return None
    packed = u32le(block, 4)
    if packed > len(block) - Z_HEADER or packed < 2:
        return None
    stream = block[Z_HEADER:Z_HEADER + middle(0, packed)]
    return struct.pack("<III", u32le(block, 0), len(stream), zlib.crc32(stream)) + stream


def z_forms(f):
    cut = z_block_cut(f)
    if cut is None:
        return rough(f)
    return [("cut-header", f[:Z_HEADER - 1]), ("cut-data", cut + f[Z_HEADER + u32le(f, 4):]), ("short1", f[:-1])]


def read_archive(f):
    """The entries (name, compressed, stored bytes) and the plain catalog,
    or None when the archive does not read."""
    if len(f) < Z_HEADER + 12 or not f.startswith(b"QLPK"):
        return None
    count, cat_offset = u32le(f, 4), u32le(f, 8)
    block = f[cat_offset:]
    try:
        catalog = zlib.decompress(block[Z_HEADER:Z_HEADER + u32le(block, 4)])
    except (zlib.error, struct.error):
        return None
    entries, at = [], 0
    for _ in range(count):
        if len(catalog) - at < 11:
            return None
        stored, offset, flags, name_length = struct.unpack_from("<IIBH", catalog, at)
        at += 11
        name = catalog[at:at + name_length]
        at += name_length
        entries.append((name, bool(flags & 1), f[offset:offset + stored]))
    return entries, catalog


def build_archive(entries):
    """The archive as packwriter lays it out: header, entries, catalog."""
    body, catalog = bytearray(), bytearray()
    for name, compressed, stored in entries:
        catalog += struct.pack("<IIBH", len(stored), 12 + len(body), 1 if compressed else 0, len(name)) + name
        body += stored
    return b"QLPK" + struct.pack("<II", len(entries), 12 + len(body)) + bytes(body) + z_block(bytes(catalog))


def archive_forms(f):
    archive = read_archive(f)
    if archive is None:
        return rough(f)
    entries, catalog = archive
    out = [("cut-header", f[:11])]
    if entries:
        # One byte short: inside the last record, whose name ends it.
        out.append(("cut-catalog", f[:u32le(f, 8)] + z_block(catalog[:-1])))
    cut_entries = []
    for name, compressed, stored in entries:
        if compressed:
            cut = z_block_cut(stored)
        else:
            # Inside the first line, so that a line read runs to the end.
            line = stored.find(b"\n")
            cut = stored[:middle(0, line if line > 0 else len(stored)) or 0]
        cut_entries.append((name, compressed, stored if cut is None else cut))
    if cut_entries != entries:
        out.append(("cut-data", build_archive(cut_entries)))
    return out + [("short1", f[:-1])]


# --- sound and fonts ----------------------------------------------------

def ogg_forms(f):
    """Pages: the cut of the header is in the body of the last page of the
    first link's headers (the codebooks), the cut of the data in the body of
    the audio page at the middle of the audio."""
    pages, at = [], 0
    while at + 27 <= len(f) and f[at:at + 4] == b"OggS":
        segments = f[at + 26]
        body = at + 27 + segments
        end = body + sum(f[at + 27:body])
        pages.append((struct.unpack_from("<q", f, at + 6)[0], body, min(end, len(f))))
        at = end
    headers = []
    for page in pages:
        if page[0] != 0:
            break
        headers.append(page)
    audio = pages[len(headers):]
    if not headers:
        return rough(f)
    page = None
    if audio:
        half = (audio[0][1] + len(f)) // 2
        page = next((p for p in audio if half < p[2]), audio[-1])
    return cuts(f, headers[-1][1:], page[1:] if page else None)


def sfnt_forms(f):
    """The table directory, then the tables it declares: the cut of the
    header is in the directory, the cut of the data in the glyph table, and
    short1 one byte short of the table that ends last."""
    count = struct.unpack_from(">H", f, 4)[0]
    if 12 + 16 * count > len(f):
        return rough(f)
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack_from(">4sIII", f, 12 + 16 * i)
        tables[tag] = (offset, min(offset + length, len(f)))
    if not tables:
        return rough(f)
    glyphs = tables.get(b"glyf") or max(tables.values(), key=lambda t: t[1] - t[0])
    end = max(t[1] for t in tables.values())
    return cuts(f, (12, 12 + 16 * count), glyphs, short=end - 1)


def font_forms(f):
    if f[:4] in (b"\0\1\0\0", b"true", b"OTTO", b"typ1"):
        return sfnt_forms(f)
    if f.startswith(b"STARTFONT"):
        glyphs = f.find(b"\nSTARTCHAR")
        if glyphs > 0:
            return text_cuts(f, line_at(f, glyphs // 2), line_at(f, (glyphs + len(f)) // 2))
    return rough(f)


# --- text ---------------------------------------------------------------

def content_lines(f):
    """(start, end) of each line with something on it that is not a
    comment, its line end left out."""
    lines, at = [], 0
    while at < len(f):
        end = f.find(b"\n", at)
        end = len(f) if end < 0 else end
        text = f[at:end].rstrip(b"\r")
        if text.strip() and not text.lstrip().startswith(b"#"):
            lines.append((at, at + len(text)))
        at = end + 1
    return lines


def line_at(f, offset):
    """The content line at or after the offset (the last one past them all)."""
    lines = content_lines(f)
    return next((l for l in lines if offset < l[1]), lines[-1] if lines else None)


def inside_line(f, line):
    """The cut inside a line: inside its value (behind '=', inside its
    quotes when it has them), else in the middle of the line."""
    start, end = line
    text = f[start:end]
    equals = text.find(b"=")
    if equals >= 0:
        start += equals + 1
        text = f[start:end]
    quote = re.search(rb"[\"']", text)
    if quote:
        close = text.find(text[quote.start():quote.start() + 1], quote.start() + 1)
        start, end = start + quote.start() + 1, start + (close if close >= 0 else len(text))
    if end - start < 2:
        return end if end > start else None
    return middle(start, end)


def text_short(f):
    """One byte short of the end of the text, blanks and line ends at its
    end left aside."""
    return len(f.rstrip()) - 1


def text_cuts(f, header_line, data_line):
    header = inside_line(f, header_line) if header_line else None
    data = inside_line(f, data_line) if data_line and data_line != header_line else None
    return cut_at(f, [("cut-header", header), ("cut-data", data)], text_short(f))


def lines_forms(f):
    """A file of lines (settings, phrases, os-release, a layer file): the
    cut of the header inside its first line with a value, the cut of the
    data inside the line at its middle."""
    lines = content_lines(f)
    if not lines:
        return cut_at(f, [], text_short(f))
    data = line_at(f, len(f) // 2)
    if data == lines[0] and len(lines) > 1:
        data = lines[1]
    return text_cuts(f, lines[0], data)


def xml_forms(f):
    """The cut of the header inside the first element's first attribute
    value (or its name), the cut of the data likewise in the first element
    that starts past the middle; short1 cuts the last tag's end."""
    def inside_tag(at):
        end = f.find(b">", at)
        end = len(f) if end < 0 else end
        value = re.compile(rb"=\s*([\"'])").search(f, at, end)
        if value:
            close = f.find(value.group(1), value.end(), end)
            return middle(value.end(), close if close >= 0 else end)
        return middle(at + 1, end)

    tags = [m.start() for m in re.finditer(rb"<[^/?!]", f)]
    if not tags:
        return cut_at(f, [], text_short(f))
    later = next((t for t in tags[1:] if t >= len(f) // 2), None)
    header, data = inside_tag(tags[0]), inside_tag(later) if later is not None else None
    return cut_at(f, [("cut-header", header), ("cut-data", data)], text_short(f))


def widget_forms(f):
    """A dialog description, then a NUL and the fuzzer's event script
    (fuzz/widget_fuzz.h): the description is cut as XML and the script goes
    with the cut, so the reader meets the end of its buffer."""
    return xml_forms(f.split(b"\0", 1)[0])


# --- the production's files ----------------------------------------------

def qex_forms(f):
    """A 284-byte header, then the records its counts declare: scene and
    layer-file paths of 256 bytes, operators of 304, each operator's keys of
    24. The cut of the data is in the record at the middle of them."""
    if len(f) < 284:
        return rough(f)
    paths, operators = u32le(f, 272) + u32le(f, 276), u32le(f, 280)
    records, at = [], 284
    for size in [256] * min(paths, len(f)) + [304] * min(operators, len(f)):
        records.append((at, at + size))
        at += size
    for start, _ in records[len(records) - min(operators, len(f)):]:
        keys = u32le(f, start + 44) if start + 48 <= len(f) else 0
        for _ in range(min(keys, len(f))):
            records.append((at, at + 24))
            at += 24
    half = (284 + len(f)) // 2
    return cuts(f, (0, 284), next((r for r in records if half < r[1]), None))


def scene_forms(f):
    """Chunks ("Q!", type, id, a 16-byte header, the data it declares): the
    cut of the header inside the header of the chunk at the file's middle,
    the cut of the data inside the data of the largest array (a chunk of
    more than one element: vertices, faces, keys), else of the largest."""
    chunks, at = [], 0
    while at + 20 <= len(f) and f[at:at + 2] == b"Q!":
        count, size, packed = struct.unpack_from("<iii", f, at + 4)
        length = packed if packed else size
        if length < 0:
            break
        chunks.append((count, at + 4, at + 20, min(at + 20 + length, len(f))))
        at += 20 + length
    if not chunks:
        return rough(f)
    head = next((c for c in chunks if len(f) // 2 < c[3]), chunks[-1])
    largest = max(chunks, key=lambda c: (c[0] > 1, c[3] - c[2]))
    return cuts(f, head[1:3], largest[2:])


SHOW_HEADER = 13
SHOW_RECORD = 24


def showdata_forms(f):
    """The fuzzer's header (mode byte, split point, a path pair), then
    export.dat's bytes up to the split and elements.dat's after it. In the
    mode that lays the bytes over a whole file's letter block (mode bit 1)
    the records are as many whatever the bytes, so a cut reaches no end
    there and such a seed gets no forms."""
    if len(f) <= SHOW_HEADER or f[0] & 1:
        return []
    rest = f[SHOW_HEADER:]
    split = u32le(f, 1) % (len(rest) + 1)
    out = []
    records = split // SHOW_RECORD
    if records >= 1:
        cut = (records // 2) * SHOW_RECORD + SHOW_RECORD // 2
        header = f[:1] + struct.pack("<I", cut) + f[5:SHOW_HEADER]
        out.append(("cut-data", header + rest[:cut] + rest[split:]))
    if len(rest) > split:
        out.append(("short1", f[:-1]))
    return out


# --- the corpora ---------------------------------------------------------

class Corpus:
    """How a fuzzer's input holds the file: `prefix` bytes of its own in
    front (kept as they are), then the file without the magic the fuzzer
    puts in front itself (`magic`, from the prefix); `forms` cuts the whole
    file."""

    def __init__(self, forms, prefix=0, magic=b""):
        self.forms = forms
        self.prefix = prefix
        self.magic = magic if callable(magic) else (lambda _: magic)


# The TGA fuzzer's second byte picks the header's start it supplies, the
# third is the ID length (fuzz/tl_tga.cpp).
TGA_HEADS = (b"\x00\x02\x00\x00\x00\x00\x00", b"\x00\x03\x00\x00\x00\x00\x00", b"\x01\x01\x00\x00\x00")


def tga_magic(prefix):
    return prefix[2:3] + TGA_HEADS[prefix[1] % 3]


def image(forms, magic):
    return Corpus(forms, prefix=1, magic=magic)


CORPORA = {
    "tl_bmp": image(bmp_forms, b"BM"),
    "tl_dds": image(dds_forms, b"DDS "),
    "tl_dicom": image(dicom_forms, b"\0" * 128 + b"DICM"),
    "tl_jpeg": image(jpeg_forms, b"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"),
    "tl_load": image(image_forms, b""),
    "tl_png": image(png_forms, b"\x89PNG\r\n\x1a\n"),
    "tl_pnm": image(pnm_forms, b"P"),
    "tl_qtx": image(qtx_forms, b"QTX "),
    "tl_tga": Corpus(tga_forms, prefix=3, magic=tga_magic),
    "base_z": Corpus(z_forms),
    # Each byte of the text converts on its own, and the fuzzer hands over
    # the text's own length: no cut reaches an end the seeds do not.
    "base_iconv": Corpus(lambda f: []),
    "base_pack": Corpus(archive_forms),
    "tiravie_movie": Corpus(archive_forms),
    "qss_vorbis": Corpus(ogg_forms),
    "fr_face": Corpus(font_forms),
    "base_xml": Corpus(xml_forms),
    "base_cfgfile": Corpus(lines_forms),
    "base_lang": Corpus(lines_forms),
    "platform_osrelease": Corpus(lines_forms),
    "app_ife": Corpus(lines_forms),
    "app_ifefile": Corpus(lines_forms),
    "app_q3dconfig": Corpus(lines_forms),
    "app_q3dscene": Corpus(scene_forms),
    "app_qexproject": Corpus(qex_forms),
    "app_showdata": Corpus(showdata_forms),
    "widget_file": Corpus(widget_forms),
    "widget_load": Corpus(widget_forms),
}


def forms_of(corpus, data):
    """The forms of one seed as fuzzer inputs: (name, bytes)."""
    prefix = data[:corpus.prefix]
    if len(prefix) < corpus.prefix:
        return []
    magic = corpus.magic(prefix)
    made = []
    for name, full in corpus.forms(magic + data[corpus.prefix:]):
        if len(data) > LARGE and name not in ("cut-header", "cut-data"):
            continue
        # The magic is the fuzzer's: a cut into it cannot be written.
        if len(full) > len(magic) and full.startswith(magic):
            made.append((name, prefix + full[len(magic):]))
    return made


def seeds_of(folder):
    """The seeds of a corpus folder: every file under it (the folder may be
    a link, and may hold folders of its own), as (path under the folder,
    bytes), in sorted order. A form among them is refused: forms are made
    for each run, never committed."""
    seeds = []
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(top, name)
            if FORM_NAME.search(name):
                sys.exit("make_truncated.py: %s is a truncated form: forms are made at test time, "
                         "not kept with the seeds" % os.path.relpath(path, HERE))
            with open(path, "rb") as f:
                seeds.append((os.path.relpath(path, folder), f.read()))
    return seeds


def write_forms(name, out):
    """Writes the forms of every seed of fuzz/corpus/<name> into out as
    <seed>.<form> (a seed in a folder of the corpus gets them in that
    folder under out), each unlike the seeds and the forms written before
    it, and removes out's other forms. Returns the number of seeds and of
    forms."""
    corpus = CORPORA[name]
    seeds = seeds_of(os.path.join(HERE, name))
    seen, written = set(data for _, data in seeds), set()
    for seed, data in seeds:
        for form, entry in forms_of(corpus, data):
            if entry in seen:
                continue
            seen.add(entry)
            path = os.path.join(out, seed + "." + form)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(entry)
            written.add(os.path.normpath(path))
    for top, _, files in os.walk(out):
        for left in files:
            path = os.path.normpath(os.path.join(top, left))
            if FORM_NAME.search(left) and path not in written:
                os.remove(path)
    return len(seeds), len(written)


def main(args):
    if not args or args[0].startswith("-"):
        sys.exit("usage: make_truncated.py <output folder> [<corpus>...]")
    out = os.path.abspath(args[0])
    if (os.path.realpath(out) + os.sep).startswith(os.path.realpath(HERE) + os.sep):
        sys.exit("make_truncated.py: the forms go outside fuzz/corpus, which holds the seeds alone")
    # A corpus is named, or given as its folder.
    names = [os.path.basename(os.path.normpath(a)) for a in args[1:]]
    if not names:
        names = sorted(n for n in os.listdir(HERE) if os.path.isdir(os.path.join(HERE, n)))
    for name in names:
        if name not in CORPORA:
            sys.exit("make_truncated.py: no layout for the corpus %s (add it to CORPORA)" % name)
        if not os.path.isdir(os.path.join(HERE, name)):
            sys.exit("make_truncated.py: no corpus fuzz/corpus/%s" % name)
        print("%s: %d seeds, %d forms" % ((name,) + write_forms(name, os.path.join(out, name))))


if __name__ == "__main__":
    main(sys.argv[1:])
