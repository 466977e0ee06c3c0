#include "apps/korvane/NetworkCommands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>

#include <nlohmann/json.hpp>

#include "apps/korvane/AppLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/content/GameContent.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/content/NetworkScenes.h"
#include "game/net/BasicAuthenticator_CheckVersion.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/Uri.h"

namespace Korvane::App {

using Engine::Log;

namespace {

// Starts the chosen mode once the menu scene (with the network manager) exists, then keeps it going.
class HeadlessNetworkDriver final : public Engine::Component {
public:
    explicit HeadlessNetworkDriver(NetworkOptions options) : options_(std::move(options)) {}

    void Update() override {
        auto* manager = KeshNetworkManager::Singleton();
        if (manager == nullptr) return;
        switch (step_) {
            case 0: Begin(*manager); break;
            case 1:
                if (options_.mode == NetworkOptions::Mode::Host && options_.map != Content::kMenuScene)
                    manager->ServerChangeScene(options_.map);
                step_ = 2;
                break;
            default: break;
        }
        if (options_.mode == NetworkOptions::Mode::FindRooms) PrintRooms();
    }

private:
    void Begin(KeshNetworkManager& manager) {
        step_ = 1;
        switch (options_.mode) {
            case NetworkOptions::Mode::Host:
                manager.RoomName = options_.room;
                manager.BradcastOnLAN = options_.lan;
                if (!manager.StartHost()) sceneObject().peer().Quit();
                break;
            case NetworkOptions::Mode::Join:
                manager.networkAddress = options_.joinHost;
                manager.port = options_.port;
                manager.StartClient();
                break;
            case NetworkOptions::Mode::FindRooms:
                if (auto* discovery = KeshNetworkDiscovery::Singleton()) discovery->StartDiscovery();
                break;
            case NetworkOptions::Mode::None: break;
        }
    }

    void PrintRooms() {
        auto* discovery = KeshNetworkDiscovery::Singleton();
        if (discovery == nullptr) return;
        discovery->CleanUpTimeoutServer();
        for (auto& [id, room] : discovery->FoundedServers) {
            if (!printed_.insert(id).second) continue;
            nlohmann::json line = {{"room", room.RoomName}, {"mode", room.ModeName}, {"uri", room.uri.ToString()},
                                   {"serverId", room.serverId}};
            std::printf("%s\n", line.dump().c_str());
            std::fflush(stdout);
        }
    }

