#!/usr/bin/env python3
"""Draws the program's pictures as SVG files: command buttons, icons, card pictures, the
warning heading, the window icon and the frames of the two animations.

Every picture is drawn here from shapes; the grey (unavailable) versions are the same
drawings with each colour mapped to a light grey of the same brightness. Run it from
anywhere; it writes into the folder it lives in (svg/ and clips/) and a Qt resource file.

    python3 resources/art/draw_art.py
"""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "DejaVu Sans"

# ---------------------------------------------------------------------------------------
# Colours


def hex_to_rgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def grey_of(h):
    """The disabled look: brightness kept, lifted towards white, no hue."""
    r, g, b = hex_to_rgb(h)
    lum = 0.299 * r + 0.587 * g + 0.114 * b
    v = int(round(120 + lum * 0.5))
    v = max(0, min(255, v))
    return "#%02x%02x%02x" % (v, v, v)


class Palette:
    def __init__(self, grey=False):
        self.grey = grey

    def __call__(self, h):
        return grey_of(h) if self.grey else h


# ---------------------------------------------------------------------------------------
# SVG helpers


class Svg:
    def __init__(self, width, height, view=None):
        self.width = width
        self.height = height
        self.view = view or (0, 0, width, height)
        self.defs = []
        self.body = []
        self._ids = 0

    def new_id(self, prefix):
        self._ids += 1
        return "%s%d" % (prefix, self._ids)

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1):
        gid = self.new_id("g")
        parts = ['<linearGradient id="%s" x1="%g" y1="%g" x2="%g" y2="%g">' %
                 (gid, x1, y1, x2, y2)]
        for offset, colour, *opacity in stops:
            op = ' stop-opacity="%g"' % opacity[0] if opacity else ""
            parts.append('<stop offset="%g" stop-color="%s"%s/>' % (offset, colour, op))
        parts.append("</linearGradient>")
        self.defs.append("".join(parts))
        return "url(#%s)" % gid

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
        gid = self.new_id("r")
        fx = cx if fx is None else fx
        fy = cy if fy is None else fy
        parts = ['<radialGradient id="%s" cx="%g" cy="%g" r="%g" fx="%g" fy="%g">' %
                 (gid, cx, cy, r, fx, fy)]
        for offset, colour, *opacity in stops:
            op = ' stop-opacity="%g"' % opacity[0] if opacity else ""
            parts.append('<stop offset="%g" stop-color="%s"%s/>' % (offset, colour, op))
        parts.append("</radialGradient>")
        self.defs.append("".join(parts))
        return "url(#%s)" % gid

    def add(self, element):
        self.body.append(element)

    def text(self):
        vx, vy, vw, vh = self.view
        return ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
                'width="%d" height="%d" viewBox="%g %g %g %g">\n<defs>%s</defs>\n%s\n</svg>\n' %
                (self.width, self.height, vx, vy, vw, vh, "".join(self.defs),
                 "\n".join(self.body)))


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        out.append('%s="%s"' % (k.replace("_", "-"), v))
    return " ".join(out)


def rect(x, y, w, h, rx=0, **kw):
    return "<rect %s/>" % attrs(x=x, y=y, width=w, height=h, rx=rx or None, ry=rx or None, **kw)


def path(d, **kw):
    return "<path %s/>" % attrs(d=d, **kw)


def circle(cx, cy, r, **kw):
    return "<circle %s/>" % attrs(cx=cx, cy=cy, r=r, **kw)


def text(x, y, s, size, weight="bold", anchor="start", **kw):
    return '<text %s>%s</text>' % (attrs(x=x, y=y, font_family=FONT, font_size=size,
                                         font_weight=weight, text_anchor=anchor, **kw), s)


def group(elements, transform=None, opacity=None):
    return "<g %s>%s</g>" % (attrs(transform=transform, opacity=opacity), "".join(elements))


# ---------------------------------------------------------------------------------------
# Shared drawings


