#pragma once
// The renderer of headless runs: no window and nothing drawn. Particle systems and tracers still simulate,
// since their components update themselves.
#include "engine/render/RenderSystem.h"

namespace Korvane::Engine::RenderInternal {

class NullRenderSystem final : public RenderSystem {
public:
    bool headless() const override { return true; }
    OverlayContext nativeContext() const override { return {}; }
    Bitmap ReadPixels(const RenderTexture&) override { return {}; }
    std::uint64_t NativeTextureHandle(const Texture&) override { return 0; }
    void Render() override { captureRequested_ = false; }
};

}  // namespace Korvane::Engine::RenderInternal
