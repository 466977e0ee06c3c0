/*
 * Turns a failed peer set-up into an exception that carries the reason, so a TestPeer whose
 * systems could not be added is never constructed.
 */
#include "tests/support/TestPeer.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace Korvane::TestSupport {

void AddTestSystems(Engine::Peer& peer, const Content::PeerSystems& systems) {
    std::string error;
    if (!Content::SetUpPeer(peer, systems, &error)) throw std::runtime_error("test peer set-up failed: " + error);
}

TestPeer::TestPeer(Engine::PeerOptions options, const Content::PeerSystems& systems) : Peer(std::move(options)) {
    AddTestSystems(*this, systems);
}

}  // namespace Korvane::TestSupport