def card(svg, p, x, y, w, h, label="CFast", body="#2b3a4f", accent="#3d7bd9"):
    """A memory card standing upright: a cut corner, gold contacts at the top, a label."""
    cut = w * 0.22
    d = "M%g %g H%g Q%g %g %g %g V%g Q%g %g %g %g H%g Q%g %g %g %g V%g Z" % (
        x + cut, y, x + w - 2, x + w, y, x + w, y + 2, y + h - 2, x + w, y + h, x + w - 2,
        y + h, x + 2, x, y + h, x, y + h - 2, y + cut)
    svg.add(path(d, fill=svg.linear([(0, p(body)), (1, p(shade(body, -0.25)))]),
                 stroke=p(shade(body, -0.45)), stroke_width=1))
    # contacts
    n = 5 if w > 18 else 4
    cw = (w - cut - 6) / (n * 1.6)
    for i in range(n):
        cx = x + cut + 2 + i * cw * 1.6
        svg.add(rect(cx, y + 2, cw, h * 0.16, fill=svg.linear([(0, p("#f4d27a")),
                                                                (1, p("#c79a2e"))])))
    # label
    ly = y + h * 0.36
    svg.add(rect(x + 3, ly, w - 6, h * 0.42, rx=1.5,
                 fill=svg.linear([(0, p(shade(accent, 0.25))), (1, p(accent))])))
    if label:
        svg.add(text(x + w / 2, ly + h * 0.29, label, size=h * 0.19, anchor="middle",
                     fill=p("#ffffff")))


def shade(h, amount):
    """Lighter for amount > 0, darker for amount < 0."""
    r, g, b = hex_to_rgb(h)
    if amount >= 0:
        r, g, b = (int(c + (255 - c) * amount) for c in (r, g, b))
    else:
        r, g, b = (int(c * (1 + amount)) for c in (r, g, b))
    return "#%02x%02x%02x" % (r, g, b)


def computer(svg, p, x, y, w, h):
    """A flat screen on a stand, with a disk image symbol on the screen."""
    sh = h * 0.72
    svg.add(rect(x, y, w, sh, rx=2.5, fill=svg.linear([(0, p("#3b4654")), (1, p("#1f262e"))]),
                 stroke=p("#161b21"), stroke_width=1))
    svg.add(rect(x + 2.5, y + 2.5, w - 5, sh - 5, rx=1,
                 fill=svg.linear([(0, p("#6fb6ff")), (1, p("#2466c4"))], 0, 0, 1, 1)))
    # screen glare
    svg.add(path("M%g %g L%g %g L%g %g Z" % (x + 2.5, y + 2.5, x + w * 0.6, y + 2.5, x + 2.5,
                                            y + sh * 0.55), fill=p("#ffffff"), opacity=0.18))
    # stand
    svg.add(path("M%g %g L%g %g L%g %g L%g %g Z" % (x + w * 0.42, y + sh, x + w * 0.58, y + sh,
                                                    x + w * 0.62, y + h - 2.5, x + w * 0.38,
                                                    y + h - 2.5),
                 fill=p("#59636f")))
    svg.add(rect(x + w * 0.26, y + h - 3, w * 0.48, 3, rx=1.5, fill=p("#3b4654")))
    # image file symbol on the screen: a page with a folded corner
    fx, fy, fw, fh = x + w * 0.36, y + sh * 0.2, w * 0.28, sh * 0.6
    fold = fw * 0.35
    svg.add(path("M%g %g H%g L%g %g V%g H%g Z" % (fx, fy, fx + fw - fold, fx + fw, fy + fold,
                                                 fy + fh, fx),
                 fill=p("#ffffff"), opacity=0.95))
    svg.add(path("M%g %g V%g H%g Z" % (fx + fw - fold, fy, fy + fold, fx + fw),
                 fill=p("#b9d3f3")))
    for i in range(3):
        ly = fy + fh * (0.45 + i * 0.17)
        svg.add(rect(fx + fw * 0.18, ly, fw * 0.64, max(1.0, fh * 0.07), fill=p("#2466c4"),
                     opacity=0.75))


def arrow(svg, p, x1, x2, cy, thickness, colour, head=None):
    """A broad arrow from x1 to x2 (either direction) with a rounded tail."""
    direction = 1 if x2 > x1 else -1
    head = head or thickness * 1.15
    t = thickness / 2
    hx = x2 - direction * head
    d = ("M%g %g H%g V%g L%g %g L%g %g V%g H%g Z" %
         (x1, cy - t, hx, cy - t * 2.0, x2, cy, hx, cy + t * 2.0, cy + t, x1))
    svg.add(path(d, fill=svg.linear([(0, p(shade(colour, 0.35))), (1, p(colour))]),
                 stroke=p(shade(colour, -0.35)), stroke_width=0.8, stroke_linejoin="round"))


# ---------------------------------------------------------------------------------------
# The pictures


