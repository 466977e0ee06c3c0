#pragma once
// Every sound the game plays, by name: the files under assets/sounds/ that assets/src/sounds.py makes and
// how long each is. Clips are read once a peer; a missing file logs its name and plays silence.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Korvane::Engine {
class AudioClip;
}

namespace Korvane {

struct GameSound {
    std::string_view name;  // the file is sounds/<name>.wav
    float seconds;          // its length
};

namespace Sounds {
inline constexpr std::string_view PistolShot = "gun_pistol_shot";
inline constexpr std::string_view RifleShot = "gun_rifle_shot";
inline constexpr std::string_view SniperShot = "gun_sniper_shot";
inline constexpr std::string_view ShotgunShot = "gun_shotgun_shot";
inline constexpr std::string_view ReloadMagazine = "gun_reload_magazine";
inline constexpr std::string_view ReloadShell = "gun_reload_shell";
inline constexpr std::string_view Bolt = "gun_bolt";
inline constexpr std::string_view Empty = "gun_empty";
inline constexpr std::string_view StepConcrete = "step_concrete";
inline constexpr std::string_view StepMetal = "step_metal";
inline constexpr std::string_view Jump = "player_jump";
inline constexpr std::string_view Land = "player_land";
inline constexpr std::string_view HitTick = "hit_tick";
inline constexpr std::string_view HeadshotTick = "hit_head";
inline constexpr std::string_view Hurt = "player_hurt";
inline constexpr std::string_view Death = "player_death";
inline constexpr std::string_view GrenadeExplosion = "explosion_grenade";
inline constexpr std::string_view MissileExplosion = "explosion_missile";
inline constexpr std::string_view ZombieGrowl = "zombie_growl";
inline constexpr std::string_view ZombieAttack = "zombie_attack";
inline constexpr std::string_view UiClick = "ui_click";
inline constexpr std::string_view UiConfirm = "ui_confirm";
inline constexpr std::string_view MenuMusic = "music_menu";  // loops

// Every sound above with its length.
std::span<const GameSound> All();
// The clip of a sound named above, read from assets/sounds/ on first use by the current peer.
std::shared_ptr<Engine::AudioClip> Get(std::string_view name);
// The asset file of a sound, under the assets folder.
std::string FileOf(std::string_view name);
}  // namespace Sounds

// The asset files the game cannot start without that are not there (models, maps, sounds), under the
// assets folder; empty when everything is in place.
std::vector<std::string> MissingGameAssets();

}  // namespace Korvane
