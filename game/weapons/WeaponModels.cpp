#include "game/weapons/WeaponModels.h"

#include <string>

#include "engine/core/SceneObject.h"
#include "engine/render/Model.h"

namespace Korvane {

using namespace Engine;

namespace {

// How each model is held and aimed, in its own frame: the eye's place on the sight line (just above the
// rail, handle, rear sight or scope axis) and the supporting hand's place.
struct HoldPose {
    std::string_view item;
    Vector3 sight, foregrip;
    bool scoped = false;
};

constexpr HoldPose HoldPoses[] = {
    {"item.akm", {0, 0.125f, -0.05f}, {0, 0.03f, 0.42f}},
    {"item.m4a1", {0, 0.165f, -0.05f}, {0, 0.03f, 0.42f}},
    {"item.ump", {0, 0.14f, -0.05f}, {0, -0.02f, 0.2f}},
    {"item.benm4", {0, 0.13f, -0.05f}, {0, 0.02f, 0.42f}},
    {"item.svd", {0, 0.15f, -0.02f}, {0, 0.03f, 0.42f}, true},
    {"item.k98", {0, 0.15f, -0.02f}, {0, 0.03f, 0.42f}, true},
    {"item.eagle", {0, 0.11f, -0.02f}, {-0.03f, -0.04f, 0}},
    {"item.p90", {0, 0.155f, -0.05f}, {0, 0, 0.22f}},
    {"item.vector", {0, 0.14f, -0.05f}, {0, -0.02f, 0.2f}},
    {"item.dt10", {0, 0.1f, -0.05f}, {0, 0.02f, 0.42f}},
};

// Items held in one hand (the grenade, the radio) and unknown ones.
constexpr HoldPose HandHeld{"", {0, 0.1f, 0}, {-0.05f, 0.02f, 0}};

const HoldPose& HoldPoseOf(std::string_view itemId) {
    for (const HoldPose& pose : HoldPoses)
        if (pose.item == itemId) return pose;
    return HandHeld;
}

}  // namespace

WeaponModel BuildWeaponModel(std::string_view itemId, Transform* parent) {
    WeaponModel model;
    model.root = SceneObject::Create("Model", parent);
    auto models = Model::LoadAsset(std::string(EquipmentModelFile));
    int node = models ? models->Find(itemId) : -1;
    if (models && node < 0) node = models->Find("item.akm");
    Transform* muzzle = nullptr;
    if (node >= 0) {
        SceneObject* body = models->Instantiate(node, &model.root->transform());
        muzzle = body->transform().Find("Muzzle");
    }
    if (!muzzle) muzzle = &SceneObject::Create("Muzzle", &model.root->transform())->transform();
    model.muzzle = muzzle;
    const HoldPose& pose = HoldPoseOf(itemId);
    model.sight = pose.sight;
    model.foregrip = pose.foregrip;
    model.scoped = pose.scoped;
    return model;
}

}  // namespace Korvane
