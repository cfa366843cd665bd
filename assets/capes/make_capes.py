#!/usr/bin/env python3
"""Draws the five built-in capes: 64 x 32 animated GIFs in the full cape layout
(front at (1, 1), inside at (12, 1), narrow sides and edges from the front's border
pixels). Frames are written as PAM files and joined by ImageMagick."""
import math
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (frames, delay in hundredths of a second)
CAPES = {
    "flamme": (8, 11),
    "regenbogen": (12, 9),
    "ender": (16, 12),
    "ozean": (10, 12),
    "diamant": (12, 14),
}


def clamp(v):
    return max(0, min(255, int(v)))


def flamme(x, y, f, n):
    heat = (y / 15.0) + 0.35 * math.sin((x * 1.3) + f * 2 * math.pi / n) * (y / 15.0 + 0.2)
    heat = max(0.0, min(1.0, heat))
    return (clamp(120 + 135 * heat), clamp(20 + 200 * heat * heat), clamp(30 * heat ** 4 * 4), 255)


def regenbogen(x, y, f, n):
    hue = ((y + f * 16 / n) % 16) / 16.0
    r = 0.5 + 0.5 * math.cos(2 * math.pi * (hue + 0.0))
    g = 0.5 + 0.5 * math.cos(2 * math.pi * (hue + 0.33))
    b = 0.5 + 0.5 * math.cos(2 * math.pi * (hue + 0.67))
    return (clamp(40 + 215 * r), clamp(40 + 215 * g), clamp(40 + 215 * b), 255)


def ender(x, y, f, n):
    base = 0.25 + 0.15 * math.sin(x * 0.9 + y * 0.7 + f * 2 * math.pi / n)
    sparkle = ((x * 7 + y * 13 + f * 5) % 23) == 0
    if sparkle:
        return (230, 150, 255, 255)
    return (clamp(70 * base * 3), clamp(10 * base * 3), clamp(110 * base * 3), 255)


def ozean(x, y, f, n):
    wave = math.sin(x * 0.8 + y * 0.5 - f * 2 * math.pi / n)
    depth = y / 15.0
    return (clamp(10 + 20 * wave), clamp(90 + 60 * wave - 40 * depth), clamp(170 + 50 * wave - 30 * depth), 255)


def diamant(x, y, f, n):
    d = abs(x - 4.5) + abs(y - 7.5)
    pulse = 0.5 + 0.5 * math.cos(d * 0.9 - f * 2 * math.pi / n)
    glint = ((x + y + f) % 12) == 0
    if glint:
        return (255, 255, 255, 255)
    return (clamp(30 + 80 * pulse), clamp(150 + 100 * pulse), clamp(160 + 90 * pulse), 255)


def frame_pixels(paint, f, n):
    front = [[paint(x, y, f, n) for x in range(10)] for y in range(16)]
    tex = [[(0, 0, 0, 0)] * 64 for _ in range(32)]
    for y in range(16):
        for x in range(10):
            r, g, b, a = front[y][x]
            tex[1 + y][1 + x] = (r, g, b, a)
            tex[1 + y][12 + x] = (int(r * 0.6), int(g * 0.6), int(b * 0.6), a)
        tex[1 + y][0] = front[y][0]
        tex[1 + y][11] = front[y][9]
    for x in range(10):
        tex[0][1 + x] = front[0][x]
        tex[0][11 + x] = front[15][x]
    return tex


def write_pam(path, tex):
    with open(path, "wb") as out:
        out.write(b"P7\nWIDTH 64\nHEIGHT 32\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
        for row in tex:
            for px in row:
                out.write(bytes(px))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        for name, (frames, delay) in CAPES.items():
            paint = globals()[name]
            paths = []
            for f in range(frames):
                p = os.path.join(tmp, "%s-%02d.pam" % (name, f))
                write_pam(p, frame_pixels(paint, f, frames))
                paths.append(p)
            subprocess.run(["convert", "-delay", str(delay), "-loop", "0", "-dispose", "Background"] + paths
                           + ["-layers", "OptimizeTransparency", os.path.join(HERE, name + ".gif")], check=True)


if __name__ == "__main__":
    main()
