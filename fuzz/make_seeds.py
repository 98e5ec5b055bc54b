#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small pictures and sounds in
every layout the loaders take, so that fuzzing starts from files that load.

Usage: make_seeds.py OUT_DIR   (writes OUT_DIR/image/*.bmp, OUT_DIR/sound/*.wav)
"""
import math
import os
import struct
import sys


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i32(v):
    return struct.pack("<i", v)


# --- Pictures --------------------------------------------------------------

def colour(x, y):
    """A few colours and pure black, so the colour key has work to do."""
    return [0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x010000][(x + 2 * y) % 6]


def row_bytes(width, bits):
    return ((width * bits + 31) // 32) * 4


def pixel_rows(width, height, bits, top_down=False, index=None):
    """Pixel data, rows padded to 4 bytes; bottom-up unless top_down."""
    out = bytearray()
    ys = range(height) if top_down else range(height - 1, -1, -1)
    for y in ys:
        row = bytearray()
        if bits in (1, 4, 8):
            acc, filled = 0, 0
            for x in range(width):
                acc = (acc << bits) | (index(x, y) & ((1 << bits) - 1))
                filled += bits
                if filled == 8:
                    row.append(acc)
                    acc, filled = 0, 0
            if filled:
                row.append(acc << (8 - filled))
        else:
            for x in range(width):
                c = colour(x, y)
                r, g, b = (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF
                if bits == 24:
                    row += bytes((b, g, r))
                elif bits == 32:
                    row += bytes((b, g, r, 0))
                elif bits == 16:  # 5-6-5 under bit fields, 5-5-5 otherwise
                    row += u16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
        row += bytes(row_bytes(width, bits) - len(row))
        out += row
    return bytes(out)


def bmp(width, height, bits, pixels, palette=(), compression=0, header=40, masks=None,
        stored_height=None):
    """A BMP file: file header, info header of `header` bytes, masks, palette, pixels."""
    palette_bytes = b"".join(u32(c) for c in palette)
    mask_bytes = b"".join(u32(m) for m in masks) if masks and header == 40 else b""
    if header == 12:
        info = u32(12) + u16(width) + u16(height) + u16(1) + u16(bits)
        palette_bytes = b"".join(bytes((c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF))
                                 for c in palette)
    else:
        info = (u32(header) + i32(width) + i32(height if stored_height is None else stored_height)
                + u16(1) + u16(bits) + u32(compression) + u32(len(pixels)) + u32(2835)
                + u32(2835) + u32(len(palette)) + u32(0))
        if header > 40:
            extra = b"".join(u32(m) for m in (masks or (0, 0, 0, 0)))
            extra += u32(0x73524742)  # 'sRGB'
            info += (extra + bytes(header - 40 - len(extra)))[: header - 40]
    offset = 14 + len(info) + len(mask_bytes) + len(palette_bytes)
    head = b"BM" + u32(offset + len(pixels)) + u32(0) + u32(offset)
    return head + info + mask_bytes + palette_bytes + pixels


def rle8(width, height):
    """RLE8 data: runs and literal groups per row, an end-of-line each, end of picture."""
    out = bytearray()
    for y in range(height - 1, -1, -1):
        x = 0
        while x < width:
            if (x + y) % 3 == 0 and width - x >= 4:
                out += bytes((0, 3, (x + y) % 4, (x + 1) % 4, (y + 2) % 4, 0))  # 3 literal, padded
                x += 3
            else:
                n = min(width - x, 2)
                out += bytes((n, (x * 7 + y) % 4))
                x += n
        out += bytes((0, 0))
    out += bytes((0, 1))
    return bytes(out)


def rle4(width, height):
    out = bytearray()
    for y in range(height - 1, -1, -1):
        x = 0
        while x < width:
            n = min(width - x, 5)
            out += bytes((n, ((y % 4) << 4) | ((y + 1) % 4)))
            x += n
        out += bytes((0, 0))
    out += bytes((0, 2, 1, 1))  # a delta move, then the end
    out += bytes((0, 1))
    return bytes(out)


def pictures():
    grey = [0x000000, 0xFF0000, 0x00FF00, 0x0000FF]
    idx = lambda x, y: (x + y) % 4
    files = {}
    files["rgb24_24x24.bmp"] = bmp(24, 24, 24, pixel_rows(24, 24, 24))
    files["rgb24_120x24_sheet.bmp"] = bmp(120, 24, 24, pixel_rows(120, 24, 24))
    files["rgb24_1x1.bmp"] = bmp(1, 1, 24, pixel_rows(1, 1, 24))
    files["rgb24_7x5_odd.bmp"] = bmp(7, 5, 24, pixel_rows(7, 5, 24))
    files["rgb24_topdown.bmp"] = bmp(9, 6, 24, pixel_rows(9, 6, 24, top_down=True),
                                     stored_height=-6)
    files["rgb32_16x8.bmp"] = bmp(16, 8, 32, pixel_rows(16, 8, 32))
    files["pal8_20x18.bmp"] = bmp(20, 18, 8, pixel_rows(20, 18, 8, index=idx), grey)
    files["pal4_13x7.bmp"] = bmp(13, 7, 4, pixel_rows(13, 7, 4, index=idx), grey)
    files["pal1_17x3.bmp"] = bmp(17, 3, 1, pixel_rows(17, 3, 1, index=lambda x, y: (x ^ y) & 1),
                                 [0x000000, 0xFFFFFF])
    files["rgb16_555_10x4.bmp"] = bmp(10, 4, 16, pixel_rows(10, 4, 16))
    files["bitfields565_10x4.bmp"] = bmp(10, 4, 16, pixel_rows(10, 4, 16), compression=3,
                                         masks=(0xF800, 0x07E0, 0x001F))
    files["bitfields32_v4_6x6.bmp"] = bmp(6, 6, 32, pixel_rows(6, 6, 32), compression=3,
                                          header=108,
                                          masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000))
    files["rgb24_v5_5x5.bmp"] = bmp(5, 5, 24, pixel_rows(5, 5, 24), header=124)
    files["os2_core_8x8.bmp"] = bmp(8, 8, 8, pixel_rows(8, 8, 8, index=idx), grey, header=12)
    files["rle8_12x9.bmp"] = bmp(12, 9, 8, rle8(12, 9), grey, compression=1)
    files["rle4_11x6.bmp"] = bmp(11, 6, 4, rle4(11, 6), grey, compression=2)
    return files


# --- Sounds ----------------------------------------------------------------

def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + u32(len(body)) + body + pad


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + u32(len(body)) + body


def fmt(tag, channels, rate, bits, block, extra=None):
    body = u16(tag) + u16(channels) + u32(rate) + u32(rate * block) + u16(block) + u16(bits)
    if extra is not None:
        body += u16(len(extra)) + extra
    return chunk(b"fmt ", body)


def wave(frames, channels, rate):
    return [[math.sin(2 * math.pi * 440 * (i + 7 * c) / rate) * 0.6 for c in range(channels)]
            for i in range(frames)]


def pcm(frames, channels, rate, bits):
    out = bytearray()
    for frame in wave(frames, channels, rate):
        for s in frame:
            if bits == 8:
                out.append(int(128 + s * 127) & 0xFF)
            elif bits == 16:
                out += struct.pack("<h", int(s * 32767))
            elif bits == 24:
                out += struct.pack("<i", int(s * 8388607))[:3]
            elif bits == 32:
                out += struct.pack("<i", int(s * 2147483647))
    return bytes(out)


def ima_adpcm(channels, rate, blocks, block_align):
    samples_per_block = (block_align - 4 * channels) * 8 // (4 * channels) + 1
    data = bytearray()
    for b in range(blocks):
        for c in range(channels):
            data += struct.pack("<hBB", 1000 * c - 500 * b, 20 + c, 0)
        nibble_bytes = block_align - 4 * channels
        data += bytes(((i * 37 + b) & 0x77) | 0x08 for i in range(nibble_bytes))
    extra = u16(samples_per_block)
    return riff(fmt(0x11, channels, rate, 4, block_align, extra),
                chunk(b"fact", u32(samples_per_block * blocks)), chunk(b"data", bytes(data)))


MS_COEFS = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]


def ms_adpcm(channels, rate, blocks, block_align):
    samples_per_block = (block_align - 7 * channels) * 2 // channels + 2
    extra = u16(samples_per_block) + u16(len(MS_COEFS))
    extra += b"".join(struct.pack("<hh", a, b) for a, b in MS_COEFS)
    data = bytearray()
    for b in range(blocks):
        data += bytes((c + b) % 7 for c in range(channels))  # predictors
        data += b"".join(struct.pack("<h", 16 + 8 * c) for c in range(channels))  # deltas
        data += b"".join(struct.pack("<h", 300 * c) for c in range(channels))    # sample 1
        data += b"".join(struct.pack("<h", -200 * c) for c in range(channels))   # sample 2
        data += bytes((i * 29 + b) & 0xFF for i in range(block_align - 7 * channels))
    return riff(fmt(2, channels, rate, 4, block_align, extra),
                chunk(b"fact", u32(samples_per_block * blocks)), chunk(b"data", bytes(data)))


def sounds():
    files = {}
    for bits in (8, 16, 24, 32):
        for channels in (1, 2):
            block = channels * bits // 8
            files[f"pcm{bits}_{channels}ch_22050.wav"] = riff(
                fmt(1, channels, 22050, bits, block), chunk(b"data", pcm(200, channels, 22050, bits)))
    files["pcm16_1ch_44100.wav"] = riff(fmt(1, 1, 44100, 16, 2),
                                        chunk(b"data", pcm(300, 1, 44100, 16)))
    files["pcm16_2ch_48000.wav"] = riff(fmt(1, 2, 48000, 16, 4),
                                        chunk(b"data", pcm(300, 2, 48000, 16)))
    files["pcm8_1ch_8000.wav"] = riff(fmt(1, 1, 8000, 8, 1), chunk(b"data", pcm(400, 1, 8000, 8)))
    files["pcm16_6ch_32000.wav"] = riff(fmt(1, 6, 32000, 16, 12),
                                        chunk(b"data", pcm(50, 6, 32000, 16)))
    floats = b"".join(struct.pack("<f", f[0]) for f in wave(200, 1, 22050))
    files["float32_1ch_22050.wav"] = riff(fmt(3, 1, 22050, 32, 4, b""), chunk(b"fact", u32(200)),
                                          chunk(b"data", floats))
    files["alaw_1ch_8000.wav"] = riff(fmt(6, 1, 8000, 8, 1, b""), chunk(b"fact", u32(300)),
                                      chunk(b"data", bytes((i * 13) & 0xFF for i in range(300))))
    files["mulaw_2ch_8000.wav"] = riff(fmt(7, 2, 8000, 8, 2, b""), chunk(b"fact", u32(150)),
                                       chunk(b"data", bytes((i * 11) & 0xFF for i in range(300))))
    guid_pcm = u32(1) + bytes.fromhex("000010008000 00aa00389b71".replace(" ", ""))
    files["extensible_pcm16_2ch.wav"] = riff(
        fmt(0xFFFE, 2, 22050, 16, 4, u16(16) + u32(3) + guid_pcm),
        chunk(b"data", pcm(150, 2, 22050, 16)))
    files["ima_adpcm_1ch.wav"] = ima_adpcm(1, 22050, 3, 256)
    files["ima_adpcm_2ch.wav"] = ima_adpcm(2, 22050, 2, 512)
    files["ms_adpcm_1ch.wav"] = ms_adpcm(1, 22050, 3, 256)
    files["ms_adpcm_2ch.wav"] = ms_adpcm(2, 22050, 2, 512)
    # Chunks the loader passes over: a LIST before the format, an odd-sized
    # chunk with its pad byte, and trailing chunks after the samples.
    files["pcm16_with_list.wav"] = riff(chunk(b"LIST", b"INFOISFT" + u32(5) + b"fuzz\0"),
                                        fmt(1, 1, 22050, 16, 2), chunk(b"odd ", b"abc"),
                                        chunk(b"data", pcm(100, 1, 22050, 16)),
                                        chunk(b"cue ", u32(0)))
    files["pcm8_odd_data.wav"] = riff(fmt(1, 1, 11025, 8, 1), chunk(b"data", pcm(101, 1, 11025, 8)),
                                      chunk(b"smpl", bytes(36)))
    return files


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for folder, files in (("image", pictures()), ("sound", sounds())):
        path = os.path.join(sys.argv[1], folder)
        os.makedirs(path, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(path, name), "wb") as out:
                out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
