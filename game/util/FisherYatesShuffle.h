#pragma once
// A shuffle bag over the caller's array: every element is handed out once per pass, each pass in a fresh
// random order.
#include <chrono>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Korvane::Utilities {

template <class T>
class FisherYatesShuffle {
public:
    // `array` is shuffled in place and must hold at least one element.
    explicit FisherYatesShuffle(std::vector<T>& array)
        : _random(static_cast<std::mt19937::result_type>(
              std::chrono::steady_clock::now().time_since_epoch().count())),
          TargetArray(array) {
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
