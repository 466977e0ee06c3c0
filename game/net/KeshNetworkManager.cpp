/*
 * Turns the network layer's callbacks into what the player sees: events for the room screens, LAN
 * advertising, loading screens and the way back to the menu. The singleton pointer, the events and
 * the bot switch share one record kept per peer. Awake claims the singleton slot and OnDestroy
 * gives it back. Scene changes are split by mode, so a host opens the loading screen from the
 * server callback and a pure client from the client callback. When the client stops, a popup tells
 * why before a menu page or the menu scene comes up.
 */
#include "game/net/KeshNetworkManager.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "game/net/InfoPopupChannel.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/LoadingScreenManager.h"
#include "game/net/MenuMainPage.h"
#include "game/net/ModeMapManager.h"
#include "game/player/PlayerPlacement.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using Engine::Log;

namespace {
// Held through Peer::Statics, so it outlives a single manager object. serverEnableBotLogic starts
// true and is overwritten when the lobby pushes deathmatch settings.
struct KeshNetworkManagerState {
    KeshNetworkManager* singleton = nullptr;
    Engine::Event<> onClientConnect, onClientDisconnect, onStartHost;
    bool serverEnableBotLogic = true;
};
// Goes through Peer::Current(), so the event accessors below need a current peer; Singleton()
// instead answers null when there is none.
KeshNetworkManagerState& State() { return Engine::Peer::Current().Statics<KeshNetworkManagerState>(); }

// Every subscriber runs; failures are logged, never thrown into the network layer.
void Raise(Engine::Event<>& event, const char* name) {
    try {
        // An exception that leaves SafeInvoke ends in the catch below, so the caller's next step
        // still runs: OnStartHost goes on to advertise the room after a subscriber has failed.
        Engine::DelegateSafeInvoke::SafeInvoke(event);
    } catch (const std::exception& e) {
        Log::Error(std::string("KeshNetworkManager.") + name + ": " + e.what());
    }
}
}  // namespace

KeshNetworkManager* KeshNetworkManager::Singleton() {
    auto* peer = Engine::Peer::CurrentOrNull();
    return peer ? peer->Statics<KeshNetworkManagerState>().singleton : nullptr;
}
Engine::Event<>& KeshNetworkManager::OnClientConnectEvent() { return State().onClientConnect; }
Engine::Event<>& KeshNetworkManager::OnClientDisconnectEvent() { return State().onClientDisconnect; }
Engine::Event<>& KeshNetworkManager::OnStartHostEvent() { return State().onStartHost; }
bool& KeshNetworkManager::ServerEnableBOTLogic() { return State().serverEnableBotLogic; }

bool KeshNetworkManager::IsAtMenu() const {
    return sceneObject().peer().Scenes().activeSceneName() == MenuSceneName;
}

void KeshNetworkManager::Awake() {
    NetworkManager::Awake();
    // The base Awake can leave this object marked for destruction, and a dying object must not
    // claim the slot.
    if (sceneObject().destroyPending()) return;
    auto& state = sceneObject().peer().Statics<KeshNetworkManagerState>();
    // The first manager wins. A later one destroys its whole scene object and keeps isSingleton_
    // false, so its own OnDestroy leaves the winner's slot alone.
    if (state.singleton != nullptr && state.singleton != this) {
        Engine::Object::Destroy(&sceneObject());
        return;
    }
    state.singleton = this;
    isSingleton_ = true;
}

void KeshNetworkManager::OnDestroy() {
    NetworkManager::OnDestroy();
    if (!isSingleton_) return;
    auto& state = sceneObject().peer().Statics<KeshNetworkManagerState>();
    if (state.singleton == this) state.singleton = nullptr;
}

void KeshNetworkManager::OnStartHost() {
    Log::Info("KeshNetworkmanager.OnStartHost");
    // Subscribers run first, so whatever they prepare is in place before the room is advertised.
    Raise(OnStartHostEvent(), "OnStartHostEvent");
    if (BradcastOnLAN && networkDiscovery) networkDiscovery->AdvertiseServer();
}

