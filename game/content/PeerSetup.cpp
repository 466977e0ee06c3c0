/*
 * Turns a PeerSystems choice into the systems of one peer. Game and Test only fill in the choice;
 * SetUpPeer checks it, creates the renderer, whose failure it reports to the caller, and then adds
 * the chosen systems in a fixed order.
 */
#include "game/content/PeerSetup.h"

#include <memory>
#include <stdexcept>

#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/UiSystem.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Content {

PeerSystems PeerSystems::Game(const Engine::RenderOptions& render) {
    PeerSystems systems;
    systems.render = render;
    // A headless or offscreen run keeps time on a silent device; so does a machine without sound.
    systems.audio = Engine::AudioOptions{.silent = render.headless || render.offscreen};
    // The pictures option is still empty here; a caller that wants downloads sets it before
    // SetUpPeer.
    return systems;
}

// Takes the defaults: the five flags are on, while audio, render and pictures are empty.
PeerSystems PeerSystems::Test() { return {}; }

bool SetUpPeer(Engine::Peer& peer, const PeerSystems& systems, std::string* error) {
    if (systems.ui && !systems.input) throw std::invalid_argument("the UI system needs the input system");
    Engine::PeerScope scope(peer);
    // The renderer first, so that it goes last, after everything that may still draw.
    std::unique_ptr<Engine::RenderSystem> renderer;
    if (systems.render) {
        // Created before the first AddSystem call, so that a failure returns with nothing added to
        // the peer.
        renderer = Engine::RenderSystem::Create(*systems.render, error);
        if (!renderer) return false;
    }
    if (renderer) peer.AddSystem(std::move(renderer));
    if (systems.input) peer.AddSystem(std::make_unique<Engine::InputSystem>());
    if (systems.ui) peer.AddSystem(std::make_unique<Engine::Ui::UiSystem>(peer));
    if (systems.network) peer.AddSystem(std::make_unique<Netcode::NetworkSystem>(peer));
    if (systems.physics) peer.AddSystem(std::make_unique<Engine::PhysicsWorld>());
    if (systems.navigation) peer.AddSystem(std::make_unique<Engine::NavigationSystem>());
    if (systems.audio) peer.AddSystem(Engine::AudioSystem::Create(*systems.audio));
    if (systems.pictures) Engine::Ui::PictureDownloader::Install(peer, *systems.pictures);
    return true;
}

}  // namespace Korvane::Content
