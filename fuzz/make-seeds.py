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
import zlib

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


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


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

    # Slow inputs, each kept as the fuzzing found it (see README.md).
    # A PNG of one pixel with 100 compressed texts that inflate to 7.9 MB each (the decoder's bound of
    # a chunk is 8 MB): the decoder inflated every one of them.
    text = b"Comment\0\0" + zlib.compress(b"\0" * 7_900_000, 9)
    write("slow/image/png-of-100-texts-of-8-mb.png",
          b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
          + png_chunk(b"zTXt", text) * 100 + png_chunk(b"IDAT", zlib.compress(b"\0\xff\0\0"))
          + png_chunk(b"IEND", b""))
    # A grey progressive JPEG of 2048 by 2048 pixels of 2,000 scans without data, ten bytes each: the
    # decoder went over the whole picture for each scan.
    jpeg = (b"\xff\xd8" + b"\xff\xdb" + struct.pack(">H", 67) + b"\0" + b"\1" * 64
            + b"\xff\xc2" + struct.pack(">HBHHB", 11, 8, 2048, 2048, 1) + b"\x01\x11\x00"
            + b"\xff\xc4" + struct.pack(">H", 20) + b"\0\1" + b"\0" * 15 + b"\0"
            + (b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\1\0" + b"\0\0\0") * 2000 + b"\xff\xd9")
    write("slow/image/jpeg-of-2000-empty-scans.jpg", jpeg)
    # An icon whose directory lists 65,535 images, the larger ones first, all naming one image of one
    # pixel: the decoder sorted the directory entry by entry, then refused the icon.
    dib = struct.pack("<IiiHHIIiiII", 40, 1, 2, 1, 32, 0, 0, 0, 0, 0, 0) + b"\xff\0\0\xff" + b"\0" * 4
    entries = b"".join(struct.pack("<BBBBHHII", 200 - i * 190 // 65535, 200 - i * 190 // 65535, 0, 0, 1, 32,
                                   len(dib), 6 + 16 * 65535) for i in range(65535))
    write("slow/image/icon-of-65535-images.ico", struct.pack("<HHH", 0, 1, 65535) + entries + dib)
    # A Thai and a Lao letter under 32,000 vowels above (marks of combining class 0), in UTF-16: the
    # layout shaped each as one item, in time growing with the square of its marks.
    for name, letter, vowel in (("thai", "\u0e01", "\u0e31"), ("lao", "\u0e81", "\u0eb1")):
        write("slow/rich_edit_file/%s-letter-under-32000-vowels.txt" % name,
              (letter + vowel * 32000).encode("utf-16"))
    # The Lao letter as a text control's title.
    write("slow/dialog_xml/text-title-lao-letter-under-32000-vowels.xml",
          ('<dlg width="300" height="100"><body><text pos="0,0,300,100" title="\u0e81%s"/></body></dlg>'
           % ("\u0eb1" * 32000)).encode("utf-8"))
    # A dialog of 4,000 hidden panels that all name one panel file: its root has a title of 200 KB
    # (each panel kept a copy: 1.6 GB), or the file holds a comment of 4 MB (parsed again for each panel).
    panels = '<dlg width="200" height="100"><body>' + '<div show="0" xml="panel_a"/>' * 4000 + "</body></dlg>"
    write("slow/dialog_xml/hidden-panels-of-one-200-kb-title.xml",
          (panels + "@@@@" + '<div title="' + "x" * 200_000 + '"/>').encode("utf-8"))
    write("slow/dialog_xml/hidden-panels-of-one-file-with-a-4-mb-comment.xml",
          (panels + "@@@@" + "<!--" + "x" * 4_000_000 + "--><div/>").encode("utf-8"))

    # A skin package whose one entry name fills its whole field with no end: 2000 letters.
    long_name = "x" * 2000 + ".xml"
    write("crashes/skin_package/unterminated-entry-name.ui", zipped([(long_name, b"<div/>"), ("xml/resource.xml", b"<root/>")]))


if __name__ == "__main__":
    main()
