/*
 * Checks that animator values set on the owning client reach the host's copy and another client
 * that joins later. The fake animator is a plain set of fields that a NetworkAnimator reaches
 * through the AnimatorParameters interface, so a test changes a field, steps the network and reads
 * the same field on another peer. The second client stays out of the match until a test starts it.
 */
#include <gtest/gtest.h>

#include "engine/core/Resources.h"
#include "netcode/NetworkAnimator.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/MatchPeers.h"

namespace Korvane::Netcode {
namespace {

using Engine::Peer;
using Engine::SceneObject;
using Testing::In;

// Parameters: 0 "Speed" float, 1 "Weapon" int, 2 "Crouch" bool, 3 "Fire" trigger.
class FakeAnimator final : public Engine::Component, public AnimatorParameters {
public:
    // There is one parameter of each type, so the accessors ignore the index they are given.
    float speed = 0;
    int weapon = 0;
    bool crouch = false;
    // A count, not a flag, so that a trigger delivered twice to a peer shows.
    int fired = 0;
    int Count() const override { return 4; }
    Type TypeOf(int i) const override {
        static constexpr Type types[] = {Type::Float, Type::Int, Type::Bool, Type::Trigger};
        return types[i];
    }
    float GetFloat(int) const override { return speed; }
    void SetFloat(int, float v) override { speed = v; }
    int GetInt(int) const override { return weapon; }
    void SetInt(int, int v) override { weapon = v; }
    bool GetBool(int) const override { return crouch; }
    void SetBool(int, bool v) override { crouch = v; }
    void SetTrigger(int) override { ++fired; }
};

// Run for each peer, which needs its own template and scene before the object can appear there.
void Register() {
    Engine::Templates::Register("Animated", [] {
        auto* o = SceneObject::Create("Animated");
        o->AddComponent<NetworkIdentity>();
        auto* fake = o->AddComponent<FakeAnimator>();
        o->AddComponent<NetworkAnimator>()->parameters = fake;
        return o;
    });
    Peer::Current().Scenes().Register("Menu", [] {});
    Peer::Current().Scenes().LoadScene("Menu");
}

class AnimatorSync : public TestSupport::HostAndTwoClients {
protected:

    void SetUp() override {
        AddPeers(Register, "Animated");
        // b joins later, inside each test.
        ASSERT_TRUE(TestSupport::StartMatch(net, {host, a}));
    }
    // The viewer must already have the object, as the lookup result is used without a null check.
    static FakeAnimator* On(Peer* viewer, uint32_t netId) {
        return NetworkSystem::Of(*viewer).client().FindSpawned(netId)->sceneObject().GetComponent<FakeAnimator>();
    }
    // The owner's animator takes these values and the peers run on until they have gone out.
    FakeAnimator* OwnerSets(NetworkIdentity& mine, float speed, int weapon, bool crouch) {
        auto* fake = mine.sceneObject().GetComponent<FakeAnimator>();
        // The fields are written directly, with no call to the NetworkAnimator, which has to
        // notice the change itself.
        fake->speed = speed;
        fake->weapon = weapon;
        fake->crouch = crouch;
        net.Step(5);
        return fake;
    }
};

TEST_F(AnimatorSync, OwnersParametersReachTheHostAndLateJoiners) {
    auto* mine = NetworkSystem::Of(*a).client().localPlayer();
    auto* fake = OwnerSets(*mine, 3.5f, 2, true);
    EXPECT_EQ(On(host, mine->netId())->speed, 3.5f);
    EXPECT_EQ(On(host, mine->netId())->weapon, 2);
    EXPECT_TRUE(On(host, mine->netId())->crouch);

    // The owner changes nothing while this client joins, so the values it shows must come with the
    // object's first state.
    In(*b, [] { NetworkManager::singleton()->StartClient(); });
    net.Step(10);
    auto* atB = On(b, mine->netId());
    EXPECT_EQ(atB->speed, 3.5f);
    EXPECT_TRUE(atB->crouch);

    fake->speed = 1.f;
    net.Step(5);
    EXPECT_EQ(atB->speed, 1.f);
    EXPECT_EQ(fake->speed, 1.f);  // the owner keeps its own value
}

TEST_F(AnimatorSync, AnOwnersChangeSetsOnlyTheParametersItCarries) {
    auto* mine = NetworkSystem::Of(*a).client().localPlayer();
    auto* fake = OwnerSets(*mine, 3.5f, 2, true);
    auto* atHost = On(host, mine->netId());
    ASSERT_EQ(atHost->weapon, 2);
    // Changed on the host behind the owner's back: a later change of the speed alone must leave it.
    atHost->weapon = 7;
    atHost->crouch = false;
    fake->speed = 1.f;
    net.Step(5);
    // The message for the speed must leave weapon and crouch out; if it carried all values, the
    // owner's 2 and true would overwrite the host's 7 and false.
    EXPECT_EQ(atHost->speed, 1.f);
    EXPECT_EQ(atHost->weapon, 7);
    EXPECT_FALSE(atHost->crouch);
    fake->crouch = false;
    fake->weapon = 4;
    net.Step(5);
    EXPECT_EQ(atHost->weapon, 4);
    EXPECT_EQ(atHost->speed, 1.f);
}

TEST_F(AnimatorSync, TriggersFireOnceOnEveryPeer) {
    In(*b, [] { NetworkManager::singleton()->StartClient(); });
    net.Step(10);
    auto* mine = NetworkSystem::Of(*a).client().localPlayer();
    // Index 3 is the trigger. The count of 1 on the owner also shows that the trigger is not
    // applied to it a second time when it is passed on.
    In(*a, [&] { mine->sceneObject().GetComponent<NetworkAnimator>()->SetTrigger(3); });
    net.Step(5);
    for (auto* p : {a, b, host}) EXPECT_EQ(On(p, mine->netId())->fired, 1) << p->name();
}

}  // namespace
}  // namespace Korvane::Netcode
