#pragma once
// Names that arrive from peers pass the back-end's display-name rule before a banner, board or log shows
// them: control characters are dropped, the text is cut to the rule's length, and a name that still breaks
// the rule (malformed UTF-8, only blanks) becomes "Player".
#include <string>
#include <string_view>

namespace Korvane {

inline constexpr const char* FallbackPlayerName = "Player";

std::string BoundedPlayerName(std::string_view name);

}  // namespace Korvane
