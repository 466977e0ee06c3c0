/*
 * Chooses the null or the GL renderer and keeps the overlay list and screenshot queue they share.
 * RequestScreenshot queues a file and raises captureRequested_; the frame read back for it arrives
 * through DeliverCapture, which writes the queued files.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/internal/NullRenderSystem.h"

namespace Korvane::Engine {

namespace RenderInternal {
std::unique_ptr<RenderSystem> CreateGlRenderSystem(const RenderOptions& options, std::string* error);
}

std::unique_ptr<RenderSystem> RenderSystem::Create(const RenderOptions& options, std::string* error) {
    if (options.headless) return std::make_unique<RenderInternal::NullRenderSystem>();
    return RenderInternal::CreateGlRenderSystem(options, error);
}

int RenderSystem::AddOverlay(Overlay overlay) {
    // Keys count up and are not reused, so removing an old key twice cannot hit a newer overlay.
    int key = nextOverlayKey_++;
    overlays_.push_back({key, std::move(overlay)});
    return key;
}

void RenderSystem::RemoveOverlay(int key) {
    std::erase_if(overlays_, [key](const OverlayEntry& e) { return e.key == key; });
}

void RenderSystem::RunOverlays(const OverlayContext& context) {
    // An overlay may add another while running: that one starts next frame.
    const std::size_t count = overlays_.size();
    for (std::size_t i = 0; i < count && i < overlays_.size(); ++i) {
        // Caught per overlay, so one that throws a std::exception is logged and the rest still
        // run.
        try {
            overlays_[i].callback(context);
        } catch (const std::exception& e) {
            Log::Error(std::string("Render overlay failed: ") + e.what());
        }
    }
}

bool RenderSystem::RequestScreenshot(const std::filesystem::path& file) {
    // Returns before queueing, since no frame is drawn that could empty the queue.
    if (headless()) {
        Log::Warning("No screenshot in a headless run: " + file.string() + " was not written");
        return false;
    }
    pendingScreenshots_.push_back(file);
    captureRequested_ = true;
    return true;
}

// Every queued file gets this same frame. The queue is emptied even if a write fails, so nothing
// is retried.
void RenderSystem::DeliverCapture(Bitmap frame) {
    lastCapture_ = std::move(frame);
    for (const auto& file : pendingScreenshots_)
        if (lastCapture_.WritePng(file)) Log::Info("Screenshot written to " + file.string());
    pendingScreenshots_.clear();
}

}  // namespace Korvane::Engine
