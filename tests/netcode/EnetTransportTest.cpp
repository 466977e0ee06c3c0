/*
 * Runs the ENet transport over real loopback sockets, with server and clients in one process. Each
 * test sets its callbacks first, then starts the server, connects clients and polls both ends
 * until the callbacks have recorded the expected result. Between them the tests cover data in both
 * directions, disconnects begun by either side, the server's URI, a host name that cannot be
 * resolved, and a server stop with clients attached.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "netcode/EnetTransport.h"

namespace Korvane::Netcode {
namespace {

// Real sockets on loopback: poll both ends with short real pauses until `done`, for at most ~3 s.
template <class Pred>
bool PumpUntil(Transport& a, Transport& b, Pred done) {
    // Both ends take turns on this one thread, because a handshake or delivery needs each side to
    // be polled. A timeout shows up as a false return value.
    for (int i = 0; i < 600 && !done(); ++i) {
        a.Poll();
        b.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(EnetTransport, ConnectsAndCarriesBothChannelsOnLoopback) {
    EnetTransport server, client;
    std::vector<int> connected, disconnected;
    std::vector<std::pair<std::vector<uint8_t>, Channel>> atServer;
    std::vector<std::vector<uint8_t>> atClient;
    bool clientUp = false;
    server.OnServerConnected = [&](int id) { connected.push_back(id); };
    server.OnServerDisconnected = [&](int id) { disconnected.push_back(id); };
    // A span only views the transport's bytes, so they are copied into a vector to be compared
    // later.
    server.OnServerData = [&](int, std::span<const uint8_t> b, Channel c) { atServer.push_back({{b.begin(), b.end()}, c}); };
    client.OnClientConnected = [&] { clientUp = true; };
    client.OnClientData = [&](std::span<const uint8_t> b, Channel) { atClient.push_back({b.begin(), b.end()}); };

    std::string error;
    // Port 0 lets the system pick a free port, so the client has to ask ServerPort for the real
    // one.
    ASSERT_TRUE(server.ServerStart(0, error)) << error;
    ASSERT_NE(server.ServerPort(), 0);
    ASSERT_TRUE(client.ClientConnect("127.0.0.1", server.ServerPort(), error)) << error;
    // The two ends may notice the connection in different polls, and connected[0] is read below,
    // so both conditions are awaited.
    ASSERT_TRUE(PumpUntil(server, client, [&] { return clientUp && !connected.empty(); }));
    EXPECT_EQ(server.ServerAddress(connected[0]), "127.0.0.1");

    // Larger than the MTU on the unreliable channel: sent as unreliable fragments, still arrives here.
    std::vector<uint8_t> big(4000);
    // Values wrap at 256, for example i = 37 gives 259 and is stored as 3. The varied pattern lets
    // the comparison catch misplaced bytes, which a buffer of equal bytes would hide.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    client.ClientSend(Channel::Unreliable, big);
    client.ClientSend(Channel::Reliable, std::vector<uint8_t>{42});
    ASSERT_TRUE(PumpUntil(server, client, [&] { return atServer.size() == 2; }));
    bool sawBig = false;
    // Order is not guaranteed between the two channels, so packets are told apart by channel and
    // not by position.
    for (auto& [bytes, channel] : atServer) {
        if (channel == Channel::Unreliable) {
            EXPECT_EQ(bytes, big);
            sawBig = true;
        } else {
            EXPECT_EQ(bytes, std::vector<uint8_t>{42});
        }
    }
    EXPECT_TRUE(sawBig);

    server.ServerSend(connected[0], Channel::Reliable, std::vector<uint8_t>{1, 2, 3});
    ASSERT_TRUE(PumpUntil(server, client, [&] { return atClient.size() == 1; }));

    client.ClientDisconnect();
    ASSERT_TRUE(PumpUntil(server, client, [&] { return disconnected.size() == 1; }));
    // The big packet alone carries 4000 bytes, so the counter has to lie above that.
    EXPECT_GT(client.stats.bytesSent, 4000u);
}

TEST(EnetTransport, ServerClosingAConnectionReachesTheClient) {
    EnetTransport server, client;
    // Zero stands for no connection yet; the wait below relies on the server handing out a
    // different id.
    int id = 0;
    bool up = false, down = false;
    server.OnServerConnected = [&](int c) { id = c; };
    client.OnClientConnected = [&] { up = true; };
    client.OnClientDisconnected = [&] { down = true; };
    std::string error;
    ASSERT_TRUE(server.ServerStart(0, error));
    ASSERT_TRUE(client.ClientConnect("127.0.0.1", server.ServerPort(), error));
    ASSERT_TRUE(PumpUntil(server, client, [&] { return up && id != 0; }));
    server.ServerDisconnect(id);
    ASSERT_TRUE(PumpUntil(server, client, [&] { return down; }));
    EXPECT_FALSE(client.ClientConnected());
}

TEST(EnetTransport, UriNamesThisHostAndPort) {
    EnetTransport server;
    // There is no URI before the server has started, since the port is not yet known.
    EXPECT_FALSE(server.ServerUri());
    std::string error;
    ASSERT_TRUE(server.ServerStart(0, error));
    auto uri = server.ServerUri();
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->scheme, "enet");
    EXPECT_EQ(uri->port, server.ServerPort());
    EXPECT_FALSE(uri->host.empty());
}

TEST(EnetTransport, UnresolvableHostFailsAtOnce) {
    EnetTransport client;
    std::string error;
    // The name contains spaces and ends in the reserved .invalid domain, so it cannot resolve. The
    // failure comes from the call itself, with no polling.
    EXPECT_FALSE(client.ClientConnect("no such host name.invalid", 7777, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace Korvane::Netcode

namespace Korvane::Netcode {
namespace {

TEST(EnetTransport, StoppingTheServerTellsEveryClientAtOnce) {
    EnetTransport server, a, b;
    int accepted = 0, down = 0;
    server.OnServerConnected = [&](int) { ++accepted; };
    for (auto* c : {&a, &b}) c->OnClientDisconnected = [&] { ++down; };
    std::string error;
    ASSERT_TRUE(server.ServerStart(0, error));
    ASSERT_TRUE(a.ClientConnect("127.0.0.1", server.ServerPort(), error));
    ASSERT_TRUE(b.ClientConnect("127.0.0.1", server.ServerPort(), error));
    // PumpUntil takes two transports, so three ends need their own loop, with the same limit of
    // 600 rounds.
    for (int i = 0; i < 600 && !(accepted == 2 && a.ClientConnected() && b.ClientConnected()); ++i) {
        server.Poll();
        a.Poll();
        b.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(accepted, 2);
    server.ServerDisconnect(1);  // one already closing when the server stops
    // The server is not polled again after this, so whatever tells the clients has to be sent
    // within ServerStop itself.
    server.ServerStop();
    // Well inside ENet's time-outs: the clients learn it from the server's goodbye, not from silence.
    for (int i = 0; i < 200 && down < 2; ++i) {
        a.Poll();
        b.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(down, 2);
}

}  // namespace
}  // namespace Korvane::Netcode
