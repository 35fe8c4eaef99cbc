#!/usr/bin/env python3
"""Draws the program's pictures and writes them next to this script: PNG files,
and the program icon also as SVG.

    python3 resources/images/make_images.py

Shapes are given in pixel coordinates and rendered with 4 x 4 supersampling,
so small pictures get smooth edges. Only the standard library is used.
"""
import math
import os
import struct
import zlib

SS = 4  # subsamples per pixel and axis


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * (width * SS) for _ in range(height * SS)]

    def _cover(self, inside, box, colour):
        x0, y0, x1, y1 = box
        r, g, b, a = colour
        for sy in range(max(0, int(y0 * SS)), min(self.h * SS, int(math.ceil(y1 * SS)) + 1)):
            y = (sy + 0.5) / SS
            row = self.px[sy]
            for sx in range(max(0, int(x0 * SS)), min(self.w * SS, int(math.ceil(x1 * SS)) + 1)):
                x = (sx + 0.5) / SS
                if inside(x, y):
                    pr, pg, pb, pa = row[sx]
                    na = a + pa * (1 - a)
                    if na > 0:
                        row[sx] = ((r * a + pr * pa * (1 - a)) / na, (g * a + pg * pa * (1 - a)) / na,
                                   (b * a + pb * pa * (1 - a)) / na, na)

    def rect(self, x0, y0, x1, y1, colour):
        self._cover(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, (x0, y0, x1, y1), colour)

    def frame(self, x0, y0, x1, y1, colour, width=1.0):
        self.rect(x0, y0, x1, y0 + width, colour)
        self.rect(x0, y1 - width, x1, y1, colour)
        self.rect(x0, y0, x0 + width, y1, colour)
        self.rect(x1 - width, y0, x1, y1, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        self._cover(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1,
                    (cx - rx, cy - ry, cx + rx, cy + ry), colour)

    def circle(self, cx, cy, r, colour):
        self.ellipse(cx, cy, r, r, colour)

    def ring(self, cx, cy, r, width, colour):
        self._cover(lambda x, y: r - width <= math.hypot(x - cx, y - cy) <= r,
                    (cx - r, cy - r, cx + r, cy + r), colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self._cover(inside, (min(xs), min(ys), max(xs), max(ys)), colour)

    def line(self, x0, y0, x1, y1, width, colour):
        length = math.hypot(x1 - x0, y1 - y0) or 1
        nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)

    def pixels(self):
        out = []
        n = SS * SS
        for y in range(self.h):
            row = []
            for x in range(self.w):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(y * SS, y * SS + SS):
                    for sx in range(x * SS, x * SS + SS):
                        r, g, b, a = self.px[sy][sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                alpha = acc[3] / n
                if acc[3] > 0:
                    row.append(tuple(int(round(c / acc[3])) for c in acc[:3]) + (int(round(alpha * 255)),))
                else:
                    row.append((0, 0, 0, 0))
            out.append(row)
        return out


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def rgb(hexcode, a=1.0):
    return (int(hexcode[0:2], 16), int(hexcode[2:4], 16), int(hexcode[4:6], 16), a)


INK = rgb('3a3a3a')
WHITE = rgb('ffffff')
PAPER = rgb('fbfbf6')


def folder(c, body, tab):
    c.polygon([(1, 4), (8, 4), (10, 6), (21, 6), (21, 8), (1, 8)], tab)
    c.rect(1, 6, 21, 17, body)
    c.frame(1, 6, 21, 17, rgb('000000', 0.35))


def document(c, x0, y0, x1, y1, fold=4):
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], PAPER)
    c.polygon([(x1 - fold, y0), (x1, y0 + fold), (x1 - fold, y0 + fold)], rgb('c8c8c0'))
    c.line(x0, y0, x1 - fold, y0, 1, INK)
    c.line(x1 - fold, y0, x1, y0 + fold, 1, INK)
    c.line(x1, y0 + fold, x1, y1, 1, INK)
    c.line(x1, y1, x0, y1, 1, INK)
    c.line(x0, y1, x0, y0, 1, INK)


