#pragma once
// The physics layer of the players' movement capsules. The capsule moves the body and meets explosions
// and the bots' search; shot and aim rays leave its layer out so that they reach the hit boxes inside.
namespace Korvane::Tessary {

struct PlayerPhysicsLayers {
    static constexpr int MovementCapsule = 10;
    static constexpr const char* MovementCapsuleName = "PlayerMovementCapsule";
    // Every layer but the movement capsules'.
    static constexpr int ShotRayMask = ~(1 << MovementCapsule);
    static constexpr int MovementCapsuleMask = 1 << MovementCapsule;
};

}  // namespace Korvane::Tessary
