"""The player character and every item of assets/equipment.json. Run by scripts/assets; writes assets/models/.

character.glb is the rig: one node a body-part bone, in the hierarchy and at the offsets the game's humanoid
rig animates (and the ragdoll's joints connect), each with the part's mesh in the bone's own frame.
equipment.glb has one root node an item ID with its model (grip at the origin, pointing along +Z) and, for
guns, a "Muzzle" child at the barrel's tip.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))

from korvane_assets.gltf import Node, write_glb  # noqa: E402
from korvane_assets.mesh import Mesh, box, hex_colour as hx, prism  # noqa: E402

HERE = os.path.dirname(__file__)
OUT = os.path.join(os.environ.get("KORVANE_ASSETS_OUT", os.path.join(os.path.dirname(__file__), "..")), "models")

# ---- the character ----

SKIN, SKIN_DARK = hx("D9A47E"), hx("B07E5C")
SHIRT, VEST, TROUSERS, BOOTS = hx("7C7452"), hx("4B5A3A"), hx("4F5A44"), hx("2B2520")
HELMET, HELMET_BAND, VISOR, EYES, GLOVES = hx("5C6B45"), hx("2F3527"), hx("1E2A30"), hx("1A1714"), hx("2E2A26")
BELT, STRAP = hx("3A3228"), hx("34301F")

# name, parent, offset from the parent bone (the rig), and how to draw it in the bone's frame.
BONES = [
    ("Pelvis", None, (0, 0.95, 0)),
    ("LeftHips", "Pelvis", (-0.1, -0.05, 0)),
    ("LeftKnee", "LeftHips", (0, -0.42, 0)),
    ("LeftFoot", "LeftKnee", (0, -0.42, 0)),
    ("RightHips", "Pelvis", (0.1, -0.05, 0)),
    ("RightKnee", "RightHips", (0, -0.42, 0)),
    ("RightFoot", "RightKnee", (0, -0.42, 0)),
    ("MiddleSpine", "Pelvis", (0, 0.3, 0)),
    ("LeftArm", "MiddleSpine", (-0.25, 0.26, 0)),
    ("LeftElbow", "LeftArm", (0, -0.28, 0)),
    ("RightArm", "MiddleSpine", (0.25, 0.26, 0)),
    ("RightElbow", "RightArm", (0, -0.28, 0)),
    ("Head", "MiddleSpine", (0, 0.4, 0)),
]


def pelvis(m):
    box(m, (0, 0.0, 0), (0.34, 0.2, 0.21), TROUSERS)
    box(m, (0, 0.09, 0), (0.36, 0.06, 0.23), BELT)
    box(m, (0.14, 0.02, 0.05), (0.07, 0.1, 0.06), STRAP)  # a pouch on the hip


def thigh(m):
    box(m, (0, -0.21, 0), (0.16, 0.44, 0.17), TROUSERS, taper=0.85)
    box(m, (0.085, -0.22, 0.01), (0.03, 0.12, 0.1), STRAP)  # a side pocket


def shin(m):
    box(m, (0, -0.16, 0), (0.13, 0.34, 0.14), TROUSERS, taper=1.12)
    box(m, (0, -0.02, 0.075), (0.11, 0.09, 0.03), hx("3D4636"))  # knee pad
    box(m, (0, -0.36, 0), (0.14, 0.1, 0.15), BOOTS)


def foot(m):
    box(m, (0, -0.01, 0.05), (0.13, 0.09, 0.27), BOOTS, taper=0.9)
    box(m, (0, -0.045, 0.05), (0.14, 0.02, 0.28), hx("161310"))  # sole


def torso(m):
    box(m, (0, 0.1, 0), (0.38, 0.46, 0.2), SHIRT, taper=1.12)
    box(m, (0, 0.12, 0), (0.36, 0.34, 0.25), VEST)  # plate carrier
    for x in (-0.1, 0, 0.1):
        box(m, (x, 0.03, 0.13), (0.08, 0.1, 0.04), STRAP)  # magazine pouches
    box(m, (0, 0.34, 0), (0.2, 0.05, 0.16), SHIRT)  # collar


def upper_arm(m):
    box(m, (0, -0.12, 0), (0.12, 0.28, 0.12), SHIRT, taper=0.92)
    box(m, (0, -0.04, 0), (0.13, 0.1, 0.13), VEST)  # shoulder pad


def forearm(m):
    box(m, (0, -0.1, 0), (0.1, 0.2, 0.1), SHIRT, taper=0.9)
    box(m, (0, -0.21, 0), (0.085, 0.06, 0.085), SKIN)
    box(m, (0, -0.27, 0.01), (0.09, 0.09, 0.1), GLOVES)


def head(m):
    box(m, (0, -0.02, 0), (0.1, 0.08, 0.1), SKIN_DARK)  # neck
    box(m, (0, 0.11, 0), (0.21, 0.23, 0.23), SKIN)
    box(m, (0, 0.05, 0.117), (0.16, 0.06, 0.01), SKIN_DARK)  # jaw shadow
    box(m, (0, 0.1, 0.125), (0.04, 0.05, 0.03), SKIN_DARK)  # nose
    for x in (-0.05, 0.05):
        box(m, (x, 0.145, 0.117), (0.035, 0.025, 0.01), EYES)
        box(m, (x * 2.3, 0.12, 0), (0.02, 0.06, 0.05), SKIN_DARK)  # ears
    # The helmet: a wide dome and a dark band, so the head reads against any wall.
    box(m, (0, 0.255, -0.005), (0.26, 0.1, 0.27), HELMET, taper=0.78)
    box(m, (0, 0.2, -0.005), (0.265, 0.04, 0.275), HELMET_BAND)
    box(m, (0, 0.215, 0.14), (0.16, 0.03, 0.02), VISOR)


DRAW = {"Pelvis": pelvis, "LeftHips": thigh, "RightHips": thigh, "LeftKnee": shin, "RightKnee": shin,
        "LeftFoot": foot, "RightFoot": foot, "MiddleSpine": torso, "LeftArm": upper_arm, "RightArm": upper_arm,
        "LeftElbow": forearm, "RightElbow": forearm, "Head": head}


def character():
    nodes = {}
    roots = []
    for name, parent, offset in BONES:
        m = Mesh()
        DRAW[name](m)
        node = Node(name, mesh=m, translation=offset)
        nodes[name] = node
        (nodes[parent].add(node) if parent else roots.append(node))
    return _root("Character", roots)


def _root(name, children):
    root = Node(name)
    for c in children:
        root.add(c)
    return [root]


# ---- equipment ----

STEEL, BLACK, WOOD, OLIVE, TAN, SILVER, GLASS = (hx("2E3136"), hx("17181B"), hx("7A4A24"), hx("555C43"),
                                                  hx("A8926A"), hx("A4A7AD"), hx("3E6A80"))


def barrel(m, z0, length, radius=0.012, y=0.055, colour=STEEL):
    prism(m, (0, y, z0 + length / 2), radius, length, 6, colour)


def rifle(body, furniture, barrel_length, scope=False, carry=False, mag=0.15, curved=False, bolt=False):
    m = Mesh()
    box(m, (0, 0.06, 0.12), (0.06, 0.09, 0.42), body)  # receiver
    box(m, (0, 0.105, 0.1), (0.05, 0.01, 0.3), BLACK)  # top rail
    box(m, (0, 0.05, 0.42), (0.058, 0.065, 0.22), furniture, taper=0.9)  # hand guard
    barrel(m, 0.33, barrel_length)
    box(m, (0, 0.075, 0.33 + barrel_length - 0.01), (0.022, 0.04, 0.02), BLACK)  # front sight
    box(m, (0, 0.03, -0.25), (0.05, 0.1, 0.3), furniture, taper=0.85)  # stock
    box(m, (0, 0.0, -0.4), (0.055, 0.14, 0.03), BLACK)  # butt plate
    box(m, (0, -0.05, 0.0), (0.04, 0.11, 0.05), furniture)  # grip
    box(m, (0, -0.005, 0.04), (0.01, 0.03, 0.05), BLACK)  # trigger guard
    if mag > 0.05:
        if curved:
            m.extend(_box_mesh((0, -mag / 2, 0), (0.035, mag, 0.07), BLACK).moved((0, -0.02, 0.17), pitch=-14))
        else:
            box(m, (0, -0.03 - mag / 2, 0.16), (0.035, mag, 0.07), BLACK)
    if scope:
        prism(m, (0, 0.15, 0.12), 0.022, 0.26, 8, BLACK)
        prism(m, (0, 0.15, 0.255), 0.026, 0.012, 8, GLASS)
        box(m, (0, 0.12, 0.06), (0.02, 0.03, 0.02), BLACK)
        box(m, (0, 0.12, 0.19), (0.02, 0.03, 0.02), BLACK)
    if carry:
        box(m, (0, 0.13, 0.08), (0.025, 0.04, 0.16), body)
    if bolt:
        box(m, (0.045, 0.08, 0.02), (0.04, 0.015, 0.015), SILVER)
        box(m, (0.065, 0.08, 0.02), (0.018, 0.02, 0.02), SILVER)
    return m, (0, 0.055, 0.33 + barrel_length)


def _box_mesh(centre, size, colour):
    m = Mesh()
    box(m, centre, size, colour)
    return m


def shotgun(double):
    m = Mesh()
    box(m, (0, 0.06, 0.1), (0.065, 0.09, 0.36), BLACK)
    box(m, (0, 0.03, -0.26), (0.05, 0.1, 0.34), WOOD if double else BLACK, taper=0.85)
    box(m, (0, -0.05, 0.0), (0.04, 0.11, 0.05), BLACK)
    if double:
        for x in (-0.017, 0.017):
            prism(m, (x, 0.07, 0.58), 0.015, 0.62, 8, STEEL)
        box(m, (0, 0.04, 0.42), (0.06, 0.04, 0.24), WOOD, taper=0.9)
        return m, (0, 0.07, 0.89)
    barrel(m, 0.27, 0.56, radius=0.016, y=0.075)
    prism(m, (0, 0.04, 0.5), 0.017, 0.48, 8, STEEL)  # magazine tube
    box(m, (0, 0.035, 0.42), (0.06, 0.05, 0.16), OLIVE)  # pump
    box(m, (0, 0.11, 0.02), (0.03, 0.02, 0.14), BLACK)  # ghost ring sight
    return m, (0, 0.075, 0.83)


def pistol():
    m = Mesh()
    box(m, (0, 0.07, 0.07), (0.04, 0.05, 0.22), SILVER)  # slide
    box(m, (0, 0.098, 0.07), (0.03, 0.008, 0.2), STEEL)
    box(m, (0, 0.035, 0.06), (0.036, 0.03, 0.18), STEEL)  # frame
    box(m, (0, -0.02, -0.005), (0.035, 0.12, 0.055), BLACK, taper=0.9)  # grip
    box(m, (0, 0.01, 0.045), (0.008, 0.03, 0.04), BLACK)
    barrel(m, 0.17, 0.04, radius=0.01, y=0.075)
    return m, (0, 0.075, 0.21)


def bullpup(body):
    m = Mesh()
    box(m, (0, 0.06, 0.02), (0.07, 0.11, 0.5), body, taper=0.92)
    box(m, (0, 0.13, 0.05), (0.04, 0.03, 0.2), BLACK)
    box(m, (0, 0.118, -0.08), (0.05, 0.01, 0.3), hx("24262A"))  # top magazine
    barrel(m, 0.27, 0.1, radius=0.011, y=0.07)
    box(m, (0, -0.04, 0.1), (0.04, 0.1, 0.05), BLACK)
    box(m, (0, -0.01, 0.17), (0.05, 0.04, 0.05), body)  # thumbhole front
    return m, (0, 0.07, 0.37)


def compact(body, vector=False):
    m = Mesh()
    box(m, (0, 0.06, 0.08), (0.06, 0.1, 0.3), body)
    box(m, (0, 0.118, 0.08), (0.04, 0.015, 0.22), BLACK)
    barrel(m, 0.23, 0.08, radius=0.013)
    if vector:
        m.extend(_box_mesh((0, -0.08, 0), (0.035, 0.16, 0.06), BLACK).moved((0, 0, 0.14), pitch=8))
        box(m, (0, -0.02, 0.2), (0.05, 0.06, 0.08), body)
    else:
        box(m, (0, -0.08, 0.12), (0.035, 0.16, 0.06), BLACK)
    box(m, (0, -0.04, 0.0), (0.04, 0.1, 0.05), BLACK)
    box(m, (0, 0.04, -0.16), (0.03, 0.07, 0.2), BLACK)
    box(m, (0, 0.03, -0.27), (0.04, 0.1, 0.02), BLACK)
    return m, (0, 0.055, 0.31)


def grenade():
    m = Mesh()
    prism(m, (0, 0, 0.05), 0.045, 0.1, 8, OLIVE, axis="y")
    prism(m, (0, 0.0, 0.05), 0.048, 0.02, 8, hx("3D4430"), axis="y")  # a ridge round the middle
    prism(m, (0, 0.06, 0.05), 0.018, 0.03, 6, STEEL, axis="y")  # fuse
    box(m, (0.02, 0.04, 0.05), (0.01, 0.06, 0.018), STEEL)  # lever
    prism(m, (-0.025, 0.065, 0.05), 0.012, 0.004, 8, hx("C9A23A"), axis="x")  # pin ring
    return m


def radio():
    m = Mesh()
    box(m, (0, 0, 0.05), (0.09, 0.16, 0.05), OLIVE)
    box(m, (0, 0.045, 0.077), (0.06, 0.04, 0.005), hx("8FC7A0"))  # screen
    for i in range(3):
        box(m, (-0.02 + 0.02 * i, -0.03, 0.077), (0.012, 0.012, 0.006), hx("C9A23A"))  # keys
    prism(m, (0.03, 0.14, 0.05), 0.005, 0.14, 6, BLACK, axis="y")  # antenna
    box(m, (-0.02, 0.09, 0.05), (0.02, 0.02, 0.02), hx("B5573B"))  # the call button
    return m


def equipment_models():
    rows = json.load(open(os.path.join(HERE, "..", "equipment.json")))["equipments"]
    designs = {
        "item.akm": lambda: rifle(STEEL, WOOD, 0.22, mag=0.17, curved=True),
        "item.m4a1": lambda: rifle(BLACK, BLACK, 0.2, carry=True, mag=0.15),
        "item.ump": lambda: compact(hx("383B40")),
        "item.benm4": lambda: shotgun(False),
        "item.svd": lambda: rifle(STEEL, WOOD, 0.38, scope=True, mag=0.12),
        "item.k98": lambda: rifle(WOOD, WOOD, 0.42, scope=True, mag=0.0, bolt=True),
        "item.eagle": pistol,
        "item.p90": lambda: bullpup(OLIVE),
        "item.vector": lambda: compact(TAN, vector=True),
        "item.dt10": lambda: shotgun(True),
    }
    roots = []
    for row in rows:
        item = row["ID"]
        if item in designs:
            mesh, muzzle = designs[item]()
            node = Node(item, mesh=mesh)
            node.add(Node("Muzzle", translation=muzzle))
        elif "Grenade" in row.get("Parameters", {}):
            node = Node(item, mesh=grenade())
        elif "Airstrike" in row.get("Parameters", {}):
            node = Node(item, mesh=radio())
        else:
            raise SystemExit("models.py: no model for %s of equipment.json" % item)
        roots.append(node)
    return roots


def props():
    target = Mesh()
    box(target, (0, 0.9, 0), (0.8, 1.6, 0.1), hx("E8E4D8"))
    for i, (size, colour) in enumerate(((0.62, "B5573B"), (0.44, "E8E4D8"), (0.26, "B5573B"), (0.1, "1A1714"))):
        box(target, (0, 1.15, -0.052 - i * 0.003), (size, size, 0.004), hx(colour))
    box(target, (0, 0.45, -0.052), (0.5, 0.5, 0.004), hx("C9C2B0"))  # the body zone
    stand = Mesh()
    for x in (-0.35, 0.35):
        box(stand, (x, 0.05, 0.15), (0.06, 0.1, 0.5), hx("3A3F42"))
    return [Node("Target", mesh=target), Node("TargetStand", mesh=stand)]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, roots in (("character", character()), ("equipment", equipment_models()), ("props", props())):
        size = write_glb(os.path.join(OUT, name + ".glb"), roots)
        print("models/%s.glb: %d bytes" % (name, size))


if __name__ == "__main__":
    main()
