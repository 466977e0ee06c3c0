#pragma once
// LAN discovery as a component: a host that advertises answers each request datagram with a response;
// a searching client broadcasts requests every interval and hands each response to ProcessResponse.
// Request and Response are message types with Serialize(NetworkWriter&) and Deserialize(NetworkReader&);
// a datagram whose message does not read completely is ignored.
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/DiscoverySocket.h"
#include "netcode/NetworkWriter.h"

namespace Korvane::Netcode {

class NetworkDiscoveryCore : public Engine::Component {
public:
    DiscoverySettings settings;

    // A random 64-bit id (a server's identity in responses).
    static int64_t RandomLong();

    void AdvertiseServer();
    void StartDiscovery();
    void StopDiscovery();
    bool isAdvertising() const { return serverSocket_ && serverSocket_->IsOpen(); }
    bool isDiscovering() const { return clientSocket_ && clientSocket_->IsOpen(); }

    void Update() override;
    void OnDestroy() override { StopDiscovery(); }

protected:
    // Server side: a request datagram arrived; answer with SendResponse when appropriate.
    virtual void OnRequestDatagram(NetworkReader& reader, const DiscoveryEndpoint& from) = 0;
    // Client side: a response datagram arrived.
    virtual void OnResponseDatagram(NetworkReader& reader, const DiscoveryEndpoint& from) = 0;
    // Client side: the request to broadcast.
    virtual void WriteRequest(NetworkWriter& writer) = 0;
    void SendResponse(std::span<const uint8_t> message, const DiscoveryEndpoint& to);

private:
    void BroadcastRequest();
    std::unique_ptr<DiscoverySocket> serverSocket_;
    std::unique_ptr<DiscoverySocket> clientSocket_;
    double nextBroadcast_ = 0;
};

template <class Request, class Response>
class NetworkDiscoveryBase : public NetworkDiscoveryCore {
protected:
    virtual Request GetRequest() { return Request{}; }
    // Server side: the response to a request; nullopt leaves it unanswered.
    virtual std::optional<Response> ProcessRequest(const Request& request, const DiscoveryEndpoint& endpoint) = 0;
    // Server side: answers with ProcessRequest's response.
    virtual void ProcessClientRequest(const Request& request, const DiscoveryEndpoint& endpoint) {
        auto response = ProcessRequest(request, endpoint);
        if (!response) return;
        NetworkWriter w;
        response->Serialize(w);
        SendResponse(w.Data(), endpoint);
    }
    virtual void ProcessResponse(Response& response, const DiscoveryEndpoint& endpoint) = 0;

private:
    void OnRequestDatagram(NetworkReader& r, const DiscoveryEndpoint& from) final {
        Request request;
        if (!request.Deserialize(r) || !r.ok() || !r.AtEnd()) return;
        ProcessClientRequest(request, from);
    }
    void OnResponseDatagram(NetworkReader& r, const DiscoveryEndpoint& from) final {
        Response response;
        if (!response.Deserialize(r) || !r.ok() || !r.AtEnd()) return;
        ProcessResponse(response, from);
    }
    void WriteRequest(NetworkWriter& w) final { GetRequest().Serialize(w); }
};

}  // namespace Korvane::Netcode
