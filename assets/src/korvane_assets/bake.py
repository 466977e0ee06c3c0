"""Light baked into vertex colours: the sun with soft shadows from the map's solids, and sky light with
ambient occlusion. The result is the colour shown on screen (tone mapped, sRGB), its alpha the sun's share
of it, which the renderer takes away where a dynamic shadow falls. Deterministic: fixed ray sets."""
import math

import numpy as np

from .mesh import srgb_to_linear


def filmic(x):
    """The renderer's tone curve (Narkowicz's ACES fit), on linear values."""
    return np.clip((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0)


def encode_srgb(c):
    c = np.clip(c, 0.0, 1.0)
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * np.power(c, 1 / 2.4) - 0.055)


class Occluder:
    """A solid box that blocks light: centre, size, and its turn about Y then pitch about X in degrees."""

    def __init__(self, centre, size, yaw=0.0, pitch=0.0):
        self.centre = np.array(centre, dtype=np.float64)
        self.half = np.array(size, dtype=np.float64) / 2
        y, p = math.radians(yaw), math.radians(pitch)
        ry = np.array([[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]])
        rx = np.array([[1, 0, 0], [0, math.cos(p), -math.sin(p)], [0, math.sin(p), math.cos(p)]])
        self.rotation = ry @ rx  # local to world


def _blocked(origins, dirs, occluders, max_distance):
    hit = np.zeros(len(origins), dtype=bool)
    for box in occluders:
        local_o = (origins - box.centre) @ box.rotation
        local_d = dirs @ box.rotation
        with np.errstate(divide="ignore", invalid="ignore"):
            inv = 1.0 / np.where(np.abs(local_d) < 1e-9, 1e-9, local_d)
            t1 = (-box.half - local_o) * inv
            t2 = (box.half - local_o) * inv
        tmin = np.max(np.minimum(t1, t2), axis=1)
        tmax = np.min(np.maximum(t1, t2), axis=1)
        # A ray that only grazes a box it starts on (a wall's foot on the ground) is not blocked by it.
        hit |= (tmax > np.maximum(tmin, 1e-3)) & (tmin < max_distance)
    return hit


def _hemisphere(count):
    """Cosine-weighted directions about +Z on a fixed spiral."""
    golden = math.pi * (3 - math.sqrt(5))
    out = []
    for i in range(count):
        r = math.sqrt((i + 0.5) / count)
        a = i * golden
        out.append((r * math.cos(a), r * math.sin(a), math.sqrt(max(0.0, 1 - r * r))))
    return np.array(out)


def bake(meshes, occluders, sun_direction, sun_colour, sun_intensity, ambient, exposure, ao_rays=20,
         ao_distance=4.0):
    """Replaces each mesh's vertex colours (albedo, sRGB) by its baked, displayed colour."""
    sun = -np.array(sun_direction, dtype=np.float64)
    sun /= np.linalg.norm(sun)
    sun_rgb = np.array([srgb_to_linear(c) for c in sun_colour[:3]]) * sun_intensity
    ambient_rgb = np.array([srgb_to_linear(c) for c in ambient[:3]])
    hemi = _hemisphere(ao_rays)
    for mesh in meshes:
        if not mesh.positions:
            continue
        p = np.array(mesh.positions, dtype=np.float64)
        n = np.array(mesh.normals, dtype=np.float64)
        albedo = np.array([[srgb_to_linear(c[0]), srgb_to_linear(c[1]), srgb_to_linear(c[2])] for c in mesh.colors])
        origins = p + n * 0.03
        nl = np.clip(n @ sun, 0.0, None)
        lit = ~_blocked(origins, np.tile(sun, (len(p), 1)), occluders, 500.0)
        direct = nl * lit
        # A tangent frame per vertex, turned by a fixed per-vertex angle so the ray set does not band.
        helper = np.where(np.abs(n[:, 1:2]) < 0.9, np.array([[0, 1, 0]]), np.array([[1, 0, 0]]))
        t = np.cross(helper, n)
        t /= np.linalg.norm(t, axis=1, keepdims=True)
        b = np.cross(n, t)
        turn = (np.arange(len(p)) * 2.399963) % (2 * math.pi)
        c, s = np.cos(turn)[:, None], np.sin(turn)[:, None]
        t, b = t * c + b * s, b * c - t * s
        open_sky = np.zeros(len(p))
        for d in hemi:
            dirs = t * d[0] + b * d[1] + n * d[2]
            open_sky += ~_blocked(origins, dirs, occluders, ao_distance)
        open_sky /= len(hemi)
        sky = ambient_rgb[None, :] * (0.5 + 0.5 * open_sky[:, None]) * (0.85 + 0.15 * n[:, 1:2])
        sun_part = sun_rgb[None, :] * direct[:, None]
        # Sunlight thrown back up by the ground, so what faces down (under a roof, a ledge) is not black.
        bounce = (sun_rgb * 0.12 * max(float(sun[1]), 0.0))[None, :] * (0.3 + 0.7 * np.clip(-n[:, 1:2], 0, 1))
        radiance = albedo * (sky + sun_part + bounce)
        shown = encode_srgb(filmic(radiance * exposure))
        share = np.clip(sun_part.sum(axis=1) / np.maximum((sky + sun_part + bounce).sum(axis=1), 1e-6), 0.0, 1.0)
        mesh.colors = [tuple(round(float(v), 5) for v in (shown[i, 0], shown[i, 1], shown[i, 2], share[i]))
                       for i in range(len(p))]
