#pragma once
// The network manager: starts and stops host, server and client, owns the transport and the
// authenticator, creates player objects and drives networked scene changes. Games derive from it and
// override the callbacks below; each default is described beside it.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/RandomSeed.h"
#include "engine/core/Transform.h"
#include "netcode/NetworkEvents.h"
#include "netcode/NetworkSystem.h"
#include "netcode/Transport.h"
#include "netcode/Uri.h"

namespace Korvane::Netcode {

class NetworkAuthenticator;
class NetworkConnectionToClient;

enum class PlayerSpawnMethod { Random, RoundRobin };

// The manager hears the server's and the client's events through the two interfaces it hands them when
// it starts them; the callbacks below are those events.
class NetworkManager : public Engine::Component, private ServerEvents, private ClientEvents {
public:
    // Settings (scene values).
    std::string networkAddress = "localhost";  // where StartClient() connects
    uint16_t port = 7777;                      // listen / connect port, 0 = any free port when listening
    size_t maxConnections = 16;                // remote clients, >= 1
    std::string playerTemplate;                // template of player objects; empty = no automatic player
    bool autoCreatePlayer = true;
    float sendRate = 30;                       // synchronised state sends per second, > 0
    PlayerSpawnMethod playerSpawnMethod = PlayerSpawnMethod::Random;
    // New players start apart: start positions a player stands on are passed over while a free one
    // remains, and beside a taken one when none does (bodies created inside each other fly apart).
    bool startPlayersApart = false;
    std::unique_ptr<Transport> transport;
    NetworkAuthenticator* authenticator = nullptr;

    // The peer's live manager, or null.
    static NetworkManager* singleton();

    NetworkMode mode() const;
    bool isNetworkActive() const { return mode() != NetworkMode::Offline; }
    // The scene the server last changed to ("" before any change).
    const std::string& networkSceneName() const { return networkSceneName_; }

    bool StartServer();
    bool StartHost();
    bool StartClient();                 // to networkAddress:port
    bool StartClient(const Uri& uri);   // to uri's host and port
    void StopHost();
    void StopServer();
    void StopClient();
    // Server: loads `newSceneName` here and on every client.
    void ServerChangeScene(const std::string& newSceneName);

    // Start positions: registered by NetworkStartPosition; picked by playerSpawnMethod (and
    // startPlayersApart). Null when none.
    static constexpr float StartPositionClearance = 1.5f;  // units between new players, startPlayersApart
    // `wanted`, or when a player stands within StartPositionClearance of it, the nearest point beside it
    // (rings of that radius) where nobody does. Games whose bodies are not all connections' players, or
    // whose levels have walls, say where a body may go instead.
    virtual Engine::Vector3 ClearStartPoint(Engine::Vector3 wanted) const;
    Engine::Transform* GetStartPosition();

    // Callbacks.
    virtual void OnStartHost() {}
    virtual void OnStopHost() {}
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    void OnServerConnect(NetworkConnectionToClient& /*conn*/) override {}
    // Default: mark the connection ready.
    void OnServerReady(NetworkConnectionToClient& conn) override;
    // Default: instantiate the player template at a start position (the template's own when there is none)
    // and make it the connection's player.
    void OnServerAddPlayer(NetworkConnectionToClient& conn) override;
    // Default: destroy the connection's player and owned objects.
    void OnServerDisconnect(NetworkConnectionToClient& conn) override;
    void OnServerError(NetworkConnectionToClient& /*conn*/, const std::string& /*error*/) override {}
    // Default: mark the client ready and ask for a player object.
    void OnClientConnect() override;
    // Default: stop the client.
    void OnClientDisconnect() override;
    void OnClientNotReady() override {}
    void OnClientError(const std::string& /*error*/) override {}
    virtual void OnServerChangeScene(const std::string& /*newSceneName*/) {}
    virtual void OnServerSceneChanged(const std::string& /*sceneName*/) {}
    void OnClientChangeScene(const std::string& /*newSceneName*/, SceneOperation /*operation*/,
                             bool /*customHandling*/) override {}
    // Default: mark the client ready and ask for a player object when it has none.
    void OnClientSceneChanged() override;
    virtual void ConfigureHeadlessFrameRate() {}

    void Awake() override;
    void OnDestroy() override;

private:
    NetworkSystem& system() const;
    bool SetUpServer(bool listen);
    // The authenticator decides when there is one; otherwise every connection is accepted.
    void OnServerAuthenticate(NetworkConnectionToClient& conn) override;
    void OnClientAuthenticate() override;
    void OnServerSceneLoaded() override;
    bool isSingleton_ = false;
    bool serverLoadingScene_ = false;
    bool stoppingClient_ = false;
    std::string networkSceneName_;
    size_t startPositionIndex_ = 0;
    std::mt19937 random_{Engine::NewRandomSeed()};
};

}  // namespace Korvane::Netcode
