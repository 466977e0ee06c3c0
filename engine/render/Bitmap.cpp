/*
 * Creates, edits and flips RGBA pictures in memory and moves them to and from image files through
 * stb_image. The pixel code relies on one layout: rows packed without padding, with pixel (x, y)
 * starting at byte (y * width + x) * 4. Load and Decode both ask for four channels whatever the
 * source holds, then share the step that copies the pixels and frees the library's buffer. Size
 * and bytes are public fields, so code that changes one must keep the other in step.
 */
#include "engine/render/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <stb_image.h>
#include <stb_image_write.h>

#include "engine/core/Log.h"

namespace Korvane::Engine {

namespace {
// Takes stb_image's w x h RGBA pixels over into a bitmap and frees them.
Bitmap TakePixels(stbi_uc* pixels, int w, int h) {
    Bitmap image;
    image.width = w;
    image.height = h;
    // The cast comes first so that the whole product is worked out in size_t and cannot overflow
    // an int.
    image.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return image;
}
}  // namespace

Bitmap::Bitmap(int w, int h, Color32 fill) : width(std::max(w, 0)), height(std::max(h, 0)) {
    // Uses the members, already clamped to zero or more, and not w and h: a negative size gives an
    // empty picture.
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = fill.r;
        rgba[i + 1] = fill.g;
        rgba[i + 2] = fill.b;
        rgba[i + 3] = fill.a;
    }
}

Color32 Bitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    // In a picture 10 wide, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92.
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Writes outside the picture are ignored, so drawing may run over the edges.
void Bitmap::SetPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

void Bitmap::FlipVertically() {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> scratch(row);
    // Stopping at half the height swaps each pair once; going on would swap them back. With 5
    // rows, 0 and 4 then 1 and 3 change places, and row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* top = &rgba[y * row];
        std::uint8_t* bottom = &rgba[(height - 1 - y) * row];
        std::memcpy(scratch.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, scratch.data(), row);
    }
}

bool Bitmap::WritePng(const std::filesystem::path& file) const {
    if (empty()) {
        Log::Error("Cannot write the empty picture to " + file.string());
        return false;
    }
    // The last argument is the distance in bytes from one row to the next.
    if (!stbi_write_png(file.string().c_str(), width, height, 4, rgba.data(), width * 4)) {
        Log::Error("Cannot write the picture file " + file.string());
        return false;
    }
    return true;
}

std::optional<Bitmap> Bitmap::Load(const std::filesystem::path& file, std::string* error) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    if (!data) {
        const char* reason = stbi_failure_reason();
        const std::string why = reason ? reason : "unreadable";
        if (error) *error = why;
        else Log::Error("Cannot read the picture file " + file.string() + ": " + why);
        return std::nullopt;
    }
    return TakePixels(data, w, h);
}

std::optional<Bitmap> Bitmap::Decode(std::span<const std::uint8_t> bytes, std::string* error, int maxSide) {
    // Unlike Load, a failure here is not logged when the caller passes no `error`.
    auto fail = [error](std::string why) -> std::optional<Bitmap> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (bytes.empty()) return fail("no bytes");
    // stb_image takes the length as an int, so a larger size could not be passed on intact.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("too many bytes");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Reads only the picture's header, so its size is known before memory is set aside for pixels.
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) {
        const char* reason = stbi_failure_reason();
        return fail(reason ? reason : "not a picture");
    }
    // At the default limit of 4096 the decoded pixels take at most 4096 * 4096 * 4 bytes, or 64
    // MiB.
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide)
        return fail("picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is larger than " +
                    std::to_string(maxSide) + " on a side");
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    // A sound header can be followed by damaged pixel data, so decoding can still fail here.
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return fail(reason ? reason : "not a picture");
    }
    return TakePixels(pixels, w, h);
}

}  // namespace Korvane::Engine
