#pragma once
// The equipment set of one player: the item ids of its three slots.
#include <string>

namespace Korvane::Tessary {

struct EquipmentsInfo {
    std::string PrimaryWeaponId;    // slot 0
    std::string SecondaryWeaponId;  // slot 1
    std::string ThirdWeaponId;      // slot 2

    EquipmentsInfo() = default;
    EquipmentsInfo(std::string primary, std::string secondary, std::string third)
        : PrimaryWeaponId(std::move(primary)), SecondaryWeaponId(std::move(secondary)), ThirdWeaponId(std::move(third)) {}

    static EquipmentsInfo DefaultEquipments() { return {"item.akm", "item.m4a1", "item.heg"}; }

    // The third id is left out on purpose: the text is for logs of the two guns.
    std::string ToString() const {
        return "EquipmentsInfo(PrimaryWeaponId: " + PrimaryWeaponId + ", SecondaryWeaponId: " + SecondaryWeaponId + ")";
    }

    bool operator==(const EquipmentsInfo&) const = default;
};

}  // namespace Korvane::Tessary
