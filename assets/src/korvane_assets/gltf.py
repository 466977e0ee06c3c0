"""A small glTF 2.0 binary (.glb) writer: meshes with positions, normals and vertex colours, named nodes in
a hierarchy, and materials that say whether their light is baked.

Meshes are authored in the game's own axes (left-handed: +X right, +Y up, +Z forward; triangles clockwise
seen from outside). glTF is right-handed with +X to the left of an asset facing +Z, so X is mirrored on the
way out, which also turns clockwise triangles into glTF's counter-clockwise ones. The loader mirrors back.
Output is byte-for-byte the same for the same input: no time stamps, sorted JSON, fixed packing.
"""
import json
import struct

from .mesh import srgb_to_linear

ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963
FLOAT = 5126
UNSIGNED_SHORT = 5123
UNSIGNED_INT = 5125


class Node:
    def __init__(self, name, mesh=None, translation=(0, 0, 0), rotation=(0, 0, 0, 1), baked=False, extras=None):
        self.name = name
        self.mesh = mesh
        self.translation = translation
        self.rotation = rotation  # quaternion x, y, z, w in the game's axes
        self.baked = baked
        self.extras = extras
        self.children = []

    def add(self, child):
        self.children.append(child)
        return child


def _pad(data, byte=b"\0"):
    return data + byte * ((4 - len(data) % 4) % 4)


def write_glb(path, roots, generator="korvane assets/src"):
    gltf = {
        "asset": {"version": "2.0", "generator": generator},
        "scene": 0,
        "scenes": [{"nodes": []}],
        "nodes": [],
        "meshes": [],
        "materials": [
            {"name": "Lit", "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1], "metallicFactor": 0,
                                                     "roughnessFactor": 1}},
            {"name": "Baked", "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1], "metallicFactor": 0,
                                                       "roughnessFactor": 1},
             "extras": {"bakedLight": True}},
        ],
        "accessors": [],
        "bufferViews": [],
        "buffers": [],
    }
    blob = bytearray()

    def view(data, target):
        nonlocal blob
        offset = len(blob)
        blob += _pad(data)
        gltf["bufferViews"].append({"buffer": 0, "byteOffset": offset, "byteLength": len(data), "target": target})
        return len(gltf["bufferViews"]) - 1

    def accessor(data, component, count, kind, target, normalized=False, bounds=None):
        a = {"bufferView": view(data, target), "componentType": component, "count": count, "type": kind}
        if normalized:
            a["normalized"] = True
        if bounds:
            a["min"], a["max"] = bounds
        gltf["accessors"].append(a)
        return len(gltf["accessors"]) - 1

    def add_mesh(mesh, name, baked):
        n = len(mesh.positions)
        pos = [(-p[0], p[1], p[2]) for p in mesh.positions]
        lo = [min(p[i] for p in pos) for i in range(3)]
        hi = [max(p[i] for p in pos) for i in range(3)]
        pos_data = b"".join(struct.pack("<3f", *p) for p in pos)
        nrm_data = b"".join(struct.pack("<3f", -q[0], q[1], q[2]) for q in mesh.normals)
        col_data = b"".join(
            struct.pack("<4H", *(max(0, min(65535, round(v * 65535))) for v in
                                 (srgb_to_linear(c[0]), srgb_to_linear(c[1]), srgb_to_linear(c[2]), c[3])))
            for c in mesh.colors)
        wide = n > 65535
        idx_data = b"".join(struct.pack("<I" if wide else "<H", i) for i in mesh.indices)
        prim = {
            "attributes": {
                "POSITION": accessor(pos_data, FLOAT, n, "VEC3", ARRAY_BUFFER,
                                     bounds=([round(v, 6) for v in lo], [round(v, 6) for v in hi])),
                "NORMAL": accessor(nrm_data, FLOAT, n, "VEC3", ARRAY_BUFFER),
                "COLOR_0": accessor(col_data, UNSIGNED_SHORT, n, "VEC4", ARRAY_BUFFER, normalized=True),
            },
            "indices": accessor(idx_data, UNSIGNED_INT if wide else UNSIGNED_SHORT, len(mesh.indices), "SCALAR",
                                ELEMENT_ARRAY_BUFFER),
            "material": 1 if baked else 0,
        }
        gltf["meshes"].append({"name": name, "primitives": [prim]})
        return len(gltf["meshes"]) - 1

    def add_node(node):
        entry = {"name": node.name}
        gltf["nodes"].append(entry)
        index = len(gltf["nodes"]) - 1
        t = node.translation
        if any(abs(v) > 0 for v in t):
            entry["translation"] = [round(-t[0], 6), round(t[1], 6), round(t[2], 6)]
        q = node.rotation
        if tuple(q) != (0, 0, 0, 1):
            # Mirroring X keeps the x component and negates y and z.
            entry["rotation"] = [round(q[0], 7), round(-q[1], 7), round(-q[2], 7), round(q[3], 7)]
        if node.mesh is not None and node.mesh.indices:
            entry["mesh"] = add_mesh(node.mesh, node.name, node.baked)
        if node.extras:
            entry["extras"] = node.extras
        if node.children:
            entry["children"] = [add_node(c) for c in node.children]
        return index

    gltf["scenes"][0]["nodes"] = [add_node(r) for r in roots]
    gltf["buffers"].append({"byteLength": len(blob)})
    text = _pad(json.dumps(gltf, sort_keys=True, separators=(",", ":")).encode(), b" ")
    out = struct.pack("<III", 0x46546C67, 2, 12 + 8 + len(text) + 8 + len(blob))
    out += struct.pack("<II", len(text), 0x4E4F534A) + text
    out += struct.pack("<II", len(blob), 0x004E4942) + bytes(blob)
    with open(path, "wb") as f:
        f.write(out)
    return len(out)
