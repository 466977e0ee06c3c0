#pragma once
// The menu pages that start a networked game: create a room (a host, advertised on the LAN or not), play
// alone (a host nobody can find), join by typed address, and pick a room found on the LAN. Each records
// itself as the page to return to when the client stops, hides itself once the host is up or the
// connection is made, and reports a failure in the centre pop-up.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

namespace Korvane {

class KeshNetworkManager;

// Gives the idle network manager the transport a kind of game needs (the LAN's for rooms, an in-memory
// one for playing alone) before it starts.
using TransportChoice = std::function<void(KeshNetworkManager&)>;

// A typed room address: an IPv4 address or "localhost", optionally with ":port".
struct RoomAddress {
    std::string host;
    std::optional<uint16_t> port;
    // None when `text` is not such an address; an empty text is "localhost".
    static std::optional<RoomAddress> Parse(const std::string& text);
};

inline constexpr const char* ConnectionFailedTitle = "Connection Failed.";
inline constexpr const char* ConnectionFailedText = "Cannot connect to target room.";

class CreateRoomPanel : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::InputField> roomNameInput;
    Engine::Ref<Engine::Ui::Switch> switchManager;  // advertise on the LAN
    TransportChoice useTransport;

    void OnEnable() override;
    void OnDisable() override;
    void OnCreateRoomClicked();
    void OnStartLobby();
};

class SinglePlayerManager : public Engine::Component {
public:
    Engine::Ref<Engine::SceneObject> MenuPanel;  // the menu page to hide
    TransportChoice useTransport;

    void OnEnable() override;
    void OnDisable() override;
    void OnSinglePlayerClicked();
    void OnStartLobby();
};

// Connecting shows the loading pop-up; success hides the page, failure shows "Connection Failed.".
class RoomJoiner : public Engine::Component {
public:
    Engine::Ref<Engine::SceneObject> InputBlocker;  // covers the page while connecting
    TransportChoice useTransport;

    void OnDisable() override;
    virtual void OnConnected();
    virtual void OnConnectedFailed();

protected:
    // Starts the client at `host`:`port` (the manager's port when none); false when it could not start,
    // in which case the failure has been reported.
    bool Join(const std::string& host, std::optional<uint16_t> port, const std::string& popupTitle,
              const std::string& popupText);
    void Unsubscribe();
    virtual const char* LogName() const = 0;

private:
    bool waiting_ = false;  // subscribed for the outcome of a connection attempt
};

class JoinPrivateRoom : public RoomJoiner {
public:
    Engine::Ref<Engine::Ui::InputField> ipAddress;

    void OnJoinPrivateClicked();
    void OnConnectedFailed() override;

protected:
    const char* LogName() const override { return "JoinPrivateRoom"; }
};

class SearchLANRoom;

class ServerInfoBar : public Engine::Component {
public:
    SearchLANRoom* Manager = nullptr;
    Engine::Ref<Engine::Ui::Text> RoomName, ModeName, Address;
    int64_t ServerID = 0;

    void SetServerInfo(int64_t serverID, const std::string& roomName, const std::string& modeName,
                       const std::string& address, SearchLANRoom* manager);
    void OnJoinPressed();
};

class SearchLANRoom : public RoomJoiner {
public:
    Engine::Ref<Engine::SceneObject> ServerInfoBarInstancesRoot;
    // Makes one room bar (carrying ServerInfoBar) under the given parent.
    std::function<Engine::SceneObject*(Engine::Transform& parent)> roomBarTemplate;
    float UpdateRoomListInterval = 0.3f;  // seconds
    float lastUpdateRoomListTime = std::numeric_limits<float>::lowest();
    std::map<int64_t, Engine::Ref<Engine::SceneObject>> ServerInfoBarInstances;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void RefreshRoomList();
    void ConnectToRoom(int64_t serverID);
    void OnConnectedFailed() override;

protected:
    const char* LogName() const override { return "SearchLANRoom"; }
};

}  // namespace Korvane
