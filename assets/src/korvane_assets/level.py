"""A map under construction: solids (seen, solid, casting baked shadows), details (seen only), spawn
points and markers. Writes the map's model (.glb, light baked, split into chunks for culling) and its data
(.json: colliders, spawn points, markers, sun, sky and fog) that the game's scene builder reads."""
import json
import math

from .bake import Occluder, bake
from .gltf import Node, write_glb
from .mesh import Mesh, box, prism, quat_y, rotate_y

CHUNK = 16.0  # metres on a side of a culling chunk


def r(v, digits=4):
    return round(float(v), digits)


class Level:
    def __init__(self, name, sun_euler, sun_colour, sun_intensity, ambient, exposure, sky, fog):
        self.name = name
        self.sun_euler = sun_euler  # the game's Euler angles of the sun's object: pitch down, then yaw
        self.sun_colour = sun_colour
        self.sun_intensity = sun_intensity
        self.ambient = ambient
        self.exposure = exposure
        self.sky = sky  # zenith, horizon, ground
        self.fog = fog  # start, end (metres)
        self.chunks = {}
        self.occluders = []
        self.colliders = []
        self.spawns = []
        self.markers = {}

    def _chunk(self, centre):
        key = (math.floor(centre[0] / CHUNK), math.floor(centre[2] / CHUNK))
        if key not in self.chunks:
            self.chunks[key] = Mesh()
        return self.chunks[key]

    def solid(self, centre, size, colour, yaw=0.0, pitch=0.0, surface="concrete", taper=1.0, collide=True,
              cell=1.0, skip=()):
        """A box you can see, stand on and hide behind; `skip` leaves out faces no one sees ("-y", ...)."""
        part = Mesh()
        box(part, (0, 0, 0), size, colour, cell=cell if taper == 1.0 else None, taper=taper, skip=skip)
        self._chunk(centre).extend(part.moved(centre, yaw, pitch))
        self.occluders.append(Occluder(centre, size, yaw, pitch))
        if collide:
            self.colliders.append({"center": [r(v) for v in centre], "size": [r(v) for v in size],
                                   "euler": [r(pitch), r(yaw), 0], "surface": surface})

    def detail(self, build, centre, yaw=0.0, occluder=None):
        """Seen only: `build(mesh)` fills a mesh around the origin that is turned and moved into place."""
        part = Mesh()
        build(part)
        self._chunk(centre).extend(part.moved(centre, yaw))
        if occluder:
            self.occluders.append(Occluder(*occluder))

    def column(self, centre, radius, height, colour, sides=8, surface="metal"):
        """An upright prism standing on `centre`, solid as its bounding box."""
        c = (centre[0], centre[1] + height / 2, centre[2])
        self.detail(lambda m: prism(m, (0, 0, 0), radius, height, sides, colour, axis="y"), c)
        self.occluders.append(Occluder(c, (radius * 1.6, height, radius * 1.6)))
        self.colliders.append({"center": [r(v) for v in c], "size": [r(radius * 1.8), r(height), r(radius * 1.8)],
                               "euler": [0, 0, 0], "surface": surface})

    def wall(self, a, b, height, thickness, colour, base=0.0, surface="concrete"):
        """A straight wall from a to b (x, z), cut into chunk-sized pieces."""
        dx, dz = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dx, dz)
        pieces = max(1, math.ceil(length / CHUNK))
        yaw = math.degrees(math.atan2(dx, dz))
        for i in range(pieces):
            t = (i + 0.5) / pieces
            centre = (a[0] + dx * t, base + height / 2, a[1] + dz * t)
            self.solid(centre, (thickness, height, length / pieces), colour, yaw=yaw, surface=surface)

    def spawn(self, position, yaw):
        self.spawns.append({"position": [r(v) for v in position], "yaw": r(yaw)})

    def marker(self, kind, position, yaw=0.0):
        self.markers.setdefault(kind, []).append({"position": [r(v) for v in position], "yaw": r(yaw)})

    def write(self, glb_path, json_path):
        pitch, yaw = math.radians(self.sun_euler[0]), math.radians(self.sun_euler[1])
        # The sun's forward (+Z) after pitching down and turning: the way its light travels.
        direction = (math.cos(pitch) * math.sin(yaw), -math.sin(pitch), math.cos(pitch) * math.cos(yaw))
        meshes = [self.chunks[k] for k in sorted(self.chunks)]
        bake(meshes, self.occluders, direction, self.sun_colour, self.sun_intensity, self.ambient, self.exposure)
        root = Node(self.name)
        for key in sorted(self.chunks):
            root.add(Node("Chunk %d %d" % key, mesh=self.chunks[key], baked=True))
        size = write_glb(glb_path, [root])
        data = {
            "scene": self.name,
            "model": "maps/%s.glb" % self.name,
            "sun": {"euler": [r(self.sun_euler[0]), r(self.sun_euler[1]), 0], "color": [r(v) for v in self.sun_colour[:3]],
                    "intensity": r(self.sun_intensity)},
            "ambient": [r(v) for v in self.ambient[:3]],
            "exposure": r(self.exposure),
            "sky": {"zenith": [r(v) for v in self.sky[0][:3]], "horizon": [r(v) for v in self.sky[1][:3]],
                    "ground": [r(v) for v in self.sky[2][:3]]},
            "fog": {"start": r(self.fog[0]), "end": r(self.fog[1])},
            "spawnPoints": self.spawns,
            "markers": {k: self.markers[k] for k in sorted(self.markers)},
            "colliders": self.colliders,
        }
        with open(json_path, "w") as f:
            json.dump(data, f, indent=1, sort_keys=True)
            f.write("\n")
        vertices = sum(len(m.positions) for m in meshes)
        triangles = sum(len(m.indices) // 3 for m in meshes)
        return size, vertices, triangles


__all__ = ["Level", "quat_y", "rotate_y"]
