#pragma once
// The catalogue of game modes and their maps.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace Korvane {

enum class Mode { DeathMatch = 0, ZombieSurvival = 1 };

struct MapInfo {
    std::string MapName;   // shown in the map selector and as the loading-screen title
    std::string MapImage;  // picture shown in the lobby and the loading screen
    std::string SceneName; // the scene to load
};

class ModeMapManager : public Engine::Component {
public:
    ModeMapManager();
    static ModeMapManager* Singleton();

    std::map<Mode, std::string> ModesName;
    std::vector<MapInfo> DeathMatchMaps;
    std::vector<MapInfo> ZombieSurvivalMaps;

    std::vector<MapInfo> GetMapList(Mode mode) const;
    // An empty MapInfo (and a log line) when MapId is outside the mode's list.
    MapInfo GetMapInfo(Mode mode, int MapId) const;
    // The first deathmatch map, else the first zombie-survival map, whose scene is `sceneName`; else null.
    const MapInfo* GetMapInfo(const std::string& sceneName) const;

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace Korvane
