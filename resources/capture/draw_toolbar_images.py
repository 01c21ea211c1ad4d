#!/usr/bin/env python3
"""Draws the editor toolbar's button images and writes them as XPM strips.

Each strip holds one 16 by 15 image per button of its toolbar row, in
button order (separators have none):
  toolbar_214.xpm: select, line, box, rounded box, ellipse, curve, text,
                   line width, colour, undo, image format, save as, copy,
                   cancel, finish
  toolbar_226.xpm: font, font size, bold, italic, underline, size label
Transparent pixels are "None".  Run it from anywhere; it writes beside
itself:  python3 resources/capture/draw_toolbar_images.py
"""

import math
import os

W, H = 16, 15

PALETTE = {
    ' ': 'None',
    'k': '#000000',  # ink
    'g': '#808080',  # grey
    'l': '#C0C0C0',  # light grey
    'w': '#FFFFFF',
    'r': '#D02020',  # red
    'G': '#209020',  # green
    'b': '#2050D0',  # blue
    'y': '#F0C020',  # yellow
    'n': '#804000',  # brown
}


class Image:
    def __init__(self):
        self.px = [[' '] * W for _ in range(H)]

    def set(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def rect(self, l, t, r, b, c, fill=None):
        for y in range(t, b + 1):
            for x in range(l, r + 1):
                edge = x in (l, r) or y in (t, b)
                if edge:
                    self.set(x, y, c)
                elif fill:
                    self.set(x, y, fill)

    def ellipse(self, l, t, r, b, c):
        cx, cy = (l + r) / 2, (t + b) / 2
        rx, ry = (r - l) / 2, (b - t) / 2
        for step in range(360):
            a = math.radians(step)
            self.set(round(cx + rx * math.cos(a)), round(cy + ry * math.sin(a)), c)

    def text(self, rows, x0, y0, c):
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch == '#':
                    self.set(x0 + dx, y0 + dy, c)


def select_tool():
    im = Image()
    arrow = [
        '#',
        '##',
        '#w#',
        '#ww#',
        '#www#',
        '#wwww#',
        '#wwwww#',
        '#wwwwww#',
        '#wwww###',
        '#w##w#',
        '##  #w#',
        '    #w#',
        '     #',
    ]
    for dy, row in enumerate(arrow):
        for dx, ch in enumerate(row):
            if ch == '#':
                im.set(4 + dx, 1 + dy, 'k')
            elif ch == 'w':
                im.set(4 + dx, 1 + dy, 'w')
    return im


def line_tool():
    im = Image()
    im.line(2, 12, 13, 2, 'k')
    im.line(3, 12, 13, 3, 'k')
    return im


def box_tool():
    im = Image()
    im.rect(2, 3, 13, 11, 'k')
    im.rect(3, 4, 12, 10, 'r')
    return im


def rounded_box_tool():
    im = Image()
    for x in range(5, 11):
        im.set(x, 3, 'k')
        im.set(x, 11, 'k')
    for y in range(6, 9):
        im.set(2, y, 'k')
        im.set(13, y, 'k')
    for (x, y) in [(3, 4), (4, 3), (3, 5), (12, 4), (11, 3), (12, 5), (3, 9), (3, 10), (4, 11),
                   (12, 9), (12, 10), (11, 11)]:
        im.set(x, y, 'k')
    return im


def ellipse_tool():
    im = Image()
    im.ellipse(1, 3, 14, 11, 'k')
    return im


def curve_tool():
    im = Image()
    prev = None
    for x in range(1, 15):
        y = round(7 - 4 * math.sin((x - 1) / 13 * 2 * math.pi))
        if prev:
            im.line(prev[0], prev[1], x, y, 'k')
        prev = (x, y)
    return im


def text_tool():
    im = Image()
    glyph = [
        '   ##   ',
        '   ##   ',
        '  #  #  ',
        '  #  #  ',
        ' #    # ',
        ' ###### ',
        '#      #',
        '#      #',
        '#      #',
    ]
    im.text(glyph, 4, 3, 'k')
    im.line(3, 13, 12, 13, 'b')
    return im


def width_tool():
    im = Image()
    im.line(2, 3, 13, 3, 'k')
    im.rect(2, 6, 13, 7, 'k', 'k')
    im.rect(2, 10, 13, 12, 'k', 'k')
    return im


def colour_tool():
    im = Image()
    im.rect(1, 2, 7, 7, 'k', 'r')
    im.rect(8, 2, 14, 7, 'k', 'G')
    im.rect(1, 7, 7, 12, 'k', 'b')
    im.rect(8, 7, 14, 12, 'k', 'y')
    return im


def undo_tool():
    im = Image()
    for step in range(200, 361, 4):
        a = math.radians(step)
        im.set(round(8 + 5 * math.cos(a)), round(8 - 5 * math.sin(a)), 'b')
        im.set(round(8 + 4 * math.cos(a)), round(8 - 4 * math.sin(a)), 'b')
    for step in range(0, 120, 4):
        a = math.radians(step)
        im.set(round(8 + 5 * math.cos(a)), round(8 - 5 * math.sin(a)), 'b')
    im.line(1, 5, 4, 8, 'b')
    im.line(1, 5, 5, 4, 'b')
    im.line(2, 5, 4, 7, 'b')
    return im


def format_tool():
    im = Image()
    im.rect(1, 2, 14, 12, 'k', 'w')
    im.line(2, 11, 6, 6, 'G')
    im.line(6, 6, 9, 9, 'G')
    im.line(9, 9, 11, 7, 'G')
    im.line(11, 7, 13, 11, 'G')
    im.rect(10, 3, 12, 4, 'y', 'y')
    return im


def save_tool():
    im = Image()
    im.rect(1, 1, 14, 13, 'k', 'b')
    im.rect(4, 1, 11, 5, 'k', 'w')
    im.rect(3, 8, 12, 13, 'k', 'l')
    im.rect(9, 2, 10, 4, 'k', 'k')
    return im


def copy_tool():
    im = Image()
    im.rect(1, 1, 8, 10, 'k', 'w')
    im.rect(6, 4, 13, 13, 'k', 'w')
    for y in (6, 8, 10):
        im.line(8, y, 11, y, 'g')
    return im


def cancel_tool():
    im = Image()
    for d in (0, 1):
        im.line(3 + d, 2, 12 + d, 11, 'r')
        im.line(12 + d, 2, 3 + d, 11, 'r')
    return im


def finish_tool():
    im = Image()
    for d in (0, 1):
        im.line(2, 7 + d, 6, 11 + d, 'G')
        im.line(6, 11 + d, 13, 3 + d, 'G')
    return im


def font_tool():
    im = Image()
    big_a = [
        '   #   ',
        '  # #  ',
        '  # #  ',
        ' #   # ',
        ' ##### ',
        '#     #',
        '#     #',
    ]
    im.text(big_a, 0, 5, 'k')
    small_a = [
        ' ## ',
        '   #',
        ' ###',
        '#  #',
        ' ###',
    ]
    im.text(small_a, 9, 7, 'b')
    return im


def size_tool():
    im = Image()
    im.line(3, 3, 10, 3, 'k')
    im.line(6, 3, 6, 12, 'k')
    im.line(7, 3, 7, 12, 'k')
    im.line(13, 4, 13, 12, 'g')
    im.line(12, 5, 14, 5, 'g')
    im.line(12, 11, 14, 11, 'g')
    return im


def bold_tool():
    im = Image()
    glyph = [
        '######  ',
        '##   ## ',
        '##   ## ',
        '######  ',
        '##   ## ',
        '##    ##',
        '##   ## ',
        '######  ',
    ]
    im.text(glyph, 4, 3, 'k')
    return im


def italic_tool():
    im = Image()
    im.line(7, 3, 12, 3, 'k')
    im.line(3, 11, 8, 11, 'k')
    im.line(10, 3, 6, 11, 'k')
    im.line(9, 3, 5, 11, 'k')
    return im


def underline_tool():
    im = Image()
    glyph = [
        '#    #',
        '#    #',
        '#    #',
        '#    #',
        '#    #',
        ' #### ',
    ]
    im.text(glyph, 5, 2, 'k')
    im.line(3, 11, 12, 11, 'k')
    return im


def label_tool():
    im = Image()
    im.rect(1, 3, 14, 11, 'g', 'w')
    im.line(3, 7, 12, 7, 'k')
    return im


STRIPS = {
    'toolbar_214': [select_tool, line_tool, box_tool, rounded_box_tool, ellipse_tool, curve_tool, text_tool,
                    width_tool, colour_tool, undo_tool, format_tool, save_tool, copy_tool, cancel_tool,
                    finish_tool],
    'toolbar_226': [font_tool, size_tool, bold_tool, italic_tool, underline_tool, label_tool],
}


def write(name, drawers):
    images = [draw() for draw in drawers]
    rows = [''.join(''.join(im.px[y]) for im in images) for y in range(H)]
    used = sorted({c for row in rows for c in row})
    lines = ['/* XPM */', 'static const char* %s[] = {' % name,
             '"%d %d %d 1",' % (W * len(images), H, len(used))]
    lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
    lines += ['"%s"%s' % (row, ',' if i + 1 < len(rows) else '') for i, row in enumerate(rows)]
    lines.append('};')
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, name + '.xpm'), 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    for strip, drawers in STRIPS.items():
        write(strip, drawers)
