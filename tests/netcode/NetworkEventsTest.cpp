// A server and a client started without a network manager, each reporting to a recording events object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "netcode/MemoryTransport.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/NetworkEvents.h"
#include "netcode/NetworkIdentity.h"
#include "tests/netcode/NetTestPeers.h"

namespace Korvane::Netcode {
namespace {

using Engine::Peer;
using Engine::SceneObject;
using Testing::In;

class Marker final : public NetworkBehaviour {
public:
    SyncVar<int32_t> value{this, 0};
};

// Both peers build the Arena scene from the same code, so the beacon carries this id on each. The
// tests find it in spawned() by this id, as they have no netId for it.
constexpr uint64_t kBeaconSceneId = 7;

// Registered separately in each peer, because scenes belong to the current peer and the client
// must be able to load the Arena itself.
void RegisterContent() {
    Engine::Templates::Register("Marker", [] {
        auto* o = SceneObject::Create("Marker");
        o->AddComponent<NetworkIdentity>();
        o->AddComponent<Marker>();
        return o;
    });
    auto& scenes = Peer::Current().Scenes();
    scenes.Register("Arena", [] {
        auto* beacon = SceneObject::Create("Beacon");
        beacon->AddComponent<NetworkIdentity>()->sceneId = kBeaconSceneId;
        beacon->AddComponent<Marker>();
    });
}

// Records every event; answers only where the test asks it to.
class RecordingServerEvents final : public ServerEvents {
public:
    explicit RecordingServerEvents(Peer& peer) : peer_(peer) {}
    std::vector<std::string> log;
    bool acceptWhenAsked = true;
    bool readyWhenAsked = false;
    bool playerWhenAsked = false;
    bool playerSpawnedAtDisconnect = false;

    // With acceptWhenAsked off the connection stays pending, and the test calls Accept itself at a
    // moment of its choosing.
    void OnServerAuthenticate(NetworkConnectionToClient& conn) override {
        log.push_back("authenticate");
        if (acceptWhenAsked) server().Accept(conn);
    }
    void OnServerConnect(NetworkConnectionToClient&) override { log.push_back("connect"); }
    void OnServerReady(NetworkConnectionToClient& conn) override {
        log.push_back("ready");
        if (readyWhenAsked) server().SetClientReady(conn);
    }
    // A request for a player is logged either way, so a test can tell a request that was turned
    // down from one that never came.
    void OnServerAddPlayer(NetworkConnectionToClient& conn) override {
        log.push_back("add player");
        if (!playerWhenAsked) return;
        auto* player = InstantiateNetworked("Marker", {}, Engine::Quaternion::identity());
        server().AddPlayerForConnection(conn, &player->sceneObject());
    }
    void OnServerDisconnect(NetworkConnectionToClient& conn) override {
        log.push_back("disconnect");
        // Checked during the event, because what matters is whether the player is still spawned at
        // that moment. A connection that never got a player has a null identity and gives false.
        playerSpawnedAtDisconnect = conn.identity && server().FindSpawned(conn.identity->netId()) != nullptr;
    }
    void OnServerError(NetworkConnectionToClient&, const std::string& error) override { log.push_back("error: " + error); }
    void OnServerSceneLoaded() override {
        bool beaconSpawned = false;
        // Looks for the beacon while the event runs, so the log shows whether the scene's objects
        // were spawned before the event fired.
        for (auto& [netId, identity] : server().spawned()) beaconSpawned |= identity->sceneId == kBeaconSceneId;
        log.push_back(beaconSpawned ? "scene loaded, beacon spawned" : "scene loaded, beacon not spawned");
    }

private:
    NetworkServer& server() { return NetworkSystem::Of(peer_).server(); }
    Peer& peer_;
};

class RecordingClientEvents final : public ClientEvents {
public:
    explicit RecordingClientEvents(Peer& peer) : peer_(peer) {}
    std::vector<std::string> log;
    bool acceptWhenAsked = true;

    void OnClientAuthenticate() override {
        log.push_back("authenticate");
        if (acceptWhenAsked) client().Accept();
    }
    // Ready goes out before AddPlayer, which is why the server's log shows "ready" ahead of "add
    // player".
    void OnClientConnect() override {
        log.push_back("connect");
        client().Ready();
        client().AddPlayer();
    }
    void OnClientDisconnect() override { log.push_back("disconnect"); }
    void OnClientNotReady() override { log.push_back("not ready"); }
    void OnClientError(const std::string& error) override { log.push_back("error: " + error); }
    void OnClientChangeScene(const std::string& newSceneName, SceneOperation, bool) override {
        log.push_back("change scene to " + newSceneName);
    }
    // Takes the scene name from the peer and not from the message, so the entry also proves that
    // the scene is already active when the event fires.
    void OnClientSceneChanged() override { log.push_back("scene changed to " + peer_.Scenes().activeSceneName()); }

private:
    NetworkClient& client() { return NetworkSystem::Of(peer_).client(); }
    Peer& peer_;
};

using Log = std::vector<std::string>;

// Members are built in this order because each needs earlier ones: the transports come from net's
// network, and the events objects keep references to the peers. The peer references stay valid
// when a second peer is added, since the list holds pointers to the peers.
class NetworkEvents : public ::testing::Test {
protected:
    Testing::NetTestPeers net;
    Peer& serverPeer = net.AddPeer("server", RegisterContent);
    Peer& clientPeer = net.AddPeer("client", RegisterContent);
    std::unique_ptr<MemoryTransport> serverTransport = net.network.CreateTransport("server");
    std::unique_ptr<MemoryTransport> clientTransport = net.network.CreateTransport("client");
    RecordingServerEvents serverEvents{serverPeer};
    RecordingClientEvents clientEvents{clientPeer};

