// The networked player between a host and two clients (peer contexts over the in-memory transport, on
// one virtual clock): the three audiences, synchronised status and debuffs, damage reports, the
// equipment every peer builds, and a bot taken over by the host.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "game/account/AccountManager.h"
#include "game/content/EquipmentHolder.h"
#include "game/content/GameLayers.h"
#include "game/content/PlayerTemplate.h"
#include "game/control/FirstPersonController.h"
#include "game/control/GameControllerManager.h"
#include "game/hud/PlayerStatusUI.h"
#include "game/player/AdvancedRagdoll.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/Character.h"
#include "game/player/DefaultFirstPersonDeathEffect.h"
#include "game/player/EquipmentManager.h"
#include "engine/input/Input.h"
#include "game/weapons/CameraShaker.h"
#include "game/player/damage/IPlayerListManager.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkTransform.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/Floor.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary {
namespace {

using Engine::Peer;
using Netcode::NetworkSystem;
using Netcode::Testing::In;

// The scene's player list, on the mode object behind the request-handler centre.
struct RecordingPlayerList : Engine::Component, IPlayerListManager {
    // Both lists keep each call in order, duplicates included, so a double registration shows up
    // as a wrong size or a failed comparison. The pointers are for comparing only: the leave test
    // still holds one after its player is gone, so don't dereference them there.
    std::vector<Netcode::NetworkIdentity*> added, removed;
    void AddPlayer(Netcode::NetworkIdentity* p) override { added.push_back(p); }
    void RemovePlayer(Netcode::NetworkIdentity* p) override { removed.push_back(p); }
};

// Handed to AddPeer for each peer and works on Peer::Current(), so every peer gets its own
// templates and its own Arena. The equipment and player templates are registered before the scene
// is loaded, and the scene has to be registered under its name before LoadScene can ask for it.
void RegisterContent() {
    RegisterEquipmentHolderTemplates();
    PlayerTemplate::Register();
    auto& scenes = Peer::Current().Scenes();
    scenes.Register("Arena", [] {
        TestSupport::CreateFloor(100);
        PlayerTemplate::BuildGameController();
        auto* mode = Engine::SceneObject::Create("Mode");
        mode->AddComponent<ReqHandlersCenter>();
        mode->AddComponent<RecordingPlayerList>();
        Engine::SceneObject::Create("Status")->AddComponent<PlayerStatusUI>();
    });
    scenes.LoadScene("Arena");
}

// After SetUp the host and A are connected and have their players, while B has a manager but no
// connection. Tests that need a third observer call JoinB first; the others use B's absence, or
// send B to another server. Until B joins, View(b, id) returns null.
struct NetworkPlayerTest : testing::Test {
    TestSupport::GameNetPeers net;
    Peer* host = nullptr;
    Peer* a = nullptr;
    Peer* b = nullptr;
    // Kept so that B can be started later, and so that a test can change the address before that
    // start.
    Netcode::NetworkManager* managerB = nullptr;

    void SetUp() override {
        host = &net.AddPeer("host", RegisterContent);
        a = &net.AddPeer("a", RegisterContent);
        b = &net.AddPeer("b", RegisterContent);
        // The name and the saved loadout are written before A's client starts, so they are in
        // place when its player is built. The tests rely on both: "Alice" must turn up on the
        // server, and "item.svd" must end up in slot 0.
        In(*a, [] {
            Account::AccountManager::DisplayName("Alice");
            Peer::Current().Prefs().SetString(EquipmentManager::PrimaryLoadoutKey, "item.svd");
        });
        for (Peer* p : {host, a, b}) {
            auto* m = net.AddManager(*p);
            m->playerTemplate = PlayerTemplate::Name;
            m->startPlayersApart = true;  // as the game's: bodies pass through one another and may not start inside
            m->networkAddress = "host";
            if (p == b) managerB = m;
        }
        net.Step();
        // The host has to be up before A connects to it. A failed ASSERT in SetUp keeps the test
        // body from running, which is why the tests may use Local(a) straight away. The 20 steps
        // afterwards leave time for connecting and spawning.
        ASSERT_TRUE(In(*host, [&] { return NetworkSystem::Current().manager->StartHost(); }));
        ASSERT_TRUE(In(*a, [&] { return NetworkSystem::Current().manager->StartClient(); }));
        net.Step(20);
    }
    void JoinB() {
        ASSERT_TRUE(In(*b, [&] { return managerB->StartClient(); }));
        net.Step(20);
    }