BLUE = "#2f7fd8"
AMBER = "#e58a1f"


def command_button(direction, grey):
    """104 x 55: backup (card -> computer) or recovery (computer -> card)."""
    p = Palette(grey)
    svg = Svg(104, 55)
    if direction == "backup":
        card(svg, p, 10, 9, 26, 37, label="CF")
        arrow(svg, p, 41, 62, 27.5, 7, BLUE)
        computer(svg, p, 66, 8, 32, 39)
    else:
        computer(svg, p, 6, 8, 32, 39)
        arrow(svg, p, 42, 63, 27.5, 7, AMBER)
        card(svg, p, 68, 9, 26, 37, label="CF")
    return svg.text()


def exit_bitmap():
    """32 x 32: the power symbol on a red button."""
    p = Palette(False)
    svg = Svg(32, 32)
    svg.add(circle(16, 16, 14.5, fill=svg.radial([(0, p("#f0675c")), (1, p("#b3261e"))],
                                                 0.5, 0.35, 0.7),
                   stroke=p("#7d1a15"), stroke_width=1))
    svg.add(circle(16, 16, 13.2, fill="none", stroke=p("#ffffff"), stroke_width=0.8,
                   opacity=0.35))
    # the ring with a gap at the top, and the bar
    r = 7.2
    a0, a1 = math.radians(-60), math.radians(240)
    sx, sy = 16 + r * math.sin(a0), 16 - r * math.cos(a0)
    ex, ey = 16 + r * math.sin(a1), 16 - r * math.cos(a1)
    svg.add(path("M%g %g A%g %g 0 1 1 %g %g" % (sx, sy, r, r, ex, ey), fill="none",
                 stroke="#ffffff", stroke_width=2.6, stroke_linecap="round"))
    svg.add(path("M16 6.5 V15", stroke="#ffffff", stroke_width=2.6, stroke_linecap="round"))
    return svg.text()


def folder_icon(grey):
    """32 x 32: an open folder."""
    p = Palette(grey)
    svg = Svg(32, 32)
    svg.add(path("M3 8 Q3 6 5 6 H12 L14.5 8.5 H27 Q29 8.5 29 10.5 V25 Q29 27 27 27 H5 Q3 27 3 25 Z",
                 fill=svg.linear([(0, p("#e9a92d")), (1, p("#c98414"))]),
                 stroke=p("#9a6410"), stroke_width=1))
    svg.add(rect(5.5, 10.5, 21, 11, rx=1, fill=p("#ffffff"), opacity=0.92))
    svg.add(rect(7.5, 13, 13, 1.4, fill=p("#9fb6cf")))
    svg.add(rect(7.5, 16, 16, 1.4, fill=p("#9fb6cf")))
    svg.add(path("M2 14.5 Q2 13 3.5 13 H28.5 Q30 13 29.7 14.5 L28 25.5 Q27.7 27 26 27 H5 "
                 "Q3.4 27 3.2 25.5 Z",
                 fill=svg.linear([(0, p("#ffd46b")), (1, p("#f0ae27"))]),
                 stroke=p("#a86d0f"), stroke_width=1))
    svg.add(path("M3.5 15 H28", stroke=p("#fff3c4"), stroke_width=1, opacity=0.8))
    return svg.text()


def refresh_icon(grey):
    """32 x 32: a drive with a magnifier."""
    p = Palette(grey)
    svg = Svg(32, 32)
    # the drive: a box with a front panel and an activity light
    svg.add(rect(2, 13, 24, 13, rx=2.5, fill=svg.linear([(0, p("#9aa6b4")), (1, p("#5d6977"))]),
                 stroke=p("#3c4550"), stroke_width=1))
    svg.add(rect(4, 15, 20, 4.5, rx=1, fill=p("#ffffff"), opacity=0.25))
    svg.add(rect(5, 21.5, 10, 1.6, rx=0.8, fill=p("#2b323a")))
    svg.add(circle(21, 22.3, 1.5, fill=p("#45d16a"), stroke=p("#1f7a38"), stroke_width=0.5))
    # the magnifier
    svg.add(path("M24.5 17.5 L29.5 23", stroke=p("#5a3b1a"), stroke_width=3.6,
                 stroke_linecap="round"))
    svg.add(path("M24.5 17.5 L29.5 23", stroke=p("#a8733a"), stroke_width=2.2,
                 stroke_linecap="round"))
    svg.add(circle(19.5, 11, 7.2, fill=svg.radial([(0, p("#e8f4ff"), 0.95),
                                                    (1, p("#8cc3f5"), 0.85)], 0.4, 0.35, 0.7),
                   stroke=p("#2d6fb8"), stroke_width=2.2))
    svg.add(path("M15.8 9.2 Q17 6.5 20 6.2", fill="none", stroke="#ffffff", stroke_width=1.3,
                 stroke_linecap="round", opacity=0.9))
    return svg.text()


