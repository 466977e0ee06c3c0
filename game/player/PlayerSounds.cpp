/*
 * Turns the body's frame-to-frame movement and the player's events into one-shot sounds. Start
 * finds the sibling components and subscribes to damage and status changes, Update compares each
 * position with the last to detect take-off, landing and distance walked, and OnDestroy removes
 * the subscriptions. Every sound ends in Play, which stays silent without an audio source.
 */
#include "game/player/PlayerSounds.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/CharacterMovement.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/control/FirstPersonController.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/util/GameSounds.h"
#include "game/util/MapAsset.h"

namespace Korvane::Tessary {

using Engine::Vector3;

void PlayerSounds::Start() {
    _source = sceneObject().GetComponent<Engine::AudioSource>();
    _controller = sceneObject().GetComponent<Control::FirstPersonController>();
    _player = sceneObject().GetComponent<BaseNetworkPlayer>();
    if (_player) {
        _damaged = _player->OnDamagedEventHandlers.Add([this](float damage, Vector3) {
            if (damage > 0 && _player->playerStatus.value() == PlayerStatus::Live) Play(Sounds::Hurt);
        });
        _status = _player->PlayerStatusChangeEventHandlers.Add([this](PlayerStatus, PlayerStatus now) {
            if (now == PlayerStatus::Death) Play(Sounds::Death);
        });
    }
    // Without this the first Update would measure its movement from the origin.
    _lastPosition = transform().position();
    _started = true;
}

void PlayerSounds::OnDestroy() {
    if (!_player || !_started) return;
    _player->OnDamagedEventHandlers.Remove(_damaged);
    _player->PlayerStatusChangeEventHandlers.Remove(_status);
}

void PlayerSounds::Update() {
    const float dt = Engine::Time::deltaTime();
    const Vector3 position = transform().position();
    const Vector3 moved = position - _lastPosition;
    // Stored before the status check, so movement while dead isn't added up into one big step on
    // coming back to life.
    _lastPosition = position;
    if (_player && _player->playerStatus.value() != PlayerStatus::Live) return;
    // The owner's body knows when it stands; other peers see the body move and judge by its height change.
    const Engine::CharacterMovement* body = _controller ? _controller->movement() : nullptr;
    // At 60 frames a second the limit is about 0.033 units a frame, so vertical speeds below
    // roughly 2 units a second count as standing.
    const bool grounded = body && body->enabled() ? body->isGrounded() : std::abs(moved.y) < 2.f * dt + 1e-4f;
    // Requiring upward movement keeps walking off a ledge from sounding like a jump.
    if (_grounded && !grounded && moved.y > 0) Play(Sounds::Jump, 0.8f);
    // Reads the air time before it is reset below.
    if (!_grounded && grounded && _airTime >= LandAfterFalling) {
        Play(Sounds::Land);
        _walked = 0;
    }
    _airTime = grounded ? 0 : _airTime + dt;
    _grounded = grounded;
    if (!grounded) return;
    const float step = Vector3{moved.x, 0, moved.z}.magnitude();
    if (step > 1.f) {  // a teleport, not a walk
        _walked = 0;
        return;
    }
    _walked += step;
    if (_walked >= StepLength) {
        // The remainder is kept, so 2.1 walked leaves 0.1 towards the next footstep.
        _walked -= StepLength;
        PlayStep();
    }
}

void PlayerSounds::PlayStep() {
    SurfaceKind surface = SurfaceKind::Concrete;
    Engine::RaycastHit hit;
    // The ray starts 0.2 above the feet and ends 0.4 below; ground without a GroundSurface sounds
    // like concrete.
    if (Engine::Physics::Raycast(transform().position() + Vector3{0, 0.2f, 0}, Vector3::down(), hit, 0.6f) &&
        hit.collider)
        if (auto* ground = hit.collider->sceneObject().GetComponent<GroundSurface>()) surface = ground->kind;
    Play(surface == SurfaceKind::Metal ? Sounds::StepMetal : Sounds::StepConcrete, 0.6f);
}

void PlayerSounds::Play(std::string_view sound, float volume) {
    if (_source) _source->PlayOneShot(Sounds::Get(sound), volume);
}

}  // namespace Korvane::Tessary
