#!/usr/bin/env python3
"""Runs draw.js through the page host and reads its pictures back with
ImageMagick: the PNG saved through the dialog and the finished JPEG are
the snapped pane, show the screen as it was wherever nothing was drawn,
and every shape lies where it was drawn, in its colour and width.

    check.py QVHOST PLUGIN PAGE
"""

import json
import os
import subprocess
import sys
import tempfile


def read_rgb(path):
    size = subprocess.run(["identify", "-format", "%w %h %m", path], capture_output=True, text=True, check=True)
    width, height, kind = size.stdout.split()
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return Picture(int(width), int(height), kind, raw)


class Picture:
    def __init__(self, width, height, kind, raw):
        self.width, self.height, self.kind, self.raw = width, height, kind, raw
        if len(raw) != width * height * 3:
            raise AssertionError(f"{kind}: {len(raw)} bytes for {width}x{height}")

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.raw[i : i + 3])

    def crop(self, left, top, width, height):
        rows = [self.raw[((top + y) * self.width + left) * 3 : ((top + y) * self.width + left + width) * 3]
                for y in range(height)]
        return Picture(width, height, self.kind, b"".join(rows))


def colour(text):
    return tuple(int(text[i : i + 2], 16) for i in (1, 3, 5))


def run_length(picture, x, y, dx, dy, rgb):
    """How many pixels of the colour run from (x, y) in the direction."""
    n = 0
    while 0 <= x < picture.width and 0 <= y < picture.height and picture.at(x, y) == rgb:
        n, x, y = n + 1, x + dx, y + dy
    return n


def box_of(shape, margin):
    (x1, y1), (x2, y2) = shape["from"], shape["to"]
    return min(x1, x2) - margin, min(y1, y2) - margin, max(x1, x2) + margin, max(y1, y2) + margin


def inside(box, x, y):
    return box[0] <= x < box[2] and box[1] <= y < box[3]


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, ok, what):
        if not ok:
            self.failures.append(what)


def check_cross_sections(png, shapes, checks):
    """A cut through each outline crosses exactly its width in its colour."""
    by_name = {s["name"]: s for s in shapes}
    cuts = [  # shape, start, direction
        ("rect", (40, 150), (1, 0)),     # left edge, inward
        ("rect", (199, 150), (-1, 0)),   # right edge, inward
        ("rect", (120, 100), (0, 1)),    # top edge, downward
        ("rounded", (480, 150), (1, 0)),
        ("ellipse", (40, 320), (1, 0)),  # the leftmost point, inward
    ]
    for name, (x, y), (dx, dy) in cuts:
        shape = by_name[name]
        found = run_length(png, x, y, dx, dy, colour(shape["colour"]))
        checks.expect(found == shape["width"], f"{name} at {x},{y}: {found} pixels of {shape['colour']}, "
                                               f"width {shape['width']}")
        before = (x - dx, y - dy)
        checks.expect(png.at(*before) != colour(shape["colour"]), f"{name} starts before {x},{y}")
    # The line is centred on its path: a vertical cut through it.
    line = by_name["line"]
    top = next((y for y in range(140, 160) if png.at(340, y) == colour(line["colour"])), None)
    checks.expect(top is not None and run_length(png, 340, top, 0, 1, colour(line["colour"])) == line["width"],
                  f"line across 340: from {top}")
    checks.expect(top is not None and top <= 150 < top + line["width"], f"line around row 150: from {top}")


