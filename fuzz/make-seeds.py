#!/usr/bin/python3
"""Writes the binary seeds of the fuzz targets and the pictures of the fuzz skin: small pictures in
every format the program decodes (PNG, JPEG, BMP, ICO through gdk-pixbuf; animated GIF by hand),
skin packages (zip) made from the test skins, and the saved inputs of the crashes named in the
fuzz README. Run it with Debian's python3 (it needs python3-gi and gir1.2-gdkpixbuf-2.0) from the
repository root: fuzz/make-seeds.py. The files it writes are kept in the repository."""

import io
import os
import struct
import zipfile

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

ROOT = os.path.dirname(os.path.abspath(__file__))


def write(relative, data):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pixbuf(width, height, alpha=True):
    channels = 4 if alpha else 3
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes([(x * 255) // max(width - 1, 1), (y * 255) // max(height - 1, 1), 128])
            if alpha:
                pixels.append(255 if (x + y) % 3 else 128)
    return GdkPixbuf.Pixbuf.new_from_bytes(
        GLib_bytes(bytes(pixels)), GdkPixbuf.Colorspace.RGB, alpha, 8, width, height, width * channels)


def GLib_bytes(data):
    from gi.repository import GLib
    return GLib.Bytes.new(data)


def saved(pb, kind, **options):
    ok, data = pb.save_to_bufferv(kind, list(options.keys()), [str(v) for v in options.values()])
    assert ok
    return bytes(data)


def lzw(indices, min_code_size):
    """The GIF flavour of LZW: codes of growing width, least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    width = min_code_size + 1
    out = []
    bits = 0
    nbits = 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        current = (index,)
    if current:
        emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    data = bytes(out)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return bytes([min_code_size]) + blocks + b"\x00"


def gif(width, height, frames, screen=None, delay=10):
    """An animated GIF: a global palette of four colours, a loop extension, and one image per frame
    (each a list of palette indices) with a graphic control extension."""
    sw, sh = screen or (width, height)
    data = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0x81, 0, 0)
    data += bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for indices in frames:
        data += b"\x21\xf9\x04\x04" + struct.pack("<H", delay) + b"\x00\x00"
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        data += lzw(indices, 2)
    return data + b"\x3b"


def zipped(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            z.writestr(name, data)
    return buffer.getvalue()


def folder_files(folder):
    files = []
    for base, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                files.append((os.path.relpath(path, folder).replace(os.sep, "/"), f.read()))
    return sorted(files)


def main():
    small = pixbuf(6, 4)
    pictures = {
        "seed.png": saved(small, "png"),
        "seed.jpg": saved(pixbuf(8, 8, alpha=False), "jpeg", quality=80),
        "seed.bmp": saved(pixbuf(5, 3, alpha=False), "bmp"),
        "seed.ico": saved(pixbuf(16, 16), "ico"),
        "seed.gif": gif(4, 4, [[(x + y) % 4 for y in range(4) for x in range(4)],
                               [(x + y + 1) % 4 for y in range(4) for x in range(4)],
                               [3] * 16]),
    }
    for name, data in pictures.items():
        write("skin/image/" + name, data)
        write("corpus/image/" + name, data)
        write("corpus/gif_frames/" + name, data)
    # The animated image's own walk: the three-frame GIF whole and cut short in its last frame.
    write("corpus/animate_gif/seed.gif", pictures["seed.gif"])
    write("corpus/animate_gif/cut-short.gif", pictures["seed.gif"][:len(pictures["seed.gif"]) * 2 // 3])

    # A GIF of more one-pixel frames (image descriptors alone, 15 bytes each) than a picture may hold:
    # refused before any frame is decoded, and the animation's walk stops past the bound.
    dot = b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + lzw([1], 2)
    many = gif(4, 4, [])[:-1] + dot * 1100 + b"\x3b"
    for target in ("image", "gif_frames", "animate_gif"):
        write("corpus/%s/gif-of-1100-one-pixel-frames.gif" % target, many)
    # A GIF cut three bytes into the graphic control extension of its second frame.
    seed = pictures["seed.gif"]
    write("corpus/animate_gif/graphic-control-cut-short.gif", seed[:seed.index(b"\x21\xf9", 45) + 3])

    repository = os.path.dirname(ROOT)
    for name in ("skin_package", "skin_folder"):
        files = folder_files(os.path.join(repository, "tests/fixtures/dui", name))
        write("corpus/skin_package/%s.ui" % name, zipped(files))
    write("corpus/skin_package/fuzz_skin.ui", zipped(folder_files(os.path.join(ROOT, "skin"))))

    # Saved inputs of the crashes found before the mends (see README.md).
    # An animated GIF whose frames lie far outside its small logical screen: the decoder grows the
    # canvas to hold them, to 16384 by 16384 pixels for each of its frames.
    huge = gif(1, 1, [[1], [2]], screen=(1, 1))
    huge = huge.replace(struct.pack("<HHHHB", 0, 0, 1, 1, 0), struct.pack("<HHHHB", 16383, 16383, 1, 1, 0))
    write("crashes/image/huge-gif-canvas.gif", huge)

    # A rich edit's file of one letter under 32,000 combining accents: one grapheme cluster, shaped as one
    # item in time growing with the square of its accents.
    write("crashes/rich_edit_file/letter-under-32000-accents.txt", ("a" + "\u0301" * 32000).encode("utf-8"))

    # A skin package whose one entry name fills its whole field with no end: 2000 letters.
    long_name = "x" * 2000 + ".xml"
    write("crashes/skin_package/unterminated-entry-name.ui", zipped([(long_name, b"<div/>"), ("xml/resource.xml", b"<root/>")]))


if __name__ == "__main__":
    main()
