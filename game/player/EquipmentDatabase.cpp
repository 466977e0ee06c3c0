/*
 * Turns catalogue JSON into records and finds them by id. Default loads the asset on first use and
 * keeps the result for the peer, FromJson reads it row by row, and GetEquipmentConfig indexes the
 * records on its first call. That index stores positions in `equipments`, so the records must not
 * be added, removed or reordered after the first lookup.
 */
#include "game/player/EquipmentDatabase.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"

namespace Korvane::Tessary::WeaponDatabase {

namespace {

// A missing key and a value of another type both give an empty string, where get<std::string> on a
// number would throw.
std::string StringField(const nlohmann::json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct DefaultDatabase {
    std::shared_ptr<const EquipmentDatabase> database;
};

}  // namespace

std::optional<EquipmentConfig> EquipmentDatabase::GetEquipmentConfig(const std::string& ID) const {
    if (!weaponDict) {
        weaponDict.emplace();
        for (std::size_t i = 0; i < equipments.size(); ++i) {
            const std::string& id = equipments[i].ID;
            if (id.empty()) {
                Engine::Log::Error("EquipmentDatabase: entry " + std::to_string(i) + " has an empty ID and is ignored");
                continue;
            }
            // emplace leaves an existing key untouched: if entries 0 and 3 share an id, the table
            // keeps 0 and entry 3 is logged.
            if (!weaponDict->emplace(id, i).second)
                Engine::Log::Error("EquipmentDatabase: ID " + id + " appears more than once; entry " +
                                   std::to_string(i) + " is ignored");
        }
    }
    auto it = weaponDict->find(ID);
    if (it == weaponDict->end()) return std::nullopt;
    return equipments[it->second];
}

EquipmentDatabase EquipmentDatabase::FromJson(const nlohmann::json& data) {
    EquipmentDatabase database;
    const nlohmann::json* rows = nullptr;
    if (data.is_object()) {
        auto it = data.find("equipments");
        if (it != data.end() && it->is_array()) rows = &*it;
    }
    // A root that is not an object, a missing key and a value that is not an array all leave
    // `rows` null and give an empty catalogue.
    if (!rows) {
        Engine::Log::Error("EquipmentDatabase: the catalogue has no \"equipments\" array");
        return database;
    }
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const nlohmann::json& row = (*rows)[i];
        // The order matters: operator[] on a const row needs an object that has the key, so both
        // are established before the type is tested.
        if (!row.is_object() || !row.contains("ID") || !row["ID"].is_string()) {
            Engine::Log::Error("EquipmentDatabase: entry " + std::to_string(i) + " has no string ID and is skipped");
            continue;
        }
        EquipmentConfig config;
        config.ID = row["ID"].get<std::string>();
        config.DisplayName = StringField(row, "DisplayName");
        config.Icon = StringField(row, "Icon");
        config.Main = Utilities::ResourceTemplate(StringField(row, "Main"));
        if (auto inv = row.find("Inventory"); inv != row.end() && inv->is_object()) {
            config.Inventory.Character = Utilities::ResourceTemplate(StringField(*inv, "Character"));
            config.Inventory.Inspect = Utilities::ResourceTemplate(StringField(*inv, "Inspect"));
        }
        config.Intro = StringField(row, "Intro");
        // A bad Parameters value costs only itself; the record is still added, with the empty
        // object it starts with.
        if (auto params = row.find("Parameters"); params != row.end()) {
            if (params->is_object()) config.Parameters = *params;
            else Engine::Log::Error("EquipmentDatabase: Parameters of " + config.ID + " is not an object; ignored");
        }
        database.equipments.push_back(std::move(config));
    }
    return database;
}

std::shared_ptr<const EquipmentDatabase> EquipmentDatabase::Default() {
    auto& holder = Engine::Peer::Current().Statics<DefaultDatabase>();
    if (!holder.database) {
        // A failed load is stored as an empty catalogue, so later calls do not try the file again.
        auto data = Engine::Resources::LoadJson("equipment.json");
        holder.database = std::make_shared<const EquipmentDatabase>(data ? FromJson(*data) : EquipmentDatabase());
    }
    return holder.database;
}

}  // namespace Korvane::Tessary::WeaponDatabase
