/*
 * Exercises the replication layer with a host and two clients in one process: spawning, synced
 * values, remote calls, ownership, scene changes and shutdown. An Avatar carries synced fields and
 * remote calls, and records what happened to them. A typical test changes the server's copy with
 * the host current, steps the network so that the change travels, and then reads the copies with
 * the same netId on the other peers. Nothing reaches a remote client until the network is stepped.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkStartPosition.h"
#include "tests/netcode/NetTestPeers.h"

namespace Korvane::Netcode {
namespace {

using Engine::LogCapture;
using Engine::Peer;
using Engine::SceneObject;
using Testing::In;

// The object under test. Its plain fields (hookCalls, lastRpc, lastTarget, lastSender) are not
// synced, so they differ from peer to peer and show where a hook or a call ran.
class Avatar final : public NetworkBehaviour {
public:
    // Starts at 100 on each peer, so a client's first hook call reports 100 as the old value.
    SyncVar<int32_t> health{this, 100, &Avatar::OnHealthUpdated};
    SyncVar<std::string> displayName{this, std::string()};
    SyncVar<Engine::Ref<NetworkIdentity>> target{this};
    SyncSet<int32_t> badges{this};
    SyncDictionary<std::string, int32_t> scores{this};

    std::vector<std::pair<int32_t, int32_t>> hookCalls;
    int writeInHook = 0;  // when set, the hook writes this value back (re-entry check)
    void OnHealthUpdated(int32_t oldValue, int32_t newValue) {
        hookCalls.emplace_back(oldValue, newValue);
        // This write happens inside the hook of the same variable, and would recurse if the
        // variable ran its hook again.
        if (writeInHook != 0) health = writeInHook;
    }

    std::string lastRpc;
    std::string lastTarget;
    NetworkConnectionToClient* lastSender = nullptr;

    // Each remote call has two halves: this one sends the arguments, and the UserCode function of
    // the same name runs where the call arrives, after the arguments are decoded.
    void CmdRename(const std::string& name) { CmdRenameCall.Send(this, name); }
    void RpcAnnounce(const std::string& text) { RpcAnnounceCall.Send(this, text); }
    void TargetWhisper(NetworkConnection* to, const std::string& text) { TargetWhisperCall.SendTo(this, to, text); }

    void UserCode_CmdRename(std::string name) {
        displayName = name;
        lastSender = commandSender();
    }
    void UserCode_RpcAnnounce(std::string text) { lastRpc = text; }
    void UserCode_TargetWhisper(std::string text) { lastTarget = text; }

    static const Remote<&Avatar::UserCode_CmdRename> CmdRenameCall;
    static const Remote<&Avatar::UserCode_RpcAnnounce> RpcAnnounceCall;
    static const Remote<&Avatar::UserCode_TargetWhisper> TargetWhisperCall;
};
const Remote<&Avatar::UserCode_CmdRename> Avatar::CmdRenameCall{"Avatar.CmdRename", RemoteCallKind::Command, Channel::Reliable};
const Remote<&Avatar::UserCode_RpcAnnounce> Avatar::RpcAnnounceCall{"Avatar.RpcAnnounce", RemoteCallKind::ClientRpc,
                                                                    Channel::Reliable};
// This call goes over the unreliable channel, the other two over the reliable one.
const Remote<&Avatar::UserCode_TargetWhisper> Avatar::TargetWhisperCall{"Avatar.TargetWhisper",
                                                                        RemoteCallKind::TargetRpc, Channel::Unreliable};

// Run inside each peer, late joiners included, so that each can build the same object and load the
// same scenes.
void RegisterContent() {
    Engine::Templates::Register("Avatar", [] {
        auto* o = SceneObject::Create("Avatar");
        o->AddComponent<NetworkIdentity>();
        o->AddComponent<Avatar>();
        return o;
    });
    auto& scenes = Peer::Current().Scenes();
    scenes.Register("Menu", [] {});
    scenes.Register("Arena", [] {
        for (int i = 0; i < 2; ++i) {
            auto* p = SceneObject::Create("Start" + std::to_string(i));
            // Start0 stands at x = 10 and Start1 at x = 20, which the scene change test looks for.
            p->transform().SetPosition({10.f * (i + 1), 0, 0});
            p->AddComponent<NetworkStartPosition>();
        }
    });
    scenes.LoadScene("Menu");
}

class Replication : public ::testing::Test {
protected:
    Testing::NetTestPeers net;
    Peer* host = nullptr;
    Peer* clientA = nullptr;
    Peer* clientB = nullptr;
    NetworkManager* hostManager = nullptr;
    NetworkManager* managerA = nullptr;
    NetworkManager* managerB = nullptr;

    // The order matters: content is registered as each peer is made, the managers get their
    // settings before they start, and the host starts before the clients that connect to it. The
    // ten frames let the connections and the first spawns finish, so each test begins with three
    // players in place.
    void SetUp() override {
        host = &net.AddPeer("host", RegisterContent);
        clientA = &net.AddPeer("a", RegisterContent);
        clientB = &net.AddPeer("b", RegisterContent);
        for (auto* p : {host, clientA, clientB}) {
            auto* m = net.AddManager(*p);
            m->playerTemplate = "Avatar";
            (p == host ? hostManager : p == clientA ? managerA : managerB) = m;
        }
        // Must match the name of the host peer, under which its transport can be reached.
        managerA->networkAddress = managerB->networkAddress = "host";
        net.Step();
        ASSERT_TRUE(In(*host, [&] { return hostManager->StartHost(); }));
        ASSERT_TRUE(In(*clientA, [&] { return managerA->StartClient(); }));
        ASSERT_TRUE(In(*clientB, [&] { return managerB->StartClient(); }));
        net.Step(10);
    }

    static NetworkSystem& Net(Peer* p) { return NetworkSystem::Of(*p); }
    // Null when the viewer does not have the object, which lets a test check whether a spawn has
    // arrived.
    static Avatar* PlayerOf(Peer* viewer, uint32_t netId) {
        auto* identity = Net(viewer).client().FindSpawned(netId);
        return identity ? identity->sceneObject().GetComponent<Avatar>() : nullptr;
    }
    static Avatar* LocalAvatar(Peer* p) {
        auto* identity = Net(p).client().localPlayer();
        return identity ? identity->sceneObject().GetComponent<Avatar>() : nullptr;
    }
    // The netId found on the peer itself leads to the server's copy of its player. The peer must
    // already have a local player.
    Avatar* ServerAvatarOf(Peer* p) {
        uint32_t id = LocalAvatar(p)->netId();
        return Net(host).server().FindSpawned(id)->sceneObject().GetComponent<Avatar>();
    }
};

TEST_F(Replication, EveryConnectionGetsOnePlayerSeenByEveryPeer) {
    EXPECT_EQ(Net(host).mode(), NetworkMode::Host);
    EXPECT_EQ(Net(clientA).mode(), NetworkMode::ClientOnly);
    // The host's own local connection counts too, so there are 3 for two remote clients.
    ASSERT_EQ(Net(host).server().connections().size(), 3u);
    EXPECT_EQ(Net(host).server().spawned().size(), 3u);
    for (auto* p : {host, clientA, clientB}) {
        EXPECT_EQ(Net(p).client().spawned().size(), 3u) << p->name();
        ASSERT_NE(LocalAvatar(p), nullptr) << p->name();
        int localPlayers = 0;
        for (auto& [id, identity] : Net(p).client().spawned()) localPlayers += identity->isLocalPlayer();
        EXPECT_EQ(localPlayers, 1) << p->name();
        EXPECT_TRUE(LocalAvatar(p)->isOwned());
    }
    EXPECT_NE(LocalAvatar(clientA)->netId(), LocalAvatar(clientB)->netId());
    auto* other = PlayerOf(clientA, LocalAvatar(clientB)->netId());
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->isLocalPlayer());
    EXPECT_FALSE(other->isOwned());
}

// The host runs the hook inside the assignment; a client runs it when the new value arrives. The
// server's copy therefore has its call before a frame has passed.
TEST_F(Replication, HookRunsOnClientsOnlyWhenTheValueChangedAndOnTheHostAtOnce) {
    Avatar* onServer = ServerAvatarOf(clientA);
    uint32_t id = onServer->netId();
    In(*host, [&] { onServer->health = 80; });
    ASSERT_EQ(onServer->hookCalls.size(), 1u);  // host: at once, before any send
    EXPECT_EQ(onServer->hookCalls[0], std::make_pair(100, 80));
    net.Step(3);
    Avatar* atB = PlayerOf(clientB, id);
    ASSERT_EQ(atB->hookCalls.size(), 1u);
    EXPECT_EQ(atB->health.value(), 80);

    // Writing the same value sends nothing and runs no hook anywhere.
    In(*host, [&] { onServer->health = 80; });
    net.Step(3);
    EXPECT_EQ(onServer->hookCalls.size(), 1u);
    EXPECT_EQ(atB->hookCalls.size(), 1u);

    // A hook that writes its own variable on the host is not run again for that write.
    onServer->writeInHook = 50;
    In(*host, [&] { onServer->health = 60; });
    // The assignment of 60 ran the hook once, and the write of 50 inside it did not add a third
    // call.
    EXPECT_EQ(onServer->hookCalls.size(), 2u);
    EXPECT_EQ(onServer->health.value(), 50);
    net.Step(3);
    EXPECT_EQ(atB->health.value(), 50);
    // The 60 was replaced before anything was sent, so this client goes from 80 straight to 50.
    EXPECT_EQ(atB->hookCalls.back(), std::make_pair(80, 50));
}

// Changed objects are found by being marked dirty. The rounds run in order on the same objects and
// try ways of getting marked in which a change could be lost.
TEST_F(Replication, EveryChangeReachesTheClientsHoweverTheObjectTurnedDirty) {
    Avatar* a = ServerAvatarOf(clientA);
    Avatar* b = ServerAvatarOf(clientB);
    Avatar* hostOwn = ServerAvatarOf(host);
    Avatar* spawned = nullptr;
    // Looked up at each check, since the object spawned in the fourth round does not exist here
    // yet.
    auto seenAtB = [&](Avatar* onServer) { return PlayerOf(clientB, onServer->netId()); };
    struct Round {
        const char* what;
        std::function<void()> change;  // on the host, in one frame
        std::function<void()> check;
    };
    const Round rounds[] = {
        {"several objects, one of them twice", [&] {
             a->health = 70;
             b->displayName = "bee";
             a->badges.Add(1);  // already dirty
             hostOwn->scores.Set("kills", 3);
         },
         [&] {
             EXPECT_EQ(seenAtB(a)->health.value(), 70);
             EXPECT_TRUE(seenAtB(a)->badges.Contains(1));
             EXPECT_EQ(seenAtB(b)->displayName.value(), "bee");
             EXPECT_EQ(*seenAtB(hostOwn)->scores.Find("kills"), 3);
             EXPECT_EQ(PlayerOf(clientA, b->netId())->displayName.value(), "bee");
         }},
        {"an object again after its change was sent", [&] { a->health = 60; },
         [&] { EXPECT_EQ(seenAtB(a)->health.value(), 60); }},
        {"dirty bits cleared without a send, then set again", [&] {
             // Clears the marks before the write, with nothing sent. If the object were still
             // taken for waiting after that, it would not be queued again and 55 would be lost.
             a->ClearDirty();
             a->health = 55;
         },
         [&] { EXPECT_EQ(seenAtB(a)->health.value(), 55); }},
        {"an object spawned meanwhile, and one destroyed while it waits", [&] {
             auto* identity = InstantiateNetworked("Avatar", {}, Engine::Quaternion::identity());
             Net(host).server().Spawn(&identity->sceneObject());
             spawned = identity->sceneObject().GetComponent<Avatar>();
             spawned->health = 30;
             auto* doomed = InstantiateNetworked("Avatar", {}, Engine::Quaternion::identity());
             Net(host).server().Spawn(&doomed->sceneObject());
             doomed->sceneObject().GetComponent<Avatar>()->health = 10;
             // Changed and destroyed in the same frame, so it is gone by the time the changes are
             // sent. The change to b after it must still go out.
             Net(host).server().Destroy(&doomed->sceneObject());
             b->health = 20;
         },
         [&] {
             ASSERT_NE(seenAtB(spawned), nullptr);
             EXPECT_EQ(seenAtB(spawned)->health.value(), 30);
             EXPECT_EQ(seenAtB(b)->health.value(), 20);
         }},
        {"the new object changed again", [&] { spawned->displayName = "late"; },
         [&] { EXPECT_EQ(seenAtB(spawned)->displayName.value(), "late"); }},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.what);
        In(*host, round.change);
        net.Step(3);
        round.check();
    }
}

TEST_F(Replication, SetsAndDictionariesSendTheirOperations) {
    Avatar* onServer = ServerAvatarOf(clientA);
    Avatar* atB = PlayerOf(clientB, onServer->netId());
    std::vector<std::string> seen;
    atB->badges.OnChange = [&](SyncOperation op, const int32_t& v) { seen.push_back("set " + std::to_string(int(op)) + " " + std::to_string(v)); };
    atB->scores.OnChange = [&](SyncOperation op, const std::string& k, const int32_t& v) {
        seen.push_back("dict " + std::to_string(int(op)) + " " + k + "=" + std::to_string(v));
    };
    In(*host, [&] {
        onServer->badges.Add(7);
        onServer->badges.Add(9);
        onServer->badges.Remove(7);
        onServer->scores.Set("kills", 1);
        onServer->scores.Set("kills", 2);
        onServer->scores.Set("deaths", 5);
        onServer->scores.Remove("deaths");
    });
    net.Step(3);
    // 0 is an add, 1 a remove and 2 a new value for an existing key. Each operation is sent, not
    // just the final state: deaths is set and removed in one frame and still arrives as two
    // entries, and the remove reports the value that was lost. The set's operations come before
    // the dictionary's, in the order the two are declared in Avatar.
    EXPECT_EQ(seen, (std::vector<std::string>{"set 0 7", "set 0 9", "set 1 7", "dict 0 kills=1", "dict 2 kills=2",
                                              "dict 0 deaths=5", "dict 1 deaths=5"}));
    EXPECT_TRUE(atB->badges.Contains(9));
    EXPECT_EQ(atB->badges.size(), 1u);
    ASSERT_NE(atB->scores.Find("kills"), nullptr);
    EXPECT_EQ(*atB->scores.Find("kills"), 2);
    EXPECT_FALSE(atB->scores.Contains("deaths"));
}

TEST_F(Replication, LateJoinerGetsTheFullState) {
    Avatar* onServer = ServerAvatarOf(clientA);
    In(*host, [&] {
        onServer->health = 42;
        onServer->badges.Add(3);
        onServer->scores.Set("kills", 4);
        onServer->target = Engine::Ref<NetworkIdentity>(onServer->netIdentity());
    });
    // The changes go out to the present clients first, so the new peer can get them just from the
    // state that comes with the spawn.
    net.Step(3);
    Peer& late = net.AddPeer("late", RegisterContent);
    auto* m = net.AddManager(late);
    m->networkAddress = "host";
    In(late, [&] { m->StartClient(); });
    net.Step(10);
    Avatar* seen = PlayerOf(&late, onServer->netId());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->health.value(), 42);
    // The starting 100 differs from the received 42, so the hook runs once, for the first state
    // too.
    EXPECT_EQ(seen->hookCalls, (std::vector<std::pair<int32_t, int32_t>>{{100, 42}}));
    EXPECT_TRUE(seen->badges.Contains(3));
    EXPECT_EQ(*seen->scores.Find("kills"), 4);
    // The object refers to itself, so the reference has to resolve to this peer's own copy,
    // although it arrives with the spawn of that very copy.
    EXPECT_EQ(seen->target.value().get(), seen->netIdentity());
    // Three players from before and the late peer's own.
    EXPECT_EQ(Net(&late).client().spawned().size(), 4u);
}

TEST_F(Replication, ReferenceToAnUnknownNetIdArrivesAsNull) {
    Avatar* onServer = ServerAvatarOf(clientA);
    // A server-only object nobody else knows: a reference to it reads as null on clients.
    In(*host, [&] {
        auto* identity = InstantiateNetworked("Avatar", {}, Engine::Quaternion::identity());
        Net(host).server().Spawn(&identity->sceneObject());
        // Taken while the object has a netId. The object is destroyed in the same call, before a
        // frame runs, so the reference names something the clients cannot find.
        onServer->target = Engine::Ref<NetworkIdentity>(identity);
        Net(host).server().Destroy(&identity->sceneObject());
    });
    net.Step(3);
    Avatar* atB = PlayerOf(clientB, onServer->netId());
    EXPECT_EQ(atB->target.value().get(), nullptr);
}

TEST_F(Replication, CommandsRunOnTheServerWithTheSenderAsConnection) {
    Avatar* mine = LocalAvatar(clientA);
    In(*clientA, [&] { mine->CmdRename("Ann"); });
    net.Step(3);
    Avatar* onServer = ServerAvatarOf(clientA);
    EXPECT_EQ(onServer->displayName.value(), "Ann");
    ASSERT_NE(onServer->lastSender, nullptr);
    EXPECT_EQ(onServer->lastSender, onServer->connectionToClient());
    EXPECT_EQ(PlayerOf(clientB, mine->netId())->displayName.value(), "Ann");
}

TEST_F(Replication, CommandFromANonOwnerIsRefused) {
    Avatar* onServerA = ServerAvatarOf(clientA);
    LogCapture log;
    // B's client will not send it for an object it does not own ...
    In(*clientB, [&] { PlayerOf(clientB, onServerA->netId())->CmdRename("Mallory"); });
    // ... so B forges the message itself.
    In(*clientB, [&] {
        // The forged message is complete: an existing object, the real function hash and properly
        // written arguments. Ownership is then the one thing left to refuse it for.
        CommandMessage m;
        m.netId = onServerA->netId();
        m.componentIndex = 0;
        m.functionHash = Avatar::CmdRenameCall.info().hash;
        NetworkWriter w;
        w.WriteString("Mallory");
        m.arguments.assign(w.Data().begin(), w.Data().end());
        Net(clientB).client().Send(m);
    });
    net.Step(3);
    EXPECT_EQ(onServerA->displayName.value(), "");
    EXPECT_TRUE(log.Contains("Command CmdRename refused")) << log.Dump();
    EXPECT_TRUE(log.Contains("without authority")) << log.Dump();
    EXPECT_TRUE(Net(clientB).client().isConnected());  // refused, not disconnected
}

TEST_F(Replication, ClientCallsReachEveryObserverAndTargetCallsOnlyTheOwner) {
    Avatar* onServer = ServerAvatarOf(clientA);
    uint32_t id = onServer->netId();
    In(*host, [&] {
        onServer->RpcAnnounce("hello");
        // A null connection means the object's owner, here the first client.
        onServer->TargetWhisper(nullptr, "psst");
    });
    net.Step(3);
    EXPECT_EQ(onServer->lastRpc, "hello");  // the host runs it locally too
    EXPECT_EQ(PlayerOf(clientA, id)->lastRpc, "hello");
    EXPECT_EQ(PlayerOf(clientB, id)->lastRpc, "hello");
    EXPECT_EQ(PlayerOf(clientA, id)->lastTarget, "psst");
    EXPECT_EQ(PlayerOf(clientB, id)->lastTarget, "");
    // The host runs the call to all clients locally, but not this one, as it does not own the
    // object.
    EXPECT_EQ(onServer->lastTarget, "");
}

TEST_F(Replication, CallsArrivingInTheWrongPlaceAreLoggedAndDropped) {
    uint32_t id = LocalAvatar(clientA)->netId();
    LogCapture log;
    // A command delivered to a client, and client calls delivered to the server.
    In(*host, [&] {
        CommandMessage m;
        m.netId = id;
        m.functionHash = Avatar::CmdRenameCall.info().hash;
        NetworkWriter w;
        w.WriteString("x");
        m.arguments.assign(w.Data().begin(), w.Data().end());
        // The host's own connection is local and skipped, which leaves the two remote clients and
        // the count of 2 below.
        for (auto& [cid, conn] : Net(host).server().connections())
            if (!conn->isLocal()) conn->Send(m);
    });
    In(*clientA, [&] {
        RpcMessage rpc;
        rpc.netId = id;
        rpc.functionHash = Avatar::RpcAnnounceCall.info().hash;
        Net(clientA).client().Send(rpc);
        rpc.functionHash = Avatar::TargetWhisperCall.info().hash;
        Net(clientA).client().Send(rpc);
    });
    net.Step(3);
    EXPECT_EQ(log.Count("Command CmdRename called on client."), 2u) << log.Dump();
    EXPECT_TRUE(log.Contains("RPC RpcAnnounce called on server."));
    EXPECT_TRUE(log.Contains("TargetRPC TargetWhisper called on server."));
    EXPECT_EQ(ServerAvatarOf(clientA)->lastRpc, "");
}

TEST_F(Replication, AuthorityCanBeAssignedAndRemoved) {
    uint32_t id = In(*host, [&] {
        auto* identity = InstantiateNetworked("Avatar", {}, Engine::Quaternion::identity());
        Net(host).server().Spawn(&identity->sceneObject());
        return identity->netId();
    });
    net.Step(3);
    auto* onServer = Net(host).server().FindSpawned(id);
    // The player's connection names the client that is to get the authority; the new object starts
    // without an owner.
    auto* connA = ServerAvatarOf(clientA)->connectionToClient();
    ASSERT_NE(connA, nullptr);
    EXPECT_FALSE(PlayerOf(clientA, id)->isOwned());
    In(*host, [&] { EXPECT_TRUE(onServer->AssignClientAuthority(connA)); });
    net.Step(3);
    EXPECT_TRUE(PlayerOf(clientA, id)->isOwned());
    // Owning an object allows commands on it but does not make it the peer's player.
    EXPECT_FALSE(PlayerOf(clientA, id)->isLocalPlayer());
    EXPECT_FALSE(PlayerOf(clientB, id)->isOwned());
    In(*clientA, [&] { PlayerOf(clientA, id)->CmdRename("mine now"); });
    net.Step(3);
    EXPECT_EQ(onServer->sceneObject().GetComponent<Avatar>()->displayName.value(), "mine now");

    In(*host, [&] { onServer->RemoveClientAuthority(); });
    net.Step(3);
    EXPECT_FALSE(PlayerOf(clientA, id)->isOwned());
    EXPECT_EQ(onServer->connectionToClient(), nullptr);
    // Ownership is recorded on both sides, on the object and in the connection's set, and both
    // must be cleared.
    EXPECT_FALSE(connA->owned.contains(id));
}

TEST_F(Replication, ReplacedPlayerLosesTheConnectionsAuthority) {
    auto* connA = ServerAvatarOf(clientA)->connectionToClient();
    // Read before the replacement, as LocalAvatar gives the new player afterwards.
    uint32_t oldId = LocalAvatar(clientA)->netId();
    uint32_t newId = In(*host, [&] {
        auto* identity = InstantiateNetworked("Avatar", {}, Engine::Quaternion::identity());
        Net(host).server().ReplacePlayerForConnection(*connA, &identity->sceneObject());
        return identity->netId();
    });
    net.Step(3);
    EXPECT_EQ(LocalAvatar(clientA)->netId(), newId);
    EXPECT_FALSE(PlayerOf(clientA, oldId)->isOwned());
    EXPECT_FALSE(PlayerOf(clientA, oldId)->isLocalPlayer());
    // Replacing leaves the old object spawned without an owner; the test destroys it itself below.
    EXPECT_EQ(Net(host).server().FindSpawned(oldId)->connectionToClient(), nullptr);
    EXPECT_TRUE(PlayerOf(clientB, newId) != nullptr);
    In(*host, [&] { Net(host).server().Destroy(&Net(host).server().FindSpawned(oldId)->sceneObject()); });
    net.Step(3);
    for (auto* p : {host, clientA, clientB}) EXPECT_EQ(Net(p).client().FindSpawned(oldId), nullptr) << p->name();
}

TEST_F(Replication, ServerOnlyGuardWarnsAndDoesNothing) {
    LogCapture log;
    // The server call is made on a client, where no server is active. It has to return false and
    // log a warning.
    bool spawned = In(*clientA, [&] {
        auto* identity = InstantiateNetworked("Avatar", {}, Engine::Quaternion::identity());
        return Net(clientA).server().Spawn(&identity->sceneObject());
    });
    EXPECT_FALSE(spawned);
    EXPECT_TRUE(log.Contains("[Server] function 'NetworkServer.Spawn' called when server was not active"));
}

TEST_F(Replication, MalformedMessagesDisconnectOnlyTheSender) {
    LogCapture log;
    Avatar* onServerB = ServerAvatarOf(clientB);
    // A command whose argument is cut short.
    In(*clientA, [&] {
        CommandMessage m;
        m.netId = LocalAvatar(clientA)->netId();
        m.functionHash = Avatar::CmdRenameCall.info().hash;
        // The first two bytes announce a longer text than the single letter that follows, so
        // reading the string runs out of data.
        m.arguments = {5, 0, 'a'};
        Net(clientA).client().Send(m);
    });
    net.Step(5);
    EXPECT_TRUE(log.Contains("bad arguments for command CmdRename")) << log.Dump();
    EXPECT_FALSE(Net(clientA).client().active());
    // The host's own connection and the second client's remain.
    EXPECT_EQ(Net(host).server().connections().size(), 2u);
    EXPECT_EQ(Net(host).server().spawned().size(), 2u);  // A's player went with it
    // Everybody else carries on.
    In(*host, [&] { onServerB->health = 5; });
    net.Step(3);
    EXPECT_EQ(LocalAvatar(clientB)->health.value(), 5);
}

TEST_F(Replication, SceneChangeRecreatesPlayersAtStartPositionsOnEveryPeer) {
    In(*host, [&] { hostManager->ServerChangeScene("Arena"); });
    net.Step(20);
    for (auto* p : {host, clientA, clientB}) {
        EXPECT_EQ(p->Scenes().activeSceneName(), "Arena") << p->name();
        EXPECT_EQ(Net(p).client().spawned().size(), 3u) << p->name();
        ASSERT_NE(LocalAvatar(p), nullptr) << p->name();
        // Three players share two start positions, so the test asks for one of the two and not for
        // a particular one.
        float x = LocalAvatar(p)->transform().position().x;
        EXPECT_TRUE(x == 10.f || x == 20.f) << p->name() << " at " << x;
    }
    In(*host, [&] { hostManager->ServerChangeScene("Menu"); });
    net.Step(20);
    // Menu has no start positions, and the players must still be created.
    for (auto* p : {host, clientA, clientB}) {
        EXPECT_EQ(p->Scenes().activeSceneName(), "Menu");
        EXPECT_NE(LocalAvatar(p), nullptr);
    }
}

TEST_F(Replication, StoppingTheHostDisconnectsEveryClient) {
    In(*host, [&] { hostManager->StopHost(); });
    net.Step(5);
    // The host is checked as well: stopping ends its server and its own client side.
    for (auto* p : {host, clientA, clientB}) {
        EXPECT_EQ(Net(p).mode(), NetworkMode::Offline) << p->name();
        EXPECT_TRUE(Net(p).client().spawned().empty());
    }
    EXPECT_TRUE(Net(host).server().spawned().empty());
}

}  // namespace
}  // namespace Korvane::Netcode
