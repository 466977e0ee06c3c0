#pragma once
// The equipment catalogue: one record per item id, read from assets/equipment.json.
//
// File layout: { "equipments": [ { "ID": "item.akm", "DisplayName": "AKM", "Icon": "<resource path>",
//   "Main": "<template path>", "Inventory": { "Character": "<template path>", "Inspect": "<template path>" },
//   "Intro": "<text>", "Parameters": { <the equipment's own settings, named as its fields> } }, ... ] }
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/util/ResouceAsset.h"

namespace Korvane::Tessary::WeaponDatabase {

struct InventoryIstances {
    Utilities::ResourceTemplate Character;  // model placed in the menu character's hands
    Utilities::ResourceTemplate Inspect;    // model shown in the item viewer
};

struct EquipmentConfig {
    std::string ID;           // item id shared with the inventory, the store and the loadout
    std::string DisplayName;  // name shown in menus
    std::string Icon;         // resource path of the menu icon
    Utilities::ResourceTemplate Main;  // the in-match equipment template (carries an IEquipable)
    InventoryIstances Inventory;
    std::string Intro;  // description text
    // The equipment's tuning values, keyed by the names of the fields they set (Damage, FireInterval,
    // MagSize, ...). An object; empty when the equipment keeps its built-in defaults.
    nlohmann::json Parameters = nlohmann::json::object();
};

class EquipmentDatabase {
public:
    std::vector<EquipmentConfig> equipments;

    // The record for `ID`, or none. The lookup table is built on the first call from `equipments` in array
    // order; an entry with an empty or repeated id is left out with an error log (the first one wins).
    std::optional<EquipmentConfig> GetEquipmentConfig(const std::string& ID) const;

    // Reads the catalogue from its JSON form. A row that is not an object or lacks a string "ID" is skipped
    // with an error log naming its index; missing optional fields keep their empty values.
    static EquipmentDatabase FromJson(const nlohmann::json& data);

    // The catalogue asset "equipment.json" of the current peer, read once and shared; an empty catalogue
    // (with an error logged by the loader) when the file is missing or malformed.
    static std::shared_ptr<const EquipmentDatabase> Default();

private:
    mutable std::optional<std::map<std::string, std::size_t>> weaponDict;
};

}  // namespace Korvane::Tessary::WeaponDatabase
