#pragma once
// The one place a peer's systems are made. The headless host, the windowed game and a test peer differ
// only in the PeerSystems they pass; the frame order they run in is FrameSchedule's.
#include <optional>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/PictureDownloader.h"

namespace Korvane::Engine {
class Peer;
}

namespace Korvane::Content {

struct PeerSystems {
    bool input = true;
    bool network = true;
    bool physics = true;
    bool navigation = true;
    bool ui = true;                                // reads the input: needs `input`
    std::optional<Engine::AudioOptions> audio;     // none: no audio system, sounds are skipped
    std::optional<Engine::RenderOptions> render;   // none: no renderer at all
    std::optional<Engine::Ui::PictureDownloadOptions> pictures;  // none: pictures from addresses stay placeholders

    // The game's peer: drawn in a window, or (render.headless) the headless host or client.
    static PeerSystems Game(const Engine::RenderOptions& render);
    // A peer in a test or benchmark: everything the game simulates, nothing drawn or heard.
    static PeerSystems Test();
};

// Adds `systems` to `peer`, which has none yet. False, with the reason in `error`, when the renderer
// cannot start; nothing is added then.
bool SetUpPeer(Engine::Peer& peer, const PeerSystems& systems, std::string* error = nullptr);

}  // namespace Korvane::Content
