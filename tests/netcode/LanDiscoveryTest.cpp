/*
 * Runs phones and hosts as peers in one process and checks that they find each other through real
 * UDP sockets on the loopback. A test adds its devices, starts a search on the phone and then
 * pumps Exchange until datagrams have arrived, before it looks at the phone's FoundedServers
 * table. Two clocks are in play: Step and StepSeconds move game time, while Exchange waits in real
 * time and leaves game time still. Singletons belong to a peer, so they are fetched inside In,
 * which makes that peer current.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/Log.h"
#include "game/content/NetworkScenes.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "netcode/MemoryTransport.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using Engine::Peer;
using Netcode::Testing::In;

// The probe is destroyed on return, so the sockets of the test can then open the port it was
// given.
uint16_t FreeUdpPort() {
    Netcode::DiscoverySocket probe({});
    std::string error;
    probe.OpenForClient(error);
    return probe.LocalPort();
}

// Real UDP broadcasts on this machine's loopback; game time runs on the virtual clock.
class LanDiscovery : public ::testing::Test {
protected:
    TestSupport::GameNetPeers net;
    Netcode::DiscoverySettings discovery;

    // Must run before AddDevice, because each device copies these settings when its content is
    // registered.
    void SetUp() override {
        discovery.port = FreeUdpPort();
        discovery.broadcastAddress = "127.255.255.255";
    }
    Peer& AddDevice(const std::string& name) {
        // The name is captured by value here and again in makeTransport, as that function is
        // stored and can run after AddDevice has returned.
        Peer& peer = net.AddPeer(name, [&, name] {
            Content::NetworkSetup setup;
            setup.makeTransport = [this, name] { return net.network.CreateTransport(name); };
            setup.discovery = discovery;
            Content::RegisterNetworkContent(setup);
            Engine::Peer::Current().Scenes().LoadScene(Content::kMenuScene);
        });
        // Two frames let the menu scene come up, so callers can use the peer's singletons at once.
        net.Step(2);
        return peer;
    }
    // Both fields are set before StartHost() because the host decides there whether to advertise:
    // isAdvertising() is checked with no frame in between.
    void StartHost(Peer& p, const std::string& room, bool lan) {
        In(p, [&] {
            auto* m = KeshNetworkManager::Singleton();
            m->RoomName = room;
            m->BradcastOnLAN = lan;
            m->StartHost();
        });
    }
    static KeshNetworkDiscovery* Discovery(Peer& p) { return In(p, [] { return KeshNetworkDiscovery::Singleton(); }); }
    // Frames of no game time with short real pauses, until `done` (at most about a second).
    template <class Pred>
    bool Exchange(Pred done) {
        // The condition is tested before each round, so one that already holds costs no frame. 200
        // rounds of 5 ms give the second. The return statement calls it once more, so a predicate
        // must bear being called again after it has succeeded.
        for (int i = 0; i < 200 && !done(); ++i) {
            for (auto& p : net.peers) p->RunFrame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
};

// A rogue peer answers one request with hundreds of made-up rooms: the table stays small.
TEST_F(LanDiscovery, ARogueAnswererCannotFillTheRoomTable) {
    Peer& phone = AddDevice("phone");
    // Opened with the phone's own settings, so it listens on the port to which the phone
    // broadcasts.
    Netcode::DiscoverySocket rogue(discovery);
    std::string error;
    ASSERT_TRUE(rogue.OpenForServer(error)) << error;
    In(phone, [&] { Discovery(phone)->StartDiscovery(); });
    std::vector<Netcode::DiscoveryDatagram> requests;
    ASSERT_TRUE(Exchange([&] {
        for (auto& d : rogue.ReceiveAll()) requests.push_back(std::move(d));
        return !requests.empty();
    }));
    const std::string longName(300, 'R');
    // A different serverId each time makes every answer a new room, all 300 of them from one
    // address.
    for (int64_t id = 1; id <= 300; ++id) {
        DiscoveryResponse fake;
        fake.RoomName = longName;
        fake.ModeName = "DM";
        fake.uri = *Netcode::Uri::Parse("memory://rogue:7777");
        fake.serverId = id;
        Netcode::NetworkWriter w;
        fake.Serialize(w);
        rogue.SendTo(requests.front().from, w.Data());
    }
    auto& found = Discovery(phone)->FoundedServers;
    // A predicate that is never true runs all the rounds, giving the phone time to read the whole
    // flood.
    Exchange([] { return false; });
    // Equality shows both that the limit was reached and that it held.
    EXPECT_EQ(found.size(), Discovery(phone)->MaxRoomsPerAddress);
    for (auto& [id, room] : found) EXPECT_LE(room.RoomName.size(), KeshNetworkDiscovery::MaxRoomTextBytes);
}

// The quiet host runs a room like the others but with LAN broadcast off, so exactly two of the
// three hosts may appear, each under its own ServerId.
TEST_F(LanDiscovery, FindsEveryAdvertisingHostWithTheSendersAddress) {
    Peer& one = AddDevice("hostOne");
    Peer& two = AddDevice("hostTwo");
    Peer& quiet = AddDevice("quietHost");
    Peer& phone = AddDevice("phone");
    StartHost(one, "Room One", true);
    StartHost(two, "Room Two", true);
    StartHost(quiet, "Quiet Room", false);
    EXPECT_TRUE(Discovery(one)->isAdvertising());
    EXPECT_FALSE(Discovery(quiet)->isAdvertising());

    In(phone, [&] { Discovery(phone)->StartDiscovery(); });
    auto& found = Discovery(phone)->FoundedServers;
    ASSERT_TRUE(Exchange([&] { return found.size() >= 2; }));
    Exchange([] { return false; });  // give a quiet host every chance to answer
    ASSERT_EQ(found.size(), 2u);
    ASSERT_TRUE(found.contains(Discovery(one)->ServerId));
    ASSERT_TRUE(found.contains(Discovery(two)->ServerId));
    EXPECT_FALSE(found.contains(Discovery(quiet)->ServerId));
    auto& entry = found.at(Discovery(one)->ServerId);
    EXPECT_EQ(entry.RoomName, "Room One");
    // The host wrote its own name into the URI; the sender's address replaces it.
    EXPECT_EQ(entry.uri.host, "127.0.0.1");
    // Only the host part is replaced; scheme and port stay as the host sent them.
    EXPECT_EQ(entry.uri.scheme, "memory");
    EXPECT_EQ(entry.uri.port, 7777);
    EXPECT_EQ(entry.EndPoint.address, "127.0.0.1");

    // Stopping the host stops its advertising.
    In(one, [&] { KeshNetworkManager::Singleton()->StopHost(); });
    EXPECT_FALSE(Discovery(one)->isAdvertising());
}

TEST_F(LanDiscovery, EntryIsKeptAtExactlyTheTimeOutAndDroppedOnceOlder) {
    net.frame = 0.25f;  // exact in binary, so game time lands on whole seconds
    Peer& host = AddDevice("host");
    Peer& phone = AddDevice("phone");
    StartHost(host, "Room", true);
    In(phone, [&] { Discovery(phone)->StartDiscovery(); });
    auto& found = Discovery(phone)->FoundedServers;
    ASSERT_TRUE(Exchange([&] { return found.size() == 1; }));
    float received = found.begin()->second.recievedTime;
    // A host still answering would renew recievedTime, and the entry would never age.
    In(host, [&] { KeshNetworkManager::Singleton()->StopHost(); });

    // 80 frames of 0.25 s make exactly 20 s, which still counts as fresh. The single frame further
    // down makes the age 20.25 s, and the entry goes.
    net.StepSeconds(20);
    In(phone, [&] {
        EXPECT_EQ(Engine::Time::time() - received, 20.f);
        Discovery(phone)->CleanUpTimeoutServer();
    });
    EXPECT_EQ(found.size(), 1u);
    net.Step(1);
    In(phone, [&] { Discovery(phone)->CleanUpTimeoutServer(); });
    EXPECT_TRUE(found.empty());
}

TEST_F(LanDiscovery, SecondResponseOfAHostReplacesTheFirst) {
    net.frame = 0.25f;
    Peer& host = AddDevice("host");
    Peer& phone = AddDevice("phone");
    StartHost(host, "Room", true);
    In(phone, [&] { Discovery(phone)->StartDiscovery(); });
    auto& found = Discovery(phone)->FoundedServers;
    ASSERT_TRUE(Exchange([&] { return found.size() == 1; }));
    float first = found.begin()->second.recievedTime;
    net.StepSeconds(4);  // past the broadcast interval: the phone asks again
    // Exchange adds no game time, so a later recievedTime can only come from an answer handled
    // after the 4 s step. The size check then shows that it overwrote the entry under the same
    // ServerId.
    ASSERT_TRUE(Exchange([&] { return found.begin()->second.recievedTime > first; }));
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(LanDiscovery, TransportWithoutAUriLeavesRequestsUnanswered) {
    Peer& host = AddDevice("host");
    Peer& phone = AddDevice("phone");
    Engine::LogCapture log;
    In(host, [&] {
        auto* m = KeshNetworkManager::Singleton();
        m->BradcastOnLAN = true;
        m->StartHost();
        // Cleared after StartHost(), so the host is already advertising and the request does reach
        // it.
        m->networkDiscovery->transport = nullptr;  // as if the transport could not name itself
    });
    In(phone, [&] { Discovery(phone)->StartDiscovery(); });
    Exchange([&] { return log.Contains("does not support network discovery"); });
    EXPECT_TRUE(log.Contains("does not support network discovery"));
    EXPECT_TRUE(Discovery(phone)->FoundedServers.empty());
}

}  // namespace
}  // namespace Korvane
