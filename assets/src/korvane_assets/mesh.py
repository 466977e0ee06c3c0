"""Flat-shaded low-poly meshes in the game's axes, coloured per vertex."""
import math


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def linear_to_srgb(c):
    c = max(0.0, min(1.0, c))
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def hex_colour(h, alpha=1.0):
    h = h.lstrip("#")
    return (int(h[0:2], 16) / 255, int(h[2:4], 16) / 255, int(h[4:6], 16) / 255, alpha)


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def scale(a, k):
    return (a[0] * k, a[1] * k, a[2] * k)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def normalize(a):
    length = math.sqrt(dot(a, a))
    return (a[0] / length, a[1] / length, a[2] * 1 / length) if length > 1e-12 else (0.0, 1.0, 0.0)


def rotate_y(p, degrees):
    r = math.radians(degrees)
    c, s = math.cos(r), math.sin(r)
    # A positive angle turns +Z towards +X, as the game's Quaternion.Euler(0, y, 0) does.
    return (p[0] * c + p[2] * s, p[1], -p[0] * s + p[2] * c)


def rotate_x(p, degrees):
    r = math.radians(degrees)
    c, s = math.cos(r), math.sin(r)
    # A positive angle pitches +Z down towards -Y.
    return (p[0], p[1] * c - p[2] * s, p[1] * s + p[2] * c)


def quat_y(degrees):
    r = math.radians(degrees) / 2
    return (0.0, math.sin(r), 0.0, math.cos(r))


class Mesh:
    def __init__(self):
        self.positions = []
        self.normals = []
        self.colors = []
        self.indices = []

    def face(self, points, colour, outward=None):
        """A flat convex polygon; `outward` (a direction) orders it clockwise seen from that side."""
        n = normalize(cross(sub(points[1], points[0]), sub(points[2], points[0])))
        if outward is not None and dot(n, outward) < 0:
            points = list(reversed(points))
            n = scale(n, -1)
        base = len(self.positions)
        for p in points:
            self.positions.append(tuple(p))
            self.normals.append(n)
            self.colors.append(tuple(colour))
        for i in range(1, len(points) - 1):
            self.indices += [base, base + i, base + i + 1]

    def grid(self, origin, u, v, nu, nv, normal, colour):
        """A flat quad split into nu × nv cells sharing their corners, for light baked per vertex."""
        base = len(self.positions)
        for j in range(nv + 1):
            for i in range(nu + 1):
                self.positions.append(add(origin, add(scale(u, i / nu), scale(v, j / nv))))
                self.normals.append(normal)
                self.colors.append(tuple(colour))
        flip = dot(cross(u, v), normal) < 0
        for j in range(nv):
            for i in range(nu):
                a = base + j * (nu + 1) + i
                b, c, d = a + 1, a + nu + 2, a + nu + 1
                if flip:
                    self.indices += [a, c, b, a, d, c]
                else:
                    self.indices += [a, b, c, a, c, d]

    def extend(self, other, transform=lambda p: p, rotate=lambda n: n):
        base = len(self.positions)
        self.positions += [transform(p) for p in other.positions]
        self.normals += [normalize(rotate(n)) for n in other.normals]
        self.colors += other.colors
        self.indices += [base + i for i in other.indices]

    def moved(self, offset=(0, 0, 0), yaw=0.0, pitch=0.0):
        out = Mesh()
        out.extend(self, lambda p: add(rotate_y(rotate_x(p, pitch), yaw), offset),
                   lambda n: rotate_y(rotate_x(n, pitch), yaw))
        return out


def box(mesh, centre, size, colour, cell=None, skip=(), taper=1.0):
    """An axis-aligned box; with `cell` its faces are grids of cells at most that long (for baking).
    `skip` names faces left out ("+y", "-y", ...); `taper` scales the top face (a bevelled look)."""
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    cx, cy, cz = centre
    tx, tz = hx * taper, hz * taper
    faces = {
        "+x": [(cx + hx, cy - hy, cz - hz), (cx + tx, cy + hy, cz - tz), (cx + tx, cy + hy, cz + tz), (cx + hx, cy - hy, cz + hz)],
        "-x": [(cx - hx, cy - hy, cz + hz), (cx - tx, cy + hy, cz + tz), (cx - tx, cy + hy, cz - tz), (cx - hx, cy - hy, cz - hz)],
        "+y": [(cx - tx, cy + hy, cz - tz), (cx - tx, cy + hy, cz + tz), (cx + tx, cy + hy, cz + tz), (cx + tx, cy + hy, cz - tz)],
        "-y": [(cx - hx, cy - hy, cz - hz), (cx + hx, cy - hy, cz - hz), (cx + hx, cy - hy, cz + hz), (cx - hx, cy - hy, cz + hz)],
        "+z": [(cx + hx, cy - hy, cz + hz), (cx + tx, cy + hy, cz + tz), (cx - tx, cy + hy, cz + tz), (cx - hx, cy - hy, cz + hz)],
        "-z": [(cx - hx, cy - hy, cz - hz), (cx - tx, cy + hy, cz - tz), (cx + tx, cy + hy, cz - tz), (cx + hx, cy - hy, cz - hz)],
    }
    outward = {"+x": (1, 0, 0), "-x": (-1, 0, 0), "+y": (0, 1, 0), "-y": (0, -1, 0), "+z": (0, 0, 1), "-z": (0, 0, -1)}
    for key, pts in faces.items():
        if key in skip:
            continue
        if cell and taper == 1.0:
            o = pts[0]
            u = sub(pts[1], pts[0])
            v = sub(pts[3], pts[0])
            nu = max(1, math.ceil(math.sqrt(dot(u, u)) / cell))
            nv = max(1, math.ceil(math.sqrt(dot(v, v)) / cell))
            mesh.grid(o, u, v, nu, nv, outward[key], colour)
        else:
            mesh.face(pts, colour, outward[key])


def prism(mesh, centre, radius, length, sides, colour, axis="z", cap_colour=None, rotation=0.0):
    """A cylinder with `sides` flat sides along an axis ("x", "y" or "z"), centred on `centre`."""
    def place(a, b, t):
        if axis == "z":
            return (centre[0] + a, centre[1] + b, centre[2] + t)
        if axis == "x":
            return (centre[0] + t, centre[1] + a, centre[2] + b)
        return (centre[0] + a, centre[1] + t, centre[2] + b)

    ring = [(radius * math.cos(2 * math.pi * (i + rotation) / sides), radius * math.sin(2 * math.pi * (i + rotation) / sides))
            for i in range(sides)]
    h = length / 2
    for i in range(sides):
        a, b = ring[i], ring[(i + 1) % sides]
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        out = sub(place(mid[0], mid[1], 0), place(0, 0, 0))
        mesh.face([place(a[0], a[1], -h), place(b[0], b[1], -h), place(b[0], b[1], h), place(a[0], a[1], h)], colour, out)
    cap = cap_colour or colour
    mesh.face([place(p[0], p[1], h) for p in ring], cap, sub(place(0, 0, 1), place(0, 0, 0)))
    mesh.face([place(p[0], p[1], -h) for p in ring], cap, sub(place(0, 0, -1), place(0, 0, 0)))
