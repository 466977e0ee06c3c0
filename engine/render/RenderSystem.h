#pragma once
// The renderer of one peer: an engine System whose Render() hook draws the peer's cameras in depth order,
// then the registered overlays (the UI), then presents the frame. Create() opens the window and a GL 3.3
// core (or GLES 3.0) context, or gives the null renderer for headless runs. The display's quality level
// picks the shadow resolution, anti-aliasing and draw distance each frame.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/System.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Texture.h"

namespace Korvane::Engine {

struct RenderOptions {
    std::string title = "Korvane";
    int width = 1280;   // window size in pixels, > 0
    int height = 720;
    bool fullScreen = false;
    bool resizable = true;
    bool vsync = true;
    bool headless = false;   // the null renderer: no window, nothing drawn
    bool offscreen = false;  // draws without showing a window (no display needed): screenshots, tests, benchmarks
    bool gles = false;       // asks for a GLES 3.0 context, as a phone has, instead of desktop GL 3.3 core
};

// What the last frame drew.
struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    int triangles = 0;
    int meshesCulled = 0;
    int particles = 0;
    int lineSegments = 0;
    int shadowCasters = 0;    // meshes drawn into the sun's shadow map
    int antiAliasing = 0;     // samples a pixel of the screen cameras (0: none)
};

// Handed to overlay callbacks: the native window and GL context, for UI libraries that draw with them.
struct OverlayContext {
    void* window = nullptr;     // SDL_Window*
    void* glContext = nullptr;  // SDL_GLContext
    int width = 0;              // drawable size in pixels
    int height = 0;
};

class RenderSystem : public System {
public:
    static constexpr SystemSlot kSlot = SystemSlot::Render;

    using Overlay = std::function<void(const OverlayContext&)>;

    // The null renderer when options.headless; otherwise the window and GL renderer. Returns null (with the
    // reason in the log and in `error`) when there is no display or a shader does not compile.
    static std::unique_ptr<RenderSystem> Create(const RenderOptions& options, std::string* error = nullptr);

    virtual bool headless() const = 0;
    virtual OverlayContext nativeContext() const = 0;

    // Overlays run after the cameras each frame, in the order added. Returns a key for RemoveOverlay.
    int AddOverlay(Overlay overlay);
    void RemoveOverlay(int key);

    // The next drawn frame is read back before it is presented: lastCapture() then holds it.
    void RequestCapture() { captureRequested_ = true; }
    const Bitmap& lastCapture() const { return lastCapture_; }
    // Captures the next frame and writes it as a PNG. The result is logged; false in the null renderer.
    bool RequestScreenshot(const std::filesystem::path& file);
    // Reads what a camera drew into a render texture (empty in the null renderer).
    virtual Bitmap ReadPixels(const RenderTexture& texture) = 0;
    // The native texture name (GL) of a texture, uploading it first; 0 in the null renderer.
    virtual std::uint64_t NativeTextureHandle(const Texture& texture) = 0;

    const RenderStats& stats() const { return stats_; }

protected:
    void RunOverlays(const OverlayContext& context);
    // Called with the read-back frame (top row first) when a capture was requested.
    void DeliverCapture(Bitmap frame);

    bool captureRequested_ = false;
    RenderStats stats_;

private:
    struct OverlayEntry {
        int key;
        Overlay callback;
    };
    std::vector<OverlayEntry> overlays_;
    int nextOverlayKey_ = 1;
    Bitmap lastCapture_;
    std::vector<std::filesystem::path> pendingScreenshots_;
};

}  // namespace Korvane::Engine
