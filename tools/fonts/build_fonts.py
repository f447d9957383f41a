#!/usr/bin/python3
"""Builds the font faces embedded into the program.

Run by CMake once per build folder, under Debian's own python3 (the one that
python3-fonttools installs into). Every source file comes from a Debian fonts-*
package and is checked against a pinned SHA-256, so a changed package stops the
build instead of slipping a different font (or licence) into the program.

A face is either subset to the Unicode blocks the toolkit draws, or embedded
whole and unmodified when its licence reserves its font name (a subset is a
modified version, which may not carry that name). tools/fonts/COPYING names
every face, its package and its licence.

Writes into the output folder: one .ttf per face, toolkit_fonts.hpp (one
accessor per face) and toolkit_fonts.cpp (the faces pulled in with .incbin).
"""

import hashlib
import os
import sys

# Unicode blocks of the toolkit's default faces: Latin, Greek, Cyrillic and the
# symbol blocks a kit draws as text. U+FFFD is the glyph drawn for a character
# that no font has.
TOOLKIT_BLOCKS = [
    (0x0020, 0x007E),  # Basic Latin
    (0x00A0, 0x00FF),  # Latin-1 Supplement
    (0x0100, 0x017F),  # Latin Extended-A
    (0x0180, 0x024F),  # Latin Extended-B
    (0x02B0, 0x02FF),  # Spacing Modifier Letters
    (0x0300, 0x036F),  # Combining Diacritical Marks
    (0x0370, 0x03FF),  # Greek and Coptic
    (0x0400, 0x04FF),  # Cyrillic
    (0x0500, 0x052F),  # Cyrillic Supplement
    (0x1E00, 0x1EFF),  # Latin Extended Additional
    (0x1F00, 0x1FFF),  # Greek Extended
    (0x2000, 0x206F),  # General Punctuation
    (0x20A0, 0x20CF),  # Currency Symbols
    (0x2190, 0x21FF),  # Arrows
    (0x2200, 0x22FF),  # Mathematical Operators
    (0x25A0, 0x25FF),  # Geometric Shapes
    (0x2600, 0x26FF),  # Miscellaneous Symbols
    (0x2700, 0x27BF),  # Dingbats
    (0xFFFD, 0xFFFD),  # Replacement Character
]

# name: accessor and file name; source: Debian's file; sha256: its pinned
# digest; package: the Debian package; blocks: the subset, or None to embed
# the file whole and unmodified.
FACES = [
    {
        "name": "dejavu_sans",
        "package": "fonts-dejavu-core",
        "source": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "sha256": "abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322",
        "blocks": TOOLKIT_BLOCKS,
    },
    {
        "name": "dejavu_sans_mono",
        "package": "fonts-dejavu-core",
        "source": "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "sha256": "0f5db4f1749979d961019838b160bec74abdf7f9eca69553fe1aa856bbff49a4",
        "blocks": TOOLKIT_BLOCKS,
    },
]


def fail(message):
    sys.stderr.write("build_fonts: " + message + "\n")
    sys.exit(1)


def read_checked(face):
    path = face["source"]
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(f"cannot read {path} ({e.strerror}): run scripts/install-deps ({face['package']})")
    digest = hashlib.sha256(data).hexdigest()
    if digest != face["sha256"]:
        fail(
            f"{path} from {face['package']} has SHA-256 {digest}, pinned {face['sha256']}: "
            "the package changed; review the face and its licence, then update the pin "
            "in tools/fonts/build_fonts.py"
        )
    return data


def subset(data, blocks, out_path):
    import io

    from fontTools import subset as ft_subset
    from fontTools.ttLib import TTFont

    options = ft_subset.Options()
    # Keep every name record (copyright and licence notices included), the
    # hinting and the .notdef outline; no new timestamp, so that the output
    # depends on the input alone.
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.hinting = True
    options.layout_features = ["*"]
    # FontForge's own timestamp table: nothing reads it.
    options.drop_tables = list(options.drop_tables) + ["FFTM"]
    font = TTFont(io.BytesIO(data), recalcTimestamp=False)
    unicodes = [cp for first, last in blocks for cp in range(first, last + 1)]
    subsetter = ft_subset.Subsetter(options=options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    write_file(out_path, buf.getvalue())


def write_file(path, data):
    # Always written, so that the build sees the outputs as newer than the
    # inputs; written whole under another name first, so never half-written.
    if isinstance(data, str):
        data = data.encode("utf-8")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def asm_string(path):
    return path.replace("\\", "\\\\").replace('"', '\\"')


def main():
    if len(sys.argv) != 2:
        fail("usage: build_fonts.py <output folder>")
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    for face in FACES:
        data = read_checked(face)
        path = os.path.join(out, face["name"] + ".ttf")
        if face["blocks"] is None:
            write_file(path, data)
        else:
            subset(data, face["blocks"], path)
        face["path"] = path

    hpp = [
        "// Generated by tools/fonts/build_fonts.py; do not edit.",
        "#pragma once",
        "#include <cstdint>",
        "#include <span>",
        "",
        "namespace fonts_asset {",
        "",
    ]
    for face in FACES:
        hpp.append(f"// {face['package']}: {os.path.basename(face['source'])}")
        hpp.append(f"std::span<const std::uint8_t> {face['name']}();")
    hpp += ["", "}  // namespace fonts_asset", ""]
    write_file(os.path.join(out, "toolkit_fonts.hpp"), "\n".join(hpp))

    cpp = [
        "// Generated by tools/fonts/build_fonts.py; do not edit.",
        '#include "toolkit_fonts.hpp"',
        "",
        "// The faces live in the program image, read-only and hidden from other",
        "// modules (the plug-in's shared object keeps its own).",
    ]
    for face in FACES:
        sym = "vantorelle_font_" + face["name"]
        cpp += [
            "__asm__(",
            '    ".section .rodata.vantorelle_fonts,\\"a\\",@progbits\\n"',
            '    ".balign 16\\n"',
            f'    ".globl {sym}_begin\\n.hidden {sym}_begin\\n{sym}_begin:\\n"',
            f'    ".incbin \\"{asm_string(face["path"])}\\"\\n"',
            f'    ".globl {sym}_end\\n.hidden {sym}_end\\n{sym}_end:\\n"',
            '    ".previous\\n");',
            f'extern "C" const std::uint8_t {sym}_begin[];',
            f'extern "C" const std::uint8_t {sym}_end[];',
            "",
        ]
    cpp += ["namespace fonts_asset {", ""]
    for face in FACES:
        sym = "vantorelle_font_" + face["name"]
        cpp += [
            f"std::span<const std::uint8_t> {face['name']}() {{",
            f"    return {{{sym}_begin, {sym}_end}};",
            "}",
            "",
        ]
    cpp += ["}  // namespace fonts_asset", ""]
    write_file(os.path.join(out, "toolkit_fonts.cpp"), "\n".join(cpp))


if __name__ == "__main__":
    main()