def window_icon(size=48):
    """The window icon: a card with a circular arrow."""
    p = Palette(False)
    svg = Svg(size, size, view=(0, 0, 48, 48))
    svg.add(rect(2, 2, 44, 44, rx=9, fill=svg.linear([(0, p("#3a8ee6")), (1, p("#1b4f94"))]),
                 stroke=p("#143a6e"), stroke_width=1))
    svg.add(rect(3, 3, 42, 20, rx=8, fill=p("#ffffff"), opacity=0.12))
    card(svg, p, 15, 9, 18, 26, label="", body="#f2f5f9", accent="#2f7fd8")
    # a round arrow around the card
    r = 16
    a0, a1 = math.radians(200), math.radians(340)
    sx, sy = 24 + r * math.cos(a0), 26 - r * math.sin(a0)
    ex, ey = 24 + r * math.cos(a1), 26 - r * math.sin(a1)
    svg.add(path("M%g %g A%g %g 0 0 0 %g %g" % (sx, sy, r, r, ex, ey), fill="none",
                 stroke="#ffd46b", stroke_width=3.2, stroke_linecap="round"))
    svg.add(path("M%g %g l4.5 -6.5 l2.4 7.6 Z" % (ex - 2.2, ey + 1.5), fill="#ffd46b"))
    return svg.text()


def card_choice(kind):
    """The radio button pictures: a card lying on its side and its name."""
    p = Palette(False)
    if kind == "cfast":
        svg = Svg(157, 33)
        svg.add(group([]))
        horizontal_card(svg, p, 3, 4, 40, 25, "CFast", "#2b3a4f", "#3d7bd9")
        svg.add(text(52, 22.5, "CFast Card", 15, fill="#1d2733"))
    else:
        svg = Svg(116, 29)
        horizontal_card(svg, p, 3, 4, 30, 21, "SD", "#243041", "#1f9d6b", notch=True)
        svg.add(text(42, 20, "SD Card", 14, fill="#1d2733"))
    return svg.text()


def horizontal_card(svg, p, x, y, w, h, label, body, accent, notch=False):
    cut = h * 0.3
    if notch:
        d = "M%g %g H%g Q%g %g %g %g V%g Q%g %g %g %g H%g L%g %g V%g Q%g %g %g %g Z" % (
            x + 2, y, x + w - cut, x + w, y, x + w, y + cut, y + h - 2, x + w, y + h,
            x + w - 2, y + h, x + 2, x, y + h - 2, y + 2, x, y, x + 2, y)
    else:
        d = "M%g %g H%g Q%g %g %g %g V%g Q%g %g %g %g H%g Q%g %g %g %g V%g Q%g %g %g %g Z" % (
            x + 2, y, x + w - 2, x + w, y, x + w, y + 2, y + h - 2, x + w, y + h, x + w - 2,
            y + h, x + 2, x, y + h, x, y + h - 2, y + 2, x, y, x + 2, y)
    svg.add(path(d, fill=svg.linear([(0, p(shade(body, 0.15))), (1, p(shade(body, -0.2)))]),
                 stroke=p(shade(body, -0.5)), stroke_width=1))
    # contacts along the right edge
    n = 4 if notch else 6
    step = (h - 6) / n
    for i in range(n):
        svg.add(rect(x + w - 5, y + 3 + i * step + step * 0.15, 3.2, step * 0.7,
                     fill=svg.linear([(0, p("#f4d27a")), (1, p("#c79a2e"))], 0, 0, 1, 0)))
    svg.add(rect(x + 3, y + 3, w - 11, h - 6, rx=1.5,
                 fill=svg.linear([(0, p(shade(accent, 0.25))), (1, p(accent))])))
    svg.add(text(x + 3 + (w - 11) / 2, y + h / 2 + h * 0.12, label, h * 0.32, anchor="middle",
                 fill="#ffffff"))


