/*
 * Drives in-memory servers and clients through connecting, sending, packet loss and closing, on a
 * clock the tests move by hand. Step advances that clock and then polls the given transports in
 * order, and the network reads the same clock through a lambda, so no test sleeps. What arrives
 * comes out through the transports' callbacks, which Recorder turns into counts and byte lists for
 * the checks. A typical test starts the server, connects a client, steps past the latency and then
 * reads the recorder.
 */
#include <gtest/gtest.h>

#include "netcode/MemoryTransport.h"

namespace Korvane::Netcode {
namespace {

struct Recorder {
    std::vector<int> serverConnected, serverDisconnected;
    std::vector<std::pair<int, std::vector<uint8_t>>> serverData;
    int clientConnected = 0, clientDisconnected = 0;
    std::vector<std::pair<std::vector<uint8_t>, Channel>> clientData;

    // The lambdas capture this, so the Recorder must stay at one address while the transports can
    // call it. Attaching replaces the server's callbacks, so one server reports to one Recorder at
    // a time.
    void Attach(Transport& server, Transport& client) {
        server.OnServerConnected = [this](int id) { serverConnected.push_back(id); };
        server.OnServerDisconnected = [this](int id) { serverDisconnected.push_back(id); };
        // The span is copied into a vector because the bytes are compared later, after the
        // callback has returned.
        server.OnServerData = [this](int id, std::span<const uint8_t> b, Channel) { serverData.push_back({id, {b.begin(), b.end()}}); };
        client.OnClientConnected = [this] { ++clientConnected; };
        client.OnClientDisconnected = [this] { ++clientDisconnected; };
        client.OnClientData = [this](std::span<const uint8_t> b, Channel c) { clientData.push_back({{b.begin(), b.end()}, c}); };
    }
};

class MemoryTransportTest : public ::testing::Test {
protected:
    double now = 0;
    // The lambda reads now on each call instead of capturing its value, so a change made in Step
    // takes effect at once.
    MemoryNetwork network{[this] { return now; }};

