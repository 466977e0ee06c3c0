#pragma once
// The authenticator hook: the layer calls it on the server for every new connection and on the client
// once connected, and holds the connection back until it accepts or rejects.
#include "engine/core/Component.h"

namespace Korvane::Netcode {

class NetworkConnectionToClient;

class NetworkAuthenticator : public Engine::Component {
public:
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    // A new connection needs authenticating (nothing by default: wait for the client's request).
    virtual void OnServerAuthenticate(NetworkConnectionToClient& /*conn*/) {}
    // The client has connected and must authenticate.
    virtual void OnClientAuthenticate() {}

protected:
    void ServerAccept(NetworkConnectionToClient& conn);
    void ServerReject(NetworkConnectionToClient& conn);
    void ClientAccept();
    void ClientReject();
};

}  // namespace Korvane::Netcode
