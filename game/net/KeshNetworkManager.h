#pragma once
// The game's one network manager: a process-wide singleton with three static events for the room
// screens, LAN advertising while a host runs, a loading screen before networked scene changes, and the
// way back to the menu when the client stops.
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkManager.h"

namespace Korvane {

class KeshNetworkDiscovery;

class KeshNetworkManager : public Netcode::NetworkManager {
public:
    static KeshNetworkManager* Singleton();
    // Raised after the local client has connected (and been authenticated).
    static Engine::Event<>& OnClientConnectEvent();
    // Raised after the local client has disconnected, a failed connection attempt included.
    static Engine::Event<>& OnClientDisconnectEvent();
    static Engine::Event<>& OnStartHostEvent();
    // Whether server-side bots run in the coming match.
    static bool& ServerEnableBOTLogic();

    static constexpr const char* MenuSceneName = "Menu";

    KeshNetworkDiscovery* networkDiscovery = nullptr;
    Engine::Ref<Engine::SceneObject> MenuDisconnectedPage;
    std::string RoomName;
    bool BradcastOnLAN = false;
    std::string GameModeName;

    bool IsAtMenu() const;

    void Awake() override;
    void OnDestroy() override;

    void OnStartHost() override;
    void OnStopHost() override;
    void OnStopServer() override;
    void OnServerError(Netcode::NetworkConnectionToClient& conn, const std::string& error) override;
    void OnClientError(const std::string& error) override;
    void OnClientConnect() override;
    void OnClientDisconnect() override;
    void OnClientNotReady() override {}
    void OnStopClient() override;
    void OnServerChangeScene(const std::string& newSceneName) override;
    void OnClientChangeScene(const std::string& newSceneName, Netcode::SceneOperation operation,
                             bool customHandling) override;
    // Beside every player body, bots' too, and clear of the level's walls.
    Engine::Vector3 ClearStartPoint(Engine::Vector3 wanted) const override;

private:
    void OpenLoadingScreenFor(const std::string& sceneName);
    bool isSingleton_ = false;
};

}  // namespace Korvane