    NetworkServer& server() { return NetworkSystem::Of(serverPeer).server(); }
    NetworkClient& client() { return NetworkSystem::Of(clientPeer).client(); }

    // The server listens first so that the client has something to connect to. An ASSERT in this
    // helper ends the helper and not the calling test.
    void ListenAndConnect() {
        std::string error;
        ASSERT_TRUE(In(serverPeer, [&] { return server().Listen(serverTransport.get(), 7777, 4, &serverEvents, error); }))
            << error;
        ASSERT_TRUE(In(clientPeer, [&] { return client().Connect(clientTransport.get(), "server", 7777, &clientEvents, error); }))
            << error;
        net.Step(3);
    }

    // Transports and events objects are destroyed before net and its peers, yet the client and
    // server were given raw pointers to them. Shutting both down here, inside their own peers,
    // happens while those objects still exist.
    void TearDown() override {
        In(clientPeer, [&] { client().Shutdown(); });
        In(serverPeer, [&] { server().Shutdown(); });
    }
};

TEST_F(NetworkEvents, EachStepOfAClientsArrivalWaitsForTheEvents) {
    serverEvents.acceptWhenAsked = clientEvents.acceptWhenAsked = false;
    ListenAndConnect();
    // Nothing is accepted until the events say so.
    EXPECT_EQ(serverEvents.log, (Log{"authenticate"}));
    EXPECT_EQ(clientEvents.log, (Log{"authenticate"}));
    ASSERT_EQ(server().connections().size(), 1u);
    // This reference stays usable because the client remains connected for the rest of the test.
    auto& conn = *server().connections().begin()->second;
    EXPECT_FALSE(conn.isAuthenticated);
    // Thirty frames are half a second of virtual time: waiting alone must not authenticate the
    // connection.
    net.Step(30);
    EXPECT_FALSE(conn.isAuthenticated);

    In(serverPeer, [&] { server().Accept(conn); });
    // Client Accept raises OnClientConnect before it returns, so the next check needs no step. The
    // Ready and AddPlayer requests it makes do need the frames that follow to reach the server.
    In(clientPeer, [&] { client().Accept(); });
    EXPECT_EQ(clientEvents.log, (Log{"authenticate", "connect"}));
    net.Step(3);
    // Asked, but neither made ready nor given a player: whoever handles the events decides.
    EXPECT_EQ(serverEvents.log, (Log{"authenticate", "connect", "ready", "add player"}));
    EXPECT_FALSE(conn.isReady);
    EXPECT_TRUE(server().spawned().empty());
    EXPECT_TRUE(client().spawned().empty());
}

TEST_F(NetworkEvents, ADroppedConnectionReportsItsErrorThenLeavesWithItsPlayerStillSpawned) {
    serverEvents.readyWhenAsked = serverEvents.playerWhenAsked = true;
    ListenAndConnect();
    net.Step(5);
    ASSERT_NE(client().localPlayer(), nullptr);
    // The id is copied now, because the client's player may be gone once the connection drops.
    uint32_t playerId = client().localPlayer()->netId();

    Engine::LogCapture capture;
    In(clientPeer, [&] {
        CommandMessage m;
        m.netId = playerId;
        // Marker declares no commands, so the server cannot match this hash. It reports the error
        // and drops the connection; the expected text holds the hash in decimal, 3735928559.
        m.functionHash = 0xDEADBEEF;
        client().Send(m);
    });
    net.Step(5);
    ASSERT_GE(serverEvents.log.size(), 2u);
    // Only the last two entries are compared, since the arrival events come before them. The size
    // check above keeps end() - 2 within the log.
    Log last(serverEvents.log.end() - 2, serverEvents.log.end());
    EXPECT_EQ(last, (Log{"error: unknown command " + std::to_string(0xDEADBEEFu), "disconnect"}));
    EXPECT_TRUE(serverEvents.playerSpawnedAtDisconnect);
    // The events chose to keep the player; it stays spawned, owned by nobody.
    auto* kept = server().FindSpawned(playerId);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->connectionToClient(), nullptr);

    // The client hears of the loss and stays active until told to shut down.
    EXPECT_EQ(clientEvents.log.back(), "disconnect");
    EXPECT_TRUE(client().active());
    EXPECT_FALSE(client().isConnected());
}

TEST_F(NetworkEvents, SceneChangesReachBothSidesInOrder) {
    serverEvents.readyWhenAsked = true;
    ListenAndConnect();
    net.Step(3);
    In(serverPeer, [&] {
        // Clients are made not ready before the server changes scene, so the client logs "not
        // ready" ahead of the scene change.
        server().SetAllClientsNotReady();
        serverPeer.Scenes().LoadScene("Arena");
        // Sent to authenticated clients because no client is ready at this point, so a message to
        // ready clients would reach nobody.
        server().SendToAuthenticated(SceneMessage{"Arena"});
    });
    net.Step(10);
    EXPECT_EQ(serverEvents.log.back(), "scene loaded, beacon spawned");
    EXPECT_EQ(clientEvents.log,
              (Log{"authenticate", "connect", "not ready", "change scene to Arena", "scene changed to Arena"}));
    EXPECT_EQ(clientPeer.Scenes().activeSceneName(), "Arena");
    // Ready again after the change, the client gets the scene's networked objects.
    In(clientPeer, [&] { client().Ready(); });
    // The server's events object answers the ready request with SetClientReady, as readyWhenAsked
    // is on, and these frames carry the spawns back to the client.
    net.Step(5);
    bool beaconHere = false;
    for (auto& [netId, identity] : client().spawned()) beaconHere |= identity->sceneId == kBeaconSceneId;
    EXPECT_TRUE(beaconHere);
}

}  // namespace
}  // namespace Korvane::Netcode
