#pragma once
// Every gun record of the equipment catalogue: each row's "Gun" and "ShotGun" parameters, in catalogue order.
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/player/EquipmentDatabase.h"

namespace Korvane::Tessary::Testing {

struct CatalogueGun {
    const WeaponDatabase::EquipmentConfig& config;
    const nlohmann::json& parameters;  // the row's "Gun" or "ShotGun" object
    bool shotgun;
};

inline std::vector<CatalogueGun> CatalogueGuns(const WeaponDatabase::EquipmentDatabase& database) {
    std::vector<CatalogueGun> guns;
    for (const auto& config : database.equipments)
        for (const char* kind : {"Gun", "ShotGun"})
            if (config.Parameters.contains(kind))
                guns.push_back({config, config.Parameters[kind], std::string_view(kind) == "ShotGun"});
    return guns;
}

}  // namespace Korvane::Tessary::Testing
