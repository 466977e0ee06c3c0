#pragma once
// Textures for materials and the UI: a picture kept on the CPU and uploaded by the renderer on first use,
// or a render target that cameras draw into.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/render/Bitmap.h"

namespace Korvane::Engine {

namespace RenderInternal {
struct GpuResource;
}

enum class TextureFilter { Point, Bilinear };

class Texture {
public:
    Texture() = default;
    explicit Texture(Bitmap image);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    const Bitmap& image() const { return image_; }
    // Replaces the picture; the renderer uploads it again.
    void SetImage(Bitmap image);
    std::uint64_t version() const { return version_; }

    TextureFilter filter = TextureFilter::Bilinear;
    bool repeat = true;  // wrap uv outside [0, 1]; clamp otherwise

    // The stand-in for a missing picture.
    bool isPlaceholder() const { return placeholder_; }

    // Reads a picture file; when it cannot, logs an error naming the file and returns the magenta placeholder.
    static std::shared_ptr<Texture> Load(const std::filesystem::path& file);
    // The same for a path under the assets folder ("textures/crate.png").
    static std::shared_ptr<Texture> LoadAsset(const std::string& relativePath);
    static std::shared_ptr<Texture> Placeholder();
    static std::shared_ptr<Texture> Solid(Color32 color);

    std::shared_ptr<RenderInternal::GpuResource>& gpu() const { return gpu_; }

protected:
    Texture(int width, int height) : width_(width), height_(height) {}

private:
    Bitmap image_;
    int width_ = 0;
    int height_ = 0;
    std::uint64_t version_ = 1;
    bool placeholder_ = false;
    mutable std::shared_ptr<RenderInternal::GpuResource> gpu_;
};

// A colour buffer with depth that a camera renders into (icons, the map view); usable as a material's texture.
class RenderTexture final : public Texture {
public:
    // width, height in pixels, [1, 8192]
    RenderTexture(int width, int height);
};

}  // namespace Korvane::Engine
