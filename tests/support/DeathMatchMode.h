#pragma once
// The mode object a deathmatch scene carries: a scene-placed network identity with the request handlers'
// centre and the deathmatch attack handler that applies hits.
#include <cstdint>

#include "engine/core/SceneObject.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"

namespace Korvane::TestSupport {

inline Engine::SceneObject* CreateDeathMatchMode(std::uint64_t sceneId) {
    auto* mode = Engine::SceneObject::Create("DeathMatch");
    mode->AddComponent<Netcode::NetworkIdentity>()->sceneId = sceneId;
    mode->AddComponent<Tessary::ReqHandlersCenter>();
    mode->AddComponent<Tessary::BaseAttackEventHandler>();
    return mode;
}

}  // namespace Korvane::TestSupport