    // Goes through the peer's client side, so for the host it gives the host's own player. The
    // result is null until that client has a local player.
    static BaseNetworkPlayer* Local(Peer* p) {
        auto* identity = NetworkSystem::Of(*p).client().localPlayer();
        return identity ? identity->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
    }
    // `viewer`'s copy of the player object with this net id.
    static BaseNetworkPlayer* View(Peer* viewer, std::uint32_t netId) {
        // The net id is what the peers have in common; each peer has its own objects, so a pointer
        // from one peer can't be used to find the copy on another. On the host this asks the
        // client side, while OnServer asks the server side.
        auto* identity = NetworkSystem::Of(*viewer).client().FindSpawned(netId);
        return identity ? identity->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
    }
    BaseNetworkPlayer* OnServer(std::uint32_t netId) {
        auto* identity = NetworkSystem::Of(*host).server().FindSpawned(netId);
        return identity ? identity->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
    }
    static Control::FirstPersonController* Controller(BaseNetworkPlayer* p) {
        return p->sceneObject().GetComponent<Control::FirstPersonController>();
    }
};

// Compares one player seen from two sides: on its owner it is controlled, simulated and drawn in
// first person, and on the host it is a kinematic third-person body with its camera and controller
// off.
TEST_F(NetworkPlayerTest, EachAudienceIsWiredItsOwnWay) {
    BaseNetworkPlayer* mine = Local(a);
    ASSERT_NE(mine, nullptr);
    const std::uint32_t id = mine->netId();
    EXPECT_NE(mine->sceneObject().name().find(" (Local Player)"), std::string::npos);
    EXPECT_TRUE(mine->IsController());
    EXPECT_TRUE(mine->ShowFirstPersonVisualEffect());
    EXPECT_TRUE(Controller(mine)->enabled());
    EXPECT_TRUE(mine->PlayerCamera->enabled());
    // The owner's body is moved by physics. The host's copy is expected to be kinematic, because
    // it follows the positions it is sent and must not be simulated a second time.
    EXPECT_FALSE(mine->sceneObject().GetComponent<Engine::Rigidbody>()->isKinematic());
    EXPECT_EQ(mine->character->MeshRenderer->layer(), GameLayers::LocalPlayerCharacter);
    In(*a, [&] {
        auto* manager = Peer::Current().scene().FindWithTag("GameController")->GetComponent<Control::GameControllerManager>();
        EXPECT_EQ(manager->firstPersonController.get(), Controller(mine));
    });

    // Only the host is asked, since B has not joined in this test and its view of the player would
    // be null.
    for (Peer* viewer : {host}) {
        BaseNetworkPlayer* other = View(viewer, id);
        ASSERT_NE(other, nullptr);
        EXPECT_FALSE(other->IsController());
        EXPECT_TRUE(other->ShowThirdPersonVisualEffecrt());
        EXPECT_FALSE(Controller(other)->enabled());
        EXPECT_FALSE(other->PlayerCamera->enabled());
        EXPECT_TRUE(other->sceneObject().GetComponent<Engine::Rigidbody>()->isKinematic());
        EXPECT_EQ(other->character->MeshRenderer->layer(), 0);
    }
    // The server named the object after its connection and took the uploaded name.
    EXPECT_NE(OnServer(id)->sceneObject().name().find(" [connection("), std::string::npos);
    EXPECT_EQ(OnServer(id)->PlayerName.value(), "Alice");
    EXPECT_EQ(View(host, id)->PlayerName.value(), "Alice");
}

TEST_F(NetworkPlayerTest, OnlyTheHostKeepsThePlayerList) {
    const std::uint32_t id = Local(a)->netId();
    auto* list = In(*host, [] { return ReqHandlersCenter::Find<RecordingPlayerList>(); });
    EXPECT_EQ(list->added.size(), 2u) << "the host's own player and A's";
    // Looked up while A is still connected, because the server can no longer find the player by
    // its id once A has left.
    Netcode::NetworkIdentity* onServer = OnServer(id)->netIdentity();
    EXPECT_NE(std::find(list->added.begin(), list->added.end(), onServer), list->added.end());
    // A has player objects in its scene too, yet its own list stays empty: registration happens on
    // the host and is not repeated by the clients.
    EXPECT_TRUE(In(*a, [] { return ReqHandlersCenter::Find<RecordingPlayerList>()->added.empty(); }));
    In(*a, [] { NetworkSystem::Current().manager->StopClient(); });
    net.Step(10);
    // Comparing the whole vector checks three things at once: A's player was removed, it was
    // removed once, and the host's own player stayed in the list.
    EXPECT_EQ(list->removed, std::vector<Netcode::NetworkIdentity*>{onServer});
}

// The counterpart of the host test: here the server runs through StartServer, without a local
// player. B's player does exist, as the ASSERT on Local(b) shows, so the empty list is not just
// the result of a failed join.
TEST_F(NetworkPlayerTest, ADedicatedServerNeverRegistersPlayers) {
    Peer& server = net.AddPeer("server", RegisterContent);
    auto* m = net.AddManager(server);
    m->playerTemplate = PlayerTemplate::Name;
    ASSERT_TRUE(In(server, [&] { return m->StartServer(); }));
    ASSERT_TRUE(In(*b, [&] {
        // B was set up to connect to "host", so the address has to be changed before StartClient
        // reads it.
        managerB->networkAddress = "server";
        return managerB->StartClient();
    }));
    net.Step(20);
    ASSERT_NE(Local(b), nullptr);
    EXPECT_TRUE(In(server, [] { return ReqHandlersCenter::Find<RecordingPlayerList>()->added.empty(); }));
}

TEST_F(NetworkPlayerTest, StatusChangeReachesEveryPeerOnceWithRagdollAndDeathCamera) {
    JoinB();
    const std::uint32_t id = Local(a)->netId();
    std::map<std::string, int> seen;
    for (Peer* p : {host, a, b}) {
        BaseNetworkPlayer* copy = View(p, id);
        ASSERT_NE(copy, nullptr) << p->name();
        // Added after JoinB, so the state B receives on joining is not counted. Only the step from
        // Live to Death counts, which is why the later revival must leave each count at 1. The
        // peer pointer is captured by value because the loop variable changes with each round.
        copy->PlayerStatusChangeEventHandlers.Add([&seen, p](PlayerStatus from, PlayerStatus to) {
            if (from == PlayerStatus::Live && to == PlayerStatus::Death) ++seen[p->name()];
        });
    }
    // The status is set on the server alone; the ten steps let it reach the three copies before
    // they are checked.
    In(*host, [&] { OnServer(id)->ServerSetStatus(PlayerStatus::Death); });
    net.Step(10);
    for (Peer* p : {host, a, b}) {
        EXPECT_EQ(seen[p->name()], 1) << p->name();
        BaseNetworkPlayer* copy = View(p, id);
        EXPECT_TRUE(copy->character->Ragdoll->IsRagdollActive()) << p->name();
        EXPECT_FALSE(copy->sceneObject().GetComponent<Engine::CapsuleCollider>()->enabled()) << p->name();
    }
    BaseNetworkPlayer* mine = Local(a);
    EXPECT_TRUE(Controller(mine)->Inputs.IsInputBlocked) << "the server locks a dead player's input";
    EXPECT_TRUE(mine->defaultFirstPersonDeathEffect->sceneObject().activeSelf());
    EXPECT_FALSE(mine->PlayerCamera->enabled());
    EXPECT_FALSE(View(b, id)->defaultFirstPersonDeathEffect->sceneObject().activeSelf()) << "only on the dying device";
    // The death camera drops to the floor; the body goes limp.
    const float eye = mine->defaultFirstPersonDeathEffect->transform().position().y;
    // Both heights are taken before the two seconds pass, as they are the starting points for the
    // fall. The camera is measured on A, where it is active, and the head on B, so the ragdoll is
    // checked on a peer that does not own the player.
    const float head = View(b, id)->sceneObject().transform().Find("Character/Pelvis/MiddleSpine/Head")->position().y;
    net.StepSeconds(2);
    EXPECT_GT(eye, 1.f);
    EXPECT_LT(mine->defaultFirstPersonDeathEffect->transform().position().y, 0.4f);
    EXPECT_LT(View(b, id)->sceneObject().transform().Find("Character/Pelvis/MiddleSpine/Head")->position().y, head - 0.5f);

    // The revival must undo each effect of the death: input, player camera, death camera, ragdoll
    // and collider.
    In(*host, [&] { OnServer(id)->ServerSetStatus(PlayerStatus::Live); });
    net.Step(10);
    EXPECT_FALSE(Controller(mine)->Inputs.IsInputBlocked);
    EXPECT_TRUE(mine->PlayerCamera->enabled());
    EXPECT_FALSE(mine->defaultFirstPersonDeathEffect->sceneObject().activeSelf());
    EXPECT_FALSE(View(b, id)->character->Ragdoll->IsRagdollActive());
    EXPECT_TRUE(View(b, id)->sceneObject().GetComponent<Engine::CapsuleCollider>()->enabled());
    for (Peer* p : {host, a, b}) EXPECT_EQ(seen[p->name()], 1) << p->name();
}

TEST_F(NetworkPlayerTest, SpeedDebuffSequence) {
    const std::uint32_t id = Local(a)->netId();
    BaseNetworkPlayer* server = OnServer(id);
    Control::FirstPersonController* controller = Controller(Local(a));
    auto debuff = [&](float factor, float seconds) { In(*host, [&] { server->ServerAddSpeedDebuff(factor, seconds, true); }); };
    debuff(0.8f, 2);
    net.Step(6);
    EXPECT_FLOAT_EQ(controller->ServerSpeedDebuffMultiplier, 0.8f);
    EXPECT_TRUE(controller->IsRunLockByServer);
    net.StepSeconds(0.9);
    debuff(0.9f, 5);  // weaker: ignored
    debuff(0.5f, 0.5f);  // ends earlier: ignored
    net.Step(6);
    EXPECT_FLOAT_EQ(controller->ServerSpeedDebuffMultiplier, 0.8f);
    // Both conditions hold here: 0.5 is stronger than 0.8, and the new end lies after the old one.
    // The wait of 1.5 s then passes the moment at which the first debuff would have ended, so a
    // leftover timer would be caught setting the factor back to 1.
    debuff(0.5f, 5);  // replaces the first
    net.StepSeconds(1.5);
    EXPECT_FLOAT_EQ(controller->ServerSpeedDebuffMultiplier, 0.5f) << "the first one's end does not restore";
    EXPECT_TRUE(controller->IsRunLockByServer);
    net.StepSeconds(4);
    EXPECT_FLOAT_EQ(controller->ServerSpeedDebuffMultiplier, 1.f);
    EXPECT_FALSE(controller->IsRunLockByServer);
    EXPECT_FALSE(server->DebuffCor.valid());
}

// An item whose speed factor the test sets.
struct SpeedItem : Engine::Component, IEquipable {
    float factor = 1;
    void Initialize(Engine::SceneObject&) override {}
    void Hold() override {}
    void UnHold() override {}
    void Refill() override {}
    float FastestMoveSpeedMultiplier() const override { return factor; }
};

// The server's move limits follow the item in hand through slot switches, a new item in the held slot and
// an item losing its equipment part, never a factor of an item no longer in hand.
TEST_F(NetworkPlayerTest, MoveLimitsFollowTheItemInHand) {
    BaseNetworkPlayer* server = OnServer(Local(a)->netId());
    auto* equipment = server->sceneObject().GetComponent<EquipmentManager>();
    const Control::MovementSettings settings = Controller(server)->movementSettings();
    auto item = [&](float factor) {
        return In(*host, [&] {
            auto* o = Engine::SceneObject::Create("SpeedItem");
            o->AddComponent<SpeedItem>()->factor = factor;
            return o;
        });
    };
    // The expected speed comes from the same MovementLimits function and the same settings, with
    // every modifier but the equipment factor left at its default. The check is therefore about
    // which factor the server feeds in, not about the speed formula itself.
    auto expectFactor = [&](float factor, const char* what) {
        Control::MovementModifiers m;
        m.equipment = factor;
        const float expected = Control::MovementLimits(settings, m).horizontalSpeed;
        EXPECT_FLOAT_EQ(In(*host, [&] { return server->ServerMoveLimits().horizontalSpeed; }), expected) << what;
    };
    In(*host, [&] {
        equipment->Equipped[0] = item(1.5f);
        equipment->Equipped[1] = item(0.75f);
        equipment->Equipped[2] = nullptr;
        equipment->CurrentHoldingIndex = 0;
    });
    expectFactor(1.5f, "slot 0");
    In(*host, [&] { equipment->CurrentHoldingIndex = 1; });
    expectFactor(0.75f, "switched to slot 1");
    // The held index stays at 1 and only the content of the slot changes, so a factor remembered
    // per index would still give 0.75 here.
    In(*host, [&] { equipment->Equipped[1] = item(2.f); });
    expectFactor(2.f, "a new item in slot 1");
    // Destroys the component but leaves the object in its slot. The step that follows lets the
    // removal take effect before the limits are read; the factor must then fall back to 1 and not
    // stay at 2.
    In(*host, [&] { Engine::Object::Destroy(equipment->Equipped[1]->GetComponent<SpeedItem>()); });
    net.Step();
    expectFactor(1.f, "the item lost its equipment part");
    In(*host, [&] { equipment->CurrentHoldingIndex = 2; });
    expectFactor(1.f, "nothing in hand");
    In(*host, [&] { equipment->CurrentHoldingIndex = 0; });
    expectFactor(1.5f, "back to slot 0");
}

TEST_F(NetworkPlayerTest, HealthShownOnTheLocalPanelRoundsHalfUpAndStopsAtZero) {
    const std::uint32_t id = Local(a)->netId();
    // 0.5 tells rounding half up from rounding to even, which would show 0 for a player still
    // alive. -5 checks the lower bound, and 40 that a whole number passes unchanged. Each value
    // differs from the one before, so every round really changes the health.
    const std::pair<float, int> cases[] = {{99.5f, 100}, {0.5f, 1}, {-5.f, 0}, {40.f, 40}};
    for (const auto& c : cases) {
        In(*host, [&] { OnServer(id)->HP = c.first; });
        net.Step(6);
        // Singleton() is read in A's context, so that it gives the panel of A's scene and not that
        // of another peer.
        In(*a, [&] {
            ASSERT_NE(PlayerStatusUI::Singleton(), nullptr);
            EXPECT_EQ(PlayerStatusUI::Singleton()->HP, c.second) << c.first;
        });
    }
}

TEST_F(NetworkPlayerTest, DamageReportsGoToTheControllingPeerOnly) {
    JoinB();
    const std::uint32_t id = Local(a)->netId();
    std::map<std::string, std::vector<float>> damages;
    // The three peers listen to the same player, so a report sent to too many would show up under
    // "host" or "b". Reading a name without an entry creates an empty vector, which is what the
    // last two checks expect.
    for (Peer* p : {host, a, b})
        View(p, id)->OnDamagedEventHandlers.Add([&damages, p](float d, Engine::Vector3) { damages[p->name()].push_back(d); });
    In(*host, [&] { OnServer(id)->ServerOnPlayerDamaged(25, {1, 0, 0}); });
    net.Step(6);
    EXPECT_EQ(damages["a"], std::vector<float>{25});
    EXPECT_TRUE(damages["host"].empty());
    EXPECT_TRUE(damages["b"].empty());

    // Starts after the proper server call, so the count covers only the call made on A, which must
    // give one warning.
    Engine::LogCapture log;
    In(*a, [&] { Local(a)->ServerOnPlayerDamaged(5, {}); });
    EXPECT_EQ(log.Count("called when server was not active", Engine::LogLevel::Warning), 1u);
}

TEST_F(NetworkPlayerTest, ShakesReachTheOwnersCameraAndAimAssistSeesTargetsPastTheOwnBody) {
    const std::uint32_t id = Local(a)->netId();
    // The shake is requested on the server but must run on the owner's camera alone; the host's
    // copy of the same player shows no active shake.
    In(*host, [&] { OnServer(id)->ServerShakeCamera(1, 4, 0.1f, 0.5f, {0.1f, 0.1f, 0.1f}, {1, 1, 1}); });
    net.Step(3);
    EXPECT_GT(Local(a)->sceneObject().GetComponentInChildren<CameraShaker>()->activeShakes(), 0);
    EXPECT_EQ(View(host, id)->sceneObject().GetComponentInChildren<CameraShaker>()->activeShakes(), 0);

    In(*a, [&] {
        // A reference, so the values read after each net.Step are the current ones and not a copy
        // from the start.
        auto& s = Control::GameControllerManager::State();
        net.Step(2);
        EXPECT_FLOAT_EQ(s.AimAssitingMultiplierRuntime, 1.f) << "the own body does not count";
        Engine::Transform& eye = *Controller(Local(a))->cameraTransform;
        auto* target = Engine::SceneObject::Create("Target");
        target->SetTag("DamageAble");
        // Five units along the line of sight with a box of size 1, so the aim line from the eye
        // meets it. Before it exists the multiplier must be 1, although the line starts inside the
        // player's own body; with it the multiplier and the look sensitivity drop to 0.5.
        target->transform().SetPosition(eye.position() + eye.forward() * 5);
        target->AddComponent<Engine::BoxCollider>()->SetSize({1, 1, 1});
        net.Step(2);
        EXPECT_FLOAT_EQ(s.AimAssitingMultiplierRuntime, 0.5f);
        EXPECT_FLOAT_EQ(Control::GameControllerManager::GlobalLookSensitive(), 0.5f);
    });
}

TEST_F(NetworkPlayerTest, TheHostTakesControlOfABot) {
    std::uint32_t id = 0;
    In(*host, [&] {
        // The object is spawned without a connection, which makes it a bot with no owning client.
        // The net id is read after Spawn, since the object gets it there.
        auto* identity = Netcode::InstantiateNetworked(PlayerTemplate::Name, {5, 0, 5}, Engine::Quaternion::identity());
        ASSERT_NE(identity, nullptr);
        ASSERT_TRUE(NetworkSystem::Current().server().Spawn(&identity->sceneObject()));
        id = identity->netId();
    });
    net.Step(6);
    BaseNetworkPlayer* bot = OnServer(id);
    In(*host, [&] { bot->ServerTakeControl(); });
    net.Step(6);
    // Being the controller and seeing in first person are separate: the host runs the bot's
    // controller but keeps its own view, so the bot's camera stays off.
    BaseNetworkPlayer* botOnHost = View(host, id);
    EXPECT_TRUE(botOnHost->IsController());
    EXPECT_FALSE(botOnHost->ShowFirstPersonVisualEffect());
    EXPECT_TRUE(Controller(botOnHost)->enabled());
    EXPECT_FALSE(botOnHost->PlayerCamera->enabled()) << "no first-person view for a bot";
    EXPECT_FALSE(View(a, id)->IsController());

    std::vector<float> damages;
    // Shows that damage reports follow control: after the takeover the host receives them,
    // although for A's player it received none.
    botOnHost->OnDamagedEventHandlers.Add([&](float d, Engine::Vector3) { damages.push_back(d); });
    In(*host, [&] { bot->ServerOnPlayerDamaged(12, {0, 0, 1}); });
    net.Step(6);
    EXPECT_EQ(damages, std::vector<float>{12});

    Engine::LogCapture log;
    In(*a, [&] { View(a, id)->ServerTakeControl(); });
    EXPECT_TRUE(log.Contains("BaseNetworkPlayer.ServerTakeControl(). Only server can invoke this method. "));
}

TEST_F(NetworkPlayerTest, EveryPeerBuildsTheSameSlotsAndALateJoinerHoldsTheCurrentOne) {
    const std::uint32_t id = Local(a)->netId();
    // Turns a peer's slots into names, because the item objects differ from peer to peer. An empty
    // slot becomes an empty string, so the length and the order are compared too.
    auto slots = [&](Peer* p) {
        std::vector<std::string> names;
        auto* m = View(p, id)->sceneObject().GetComponent<EquipmentManager>();
        for (auto& slot : m->Equipped) names.push_back(slot ? slot->name() : "");
        return names;
    };
    const std::vector<std::string> expected{"item.svd", "item.m4a1", "item.heg"};
    EXPECT_EQ(slots(a), expected) << "the saved loadout of the owning client";
    EXPECT_EQ(slots(host), expected);

    // Switching is a command of the owner; from the third item it goes to the primary.
    In(*a, [&] { Controller(Local(a))->SwitchToThirdEquipment(); });
    net.Step(6);
    In(*a, [&] { Controller(Local(a))->MainSecondaryEquipmentSwitch(); });
    net.Step(6);
    In(*a, [&] { Controller(Local(a))->MainSecondaryEquipmentSwitch(); });
    net.Step(6);
    EXPECT_EQ(OnServer(id)->sceneObject().GetComponent<EquipmentManager>()->CurrentHoldingIndex.value(), 1);

    // B joins after the switching is over and has seen none of the commands. Holding slot 1 can
    // therefore only come from the state sent on joining.
    JoinB();
    EXPECT_EQ(slots(b), expected) << "built from the full state";
    auto* atB = View(b, id)->sceneObject().GetComponent<EquipmentManager>();
    EXPECT_EQ(atB->CurrentHoldingIndex.value(), 1);
    ASSERT_NE(atB->CurrentHoldingEquipment(), nullptr);
    EXPECT_EQ(atB->CurrentHoldingEquipment()->name(), "item.m4a1");
    // Being held and being visible are checked apart: on B the item counts as held while its
    // object is inactive, and on A the same item is active.
    EXPECT_TRUE(atB->CurrentHoldingEquipment()->GetComponent<EquipmentHolder>()->IsHeld);
    EXPECT_FALSE(atB->CurrentHoldingEquipment()->activeSelf()) << "another player's first-person model stays hidden";
    EXPECT_TRUE(Local(a)->sceneObject().GetComponent<EquipmentManager>()->CurrentHoldingEquipment()->activeSelf());
    EXPECT_FALSE(atB->Equipped[0]->GetComponent<EquipmentHolder>()->IsHeld);

    // A command for another player's equipment is refused by the server.
    Engine::LogCapture log;
    // Had the server carried out this command, the index would be 2; it must still be 1.
    In(*b, [&] { atB->CmdSwitchToThird(); });
    net.Step(6);
    EXPECT_EQ(OnServer(id)->sceneObject().GetComponent<EquipmentManager>()->CurrentHoldingIndex.value(), 1);
}

}  // namespace
}  // namespace Korvane::Tessary

