#!/usr/bin/env python3
"""check_icons.py ICON-THEME-DIR APP-ID ICO-FILE: checks the menu icons installed under
ICON-THEME-DIR (share/icons/hicolor): one PNG at each size, each decoding to an image of that
size which is the window icon's 16 by 16 or 32 by 32 image with every pixel repeated, the same
pixels and transparency, nothing smoothed. Images are decoded with ImageMagick, which also reads
the ICO file independently of the program's own decoder. Exits with 1 and the faults found."""

import os
import subprocess
import sys

# Installed size: the image of the icon file it is made from.
SOURCES = {16: 16, 32: 32, 48: 16, 64: 32, 128: 32, 256: 32}


def rgba(image):
    """The pixels of an image file as RGBA byte quadruples, and its width and height."""
    size = subprocess.run(["identify", "-format", "%w %h", image], capture_output=True,
                          check=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    data = subprocess.run(["convert", image, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout
    if len(data) != 4 * width * height:
        raise ValueError(f"{image} decodes to {len(data)} bytes, not {width} by {height} pixels")
    return [data[i : i + 4] for i in range(0, len(data), 4)], width, height


def ico_images(path):
    """The icon file's images by side."""
    images = {}
    count = int.from_bytes(open(path, "rb").read()[4:6], "little")
    for index in range(count):
        pixels, width, height = rgba(f"ico:{path}[{index}]")
        if width == height:
            images[width] = pixels
    return images


def faults(theme, app_id, ico):
    found = []
    sources = ico_images(ico)
    for size, source in SOURCES.items():
        path = os.path.join(theme, f"{size}x{size}", "apps", f"{app_id}.png")
        if not os.path.isfile(path):
            found.append(f"{size}: no {path}")
            continue
        try:
            pixels, width, height = rgba(f"png:{path}")
        except (subprocess.CalledProcessError, ValueError) as error:
            found.append(f"{size}: {path} does not decode: {error}")
            continue
        if (width, height) != (size, size):
            found.append(f"{size}: {path} is {width} by {height}")
            continue
        if source not in sources:
            found.append(f"{size}: {ico} has no {source} by {source} image")
            continue
        scale = size // source
        wrong = [(x, y) for y in range(size) for x in range(size)
                 if pixels[y * size + x] != sources[source][y // scale * source + x // scale]]
        if wrong:
            found.append(f"{size}: {len(wrong)} pixels are not the {source} by {source} image's "
                         f"pixels repeated {scale} times, the first at {wrong[0]}")
        if not any(p[3] == 255 for p in pixels) or len(set(pixels)) < 3:
            found.append(f"{size}: {path} is transparent or flat")
    return found


def main():
    if len(sys.argv) != 4:
        sys.exit(f"usage: {sys.argv[0]} ICON-THEME-DIR APP-ID ICO-FILE")
    found = faults(*sys.argv[1:])
    for fault in found:
        print(f"check_icons: {fault}", file=sys.stderr)
    if found:
        sys.exit(1)
    print(f"icons {', '.join(str(s) for s in SOURCES)}: each its source image scaled up whole")


if __name__ == "__main__":
    main()
