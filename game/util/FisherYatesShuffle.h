#pragma once
// A shuffle bag over the caller's array: every element is handed out once per pass, each pass in a fresh
// random order.
#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/RandomSeed.h"

namespace Korvane::Utilities {

template <class T>
class FisherYatesShuffle {
public:
    // `array` is shuffled in place and must hold at least one element.
    explicit FisherYatesShuffle(std::vector<T>& array, std::uint32_t seed = Engine::NewRandomSeed())
        : _random(seed), TargetArray(array) {
        if (TargetArray.empty()) throw std::invalid_argument("FisherYatesShuffle needs at least one element");
        Shuffle();
    }

    void Shuffle() {
        const int length = static_cast<int>(TargetArray.size());
        for (int i = 0; i < length; ++i) {
            int j = i + std::uniform_int_distribution<int>(0, length - i - 1)(_random);
            std::swap(TargetArray[static_cast<std::size_t>(i)], TargetArray[static_cast<std::size_t>(j)]);
        }
    }

    T& GetNextRandomElement() {
        ++lastIndex;
        if (lastIndex >= static_cast<int>(TargetArray.size())) {
            Shuffle();
            lastIndex = 0;
        }
        return TargetArray[static_cast<std::size_t>(lastIndex)];
    }

private:
    std::mt19937 _random;

public:
    std::vector<T>& TargetArray;

private:
    int lastIndex = -1;
};

}  // namespace Korvane::Utilities