def icon_folder(c):
    folder(c, rgb('f2c14e'), rgb('d9a531'))


def icon_music(c):
    blue = rgb('3465a4')
    c.rect(8.5, 3, 10, 14, blue)
    c.rect(16.5, 1.5, 18, 12.5, blue)
    c.polygon([(8.5, 3), (18, 1), (18, 4), (8.5, 6)], blue)
    c.ellipse(7, 14.5, 3, 2.3, blue)
    c.ellipse(15, 13, 3, 2.3, blue)


def icon_camera(c):
    c.rect(7, 3, 14, 6, rgb('555753'))
    c.rect(1.5, 5, 20.5, 17, rgb('555753'))
    c.rect(2.5, 6, 19.5, 16, rgb('888a85'))
    c.circle(11, 11, 4.6, rgb('2e3436'))
    c.circle(11, 11, 3, rgb('729fcf'))
    c.circle(10, 10, 1, rgb('ffffff', 0.8))
    c.rect(16, 7, 18.5, 8.5, rgb('fce94f'))


def icon_document(c):
    document(c, 4, 1, 18, 18)
    for y in (6, 8.5, 11, 13.5):
        c.rect(6.5, y, 15.5, y + 1, rgb('729fcf'))


def icon_archive(c):
    c.rect(2, 4, 20, 17, rgb('c17d11'))
    c.rect(1, 2, 21, 6, rgb('e9b96e'))
    c.frame(1, 2, 21, 6, rgb('8f5902'))
    c.frame(2, 6, 20, 17, rgb('8f5902'))
    c.rect(10, 2, 12, 17, rgb('fce94f'))
    c.rect(8, 8, 14, 11, rgb('edd400'))
    c.frame(8, 8, 14, 11, rgb('8f5902'))


def icon_film(c):
    c.rect(2, 2, 20, 17, rgb('2e3436'))
    for y in (3, 6, 9, 12, 15):
        c.rect(3, y, 5, y + 1.5, WHITE)
        c.rect(17, y, 19, y + 1.5, WHITE)
    c.rect(6.5, 3.5, 15.5, 9, rgb('729fcf'))
    c.rect(6.5, 10.5, 15.5, 15.5, rgb('8ae234'))


def icon_globe(c):
    c.circle(11, 9.5, 8, rgb('3465a4'))
    c.polygon([(6, 4), (10, 3), (12, 6), (9, 9), (10, 12), (7, 14), (5, 10), (4, 7)], rgb('73d216'))
    c.polygon([(13, 9), (17, 8), (18, 12), (15, 15), (13, 13)], rgb('73d216'))
    c.ring(11, 9.5, 8, 1, rgb('204a87'))


def icon_star(c):
    pts = []
    for i in range(10):
        r = 8.5 if i % 2 == 0 else 3.6
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((11 + r * math.cos(a), 10 + r * math.sin(a)))
    c.polygon(pts, rgb('edd400'))
    for i in range(10):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % 10]
        c.line(x0, y0, x1, y1, 0.8, rgb('c4a000'))


def icon_gear(c):
    grey = rgb('555753')
    for i in range(8):
        a = i * math.pi / 4
        c.line(11 + 4 * math.cos(a), 9.5 + 4 * math.sin(a), 11 + 8.2 * math.cos(a), 9.5 + 8.2 * math.sin(a),
               3, grey)
    c.circle(11, 9.5, 6.2, grey)
    c.circle(11, 9.5, 2.6, rgb('d3d7cf'))


def icon_trash(c):
    c.rect(4, 3, 18, 5, rgb('555753'))
    c.rect(9, 1.5, 13, 3, rgb('555753'))
    c.polygon([(5, 5), (17, 5), (16, 18), (6, 18)], rgb('babdb6'))
    for x in (8, 11, 14):
        c.rect(x - 0.5, 7, x + 0.5, 16, rgb('555753'))


