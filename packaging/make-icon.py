#!/usr/bin/env python3
"""Draws the application icon: an EEPROM chip (a dark package with four pins on each side, the
pin-1 notch and dot), 32-bit colour with alpha. The chip is a list of rectangles on a grid of
16 units, so every size, and the scalable drawing, is the same picture.

  python3 packaging/make-icon.py                  app/dorvane.ico (32x32 and 16x16), for Windows
  python3 packaging/make-icon.py FILE.ico         the same icon into FILE.ico
  python3 packaging/make-icon.py --png SIZE FILE  one PNG of SIZE pixels (a multiple of 16)
  python3 packaging/make-icon.py --svg FILE       the scalable drawing

Run from the repository's root; it needs nothing beyond Python's standard library.
"""
import struct
import sys
import zlib

TRANSPARENT = (0, 0, 0, 0)
BODY = (0x2B, 0x30, 0x38, 0xFF)
BODY_EDGE = (0x4A, 0x52, 0x5E, 0xFF)
PIN = (0xC8, 0xCC, 0xD2, 0xFF)
PIN_SHADE = (0x8A, 0x90, 0x98, 0xFF)
NOTCH = (0x5C, 0x66, 0x74, 0xFF)
DOT = (0x3C, 0xC8, 0x6E, 0xFF)

SVG_SIZE = 256  # the scalable drawing is the 256-pixel one, as rectangles


def chip_rectangles(size):
    """The chip at SIZE pixels (a multiple of 16) as (x0, y0, x1, y1, colour), painted in order."""
    rectangles = []
    unit = size // 16  # 2 at 32 pixels, 1 at 16
    line = max(1, unit // 2)  # the package's edge and the pins' shade

    def fill(x0, y0, x1, y1, colour):
        rectangles.append((x0, y0, x1, y1, colour))

    left, right = 4 * unit, 12 * unit
    top, bottom = 2 * unit, 14 * unit
    # Pins: four on each side, reaching out of the package.
    for pin in range(4):
        y = top + (2 + 3 * pin) * unit - unit // 2
        fill(left - 3 * unit, y, left, y + unit + (unit // 2), PIN)
        fill(right, y, right + 3 * unit, y + unit + (unit // 2), PIN)
        if unit > 1:
            fill(left - 3 * unit, y + unit, left, y + unit + line, PIN_SHADE)
            fill(right, y + unit, right + 3 * unit, y + unit + line, PIN_SHADE)
    fill(left, top, right, bottom, BODY_EDGE)
    fill(left + line, top + line, right - line, bottom - line, BODY)
    # The notch at the top edge and the pin-1 dot.
    centre = size // 2
    fill(centre - unit, top, centre + unit, top + unit, NOTCH)
    fill(left + unit + line, top + unit + line, left + 2 * unit + line, top + 2 * unit + line, DOT)
    return rectangles


def draw_chip(size):
    """Rows of RGBA pixels, top row first."""
    pixels = [[TRANSPARENT] * size for _ in range(size)]
    for x0, y0, x1, y1, colour in chip_rectangles(size):
        for y in range(y0, y1):
            for x in range(x0, x1):
                pixels[y][x] = colour
    return pixels


def icon_image(size):
    """One image of an ICO file: header, colour rows bottom-up (BGRA), then the AND mask."""
    pixels = draw_chip(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_row_bytes)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + mask


def ico(sizes):
    images = [icon_image(size) for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(images)


def png(size):
    """A PNG of the chip: 8-bit RGBA, no interlace, no time or text chunks (the same bytes on
    every run)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    rows = bytearray()
    for row in draw_chip(size):
        rows.append(0)  # filter: none
        for pixel in row:
            rows += bytes(pixel)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def svg():
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SVG_SIZE}" height="{SVG_SIZE}" '
             f'viewBox="0 0 {SVG_SIZE} {SVG_SIZE}">']
    for x0, y0, x1, y1, (r, g, b, _) in chip_rectangles(SVG_SIZE):
        lines.append(f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" '
                     f'fill="#{r:02x}{g:02x}{b:02x}"/>')
    lines.append("</svg>")
    return ("\n".join(lines) + "\n").encode()


def main(arguments):
    if len(arguments) == 3 and arguments[0] == "--png":
        size = int(arguments[1])
        if size < 16 or size % 16 != 0:
            sys.exit("make-icon.py: the PNG's size must be a multiple of 16")
        contents, target = png(size), arguments[2]
    elif len(arguments) == 2 and arguments[0] == "--svg":
        contents, target = svg(), arguments[1]
    elif len(arguments) <= 1 and not (arguments and arguments[0].startswith("-")):
        contents, target = ico([32, 16]), arguments[0] if arguments else "app/dorvane.ico"
    else:
        sys.exit(__doc__)
    with open(target, "wb") as out:
        out.write(contents)


if __name__ == "__main__":
    main(sys.argv[1:])
