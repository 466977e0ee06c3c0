/*
 * Walks UTF-8 text one code point at a time and classifies each, so limits count characters rather
 * than bytes. CountTextCharacters and DisplayNameProblem share one decoder, which advances the
 * caller's index and makes them stop at the first malformed sequence. TruncateUtf8 does not
 * decode; it looks only at byte patterns around the cut.
 */
#include "backend/api/Validation.h"

#include <cstdint>

namespace Korvane::Backend::Api {

namespace {

// Decodes the code point at `i`; none for malformed UTF-8 (overlong forms and surrogates included).
std::optional<std::uint32_t> Decode(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t length;
    std::uint32_t cp;
    if (c < 0x80) {
        length = 1;
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        length = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        cp = c & 0x07;
    } else {
        return std::nullopt;
    }
    // A sequence cut short by the end of the text is malformed, and this check keeps the loop
    // below inside `s`. On failure `i` stays where it was.
    if (i + length > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
    // below 0x80, and is refused as overlong; E2 82 AC gives 0x20AC, above 0x800, and passes.
    static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += length;
    return cp;
}

bool Control(std::uint32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

// Characters that change the direction of the text around them.
bool DirectionControl(std::uint32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// Spaces and characters that draw nothing: a name of only these looks empty.
bool Blank(std::uint32_t cp) {
    switch (cp) {
        case 0x0020: case 0x00A0: case 0x00AD: case 0x034F: case 0x115F: case 0x1160: case 0x1680:
        case 0x180E: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x2800: case 0x3000:
        case 0x3164: case 0xFEFF: case 0xFFA0:
            return true;
        default: break;
    }
    return (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
           (cp >= 0xE0000 && cp <= 0xE007F) || DirectionControl(cp);
}

}  // namespace

std::optional<std::size_t> CountTextCharacters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto cp = Decode(text, i);
        if (!cp || Control(*cp)) return std::nullopt;
        ++count;
    }
    return count;
}

std::string TruncateUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // `text` is longer than `maxBytes` here, so text[end] is a valid read. For the bytes 61 C3 A9
    // and a limit of 2, text[2] is a continuation byte, so end drops to 1 and only 61 is kept.
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

std::optional<std::string> DisplayNameProblem(std::string_view name) {
    std::size_t count = 0;
    bool visible = false;
    for (std::size_t i = 0; i < name.size();) {
        auto cp = Decode(name, i);
        if (!cp || Control(*cp)) return "DisplayName must be UTF-8 text without control characters";
        if (DirectionControl(*cp)) return "DisplayName must not hold text-direction controls";
        if (!Blank(*cp)) visible = true;
        ++count;
    }
    // Tested before visibility so that an empty name gets the length message. The 25 in the text
    // is written by hand and must change together with MaxDisplayNameCharacters.
    if (count < 1 || count > MaxDisplayNameCharacters) return "DisplayName must be 1 to 25 characters";
    if (!visible) return "DisplayName must not be blank";
    return std::nullopt;
}

}  // namespace Korvane::Backend::Api
