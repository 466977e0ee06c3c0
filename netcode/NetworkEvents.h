#pragma once
// What a peer's server and client sides report to whoever started them: the network manager in the
// game, a recording object in a test. Handed in when listening or connecting; without one the layer
// falls back to accepting every connection, marking it ready when asked, destroying a leaving
// connection's objects and shutting the client down when its connection is lost.
#include <string>

namespace Korvane::Netcode {

class NetworkConnectionToClient;

enum class SceneOperation { Normal, LoadAdditive, UnloadAdditive };

class ServerEvents {
public:
    virtual ~ServerEvents() = default;
    // A new connection; it stays unauthenticated until NetworkServer::Accept or Reject is called for it.
    virtual void OnServerAuthenticate(NetworkConnectionToClient& conn) = 0;
    // The connection is authenticated.
    virtual void OnServerConnect(NetworkConnectionToClient& conn) = 0;
    // The client asked to be ready; NetworkServer::SetClientReady makes it so.
    virtual void OnServerReady(NetworkConnectionToClient& conn) = 0;
    virtual void OnServerAddPlayer(NetworkConnectionToClient& conn) = 0;
    // The connection is going; its player and owned objects are still spawned.
    virtual void OnServerDisconnect(NetworkConnectionToClient& conn) = 0;
    // The server is about to drop the connection for `error`.
    virtual void OnServerError(NetworkConnectionToClient& conn, const std::string& error) = 0;
    // A scene finished loading here and its networked objects are spawned.
    virtual void OnServerSceneLoaded() = 0;
};

class ClientEvents {
public:
    virtual ~ClientEvents() = default;
    // Connected; the client stays unauthenticated until NetworkClient::Accept or Reject is called.
    virtual void OnClientAuthenticate() = 0;
    // The connection is authenticated.
    virtual void OnClientConnect() = 0;
    // The connection is gone; the client stays active until NetworkClient::Shutdown.
    virtual void OnClientDisconnect() = 0;
    virtual void OnClientNotReady() = 0;
    // The client is about to leave the server for `error`.
    virtual void OnClientError(const std::string& error) = 0;
    // The server changed scene; the client starts loading it right after (on the host it is loading already).
    virtual void OnClientChangeScene(const std::string& newSceneName, SceneOperation operation, bool customHandling) = 0;
    // The scene the server asked for is loaded here.
    virtual void OnClientSceneChanged() = 0;
};

}  // namespace Korvane::Netcode
