#!/usr/bin/python3
"""Builds the font faces embedded into the program.

Run by CMake once per build folder, under Debian's own python3 (the one that
python3-fonttools installs into). Every source file comes from a Debian fonts-*
package and is checked against a pinned SHA-256, so a changed package stops the
build instead of slipping a different font (or licence) into the program.

A face is either subset to the characters its users draw, or embedded whole
and unmodified when its licence reserves its font name (a subset is a modified
version, which may not carry that name: where such a face is subset all the
same, the subset takes a family name of its own). tools/fonts/COPYING names
every face, its package and its licence.

Writes into the output folder: one font file per face and, per group of faces
(one library each), <group>_fonts.hpp (one accessor per face) and
<group>_fonts.cpp (the faces pulled in with .incbin).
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

TOOLKIT = [cp for first, last in TOOLKIT_BLOCKS for cp in range(first, last + 1)]

# Miscellaneous Technical, which the DejaVu subsets leave out: the toolkit's
# symbol face after DejaVu in both default families (the submenu arrow U+23F5
# among them).
TOOLKIT_TECHNICAL = list(range(0x2300, 0x2400))

# Characters every instrument-label family draws: Latin up to U+024F, the
# non-breaking hyphen, the en dash and the right single quotation mark.
LABEL_LATIN = list(range(0x0020, 0x0250)) + [0x2011, 0x2013, 0x2019]
# What the script family draws beyond that: Greek and Cyrillic up to U+052F
# (IPA and the spacing modifiers on the way), the texts the label rule keeps
# in the script face.
LABEL_SCRIPT_EXTENDED = list(range(0x0250, 0x0530))

# The CJK characters of the four lettering families, after their leading
# space: the same sets as k/vidid-studio-kit's label font choice, which trusts
# that each family draws exactly these (its tests check the built families).
BRUSH_CJK = (
    " 人光共励包压合和响唱器声头子学峰感扬拟振旋校模正比气波混滤激电相真移空管箱络缩谐转间音颤高"
)
STAMP_CJK = (
    " 专业人位体保值八关冲分制前动助動化原台合听吸呼响器噪在均声实實專峰幅应度待應手护播放效整析果"
    "業正测混測版电相等箱級级综聲聽脉衝衡試護试載载过過閘關门限電音響驅驱體"
)
ENGRAVED_CJK = (
    " 人体值像光八共制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声子学學室展峰幅度延录微态"
    "感態房扩抑拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱級絡縮级络缩耳聲衡調諧调"
    "踏軌轉轨迟遲錄間閘门间限雙電音響頭頻類顫频颤驅驱體高齒齿"
)
BLOCK_CJK = (
    " 人体保值像光八共冲制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声头奏子学學室展峰幅应"
    "度延录微态感態應房扩扬抑护拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱節級絡縮"
    "级络缩耳聲脈脉节衝衡調諧護调谐踏軌載轉轨转载过迟過遲錄間閘门间降限雙電音響頭頻類顫频颤驅驱體高"
    "齒齿"
)


def chars(text):
    return sorted({ord(c) for c in text})


# Debian's source files: path, package and pinned SHA-256.
SOURCES = {
    "dejavu_sans": ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core",
                    "abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322"),
    "dejavu_sans_mono": ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core",
                         "0f5db4f1749979d961019838b160bec74abdf7f9eca69553fe1aa856bbff49a4"),
    "dejavu_sans_bold": ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "fonts-dejavu-core",
                         "0d977336a6d5fba34eab8e3199eb218327161b5143749f802982c2bc34df0c96"),
    "dejavu_serif_bold": ("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", "fonts-dejavu-core",
                          "e2fd85eba2de65ac270d1cdb1685e252eb827f600850cf62af2d20c41b22e945"),
    "dejavu_serif_bold_italic": (
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf", "fonts-dejavu-extra",
        "c84b722b8da77cb96873a801c9ad1bc3b75d0c847c718696898878f33186c657"),
    "inter_regular": ("/usr/share/fonts/opentype/inter/Inter-Regular.otf", "fonts-inter",
                      "a7e791e8f5a0fb02b65663f7fca73e1d1ca9543f772ad480cbd76f4e3fe3f8cc"),
    "inter_medium": ("/usr/share/fonts/opentype/inter/Inter-Medium.otf", "fonts-inter",
                     "99dab2bdcb613c4c8264000a94351d1227f74dc95a86d1249493aeee0c0179c4"),
    "inter_semibold": ("/usr/share/fonts/opentype/inter/Inter-SemiBold.otf", "fonts-inter",
                       "8c1990b6012254ea2b487161697d107357dd0ee55811cfd91c8c11227bbef457"),
    "roboto_condensed_bold_italic": (
        "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-BoldItalic.ttf",
        "fonts-roboto-unhinted",
        "6dcbc5c98d5d61038a7cb5f4e7d53d628ec4e29dd4a37239018d8c377ed1daa3"),
    "old_standard_bold": ("/usr/share/fonts/truetype/fonts-oldstandard/OldStandard-Bold.ttf",
                          "fonts-oldstandard",
                          "fc1f8a96f54004afdcc5d92e995482d85fa50e5e2d6b8511ad5b8b4d9ca430ec"),
    "lobster_two_bold_italic": ("/usr/share/fonts/opentype/lobstertwo/LobsterTwo-BoldItalic.otf",
                                "fonts-lobstertwo",
                                "4605f4c5aac8d4bb55a28a63db6c1dd06394d4b6e0cb157f61603fb26021a617"),
    "play_bold": ("/usr/share/fonts/truetype/play/Play-Bold.ttf", "fonts-play",
                  "50210bae0799643632e199a2f798d5f844a6343e208c2bdd24d94526c55c111e"),
    "noto_serif_cjk_regular": ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
                               "fonts-noto-cjk",
                               "a04178ec485dffdff7cc0c0c20e1fce9202d7e2160d805e8e44a4c8841c58481"),
    "noto_sans_cjk_bold": ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", "fonts-noto-cjk",
                           "faa5f3656a78b2e2d450d27fe8382c778bc2b6bb5ea29c986664a6a435056ceb"),
    "noto_sans_symbols2": ("/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
                           "fonts-noto-core",
                           "876598db5f1e3bef2bc77c4d94c5b0d5d2c1620be4878a06f18fb5434e331688"),
    "noto_serif_cjk_bold": ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc",
                            "fonts-noto-cjk",
                            "a5d4b046c127da3d7c72f98b46c41489cd29bf52abfdf18aba920903e920d4ac"),
}

# Face 2 of Debian's Noto CJK collections is the Simplified Chinese one.
NOTO_CJK_SC = 2

# name: accessor and file name; group: the generated library that holds it
# (toolkit: gui-core's default faces; kit: the interface faces of vidid-kit;
# studio: the instrument-label faces of vidid-studio-kit); source: a key of
# SOURCES; index: the face in a collection; unicodes: the subset; whole: the
# file embedded whole and unmodified instead (a face whose licence reserves its
# font name); exact: the subset must hold every one of its characters;
# required: characters the subset must hold (the others are kept where the
# source has them); rename: for a subset of such a face, the family name the
# subset takes instead (a modified version may not carry a reserved name).
FACES = [
    {"name": "dejavu_sans", "group": "toolkit", "source": "dejavu_sans", "unicodes": TOOLKIT},
    {"name": "dejavu_sans_mono", "group": "toolkit", "source": "dejavu_sans_mono",
     "unicodes": TOOLKIT},
    {"name": "noto_sans_symbols2_technical", "group": "toolkit", "source": "noto_sans_symbols2",
     "unicodes": TOOLKIT_TECHNICAL, "required": [0x23F5]},
    # Inter's text design at weights 400, 500 and 600.
    {"name": "inter_regular", "group": "kit", "source": "inter_regular", "unicodes": TOOLKIT},
    {"name": "inter_medium", "group": "kit", "source": "inter_medium", "unicodes": TOOLKIT},
    {"name": "inter_semibold", "group": "kit", "source": "inter_semibold", "unicodes": TOOLKIT},
    # barlow, and the Latin of stamp.
    {"name": "label_barlow", "group": "studio", "source": "roboto_condensed_bold_italic",
     "unicodes": LABEL_LATIN},
    # serif and script: whole, their names are reserved.
    {"name": "label_serif", "group": "studio", "source": "old_standard_bold", "whole": True},
    {"name": "label_script", "group": "studio", "source": "lobster_two_bold_italic", "whole": True},
    # digital: whole, its name is reserved.
    {"name": "label_digital", "group": "studio", "source": "play_bold", "whole": True},
    # The Latin of the lettering families that stand in for serif and script:
    # subsets, so renamed.
    {"name": "label_engraved_latin", "group": "studio", "source": "old_standard_bold",
     "unicodes": LABEL_LATIN, "rename": "Vidid Engraved"},
    {"name": "label_brush_latin", "group": "studio", "source": "lobster_two_bold_italic",
     "unicodes": LABEL_LATIN, "rename": "Vidid Brush"},
    # DejaVu faces completing the Latin of a face (and the script face's Greek
    # and Cyrillic); block's Latin is DejaVu Sans Bold itself.
    {"name": "label_dejavu_sans_bold_latin", "group": "studio", "source": "dejavu_sans_bold",
     "unicodes": LABEL_LATIN},
    {"name": "label_dejavu_serif_bold_latin", "group": "studio", "source": "dejavu_serif_bold",
     "unicodes": LABEL_LATIN},
    {"name": "label_dejavu_serif_bold_italic_latin", "group": "studio",
     "source": "dejavu_serif_bold_italic", "unicodes": LABEL_LATIN},
    {"name": "label_dejavu_serif_bold_italic_extended", "group": "studio",
     "source": "dejavu_serif_bold_italic", "unicodes": LABEL_SCRIPT_EXTENDED},
    # The CJK of the lettering families, exactly their sets.
    {"name": "label_brush_cjk", "group": "studio", "source": "noto_serif_cjk_regular",
     "index": NOTO_CJK_SC, "unicodes": chars(BRUSH_CJK), "exact": True},
    {"name": "label_stamp_cjk", "group": "studio", "source": "noto_sans_cjk_bold",
     "index": NOTO_CJK_SC, "unicodes": chars(STAMP_CJK), "exact": True},
    {"name": "label_engraved_cjk", "group": "studio", "source": "noto_serif_cjk_bold",
     "index": NOTO_CJK_SC, "unicodes": chars(ENGRAVED_CJK), "exact": True},
    {"name": "label_block_cjk", "group": "studio", "source": "noto_sans_cjk_bold",
     "index": NOTO_CJK_SC, "unicodes": chars(BLOCK_CJK), "exact": True},
]

GROUPS = ["toolkit", "kit", "studio"]


def fail(message):
    sys.stderr.write("build_fonts: " + message + "\n")
    sys.exit(1)


def read_checked(key, cache={}):
    if key in cache:
        return cache[key]
    path, package, pinned = SOURCES[key]
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(f"cannot read {path} ({e.strerror}): run scripts/install-deps ({package})")
    digest = hashlib.sha256(data).hexdigest()
    if digest != pinned:
        fail(
            f"{path} from {package} has SHA-256 {digest}, pinned {pinned}: "
            "the package changed; review the face and its licence, then update the pin "
            "in tools/fonts/build_fonts.py"
        )
    cache[key] = data
    return data


# Name records that carry the font's names (family, unique, full, PostScript,
# typographic family and style, compatible full, WWS family and style,
# variations PostScript prefix).
NAME_IDS_OF_NAMES = (1, 3, 4, 6, 16, 17, 18, 21, 22, 25)


def rename(font, family):
    """Gives a modified face a family name of its own; every other name record
    (copyright, trademark and licence notices) stays."""
    style = font["name"].getDebugName(2) or "Regular"
    full = f"{family} {style}" if style != "Regular" else family
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    name = font["name"]
    name.names = [n for n in name.names if n.nameID not in NAME_IDS_OF_NAMES]
    for name_id, text in ((1, family), (3, postscript), (4, full), (6, postscript)):
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        top = cff[cff.fontNames[0]]
        top.FamilyName = family
        top.FullName = full
        cff.fontNames = [postscript]


def subset(face, data, out_path):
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
    # FontForge's own tables (timestamp, private data): nothing reads them.
    options.drop_tables = list(options.drop_tables) + ["FFTM", "PfEd"]
    font = TTFont(io.BytesIO(data), fontNumber=face.get("index", 0), recalcTimestamp=False)
    unicodes = face["unicodes"]
    required = unicodes if face.get("exact") else face.get("required", [])
    if required:
        missing = sorted(set(required) - set(font.getBestCmap()))
        if missing:
            fail(f"{face['name']}: the source lacks " + " ".join(f"U+{c:04X}" for c in missing))
    subsetter = ft_subset.Subsetter(options=options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    if "rename" in face:
        rename(font, face["rename"])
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


def write_group(out, group, faces):
    hpp = [
        "// Generated by tools/fonts/build_fonts.py; do not edit.",
        "#pragma once",
        "#include <cstdint>",
        "#include <span>",
        "",
        "namespace fonts_asset {",
        "",
    ]
    for face in faces:
        path, package, _ = SOURCES[face["source"]]
        how = "whole" if face.get("whole") else "subset"
        hpp.append(f"// {package}: {os.path.basename(path)} ({how})")
        hpp.append(f"std::span<const std::uint8_t> {face['name']}();")
    hpp += ["", "}  // namespace fonts_asset", ""]
    write_file(os.path.join(out, f"{group}_fonts.hpp"), "\n".join(hpp))

    cpp = [
        "// Generated by tools/fonts/build_fonts.py; do not edit.",
        f'#include "{group}_fonts.hpp"',
        "",
        "// The faces live in the program image, read-only and hidden from other",
        "// modules (the plug-in's shared object keeps its own).",
    ]
    for face in faces:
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
    for face in faces:
        sym = "vantorelle_font_" + face["name"]
        cpp += [
            f"std::span<const std::uint8_t> {face['name']}() {{",
            f"    return {{{sym}_begin, {sym}_end}};",
            "}",
            "",
        ]
    cpp += ["}  // namespace fonts_asset", ""]
    write_file(os.path.join(out, f"{group}_fonts.cpp"), "\n".join(cpp))


def main():
    if len(sys.argv) != 2:
        fail("usage: build_fonts.py <output folder>")
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    for face in FACES:
        data = read_checked(face["source"])
        ext = os.path.splitext(SOURCES[face["source"]][0])[1].replace(".ttc", ".otf")
        path = os.path.join(out, face["name"] + ext)
        if face.get("whole"):
            write_file(path, data)
        else:
            subset(face, data, path)
        face["path"] = path
    for group in GROUPS:
        write_group(out, group, [face for face in FACES if face["group"] == group])


if __name__ == "__main__":
    main()
