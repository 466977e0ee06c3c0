#pragma once
// Lists of (key, value) pairs kept sorted by key: the replication layer looks its connections, links,
// handlers and spawned objects up for every packet or message and walks them every frame, and changes
// them seldom.
#include <algorithm>
#include <iterator>
#include <ranges>
#include <utility>

namespace Korvane::Netcode {

// The pair with `key`, or the end.
template <class Pairs, class Key>
auto FindByKey(Pairs& pairs, const Key& key) {
    auto it = std::ranges::lower_bound(pairs, key, {}, [](const auto& pair) -> const auto& { return pair.first; });
    return it != std::ranges::end(pairs) && it->first == key ? it : std::ranges::end(pairs);
}

// Sets the value of `key`, adding the pair in its place when there is none.
template <class Pairs, class Key, class Value>
void InsertOrAssign(Pairs& pairs, const Key& key, Value&& value) {
    auto it = std::ranges::lower_bound(pairs, key, {}, [](const auto& pair) -> const auto& { return pair.first; });
    if (it != pairs.end() && it->first == key) it->second = std::forward<Value>(value);
    else pairs.emplace(it, key, std::forward<Value>(value));
}

// Takes out the pair with `key`, if there is one.
template <class Pairs, class Key>
void EraseKey(Pairs& pairs, const Key& key) {
    if (auto it = FindByKey(pairs, key); it != pairs.end()) pairs.erase(it);
}

}  // namespace Korvane::Netcode
