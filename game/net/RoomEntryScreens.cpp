/*
 * Turns presses on the menu's entry pages into a host or client start on the one
 * KeshNetworkManager, and only while that manager is Offline. A page first writes its choices into
 * the manager, such as the room name, the broadcast flag or the address, then lets useTransport
 * choose the transport, and last calls StartHost or StartClient. The outcome comes back through
 * the manager's static events: the host pages listen while enabled, the joining pages only during
 * an attempt. The LAN page also mirrors the discovery's found servers as bars keyed by server id,
 * and pressing a bar ends in the same Join as a typed address.
 */
#include "game/net/RoomEntryScreens.h"

#include <charconv>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/menu/CenterPopupManager.h"
#include "game/net/InfoPopupChannel.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"

namespace Korvane {

using Engine::Log;
using UI::Popup::CenterPopupManager;

namespace {

// Accepts a plain decimal number from 1 to 65535 and nothing around it: from_chars skips no
// spaces, and the check that it stopped at the end of the text refuses "7777x". On failure `port`
// is left as it was.
bool ParsePort(std::string_view text, uint16_t& port) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool IsIPv4(std::string_view text) {
    int parts = 0;
    while (true) {
        size_t dot = text.find('.');
        // When no dot is left, `dot` is npos and substr takes the whole rest as the last part.
        std::string_view part = text.substr(0, dot);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() || value > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

void ClosePopup() {
    if (auto* popup = CenterPopupManager::Singleton()) popup->CloseWindow();
}

void PopupLoading(const std::string& title, const std::string& text) {
    if (auto* popup = CenterPopupManager::Singleton()) popup->PopupLoading(title, text);
}

void SetShown(Engine::Ref<Engine::SceneObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

std::optional<RoomAddress> RoomAddress::Parse(const std::string& text) {
    RoomAddress address;
    std::string_view host = text;
    if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        uint16_t port = 0;
        if (!ParsePort(host.substr(colon + 1), port)) return std::nullopt;
        address.port = port;
        host = host.substr(0, colon);
    }
    if (host.empty()) host = "localhost";
    // Other host names are refused, not looked up, and the comparison is case-sensitive.
    if (host != "localhost" && !IsIPv4(host)) return std::nullopt;
    address.host = std::string(host);
    return address;
}

// ---- Create room, single player ----

void CreateRoomPanel::OnEnable() { KeshNetworkManager::OnStartHostEvent().Add(this, &CreateRoomPanel::OnStartLobby); }
// Paired with OnEnable, so a host started while this page is disabled neither hides it nor makes
// it the return page.
void CreateRoomPanel::OnDisable() { KeshNetworkManager::OnStartHostEvent().Remove(this, &CreateRoomPanel::OnStartLobby); }

// Copies the form into the manager and starts the host. Hiding the page is left to OnStartLobby,
// which the manager's start-host event calls. An unset input gives an empty name, and an unset
// switch means no broadcast.
void CreateRoomPanel::OnCreateRoomClicked() {
    const std::string name = roomNameInput ? roomNameInput->text() : std::string();
    const bool broadcast = switchManager && switchManager->isOn();
    Log::Info("CreateRoomPanel.OnCreateRoomClicked(), RoomName: " + name + ", isBroadcast: " + (broadcast ? "True" : "False"));
    auto* manager = KeshNetworkManager::Singleton();
    // A press while a session is running ends here, before that session's name and broadcast flag
    // could be overwritten.
    if (manager == nullptr || manager->mode() != Netcode::NetworkMode::Offline) return;
    manager->RoomName = name;
    manager->BradcastOnLAN = broadcast;
    if (useTransport) useTransport(*manager);
    manager->StartHost();
}

// Answers any host start raised while the page is enabled, not just one from its own button, since
// the event is shared by all listeners.
void CreateRoomPanel::OnStartLobby() {
    if (auto* manager = KeshNetworkManager::Singleton()) manager->MenuDisconnectedPage = &sceneObject();
    sceneObject().SetActive(false);
}

void SinglePlayerManager::OnEnable() { KeshNetworkManager::OnStartHostEvent().Add(this, &SinglePlayerManager::OnStartLobby); }
void SinglePlayerManager::OnDisable() {
    KeshNetworkManager::OnStartHostEvent().Remove(this, &SinglePlayerManager::OnStartLobby);
}

// Playing alone takes the same StartHost path as a room. The broadcast flag is cleared explicitly
// because an earlier created room may have left it set on the manager.
void SinglePlayerManager::OnSinglePlayerClicked() {
    Log::Info("Launching Single Player");
    auto* manager = KeshNetworkManager::Singleton();
    if (manager == nullptr || manager->mode() != Netcode::NetworkMode::Offline) return;
    manager->BradcastOnLAN = false;
    if (useTransport) useTransport(*manager);
    manager->StartHost();
}

// Works on MenuPanel where CreateRoomPanel works on its own object, so the page to hide can be a
// different object from the one carrying this component.
void SinglePlayerManager::OnStartLobby() {
    auto* manager = KeshNetworkManager::Singleton();
    if (manager) manager->MenuDisconnectedPage = MenuPanel;
    SetShown(MenuPanel, false);
}

// ---- Joining ----

void RoomJoiner::OnDisable() { Unsubscribe(); }

// Ends an attempt by dropping both handlers and the waiting flag. Join and OnDisable also call it
// when no attempt is pending, so it has to remain harmless to repeat.
void RoomJoiner::Unsubscribe() {
    waiting_ = false;
    KeshNetworkManager::OnClientConnectEvent().Remove(this, &RoomJoiner::OnConnected);
    KeshNetworkManager::OnClientDisconnectEvent().Remove(this, &RoomJoiner::OnConnectedFailed);
}

// Subscribes and fills in the manager before StartClient, so that an outcome reported during that
// very call already finds its handlers and its return page.
bool RoomJoiner::Join(const std::string& host, std::optional<uint16_t> port, const std::string& popupTitle,
                      const std::string& popupText) {
    auto* manager = KeshNetworkManager::Singleton();
    if (manager == nullptr || manager->mode() != Netcode::NetworkMode::Offline) return false;
    // Clears what an earlier attempt may have left, as a handler added twice could report one
    // outcome twice.
    Unsubscribe();
    KeshNetworkManager::OnClientConnectEvent().Add(this, &RoomJoiner::OnConnected);
    KeshNetworkManager::OnClientDisconnectEvent().Add(this, &RoomJoiner::OnConnectedFailed);
    waiting_ = true;
    manager->networkAddress = host;
    if (port) manager->port = *port;
    manager->MenuDisconnectedPage = &sceneObject();
    if (useTransport) useTransport(*manager);
    SetShown(InputBlocker, true);
    PopupLoading(popupTitle, popupText);
    // A client that could not even start reports no disconnect: report the failure here.
    if (manager->StartClient()) return true;
    // If a disconnect was reported during StartClient, OnConnectedFailed has already run and
    // cleared waiting_, and the check keeps the failure from being shown a second time.
    if (waiting_) OnConnectedFailed();
    return false;
}

// Closes the loading pop-up itself because success shows no message of its own, whereas a failure
// puts one up through InfoPopupChannel.
void RoomJoiner::OnConnected() {
    Log::Info(std::string(LogName()) + ". OnConnected(), Disabling " + LogName());
    sceneObject().SetActive(false);
    SetShown(InputBlocker, false);
    Unsubscribe();
    ClosePopup();
}

// Leaves the page showing and lifts the input blocker, so the player can try again at once.
void RoomJoiner::OnConnectedFailed() {
    Log::Info(std::string(LogName()) + ". OnConnectedFailed()");
    SetShown(InputBlocker, false);
    Unsubscribe();
    InfoPopupChannel::PopupInfo(ConnectionFailedTitle, ConnectionFailedText);
}

// Text that does not parse takes the same path as a failed connection, without starting a client,
// so the player sees the same pop-up for both. An empty field is valid and joins localhost.
void JoinPrivateRoom::OnJoinPrivateClicked() {
    const std::string text = ipAddress ? ipAddress->text() : std::string();
    Log::Info("JoinPrivateRoom.OnJoinPrivateClickedm joining " + text);
    auto address = RoomAddress::Parse(text);
    if (!address) {
        Log::Info("JoinPrivateRoom: \"" + text + "\" is not an IPv4 address");
        OnConnectedFailed();
        return;
    }
    Join(address->host, address->port, "Joining Private Room", "connecting to " + text);
}

// Besides the shared handling, forgets the address on the manager. This also happens for a
// mistyped address, when Join was not reached.
void JoinPrivateRoom::OnConnectedFailed() {
    RoomJoiner::OnConnectedFailed();
    if (auto* manager = KeshNetworkManager::Singleton()) manager->networkAddress.clear();
}

// ---- LAN room list ----

void ServerInfoBar::SetServerInfo(int64_t serverID, const std::string& roomName, const std::string& modeName,
                                  const std::string& address, SearchLANRoom* manager) {
    // Runs again for an existing bar at each list refresh, so a room's changed name or mode shows
    // up in place.
    ServerID = serverID;
    if (RoomName) RoomName->SetText(roomName);
    if (ModeName) ModeName->SetText(modeName);
    if (Address) Address->SetText(address);
    Manager = manager;
}

// Passes on just the id; the room's details are read from the discovery at the moment of the
// press.
void ServerInfoBar::OnJoinPressed() {
    if (Manager) Manager->ConnectToRoom(ServerID);
}

void SearchLANRoom::OnEnable() {
    try {
        if (auto* discovery = KeshNetworkDiscovery::Singleton()) discovery->StartDiscovery();
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

// Replaces the base class's OnDisable and does not call it, which is why it must call Unsubscribe
// itself.
void SearchLANRoom::OnDisable() {
    try {
        if (auto* discovery = KeshNetworkDiscovery::Singleton()) discovery->StopDiscovery();
        Unsubscribe();
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

// The last refresh time starts at the lowest float, so the first frame refreshes at once. After a
// refresh at 10.0 with the default interval, the next comes on the first frame later than 10.3.
void SearchLANRoom::Update() {
    const float now = Engine::Time::time();
    if (now > lastUpdateRoomListTime + UpdateRoomListInterval) {
        RefreshRoomList();
        lastUpdateRoomListTime = now;
    }
}

// Brings the bars in line with the discovery in two passes: the first makes missing bars and
// rewrites their text, the second removes bars whose server is gone. Timed-out servers are dropped
// beforehand, so they lose their bar in the same refresh.
void SearchLANRoom::RefreshRoomList() {
    auto* discovery = KeshNetworkDiscovery::Singleton();
    if (discovery == nullptr) return;
    discovery->CleanUpTimeoutServer();
    const auto& found = discovery->FoundedServers;
    for (const auto& [id, response] : found) {
        // Indexing adds an empty entry for a new id. If no bar could be made, the second pass
        // erases that entry and the next refresh tries again.
        auto& bar = ServerInfoBarInstances[id];
        if (!bar && roomBarTemplate && ServerInfoBarInstancesRoot) {
            bar = roomBarTemplate(ServerInfoBarInstancesRoot->transform());
            if (bar) {
                bar->transform().SetLocalScale({1, 1, 1});
                bar->SetActive(true);
            }
        }
        if (auto* info = bar ? bar->GetComponent<ServerInfoBar>() : nullptr)
            info->SetServerInfo(id, response.RoomName, response.ModeName, response.EndPoint.address, this);
    }
    for (auto it = ServerInfoBarInstances.begin(); it != ServerInfoBarInstances.end();) {
        if (found.contains(it->first) && it->second) {
            ++it;
            continue;
        }
        if (it->second) Engine::Object::Destroy(it->second.get());
        // Erase returns the following entry, so the loop advances by hand only in the branch that
        // keeps one.
        it = ServerInfoBarInstances.erase(it);
    }
}

// Does nothing when the room has left the found list since its bar was last drawn.
void SearchLANRoom::ConnectToRoom(int64_t serverID) {
    auto* discovery = KeshNetworkDiscovery::Singleton();
    if (discovery == nullptr) return;
    auto it = discovery->FoundedServers.find(serverID);
    if (it == discovery->FoundedServers.end()) return;
    Log::Info("SearchLANRoom.ConnectToRoom()");
    // A copy, so the strings Join takes by reference stay valid even if the found list changes
    // during the call.
    const DiscoveryResponse room = it->second;
    // A port of 0 is treated as none given, and Join then keeps the manager's port.
    const std::optional<uint16_t> port = room.uri.port != 0 ? std::optional<uint16_t>(room.uri.port) : std::nullopt;
    Join(room.uri.host, port, "Joining " + room.RoomName, "connecting to " + room.EndPoint.address);
}

// Repeats the base class's steps with its own log lines instead of calling it, so a change to the
// failure handling has to be made in both.
void SearchLANRoom::OnConnectedFailed() {
    Log::Info("SearchLANRoom. OnConnectedFailed()");
    SetShown(InputBlocker, false);
    Log::Info("SearchLANRoom. Failed to connect to room.");
    Unsubscribe();
    InfoPopupChannel::PopupInfo(ConnectionFailedTitle, ConnectionFailedText);
}

}  // namespace Korvane
