#!/usr/bin/env python3
"""Converts the program's SVG pictures into the Windows resource files the build embeds:

  bitmaps  <id>.bmp   32-bit BGRA, straight alpha (the window puts them on the button face
                      colour of the running system when it loads them)
  icons    <id>.ico   16, 24, 32 and 48 pixel images, 32-bit with alpha and a mask
  clips    <id>.avi   RIFF AVI, uncompressed 8-bit with a palette: the only form besides
                      RLE8 that the animation control plays

Rendering is rsvg-convert's; ImageMagick gives the raw pixels and the 256-colour palette of
the clips. Everything else (the file formats) is written here.

    convert_art.py ART_FOLDER OUT_FOLDER
"""

import glob
import os
import struct
import subprocess
import sys
import tempfile

BITMAPS = (142, 143, 164, 165, 210, 215, 216, 218)
ICONS = (128, 173, 185, 190, 191)
ICON_SIZES = (16, 24, 32, 48)
CLIPS = (166, 204)
CLIP_MICROSECONDS_PER_FRAME = 70000
# The dialog face colour of current Windows versions: the clip frames are laid on it, and
# the animation control shows the window's own background where a frame has this colour.
FACE = (0xF0, 0xF0, 0xF0)


def run(args, **kwargs):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, **kwargs).stdout


def render_png(svg, png, size=None):
    args = ["rsvg-convert", "-o", png]
    if size:
        args += ["-w", str(size[0]), "-h", str(size[1])]
    run(args + [svg])


def rgba_pixels(png):
    """(width, height, RGBA bytes, top row first)."""
    width, height = (int(v) for v in run(["identify", "-format", "%w %h", png]).split())
    data = run(["convert", png, "-depth", "8", "rgba:-"])
    if len(data) != width * height * 4:
        sys.exit("convert_art: %s: expected %d bytes of pixels" % (png, width * height * 4))
    return width, height, data


def bgra_bottom_up(width, height, rgba):
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray(rgba[y * width * 4:(y + 1) * width * 4])
        row[0::4], row[2::4] = row[2::4], row[0::4]
        rows.append(bytes(row))
    return b"".join(rows)


def info_header(width, height, bits, image_size, colours=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835,
                       colours, 0)


def write_bitmap(path, width, height, rgba):
    pixels = bgra_bottom_up(width, height, rgba)
    header = info_header(width, height, 32, len(pixels))
    offset = 14 + len(header)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        f.write(header + pixels)


def icon_image(width, height, rgba):
    """One ICO image: the header (twice the height: colour and mask), pixels, AND mask."""
    pixels = bgra_bottom_up(width, height, rgba)
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(mask_stride)
        for x in range(width):
            if rgba[(y * width + x) * 4 + 3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return info_header(width, height * 2, 32, len(pixels) + len(mask)) + pixels + bytes(mask)


def write_icon(path, images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for width, height, blob in images:
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(blob),
                               offset + len(blobs))
        blobs += blob
    with open(path, "wb") as f:
        f.write(header + entries + blobs)


def read_palette_bmp(path):
    """(width, height, palette as 256 BGRX entries, indices top row first) of an 8-bit BMP."""
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    size, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    colours = struct.unpack_from("<I", data, 46)[0] or 256
    if bits != 8 or compression != 0:
        sys.exit("convert_art: %s: ImageMagick did not give an uncompressed 8-bit picture" % path)
    palette = bytearray(data[14 + size:14 + size + 4 * colours])
    palette += bytes(4 * (256 - colours))
    stride = (width + 3) & ~3
    bottom_up = height > 0
    height = abs(height)
    rows = [data[offset + y * stride:offset + y * stride + width] for y in range(height)]
    if bottom_up:
        rows.reverse()
    return width, height, bytes(palette), rows


def chunk(tag, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return tag + struct.pack("<I", len(payload)) + payload + pad


def riff_list(kind, payload):
    return chunk(b"LIST", kind + payload)


def write_avi(path, width, height, palette, frames):
    """frames: lists of rows (top first) of palette indices."""
    stride = (width + 3) & ~3
    frame_bytes = stride * height
    avih = struct.pack("<IIIIIIIIII4I", CLIP_MICROSECONDS_PER_FRAME, 0, 0, 0x10, len(frames), 0,
                       1, frame_bytes, width, height, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0,
                       CLIP_MICROSECONDS_PER_FRAME // 1000, 1000, 0, len(frames), frame_bytes,
                       0xFFFFFFFF, 0, 0, 0, width, height)
    strf = info_header(width, height, 8, frame_bytes, 256) + palette
    hdrl = riff_list(b"hdrl", chunk(b"avih", avih) +
                     riff_list(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    movi_payload, index = b"", b""
    for rows in frames:
        pixels = b"".join(row + bytes(stride - width) for row in reversed(rows))
        index += struct.pack("<4sIII", b"00db", 0x10, 4 + len(movi_payload), frame_bytes)
        movi_payload += chunk(b"00db", pixels)
    body = b"AVI " + hdrl + riff_list(b"movi", movi_payload) + chunk(b"idx1", index)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def svg_of(art, image):
    found = glob.glob(os.path.join(art, "svg", "%d_*.svg" % image))
    if len(found) != 1:
        sys.exit("convert_art: no single picture %d in %s/svg" % (image, art))
    return found[0]


def convert_clip(art, out, clip, tmp):
    frames_svg = sorted(glob.glob(os.path.join(art, "clips", str(clip), "frame_*.svg")))
    if not frames_svg:
        sys.exit("convert_art: clip %d has no frames" % clip)
    pngs = []
    for i, svg in enumerate(frames_svg):
        png = os.path.join(tmp, "clip%d_%02d.png" % (clip, i))
        render_png(svg, png)
        pngs.append(png)
    # One palette for all frames: quantise the frames stacked into one picture.
    stacked = os.path.join(tmp, "clip%d.bmp" % clip)
    face = "#%02x%02x%02x" % FACE
    run(["convert"] + pngs + ["-background", face, "-append", "-alpha", "remove", "-dither",
                              "None", "-colors", "256", "-type", "Palette", "-compress", "none",
                              "BMP3:" + stacked])
    width, height, palette, rows = read_palette_bmp(stacked)
    frame_height = height // len(pngs)
    frames = [rows[i * frame_height:(i + 1) * frame_height] for i in range(len(pngs))]
    write_avi(os.path.join(out, "%d.avi" % clip), width, frame_height, palette, frames)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    art, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for image in BITMAPS:
            png = os.path.join(tmp, "%d.png" % image)
            render_png(svg_of(art, image), png)
            write_bitmap(os.path.join(out, "%d.bmp" % image), *rgba_pixels(png))
        for image in ICONS:
            images = []
            for size in ICON_SIZES:
                png = os.path.join(tmp, "%d_%d.png" % (image, size))
                render_png(svg_of(art, image), png, (size, size))
                images.append((size, size, icon_image(*rgba_pixels(png))))
            write_icon(os.path.join(out, "%d.ico" % image), images)
        for clip in CLIPS:
            convert_clip(art, out, clip, tmp)


if __name__ == "__main__":
    main()