def icon_picture(c):
    c.rect(1.5, 2, 20.5, 17, rgb('8f5902'))
    c.rect(3, 3.5, 19, 15.5, rgb('9fd0f5'))
    c.polygon([(3, 15.5), (8, 8), (12, 13), (15, 10), (19, 15.5)], rgb('4e9a06'))
    c.circle(15.5, 6.5, 1.8, rgb('fce94f'))


def icon_book(c):
    c.rect(4, 2, 18, 17, rgb('a40000'))
    c.rect(5, 15, 18, 18, PAPER)
    c.frame(4, 2, 18, 18, rgb('5c0000'))
    c.rect(8, 5, 15, 7, rgb('fce94f'))


def icon_mail(c):
    c.rect(1.5, 4, 20.5, 16, PAPER)
    c.frame(1.5, 4, 20.5, 16, INK)
    c.line(1.5, 4.5, 11, 11, 1, INK)
    c.line(20.5, 4.5, 11, 11, 1, INK)


def icon_code(c):
    green = rgb('4e9a06')
    c.line(8, 4, 3, 9.5, 2, green)
    c.line(3, 9.5, 8, 15, 2, green)
    c.line(14, 4, 19, 9.5, 2, green)
    c.line(19, 9.5, 14, 15, 2, green)
    c.line(12.5, 3, 9.5, 16, 1.6, rgb('555753'))


def icon_sheet(c):
    c.rect(2, 2, 20, 17, WHITE)
    c.rect(2, 2, 20, 5, rgb('73d216'))
    for x in (2, 8, 14, 20):
        c.rect(x - 0.5, 2, x + 0.5, 17, rgb('4e9a06'))
    for y in (2, 5, 9, 13, 17):
        c.rect(2, y - 0.5, 20, y + 0.5, rgb('4e9a06'))


def icon_download(c):
    c.polygon([(8, 1), (14, 1), (14, 8), (18, 8), (11, 15), (4, 8), (8, 8)], rgb('3465a4'))
    c.rect(3, 16, 19, 18, rgb('555753'))


CATEGORY_ICONS = [icon_folder, icon_music, icon_camera, icon_document, icon_archive, icon_film, icon_globe,
                  icon_star, icon_gear, icon_trash, icon_picture, icon_book, icon_mail, icon_code, icon_sheet,
                  icon_download]


def category_strip():
    rows = [[] for _ in range(19)]
    for draw in CATEGORY_ICONS:
        c = Canvas(22, 19)
        draw(c)
        for y, row in enumerate(c.pixels()):
            rows[y].extend(row)
    return rows


def state_icons():
    rows = [[] for _ in range(16)]
    for checked in (False, True):
        c = Canvas(16, 16)
        c.rect(2, 2, 14, 14, WHITE)
        c.frame(2, 2, 14, 14, rgb('555753'))
        if checked:
            c.line(4.5, 8, 7, 11, 2, rgb('2e7d16'))
            c.line(7, 11, 12, 4.5, 2, rgb('2e7d16'))
        for y, row in enumerate(c.pixels()):
            rows[y].extend(row)
    return rows


def show_log_icon():
    c = Canvas(16, 16)
    document(c, 1.5, 0.5, 11.5, 14.5, fold=3)
    for y in (4, 6.5, 9):
        c.rect(3.5, y, 9, y + 0.9, rgb('888a85'))
    c.ring(10.5, 9.5, 3.6, 1.4, rgb('204a87'))
    c.circle(10.5, 9.5, 2.3, rgb('9fd0f5', 0.7))
    c.line(13, 12, 15.2, 14.8, 2, rgb('204a87'))
    return c.pixels()


