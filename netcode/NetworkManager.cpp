/*
 * Runs the start and stop sequences of a peer's server and client and gives the default answers to
 * their events. A start call passes the manager to the server or client as event receiver, and
 * control then comes back through the callbacks: authenticate, ready, add player, disconnect. The
 * running state sits in the peer's NetworkSystem, which also holds the live manager and the start
 * positions that NetworkStartPosition components add and remove. Stop calls run the game's
 * callbacks before the shutdown, so those still find that side running.
 */
#include "netcode/NetworkManager.h"

#include <cmath>

#include <random>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkAuthenticator.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkStartPosition.h"

namespace Korvane::Netcode {

using Engine::Log;

NetworkSystem& NetworkManager::system() const { return NetworkSystem::Of(sceneObject().peer()); }

// Being static, it has no scene object to ask for a peer and uses the current one instead; null
// when there is no current peer or no manager has registered in Awake.
NetworkManager* NetworkManager::singleton() {
    auto* peer = Engine::Peer::CurrentOrNull();
    return peer ? NetworkSystem::Of(*peer).manager : nullptr;
}

NetworkMode NetworkManager::mode() const { return system().mode(); }

void NetworkManager::Awake() {
    auto& sys = system();
    if (sys.manager != nullptr && sys.manager != this) {
        Log::Warning("Multiple NetworkManagers detected in the scene. Only one NetworkManager can exist at a time. "
                     "The duplicate NetworkManager will be destroyed.");
        Engine::Object::Destroy(&sceneObject());
        return;
    }
    sys.manager = this;
    isSingleton_ = true;
    // ServerChangeScene loads scenes while the network runs, so the manager has to outlive the
    // scene it came from.
    Engine::DontDestroyOnLoad(&sceneObject());
}

void NetworkManager::OnDestroy() {
    // A duplicate turned away in Awake never set isSingleton_, so its destruction leaves the
    // running network alone. For the registered manager, StopHost covers both sides running and
    // the other two calls cover just one.
    if (!isSingleton_) return;
    StopHost();
    StopClient();
    StopServer();
    auto& sys = system();
    if (sys.manager == this) sys.manager = nullptr;
    isSingleton_ = false;
}

bool NetworkManager::SetUpServer(bool listen) {
    auto& sys = system();
    if (sys.server().active()) {
        Log::Warning("Server already started.");
        return false;
    }
    if (listen && !transport) {
        Log::Error("No transport on the NetworkManager.");
        return false;
    }
    sys.sendRate = sendRate;
    std::string error;
    if (!sys.server().Listen(listen ? transport.get() : nullptr, port, maxConnections, this, error)) {
        Log::Error("Server failed to start: " + error);
        return false;
    }
    // Reached only once listening has succeeded, so a failed start fires no start callbacks. Scene
    // objects spawn last, after the game has had OnStartServer to prepare.
    if (authenticator) authenticator->OnStartServer();
    OnStartServer();
    sys.server().SpawnSceneObjects();
    return true;
}

bool NetworkManager::StartServer() {
    if (system().client().active()) {
        Log::Warning("StartServer: a client is running; use StartHost for both.");
        return false;
    }
    return SetUpServer(true);
}

bool NetworkManager::StartHost() {
    auto& sys = system();
    if (sys.client().active()) {
        Log::Warning("StartHost: a client is already running.");
        return false;
    }
    if (!SetUpServer(true)) return false;
    OnStartHost();
    if (authenticator) authenticator->OnStartClient();
    OnStartClient();
    // The server must be up before this point: the host's client joins it through a local
    // connection instead of the transport. The client callbacks have already run, as they do
    // before a remote connect.
    sys.server().AddLocalConnection();
    sys.client().ConnectLocal(this);
    return true;
}

bool NetworkManager::StartClient() {
    auto& sys = system();
    if (sys.client().active() || sys.server().active()) {
        Log::Warning("StartClient: the network is already active.");
        return false;
    }
    if (!transport) {
        Log::Error("No transport on the NetworkManager.");
        return false;
    }
    sys.sendRate = sendRate;
    if (authenticator) authenticator->OnStartClient();
    OnStartClient();
    std::string error;
    // OnStartClient has already run here. If the failed attempt leaves the client active, the
    // default OnClientDisconnect goes through StopClient, which gives the matching OnStopClient.
    if (!sys.client().Connect(transport.get(), networkAddress, port, this, error)) {
        Log::Warning("Client failed to connect to " + networkAddress + ": " + error);
        // A failed attempt is reported like a lost connection.
        if (sys.client().active()) OnClientDisconnect();
        return false;
    }
    return true;
}

bool NetworkManager::StartClient(const Uri& uri) {
    networkAddress = uri.host;
    // Port 0 in the uri keeps the configured port, for example 7777. Both values overwrite the
    // settings, so a later StartClient() uses them too.
    if (uri.port != 0) port = uri.port;
    return StartClient();
}

void NetworkManager::StopHost() {
    if (mode() != NetworkMode::Host) return;
    OnStopHost();
    // The client goes first because StopClient removes the local connection from the server, which
    // has to be still running for that.
    StopClient();
    StopServer();
}

void NetworkManager::StopServer() {
    auto& sys = system();
    if (!sys.server().active()) return;
    if (authenticator) authenticator->OnStopServer();
    OnStopServer();
    sys.server().Shutdown();
    networkSceneName_.clear();
    serverLoadingScene_ = false;
}

void NetworkManager::StopClient() {
    auto& sys = system();
    // The flag stops re-entry: a callback below may lead to OnClientDisconnect, whose default
    // calls StopClient again.
    if (!sys.client().active() || stoppingClient_) return;
    stoppingClient_ = true;
    if (sys.client().isHost()) {
        // The host's own connection leaves the server with its player.
        sys.server().RemoveLocalConnection();
    }
    if (authenticator) authenticator->OnStopClient();
    OnStopClient();
    sys.client().Shutdown();
    stoppingClient_ = false;
}

void NetworkManager::ServerChangeScene(const std::string& newSceneName) {
    auto& sys = system();
    if (!ServerActiveOrWarn("NetworkManager.ServerChangeScene")) return;
    if (newSceneName.empty() || !sys.peer().Scenes().HasScene(newSceneName)) {
        Log::Error("ServerChangeScene: no scene named \"" + newSceneName + "\"");
        return;
    }
    sys.server().SetAllClientsNotReady();
    networkSceneName_ = newSceneName;
    OnServerChangeScene(newSceneName);
    // Set before the load begins, so that OnServerSceneLoaded recognises the load even if it is
    // reported during LoadScene.
    serverLoadingScene_ = true;
    sys.peer().Scenes().LoadScene(newSceneName);
    // Sent to authenticated connections rather than ready ones, since every client was made not
    // ready above.
    sys.server().SendToAuthenticated(SceneMessage{newSceneName});
}

void NetworkManager::OnServerAuthenticate(NetworkConnectionToClient& conn) {
    if (authenticator) authenticator->OnServerAuthenticate(conn);
    else system().server().Accept(conn);
}

void NetworkManager::OnClientAuthenticate() {
    if (authenticator) authenticator->OnClientAuthenticate();
    else system().client().Accept();
}

void NetworkManager::OnServerSceneLoaded() {
    if (!serverLoadingScene_) return;
    // Loads that ServerChangeScene did not start are ignored. The flag is cleared before the
    // callback, so a callback that changes scene again can set it anew without losing it.
    serverLoadingScene_ = false;
    OnServerSceneChanged(networkSceneName_);
}

Engine::Transform* NetworkManager::GetStartPosition() {
    auto& positions = system().startPositions;
    // Dead references go first, so the size used for picking counts live positions only and the
    // dereferences below meet no destroyed object.
    std::erase_if(positions, [](const Engine::Ref<Engine::SceneObject>& r) { return !r; });
    if (positions.empty()) return nullptr;
    size_t index;
    if (playerSpawnMethod == PlayerSpawnMethod::Random) {
        index = std::uniform_int_distribution<size_t>(0, positions.size() - 1)(random_);
    } else {
        // With three positions the picks run 0, 1, 2, 0; the modulo also keeps the index in range
        // when the list has shrunk.
        index = startPositionIndex_++ % positions.size();
    }
    // Walks once round the list from the picked index: 2 of three tries 2, 0, 1. ClearStartPoint
    // returning its argument unchanged means the spot is free. When none is, the first pick is
    // returned and OnServerAddPlayer moves the player beside it.
    for (size_t tried = 0; startPlayersApart && tried < positions.size(); ++tried) {
        Engine::Transform& start = positions[(index + tried) % positions.size()]->transform();
        if (ClearStartPoint(start.position()) == start.position()) return &start;
    }
    return &positions[index]->transform();
}

Engine::Vector3 NetworkManager::ClearStartPoint(Engine::Vector3 wanted) const {
    auto& server = system().server();
    auto free = [&](Engine::Vector3 at) {
        // Connections without a player are skipped. The comparison is strict, so a player exactly
        // at the clearance does not block the point.
        for (auto& [id, conn] : server.connections())
            if (auto* player = conn->identity.get())
                if (Engine::Vector3::Distance(player->transform().position(), at) < StartPositionClearance) return false;
        return true;
    };
    if (free(wanted)) return wanted;
    // Tries eight points 45 degrees apart (0.785398 radians) on rings of radius 1.5, 3 and 4.5,
    // nearest ring first and at the same height. Ring 1, step 2 lies about 1.5 along z from the
    // wanted point. If all 24 are taken, the wanted point is returned despite the crowding.
    for (int ring = 1; ring <= 3; ++ring)
        for (int step = 0; step < 8; ++step) {
            const float angle = static_cast<float>(step) * 0.785398f;
            const float radius = StartPositionClearance * static_cast<float>(ring);
            const Engine::Vector3 at = wanted + Engine::Vector3{std::cos(angle) * radius, 0, std::sin(angle) * radius};
            if (free(at)) return at;
        }
    return wanted;
}

void NetworkManager::OnServerReady(NetworkConnectionToClient& conn) { system().server().SetClientReady(conn); }

void NetworkManager::OnServerAddPlayer(NetworkConnectionToClient& conn) {
    if (playerTemplate.empty()) {
        Log::Error("The player template is empty on the NetworkManager.");
        return;
    }
    // A repeated request must not give one connection a second player.
    if (conn.identity) {
        Log::Info("There is already a player for this connection.");
        return;
    }
    Engine::Transform* start = GetStartPosition();
    Engine::Vector3 position = start ? start->position() : Engine::Vector3{};
    if (startPlayersApart) position = ClearStartPoint(position);
    Engine::Quaternion rotation = start ? start->rotation() : Engine::Quaternion::identity();
    auto* identity = InstantiateNetworked(playerTemplate, position, rotation);
    // InstantiateNetworked has already logged the reason.
    if (identity == nullptr) return;
    system().server().AddPlayerForConnection(conn, &identity->sceneObject());
}

void NetworkManager::OnServerDisconnect(NetworkConnectionToClient& conn) {
    system().server().DestroyPlayerForConnection(conn);
}

void NetworkManager::OnClientConnect() {
    auto& client = system().client();
    client.Ready();
    if (autoCreatePlayer) client.AddPlayer();
}

void NetworkManager::OnClientDisconnect() { StopClient(); }

void NetworkManager::OnClientSceneChanged() {
    auto& client = system().client();
    if (!client.ready()) client.Ready();
    // The player can survive or already exist by now, so a new one is requested only when there is
    // none.
    if (autoCreatePlayer && client.localPlayer() == nullptr) client.AddPlayer();
}

// ---- the small components that talk to the manager ----------------------------------------------

void NetworkAuthenticator::ServerAccept(NetworkConnectionToClient& conn) {
    NetworkSystem::Of(sceneObject().peer()).server().Accept(conn);
}
void NetworkAuthenticator::ServerReject(NetworkConnectionToClient& conn) {
    NetworkSystem::Of(sceneObject().peer()).server().Reject(conn);
}
void NetworkAuthenticator::ClientAccept() { NetworkSystem::Of(sceneObject().peer()).client().Accept(); }
void NetworkAuthenticator::ClientReject() { NetworkSystem::Of(sceneObject().peer()).client().Reject(); }

void NetworkStartPosition::Awake() {
    NetworkSystem::Of(sceneObject().peer()).startPositions.push_back(&sceneObject());
}

void NetworkStartPosition::OnDestroy() {
    auto& positions = NetworkSystem::Of(sceneObject().peer()).startPositions;
    // Removes this object's entry and, in the same pass, any reference that has died.
    std::erase_if(positions, [this](const Engine::Ref<Engine::SceneObject>& r) { return !r || r.get() == &sceneObject(); });
}

}  // namespace Korvane::Netcode
