#pragma once
// The names bots play under: "(BOT)" and one of 28 first names.
#include <array>
#include <random>
#include <string>
#include <string_view>

namespace Korvane {

struct BOTNames {
    static constexpr std::array<std::string_view, 28> BotNames = {
        "James",  "John",   "Robert",  "Michael",  "William", "David",  "Richard", "Joseph",  "Thomas", "Charles",
        "Christopher", "Daniel", "Matthew", "Anthony", "Donald", "Paul", "Steven", "Andrew", "Kenneth", "Joshua",
        "Kevin",  "Brian",  "George",  "Edward",   "Ronald",  "Timothy", "Jason",  "Jeffrey"};

    // A name drawn uniformly with the current peer's generator; several bots may draw the same one.
    static std::string GetBOTName();
    static std::string GetBOTName(std::mt19937& random);
};

}  // namespace Korvane
