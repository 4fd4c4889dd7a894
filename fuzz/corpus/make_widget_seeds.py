#!/usr/bin/env python3
"""Writes the seeds the two widget fuzzers share, once, into
fuzz/corpus/widget_file/shared: widget_file reads its whole folder, shared/
included, and widget_load's folder is a link to shared/. (An input of
widget_file's alone lies beside shared/; this script leaves it alone.)

Each seed is a dialog description, then a NUL byte and an event script in
the layout fuzz/widget_fuzz.h reads (the steps below are its table). The
faces and images the descriptions name are the ones the fuzzers hold:
"DejaVuSans.ttf" (Debian's, registered at start), red.tga (4 x 16, a
button's four frames), alpha.tga and grey.tga.

  cfg, msgbox         the data set's configuration dialog and message box,
                      as its builder writes them (quell-dataset build with
                      --loose cfg.xml --loose msgbox.xml), driven as a user
                      would: radio buttons and check boxes clicked and
                      dragged over, Return and Escape, the close box.
  every_kind          one of every kind, hovered, pressed, dragged, keyed,
                      moved, resized, closed and shown again.
  captions            every captioned kind with fonts and styles: bold and
                      italic faces, each alignment word, every encoding, an
                      empty caption, one of blanks, one wider than its
                      bitmap, a progress bar's percentages.
  images              images of each depth and filter, a window background,
                      image buttons hovered, pressed and disabled, an image
                      the loader lacks.
  extremes_<kind>     the kinds with their places, sizes, second points,
                      values, aspects, font sizes and member IDs at the
                      32-bit edges (INT32_MIN, -1, 0, INT32_MAX), in a
                      64 x 64 window; the pointer at the 16-bit edges the
                      window system reports, the window moved and resized
                      to the 32-bit edges.

Run from anywhere: python3 fuzz/corpus/make_widget_seeds.py [QUELL_DATASET]
(the data-set builder, by default build/default/bin/quell-dataset). The same
script gives the same bytes.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SHARED = os.path.join(HERE, "widget_file", "shared")
FACE = "DejaVuSans.ttf"

EDGES = (-2**31, -1, 0, 2**31 - 1)
POINTER = (-32768, -1, 0, 1, 32, 32767)

# --- the event script (fuzz/widget_fuzz.h) ------------------------------

MOVE, BUTTON, WHEEL, KEY, CLOSE, MOVED, RESIZED, FRAME, SHOW_AGAIN = range(9)
LEFT, RIGHT, MIDDLE = 1, 2, 3
DOWN = 4
VK_RETURN, VK_ESCAPE, VK_SPACE, VK_TAB = 0x0D, 0x1B, 0x20, 0x09


def i16(v):
    return struct.pack("<h", v)


def i32(v):
    return struct.pack("<i", v)


def move(x, y):
    return bytes([MOVE]) + i16(x) + i16(y)


def button(b, down, x, y):
    return bytes([BUTTON, b | (DOWN if down else 0)]) + i16(x) + i16(y)


def wheel(v, x, y):
    return bytes([WHEEL, v & 0xFF]) + i16(x) + i16(y)


def key(vk, down):
    return bytes([KEY, 1 if down else 0, vk])


def stroke(vk):
    return key(vk, True) + key(vk, False)


def close():
    return bytes([CLOSE])


def moved(x, y, w, h):
    return bytes([MOVED]) + i32(x) + i32(y) + i32(w) + i32(h)


def resized(w, h):
    return bytes([RESIZED]) + i32(w) + i32(h)


def frame():
    return bytes([FRAME])


def show_again():
    return bytes([SHOW_AGAIN])


def click(x, y, b=LEFT):
    return move(x, y) + button(b, True, x, y) + button(b, False, x, y)


def drag(points, b=LEFT):
    (x, y), rest = points[0], points[1:]
    s = move(x, y) + button(b, True, x, y)
    for px, py in rest:
        s += move(px, py)
    return s + button(b, False, *points[-1])


def seed(description, script=b""):
    return description.encode("latin-1") + b"\0" + script


# --- descriptions --------------------------------------------------------

def attrs(**kw):
    return "".join(' %s="%s"' % (k.replace("_", "-"), v) for k, v in kw.items())


def font(fid, size=14, name=FACE, **kw):
    return "<FONT ID=\"%d\" FONTNAME=\"%s\" NAME=\"%s\" SIZE=\"%d\" ENCODING=\"ISO-8859-1\"%s/>" % (
        fid, name, name, size, attrs(**kw))


def dialog64(body, fonts=font(1, 12)):
    return ('<WINDOW ID="100" X="0" Y="0" WIDTH="64" HEIGHT="64" BGCOLOR="804000FF">' + fonts + body +
            "</WINDOW>")


def every_kind():
    d = ('<WINDOW ID="100" WIDTH="320" HEIGHT="240" TITLE="every kind" BGCOLOR="202020FF" RESIZEABLE="yes">\n'
         + font(1) + "\n"
         '<STYLE ID="2" BAC="FFFFFFFF" BLC="0000FFFF" BC="000000FF" FONT-SIZE="12" TEXT-HALIGN="center"'
         ' BACKGROUND="off"/>\n'
         '<FRAME ID="3" X="10" Y="10" WIDTH="100" ASPECT="0.5" STYLE="2"/>\n'
         '<LINE ID="5" X="10" Y="100" X2="300" Y2="100" FGCOLOR="00FF00FF" DEPTH="2"/>\n'
         '<IMG ID="6" SRC="red.tga" X="280" Y="10" WIDTH="20" BGFILTER="mipmap_linear"/>\n'
         '<BUTTON ID="7" FONTID="1" X="10" Y="120" WIDTH="100" HEIGHT="30" TITLE="OK"/>\n'
         '<CHECKBOX ID="8" FONTID="1" X="10" Y="160" WIDTH="120" HEIGHT="20" TITLE="check" VALUE="1"/>\n'
         '<RADIOBUTTON ID="9" GID="3" FONTID="1" X="150" Y="160" WIDTH="120" HEIGHT="20" VALUE="1"'
         ' TITLE="radio"/>\n'
         '<RADIOBUTTON ID="11" GID="3" FONTID="1" X="150" Y="185" WIDTH="120" HEIGHT="20" TITLE="other"/>\n'
         '<PROGRESS ID="10" STYLE="2" X="10" Y="200" WIDTH="103" HEIGHT="24" VALUE="0.25"/>\n'
         '<GROUP ID="12" WID="7" WID="8" WID="13"/>\n'
         '<GROUP ID="13" WID="9"/>\n'
         '<LABEL ID="4" FONTID="1" X="130" Y="10" WIDTH="128" HEIGHT="32" TITLE="IIII" COLOR="FF0000FF"/>\n'
         "</WINDOW>\n")
    s = (move(60, 135) + frame() + click(60, 135) + frame() +
         drag([(20, 170), (30, 170), (40, 171), (200, 170)]) + frame() +
         click(200, 195) + click(290, 15) + click(290, 15, RIGHT) + click(60, 212, MIDDLE) +
         wheel(1, 60, 135) + wheel(-1, 60, 135) + button(0, True, 60, 135) + frame() +
         stroke(VK_SPACE) + stroke(VK_RETURN) + stroke(VK_ESCAPE) + key(0xFF, True) +
         moved(40, 30, 320, 240) + resized(400, 300) + frame() + show_again() +
         click(60, 135) + frame() + resized(320, 240) + close() + frame())
    return seed(d, s)


def captions():
    halign = ("left", "right", "center", "none")
    valign = ("top", "bottom", "middle", "none")
    styles = "".join(
        '<STYLE ID="%d" FONT-PATH="%s" FONT-ENCODING="ISO-8859-1" FONT-SIZE="%d" TC="FFFFFFFF" BC="102030FF"'
        ' BAC="C0C0C0FF" OC="405060FF" TEXT-HALIGN="%s" TEXT-VALIGN="%s"/>' % (20 + i, FACE, 10 + 2 * i, h, v)
        for i, (h, v) in enumerate(zip(halign, valign)))
    d = ('<WINDOW ID="100" WIDTH="400" HEIGHT="300" TITLE="captions" BGCOLOR="101010FF">'
         + font(1, 14) + font(2, 16, BOLD="1") + font(3, 12, ITALIC="yes")
         + '<FONT ID="4" NAME="%s" SIZE="13" ENCODING="ISO-8859-2"/>' % FACE
         + '<FONT ID="5" NAME="%s" SIZE="13" ENCODING="UTF8"/>' % FACE
         + '<FONT ID="6" NAME="%s" SIZE="13" ENCODING="UNICODE"/>' % FACE
         + '<FONT ID="7" NAME="not-a-face.ttf" SIZE="13" ENCODING="ISO-8859-1"/>'
         + styles
         + '<BUTTON ID="30" FONTID="1" X="10" Y="10" WIDTH="100" HEIGHT="30" TITLE="Start"/>'
         + '<BUTTON ID="31" FONTID="2" X="120" Y="10" WIDTH="100" HEIGHT="30" TITLE="Quit" COLOR="FF8080FF"/>'
         + '<BUTTON ID="32" STYLE="22" X="230" Y="10" WIDTH="100" HEIGHT="30" TITLE="centred"/>'
         + '<BUTTON ID="33" FONTID="1" X="340" Y="10" WIDTH="50" HEIGHT="30" TITLE=""/>'
         + '<BUTTON ID="34" FONTID="1" X="10" Y="50" WIDTH="380" HEIGHT="20" TITLE="%s"/>'
         % ("Wide caption beyond its bitmap " * 3)
         + '<CHECKBOX ID="40" FONTID="3" X="10" Y="80" WIDTH="120" HEIGHT="20" TITLE="italic" VALUE="1"/>'
         + '<CHECKBOX ID="41" FONTID="4" X="140" Y="80" WIDTH="120" HEIGHT="20" TITLE="\xe9\xe8\xb5\xa9"/>'
         + '<CHECKBOX ID="42" FONTID="5" X="270" Y="80" WIDTH="120" HEIGHT="20" TITLE="utf-8"/>'
         + '<CHECKBOX ID="43" STYLE="21" X="10" Y="105" WIDTH="120" HEIGHT="20" TITLE="   "/>'
         + '<RADIOBUTTON ID="50" GID="1" FONTID="6" X="140" Y="105" WIDTH="120" HEIGHT="20" TITLE="unicode"'
           ' VALUE="1"/>'
         + '<RADIOBUTTON ID="51" GID="1" FONTID="7" X="270" Y="105" WIDTH="120" HEIGHT="20" TITLE="no face"'
           ' VALUE="1"/>'
         + '<RADIOBUTTON ID="52" GID="1" STYLE="23" X="10" Y="130" WIDTH="120" HEIGHT="20" TITLE="none"/>'
         + '<PROGRESS ID="60" STYLE="20" X="10" Y="160" WIDTH="120" HEIGHT="24" VALUE="0.5"/>'
         + '<PROGRESS ID="61" STYLE="22" X="140" Y="160" WIDTH="120" HEIGHT="24" VALUE="2.0"/>'
         + '<PROGRESS ID="62" STYLE="21" X="270" Y="160" WIDTH="120" HEIGHT="24" VALUE="0"/>'
         + "".join('<LABEL ID="%d" STYLE="%d" X="%d" Y="%d" WIDTH="90" HEIGHT="40" TITLE="Ag %s"/>'
                   % (70 + i, 20 + i, 10 + 95 * i, 200, h) for i, h in enumerate(halign))
         + '<LABEL ID="80" FONTID="2" X="10" Y="250" WIDTH="180" HEIGHT="24" TITLE="bold label"'
           ' COLOR="E4E4E4FF" BGCOLOR="00000080"/>'
         + '<LABEL ID="81" FONTID="1" X="200" Y="250" WIDTH="180" HEIGHT="24" TITLE="no colour"/>'
         + "</WINDOW>")
    s = (click(60, 25) + click(170, 25) + frame() + drag([(20, 90), (25, 90), (150, 90), (280, 90)]) +
         click(150, 115) + click(20, 140) + frame() + click(60, 172) + show_again() + frame())
    return seed(d, s)


def images():
    d = ('<WINDOW ID="100" WIDTH="200" HEIGHT="160" TITLE="images" BG="alpha.tga" BGFILTER="mipmap_nearest"'
         ' FGCOLOR="FFFFFFFF">'
         '<IMG ID="1" SRC="red.tga" X="0" Y="0" FGCOLOR="FFFFFFFF" BGFILTER="nearest"/>'
         '<IMG ID="2" SRC="alpha.tga" X="10" Y="0" WIDTH="40" BGFILTER="linear" FGCOLOR="FFFFFF80"/>'
         '<IMG ID="3" SRC="grey.tga" X="60" Y="0" WIDTH="30" ASPECT="0.5" BGFILTER="mipmap_nearest"'
         ' FGCOLOR="FFFFFFFF"/>'
         '<IMG ID="4" SRC="grey.tga" X="100" Y="0" WIDTH="3" HEIGHT="5" BGFILTER="mipmap_linear"/>'
         '<IMG ID="5" SRC="alpha.tga" X="110" Y="0" WIDTH="1" BGFILTER="other"/>'
         '<IMG ID="6" SRC="missing.tga" X="120" Y="0" WIDTH="10" HEIGHT="10"/>'
         '<IMG ID="7" X="130" Y="0" WIDTH="10" HEIGHT="10"/>'
         '<BUTTON ID="10" SRC="red.tga" X="10" Y="60"/>'
         '<BUTTON ID="11" SRC="red.tga" X="30" Y="60" FGCOLOR="FFFFFFFF"/>'
         '<BUTTON ID="12" SRC="red.tga" X="50" Y="60"/>'
         '<BUTTON ID="13" SRC="alpha.tga" X="70" Y="60"/>'
         '<BUTTON ID="14" SRC="missing.tga" X="90" Y="60" WIDTH="20" HEIGHT="20"/>'
         '<GROUP ID="20" WID="12"/>'
         "</WINDOW>")
    s = (move(12, 62) + frame() + button(LEFT, True, 32, 62) + frame() + button(LEFT, False, 32, 62) +
         click(20, 20) + click(65, 5) + click(72, 62) + frame() + show_again() + frame())
    return seed(d, s)


def attr(name, value):
    return ' %s="%d"' % (name, value)


def grid(tag, axes=("X", "WIDTH", "Y", "HEIGHT"), fixed=(10, 20), extras=(), first_id=1000):
    """The widget over every pair of edges in its first two coordinates with
    the last two in the window, then the other way round, then each extra
    attribute set with the first two at an edge each and the second also at
    INT32_MAX (the last two at 0, so sizes worked out at show come in)."""
    out, wid = [], first_id
    for a in EDGES:
        for b in EDGES:
            out.append(tag + attr("ID", wid) + attr(axes[0], a) + attr(axes[1], b) + attr(axes[2], fixed[0]) +
                       attr(axes[3], fixed[1]) + "/>")
            wid += 1
            out.append(tag + attr("ID", wid) + attr(axes[0], fixed[0]) + attr(axes[1], fixed[1]) +
                       attr(axes[2], a) + attr(axes[3], b) + "/>")
            wid += 1
    for extra in extras:
        for a in EDGES:
            for b in (a, EDGES[-1]):
                out.append(tag + extra + attr("ID", wid) + attr(axes[0], a) + attr(axes[1], b) +
                           attr(axes[2], 0) + attr(axes[3], 0) + "/>")
                wid += 1
    return "".join(out)


def edge_script():
    s = b""
    for x in POINTER:
        for y in POINTER:
            s += move(x, y) + button(LEFT, True, x, y)
    s += button(LEFT, False, 32767, 32767) + frame() + click(12, 12) + click(32, 32)
    for v in EDGES:
        s += resized(v, v)
    s += frame()
    for v in EDGES:
        s += moved(v, -v - 1, v, -v - 1)
    s += frame() + resized(64, 64) + show_again()
    return s


def extremes():
    styles = "".join(
        '<STYLE ID="%d" FONT-PATH="%s" FONT-ENCODING="ISO-8859-1" FONT-SIZE="12" TC="FFFFFFFF" BC="000000FF"'
        ' TEXT-HALIGN="%s" TEXT-VALIGN="%s"/>' % (10 + i, FACE, a, a)
        for i, a in enumerate(("none", "top", "bottom", "center", "middle", "left", "right")))
    values = [' VALUE="%s"' % v for v in ("2.0", "0.000001", "9" * 60 + ".0")]
    aspects = [' ASPECT="%s"' % v for v in ("1e30", "-1e30", "inf", "nan", "0.5")]
    kinds = {
        "button": grid('<BUTTON FONTID="1" TITLE="OK"'),
        "button_image": grid('<BUTTON SRC="red.tga"'),
        "checkbox": grid('<CHECKBOX FONTID="1" TITLE="c" VALUE="1"'),
        "radiobutton": grid('<RADIOBUTTON FONTID="1" TITLE="r" GID="-2147483648" VALUE="1"'),
        "progress": styles + grid('<PROGRESS STYLE="13"', extras=values),
        "line": grid('<LINE FGCOLOR="00FF00FF"', axes=("X", "Y", "X2", "Y2"),
                     extras=(' DEPTH="3e38"', ' DEPTH="0.0001"')),
        "image": grid('<IMG SRC="red.tga" FGCOLOR="FFFFFFFF"', extras=aspects),
        "frame": grid('<FRAME', extras=aspects),
    }
    seeds = {k: seed(dialog64(v), edge_script()) for k, v in kinds.items()}
    # Each alignment at the corner, then one style over the edges of the
    # place, then sizes no caption bitmap can have (refused at load).
    labels = styles
    wid = 1000
    for i in range(7):
        labels += '<LABEL TITLE="Ag"%s%s X="0" Y="0" WIDTH="40" HEIGHT="16"/>' % (attr("ID", wid), attr("STYLE", 10 + i))
        wid += 1
    for x in EDGES:
        for y in EDGES:
            labels += '<LABEL TITLE="Ag" STYLE="13"%s%s%s WIDTH="40" HEIGHT="16"/>' % (
                attr("ID", wid), attr("X", x), attr("Y", y))
            wid += 1
    for w in EDGES:
        for h in EDGES:
            labels += '<LABEL TITLE="Ag" STYLE="10"%s%s%s/>' % (attr("ID", wid), attr("WIDTH", w), attr("HEIGHT", h))
            wid += 1
    seeds["label"] = seed(dialog64(labels), edge_script())
    fonts = "".join(font(1 + i, size) for i, size in enumerate(EDGES + (1, 65536)))
    body = "".join(
        '<BUTTON FONTID="%d" X="0" Y="%d" WIDTH="64" HEIGHT="8" TITLE="Ag"/>'
        '<CHECKBOX FONTID="%d" X="0" Y="%d" WIDTH="64" HEIGHT="8" TITLE="Ag"/>'
        '<LABEL FONTID="%d" X="32" Y="%d" WIDTH="32" HEIGHT="8" TITLE="Ag" COLOR="FFFFFFFF"/>'
        % (1 + i, 8 * i, 1 + i, 8 * i + 4, 1 + i, 8 * i) for i in range(6))
    body += "".join(
        '<STYLE ID="%d" FONT-PATH="%s" FONT-ENCODING="ISO-8859-1" FONT-SIZE="%d"/>'
        '<PROGRESS STYLE="%d" X="0" Y="56" WIDTH="64" HEIGHT="8" VALUE="0.5"/>' % (20 + i, FACE, size, 20 + i)
        for i, size in enumerate(EDGES))
    seeds["font_size"] = seed(dialog64(body, fonts), edge_script())
    seeds["group"] = seed(dialog64(
        '<FRAME ID="-2147483648" X="-2147483600" WIDTH="2147483647" Y="0" HEIGHT="64"/>'
        '<BUTTON ID="2147483647" TITLE="" X="0" WIDTH="64" Y="-2147483600" HEIGHT="2147483647"/>'
        '<BUTTON ID="-1" TITLE="" X="2147483647" WIDTH="2147483647" Y="0" HEIGHT="64"/>'
        '<GROUP ID="5" WID="-2147483648" WID="2147483647" WID="-1" WID="0"'
        ' X="-2147483648" Y="2147483647" WIDTH="-2147483648" HEIGHT="2147483647"/>'),
        click(20, 20) + click(60, 60) + frame())
    windows = ""
    for x, y in ((-2**31, -2**31), (2**31 - 1, 2**31 - 1), (-1, -1), (0, 2**31 - 1)):
        for w, h in ((-2**31, -2**31), (2**31 - 1, 2**31 - 1), (0, 0), (-1, 1)):
            windows += '<WINDOW%s%s%s%s/>' % (attr("X", x), attr("Y", y), attr("WIDTH", w), attr("HEIGHT", h))
    windows += '<WINDOW WIDTH="-2147483648" HEIGHT="2147483647"/><WINDOW WIDTH="2147483647" HEIGHT="-2147483648"/>'
    seeds["window"] = seed(dialog64(windows + '<FRAME X="10" Y="10" WIDTH="20" HEIGHT="20"/>'), edge_script())
    return seeds


def dataset_dialogs(builder):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([builder, "build", d, "--omit", "main.pak", "--omit", "movie.pak",
                        "--loose", "cfg.xml", "--loose", "msgbox.xml"], check=True, stdout=subprocess.DEVNULL)
        out = {}
        for name in ("cfg.xml", "msgbox.xml"):
            with open(os.path.join(d, name), "rb") as f:
                out[name] = f.read().decode("latin-1")
        return out


def main():
    builder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/default/bin/quell-dataset")
    dialogs = dataset_dialogs(builder)
    seeds = {
        # Items 101 to 110 are radio buttons 180 x 24 from (20, 78), 28 apart;
        # 122, 121, 120 check boxes from (228, 78); Start and Quit at y 374.
        "cfg": seed(dialogs["cfg.xml"],
                    frame() + click(100, 90 + 28 * 3) + click(100, 90 + 28 * 8) + frame() +
                    drag([(240, 90), (250, 90), (300, 118), (300, 146)]) + click(300, 230) + frame() +
                    stroke(VK_TAB) + stroke(VK_ESCAPE) + click(270, 390) + click(378, 390) + stroke(VK_RETURN) +
                    close() + frame()),
        # The text is item 100; OK (23) is 100 x 32 at (190, 88).
        "msgbox": seed(dialogs["msgbox.xml"],
                       move(240, 104) + frame() + key(VK_RETURN, True) + frame() + key(VK_RETURN, False) +
                       click(240, 104) + close() + frame()),
        "every_kind": every_kind(),
        "captions": captions(),
        "images": images(),
    }
    for name, data in extremes().items():
        seeds["extremes_" + name] = data
    os.makedirs(SHARED, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(SHARED, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
