"""Draws the sample pictures: a coloured card with a few lines of text, written as a baseline JPEG.

Standard library only, integer arithmetic throughout, so every machine writes the same bytes.
Text is ASCII, drawn upper case with a built-in 5x7 font.
"""
import json
import math
import os
import struct
import sys

WIDTH, HEIGHT = 240, 160

# 5x7 glyphs, one string of five "#"/"." per row.
_FONT_ROWS = {
    "A": ".###. #...# #...# ##### #...# #...# #...#",
    "B": "####. #...# #...# ####. #...# #...# ####.",
    "C": ".###. #...# #.... #.... #.... #...# .###.",
    "D": "####. #...# #...# #...# #...# #...# ####.",
    "E": "##### #.... #.... ####. #.... #.... #####",
    "F": "##### #.... #.... ####. #.... #.... #....",
    "G": ".###. #...# #.... #.### #...# #...# .####",
    "H": "#...# #...# #...# ##### #...# #...# #...#",
    "I": ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    "J": "..### ...#. ...#. ...#. ...#. #..#. .##..",
    "K": "#...# #..#. #.#.. ##... #.#.. #..#. #...#",
    "L": "#.... #.... #.... #.... #.... #.... #####",
    "M": "#...# ##.## #.#.# #.#.# #...# #...# #...#",
    "N": "#...# #...# ##..# #.#.# #..## #...# #...#",
    "O": ".###. #...# #...# #...# #...# #...# .###.",
    "P": "####. #...# #...# ####. #.... #.... #....",
    "Q": ".###. #...# #...# #...# #.#.# #..#. .##.#",
    "R": "####. #...# #...# ####. #.#.. #..#. #...#",
    "S": ".#### #.... #.... .###. ....# ....# ####.",
    "T": "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
    "U": "#...# #...# #...# #...# #...# #...# .###.",
    "V": "#...# #...# #...# #...# #...# .#.#. ..#..",
    "W": "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",
    "X": "#...# #...# .#.#. ..#.. .#.#. #...# #...#",
    "Y": "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",
    "Z": "##### ....# ...#. ..#.. .#... #.... #####",
    "0": ".###. #...# #..## #.#.# ##..# #...# .###.",
    "1": "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",
    "2": ".###. #...# ....# ...#. ..#.. .#... #####",
    "3": "####. ....# ....# .###. ....# ....# ####.",
    "4": "...#. ..##. .#.#. #..#. ##### ...#. ...#.",
    "5": "##### #.... ####. ....# ....# #...# .###.",
    "6": ".###. #.... #.... ####. #...# #...# .###.",
    "7": "##### ....# ...#. ..#.. .#... .#... .#...",
    "8": ".###. #...# #...# .###. #...# #...# .###.",
    "9": ".###. #...# #...# .#### ....# ....# .###.",
    " ": "..... ..... ..... ..... ..... ..... .....",
    ".": "..... ..... ..... ..... ..... .##.. .##..",
    ",": "..... ..... ..... ..... .##.. ..#.. .#...",
    "-": "..... ..... ..... ##### ..... ..... .....",
    ":": "..... .##.. .##.. ..... .##.. .##.. .....",
    "'": "..#.. ..#.. .#... ..... ..... ..... .....",
    "(": "...#. ..#.. .#... .#... .#... ..#.. ...#.",
    ")": ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",
    "/": "....# ...#. ...#. ..#.. .#... .#... #....",
    "&": ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",
}
FONT = {ch: [row for row in rows.split()] for ch, rows in _FONT_ROWS.items()}


def _hex_rgb(colour):
    colour = colour.lstrip("#")
    return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))


def _wrap(text, width):
    lines, line = [], ""
    for word in text.split():
        candidate = word if not line else line + " " + word
        if len(candidate) <= width:
            line = candidate
        else:
            if line:
                lines.append(line)
            line = word[:width]
    if line:
        lines.append(line)
    return lines


def draw_card(title, lines, colour):
    """Returns the card as rows of (r, g, b): the title in a white band, then the lines."""
    bg = _hex_rgb(colour)
    white = (255, 255, 255)
    ink = tuple(c // 3 for c in bg)
    pixels = [[bg] * WIDTH for _ in range(HEIGHT)]
    for y in range(16, 80):
        row = pixels[y]
        for x in range(8, WIDTH - 8):
            row[x] = white

    def text(s, x0, y0, scale, fg):
        for i, ch in enumerate(s.upper()):
            glyph = FONT.get(ch, FONT[" "])
            for gy, bits in enumerate(glyph):
                for gx, bit in enumerate(bits):
                    if bit != "#":
                        continue
                    for dy in range(scale):
                        for dx in range(scale):
                            x = x0 + (i * 6 + gx) * scale + dx
                            y = y0 + gy * scale + dy
                            if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                                pixels[y][x] = fg

    for n, line in enumerate(_wrap(title, 18)[:3]):
        text(line, 14, 22 + n * 18, 2, ink)
    y = 92
    for line in lines:
        for part in _wrap(line, 37)[:2]:
            text(part, 10, y, 1, white)
            y += 11
    return pixels


# ---- baseline JPEG, 4:4:4, standard quantisation and Huffman tables ----

_ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
           13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52,
           45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]

_LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
           14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
           49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
_CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
             47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32

_DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
_DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
_AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a"
    "3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a929394"
    "95969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8"
    "e9eaf1f2f3f4f5f6f7f8f9fa"))
_AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a262728"
    "292a35363738393a434445464748494a535455565758595a636465666768696a737475767778797a82838485868788898a92"
    "939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7"
    "e8e9eaf2f3f4f5f6f7f8f9fa"))

# The DCT basis, scaled by 2^14 and rounded once.
_SCALE_BITS = 14
_BASIS = [[int(round((math.sqrt(0.5) if u == 0 else 1.0) * 0.5 * math.cos((2 * x + 1) * u * math.pi / 16)
                     * (1 << _SCALE_BITS))) for x in range(8)] for u in range(8)]


def _codes(table):
    counts, symbols = table
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def _rounded_div(n, d):
    return (n + d // 2) // d if n >= 0 else -((-n + d // 2) // d)


class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        self.acc = (self.acc << length) | code
        self.n += length
        while self.n >= 8:
            self.n -= 8
            byte = (self.acc >> self.n) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def _magnitude(v):
    size = abs(v).bit_length()
    return size, (v if v >= 0 else v + (1 << size) - 1)


def _fdct(block):
    tmp = [[sum(block[y * 8 + x] * _BASIS[u][x] for x in range(8)) for u in range(8)] for y in range(8)]
    shift = 2 * _SCALE_BITS
    half = 1 << (shift - 1)
    return [(sum(_BASIS[v][y] * tmp[y][u] for y in range(8)) + half) >> shift
            for v in range(8) for u in range(8)]


def encode_jpeg(pixels):
    height, width = len(pixels), len(pixels[0])
    planes = [[[0] * width for _ in range(height)] for _ in range(3)]
    for y in range(height):
        for x in range(width):
            r, g, b = pixels[y][x]
            planes[0][y][x] = (19595 * r + 38470 * g + 7471 * b + 32768) >> 16
            planes[1][y][x] = ((-11059 * r - 21709 * g + 32768 * b + 32768) >> 16) + 128
            planes[2][y][x] = ((32768 * r - 27439 * g - 5329 * b + 32768) >> 16) + 128
    quants = [_LUMA_Q, _CHROMA_Q, _CHROMA_Q]
    dc_codes = [_codes(_DC_LUMA), _codes(_DC_CHROMA), _codes(_DC_CHROMA)]
    ac_codes = [_codes(_AC_LUMA), _codes(_AC_CHROMA), _codes(_AC_CHROMA)]
    bits = _Bits()
    previous_dc = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for c in range(3):
                block = [planes[c][min(by + y, height - 1)][min(bx + x, width - 1)] - 128
                         for y in range(8) for x in range(8)]
                if all(v == block[0] for v in block):
                    coeffs = [block[0] * 8] + [0] * 63  # a flat block carries its mean alone
                else:
                    coeffs = _fdct(block)
                q = [_rounded_div(coeffs[_ZIGZAG[i]], quants[c][_ZIGZAG[i]]) for i in range(64)]
                diff = q[0] - previous_dc[c]
                previous_dc[c] = q[0]
                size, value = _magnitude(diff)
                bits.put(*dc_codes[c][size])
                if size:
                    bits.put(value, size)
                run = 0
                for i in range(1, 64):
                    if q[i] == 0:
                        run += 1
                        continue
                    while run > 15:
                        bits.put(*ac_codes[c][0xF0])
                        run -= 16
                    size, value = _magnitude(q[i])
                    bits.put(*ac_codes[c][(run << 4) | size])
                    bits.put(value, size)
                    run = 0
                if run:
                    bits.put(*ac_codes[c][0x00])
    bits.flush()

    def segment(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    out = bytearray(b"\xff\xd8")
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for n, table in enumerate((_LUMA_Q, _CHROMA_Q)):
        out += segment(0xDB, bytes([n]) + bytes(table[_ZIGZAG[i]] for i in range(64)))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for klass, n, (counts, symbols) in ((0, 0, _DC_LUMA), (1, 0, _AC_LUMA), (0, 1, _DC_CHROMA), (1, 1, _AC_CHROMA)):
        out += segment(0xC4, bytes([(klass << 4) | n]) + bytes(counts) + bytes(symbols))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bits.out
    out += b"\xff\xd9"
    return bytes(out)


def card_jpeg(title, lines, colour):
    return encode_jpeg(draw_card(title, lines, colour))


def coords(lat, lng):
    return "%.4f%s, %.4f%s" % (abs(lat), "N" if lat >= 0 else "S", abs(lng), "E" if lng >= 0 else "W")


# ---- writing the generated files ----

CREDIT_AUTHOR = "Zelvora sample picture"
CREDIT_LICENSE = "CC0 1.0"


def output_root():
    """The checkout's top, or the folder given after --out (the generator check writes elsewhere)."""
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--out":
        return os.path.abspath(args[1])
    if args:
        sys.exit("usage: %s [--out FOLDER]" % os.path.basename(sys.argv[0]))
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def write_bytes(root, rel, data):
    path = os.path.join(root, *rel.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_json(root, rel, value):
    write_bytes(root, rel, (json.dumps(value, ensure_ascii=False, indent=1) + "\n").encode("utf-8"))
