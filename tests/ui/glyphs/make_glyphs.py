#!/usr/bin/env python3
"""Writes the solid-colour test glyphs of the user-interface tests (run once; the files are kept)."""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent


def png(path, size, rgba):
    raw = b"".join(b"\x00" + bytes(rgba) * size for _ in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
                     + chunk(b"IEND", b""))


def bmp(path, size, rgb, key_bottom_left=False):
    row_size = (size * 3 + 3) // 4 * 4
    rows = []
    for y in range(size):  # bottom row first
        row = bytearray()
        for x in range(size):
            r, g, b = (255, 0, 255) if key_bottom_left and x == 0 and y == 0 else rgb
            row += bytes((b, g, r))
        row += b"\x00" * (row_size - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    path.write_bytes(header + info + pixels)


# One colour per size, so a test can tell which resource a glyph came from.
COLOURS = {16: (255, 0, 0, 255), 24: (0, 255, 0, 255), 32: (0, 0, 255, 255), 48: (255, 255, 0, 255)}
for size, colour in COLOURS.items():
    png(HERE / f"pngTestFile_{size}.png", size, colour)
png(HERE / "pngTestFile_16_d.png", 16, (1, 2, 3, 255))
png(HERE / "pngTestSave_16.png", 16, (10, 20, 30, 255))
png(HERE / "pngTestSave_24.png", 24, (10, 20, 30, 255))
bmp(HERE / "Open.bmp", 24, (200, 100, 50), key_bottom_left=True)
bmp(HERE / "Open_d.bmp", 24, (7, 8, 9))
