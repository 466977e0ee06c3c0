#pragma once
// The humanoid third-person body of the player template: thirteen body-part bones, each tagged
// "DamageAble" and carrying its BodyPart, under a root with the Character, its Animator and the rig.
#include <span>

#include "engine/core/SceneObject.h"
#include "engine/math/Vector.h"
#include "game/player/BodyPart.h"

namespace Korvane::Tessary {

// One bone of the humanoid rig (the player's, and the zombies' bodies drawn over the same bones).
struct BoneLayout {
    BodyPartType part;
    int parent;              // index into the table, -1 for the model root
    Engine::Vector3 offset;  // local position from the parent bone, units
    Engine::Vector3 size;    // the bone's hit box, units
    Engine::Vector3 centre;  // the box's centre from the bone
};

// The thirteen bones, parents before children, for a body about 1.8 units tall with its feet at y = 0.
std::span<const BoneLayout> HumanoidBones();

// Builds the body under `parent` with its feet at the parent's origin, facing +Z. Returns the model root.
Engine::SceneObject* BuildCharacterModel(Engine::Transform* parent);

}  // namespace Korvane::Tessary
