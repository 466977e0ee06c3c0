#pragma once
// The zombie templates of Zombie Survival, "Zombie" and "ZombieBoss": a networked walker on the navigation
// mesh with a capsule on the zombies' layer, hit boxes tagged "DamageAble" on the bones of its own model
// (assets/models/zombie.glb, zombie_boss.glb), and the shambling rig.
namespace Korvane::Content {

inline constexpr const char* kZombieTemplate = "Zombie";
inline constexpr const char* kZombieBossTemplate = "ZombieBoss";

struct ZombieLayers {
    static constexpr int Body = 11;  // the zombies' capsules
    static constexpr const char* BodyName = "ZombieBody";
    static constexpr int BodyMask = 1 << Body;
};

// Registers both templates in the current peer (idempotent).
void RegisterZombieTemplates();

}  // namespace Korvane::Content
