/*
 * Fills in the render options for drawing without a window and hands the created renderer to the
 * peer, which owns it from then on.
 */
#include "tests/support/OffscreenRenderer.h"

#include <memory>
#include <utility>

namespace Korvane::TestSupport {

Engine::RenderSystem* AddOffscreenRenderer(Engine::Peer& peer, int width, int height, std::string* error,
                                           bool headless, bool gles) {
    Engine::RenderOptions options;
    options.headless = headless;
    options.gles = gles;
    options.offscreen = true;
    options.vsync = false;
    options.width = width;
    options.height = height;
    auto created = Engine::RenderSystem::Create(options, error);
    // Returns before AddSystem, so a failed creation leaves the peer unchanged.
    if (!created) return nullptr;
    return peer.AddSystem(std::move(created));
}

}  // namespace Korvane::TestSupport
