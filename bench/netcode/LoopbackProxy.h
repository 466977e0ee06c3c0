/*
 * Runs one worker thread that does all receiving and sending, while the owner's thread only reads
 * the port and the counters. A datagram that arrives is counted, then Queue either drops it or
 * stores a copy with a due time, and the same loop sends it once that time has passed. The lock
 * covers the client table, which counts() also reads; the pending queue and the random generator
 * belong to the worker alone. The sockets must outlive the thread, so the destructor stops and
 * joins it before closing them.
 */
#pragma once
// A UDP proxy on 127.0.0.1 between clients and one server port, on its own thread: each datagram is
// delayed and, by chance, dropped, and every datagram is counted with its size. Clients send to port();
// the proxy forwards from one socket per client, so the server tells them apart.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace Korvane::Bench {

struct ProxySettings {
    // One way only, so 0.05 adds 0.1 s to a round trip.
    double delaySeconds = 0;  // each direction
    // With 0.1 each way, a request and its reply both get through 81% of the time.
    double loss = 0;          // chance a datagram is dropped, each direction
    uint32_t seed = 7;
};

class LoopbackProxy {
public:
    // Bytes and datagrams one client's traffic made in each direction (IP and UDP headers not included).
    struct Counts {
        // Counted on arrival, before the loss draw, so dropped datagrams are included.
        uint64_t toClientBytes = 0, toClientDatagrams = 0, toServerBytes = 0, toServerDatagrams = 0;
    };
    static constexpr int kIpUdpHeaderBytes = 28;  // IPv4 20 + UDP 8

    LoopbackProxy(uint16_t serverPort, ProxySettings settings) : serverPort_(serverPort), settings_(settings) {
        // Port 0 lets the system pick a free port, which getsockname then reads back for port().
        listen_ = Bound(0);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackProxy() {
        // Poll waits at most a millisecond, so the worker soon sees the flag. Datagrams still
        // pending are discarded.
        stop_ = true;
        thread_.join();
        close(listen_);
        for (auto& [key, c] : clients_) close(c.upstream);
    }
    uint16_t port() const { return port_; }
    // Per client, in the order they first sent.
    std::vector<Counts> counts() {
        std::lock_guard lock(mutex_);
        std::vector<Counts> out;
        for (auto key : order_) out.push_back(clients_[key].counts);
        return out;
    }

private:
    struct Client {
        sockaddr_in address{};
        int upstream = -1;
        Counts counts;
    };
    struct Pending {
        std::chrono::steady_clock::time_point due;
        uint64_t order;
        int socket;
        sockaddr_in to;
        std::vector<uint8_t> bytes;
        // With std::greater this puts the earliest due time on top. Equal times fall back to
        // arrival order, so 5 leaves before 6.
        bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
    };

    static int Bound(uint16_t port) {
        // Run reads each socket until nothing is left, which would hang on a blocking one.
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return s;
    }
    // 32 address bits sit above 16 port bits, so distinct senders get distinct keys.
    static uint64_t Key(const sockaddr_in& a) { return (uint64_t{a.sin_addr.s_addr} << 16) | a.sin_port; }

    void Queue(int socket, const sockaddr_in& to, const uint8_t* data, size_t size) {
        if (std::bernoulli_distribution(settings_.loss)(random_)) return;
        auto due = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(settings_.delaySeconds));
        pending_.push({due, sequence_++, socket, to, {data, data + size}});
    }

    void Run() {
        uint8_t buffer[2048];
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(serverPort_);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        while (!stop_) {
            // Rebuilt each pass because clients may have joined. keys runs parallel to fds, with a
            // filler at slot 0 for the listening socket.
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            std::vector<uint64_t> keys{0};
            for (auto& [key, c] : clients_) {
                fds.push_back({c.upstream, POLLIN, 0});
                keys.push_back(key);
            }
            poll(fds.data(), fds.size(), 1);
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                for (;;) {
                    sockaddr_in from{};
                    socklen_t len = sizeof from;
                    ssize_t n = recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
                    if (n <= 0) break;
                    std::lock_guard lock(mutex_);
                    if (i == 0) {
                        uint64_t key = Key(from);
                        auto it = clients_.find(key);
                        if (it == clients_.end()) {
                            // A new sender gets its own socket here, which poll first watches on
                            // the next pass.
                            it = clients_.emplace(key, Client{from, Bound(0), {}}).first;
                            order_.push_back(key);
                        }
                        it->second.counts.toServerBytes += static_cast<uint64_t>(n);
                        ++it->second.counts.toServerDatagrams;
                        Queue(it->second.upstream, server, buffer, static_cast<size_t>(n));
                    } else {
                        auto& c = clients_[keys[i]];
                        c.counts.toClientBytes += static_cast<uint64_t>(n);
                        ++c.counts.toClientDatagrams;
                        // Replies leave from the listening socket, so the client sees them come
                        // from the port it sent to.
                        Queue(listen_, c.address, buffer, static_cast<size_t>(n));
                    }
                }
            }
            auto now = std::chrono::steady_clock::now();
            while (!pending_.empty() && pending_.top().due <= now) {
                // A reference into the queue, valid only until pop, so the send comes first.
                const Pending& p = pending_.top();
                sendto(p.socket, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
                pending_.pop();
            }
        }
    }

    uint16_t serverPort_;
    ProxySettings settings_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<uint64_t, Client> clients_;
    std::vector<uint64_t> order_;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending_;
    std::mt19937 random_{settings_.seed};
    uint64_t sequence_ = 0;
    std::thread thread_;
};

}  // namespace Korvane::Bench