def attention_heading():
    """204 x 31: a warning triangle and the word ATTENTION."""
    svg = Svg(204, 31)
    svg.add(rect(0.5, 0.5, 203, 30, rx=4, fill=svg.linear([(0, "#fff6d6"), (1, "#ffe69a")]),
                 stroke="#d9a520", stroke_width=1))
    svg.add(path("M22 4 L36 27 H8 Z", fill=svg.linear([(0, "#ffd23f"), (1, "#f2a900")]),
                 stroke="#9a6a00", stroke_width=1.4, stroke_linejoin="round"))
    svg.add(path("M22 11 V19", stroke="#2b2200", stroke_width=2.6, stroke_linecap="round"))
    svg.add(circle(22, 23.2, 1.5, fill="#2b2200"))
    svg.add(text(118, 21.5, "ATTENTION", 16, fill="#7a2e00", anchor="middle",
                 letter_spacing="2"))
    return svg.text()


# ---------------------------------------------------------------------------------------
# Animations: data blocks flowing between the card and the computer.

CLIP_W, CLIP_H, CLIP_FRAMES = 240, 40, 16


def clip_frame(kind, frame):
    p = Palette(False)
    svg = Svg(CLIP_W, CLIP_H)
    colour = BLUE if kind == "backup" else AMBER
    if kind == "backup":
        card(svg, p, 14, 4, 22, 32, label="")
        computer(svg, p, 198, 3, 30, 35)
        start, end = 44, 190
    else:
        computer(svg, p, 12, 3, 30, 35)
        card(svg, p, 204, 4, 22, 32, label="")
        start, end = 50, 196
    # the track
    svg.add(rect(start, 18.5, end - start, 3, rx=1.5, fill="#c9d3de"))
    # blocks moving along it, fading in and out at the ends
    span = end - start
    spacing = span / 6.0
    phase = frame / float(CLIP_FRAMES)
    for i in range(7):
        pos = (i + phase) * spacing
        if pos > span:
            pos -= span * (pos // span)
        fade = min(1.0, pos / 18.0, (span - pos) / 18.0)
        if fade <= 0:
            continue
        bx = start + pos - 6
        svg.add(rect(bx, 14, 12, 12, rx=2.5,
                     fill=svg.linear([(0, shade(colour, 0.35)), (1, colour)]),
                     stroke=shade(colour, -0.35), stroke_width=0.8,
                     opacity="%.2f" % max(0.0, fade)))
    return svg.text()


# ---------------------------------------------------------------------------------------


def write(rel, content):
    full = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(content)
    return rel


def main():
    files = {}
    files[142] = write("svg/142_backup.svg", command_button("backup", False))
    files[143] = write("svg/143_recovery.svg", command_button("recovery", False))
    files[164] = write("svg/164_backup_grey.svg", command_button("backup", True))
    files[165] = write("svg/165_recovery_grey.svg", command_button("recovery", True))
    files[173] = write("svg/173_browse.svg", folder_icon(False))
    files[185] = write("svg/185_browse_grey.svg", folder_icon(True))
    files[190] = write("svg/190_refresh.svg", refresh_icon(False))
    files[191] = write("svg/191_refresh_grey.svg", refresh_icon(True))
    files[210] = write("svg/210_exit.svg", exit_bitmap())
    files[215] = write("svg/215_card_sd.svg", card_choice("sd"))
    files[216] = write("svg/216_card_cfast.svg", card_choice("cfast"))
    files[218] = write("svg/218_attention.svg", attention_heading())
    files[128] = write("svg/128_window_icon.svg", window_icon())
    write("icon_128.svg", window_icon(128))

    clips = {166: "backup", 204: "recovery"}
    clip_files = []
    for clip_id, kind in clips.items():
        for f in range(CLIP_FRAMES):
            clip_files.append(write("clips/%d/frame_%02d.svg" % (clip_id, f),
                                    clip_frame(kind, f)))

    # The Qt resource file: pictures by id, clip frames by clip id and number.
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/art">']
    for image_id, rel in sorted(files.items()):
        lines.append('  <file alias="%d.svg">%s</file>' % (image_id, rel))
    lines.append('</qresource>')
    lines.append('<qresource prefix="/clips">')
    for rel in clip_files:
        clip_id = rel.split("/")[1]
        lines.append('  <file alias="%s/%s">%s</file>' % (clip_id, os.path.basename(rel), rel))
    lines.append('</qresource>')
    lines.append('</RCC>')
    write("art.qrc", "\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
