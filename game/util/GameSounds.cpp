/*
 * Turns sound names into audio clips and reports which asset files are not on disk. The kSounds
 * table feeds both All() and the sound half of MissingGameAssets(), so a sound left out of it is
 * neither listed nor checked. Get() doesn't consult that table: it builds a path from the name
 * with FileOf() and keeps the loaded clip in a cache belonging to the current peer.
 */
#include "game/util/GameSounds.h"

#include <filesystem>
#include <map>

#include "engine/audio/AudioClip.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"

namespace Korvane {

namespace {

// The lengths are written out here, not measured from the clips, so a sound file of a new length
// needs its row changed too.
constexpr GameSound kSounds[] = {
    {Sounds::PistolShot, 0.45f},      {Sounds::RifleShot, 0.6f},         {Sounds::SniperShot, 1.1f},
    {Sounds::ShotgunShot, 0.85f},     {Sounds::ReloadMagazine, 1.4f},    {Sounds::ReloadShell, 0.3f},
    {Sounds::Bolt, 0.6f},             {Sounds::Empty, 0.12f},            {Sounds::StepConcrete, 0.2f},
    {Sounds::StepMetal, 0.3f},        {Sounds::Jump, 0.3f},              {Sounds::Land, 0.35f},
    {Sounds::HitTick, 0.08f},         {Sounds::HeadshotTick, 0.16f},     {Sounds::Hurt, 0.4f},
    {Sounds::Death, 1.1f},            {Sounds::GrenadeExplosion, 1.8f},  {Sounds::MissileExplosion, 2.6f},
    {Sounds::ZombieGrowl, 1.3f},      {Sounds::ZombieAttack, 0.7f},      {Sounds::UiClick, 0.06f},
    {Sounds::UiConfirm, 0.18f},       {Sounds::MenuMusic, 16.f},
};

// The models and maps the game builds its scenes from.
constexpr std::string_view kModelFiles[] = {
    "models/character.glb", "models/equipment.glb", "models/props.glb", "maps/ShootingRange.glb",
    "maps/ShootingRange.json", "maps/TestMap.glb", "maps/TestMap.json",
};

struct SoundCache {
    // std::less<> lets find() compare a string_view with the keys directly, without building a
    // std::string for each lookup.
    std::map<std::string, std::shared_ptr<Engine::AudioClip>, std::less<>> clips;
};

}  // namespace

namespace Sounds {

std::span<const GameSound> All() { return kSounds; }

std::string FileOf(std::string_view name) { return "sounds/" + std::string(name) + ".wav"; }

std::shared_ptr<Engine::AudioClip> Get(std::string_view name) {
    auto& cache = Engine::Peer::Current().Statics<SoundCache>();
    if (auto it = cache.clips.find(name); it != cache.clips.end()) return it->second;
    auto clip = Engine::AudioClip::LoadAsset(FileOf(name));
    // The result is stored unchecked, so later calls on this peer return the same pointer and
    // never try the file again.
    cache.clips.emplace(std::string(name), clip);
    return clip;
}

}  // namespace Sounds

std::vector<std::string> MissingGameAssets() {
    const std::filesystem::path root = Engine::Resources::AssetsRoot();
    std::vector<std::string> missing;
    // Passing an error_code keeps is_regular_file() from throwing; a path that can't be examined
    // yields false and is listed as missing.
    std::error_code ec;
    for (std::string_view file : kModelFiles)
        if (!std::filesystem::is_regular_file(root / file, ec)) missing.emplace_back(file);
    for (const GameSound& sound : kSounds)
        if (!std::filesystem::is_regular_file(root / Sounds::FileOf(sound.name), ec))
            missing.push_back(Sounds::FileOf(sound.name));
    return missing;
}

}  // namespace Korvane