# The program icon as shapes on a 48-unit square, so that one drawing gives
# both the pixel sizes and the scalable icon. Widths are in units; a pixel
# picture draws each line at least one pixel wide.
APP_ICON_CARDS = [('ef2929', 7, 4), ('73d216', 17, 7), ('3465a4', 27, 4)]
APP_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def app_icon_shapes():
    shapes = [('polygon', [(3, 10), (18, 10), (22, 14), (45, 14), (45, 20), (3, 20)], rgb('d9a531'))]
    for colour, x, y in APP_ICON_CARDS:
        shapes.append(('rect', (x, y, x + 13, y + 20), PAPER))
        shapes.append(('frame', (x, y, x + 13, y + 20), rgb('555753'), 1))
        shapes.append(('rect', (x + 2.5, y + 3, x + 10.5, y + 8), rgb(colour)))
    shapes.append(('polygon', [(3, 18), (45, 18), (42, 44), (6, 44)], rgb('f2c14e')))
    shapes.append(('line', (3, 18, 45, 18), rgb('c17d11'), 1))
    shapes.append(('line', (14, 31, 34, 31), rgb('8f5902', 0.8), 3))
    return shapes


def app_icon(size):
    s = size / 48.0
    c = Canvas(size, size)
    for kind, geometry, colour, *width in app_icon_shapes():
        if kind == 'polygon':
            c.polygon([(x * s, y * s) for x, y in geometry], colour)
        elif kind == 'rect':
            c.rect(*(v * s for v in geometry), colour)
        elif kind == 'frame':
            c.frame(*(v * s for v in geometry), colour, max(1.0, width[0] * s))
        elif kind == 'line':
            c.line(*(v * s for v in geometry), max(1.0, width[0] * s), colour)
    return c.pixels()


def svg_colour(colour, attribute):
    r, g, b, a = colour
    text = '%s="#%02x%02x%02x"' % (attribute, r, g, b)
    return text if a == 1.0 else text + ' %s-opacity="%g"' % (attribute, a)


def app_icon_svg():
    def n(v):
        return '%g' % v
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">',
             '  <title>Sortivo</title>']
    for kind, geometry, colour, *width in app_icon_shapes():
        if kind == 'polygon':
            points = ' '.join('%s,%s' % (n(x), n(y)) for x, y in geometry)
            lines.append('  <polygon points="%s" %s/>' % (points, svg_colour(colour, 'fill')))
        elif kind == 'rect':
            x0, y0, x1, y1 = geometry
            lines.append('  <rect x="%s" y="%s" width="%s" height="%s" %s/>'
                         % (n(x0), n(y0), n(x1 - x0), n(y1 - y0), svg_colour(colour, 'fill')))
        elif kind == 'frame':
            # The pixel frame lies inside the box; a stroke is centred on its path.
            x0, y0, x1, y1 = geometry
            w = width[0]
            lines.append('  <rect x="%s" y="%s" width="%s" height="%s" fill="none" %s stroke-width="%s"/>'
                         % (n(x0 + w / 2), n(y0 + w / 2), n(x1 - x0 - w), n(y1 - y0 - w),
                            svg_colour(colour, 'stroke'), n(w)))
        elif kind == 'line':
            x0, y0, x1, y1 = geometry
            lines.append('  <line x1="%s" y1="%s" x2="%s" y2="%s" %s stroke-width="%s"/>'
                         % (n(x0), n(y0), n(x1), n(y1), svg_colour(colour, 'stroke'), n(width[0])))
    lines.append('</svg>')
    return '\n'.join(lines) + '\n'


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_png(os.path.join(here, 'categories.png'), category_strip())
    write_png(os.path.join(here, 'state.png'), state_icons())
    write_png(os.path.join(here, 'showlog.png'), show_log_icon())
    for size in APP_ICON_SIZES:
        write_png(os.path.join(here, 'sortivo-%d.png' % size), app_icon(size))
    with open(os.path.join(here, 'sortivo.svg'), 'w') as f:
        f.write(app_icon_svg())


if __name__ == '__main__':
    main()