    void Step(double seconds, std::initializer_list<Transport*> transports) {
        now += seconds;
        for (auto* t : transports) t->Poll();
    }
};

TEST_F(MemoryTransportTest, ConnectsAndDeliversAfterTheLatency) {
    network.settings.latency = 0.05;
    auto server = network.CreateTransport("host");
    auto client = network.CreateTransport("phone");
    Recorder rec;
    rec.Attach(*server, *client);
    std::string error;
    ASSERT_TRUE(server->ServerStart(7777, error));
    ASSERT_TRUE(client->ClientConnect("host", 7777, error));

    // With a latency of 0.05, the request sent at 0 is still under way at 0.04 and has arrived by
    // 0.06. The server answers at 0.06, so the client learns of it at 0.11, after the third step.
    Step(0.04, {server.get(), client.get()});
    EXPECT_TRUE(rec.serverConnected.empty());
    Step(0.02, {server.get(), client.get()});
    ASSERT_EQ(rec.serverConnected.size(), 1u);
    EXPECT_EQ(rec.clientConnected, 0);  // the accept travels back
    Step(0.05, {server.get(), client.get()});
    EXPECT_EQ(rec.clientConnected, 1);
    EXPECT_EQ(server->ServerAddress(rec.serverConnected[0]), "phone");

    std::vector<uint8_t> hello{1, 2};
    client->ClientSend(Channel::Reliable, hello);
    server->ServerSend(rec.serverConnected[0], Channel::Unreliable, hello);
    // Both sends happen at 0.11 and are due at 0.16. The two steps land at 0.159 and 0.161, just
    // either side of it.
    Step(0.049, {server.get(), client.get()});
    EXPECT_TRUE(rec.serverData.empty());
    Step(0.002, {server.get(), client.get()});
    ASSERT_EQ(rec.serverData.size(), 1u);
    EXPECT_EQ(rec.serverData[0].second, hello);
    ASSERT_EQ(rec.clientData.size(), 1u);
    EXPECT_EQ(rec.clientData[0].second, Channel::Unreliable);
    EXPECT_EQ(client->stats.bytesSent, 2u);
    EXPECT_EQ(server->stats.bytesReceived, 2u);
}

TEST_F(MemoryTransportTest, LossAndJitterTouchOnlyUnreliableTraffic) {
    // These values are positional, so reordering the fields of the settings struct would change
    // what this test sets up.
    network.settings = {0.01, 0.05, 0.5, 7};
    auto server = network.CreateTransport("host");
    auto client = network.CreateTransport("phone");
    Recorder rec;
    rec.Attach(*server, *client);
    std::string error;
    server->ServerStart(1, error);
    client->ClientConnect("host", 1, error);
    for (int i = 0; i < 20; ++i) Step(0.01, {server.get(), client.get()});
    ASSERT_EQ(rec.clientConnected, 1);
    int id = rec.serverConnected.at(0);

    // No step runs inside this loop, so all 200 packets leave at the same clock time and any
    // reordering comes from the network. The first byte tags the channel and the second is the
    // sequence number.
    for (uint8_t i = 0; i < 100; ++i) {
        server->ServerSend(id, Channel::Reliable, std::vector<uint8_t>{0, i});
        server->ServerSend(id, Channel::Unreliable, std::vector<uint8_t>{1, i});
    }
    for (int i = 0; i < 20; ++i) Step(0.01, {server.get(), client.get()});

    std::vector<uint8_t> reliable, unreliable;
    for (auto& [bytes, channel] : rec.clientData) (bytes[0] == 0 ? reliable : unreliable).push_back(bytes[1]);
    ASSERT_EQ(reliable.size(), 100u);
    for (uint8_t i = 0; i < 100; ++i) EXPECT_EQ(reliable[i], i);
    // The wide bounds leave room for chance around the half that should survive a loss of 0.5,
    // while still failing if nothing or nearly everything is dropped.
    EXPECT_GT(unreliable.size(), 20u);
    EXPECT_LT(unreliable.size(), 80u);
    EXPECT_FALSE(std::is_sorted(unreliable.begin(), unreliable.end()));
}

TEST_F(MemoryTransportTest, ConnectingToNobodyReportsADisconnect) {
    auto client = network.CreateTransport("phone");
    int disconnected = 0;
    client->OnClientDisconnected = [&] { ++disconnected; };
    std::string error;
    // ClientConnect returns true even with no server there: the failure is reported later, through
    // the disconnect callback during a poll.
    ASSERT_TRUE(client->ClientConnect("nobody", 7777, error));
    Step(0.1, {client.get()});
    EXPECT_EQ(disconnected, 1);
    EXPECT_FALSE(client->ClientConnected());
}

TEST_F(MemoryTransportTest, EitherSideClosingReachesTheOther) {
    auto server = network.CreateTransport("host");
    auto a = network.CreateTransport("a");
    auto b = network.CreateTransport("b");
    Recorder ra, rb;
    ra.Attach(*server, *a);
    // Only the client callbacks are set by hand here, because rb.Attach would take the server's
    // callbacks away from ra.
    b->OnClientConnected = [&] { ++rb.clientConnected; };
    b->OnClientDisconnected = [&] { ++rb.clientDisconnected; };
    std::string error;
    server->ServerStart(5, error);
    a->ClientConnect("host", 5, error);
    b->ClientConnect("host", 5, error);
    for (int i = 0; i < 3; ++i) Step(0.01, {server.get(), a.get(), b.get()});
    ASSERT_EQ(ra.serverConnected.size(), 2u);

    a->ClientDisconnect();
    Step(0.01, {server.get(), a.get(), b.get()});
    EXPECT_EQ(ra.serverDisconnected.size(), 1u);
    EXPECT_EQ(ra.clientDisconnected, 0);  // the side that closes is not told

    // Client a has already left, so b is the one still connected when the server stops.
    server->ServerStop();
    Step(0.01, {server.get(), a.get(), b.get()});
    EXPECT_EQ(rb.clientDisconnected, 1);
    EXPECT_FALSE(server->ServerUri());
}

TEST_F(MemoryTransportTest, OnlyOneServerPerAddress) {
    auto one = network.CreateTransport("host");
    // Two transports may share a name; the clash shows when the second one tries to listen on the
    // same port.
    auto two = network.CreateTransport("host");
    std::string error;
    EXPECT_TRUE(one->ServerStart(7777, error));
    EXPECT_FALSE(two->ServerStart(7777, error));
    EXPECT_EQ(one->ServerUri()->ToString(), "memory://host:7777");
}

}  // namespace
}  // namespace Korvane::Netcode
