#pragma once
// Loads the catalogue, the stores, the starting balances and the news from a folder of JSON files
// (assets/backend/) into a storage. Running it again updates the same rows.
#include <string>

#include "backend/storage/Storage.h"

namespace Korvane::Backend {

struct SeedSummary {
    std::size_t CatalogItems = 0;
    std::size_t StoreItems = 0;
    std::size_t News = 0;
};

// Throws std::runtime_error naming the file and key when the data is malformed; nothing is written then.
SeedSummary SeedFromAssets(Storage& storage, const std::string& folder, std::int64_t now);
// True once SeedFromAssets has run against this storage.
bool IsSeeded(Storage& storage);

// Setting keys the service reads.
inline constexpr const char* StartingBalancesSetting = "starting_balances";
inline constexpr const char* SeededAtSetting = "seeded_at";

}  // namespace Korvane::Backend
