/*
 * Returns an acceptable name unchanged, and otherwise rebuilds it byte by byte and tests the
 * result again before falling back.
 */
#include "game/util/PlayerNameRule.h"

#include "backend/api/Validation.h"

namespace Korvane {

using Backend::Api::DisplayNameProblem;
using Backend::Api::MaxDisplayNameCharacters;

std::string BoundedPlayerName(std::string_view name) {
    if (!DisplayNameProblem(name)) return std::string(name);
    std::string kept;
    std::size_t characters = 0;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) continue;
        // UTF-8 continuation bytes have the form 10xxxxxx and aren't counted: "é" is C3 A9, so C3
        // adds one character and A9 none. The limit is tested only at a starting byte, so a
        // character is never cut in half.
        const bool starts = (c & 0xC0) != 0x80;
        if (starts && characters == MaxDisplayNameCharacters) break;
        if (starts) ++characters;
        kept += static_cast<char>(c);
    }
    if (DisplayNameProblem(kept)) return FallbackPlayerName;
    return kept;
}

}  // namespace Korvane
