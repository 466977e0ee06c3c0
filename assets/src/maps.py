"""The maps: the shooting range and the deathmatch yard. Run by scripts/assets; writes assets/maps/."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))

from korvane_assets.level import Level  # noqa: E402
from korvane_assets.mesh import box, hex_colour as hx, prism  # noqa: E402

# A ground tile's underside and edges are under the floor or inside the walls.
GROUND_HIDDEN = ("-y", "+x", "-x", "+z", "-z")

OUT = os.path.join(os.environ.get("KORVANE_ASSETS_OUT", os.path.join(os.path.dirname(__file__), "..")), "maps")


def crate(level, x, z, s=1.2, y=0.0, yaw=0.0, colour="9A6B3F"):
    level.solid((x, y + s / 2, z), (s, s, s), hx(colour), yaw=yaw, surface="wood")
    # Dark battens across the faces make a crate read as a crate at a distance.
    def battens(m):
        for side in (-1, 1):
            box(m, (0, 0, side * (s / 2 + 0.01)), (s * 0.96, 0.12, 0.02), hx("5E3F22"))
            box(m, (side * (s / 2 + 0.01), 0, 0), (0.02, 0.12, s * 0.96), hx("5E3F22"))
    level.detail(battens, (x, y + s / 2, z), yaw)


def container(level, x, z, yaw, colour, y=0.0):
    size = (2.4, 2.6, 6.0)
    level.solid((x, y + size[1] / 2, z), size, hx(colour), yaw=yaw, surface="metal")

    def ribs(m):
        for i in range(7):
            zz = -2.7 + i * 0.9
            for side in (-1, 1):
                box(m, (side * 1.21, 0, zz), (0.04, 2.5, 0.12), hx(colour) if i % 2 else hx("2C2A28"))
        box(m, (0, 0, 3.01), (2.3, 2.5, 0.04), hx("2C2A28"))
    level.detail(ribs, (x, y + size[1] / 2, z), yaw)


def sandbags(level, x, z, length, yaw):
    level.solid((x, 0.45, z), (0.7, 0.9, length), hx("A39167"), yaw=yaw, surface="concrete", taper=0.8)


def barrier(level, x, z, yaw, length=3.0):
    level.solid((x, 0.55, z), (0.6, 1.1, length), hx("BDB6A6"), yaw=yaw, taper=0.55)


def ramp(level, x, z, yaw, rise, run, width, colour, surface="metal"):
    """A slope from the ground at its low end to `rise` at its high end, turned so it climbs along yaw."""
    length = math.hypot(rise, run)
    pitch = -math.degrees(math.atan2(rise, run))
    thickness = 0.3
    # The slab's top surface runs from (0, 0) to (run, rise) along the climb.
    cx, cz = math.sin(math.radians(yaw)) * run / 2, math.cos(math.radians(yaw)) * run / 2
    level.solid((x + cx, rise / 2 - thickness / 2 * math.cos(math.radians(pitch)), z + cz), (width, thickness, length),
                hx(colour), yaw=yaw, pitch=pitch, surface=surface)


def railing(level, a, b, y, colour="2F3B40"):
    dx, dz = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dz)
    yaw = math.degrees(math.atan2(dx, dz))
    level.solid(((a[0] + b[0]) / 2, y + 0.95, (a[1] + b[1]) / 2), (0.08, 0.08, length), hx(colour), yaw=yaw,
                surface="metal", cell=2.0)

    def posts(m):
        n = max(2, int(length / 1.5) + 1)
        for i in range(n):
            t = -length / 2 + length * i / (n - 1)
            box(m, (0, -0.5, t), (0.07, 1.0, 0.07), hx(colour))
    level.detail(posts, ((a[0] + b[0]) / 2, y + 0.95, (a[1] + b[1]) / 2), yaw)


def catwalk(level, x, z0, z1, height, width, colour, stair_at_south=True):
    length = z1 - z0
    level.solid((x, height - 0.15, (z0 + z1) / 2), (width, 0.3, length), hx(colour), surface="metal", cell=1.5)
    for zz in [z0 + 0.5 + i * (length - 1) / 4 for i in range(5)]:
        for side in (-1, 1):
            level.solid((x + side * (width / 2 - 0.2), (height - 0.3) / 2, zz), (0.25, height - 0.3, 0.25),
                        hx("3A3F42"), surface="metal", cell=2.0)
    inner = x + (width / 2 if x < 0 else -width / 2)
    railing(level, (inner, z0 + 3), (inner, z1), height)


def deathmatch():
    lvl = Level("TestMap", sun_euler=(48, 35), sun_colour=hx("FFF1D6"), sun_intensity=1.5,
                ambient=hx("9DB0C8"), exposure=0.8,
                sky=(hx("4F86C6"), hx("D9DFE0"), hx("8C7B62")), fog=(45, 140))
    sand, concrete, terracotta, teal, dark = hx("B89F73"), hx("B9AE9C"), hx("B5573B"), hx("3F7F86"), hx("4A4540")
    # Ground, tiled so each tile falls in one culling chunk.
    for ix in range(4):
        for iz in range(4):
            # Half-metre cells: the ground carries the long shadows of the walls and containers.
            lvl.solid((-24 + ix * 16, -0.25, -24 + iz * 16), (16, 0.5, 16), sand, surface="concrete", cell=0.5,
                      skip=GROUND_HIDDEN)
    # A paved cross through the middle.
    lvl.solid((0, 0.01, 0), (6, 0.02, 56), hx("A89C86"), collide=False, cell=1.0)
    lvl.solid((0, 0.012, 0), (56, 0.02, 6), hx("A89C86"), collide=False, cell=1.0)
    # The yard's walls, 5 m, with a terracotta band along the top.
    for a, b in (((-32, -32), (32, -32)), ((32, -32), (32, 32)), ((32, 32), (-32, 32)), ((-32, 32), (-32, -32))):
        lvl.wall(a, b, 4.4, 1.0, concrete)
        lvl.wall(a, b, 0.6, 1.2, terracotta, base=4.4)
    for cx, cz in ((-32, -32), (32, -32), (32, 32), (-32, 32)):
        lvl.solid((cx, 3.5, cz), (3, 7, 3), terracotta)
        lvl.solid((cx, 7.2, cz), (3.6, 0.4, 3.6), dark)

    # The keep: a two-storey block in the middle with doors on every side and a roof you can stand on.
    h, half = 4.0, 6.0
    for side in (-1, 1):
        for along in (-1, 1):
            # Each face is two wall pieces around a 2.4 m door.
            off = along * (half + 1.2) / 2 + along * 0.3
            lvl.solid((off, h / 2, side * half), (half - 1.2, h, 0.6), concrete)
            lvl.solid((side * half, h / 2, off), (0.6, h, half - 1.2), concrete)
        lvl.solid((0, h - 0.5, side * half), (2.4, 1.0, 0.6), concrete)  # lintels
        lvl.solid((side * half, h - 0.5, 0), (0.6, 1.0, 2.4), concrete)
    lvl.solid((0, h + 0.2, 0), (12.6, 0.4, 12.6), dark, surface="concrete")
    for side in (-1, 1):  # parapet with gaps
        lvl.solid((side * 3.7, h + 0.8, 6.1), (4.6, 0.8, 0.4), terracotta)
        lvl.solid((side * 3.7, h + 0.8, -6.1), (4.6, 0.8, 0.4), terracotta)
        lvl.solid((6.1, h + 0.8, side * 3.7), (0.4, 0.8, 4.6), terracotta)
        lvl.solid((-6.1, h + 0.8, side * 3.7), (0.4, 0.8, 4.6), terracotta)
    lvl.solid((0, 1.0, 0), (1.2, 2.0, 1.2), dark)  # a pillar inside
    crate(lvl, 3.4, 3.2)
    crate(lvl, -3.6, -3.0, yaw=20)
    # The ramp up the keep's east side, and a teal awning that marks it from afar.
    ramp(lvl, 7.6, -9.5, 0, h + 0.4, 9.0, 2.4, "6C7478")
    lvl.solid((7.6, 0.5 + (h + 0.4) / 2 - 0.5, -0.2), (2.4, h + 0.4, 1.0), dark, collide=True)

    # Catwalks along west and east walls: the second level, reached by ramps from the south.
    for x in (-28.5, 28.5):
        catwalk(lvl, x, -14, 22, 3.2, 3.0, "5E6B73")
        ramp(lvl, x, -24.5, 0, 3.2, 10.5, 2.4, "5E6B73")

    # Containers break the long lines; a stacked pair in the north-west is a landmark.
    for x, z, yaw, colour in ((-14, 18, 90, "A0412D"), (-14, 18, 90, None), (15, 14, 0, "35618A"),
                              (-16, -12, 0, "C99A2E"), (14, -16, 90, "A0412D"), (20, 2, 15, "3F7F86"),
                              (-21, 2, -10, "35618A")):
        if colour is None:
            container(lvl, x + 0.4, z, yaw, "C99A2E", y=2.6)
        else:
            container(lvl, x, z, yaw, colour)
    # Cover across the open ground.
    for x, z, yaw in ((0, -18, 90), (0, 18, 90), (-9, 9, 45), (9, -9, 45), (-10, -24, 0), (10, 24, 0)):
        sandbags(lvl, x, z, 3.0, yaw)
    for x, z, yaw in ((-6, -13, 90), (6, 13, 90), (-24, -6, 0), (24, 8, 0), (13, -3, 0), (-13, 4, 0)):
        barrier(lvl, x, z, yaw)
    for x, z in ((-20, 24), (-18.6, 24.3), (22, -25), (22, -23.6), (-25, -20), (5, -24), (-6, 25), (24, 20)):
        crate(lvl, x, z, yaw=(x * 7 + z * 3) % 30)
    crate(lvl, -19.3, 24.1, y=1.2, s=1.0)
    # The water tower in the north-east corner: the map's tallest landmark.
    for lx, lz in ((-1.6, -1.6), (1.6, -1.6), (1.6, 1.6), (-1.6, 1.6)):
        lvl.column((24 + lx, 0, 24 + lz), 0.22, 9.0, hx("3A3F42"))
    lvl.detail(lambda m: (prism(m, (0, 0, 0), 2.6, 3.2, 12, teal, axis="y", cap_colour=hx("2F5F65")),
                          prism(m, (0, 1.9, 0), 2.0, 0.6, 12, hx("2F5F65"), axis="y")),
               (24, 10.6, 24), occluder=((24, 10.6, 24), (4.6, 3.2, 4.6)))

    spawns = [((-27, -27), 45), ((27, -27), -45), ((27, 27), -135), ((-27, 27), 135), ((0, -27), 0), ((0, 27), 180),
              ((-25, 10), 90), ((25, -6), -90)]
    for (x, z), yaw in spawns:
        lvl.spawn((x, 0, z), yaw)
    lvl.marker("landmark", (24, 10.6, 24))
    lvl.marker("landmark", (0, 4.4, 0))
    return lvl


def shooting_range():
    lvl = Level("ShootingRange", sun_euler=(52, 30), sun_colour=hx("FFF3DE"), sun_intensity=1.5,
                ambient=hx("A3B4C9"), exposure=0.85,
                sky=(hx("4A83C4"), hx("DCE3E2"), hx("6F7A55")), fog=(40, 120))
    grass, concrete, earth, yellow, roof, white = hx("7E8F5A"), hx("A9A9A0"), hx("8C6F4E"), hx("D9B43A"), hx("7F8A91"), hx("E8E4D8")
    for ix in range(3):
        for iz in range(3):
            lvl.solid((-16 + ix * 16, -0.25, -16 + iz * 16), (16, 0.5, 16), grass, surface="concrete", cell=1.0,
                      skip=GROUND_HIDDEN)
    lvl.solid((0, 0.01, -10), (40, 0.02, 9), concrete, collide=False)  # the firing area's slab
    for a, b in (((-20, -20), (20, -20)), ((20, -20), (20, 20)), ((-20, 20), (-20, -20))):
        lvl.wall(a, b, 3.0, 0.6, concrete)
    # The back berm, earth sloping up behind the targets.
    lvl.solid((0, 1.6, 20.5), (40, 3.2, 4), earth, taper=0.8)
    # The firing line: a waist-high counter with gaps, under a roof on posts.
    for i in range(5):
        lvl.solid((-16 + i * 8, 0.5, -6), (5.6, 1.0, 0.5), concrete)
        lvl.solid((-16 + i * 8, 1.05, -6), (5.8, 0.1, 0.7), hx("6F5A45"), surface="wood")
    for x in (-18, -6, 6, 18):
        lvl.column((x, 0, -7.0), 0.15, 4.4, roof)
        lvl.column((x, 0, -15.5), 0.15, 4.4, roof)
    lvl.solid((0, 4.5, -11.25), (38, 0.2, 9.5), roof, surface="metal")
    # Lanes: low dividers, distance boards at 10 and 20 m.
    for x in (-12.5, -7.5, -2.5, 2.5, 7.5, 12.5):
        lvl.solid((x, 0.1, 5.5), (0.25, 0.2, 22), concrete)
    for z, label in ((4.0, 10), (14.0, 20)):
        for x in (-17, 17):
            lvl.column((x, 0, z), 0.08, 1.6, hx("3A3F42"))
            lvl.solid((x, 1.9, z), (1.4, 0.7, 0.08), yellow)
    # Sandbag cover between the lanes, as before.
    for i in range(6):
        x = -12.5 + 5 * i
        lvl.solid((x, 0.45, 3 if i % 2 else -3), (2, 0.9, 0.6), hx("A39167"), taper=0.85)
    # The watch tower: a landmark in the south-west corner.
    for lx, lz in ((-1.2, -1.2), (1.2, -1.2), (1.2, 1.2), (-1.2, 1.2)):
        lvl.column((-16 + lx, 0, -16.5 + lz), 0.14, 4.2, hx("5E3F22"), surface="wood")
    lvl.solid((-16, 4.3, -16.5), (3.2, 0.2, 3.2), hx("7A5634"), surface="wood")
    lvl.detail(lambda m: (box(m, (0, 1.5, 0), (3.6, 0.15, 3.6), roof), box(m, (0, 0.5, 1.55), (3.2, 1.0, 0.1), white)),
               (-16, 4.4, -16.5), occluder=((-16, 5.9, -16.5), (3.6, 0.15, 3.6)))
    for x, z in ((15, -15), (16.3, -15.2), (15.6, -16.4)):
        crate(lvl, x, z)
    for p in ((-8, 0, -14), (8, 0, -14), (-14, 0, 0), (14, 0, 0)):
        lvl.spawn(p, 0)
    for i in range(5):
        lvl.marker("target", (-10 + 5 * i, 0, 16))
    return lvl


def main():
    os.makedirs(OUT, exist_ok=True)
    for build in (shooting_range, deathmatch):
        lvl = build()
        size, vertices, triangles = lvl.write(os.path.join(OUT, lvl.name + ".glb"), os.path.join(OUT, lvl.name + ".json"))
        print("maps/%s.glb: %d bytes, %d vertices, %d triangles, %d colliders" %
              (lvl.name, size, vertices, triangles, len(lvl.colliders)))


if __name__ == "__main__":
    main()
