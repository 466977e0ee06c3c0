/*
 * Sends real UDP datagrams over loopback to check server discovery: a client broadcasts, the hosts
 * listening on the shared port receive it, and each answers to the address the datagram came from.
 * A second test shows that a datagram with a different handshake value never reaches the
 * receiver's list. Delivery takes real time, so the tests poll with WaitFor and collect what
 * arrives.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "netcode/DiscoverySocket.h"

namespace Korvane::Netcode {
namespace {

// A free UDP port for this test process (bound once and released), so parallel tests do not collide.
uint16_t FreePort() {
    DiscoverySocket probe({});
    std::string error;
    probe.OpenForClient(error);
    return probe.LocalPort();
}

DiscoverySettings LoopbackSettings(uint16_t port) {
    DiscoverySettings s;
    s.port = port;
    s.broadcastAddress = "127.255.255.255";
    return s;
}

template <class Pred>
bool WaitFor(Pred done) {
    // Waits about one second at most (200 pauses of 5 ms). The predicate runs once more after the
    // loop, so it has to stay true once it has become true.
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(DiscoverySocket, BroadcastReachesEveryHostAndAnswersComeBack) {
    auto settings = LoopbackSettings(FreePort());
    DiscoverySocket hostA(settings), hostB(settings), client(settings);
    std::string error;
    ASSERT_TRUE(hostA.OpenForServer(error)) << error;
    ASSERT_TRUE(hostB.OpenForServer(error)) << error;
    ASSERT_TRUE(client.OpenForClient(error)) << error;

    ASSERT_TRUE(client.Broadcast(std::vector<uint8_t>{1}));
    std::vector<DiscoveryDatagram> atA, atB;
    // ReceiveAll hands over what has come in so far, so results are added up across polls; the two
    // hosts need not receive in the same one.
    ASSERT_TRUE(WaitFor([&] {
        for (auto& d : hostA.ReceiveAll()) atA.push_back(d);
        for (auto& d : hostB.ReceiveAll()) atB.push_back(d);
        return !atA.empty() && !atB.empty();
    }));
    EXPECT_EQ(atA[0].message, std::vector<uint8_t>{1});
    EXPECT_EQ(atA[0].from.port, client.LocalPort());

    hostA.SendTo(atA[0].from, std::vector<uint8_t>{'A'});
    hostB.SendTo(atB[0].from, std::vector<uint8_t>{'B'});
    std::vector<DiscoveryDatagram> answers;
    ASSERT_TRUE(WaitFor([&] {
        for (auto& d : client.ReceiveAll()) answers.push_back(d);
        return answers.size() == 2;
    }));
    EXPECT_EQ(answers[0].from.address, "127.0.0.1");
}

TEST(DiscoverySocket, IgnoresDatagramsWithAnotherHandshake) {
    auto settings = LoopbackSettings(FreePort());
    auto stranger = settings;
    stranger.handshake = 12345;
    DiscoverySocket host(settings), wrong(stranger), right(settings);
    std::string error;
    ASSERT_TRUE(host.OpenForServer(error));
    wrong.OpenForClient(error);
    right.OpenForClient(error);
    wrong.SendTo({"127.0.0.1", settings.port}, std::vector<uint8_t>{1});
    right.SendTo({"127.0.0.1", settings.port}, std::vector<uint8_t>{2});
    std::vector<DiscoveryDatagram> got;
    ASSERT_TRUE(WaitFor([&] {
        for (auto& d : host.ReceiveAll()) got.push_back(d);
        return !got.empty();
    }));
    // The wrong datagram was sent first, but it gets another 20 ms to turn up before the count is
    // taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (auto& d : host.ReceiveAll()) got.push_back(d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, std::vector<uint8_t>{2});
}

}  // namespace
}  // namespace Korvane::Netcode
