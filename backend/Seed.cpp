/*
 * Reads four JSON files from one folder, checks them, and turns them into catalogue, store,
 * starting-balance and news rows. The small helpers fetch one value at a time and throw an error
 * that carries the file's path. Parsed rows wait in plain vectors, and the storage is touched once
 * all four files have passed. The catalogue has to be read before the stores, because its item ids
 * decide which store items are accepted. The seeded-at setting is written last, and it is what the
 * seeded check looks for.
 */
#include "backend/Seed.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace Korvane::Backend {

namespace {

using Json = nlohmann::json;

// With exceptions turned off in parse, bad syntax or an empty file gives a discarded value, so the
// error can name the path.
Json ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    auto j = Json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw std::runtime_error(path + " is not a JSON object");
    return j;
}

// An entry that is not an object is refused too, since contains is false for it. The lookup on a
// const value needs an existing key, so contains has to come first.
std::string Text(const Json& j, const char* key, const std::string& where) {
    if (!j.contains(key) || !j[key].is_string() || j[key].get<std::string>().empty()) {
        throw std::runtime_error(where + ": " + key + " must be a non-empty string");
    }
    return j[key].get<std::string>();
}

// Returns a reference into j, so j must outlive any loop over the result.
const Json& Array(const Json& j, const char* key, const std::string& where) {
    if (!j.contains(key) || !j[key].is_array()) throw std::runtime_error(where + ": " + key + " must be an array");
    return j[key];
}

// A value written as 10.0 is not an integer to the parser and is refused. One beyond the signed
// 64-bit range, such as 18446744073709551615, reads as -1 and fails the test for negatives.
std::int64_t Amount(const Json& v, const std::string& where) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 ||
        v.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
        throw std::runtime_error(where + " must be a whole number from 0 to 2147483647");
    }
    return v.get<std::int64_t>();
}

}  // namespace

SeedSummary SeedFromAssets(Storage& storage, const std::string& folder, std::int64_t now) {
    const std::string catalogPath = folder + "/catalogue.json";
    const std::string storePath = folder + "/store.json";
    const std::string economyPath = folder + "/economy.json";
    const std::string newsPath = folder + "/news.json";

    Json catalogue = ReadFile(catalogPath);
    std::string version = Text(catalogue, "CatalogVersion", catalogPath);
    std::vector<CatalogItem> items;
    std::set<std::string> ids;
    for (const auto& i : Array(catalogue, "Items", catalogPath)) {
        CatalogItem item{Text(i, "ItemId", catalogPath), Text(i, "DisplayName", catalogPath),
                         Text(i, "ItemClass", catalogPath), version};
        if (i.contains("Consumable")) {
            if (!i["Consumable"].is_boolean()) throw std::runtime_error(catalogPath + ": Consumable must be true or false");
            item.Consumable = i["Consumable"].get<bool>();
        }
        // The set serves twice: it refuses duplicates here and checks the store items below.
        if (!ids.insert(item.ItemId).second) throw std::runtime_error(catalogPath + ": duplicate ItemId " + item.ItemId);
        items.push_back(std::move(item));
    }

    Json stores = ReadFile(storePath);
    std::vector<std::pair<std::string, std::vector<StorePrice>>> storeRows;
    for (const auto& s : Array(stores, "Stores", storePath)) {
        std::string storeId = Text(s, "StoreId", storePath);
        std::vector<StorePrice> prices;
        for (const auto& i : Array(s, "Items", storePath)) {
            std::string itemId = Text(i, "ItemId", storePath);
            if (!ids.count(itemId)) throw std::runtime_error(storePath + ": " + itemId + " is not in the catalogue");
            // Store rows are made per price, so an item without prices would leave no row and
            // vanish from the store.
            if (!i.contains("Prices") || !i["Prices"].is_object() || i["Prices"].empty()) {
                throw std::runtime_error(storePath + ": " + itemId + " needs Prices");
            }
            for (auto p = i["Prices"].begin(); p != i["Prices"].end(); ++p) {
                // One row per currency: an item priced in two currencies adds two rows, which stay
                // next to each other.
                prices.push_back({itemId, p.key(), Amount(p.value(), storePath + ": price of " + itemId)});
            }
        }
        storeRows.emplace_back(storeId, std::move(prices));
    }

    Json economy = ReadFile(economyPath);
    if (!economy.contains("StartingBalances") || !economy["StartingBalances"].is_object()) {
        throw std::runtime_error(economyPath + ": StartingBalances must be an object");
    }
    Json starting = Json::object();
    for (auto b = economy["StartingBalances"].begin(); b != economy["StartingBalances"].end(); ++b) {
        starting[b.key()] = Amount(b.value(), economyPath + ": StartingBalances." + b.key());
    }

    Json newsFile = ReadFile(newsPath);
    std::vector<NewsRow> news;
    std::int64_t order = 0;
    for (const auto& n : Array(newsFile, "News", newsPath)) {
        NewsRow row;
        row.NewsId = Text(n, "NewsId", newsPath);
        row.Title = Text(n, "Title", newsPath);
        if (!n.contains("Body") || !n["Body"].is_object()) throw std::runtime_error(newsPath + ": Body must be an object");
        for (const char* key : {"body", "img", "link"}) {
            if (!n["Body"].contains(key) || !n["Body"][key].is_string()) {
                throw std::runtime_error(newsPath + ": Body." + key + " must be a string");
            }
        }
        row.Body = n["Body"].dump();
        // With now at 1000, three entries get 1000, 999 and 998.
        row.PublishedAt = now - order++;  // newest first, in file order
        news.push_back(std::move(row));
    }

    for (const auto& item : items) storage.UpsertCatalogItem(item);
    for (const auto& [storeId, prices] : storeRows) storage.ReplaceStore(storeId, prices);
    storage.SetSetting(StartingBalancesSetting, starting.dump());
    storage.ReplaceNews(news);
    // If an earlier write throws on a first seeding, this marker is never set and IsSeeded stays
    // false.
    storage.SetSetting(SeededAtSetting, std::to_string(now));

    SeedSummary summary;
    summary.CatalogItems = items.size();
    // Counts price rows, so an item sold in two currencies counts as two.
    for (const auto& s : storeRows) summary.StoreItems += s.second.size();
    summary.News = news.size();
    return summary;
}

bool IsSeeded(Storage& storage) { return storage.GetSetting(SeededAtSetting).has_value(); }

}  // namespace Korvane::Backend
