#include "game/weapons/WeaponModels.h"

#include <memory>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace Korvane {

using namespace Engine;

namespace {

// Sizes in metres; every part is a box (centre, size, colour).
struct Part {
    Vector3 centre, size;
    Color color;
};

constexpr Color Steel{0.17f, 0.18f, 0.2f, 1};
constexpr Color Black{0.08f, 0.08f, 0.09f, 1};
constexpr Color Wood{0.45f, 0.27f, 0.12f, 1};
constexpr Color Olive{0.33f, 0.36f, 0.27f, 1};
constexpr Color Tan{0.66f, 0.57f, 0.42f, 1};
constexpr Color Silver{0.62f, 0.63f, 0.66f, 1};
constexpr Color Glass{0.2f, 0.35f, 0.45f, 1};

struct Design {
    std::vector<Part> parts;
    Vector3 muzzle;
};

Design Rifle(Color body, Color furniture, float barrel, bool scope, bool carryHandle, float mag) {
    Design d;
    d.parts = {
        {{0, 0.06f, 0.12f}, {0.06f, 0.09f, 0.42f}, body},                      // receiver
        {{0, 0.055f, 0.33f + barrel / 2}, {0.025f, 0.025f, barrel}, Steel},    // barrel
        {{0, 0.05f, 0.42f}, {0.055f, 0.06f, 0.2f}, furniture},                 // hand guard
        {{0, 0.04f, -0.25f}, {0.05f, 0.09f, 0.3f}, furniture},                 // stock
        {{0, -0.05f, 0.0f}, {0.04f, 0.11f, 0.05f}, furniture},                 // grip
        {{0, -0.03f - mag / 2, 0.16f}, {0.035f, mag, 0.07f}, Black},           // magazine
    };
    if (scope) {
        d.parts.push_back({{0, 0.15f, 0.12f}, {0.045f, 0.045f, 0.26f}, Black});
        d.parts.push_back({{0, 0.15f, 0.255f}, {0.05f, 0.05f, 0.01f}, Glass});
    }
    if (carryHandle) d.parts.push_back({{0, 0.13f, 0.1f}, {0.025f, 0.04f, 0.18f}, body});
    d.muzzle = {0, 0.055f, 0.33f + barrel};
    return d;
}

Design Shotgun(bool doubleBarrel) {
    Design d;
    d.parts = {
        {{0, 0.06f, 0.1f}, {0.065f, 0.09f, 0.36f}, Black},
        {{0, 0.04f, -0.26f}, {0.05f, 0.1f, 0.34f}, doubleBarrel ? Wood : Black},
        {{0, -0.05f, 0.0f}, {0.04f, 0.11f, 0.05f}, Black},
    };
    if (doubleBarrel) {
        d.parts.push_back({{-0.017f, 0.07f, 0.58f}, {0.03f, 0.03f, 0.62f}, Steel});
        d.parts.push_back({{0.017f, 0.07f, 0.58f}, {0.03f, 0.03f, 0.62f}, Steel});
        d.parts.push_back({{0, 0.04f, 0.42f}, {0.06f, 0.04f, 0.24f}, Wood});
    } else {
        d.parts.push_back({{0, 0.075f, 0.55f}, {0.03f, 0.03f, 0.56f}, Steel});
        d.parts.push_back({{0, 0.04f, 0.5f}, {0.035f, 0.035f, 0.48f}, Steel});  // magazine tube
        d.parts.push_back({{0, 0.035f, 0.42f}, {0.06f, 0.05f, 0.16f}, Black});  // pump
    }
    d.muzzle = doubleBarrel ? Vector3{0, 0.07f, 0.89f} : Vector3{0, 0.075f, 0.83f};
    return d;
}

Design Pistol() {
    Design d;
    d.parts = {
        {{0, 0.07f, 0.07f}, {0.04f, 0.05f, 0.22f}, Silver},
        {{0, -0.01f, 0.0f}, {0.035f, 0.13f, 0.055f}, Black},
        {{0, 0.075f, 0.19f}, {0.02f, 0.02f, 0.03f}, Steel},
    };
    d.muzzle = {0, 0.075f, 0.205f};
    return d;
}

Design Bullpup(Color body) {
    Design d;
    d.parts = {
        {{0, 0.06f, 0.02f}, {0.07f, 0.11f, 0.5f}, body},
        {{0, 0.13f, 0.05f}, {0.04f, 0.03f, 0.2f}, Black},
        {{0, 0.07f, 0.31f}, {0.022f, 0.022f, 0.12f}, Steel},
        {{0, -0.04f, 0.1f}, {0.04f, 0.1f, 0.05f}, Black},
    };
    d.muzzle = {0, 0.07f, 0.37f};
    return d;
}

Design Compact(Color body) {
    Design d;
    d.parts = {
        {{0, 0.06f, 0.08f}, {0.06f, 0.1f, 0.3f}, body},
        {{0, 0.055f, 0.27f}, {0.025f, 0.025f, 0.08f}, Black},
        {{0, -0.08f, 0.12f}, {0.035f, 0.16f, 0.06f}, Black},
        {{0, -0.04f, 0.0f}, {0.04f, 0.1f, 0.05f}, Black},
        {{0, 0.04f, -0.16f}, {0.03f, 0.07f, 0.2f}, Black},
    };
    d.muzzle = {0, 0.055f, 0.31f};
    return d;
}

Design Grenade() {
    Design d;
    d.parts = {
        {{0, 0, 0}, {0.07f, 0.09f, 0.07f}, Olive},             // body
        {{0, 0.0f, 0}, {0.075f, 0.05f, 0.075f}, Olive},        // rounded middle
        {{0, 0.055f, 0}, {0.03f, 0.025f, 0.03f}, Steel},       // fuze
        {{0, 0.04f, 0.03f}, {0.012f, 0.07f, 0.015f}, Steel},   // lever
        {{0.02f, 0.07f, 0}, {0.03f, 0.006f, 0.006f}, Silver},  // pin ring
    };
    d.muzzle = {0, 0.07f, 0};
    return d;
}

Design Radio() {
    Design d;
    d.parts = {
        {{0, 0, 0}, {0.05f, 0.16f, 0.08f}, Olive},                  // handset
        {{0, 0.12f, -0.025f}, {0.008f, 0.1f, 0.008f}, Black},       // antenna
        {{0.026f, 0.03f, 0}, {0.004f, 0.05f, 0.05f}, Black},        // speaker grille
        {{0.026f, -0.045f, 0}, {0.004f, 0.025f, 0.03f}, {0.8f, 0.2f, 0.1f, 1}},  // call button
    };
    d.muzzle = {0, 0.17f, -0.025f};
    return d;
}

Design DesignFor(std::string_view id) {
    if (id == "item.akm") return Rifle(Steel, Wood, 0.22f, false, false, 0.17f);
    if (id == "item.m4a1") return Rifle(Black, Black, 0.2f, false, true, 0.15f);
    if (id == "item.ump") return Compact({0.22f, 0.23f, 0.25f, 1});
    if (id == "item.benm4") return Shotgun(false);
    if (id == "item.svd") return Rifle(Steel, Wood, 0.38f, true, false, 0.12f);
    if (id == "item.k98") return Rifle(Wood, Wood, 0.42f, true, false, 0.02f);
    if (id == "item.eagle") return Pistol();
    if (id == "item.p90") return Bullpup(Olive);
    if (id == "item.vector") return Compact(Tan);
    if (id == "item.dt10") return Shotgun(true);
    if (id == "item.heg") return Grenade();
    if (id == "item.aristrike") return Radio();
    return Rifle(Steel, Steel, 0.22f, false, false, 0.15f);
}

}  // namespace

WeaponModel BuildWeaponModel(std::string_view itemId, Transform* parent) {
    const Design design = DesignFor(itemId);
    const Mesh box = MeshBuilder::Box();
    std::vector<MeshPart> parts;
    parts.reserve(design.parts.size());
    for (const Part& p : design.parts) parts.push_back({&box, p.centre, Quaternion::identity(), p.size, p.color});
    auto mesh = std::make_shared<Mesh>(MeshBuilder::Merge(parts));

    WeaponModel model;
    model.root = SceneObject::Create("Model", parent);
    model.root->AddComponent<MeshRenderer>(mesh, Material::Create(Color::white()));
    SceneObject* muzzle = SceneObject::Create("Muzzle", &model.root->transform());
    muzzle->transform().SetLocalPosition(design.muzzle);
    model.muzzle = &muzzle->transform();
    return model;
}

}  // namespace Korvane