namespace Korvane::Tessary {
namespace {

TEST_F(NetworkPlayerTest, ClientMovementReachesTheOthersWithin150Milliseconds) {
    JoinB();
    BaseNetworkPlayer* mine = Local(a);
    const std::uint32_t id = mine->netId();
    auto position = [&](Peer* p) { return View(p, id)->transform().position(); };
    // The desktop device of A's scene drives the walk, to the left, where nobody stands in the way.
    In(*a, [&] {
        // The key counts as held until KeyUp, so a single KeyDown drives the whole second of
        // walking.
        Engine::Input::state().KeyDown(Engine::KeyCode::A);
    });
    net.StepSeconds(1);
    In(*a, [&] { Engine::Input::state().KeyUp(Engine::KeyCode::A); });
    // Wait until the walker has come to rest, then give the others 150 ms of virtual time.
    auto* body = mine->sceneObject().GetComponent<Engine::Rigidbody>();
    // Waits for at most 60 steps, about one second. The walker has to stand still first, because
    // the others are compared with a fixed resting point and a moving one would add its own
    // distance to the error.
    for (int i = 0; i < 60 && body->velocity().magnitude() > 1e-3f; ++i) net.Step();
    net.Step(2);  // a frame without a physics step could still be pending
    const Engine::Vector3 rest = position(a);
    EXPECT_LT(rest.x, -2.5f) << "walked about 4 units";
    net.StepSeconds(0.15);
    for (Peer* viewer : {host, b})
        EXPECT_LT(Engine::Vector3::Distance(position(viewer), rest), 0.02f) << viewer->name();
}

TEST_F(NetworkPlayerTest, TheServerPutsBackMovesTheControllerCouldNotMake) {
    JoinB();
    BaseNetworkPlayer* mine = Local(a);
    const std::uint32_t id = mine->netId();
    net.StepSeconds(0.5);
    const Engine::Vector3 start = mine->transform().position();

    // A teleport.
    Engine::LogCapture log;
    // Thirty units within one frame, written straight to the transform on the owner's device. The
    // server must refuse it, put the owner back and not pass the position on to B.
    In(*a, [&] { mine->transform().SetPosition(start + Engine::Vector3(30, 0, 0)); });
    net.StepSeconds(0.3);
    EXPECT_TRUE(log.Contains("refused: faster than")) << log.Dump();
    EXPECT_LT(Engine::Vector3::Distance(mine->transform().position(), start), 0.5f) << "put back on its own device";
    EXPECT_LT(Engine::Vector3::Distance(View(b, id)->transform().position(), start), 0.5f) << "never shown elsewhere";

    // A steady move at twice the running speed.
    auto* sync = View(host, id)->sceneObject().GetComponent<Netcode::NetworkTransform>();
    // The teleport has already been refused at least once, so the steady move is judged by the
    // increase and not by the total.
    const std::uint64_t refusedBefore = sync->refusedMoveCount();
    for (int i = 0; i < 30; ++i) {
        // 20/60 of a unit per step is 20 units a second, against a running speed of 10. Thirty
        // steps would cover about 10 units, so staying under 4 on the host shows that most of the
        // way was refused.
        In(*a, [&] { mine->transform().SetPosition(mine->transform().position() + Engine::Vector3(0, 0, 20.f / 60)); });
        net.Step();
    }
    net.StepSeconds(0.3);
    EXPECT_GT(sync->refusedMoveCount(), refusedBefore);
    EXPECT_LT(View(host, id)->transform().position().z - start.z, 4.f) << "the server never accepted most of it";

    // Running is accepted.
    log.Clear();
    In(*a, [&] {
        Engine::Input::state().KeyDown(Engine::KeyCode::W);
        Engine::Input::state().KeyDown(Engine::KeyCode::LeftShift);
    });
    const float before = View(host, id)->transform().position().z;
    net.StepSeconds(1);
    EXPECT_FALSE(log.Contains("refused: faster than")) << log.Dump();
    EXPECT_GT(View(host, id)->transform().position().z - before, 7.f);
}

}  // namespace
}  // namespace Korvane::Tessary

