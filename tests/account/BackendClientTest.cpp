// Closing or replacing the back-end client while a call is in flight, against a local server that holds
// the request: the close returns at once, and the late reply reaches no one.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/Peer.h"
#include "game/account/BackendClient.h"
#include "game/account/PlayerAccount.h"

namespace Korvane::Account {
namespace {

// Answers every request only when released (or after a bounded wait, so a faulty client cannot hang the test).
class HoldingServer {
public:
    HoldingServer() {
        server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            ++held_;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
            res.set_content(R"({"News":[]})", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HoldingServer() {
        Release();
        server_.stop();
        thread_.join();
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool WaitUntilHolding() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ > 0; });
    }
    bool StillHolding() {
        std::lock_guard lock(mutex_);
        return !released_;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool released_ = false;
};

// Runs frames for a while so a reply posted by a late worker would be delivered.
void RunFramesWhileWorkersFinish(Engine::Peer& peer) {
    for (int i = 0; i < 50; ++i) {
        peer.RunFrame(1.f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(BackendClientTest, ClosingWithACallInFlightReturnsAtOnceAndDropsTheReply) {
    HoldingServer server;
    Engine::Peer peer({"game"});
    Engine::PeerScope scope(peer);
    bool answered = false;
    auto client = std::make_unique<BackendClient>(BackendClientOptions{server.Address()}, peer);
    client->GetTitleNews(0, [&](const Api::NewsResult&) { answered = true; }, [&](const Api::ErrorReply&) { answered = true; });
    ASSERT_TRUE(server.WaitUntilHolding());

    client.reset();
    EXPECT_TRUE(server.StillHolding()) << "the close waited for the call in flight";
    server.Release();
    RunFramesWhileWorkersFinish(peer);
    EXPECT_FALSE(answered);
}

TEST(BackendClientTest, ReplacingTheAccountsClientDropsTheOldRepliesAndTheNewOneWorks) {
    HoldingServer slow;
    auto peer = std::make_unique<Engine::Peer>(Engine::PeerOptions{"game"});
    {
        Engine::PeerScope scope(*peer);
        bool oldAnswered = false;
        PlayerAccount::Current().Configure({slow.Address()});
        PlayerAccount::Current().Backend().GetTitleNews(
            0, [&](const Api::NewsResult&) { oldAnswered = true; }, [&](const Api::ErrorReply&) { oldAnswered = true; });
        ASSERT_TRUE(slow.WaitUntilHolding());

        PlayerAccount::Current().Configure({""});
        EXPECT_TRUE(slow.StillHolding()) << "replacing the client waited for the call in flight";
        std::optional<Api::ErrorReply> failure;
        PlayerAccount::Current().Backend().GetTitleNews(
            0, [](const Api::NewsResult&) { ADD_FAILURE(); }, [&](const Api::ErrorReply& e) { failure = e; });
        for (int i = 0; i < 500 && !failure; ++i) {
            peer->RunFrame(1.f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->httpStatus, 0);
        EXPECT_FALSE(oldAnswered);
    }
    // The peer goes before the held call is answered: the late worker must touch neither.
    peer.reset();
    slow.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace Korvane::Account