    NetworkOptions options_;
    int step_ = 0;
    std::set<int64_t> printed_;
};

const char* ModeName(NetworkOptions::Mode mode) {
    switch (mode) {
        case NetworkOptions::Mode::Host: return "host";
        case NetworkOptions::Mode::Join: return "client";
        case NetworkOptions::Mode::FindRooms: return "find-rooms";
        case NetworkOptions::Mode::None: break;
    }
    return "offline";
}

nlohmann::json Report(Engine::Peer& peer, const NetworkOptions& options) {
    auto& net = Netcode::NetworkSystem::Of(peer);
    auto* manager = KeshNetworkManager::Singleton();
    nlohmann::json report;
    report["mode"] = ModeName(options.mode);
    report["scene"] = peer.Scenes().activeSceneName();
    size_t connections = 0;
    if (net.server().active()) connections = net.server().connections().size();
    else if (net.client().isConnected() && net.client().connection() && net.client().connection()->isAuthenticated) connections = 1;
    report["connections"] = connections;

    const auto& objects = net.server().active() ? net.server().spawned() : net.client().spawned();
    nlohmann::json players = nlohmann::json::array();
    for (auto& [netId, identity] : objects) {
        auto* player = identity->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>();
        if (player == nullptr) continue;
        // A player that has not uploaded a display name (no account signed in) goes by its object's name.
        const std::string& uploaded = player->PlayerName.value();
        players.push_back({{"netId", netId}, {"name", uploaded.empty() ? identity->sceneObject().name() : uploaded}});
    }
    report["players"] = players;

    double seconds = std::max(peer.time().unscaledTime, 1e-6);
    Netcode::TransportStats stats;
    if (manager && manager->transport) stats = manager->transport->stats;
    report["net"] = {{"bytesSentPerSecond", static_cast<double>(stats.bytesSent) / seconds},
                     {"bytesReceivedPerSecond", static_cast<double>(stats.bytesReceived) / seconds},
                     {"seconds", seconds}};
    report["errors"] = Log::ErrorCount();
    return report;
}

}  // namespace

void AddNetworkOptions(CLI::App& cli, NetworkOptions& o) {
    cli.add_flag("--host", o.host, "Start a host (server and local client)");
    cli.add_option("--join", o.join, "Join the host at ADDRESS[:PORT]")->check([](const std::string& value) {
        return value.empty() ? std::string("--join needs ADDRESS[:PORT]") : std::string();
    });
    cli.add_flag("--find-rooms", o.findRooms, "Print the rooms found on the LAN, one JSON object a line");
    cli.add_option("--port", o.port, "Port to listen on or connect to")->check(CLI::Range(1, 65535));
    cli.add_option("--map", o.map, "Scene the host changes to after starting (default: the test map)");
    cli.add_option("--room", o.room, "Room name advertised on the LAN");
    cli.add_flag("--lan", o.lan, "Advertise the host on the LAN");
    cli.add_option("--version-code", o.versionCode, "Version code this process speaks");
    cli.add_option("--report", o.reportFile, "Write a JSON summary to FILE at exit");
    cli.add_option("--broadcast-address", o.broadcastAddress, "Address LAN discovery requests are sent to");
    cli.add_option("--discovery-port", o.discoveryPort, "UDP port of LAN discovery")->check(CLI::Range(1, 65535));
}

std::string CheckNetworkOptions(NetworkOptions& o) {
    int modes = (o.host ? 1 : 0) + (o.join.empty() ? 0 : 1) + (o.findRooms ? 1 : 0);
    if (modes > 1) return "--host, --join and --find-rooms exclude each other";
    if (modes == 0) {
        bool networkOnly = !o.map.empty() || !o.room.empty() || o.lan || !o.reportFile.empty();
        return networkOnly ? "--map, --room, --lan and --report need --host, --join or --find-rooms" : "";
    }
    if (o.host) o.mode = NetworkOptions::Mode::Host;
    if (o.findRooms) o.mode = NetworkOptions::Mode::FindRooms;
    if (!o.join.empty()) {
        o.mode = NetworkOptions::Mode::Join;
        auto parsed = Netcode::ParseHostAndPort(o.join);
        if (!parsed) return "--join needs ADDRESS[:PORT], got \"" + o.join + "\"";
        o.joinHost = parsed->host;
        if (parsed->port) o.port = *parsed->port;
    }
    if (o.mode != NetworkOptions::Mode::Host && (!o.map.empty() || !o.room.empty() || o.lan))
        return "--map, --room and --lan apply to --host only";
    if (o.map.empty()) o.map = Content::kTestMapScene;
    if (o.versionCode && o.versionCode->empty()) return "--version-code needs a value";
    return "";
}

int RunNetworkMode(Engine::Peer& peer, GameWindow* window, const NetworkOptions& options, const LoopOptions& loop) {
    {
        Engine::PeerScope scope(peer);
        Content::NetworkSetup setup;
        setup.port = options.port;
        if (options.versionCode) setup.versionCode = *options.versionCode;
        if (options.broadcastAddress) setup.discovery.broadcastAddress = *options.broadcastAddress;
        if (options.discoveryPort) setup.discovery.port = *options.discoveryPort;
        if (options.signIn) setup.menu = Content::NetworkSetup::MenuContent::Startup;
        Content::RegisterNetworkContent(setup);
        Content::RegisterGameContent();
        if (!peer.Scenes().HasScene(options.map)) {
            std::cerr << "--map: no scene named \"" << options.map << "\"\n";
            return 2;
        }
        peer.Scenes().LoadScene(Content::kMenuScene);
        auto* driver = Engine::SceneObject::Create("HeadlessNetwork");
        driver->AddComponent<HeadlessNetworkDriver>(options);
        Engine::DontDestroyOnLoad(driver);
    }
    int code = RunLoop(peer, window, loop);

    Engine::PeerScope scope(peer);
    nlohmann::json report = Report(peer, options);
    if (auto* manager = KeshNetworkManager::Singleton()) {
        manager->StopHost();
        manager->StopClient();
        manager->StopServer();
    }
    if (!options.reportFile.empty()) {
        std::ofstream out(options.reportFile);
        out << report.dump(2) << "\n";
        if (!out) {
            Log::Error("Cannot write the report to " + options.reportFile);
            return code == 0 ? 1 : code;
        }
    }
    return code;
}

}  // namespace Korvane::App
