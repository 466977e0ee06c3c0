// A running service attacked over real sockets on loopback, as a client that never signed in would:
// oversized chunked bodies, header floods, slow connections, sign-in lock-out and link floods. The
// service's memory stays bounded and the database does not change.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "BackendFixture.h"

namespace Korvane::Backend::Testing {
namespace {

using Api::Json;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A plain TCP connection that sends whatever it is told to.
class RawSocket {
public:
    // Opens the connection and keeps the outcome for Connected instead of throwing, since some
    // tests expect to be refused later on.
    explicit RawSocket(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{2, 0};
        // Without a send timeout a service that stops reading would block send for good once the
        // socket buffers are full; after 2 s the call fails instead.
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // The destructor closes the descriptor, so a copy would close it a second time; that is why
    // copying is deleted.
    ~RawSocket() { close(fd_); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Connected() const { return connected_; }

    // False once the service has closed or reset the connection.
    bool Send(std::string_view data) {
        while (!data.empty()) {
            // send may take part of the data, so the loop drops what was taken and goes on.
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // would end the whole test process.
            ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            // A send that ran into the 2 s timeout ends here too, so false can also mean that the
            // service has stopped reading.
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // poll also reports a closed or reset connection, so true means that recv will not block, not
    // that data has come. A wait of 0 ms just looks.
    bool Readable(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, static_cast<int>(wait.count())) > 0;
    }

    // True when the service closes the connection within `wait` (after whatever it still sends).
    bool Closed(std::chrono::milliseconds wait) {
        char chunk[4096];
        auto until = SteadyClock::now() + wait;
        while (SteadyClock::now() < until) {
            if (!Readable(10ms)) continue;
            // 0 is an orderly close and -1 an error such as a reset; both count as closed. Data
            // read before that is thrown away.
            if (recv(fd_, chunk, sizeof chunk, 0) <= 0) return true;
        }
        return false;
    }

    // What the service sends within `wait`, and what follows it closely.
    std::string Receive(std::chrono::milliseconds wait) {
        std::string out;
        char chunk[4096];
        // The full wait applies to the first bytes only; after that a gap of 50 ms ends the reply.
        // The connection may stay open, so its end cannot be used as the mark.
        while (Readable(out.empty() ? wait : 50ms)) {
            ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            out.append(chunk, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// "HTTP/1.1 413 …" → 413; 0 when nothing (or no status line) came back.
int StatusOf(const std::string& reply) {
    // The status line needs 9 characters of prefix and 3 digits, hence at least 12.
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
    return std::stoi(reply.substr(9, 3));
}

std::size_t ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "VmRSS:   51200 kB". The label takes 6 characters, and stoul skips
        // the blanks and stops after the digits. If no such line is found the result is 0.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    }
    return 0;
}

// Samples the process's resident memory until destroyed; the service runs in this process.
class MemoryWatch {
public:
    // The thread starts in the body, when the members it reads are already initialised, although
    // thread_ itself is declared last.
    MemoryWatch() : baseline_(ResidentKiB()), peak_(baseline_) {
        thread_ = std::thread([this] {
            while (!stop_) {
                std::size_t now = ResidentKiB();
                std::size_t seen = peak_;
                // A failed exchange reloads seen with the current peak, so the loop ends when the
                // new value is stored or is no longer the larger one.
                while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                }
                // Memory is sampled every 5 ms, so a shorter spike can fall between two samples.
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    ~MemoryWatch() {
        // The flag must be set before the join, or the loop would not end; the join keeps the
        // thread from outliving the members it uses.
        stop_ = true;
        thread_.join();
    }
    std::size_t Baseline() const { return baseline_; }
    std::size_t Peak() const { return peak_; }

private:
    std::size_t baseline_;
    std::atomic<std::size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Attack : public BackendTest {
protected:
    // Everything but sessions, which real sign-ins during the attacks add to.
    std::vector<std::string> Fingerprint() {
        // The first 7 characters of the URL come before the path of the database file, which is
        // then read without going through the service.
        std::string file = url.substr(7);
        std::vector<std::string> out;
        for (const char* table : {"accounts", "device_links", "user_data", "balances", "inventory", "settlements",
                                  "match_tickets", "news", "store_items", "catalog_items"}) {
            // Each table becomes one string of its row ids, such as "1news|2news", so an added or
            // removed row changes the text.
            auto rows = SqliteColumn(file, std::string("SELECT group_concat(r, '|') FROM (SELECT quote(") + table +
                                               ".rowid) || '" + table + "' AS r FROM " + table + ")");
            out.push_back(table + std::string(":") + (rows.empty() ? "" : rows[0]));
        }
        // Updating an amount keeps the row id, so balances are listed by content as well, in a
        // fixed order.
        auto balances = SqliteColumn(file, "SELECT account_id || currency || amount FROM balances ORDER BY 1");
        out.insert(out.end(), balances.begin(), balances.end());
        return out;
    }
};

// Fingerprint opens the database as a file, so this suite runs on SQLite alone.
INSTANTIATE_TEST_SUITE_P(Sqlite, Attack, ::testing::Values(DatabaseKind::Sqlite), KindName);

TEST_P(Attack, HostileClientsNeitherStarveOthersNorChangeAnything) {
    FakeGoogle google;
    // Config() of the fixture would set the sign-in and link bursts to 0, and these limits are
    // part of what is tested here.
    ServerConfig c = ServerConfig{};  // the shipped limits
    c.Rewards = AssetRewards();
    // now stands still during this test, so a limit that refills by this clock does not recover
    // between the calls.
    c.Clock = [this] { return now.load(); };
    c.Log = [](LogLevel, const std::string&) {};
    c.Google = google.Config();
    c.HeaderTimeoutSeconds = 1;  // so the slow connections are seen to be dropped within the test
    Start(c);
    // The account has to exist before the fingerprint is taken, since its own rows would otherwise
    // count as a change.
    std::string victim = SignIn("victim-device");
    auto before = Fingerprint();
    MemoryWatch memory;

    // 1. A chunked body far over the body limit.
    {
        RawSocket s(port);
        ASSERT_TRUE(s.Connected());
        s.Send("POST /v1/auth/device HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Transfer-Encoding: chunked\r\n\r\n");
        std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
        std::size_t sent = 0;
        auto until = SteadyClock::now() + 10s;
        while (sent < (210u << 20) && SteadyClock::now() < until && !s.Readable(0ms) && s.Send(chunk)) sent += chunk.size();
        int status = StatusOf(s.Receive(500ms));
        std::cout << "chunked body: refused with " << status << " after " << sent / 1024 << " KiB\n";
        // A status of 0 passes as well, because a connection that is reset may take the reply with
        // it.
        EXPECT_NE(status, 200);
        // sent counts what the kernel accepted, including bytes still in socket buffers, so the
        // bound has to be looser than the service's own limit.
        EXPECT_LT(sent, 8u << 20);
    }

    // 2. Header lines without end, and too many small ones.
    {
        RawSocket s(port);
        s.Send("GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // Each line is 9 + 1000 + 2 = 1011 bytes, and the blank line that would end the headers is
        // not sent.
        std::string line = "X-Flood: " + std::string(1000, 'h') + "\r\n";
        std::size_t sent = 0;
        auto until = SteadyClock::now() + 10s;
        while (sent < (315u << 20) && SteadyClock::now() < until && !s.Readable(0ms) && s.Send(line)) sent += line.size();
        int status = StatusOf(s.Receive(500ms));
        std::cout << "header flood: refused with " << status << " after " << sent / 1024 << " KiB\n";
        EXPECT_NE(status, 200);
        EXPECT_LT(sent, 8u << 20);
    }
    {
        RawSocket s(port);
        std::string request = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // The 200 lines add about 2 KiB in total, so here it is their number and not their size
        // that is refused, with 431.
        for (int i = 0; i < 200; ++i) request += "X-N" + std::to_string(i) + ": 1\r\n";
        s.Send(request + "\r\n");
        EXPECT_EQ(StatusOf(s.Receive(2000ms)), 431);
    }

    // 3. 64 connections that send one header line now and then, while a normal client goes on.
    {
        std::vector<std::unique_ptr<RawSocket>> slow;
        for (int i = 0; i < 64; ++i) {
            slow.push_back(std::make_unique<RawSocket>(port));
            slow.back()->Send("GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        std::atomic<bool> done{false};
        // The vector is filled before this thread starts and the main thread leaves it alone until
        // the join, so it needs no lock. The drip lasts at most 40 rounds of 100 ms and ignores
        // failed sends, as the service closes these connections along the way.
        std::thread drip([&] {
            for (int line = 0; !done && line < 40; ++line) {
                for (auto& s : slow) s->Send("X-Slow: " + std::to_string(line) + "\r\n");
                std::this_thread::sleep_for(100ms);
            }
        });
        std::vector<double> millis;
        int answered = 0;
        for (int i = 0; i < 30; ++i) {
            auto start = SteadyClock::now();
            bool ok = Client().Call("GET", Api::Routes::Health).status == 200 &&
                      Client().Call("GET", Api::Routes::Account, nullptr, victim).status == 200;
            // Two calls are timed together, so half the time is the mean for one. The times are
            // printed for the reader; only the count of answers is checked.
            millis.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count() / 2);
            if (ok) ++answered;
            std::this_thread::sleep_for(20ms);
        }
        done = true;
        drip.join();
        std::sort(millis.begin(), millis.end());
        std::cout << "with 64 slow connections: " << answered << "/30 answered, median " << millis[millis.size() / 2]
                  << " ms, worst " << millis.back() << " ms (goal: under 100 ms)\n";
        EXPECT_EQ(answered, 30);
        // The slow ones ran out of their header time and were closed.
        int closed = 0;
        for (auto& s : slow) {
            // 1500 ms is longer than the header timeout of 1 s, so a connection still open after
            // that was not held to it.
            if (s->Closed(1500ms)) ++closed;
        }
        EXPECT_EQ(closed, 64);
    }

    // 4. Garbage sign-ins from the victim's address until limited: the victim still signs in.
    {
        int limited = 0;
        for (int i = 0; i < 200; ++i) {
            // The body breaks off after the colon, so no device id can be read from it, and it
            // comes from the same loopback address as the victim.
            auto r = Client().Raw("POST", Api::Routes::AuthDevice, "{\"DeviceId\":", "application/json");
            if (r.status == 429) ++limited;
        }
        std::cout << "lock-out attempt: " << limited << " of 200 garbage sign-ins limited\n";
        EXPECT_GT(limited, 0);
        // Account creation is off, so a token here means that the existing account was found in
        // spite of the limit just reached.
        EXPECT_TRUE(DeviceSignIn("victim-device", false).contains("SessionToken"));
    }

    // 5. A flood of Google link calls with a valid session.
    {
        int limited = 0;
        for (int i = 0; i < 300; ++i) {
            auto r = Client().Call("POST", Api::Routes::LinkGoogle, {{"ServerAuthCode", "x-" + std::to_string(i)}}, victim);
            if (r.status == 429) ++limited;
        }
        std::cout << "link flood: " << limited << " of 300 limited, " << google.TokenRequests()
                  << " reached the token endpoint\n";
        // The codes were not issued by the fake, so a call that gets past the limit costs a
        // request to the token endpoint; there may be no more of those than the burst allows.
        EXPECT_LE(google.TokenRequests(), static_cast<int>(c.LinkBurst));
    }

    std::cout << "memory: " << memory.Baseline() / 1024 << " MiB before the attacks, peak " << memory.Peak() / 1024
              << " MiB\n";
    // Both numbers are in KiB, so the allowed growth is 64 MiB. The clients run in the same
    // process and their buffers are included.
    EXPECT_LT(memory.Peak(), memory.Baseline() + 64 * 1024);
    EXPECT_EQ(Fingerprint(), before);
    EXPECT_EQ(Client().Call("GET", Api::Routes::Health).status, 200);
}

TEST_P(Attack, AClientWaitingFor100ContinueGetsItAndThenItsReply) {
    Start();
    RawSocket s(port);
    std::string body = R"({"DeviceId":"patient-device","CreateAccount":true})";
    // The headers go out alone. The service has to ask for the body with an interim 100, and the
    // two replies are received separately because StatusOf reads just the first status line.
    s.Send("POST /v1/auth/device HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(StatusOf(s.Receive(2000ms)), 100);
    s.Send(body);
    std::string reply = s.Receive(2000ms);
    EXPECT_EQ(StatusOf(reply), 200);
    EXPECT_NE(reply.find("SessionToken"), std::string::npos);
}

TEST_P(Attack, AKeptAliveConnectionHasTheHeaderDeadlineForItsNextRequest) {
    ServerConfig c = Config();
    c.HeaderTimeoutSeconds = 1;
    c.IdleTimeoutSeconds = 30;
    Start(c);
    RawSocket s(port);
    s.Send("GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(StatusOf(s.Receive(2000ms)), 200);
    // The second request starts on the open connection and is left unfinished.
    s.Send("GET /v1/health HTTP/1.1\r\n");
    auto start = SteadyClock::now();
    bool closed = false;
    while (!closed && SteadyClock::now() - start < 5s) {
        // A line about every 200 ms keeps the connection from ever being idle, so a timer
        // restarted by each byte would not close it.
        s.Send("X-Slow: 1\r\n");
        closed = s.Closed(200ms);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(SteadyClock::now() - start, 4s);  // the header deadline, far below the idle time
}

TEST_P(Attack, ConnectionsOverTheCapGetAClear503) {
    ServerConfig c = Config();
    c.MaxConnectionsPerAddress = 8;
    Start(c);
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawSocket>(port));
        // Each request is complete and answered before the next connection opens, so the count
        // reaches 8 one by one.
        held.back()->Send("GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(StatusOf(held.back()->Receive(300ms)), 200);  // kept alive, so still counted
    }
    RawSocket over(port);
    over.Send("GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string reply = over.Receive(2000ms);
    EXPECT_EQ(StatusOf(reply), 503);
    EXPECT_NE(reply.find("ServiceUnavailable"), std::string::npos);
    held.clear();
    // The service needs a moment to notice the closed connections; the client below comes from the
    // same address and would otherwise count against the same cap.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Client().Call("GET", Api::Routes::Health).status, 200);
}

}  // namespace
}  // namespace Korvane::Backend::Testing
