#!/usr/bin/env python3
"""Writes base/iconv_tables.h: the byte-to-code-point tables of the ISO-8859
parts that the character-set conversion serves, from Python's codecs (the
published mappings). Run once from the repository root; the output is kept in
the tree and checked against the system's iconv by the base tests."""
import codecs
import sys

PARTS = [1, 2, 4, 5, 9, 10, 13, 14, 15]  # keep in step with SYS_ICONV_SETS


def table(part):
    codec = codecs.lookup("iso8859_%d" % part)
    out = []
    for b in range(256):
        text, _ = codec.decode(bytes([b]))
        assert len(text) == 1 and ord(text) < 0x10000
        out.append(ord(text))
    return out


def main(path):
    lines = [
        "// The byte-to-code-point tables of the ISO-8859 parts, 256 entries each.",
        "// Written by tools/charsets/gen_iconv_tables.py; do not edit by hand.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace base::iconv {",
    ]
    for part in PARTS:
        t = table(part)
        lines.append("")
        lines.append("inline constexpr uint16_t kIso8859_%d[256] = {" % part)
        for row in range(0, 256, 12):
            lines.append("    " + " ".join("0x%04X," % v for v in t[row:row + 12]))
        lines.append("};")
    lines += ["", "}  // namespace base::iconv", ""]
    with open(path, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "base/iconv_tables.h")