void KeshNetworkManager::OnStopHost() {
    // Same test as in OnStartHost: BradcastOnLAN has to keep its value while a host runs for the
    // start and the stop to pair up.
    if (BradcastOnLAN && networkDiscovery) networkDiscovery->StopDiscovery();
    Log::Info("KeshNetworkmanager.OnStopHost()");
}

void KeshNetworkManager::OnStopServer() { Log::Info("KeshNetworkmanager.OnStopServer()"); }

Engine::Vector3 KeshNetworkManager::ClearStartPoint(Engine::Vector3 wanted) const {
    return Tessary::PlayerPlacement::Beside(wanted);
}

void KeshNetworkManager::OnServerError(Netcode::NetworkConnectionToClient&, const std::string&) {
    Log::Info("OnServerError");
}

void KeshNetworkManager::OnClientError(const std::string&) { Log::Info("OnClientError"); }

void KeshNetworkManager::OnClientConnect() {
    // The base handler comes before the event, so subscribers run after the network layer has done
    // its own connect work.
    NetworkManager::OnClientConnect();
    Raise(OnClientConnectEvent(), "OnClientConnectEvent");
}

void KeshNetworkManager::OnClientDisconnect() {
    NetworkManager::OnClientDisconnect();
    Raise(OnClientDisconnectEvent(), "OnClientDisconnectEvent");
}

void KeshNetworkManager::OnStopClient() {
    Log::Info("KeshNetworkmanager.OnStopClient()");
    const std::string& reason = Netcode::NetworkSystem::Of(sceneObject().peer()).client().serverReason();
    // With the reason "room full" the popup reads "The server closed the connection: room full.";
    // an empty reason gives the general sentence.
    InfoPopupChannel::PopupInfo("Disconnected", reason.empty() ? std::string("We have disconnected from the server.")
                                                               : "The server closed the connection: " + reason + ".");
    if (IsAtMenu()) {
        // An assigned page takes precedence over the main page. MenuMainPage switches itself off
        // in Start while a session runs, so it has to be switched on here.
        if (MenuDisconnectedPage) {
            Log::Info("Activating MenuDisconnectedPage");
            MenuDisconnectedPage->SetActive(true);
        } else {
            Log::Info("Trying to activating MenuDisconnected default page");
            if (auto* page = UI::MenuMainPage::SingletonInstance()) page->sceneObject().SetActive(true);
        }
    } else {
        Log::Info("Loading Menu Scene");
        sceneObject().peer().Scenes().LoadScene(MenuSceneName);
    }
}

void KeshNetworkManager::OnServerChangeScene(const std::string& newSceneName) {
    Log::Info("OnServerChangeScene.");
    // A server without a local client returns here and opens no screen.
    if (mode() != Netcode::NetworkMode::Host) return;
    OpenLoadingScreenFor(newSceneName);
}

void KeshNetworkManager::OnClientChangeScene(const std::string& newSceneName, Netcode::SceneOperation, bool) {
    Log::Info("OnClientChangeScene.");
    Log::Info("Preparing for scene change.");
    // A host is turned away because OnServerChangeScene has already handled its screen.
    if (mode() != Netcode::NetworkMode::ClientOnly) return;
    OpenLoadingScreenFor(newSceneName);
}

void KeshNetworkManager::OpenLoadingScreenFor(const std::string& sceneName) {
    auto* catalogue = ModeMapManager::Singleton();
    // The screen is optional: with no catalogue, no map for this scene or no screen object, the
    // method just returns and the scene change isn't held up.
    if (catalogue == nullptr) return;
    const MapInfo* map = catalogue->GetMapInfo(sceneName);
    auto* screen = UI::LoadingScreenManager::singleton();
    if (map == nullptr || screen == nullptr) return;
    Log::Info("Activing Loading Screen");
    // The empty subtitle clears any text the screen had before.
    screen->Open(map->MapName, "", UI::LoadingScreenManager::PictureNamed(map->MapImage));
}

}  // namespace Korvane
