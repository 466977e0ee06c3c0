#pragma once
// Input rules shared by the service and the game: UTF-8 text checks and the display-name rule.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Korvane::Backend::Api {

inline constexpr std::size_t MaxDisplayNameCharacters = 25;

// The number of code points when `text` is well-formed UTF-8 without control characters; none otherwise.
std::optional<std::size_t> CountTextCharacters(std::string_view text);

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary.
std::string TruncateUtf8(std::string_view text, std::size_t maxBytes);

// Why `name` cannot be a display name, or none when it can: 1 to 25 characters of UTF-8 text,
// not only blanks or invisible characters, no text-direction overrides.
std::optional<std::string> DisplayNameProblem(std::string_view name);

}  // namespace Korvane::Backend::Api
