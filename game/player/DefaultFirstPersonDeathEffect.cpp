/*
 * Turns the death camera from a parked child of the player into a falling physics body and back.
 * Enable activates it, excludes collisions with the player, puts it at its parent's origin, gives
 * it the velocity and starts the roll; Disable stops the roll and parks it again. The collision
 * exclusions are set up once and kept between deaths.
 */
#include "game/player/DefaultFirstPersonDeathEffect.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/player/Character.h"
#include "game/util/SceneUtilities.h"

namespace Korvane::Tessary {

void DefaultFirstPersonDeathEffect::IgnorePlayerColliders() {
    if (_ignoring) return;
    _ignoring = true;
    Engine::Collider* own = sceneObject().GetComponent<Engine::Collider>();
    Engine::Transform* parent = transform().parent();
    if (!own || !parent) return;
    // The search starts at the root because the capsule sits there and the Character below it;
    // otherwise the camera would collide with the player's own body.
    Engine::SceneObject& player = parent->root().sceneObject();
    if (auto* capsule = player.GetComponent<Engine::CapsuleCollider>()) Engine::Physics::IgnoreCollision(*own, *capsule);
    if (auto* character = player.GetComponentInChildren<Character>(true))
        for (Engine::Collider* c : character->Colliders()) Engine::Physics::IgnoreCollision(*own, *c);
}

void DefaultFirstPersonDeathEffect::Enable(Engine::Vector3 velocity) {
    sceneObject().SetActive(true);
    IgnorePlayerColliders();
    transform().SetLocalPosition(Engine::Vector3::zero());
    transform().SetLocalRotation(Engine::Quaternion::identity());
    if (auto* body = sceneObject().GetComponent<Engine::Rigidbody>()) {
        // Kinematic goes off first, since a kinematic body does not respond to velocity.
        body->SetKinematic(false);
        body->SetVelocity(velocity);
    }
    StartRoutine(Roll());
}

void DefaultFirstPersonDeathEffect::Disable() {
    // A roll still running would write the rotation again after the reset below.
    StopAllRoutines();
    if (auto* body = sceneObject().GetComponent<Engine::Rigidbody>()) body->SetKinematic(true);
    transform().SetLocalPosition(Engine::Vector3::zero());
    transform().SetLocalRotation(Engine::Quaternion::identity());
    sceneObject().SetActive(false);
}

// The clip of the death camera: a roll onto the side while the body falls.
Engine::Routine DefaultFirstPersonDeathEffect::Roll() {
    float t = 0;
    const Engine::Quaternion start = transform().rotation();
    while (t < RollTime) {
        t += Engine::Time::deltaTime();
        // The clamp ends the roll exactly on RollDegrees: at 70 degrees over 0.8 seconds, t = 0.4
        // gives 35, and a last frame overshooting to 0.82 still gives 70.
        const float k = Engine::Mathf::Clamp01(t / RollTime);
        transform().SetRotation(start * Engine::Quaternion::Euler(0, 0, RollDegrees * k));
        co_await Engine::Wait::NextFrame();
    }
}

}  // namespace Korvane::Tessary
