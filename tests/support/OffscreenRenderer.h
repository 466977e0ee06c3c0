#pragma once
// A renderer that draws without a window, added to a peer: what screenshot tests and frame benchmarks start from.
#include <string>

#include "engine/core/Peer.h"
#include "engine/render/RenderSystem.h"

namespace Korvane::TestSupport {

// Adds an offscreen renderer of width x height without vsync (the null renderer when headless) to the peer.
// Null, with the reason in `error`, when it cannot be created; the peer is left without a renderer then.
Engine::RenderSystem* AddOffscreenRenderer(Engine::Peer& peer, int width, int height, std::string* error = nullptr,
                                           bool headless = false, bool gles = false);

}  // namespace Korvane::TestSupport
