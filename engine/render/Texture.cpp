/*
 * Holds a bitmap with its size and a version number that SetImage raises, which lets a copy made
 * earlier be recognised as stale. Loading does not return null: a file that cannot be read is
 * logged and replaced by the placeholder.
 */
#include "engine/render/Texture.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace Korvane::Engine {

// The size is read from image_ because the parameter has been moved from; image_ must be declared
// before width_ and height_.
Texture::Texture(Bitmap image) : image_(std::move(image)), width_(image_.width), height_(image_.height) {}

Texture::~Texture() = default;

void Texture::SetImage(Bitmap image) {
    image_ = std::move(image);
    width_ = image_.width;
    height_ = image_.height;
    ++version_;
}

std::shared_ptr<Texture> Texture::Load(const std::filesystem::path& file) {
    std::string reason;
    std::optional<Bitmap> image = Bitmap::Load(file, &reason);
    if (!image) {
        Log::Error("Missing texture " + file.string() + " (" + reason + "); drawing the magenta placeholder instead");
        return Placeholder();
    }
    return std::make_shared<Texture>(std::move(*image));
}

std::shared_ptr<Texture> Texture::LoadAsset(const std::string& relativePath) {
    return Load(Resources::AssetsRoot() / relativePath);
}

// Makes a new texture per call, so changing one placeholder leaves others alone.
std::shared_ptr<Texture> Texture::Placeholder() {
    auto texture = std::make_shared<Texture>(Bitmap(4, 4, {255, 0, 255, 255}));
    texture->placeholder_ = true;
    texture->filter = TextureFilter::Point;
    return texture;
}

std::shared_ptr<Texture> Texture::Solid(Color32 color) { return std::make_shared<Texture>(Bitmap(1, 1, color)); }

// Sizes are clamped, so 0 becomes 1 and 10000 becomes 8192.
RenderTexture::RenderTexture(int width, int height)
    : Texture(std::clamp(width, 1, 8192), std::clamp(height, 1, 8192)) {
    repeat = false;
}

}  // namespace Korvane::Engine
