#pragma once
// An attack handler for a scene's mode object that applies nothing and keeps every hit the server handed it.
#include <vector>

#include "engine/core/Component.h"
#include "game/player/damage/IAttackEventHandler.h"

namespace Korvane::TestSupport {

struct RecordedHit {
    Netcode::NetworkIdentity* hitted;
    Tessary::BodyPartType part;
    float damage;
    Tessary::DamageType type;
    Engine::Vector3 direction;
    Netcode::NetworkIdentity* attacker;
};

class RecordingAttackHandler final : public Engine::Component, public Tessary::IAttackEventHandler {
public:
    std::vector<RecordedHit> hits;
    void OnHitCharacter(Netcode::NetworkIdentity* hitted, Tessary::BodyPartType part, float damage,
                        Tessary::DamageType type, Engine::Vector3 direction, Netcode::NetworkIdentity* attacker) override {
        hits.push_back({hitted, part, damage, type, direction, attacker});
    }
};

}  // namespace Korvane::TestSupport