def check_strokes(png, shapes, checks):
    """The scribble follows the hand; the text is in its box, large and bold."""
    by_name = {s["name"]: s for s in shapes}
    scribble = by_name["scribble"]
    (x1, y1), (x2, y2) = scribble["from"], scribble["to"]
    rgb = colour(scribble["colour"])
    for x in range(x1 + 10, x2 - 10, 10):
        y = y1 + (y2 - y1) * (x - x1) // (x2 - x1)
        checks.expect(any(png.at(x, y + d) == rgb for d in range(-2, 3)), f"scribble near {x},{y}")
    text = by_name["text"]
    rgb = colour(text["colour"])
    rows = [y for y in range(png.height) for x in range(png.width) if png.at(x, y) == rgb]
    checks.expect(len(rows) > 300, f"text: {len(rows)} pixels of {text['colour']}")
    if rows:
        checks.expect(max(rows) - min(rows) + 1 >= 14, f"text {max(rows) - min(rows) + 1} pixels high, not 20 points")


def check_colours_in_place(png, shapes, checks):
    """Each colour only within its own shape's box."""
    for shape in shapes:
        rgb = colour(shape["colour"])
        box = box_of(shape, shape.get("width", 1))
        stray = [(x, y) for y in range(png.height) for x in range(png.width)
                 if png.at(x, y) == rgb and not inside(box, x, y)]
        # Black is also the pane's text: only the drawn ellipse's box counts.
        if shape["colour"] == "#000000":
            stray = [(x, y) for (x, y) in stray if y >= 80]
        checks.expect(not stray, f"{shape['name']}: {len(stray)} pixels outside its box, e.g. {stray[:3]}")


def check_untouched(png, screen, pane, shapes, checks):
    """Away from the drawing the picture is the screen under the pane."""
    region = screen.crop(pane["left"], pane["top"], png.width, png.height)
    boxes = [box_of(s, s.get("width", 1) + 1) for s in shapes]
    differing = [(x, y) for y in range(png.height) for x in range(png.width)
                 if not any(inside(b, x, y) for b in boxes) and png.at(x, y) != region.at(x, y)]
    checks.expect(not differing, f"{len(differing)} pixels differ from the screen, e.g. {differing[:3]}")


def check_jpeg(jpeg, png, checks):
    """The finished JPEG is the same picture, within JPEG's loss."""
    checks.expect((jpeg.kind, jpeg.width, jpeg.height) == ("JPEG", png.width, png.height),
                  f"JPEG {jpeg.kind} {jpeg.width}x{jpeg.height}")
    if (jpeg.width, jpeg.height) != (png.width, png.height):
        return
    total = sum(abs(a - b) for a, b in zip(jpeg.raw, png.raw))
    mean = total / len(png.raw)
    checks.expect(mean < 4, f"JPEG differs from the PNG by {mean:.2f} on average")
    # Inside the rectangle's thick green edge.
    r, g, b = jpeg.at(44, 150)
    checks.expect(g > 200 and r < 60 and b < 60, f"JPEG green edge is {(r, g, b)}")


def main():
    qvhost, plugin, page = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, TMPDIR=folder)
        timeout = os.environ.get("QV_PAGE_TIMEOUT", "300")
        run = subprocess.run([qvhost, "--plugin", plugin, "--timeout", timeout, page, folder],
                             capture_output=True, text=True, env=env)
        if run.returncode != 0:
            sys.exit(f"the page failed ({run.returncode}):\n{run.stdout}{run.stderr}")
        report = json.loads(run.stdout.strip().splitlines()[-1])
        pane, shapes = report["pane"], report["shapes"]
        png, jpeg, screen = read_rgb(report["png"]), read_rgb(report["jpeg"]), read_rgb(report["screen"])
        checks = Checks()
        checks.expect((png.kind, png.width, png.height) ==
                      ("PNG", pane["right"] - pane["left"], pane["bottom"] - pane["top"]),
                      f"PNG {png.kind} {png.width}x{png.height}, the pane {pane}")
        if not checks.failures:
            check_untouched(png, screen, pane, shapes, checks)
            check_cross_sections(png, shapes, checks)
            check_strokes(png, shapes, checks)
            check_colours_in_place(png, shapes, checks)
            check_jpeg(jpeg, png, checks)
    if checks.failures:
        sys.exit("\n".join(checks.failures))
    print("drawn, saved and read back")


if __name__ == "__main__":
    main()
