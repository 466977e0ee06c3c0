#pragma once
// A CPU-side RGBA8 picture: screenshots, render-texture read-backs and texture files. Rows run top to bottom.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Vector.h"

namespace Korvane::Engine {

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr bool operator==(const Color32&) const = default;
};

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first

    Bitmap() = default;
    Bitmap(int w, int h, Color32 fill = {});

    bool empty() const { return width <= 0 || height <= 0; }
    // (x, y) from the top-left corner; outside the picture reads transparent black.
    Color32 Pixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 c);
    // Reverses the row order (GL reads rows bottom to top).
    void FlipVertically();

    // Writes a PNG; false (and an error in the log naming the file) when it cannot be written.
    bool WritePng(const std::filesystem::path& file) const;
    // Reads a PNG, JPEG, TGA or BMP file as RGBA. When it cannot: nothing, with the reason in `error`, or
    // in the log naming the file when no `error` is given.
    static std::optional<Bitmap> Load(const std::filesystem::path& file, std::string* error = nullptr);
    // Decodes a PNG or JPEG (also TGA, BMP) held in memory. Refuses pictures wider or taller than
    // `maxSide` pixels before decoding them, so a small file cannot claim a huge allocation.
    static std::optional<Bitmap> Decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                                        int maxSide = 4096);
};

}  // namespace Korvane::Engine
