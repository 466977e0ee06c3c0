#pragma once
// A gun that fires a spread of pellets: each shot relays one report (flash, animation, sound) and then
// casts BulletEachShot rays through the same accuracy, each reported like a gun's single ray; the hit
// cross plays once per shot, in the head-shot colour when most of the damaging pellets found a head.
#include "game/weapons/Gun.h"

namespace Korvane {

class ShotGun : public Tessary::Gun {
public:
    // Share of damaging pellets on a head from which the hit cross shows the head-shot colour.
    static constexpr float HeadShotShare = 0.6f;

    int BulletEachShot() const { return settings().BulletEachShot; }
    int RaysPerShot() const override { return BulletEachShot(); }

    void BulletRaycast() override;
    void CustomAction() override;
    void CustomAction2(std::uint8_t particleType, Engine::Vector3 pos, Engine::Vector3 rot) override;
    void CustomAction3(Engine::Vector3 pos) override;
};

}  // namespace Korvane
