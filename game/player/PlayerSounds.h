#pragma once
// What a player's body sounds like, from the player's own audio source: footsteps by the surface under
// the feet, the jump and the landing, the hurt cry and the death.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {
class AudioSource;
}

namespace Korvane::Tessary::Control {
class FirstPersonController;
}

namespace Korvane::Tessary {

class BaseNetworkPlayer;

class PlayerSounds : public Engine::Component {
public:
    static constexpr float StepLength = 2.f;      // metres walked between footsteps
    static constexpr float LandAfterFalling = 0.35f;  // seconds in the air before a landing is heard

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PlayStep();
    void Play(std::string_view sound, float volume = 1);

    Engine::AudioSource* _source = nullptr;
    Control::FirstPersonController* _controller = nullptr;
    BaseNetworkPlayer* _player = nullptr;
    Engine::DelegateKey _damaged, _status;
    Engine::Vector3 _lastPosition;
    float _walked = 0;
    float _airTime = 0;
    bool _grounded = true;
    bool _started = false;
};

}  // namespace Korvane::Tessary
