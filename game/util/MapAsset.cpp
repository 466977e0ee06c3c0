/*
 * Reads a map's JSON description into a MapData and builds the scene from it. MapData::Load() does
 * all the parsing and turns any exception from the small readers into an error text, so its
 * callers see either a complete map or nothing. BuildMapFromAsset() then creates the sun, fills
 * the peer's render settings, instantiates the model and adds the solids. The solids also
 * determine the MapArea that airstrike targets are checked against.
 */
#include "game/util/MapAsset.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Model.h"
#include "engine/render/RenderSettings.h"
#include "engine/math/Mathf.h"
#include "game/util/MapArea.h"

namespace Korvane {

using Engine::Color;
using Engine::Vector3;
using nlohmann::json;

namespace {

Vector3 ReadVector(const json& j) {
    // Elements past the third are ignored. The throw is caught in MapData::Load(), which adds the
    // file's path to the message.
    if (!j.is_array() || j.size() < 3) throw std::runtime_error("a vector needs three numbers");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

Color ReadColor(const json& j) {
    const Vector3 v = ReadVector(j);
    return {v.x, v.y, v.z, 1};
}

MapPoint ReadPoint(const json& j) { return {ReadVector(j.at("position")), j.value("yaw", 0.f)}; }

// An unknown surface name isn't an error: it falls back to Concrete, just as a collider without a
// "surface" entry does.
SurfaceKind ReadSurface(const std::string& name) {
    if (name == "metal") return SurfaceKind::Metal;
    if (name == "wood") return SurfaceKind::Wood;
    return SurfaceKind::Concrete;
}

}  // namespace

std::optional<MapData> MapData::Load(const std::string& scene, std::string* error) {
    const std::string path = "maps/" + scene + ".json";
    auto parsed = Engine::Resources::LoadJson(path);
    if (!parsed) {
        if (error) *error = "assets/" + path + " is missing or not JSON";
        return std::nullopt;
    }
    // at() throws when a key is absent, which makes that key mandatory; value() supplies a
    // default, so exposure, yaw and surface may be left out. The JSON library's exceptions and the
    // runtime_errors thrown here both derive from std::exception, so one handler covers them.
    try {
        const json& j = *parsed;
        MapData map;
        map.scene = j.at("scene").get<std::string>();
        map.model = j.at("model").get<std::string>();
        const json& sun = j.at("sun");
        map.sunEuler = ReadVector(sun.at("euler"));
        map.sunColor = ReadColor(sun.at("color"));
        map.sunIntensity = sun.at("intensity").get<float>();
        map.ambient = ReadColor(j.at("ambient"));
        map.exposure = j.value("exposure", 1.f);
        map.skyZenith = ReadColor(j.at("sky").at("zenith"));
        map.skyHorizon = ReadColor(j.at("sky").at("horizon"));
        map.skyGround = ReadColor(j.at("sky").at("ground"));
        map.fogStart = j.at("fog").at("start").get<float>();
        map.fogEnd = j.at("fog").at("end").get<float>();
        for (const json& p : j.at("spawnPoints")) map.spawnPoints.push_back(ReadPoint(p));
        // The contains() test is needed because operator[] on a const json must not be given an
        // absent key.
        if (j.contains("markers"))
            for (const auto& [kind, points] : j["markers"].items())
                for (const json& p : points) map.markers[kind].push_back(ReadPoint(p));
        for (const json& c : j.at("colliders")) {
            Solid s{ReadVector(c.at("center")), ReadVector(c.at("size")), ReadVector(c.at("euler")),
                    ReadSurface(c.value("surface", "concrete"))};
            // One flat or negative box rejects the whole map; it is not skipped.
            if (s.size.x <= 0 || s.size.y <= 0 || s.size.z <= 0) throw std::runtime_error("a collider has no size");
            map.solids.push_back(s);
        }
        return map;
    } catch (const std::exception& e) {
        if (error) *error = "assets/" + path + ": " + e.what();
        return std::nullopt;
    }
}

const std::vector<MapPoint>& MapData::Markers(const std::string& kind) const {
    // An unknown kind still needs something to refer to, so one empty vector is kept for the whole
    // run. A reference to a known kind lasts only as long as this MapData.
    static const std::vector<MapPoint> none;
    auto it = markers.find(kind);
    return it == markers.end() ? none : it->second;
}

std::optional<MapData> BuildMapFromAsset(const std::string& scene) {
    std::string error;
    auto map = MapData::Load(scene, &error);
    if (!map) {
        Engine::Log::Error("Map " + scene + " cannot be built (scripts/assets makes it): " + error);
        return std::nullopt;
    }
    auto model = Engine::Model::LoadAsset(map->model);
    // Both early returns come before the first object is created, which is what leaves the scene
    // untouched on failure. Keep any further loading above this point.
    if (!model) return std::nullopt;

    Engine::SceneObject* sun = Engine::SceneObject::Create("Sun");
    sun->transform().SetRotation(Engine::Quaternion::Euler(map->sunEuler));
    auto* light = sun->AddComponent<Engine::Light>();
    light->color = map->sunColor;
    light->intensity = map->sunIntensity;

    auto& settings = Engine::Peer::Current().Statics<Engine::RenderSettings>();
    settings.ambientLight = map->ambient;
    settings.sky = true;
    settings.skyZenith = map->skyZenith;
    settings.skyHorizon = map->skyHorizon;
    settings.skyGround = map->skyGround;
    settings.sunColor = map->sunColor;
    settings.fog = true;
    // Fog takes the horizon colour so that distant geometry fades into the sky behind it.
    settings.fogColor = map->skyHorizon;
    settings.fogStartDistance = map->fogStart;
    settings.fogEndDistance = map->fogEnd;
    settings.toneMapping = true;
    settings.exposure = map->exposure;

    for (std::size_t i = 0; i < model->nodes().size(); ++i)
        if (model->nodes()[i].parent < 0) model->Instantiate(static_cast<int>(i));

    Engine::SceneObject* solids = Engine::SceneObject::Create("Solids");
    for (const MapData::Solid& s : map->solids) {
        Engine::SceneObject* o = Engine::SceneObject::Create("Solid", &solids->transform());
        o->transform().SetPosition(s.center);
        o->transform().SetRotation(Engine::Quaternion::Euler(s.euler));
        // The size goes to the collider and not to the transform's scale, which is left alone.
        o->AddComponent<Engine::BoxCollider>()->SetSize(s.size);
        o->AddComponent<GroundSurface>()->kind = s.surface;
    }
    // The map's area seen from above: everything its solids cover (a turned box by its widest reach).
    if (!map->solids.empty()) {
        auto* area = solids->AddComponent<Utilities::MapArea>();
        // Starting from an inverted, infinite range makes the first solid set all four bounds. The
        // loop runs at least once because the list isn't empty, so no infinity remains.
        area->Min = {Engine::Mathf::Infinity, Engine::Mathf::Infinity};
        area->Max = {-Engine::Mathf::Infinity, -Engine::Mathf::Infinity};
        for (const MapData::Solid& s : map->solids) {
            Engine::Vector2 half{s.size.x / 2, s.size.z / 2};
            // Half the footprint's diagonal covers the box at any yaw. A turned box of 6 by 8 has
            // halves 3 and 4, so it reaches sqrt(9 + 16) = 5 on both axes; an unturned one keeps 3
            // and 4.
            if (s.euler != Engine::Vector3::zero()) half.x = half.y = std::sqrt(half.x * half.x + half.y * half.y);
            area->Min = {std::fmin(area->Min.x, s.center.x - half.x), std::fmin(area->Min.y, s.center.z - half.y)};
            area->Max = {std::fmax(area->Max.x, s.center.x + half.x), std::fmax(area->Max.y, s.center.z + half.y)};
        }
    }
    return map;
}

}  // namespace Korvane
