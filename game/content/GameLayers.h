#pragma once
// The render layers the player template uses, defined on the current peer.
namespace Korvane::Tessary {

struct GameLayers {
    static constexpr int LocalPlayerCharacter = 8;  // the local player's own body: hidden from its world camera
    static constexpr int FirstPersonWeapon = 9;     // first-person equipment: drawn by the weapon camera only
    static constexpr const char* LocalPlayerCharacterName = "LocalPlayerCharacter";
    static constexpr const char* FirstPersonWeaponName = "FirstPersonWeapon";

    // Names the layers on the current peer (idempotent).
    static void Define();
    // The world camera's mask: everything but the two layers above.
    static unsigned WorldCameraMask() { return ~((1u << LocalPlayerCharacter) | (1u << FirstPersonWeapon)); }
    static unsigned WeaponCameraMask() { return 1u << FirstPersonWeapon; }
};

}  // namespace Korvane::Tessary
