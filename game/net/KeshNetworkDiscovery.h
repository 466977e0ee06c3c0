#pragma once
// Rooms on the LAN: a host that advertises answers each request with its room; a searching client keeps
// the answers by server id and drops those not refreshed for DiscoveredServerInfoTimeout seconds. The
// table is bounded: a few rooms per sending address and MaxRooms in all; new rooms beyond that are
// ignored until old ones time out.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "netcode/NetworkDiscovery.h"
#include "netcode/Transport.h"
#include "netcode/Uri.h"

namespace Korvane {

class KeshNetworkManager;

// bool true (false stands for an absent request)
struct DiscoveryRequest {
    void Serialize(Netcode::NetworkWriter& w) const { w.WriteBool(true); }
    bool Deserialize(Netcode::NetworkReader& r) { return r.ReadBool(); }
};

// bool true | string RoomName | string ModeName | string uri | int64 serverId
// (a false bool stands for an absent response and nothing follows)
struct DiscoveryResponse {
    Netcode::DiscoveryEndpoint EndPoint;  // not sent: where it came from
    float recievedTime = 0;               // not sent: game time of receipt, seconds
    std::string RoomName;
    std::string ModeName;
    Netcode::Uri uri;
    int64_t serverId = 0;

    void Serialize(Netcode::NetworkWriter& w) const;
    bool Deserialize(Netcode::NetworkReader& r);
};

class KeshNetworkDiscovery : public Netcode::NetworkDiscoveryBase<DiscoveryRequest, DiscoveryResponse> {
public:
    static KeshNetworkDiscovery* Singleton();

    KeshNetworkManager* networkManager = nullptr;
    int64_t ServerId = 0;
    std::map<int64_t, DiscoveryResponse> FoundedServers;
    Netcode::Transport* transport = nullptr;
    float DiscoveredServerInfoTimeout = 20;  // seconds
    size_t MaxRooms = 64;
    size_t MaxRoomsPerAddress = 8;
    static constexpr size_t MaxRoomTextBytes = 64;  // room and mode names are cut to this

    void Start() override;
    void OnDestroy() override;
    void CleanUpTimeoutServer();

protected:
    DiscoveryRequest GetRequest() override { return DiscoveryRequest{}; }
    std::optional<DiscoveryResponse> ProcessRequest(const DiscoveryRequest& request,
                                                    const Netcode::DiscoveryEndpoint& endpoint) override;
    void ProcessResponse(DiscoveryResponse& response, const Netcode::DiscoveryEndpoint& endpoint) override;
};

}  // namespace Korvane
