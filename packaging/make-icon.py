#!/usr/bin/env python3
"""Draws the application icon, app/dorvane.ico: an EEPROM chip (a dark package with four pins
on each side, the pin-1 notch and dot) at 32x32 and 16x16 pixels, 32-bit colour with alpha.

Run from the repository's root: python3 packaging/make-icon.py
"""
import struct
import sys

TRANSPARENT = (0, 0, 0, 0)
BODY = (0x2B, 0x30, 0x38, 0xFF)
BODY_EDGE = (0x4A, 0x52, 0x5E, 0xFF)
PIN = (0xC8, 0xCC, 0xD2, 0xFF)
PIN_SHADE = (0x8A, 0x90, 0x98, 0xFF)
NOTCH = (0x5C, 0x66, 0x74, 0xFF)
DOT = (0x3C, 0xC8, 0x6E, 0xFF)


def draw_chip(size):
    """Rows of RGBA pixels, top row first."""
    pixels = [[TRANSPARENT] * size for _ in range(size)]
    unit = size // 16  # 2 at 32 pixels, 1 at 16

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                pixels[y][x] = colour

    left, right = 4 * unit, 12 * unit
    top, bottom = 2 * unit, 14 * unit
    # Pins: four on each side, reaching out of the package.
    for pin in range(4):
        y = top + (2 + 3 * pin) * unit - unit // 2
        fill(left - 3 * unit, y, left, y + unit + (unit // 2), PIN)
        fill(right, y, right + 3 * unit, y + unit + (unit // 2), PIN)
        if unit > 1:
            fill(left - 3 * unit, y + unit, left, y + unit + 1, PIN_SHADE)
            fill(right, y + unit, right + 3 * unit, y + unit + 1, PIN_SHADE)
    fill(left, top, right, bottom, BODY_EDGE)
    fill(left + 1, top + 1, right - 1, bottom - 1, BODY)
    # The notch at the top edge and the pin-1 dot.
    centre = size // 2
    fill(centre - unit, top, centre + unit, top + unit, NOTCH)
    fill(left + unit + 1, top + unit + 1, left + 2 * unit + 1, top + 2 * unit + 1, DOT)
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


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "app/dorvane.ico"
    with open(target, "wb") as out:
        out.write(ico([32, 16]))
