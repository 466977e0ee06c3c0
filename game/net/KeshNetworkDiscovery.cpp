/*
 * Answers room searches on the hosting side and keeps the table of found rooms on the searching
 * side. Start picks the server id and the transport that ProcessRequest needs for its answer. The
 * response travels through Serialize and Deserialize, and ProcessResponse files it in
 * FoundedServers under its server id. CleanUpTimeoutServer later drops the rooms that have stopped
 * answering.
 */
#include "game/net/KeshNetworkDiscovery.h"

#include "backend/api/Validation.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Time.h"
#include "game/net/KeshNetworkManager.h"

namespace Korvane {

using Engine::Log;

namespace {
struct DiscoveryState {
    KeshNetworkDiscovery* singleton = nullptr;
};
}  // namespace

void DiscoveryResponse::Serialize(Netcode::NetworkWriter& w) const {
    // This leading flag says that a response follows; Deserialize gives up at once when it reads
    // false. The fields after it must keep the same order in both methods.
    w.WriteBool(true);
    w.WriteString(RoomName);
    w.WriteString(ModeName);
    w.WriteString(uri.ToString());
    w.WriteInt64(serverId);
}

bool DiscoveryResponse::Deserialize(Netcode::NetworkReader& r) {
    if (!r.ReadBool()) return false;
    RoomName = r.ReadString();
    ModeName = r.ReadString();
    auto text = r.ReadString();
    serverId = r.ReadInt64();
    // One check after the last read covers all the fields, and it comes before the URI text is
    // parsed.
    if (!r.ok()) return false;
    auto parsed = Netcode::Uri::Parse(text);
    if (!parsed) {
        r.Fail("bad URI in discovery response");
        return false;
    }
    uri = *parsed;
    return true;
}

KeshNetworkDiscovery* KeshNetworkDiscovery::Singleton() {
    auto* peer = Engine::Peer::CurrentOrNull();
    return peer ? peer->Statics<DiscoveryState>().singleton : nullptr;
}

void KeshNetworkDiscovery::Start() {
    ServerId = RandomLong();
    // A transport that is already set wins, then the one of the assigned manager, then the one of
    // the global manager.
    if (transport == nullptr && networkManager != nullptr) transport = networkManager->transport.get();
    if (transport == nullptr)
        if (auto* manager = Netcode::NetworkManager::singleton()) transport = manager->transport.get();
    sceneObject().peer().Statics<DiscoveryState>().singleton = this;
}

void KeshNetworkDiscovery::OnDestroy() {
    NetworkDiscoveryBase::OnDestroy();
    auto& state = sceneObject().peer().Statics<DiscoveryState>();
    // Another instance may have registered itself since, and its entry must survive the end of
    // this one.
    if (state.singleton == this) state.singleton = nullptr;
}

std::optional<DiscoveryResponse> KeshNetworkDiscovery::ProcessRequest(const DiscoveryRequest&,
                                                                      const Netcode::DiscoveryEndpoint&) {
    std::optional<Netcode::Uri> uri = transport ? transport->ServerUri() : std::nullopt;
    if (!uri) {
        Log::Error("Transport " + (transport ? transport->Name() : std::string("(none)")) +
                   " does not support network discovery");
        return std::nullopt;
    }
    DiscoveryResponse response;
    response.RoomName = networkManager ? networkManager->RoomName : std::string();
    response.ModeName = networkManager ? networkManager->GameModeName : std::string();
    response.serverId = ServerId;
    response.uri = *uri;
    return response;
}

void KeshNetworkDiscovery::ProcessResponse(DiscoveryResponse& response, const Netcode::DiscoveryEndpoint& endpoint) {
    // A room already in the table skips the limits below, so it can still refresh its entry when
    // the table is full.
    const bool known = FoundedServers.contains(response.serverId);
    if (!known) {
        size_t fromThere = 0;
        for (auto& [id, room] : FoundedServers) fromThere += room.EndPoint.address == endpoint.address ? 1 : 0;
        // The second limit stops one address from filling the table with many server ids, while
        // other addresses can still add rooms.
        if (FoundedServers.size() >= MaxRooms || fromThere >= MaxRoomsPerAddress) return;
    }
    response.RoomName = Backend::Api::TruncateUtf8(response.RoomName, MaxRoomTextBytes);
    response.ModeName = Backend::Api::TruncateUtf8(response.ModeName, MaxRoomTextBytes);
    if (!known) Log::Info("KeshNetworkDiscovery: room found: " + Netcode::Printable(response.RoomName));
    response.EndPoint = endpoint;
    // Each answer restarts the room's timeout.
    response.recievedTime = Engine::Time::time();
    // The address a server writes into its URI is not trusted; the datagram's sender is used instead.
    response.uri.host = endpoint.address;
    FoundedServers[response.serverId] = response;
}

void KeshNetworkDiscovery::CleanUpTimeoutServer() {
    float now = Engine::Time::time();
    // The ids are collected first, because erasing inside the range loop would invalidate its
    // iterator. A room received at second 10 has an age of 4 at second 14, and one whose age
    // exactly equals the timeout stays.
    std::vector<int64_t> expired;
    for (auto& [id, response] : FoundedServers)
        if (now - response.recievedTime > DiscoveredServerInfoTimeout) expired.push_back(id);
    for (int64_t id : expired) FoundedServers.erase(id);
}

}  // namespace Korvane
