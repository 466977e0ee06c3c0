/*
 * Carries packets between transports in one process through a single list of timed items. Sending
 * and connecting only append to that list with a due time; Poll on the receiving transport takes
 * out the items meant for it, updates the link and fires the callbacks. A connection is a numbered
 * link: the client creates it and queues Connect, the listening server's Poll answers with Accept,
 * and the client counts as connected once its own Poll has seen that. So both sides have to be
 * polled before data flows. Network and transports point at each other without owning each other,
 * and whichever is destroyed first detaches itself.
 */
#include "netcode/MemoryTransport.h"

#include <algorithm>

#include "netcode/NetworkWriter.h"
#include "netcode/SortedPairs.h"

namespace Korvane::Netcode {

namespace {
constexpr size_t kSpareBuffers = 64;  // packet buffers kept for reuse
}  // namespace

MemoryNetwork::MemoryNetwork(std::function<double()> clock, MemoryLinkSettings s)
    : settings(s), clock_(std::move(clock)), random_(s.seed) {}

// Transports may outlive the network. With a null network_ their sends and Poll return early, and
// starting or connecting fails with an error.
MemoryNetwork::~MemoryNetwork() {
    for (auto* t : transports_) t->network_ = nullptr;
}

std::unique_ptr<MemoryTransport> MemoryNetwork::CreateTransport(const std::string& hostName) {
    // The constructor is private, so make_unique cannot reach it. The caller owns the transport;
    // the raw pointer kept here stays valid because the transport's destructor calls Forget.
    std::unique_ptr<MemoryTransport> transport(new MemoryTransport(this, hostName));
    transports_.push_back(transport.get());
    return transport;
}

// The links themselves stay: an id is a position in links_, so removing one would shift the ids
// after it.
void MemoryNetwork::Forget(MemoryTransport* transport) {
    std::erase(transports_, transport);
    for (auto it = listening_.begin(); it != listening_.end();) {
        it = it->second == transport ? listening_.erase(it) : std::next(it);
    }
    for (auto& link : links_) {
        if (link.server == transport) link.server = nullptr;
        if (link.client == transport) link.client = nullptr;
    }
}

void MemoryNetwork::Queue(int linkId, bool toServer, Kind kind, Channel channel, std::span<const uint8_t> bytes) {
    auto& link = LinkAt(linkId);
    double at = Now() + settings.latency;
    bool reliable = kind != Kind::Data || channel == Channel::Reliable;
    // A lost packet returns before the jitter draw, and a setting of zero draws nothing, so
    // changing either setting shifts the random sequence for all later packets.
    if (!reliable && settings.loss > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < settings.loss) return;
    if (settings.jitter > 0) at += std::uniform_real_distribution<double>(0, settings.jitter)(random_);
    if (reliable) {
        // Reliable traffic and connection events keep their order on each direction of a link.
        double& last = toServer ? link.lastReliableToServer : link.lastReliableToClient;
        // With latency 0.05 and jitter 0.02, a reliable packet sent at 1.000 that draws 0.018 is
        // due at 1.068. One sent at 1.004 that draws 0.002 would be due at 1.056; it is held back
        // to 1.068, where its higher order number puts it second.
        at = std::max(at, last);
        last = at;
    }
    std::vector<uint8_t> copy;
    if (!spareBuffers_.empty()) {
        copy = std::move(spareBuffers_.back());
        spareBuffers_.pop_back();
    }
    copy.assign(bytes.begin(), bytes.end());
    inFlight_.push_back({at, nextOrder_++, linkId, toServer, kind, channel, std::move(copy)});
}

// The Disconnects queued here live in the network, so the peers still receive them after this
// object is gone.
MemoryTransport::~MemoryTransport() {
    if (network_ == nullptr) return;
    ServerStop();
    ClientDisconnect();
    network_->Forget(this);
}

bool MemoryTransport::ServerStart(uint16_t port, std::string& error) {
    // Port 0 is refused because serverPort_ uses 0 for "not running".
    if (network_ == nullptr || port == 0) {
        error = "bad port";
        return false;
    }
    auto key = hostName_ + ":" + std::to_string(port);
    if (network_->listening_.contains(key)) {
        error = "address " + key + " already in use";
        return false;
    }
    network_->listening_[key] = this;
    serverPort_ = port;
    return true;
}

void MemoryTransport::ServerStop() {
    if (network_ == nullptr || serverPort_ == 0) return;
    for (auto& [connectionId, linkId] : serverLinks_) {
        auto& link = network_->LinkAt(linkId);
        // Sent as reliable, so it arrives behind the reliable data already on its way. The
        // server's own OnServerDisconnected does not fire for connections it ends itself.
        if (link.open) network_->Queue(linkId, false, MemoryNetwork::Kind::Disconnect, Channel::Reliable, {});
        link.open = false;
        link.server = nullptr;
    }
    serverLinks_.clear();
    network_->listening_.erase(hostName_ + ":" + std::to_string(serverPort_));
    serverPort_ = 0;
}

void MemoryTransport::ServerSend(int connectionId, Channel channel, std::span<const uint8_t> packet) {
    auto it = FindByKey(serverLinks_, connectionId);
    if (network_ == nullptr || it == serverLinks_.end()) return;
    stats.bytesSent += packet.size();
    network_->Queue(it->second, false, MemoryNetwork::Kind::Data, channel, packet);
}

void MemoryTransport::ServerDisconnect(int connectionId) {
    auto it = FindByKey(serverLinks_, connectionId);
    if (network_ == nullptr || it == serverLinks_.end()) return;
    network_->Queue(it->second, false, MemoryNetwork::Kind::Disconnect, Channel::Reliable, {});
    auto& link = network_->LinkAt(it->second);
    // From here on Poll no longer hands data the client had already sent to OnServerData.
    link.server = nullptr;
    serverLinks_.erase(it);
}

std::string MemoryTransport::ServerAddress(int connectionId) const {
    auto it = FindByKey(serverLinks_, connectionId);
    if (network_ == nullptr || it == serverLinks_.end()) return {};
    auto* client = network_->LinkAt(it->second).client;
    return client ? client->hostName_ : std::string();
}

std::optional<Uri> MemoryTransport::ServerUri() const {
    if (serverPort_ == 0) return std::nullopt;
    return Uri{"memory", hostName_, serverPort_, ""};
}

// Returning true means only that the attempt is queued. Poll later reports OnClientConnected, or
// OnClientDisconnected when no server listens at that address once the Connect falls due.
bool MemoryTransport::ClientConnect(const std::string& host, uint16_t port, std::string& error) {
    if (network_ == nullptr) {
        error = "network is gone";
        return false;
    }
    ClientDisconnect();
    MemoryNetwork::Link link;
    link.client = this;
    network_->links_.push_back(link);
    // The size after the push, so the first link is 1 and 0 is free to mean "no link".
    int linkId = static_cast<int>(network_->links_.size());
    clientLink_ = linkId;
    NetworkWriter address;
    address.WriteString(host + ":" + std::to_string(port));
    network_->Queue(linkId, true, MemoryNetwork::Kind::Connect, Channel::Reliable, address.Data());
    return true;
}

// link.server is left set, so an accepted connection's server still gets what was sent before and
// then the Disconnect. A Connect that has not been handled yet finds `open` false and is not
// accepted.
void MemoryTransport::ClientDisconnect() {
    if (network_ == nullptr || clientLink_ == 0) return;
    auto& link = network_->LinkAt(clientLink_);
    if (link.open) network_->Queue(clientLink_, true, MemoryNetwork::Kind::Disconnect, Channel::Reliable, {});
    link.client = nullptr;
    link.open = false;
    clientLink_ = 0;
    clientConnected_ = false;
}

void MemoryTransport::ClientSend(Channel channel, std::span<const uint8_t> packet) {
    // Packets sent before the Accept has been polled are dropped, not held.
    if (network_ == nullptr || !clientConnected_) return;
    stats.bytesSent += packet.size();
    network_->Queue(clientLink_, true, MemoryNetwork::Kind::Data, channel, packet);
}

void MemoryTransport::Poll() {
    if (network_ == nullptr) return;
    using Kind = MemoryNetwork::Kind;
    double now = network_->Now();
    // Take what is due for this transport, in delivery order; callbacks may queue more.
    std::vector<MemoryNetwork::InFlight> due = std::move(due_);
    due.clear();
    auto& all = network_->inFlight_;
    auto kept = all.begin();
    // One pass compacts the shared list in place: items for this transport move to `due`, the
    // others slide down over the gaps in their old order. While `kept` equals `it` nothing is
    // moved, since moving an item onto itself could lose its bytes.
    for (auto it = all.begin(); it != all.end(); ++it) {
        bool mine = false;
        if (it->at <= now) {
            auto& link = network_->LinkAt(it->link);
            // A new link has no server yet, so the receiver is looked up by the address in the
            // packet. That happens when the item is due, not when it was sent, so a server started
            // in the meantime is found.
            if (it->kind == Kind::Connect) {
                NetworkReader reader(it->bytes);
                auto found = network_->listening_.find(reader.ReadString());
                if (found != network_->listening_.end()) {
                    mine = found->second == this;
                } else if (link.client == this) {
                    // Nobody listens there: the attempt fails as a disconnect on the client.
                    it->kind = Kind::Disconnect;
                    it->toServer = false;
                    mine = true;
                }
            } else {
                mine = (it->toServer ? link.server : link.client) == this;
            }
        }
        if (mine) due.push_back(std::move(*it));
        else if (kept != it) *kept++ = std::move(*it);
        else ++kept;
    }
    all.erase(kept, all.end());
    // No two share an order, so any sort gives the one delivery order; without jitter they are queued in it.
    auto delivery = [](auto& a, auto& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; };
    if (!std::is_sorted(due.begin(), due.end(), delivery)) std::sort(due.begin(), due.end(), delivery);

    for (auto& item : due) {
        auto& link = network_->LinkAt(item.link);
        if (item.toServer) {
            switch (item.kind) {
                case Kind::Connect: {
                    // A callback earlier in this loop may have stopped the server.
                    if (!link.open || serverPort_ == 0) break;
                    link.server = this;
                    link.serverConnectionId = nextConnectionId_++;
                    // Ids rise, so the new one goes last.
                    serverLinks_.emplace_back(link.serverConnectionId, item.link);
                    // Queued before the callback, so reliable packets the callback sends arrive
                    // after the Accept; the client discards data that comes before it.
                    network_->Queue(item.link, false, Kind::Accept, Channel::Reliable, {});
                    if (OnServerConnected) OnServerConnected(link.serverConnectionId);
                    break;
                }
                case Kind::Data:
                    if (link.server != this) break;
                    stats.bytesReceived += item.bytes.size();
                    if (OnServerData) OnServerData(link.serverConnectionId, item.bytes, item.channel);
                    break;
                case Kind::Disconnect:
                    if (link.server != this) break;
                    EraseKey(serverLinks_, link.serverConnectionId);
                    link.server = nullptr;
                    link.open = false;
                    if (OnServerDisconnected) OnServerDisconnected(link.serverConnectionId);
                    break;
                case Kind::Accept: break;
            }
        } else {
            // A callback earlier in this loop may have disconnected or connected anew; what is
            // left of the old link is skipped.
            if (link.client != this || clientLink_ != item.link) continue;
            switch (item.kind) {
                case Kind::Accept:
                    clientConnected_ = true;
                    if (OnClientConnected) OnClientConnected();
                    break;
                case Kind::Data:
                    if (!clientConnected_) break;
                    stats.bytesReceived += item.bytes.size();
                    if (OnClientData) OnClientData(item.bytes, item.channel);
                    break;
                case Kind::Disconnect:
                    // The state is reset before the callback, so the callback may call
                    // ClientConnect and nothing here overwrites the new link.
                    link.client = nullptr;
                    link.open = false;
                    clientLink_ = 0;
                    clientConnected_ = false;
                    if (OnClientDisconnected) OnClientDisconnected();
                    break;
                case Kind::Connect: break;
            }
        }
    }
    // Buffers are recycled only after the last callback, because the callbacks were given views of
    // these bytes.
    auto& spare = network_->spareBuffers_;
    for (auto& item : due)
        if (spare.size() < kSpareBuffers && item.bytes.capacity() > 0) spare.push_back(std::move(item.bytes));
    // Returns the vector for its capacity; the next Poll clears the spent items.
    due_ = std::move(due);
}

}  // namespace Korvane::Netcode
