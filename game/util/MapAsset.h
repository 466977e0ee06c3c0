#pragma once
// A map made by the asset pipeline: assets/maps/<Scene>.glb is what is seen (light baked into it) and
// assets/maps/<Scene>.json what the game needs of it: the solid boxes, the spawn points, named markers
// (targets, landmarks), and the sun, sky and fog the light was baked with.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"

namespace Korvane::Engine {
class Transform;
}

namespace Korvane {

enum class SurfaceKind { Concrete, Metal, Wood };

// What a solid of a map is made of: footsteps sound by it.
class GroundSurface : public Engine::Component {
public:
    SurfaceKind kind = SurfaceKind::Concrete;
};

struct MapPoint {
    Engine::Vector3 position;
    float yaw = 0;  // degrees about +Y; 0 faces +Z
    Engine::Quaternion rotation() const { return Engine::Quaternion::Euler(0, yaw, 0); }
};

struct MapData {
    struct Solid {
        Engine::Vector3 center, size, euler;  // euler: degrees, pitch then yaw
        SurfaceKind surface = SurfaceKind::Concrete;
    };
    std::string scene;
    std::string model;  // under the assets folder
    Engine::Vector3 sunEuler;
    Engine::Color sunColor = Engine::Color::white();
    float sunIntensity = 1;
    Engine::Color ambient, skyZenith, skyHorizon, skyGround;
    float exposure = 1;
    float fogStart = 40, fogEnd = 150;
    std::vector<MapPoint> spawnPoints;
    std::map<std::string, std::vector<MapPoint>> markers;
    std::vector<Solid> solids;

    // assets/maps/<scene>.json; nothing, with the reason in `error`, when it is missing or malformed.
    static std::optional<MapData> Load(const std::string& scene, std::string* error = nullptr);
    const std::vector<MapPoint>& Markers(const std::string& kind) const;
};

// Builds the map into the current scene: the sun, the scene's sky, fog and tone mapping, the baked model and
// one box collider (with its GroundSurface) a solid. Logs and returns nothing when the map's files are
// missing; the scene is then left empty.
std::optional<MapData> BuildMapFromAsset(const std::string& scene);

}  // namespace Korvane
