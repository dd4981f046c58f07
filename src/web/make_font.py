#!/usr/bin/env python3
"""Writes src/web/cp437_font.cpp: the web screen's 8x16 glyphs for the 256 codes of code
page 437, taken from Terminus Font's 8x16 Unicode face (Debian: xfonts-terminus, a PCF file;
pcf2bdf turns it into BDF). Which Unicode character each code shows is read from the
program's own table in src/platform/cp437.cpp, so the screen and #screen-text agree.

    src/web/make_font.py [path/to/ter-u16n_unicode.pcf.gz]
"""
import gzip
import pathlib
import re
import subprocess
import sys
import tempfile

root = pathlib.Path(__file__).resolve().parents[2]
pcf = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                   "/usr/share/fonts/X11/misc/ter-u16n_unicode.pcf.gz")


def code_points():
    text = (root / "src/platform/cp437.cpp").read_text(encoding="utf-8")
    block = text[text.index("Glyphs{{"):text.index("}};")]
    cells = []
    for line in block.splitlines()[1:]:
        line = line.split("//")[0]
        cells += re.findall(r'"((?:[^"\\]|\\.)*)"', line)
    assert len(cells) == 256, len(cells)
    return [ord(c.encode("latin-1", "backslashreplace").decode("unicode_escape")
                if c.startswith("\\") else c) for c in cells]


def read_bdf():
    with tempfile.NamedTemporaryFile(suffix=".pcf") as raw:
        raw.write(gzip.open(pcf).read() if pcf.suffix == ".gz" else pcf.read_bytes())
        raw.flush()
        bdf = subprocess.run(["pcf2bdf", raw.name], check=True, capture_output=True,
                             text=True).stdout
    ascent = int(re.search(r"^FONT_ASCENT (\d+)", bdf, re.M).group(1))
    glyphs = {}
    for chunk in bdf.split("STARTCHAR")[1:]:
        enc = int(re.search(r"^ENCODING (-?\d+)", chunk, re.M).group(1))
        w, h, x, y = map(int, re.search(r"^BBX (-?\d+) (-?\d+) (-?\d+) (-?\d+)", chunk,
                                        re.M).groups())
        rows = chunk.split("BITMAP")[1].split("ENDCHAR")[0].split()
        cell = [0] * 16
        top = ascent - (y + h)  # first bitmap row, counted from the cell's top
        for i, row in enumerate(rows):
            bits = int(row, 16) >> (len(row) * 4 - 8) if len(row) > 2 else int(row, 16)
            if 0 <= top + i < 16:
                cell[top + i] = (bits >> x) & 0xFF if x >= 0 else (bits << -x) & 0xFF
        glyphs[enc] = cell
    return glyphs


def main():
    glyphs = read_bdf()
    out = [
        "// The web screen's glyphs: code page 437 at 8x16, one row of bits per byte (bit 7 is",
        "// the left pixel). Written by src/web/make_font.py from Terminus Font (SIL Open Font",
        "// License 1.1, see src/web/FONT-LICENSE); do not edit by hand.",
        '#include "web/cp437_font.h"',
        "",
        "namespace qm::web {",
        "",
        "// clang-format off",
        "constinit const std::array<Glyph, 256> Cp437Font{{",
    ]
    for code, cp in enumerate(code_points()):
        rows = ",".join(f"0x{b:02X}" for b in glyphs[cp])
        shown = f" {chr(cp)}" if cp > 0x20 and cp != 0xA0 else ""
        shown = " backslash" if cp == 0x5C else shown  # a trailing \\ would join the lines
        out.append(f"    {{{{{rows}}}}},  // {code:02X}{shown}")
    out += ["}};", "// clang-format on", "", "}  // namespace qm::web", ""]
    (root / "src/web/cp437_font.cpp").write_text("\n".join(out), encoding="utf-8")


main()
