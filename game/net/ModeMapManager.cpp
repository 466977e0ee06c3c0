/*
 * Answers which maps a mode offers and which map a scene name belongs to. The lobby looks maps up
 * by mode and index, the loading screen by scene name, both through the instance that Awake
 * registers for the peer.
 */
#include "game/net/ModeMapManager.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

namespace Korvane {
namespace {
struct ModeMapState {
    ModeMapManager* singleton = nullptr;
};
}  // namespace

ModeMapManager::ModeMapManager() {
    // The map is ordered by enum value, so a selector filled from it has Death Match at 0 and
    // Zombie Survival at 1, the same numbers the lobby synchronises as ModeID.
    ModesName[Mode::DeathMatch] = "Death Match";
    ModesName[Mode::ZombieSurvival] = "Zombie Survival";
}

ModeMapManager* ModeMapManager::Singleton() {
    auto* peer = Engine::Peer::CurrentOrNull();
    return peer ? peer->Statics<ModeMapState>().singleton : nullptr;
}

void ModeMapManager::Awake() { sceneObject().peer().Statics<ModeMapState>().singleton = this; }

void ModeMapManager::OnDestroy() {
    auto& state = sceneObject().peer().Statics<ModeMapState>();
    if (state.singleton == this) state.singleton = nullptr;
}

std::vector<MapInfo> ModeMapManager::GetMapList(Mode mode) const {
    switch (mode) {
        case Mode::ZombieSurvival: return ZombieSurvivalMaps;
        case Mode::DeathMatch: return DeathMatchMaps;
    }
    // Reached when an integer outside the enum was cast to Mode, such as 7; the empty list then
    // fails every index check.
    return {};
}

MapInfo ModeMapManager::GetMapInfo(Mode mode, int MapId) const {
    auto list = GetMapList(mode);
    if (MapId < 0 || static_cast<size_t>(MapId) >= list.size()) {
        Engine::Log::Info("ModeMapManager.GetMapInfo()Map index " + std::to_string(MapId) + " is out of range (" +
                          std::to_string(list.size()) + " maps)");
        return MapInfo{};
    }
    return list[static_cast<size_t>(MapId)];
}

// The result points into the vectors, so it is valid only until they change or this component is
// destroyed.
const MapInfo* ModeMapManager::GetMapInfo(const std::string& sceneName) const {
    for (const auto& map : DeathMatchMaps)
        if (map.SceneName == sceneName) return &map;
    for (const auto& map : ZombieSurvivalMaps)
        if (map.SceneName == sceneName) return &map;
    return nullptr;
}

}  // namespace Korvane