namespace Korvane::Tessary {
namespace {

TEST_F(NetworkPlayerTest, ALongFallFromAServerTeleportIsNeverPutBack) {
    BaseNetworkPlayer* mine = Local(a);
    const std::uint32_t id = mine->netId();
    net.StepSeconds(0.5);
    const Engine::Vector3 ground = mine->transform().position();
    Engine::LogCapture log;
    // The server orders this move itself, so neither the jump of 30 units nor the fast fall after
    // it may be taken for a forbidden move by the owner.
    In(*host, [&] { OnServer(id)->ServerTeleport(ground + Engine::Vector3(0, 30, 0), Engine::Quaternion::identity()); });
    net.Step(3);
    EXPECT_GT(mine->transform().position().y, ground.y + 25) << "the owner was moved up";
    auto* body = mine->sceneObject().GetComponent<Engine::Rigidbody>();
    float fastest = 0;
    // Four seconds of steps. With a gravity near 9.8, a fall of 30 units takes about 2.5 s and
    // reaches about 24 units a second, which leaves time to land and settle.
    for (int i = 0; i < 4 * 60; ++i) {
        net.Step();
        // Falling is a negative y velocity, hence the sign. The peak is kept because the speed is
        // back near zero after landing; a value above 20 proves that the fall was faster than a
        // run, so accepting it means something.
        fastest = std::max(fastest, -body->velocity().y);
    }
    EXPECT_FALSE(log.Contains("refused")) << log.Dump();
    EXPECT_GT(fastest, 20.f);
    EXPECT_NEAR(mine->transform().position().y, ground.y, 0.1f) << "landed";
    EXPECT_NEAR(View(host, id)->transform().position().y, ground.y, 0.1f);
}

TEST_F(NetworkPlayerTest, ADebuffSlowsTheRunnerWithoutACorrectionButARunnerIgnoringItIsPutBack) {
    BaseNetworkPlayer* mine = Local(a);
    const std::uint32_t id = mine->netId();
    Control::FirstPersonController* controller = Controller(mine);
    // The keys stay down for the rest of the test, so the runner is at speed when the debuff
    // arrives and keeps pushing against it.
    In(*a, [&] {
        Engine::Input::state().KeyDown(Engine::KeyCode::W);
        Engine::Input::state().KeyDown(Engine::KeyCode::LeftShift);
    });
    net.StepSeconds(0.5);
    Engine::LogCapture log;
    // Lasts 3 s, and the checks fit inside that: 1.5 s of obeying and then 60 steps, or one
    // second, of ignoring it. The lower limit is thus still in force on the server when the runner
    // speeds up.
    In(*host, [&] { OnServer(id)->ServerAddSpeedDebuff(0.5f, 3, true); });
    net.StepSeconds(1.5);
    EXPECT_FLOAT_EQ(controller->ServerSpeedDebuffMultiplier, 0.5f);
    EXPECT_FALSE(log.Contains("refused")) << log.Dump();

    // A modified client drops the debuff and the run lock the moment it hears of them.
    for (int i = 0; i < 60; ++i) {
        // Written again before every step, so that a value arriving from the server can't slow the
        // runner for longer than a frame. The server judges by its own limits, not by these
        // fields, and must refuse the moves.
        In(*a, [&] {
            controller->ServerSpeedDebuffMultiplier = 1;
            controller->IsRunLockByServer = false;
        });
        net.Step();
    }
    EXPECT_TRUE(log.Contains("refused: faster than")) << log.Dump();
}

}  // namespace
}  // namespace Korvane::Tessary
