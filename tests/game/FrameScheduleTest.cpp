/*
 * Checks the order in which a peer runs the steps of a frame, and how a peer holds its systems.
 * The first test starts a match of a host and two clients, hooks each peer's frame trace, steps
 * the peers together and compares the recorded steps. The second looks systems up on a bare peer,
 * a default test peer and a headless one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/UiSystem.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "tests/support/MatchPeers.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using Engine::FramePhase;
using Engine::Peer;

struct Step {
    FramePhase phase;
    std::string name;
};

void RegisterPlayer() {
    Engine::Templates::Register("Player", [] {
        auto* o = Engine::SceneObject::Create("Player");
        o->AddComponent<Netcode::NetworkIdentity>();
        return o;
    });
}

// Returns steps.size() for a name that never ran, so a missing step compares as later than every
// recorded one. Check the bound before trusting an order.
std::size_t IndexOf(const std::vector<Step>& steps, const std::string& name) {
    auto it = std::ranges::find(steps, name, &Step::name);
    return it == steps.end() ? steps.size() : static_cast<std::size_t>(it - steps.begin());
}

TEST(FrameSchedule, HostAndTwoClientsRunInputThenNetworkReceiveThenUpdateThenNetworkSend) {
    TestSupport::GameNetPeers net;
    const auto peers = TestSupport::AddMatchPeers(net, {"host", "a", "b"}, RegisterPlayer, "Player");
    ASSERT_TRUE(TestSupport::StartMatch(net, peers));

    std::map<const Peer*, std::vector<Step>> frame;
    // Hooked only once the match has started, so connecting leaves no steps in the record. The
    // step name is copied because the record outlives the call. The hook refers to the local map,
    // so no peer may run a frame after that map is gone.
    for (Peer* p : peers)
        p->frameTrace = [&frame, p](FramePhase phase, std::string_view step) { frame[p].push_back({phase, std::string(step)}); };
    net.Step(3);  // 50 ms: at least one fixed step

    for (Peer* p : peers) {
        SCOPED_TRACE(p->name());
        const auto& steps = frame[p];
        const std::size_t input = IndexOf(steps, "input"), receive = IndexOf(steps, "network receive"),
                          update = IndexOf(steps, "scene update"), send = IndexOf(steps, "network send");
        // Asserted before the order checks: with the last step known to be present, input <
        // receive < update < send can only hold if the other three were found too.
        ASSERT_LT(send, steps.size()) << "every step ran";
        EXPECT_LT(input, receive);
        EXPECT_LT(receive, update);
        EXPECT_LT(update, send);
        EXPECT_LT(IndexOf(steps, "physics"), steps.size()) << "a fixed step ran";
        // Within each frame the phases only move forward: the fixed step before input.
        for (std::size_t i = 1; i < steps.size(); ++i) {
            // A FrameStart step opens a new frame, so the step before it belongs to the previous
            // one and the phase may drop there.
            if (steps[i].phase == FramePhase::FrameStart) continue;
            EXPECT_LE(steps[i - 1].phase, steps[i].phase) << steps[i - 1].name << " then " << steps[i].name;
        }
        EXPECT_EQ(std::ranges::count(steps, std::string("posted work"), &Step::name), 3) << "three frames";
    }
    // The match itself went on through the schedule: every peer sees all three players.
    for (Peer* p : peers)
        EXPECT_EQ(Netcode::Testing::In(*p, [&] { return Netcode::NetworkSystem::Of(*p).client().spawned().size(); }), 3u)
            << p->name();
}

TEST(PeerSystems, ALookupNeverCreatesASystemAndEachSlotHoldsOne) {
    Peer bare({"bare"});
    EXPECT_EQ(bare.GetSystem<Netcode::NetworkSystem>(), nullptr);
    EXPECT_THROW(Netcode::NetworkSystem::Of(bare), std::logic_error);
    EXPECT_THROW(Engine::PhysicsWorld::Of(bare), std::logic_error);
    EXPECT_THROW(Engine::NavigationSystem::Of(bare), std::logic_error);
    EXPECT_EQ(bare.GetSystem<Netcode::NetworkSystem>(), nullptr) << "asking made none";

    auto* added = bare.AddSystem(std::make_unique<Netcode::NetworkSystem>(bare));
    EXPECT_EQ(&Netcode::NetworkSystem::Of(bare), added);
    // A second system of the same type is refused; it does not replace the first.
    EXPECT_THROW(bare.AddSystem(std::make_unique<Netcode::NetworkSystem>(bare)), std::logic_error);

    // The game's set-ups differ only in the systems they add.
    TestSupport::TestPeer test({"test"});
    EXPECT_NE(test.GetSystem<Engine::Ui::UiSystem>(), nullptr);
    EXPECT_NE(test.GetSystem<Engine::PhysicsWorld>(), nullptr);
    EXPECT_EQ(test.GetSystem<Engine::RenderSystem>(), nullptr) << "a test peer draws nothing";
    TestSupport::TestPeer headless({"headless"}, Content::PeerSystems::Game({.headless = true}));
    ASSERT_NE(headless.GetSystem<Engine::RenderSystem>(), nullptr);
    EXPECT_TRUE(headless.GetSystem<Engine::RenderSystem>()->headless());
}

}  // namespace
}  // namespace Korvane
