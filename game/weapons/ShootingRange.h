#pragma once
// A small deathmatch-style arena to try the guns in: a floor, walls and cover, start positions, scenery
// targets that take "OnDamage", the impact pool, the match HUD and the request-handler centre.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

#include <string>

namespace Korvane::Engine {
class MeshRenderer;
}

namespace Korvane::Tessary {

// A scenery target: takes "OnDamage" with a float, flashes, falls over at 0 health and stands up again.
class ShootingTarget : public Engine::Component {
public:
    float FullHealth = 100;
    float Health = 100;
    float ResetTime = 3;  // seconds lying down before it stands up again
    int Kills = 0;
    Engine::MeshRenderer* body = nullptr;

    bool IsDown() const { return _down; }
    void TakeDamage(float damage);

    void Awake() override;
    void Update() override;

private:
    Engine::Routine StandUp();
    bool _down = false;
    float _flash = 0;
    Engine::Color _baseColor;
};

struct ShootingRange {
    static constexpr const char* SceneName = "ShootingRange";
    // Registers the scene (and the gun templates) on the current peer. With a player template, the host
    // gives every connection a player made from it at the range's start positions.
    static void Register(std::string playerTemplate = {});
    // Builds the arena into the current scene.
    static void Build();
};

}  // namespace Korvane::Tessary
