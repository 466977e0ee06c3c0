#pragma once
// The humanoid third-person body of the player template: thirteen body-part bones, each tagged
// "DamageAble" and carrying its BodyPart, under a root with the Character, its Animator and the rig.
#include "engine/core/SceneObject.h"

namespace Korvane::Tessary {

// Builds the body under `parent` with its feet at the parent's origin, facing +Z. Returns the model root.
Engine::SceneObject* BuildCharacterModel(Engine::Transform* parent);

}  // namespace Korvane::Tessary
