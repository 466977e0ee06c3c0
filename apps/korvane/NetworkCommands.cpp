/*
 * Runs a host, a joining client or a LAN room search inside a peer and sums the run up as JSON and
 * an exit code. AddNetworkOptions binds the flags, then CheckNetworkOptions turns them into one
 * mode and fills in the address, port and map that RunNetworkMode relies on. RunNetworkMode adds a
 * driver component to the peer, whose per-frame Update starts the mode, watches it and may write
 * the report early. The driver passes its verdict back through a shared HeadlessOutcome, while the
 * peak player count and the early-report flag travel through the peer's statics. The final report
 * is gathered before the network is stopped.
 */
#include "apps/korvane/NetworkCommands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>

#include <nlohmann/json.hpp>

#include "apps/korvane/AppLoop.h"
#include "apps/korvane/GameWindow.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "game/content/GameContent.h"
#include "game/modes/DeathMatch.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/content/NetworkScenes.h"
#include "game/net/BasicAuthenticator_CheckVersion.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "game/player/EquipmentManager.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkTransform.h"
#include "netcode/NetworkSystem.h"
#include "netcode/Uri.h"

namespace Korvane::App {

using Engine::Log;

namespace {

// What a headless run saw over its whole length, for its report.
struct HeadlessRunRecord {
    size_t mostPlayers = 0;  // the most player objects spawned here at once
};

// Runs `visit(netId, identity)` on each object spawned here, by rising net id: the server's objects on a
// server or host, else the client's.
template <class Visit>
void ForEachSpawned(Netcode::NetworkSystem& net, Visit visit) {
    if (net.server().active())
        for (auto& [netId, identity] : net.server().spawned()) visit(netId, identity);
    else
        for (auto& [netId, identity] : net.client().spawned()) visit(netId, identity);
}

// Counts objects carrying a BaseNetworkPlayer. ForEachSpawned visits either the server's table or
// the client's, so a host, which has both, does not count its players twice.
size_t PlayersSpawned(Engine::Peer& peer) {
    size_t players = 0;
    ForEachSpawned(Netcode::NetworkSystem::Of(peer), [&](uint32_t, Netcode::NetworkIdentity* identity) {
        players += identity->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>() ? 1 : 0;
    });
    return players;
}

// Declared ahead because the driver's Update calls both, while their definitions use helpers that
// follow the class.
nlohmann::json Report(Engine::Peer& peer, const NetworkOptions& options, float worstFrame);
bool WriteReport(const NetworkOptions& options, const nlohmann::json& report);

// Whether the report was written before exit (--report-at).
struct EarlyReport {
    // Stays false when the run ends before the requested time or the file cannot be written;
    // RunNetworkMode turns that into a failing exit code.
    bool written = false;
};

// How a headless run ended when it did not simply run its time: an exit code and why.
struct HeadlessOutcome {
    // Zero means no verdict yet. WatchClient tests it so that the first reason found is kept.
    int code = 0;
    std::string reason;
};

// The codes start at 3 because RunNetworkMode already returns 1 for a report that was not written
// and 2 for an unknown map.
constexpr int ExitRefused = 3;    // the host refused this client (another version, server full)
constexpr int ExitLostHost = 4;   // the host went away, or dropped this client
constexpr int ExitNoHost = 5;     // the host never answered
constexpr int ExitNoServer = 6;   // the host could not start

// Starts the chosen mode once the menu scene (with the network manager) exists, then keeps it going. A
// headless client stops the run as soon as its connection ends; a windowed one stays at the menu, where
// the player reads why.
class HeadlessNetworkDriver final : public Engine::Component {
public:
    // The outcome is held by reference, so it must outlive every update of this component;
    // RunNetworkMode keeps it on its stack around the loop.
    HeadlessNetworkDriver(NetworkOptions options, HeadlessOutcome& outcome, bool headless)
        : options_(std::move(options)), outcome_(outcome), headless_(headless) {}

    // The longest frame since the first few, seconds.
    float worstFrame() const { return worstFrame_; }

    // Does nothing until a network manager exists, so the steps below start counting from the
    // first frame that has one.
    void Update() override {
        auto* manager = KeshNetworkManager::Singleton();
        if (manager == nullptr) return;
        const float frame = sceneObject().peer().time().unscaledDeltaTime;
        // The first two frames are left out, so that start-up and loading time does not pass for
        // the worst frame.
        if (sceneObject().peer().time().frameCount > 2) worstFrame_ = std::max(worstFrame_, frame);
        // Checked before the switch and only once step_ has moved on: before StartClient the
        // manager is still offline, which WatchClient would take for a lost connection.
        if (options_.mode == NetworkOptions::Mode::Join && step_ > 0 && headless_) WatchClient(*manager);
        switch (step_) {
            case 0: Begin(*manager); break;
            case 1:
                // The map change comes one update after StartHost. A host asked for the menu scene
                // is already there and needs no change.
                if (options_.mode == NetworkOptions::Mode::Host && options_.map != Content::kMenuScene)
                    manager->ServerChangeScene(options_.map);
                step_ = 2;
                break;
            default: break;
        }
        if (options_.mode == NetworkOptions::Mode::FindRooms) PrintRooms();
        if (options_.walk) Walk();
        auto& record = sceneObject().peer().Statics<HeadlessRunRecord>();
        record.mostPlayers = std::max(record.mostPlayers, PlayersSpawned(sceneObject().peer()));
        // The small tolerance absorbs rounding in a clock summed from frame times: with a target
        // of 2 s, a clock of 1.9999999995 already counts as reached.
        if (options_.reportAt && !reported_ && sceneObject().peer().time().unscaledTime >= *options_.reportAt - 1e-9) {
            // Set before writing, so a file that cannot be written is tried once and not again on
            // each later frame.
            reported_ = true;
            sceneObject().peer().Statics<EarlyReport>().written =
                WriteReport(options_, Report(sceneObject().peer(), options_, worstFrame_));
        }
    }

private:
    // Holds one of the four walking keys at a time, the next one every 1.5 s.
    void Walk() {
        const Engine::KeyCode keys[] = {Engine::KeyCode::W, Engine::KeyCode::D, Engine::KeyCode::S, Engine::KeyCode::A};
        // Whole 1.5 s slots, wrapped over the four keys: at 4.0 s the slot is 2, which holds S; at
        // 6.0 s it is 4, which wraps to 0 and holds W again.
        auto held = static_cast<size_t>(sceneObject().peer().time().unscaledTime / 1.5) % std::size(keys);
        auto& input = Engine::Input::state();
        // Sends a key event only where the wanted state differs from the current one. At a turn
        // the old key is released and the new one pressed within the same call.
        for (size_t k = 0; k < std::size(keys); ++k) {
            if (k == held && !input.GetKey(keys[k])) input.KeyDown(keys[k]);
            if (k != held && input.GetKey(keys[k])) input.KeyUp(keys[k]);
        }
    }

    void Begin(KeshNetworkManager& manager) {
        // Advanced before anything is started, so a start that fails is not repeated on the next
        // update.
        step_ = 1;
        switch (options_.mode) {
            case NetworkOptions::Mode::Host:
                // Room name and LAN flag are set before StartHost, so they are in place when the
                // host comes up.
                manager.RoomName = options_.room;
                manager.BradcastOnLAN = options_.lan;
                if (!manager.StartHost()) End(ExitNoServer, "the host could not start on port " + std::to_string(options_.port));
                break;
            case NetworkOptions::Mode::Join:
                manager.networkAddress = options_.joinHost;
                manager.port = options_.port;
                manager.StartClient();
                break;
            case NetworkOptions::Mode::FindRooms:
                // Without a discovery object nothing is started, and PrintRooms then prints
                // nothing; the run still lasts until a stop condition.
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
            // Update calls this each frame, so ids already printed are skipped. They are kept for
            // the whole run: a room that goes away and returns under the same id is not printed
            // again.
            if (!printed_.insert(id).second) continue;
            nlohmann::json line = {{"room", room.RoomName}, {"mode", room.ModeName}, {"uri", room.uri.ToString()},
                                   {"serverId", room.serverId}};
            std::printf("%s\n", line.dump().c_str());
            // Output to a pipe is buffered in blocks; flushing lets a reading program see each
            // room as it is found.
            std::fflush(stdout);
        }
    }

    // Turns the end of a client's connection into an exit code. The causes are tried from the most
    // specific to the least: a version refusal, a reason sent by the server, a loss after joining,
    // and last a host that never answered.
    void WatchClient(KeshNetworkManager& manager) {
        auto& client = Netcode::NetworkSystem::Of(sceneObject().peer()).client();
        // Latched, because the connection state is gone by the time the end is examined, and the
        // exit code depends on whether the client ever got in.
        if (client.isConnected() && client.connection() && client.connection()->isAuthenticated) joined_ = true;
        // Nothing is judged while the manager is still connecting or connected, nor after a
        // verdict has been recorded.
        if (manager.mode() != Netcode::NetworkMode::Offline || outcome_.code != 0) return;
        // The cast gives null for a missing authenticator or one of another type, and the later
        // checks then decide.
        auto* version = dynamic_cast<Authenticators::BasicAuthenticator_CheckVersion*>(manager.authenticator);
        if (version && !version->refusal.empty()) return End(ExitRefused, "refused by the host: " + version->refusal);
        // The same kind of message means two things: before authentication it is a refusal (exit
        // code 3), afterwards a drop (exit code 4).
        if (!client.serverReason().empty())
            return End(joined_ ? ExitLostHost : ExitRefused,
                       (joined_ ? "dropped by the host: " : "refused by the host: ") + client.serverReason());
        if (joined_) return End(ExitLostHost, "lost the host");
        End(ExitNoHost, "the host did not answer (timed out)");
    }

    // Records the verdict and asks the peer to quit. The current frame still runs to its end, and
    // RunLoop leaves when it next tests its stop conditions.
    void End(int code, const std::string& reason) {
        outcome_.code = code;
        outcome_.reason = reason;
        Log::Warning("Headless run ends: " + reason);
        sceneObject().peer().Quit();
    }

    NetworkOptions options_;
    HeadlessOutcome& outcome_;
    bool headless_;
    bool joined_ = false;
    float worstFrame_ = 0;
    // 0: nothing started; 1: mode started, map change still due; 2: start-up finished.
    int step_ = 0;
    bool reported_ = false;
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

// What the server refused of each player's claims, and the totals.
void ReportRefusals(nlohmann::json& entry, Engine::SceneObject& player, nlohmann::json& totals) {
    // Stores the player's own count and adds it to the run's total, which starts from 0 at a key's
    // first use: players with 2 and 3 refused moves give a total of 5.
    auto add = [&](const char* key, std::uint64_t n) {
        entry[key] = n;
        totals[key] = totals.value(key, std::uint64_t{0}) + n;
    };
    // A component the player lacks leaves its key out of the entry, which sets it apart from a
    // count of 0.
    if (auto* sync = player.GetComponent<Netcode::NetworkTransform>()) add("refusedMoves", sync->refusedMoveCount());
    if (auto* equipment = player.GetComponent<Tessary::EquipmentManager>())
        add("refusedEquipment", equipment->refusedRequestCount());
    if (auto* actions = player.GetComponent<Tessary::EquipmentRemoteActions>()) {
        add("droppedRelays", actions->droppedRelayCount());
        add("refusedHits", actions->hitValidator.refusedCount());
    }
    if (auto* networkPlayer = player.GetComponent<Tessary::BaseNetworkPlayer>())
        add("refusedNames", networkPlayer->refusedNameCount());
}

// Describes the peer as it is at this moment, so it has to run before the network is stopped. It
// also needs the peer's scope to be current, because the manager is found through its singleton.
// Players who have already left show up only in mostPlayers.
nlohmann::json Report(Engine::Peer& peer, const NetworkOptions& options, float worstFrame) {
    auto& net = Netcode::NetworkSystem::Of(peer);
    auto* manager = KeshNetworkManager::Singleton();
    nlohmann::json report;
    report["mode"] = ModeName(options.mode);
    report["scene"] = peer.Scenes().activeSceneName();
    size_t connections = 0;
    // A server counts all its connections; a client counts 1 once it is authenticated and 0 before
    // that.
    if (net.server().active()) connections = net.server().connections().size();
    else if (net.client().isConnected() && net.client().connection() && net.client().connection()->isAuthenticated) connections = 1;
    report["connections"] = connections;

    auto* deathMatch = peer.scene().FindObjectOfType<DeathMatch>();
    nlohmann::json players = nlohmann::json::array();
    nlohmann::json refused = nlohmann::json::object();
    ForEachSpawned(net, [&](uint32_t netId, Netcode::NetworkIdentity* identity) {
        auto* player = identity->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>();
        if (player == nullptr) return;
        // A player that has not uploaded a display name (no account signed in) goes by its object's name.
        const std::string& uploaded = player->PlayerName.value();
        const Engine::Vector3 at = identity->transform().position();
        nlohmann::json entry = {{"netId", netId},
                                {"name", uploaded.empty() ? identity->sceneObject().name() : uploaded},
                                {"position", {at.x, at.y, at.z}}};
        if (deathMatch) {
            entry["score"] = DeathMatch::ValueOr0(deathMatch->PlayerScore, netId);
            entry["kills"] = DeathMatch::ValueOr0(deathMatch->PlayerKill, netId);
            entry["deaths"] = DeathMatch::ValueOr0(deathMatch->PlayerDeath, netId);
        }
        // Refusals are reported only where the server runs, since it is the side that judges the
        // players' claims.
        if (net.server().active()) ReportRefusals(entry, identity->sceneObject(), refused);
        players.push_back(entry);
    });
    report["players"] = players;
    report["mostPlayers"] = peer.Statics<HeadlessRunRecord>().mostPlayers;
    if (net.server().active()) report["refused"] = refused;
    if (auto* local = net.client().localPlayer()) report["localNetId"] = local->netId();
    if (deathMatch)
        report["match"] = {{"mode", "deathmatch"},
                           {"state", ToString(deathMatch->gameState.value())},
                           {"timeLeft", deathMatch->TimeLeft.value()},
                           {"clock", DeathMatch::FormatClock(deathMatch->TimeLeft.value())}};

    // Kept above zero because the rates below divide by it, even when the run ended before its
    // first frame.
    double seconds = std::max(peer.time().unscaledTime, 1e-6);
    Netcode::TransportStats stats;
    if (manager && manager->transport) stats = manager->transport->stats;
    // Averages over the whole run, not current rates: 30000 bytes sent in 60 s give 500.
    report["net"] = {{"bytesSentPerSecond", static_cast<double>(stats.bytesSent) / seconds},
                     {"bytesReceivedPerSecond", static_cast<double>(stats.bytesReceived) / seconds},
                     {"seconds", seconds}};
    report["errors"] = Log::ErrorCount();
    const double frames = static_cast<double>(peer.time().frameCount);
    report["frames"] = {{"perSecond", frames / seconds}, {"worstSeconds", worstFrame}};
    return report;
}

// With no file named there is nothing to write, which counts as success so that the exit code is
// unaffected.
bool WriteReport(const NetworkOptions& options, const nlohmann::json& report) {
    if (options.reportFile.empty()) return true;
    std::ofstream out(options.reportFile);
    out << report.dump(2) << "\n";
    // A file that could not be opened leaves the stream failed as well, so this one test covers
    // opening and writing.
    if (!out) {
        Log::Error("Cannot write the report to " + options.reportFile);
        return false;
    }
    return true;
}

}  // namespace

void AddNetworkOptions(CLI::App& cli, NetworkOptions& o) {
    cli.add_flag("--host", o.host, "Start a host (server and local client)");
    // An empty value is rejected here because CheckNetworkOptions takes an empty string to mean
    // that --join was not given.
    cli.add_option("--join", o.join, "Join the host at ADDRESS[:PORT]")->check([](const std::string& value) {
        return value.empty() ? std::string("--join needs ADDRESS[:PORT]") : std::string();
    });
    cli.add_flag("--find-rooms", o.findRooms, "Print the rooms found on the LAN, one JSON object a line");
    cli.add_option("--port", o.port, "Port to listen on or connect to")->check(CLI::Range(1, 65535));
    cli.add_option("--map", o.map, "Scene the host changes to after starting (default: the test map)");
    cli.add_option("--room", o.room, "Room name advertised on the LAN");
    cli.add_flag("--lan", o.lan, "Advertise the host on the LAN");
    cli.add_option("--version-code", o.versionCode, "Version code this process speaks");
    auto* report = cli.add_option("--report", o.reportFile, "Write a JSON summary to FILE at exit");
    cli.add_option("--report-at", o.reportAt, "Write the summary when the clock reaches S seconds instead of at exit")
        ->check(CLI::PositiveNumber)
        ->needs(report);
    cli.add_option("--broadcast-address", o.broadcastAddress, "Address LAN discovery requests are sent to");
    cli.add_option("--discovery-port", o.discoveryPort, "UDP port of LAN discovery")->check(CLI::Range(1, 65535));
    cli.add_flag("--walk", o.walk, "The local player walks by itself, turning every 1.5 s (load tests)");
}

// Also completes the options: it sets mode, joinHost, port and map, so it must run before
// RunNetworkMode. On an error the options may be left half filled in.
std::string CheckNetworkOptions(NetworkOptions& o) {
    int modes = (o.host ? 1 : 0) + (o.join.empty() ? 0 : 1) + (o.findRooms ? 1 : 0);
    if (modes > 1) return "--host, --join and --find-rooms exclude each other";
    // No network mode is a valid result, with mode left at None, unless an option was given that
    // would have no effect without one.
    if (modes == 0) {
        bool networkOnly = !o.map.empty() || !o.room.empty() || o.lan || !o.reportFile.empty() || o.walk;
        return networkOnly ? "--map, --room, --lan, --report and --walk need --host, --join or --find-rooms" : "";
    }
    if (o.host) o.mode = NetworkOptions::Mode::Host;
    if (o.findRooms) o.mode = NetworkOptions::Mode::FindRooms;
    if (!o.join.empty()) {
        o.mode = NetworkOptions::Mode::Join;
        auto parsed = Netcode::ParseHostAndPort(o.join);
        if (!parsed) return "--join needs ADDRESS[:PORT], got \"" + o.join + "\"";
        o.joinHost = parsed->host;
        // A port in the address wins over --port: "--port 7000 --join host:8000" connects to 8000.
        if (parsed->port) o.port = *parsed->port;
    }
    if (o.walk && o.mode == NetworkOptions::Mode::FindRooms) return "--walk needs --host or --join";
    // Has to come before the default map is filled in; afterwards the map is never empty, and
    // every --join or --find-rooms would be turned down here.
    if (o.mode != NetworkOptions::Mode::Host && (!o.map.empty() || !o.room.empty() || o.lan))
        return "--map, --room and --lan apply to --host only";
    if (o.map.empty()) o.map = Content::kTestMapScene;
    if (o.versionCode && o.versionCode->empty()) return "--version-code needs a value";
    return "";
}

int RunNetworkMode(Engine::Peer& peer, GameWindow* window, const NetworkOptions& options, const LoopOptions& loop) {
    HeadlessOutcome outcome;
    Engine::Ref<HeadlessNetworkDriver> driver;
    {
        // This scope covers the set-up only and is closed before the loop; a second one is opened
        // for the report and the shutdown.
        Engine::PeerScope scope(peer);
        Content::NetworkSetup setup;
        // Options that were not given leave the set-up's own defaults untouched.
        setup.port = options.port;
        if (options.versionCode) setup.versionCode = *options.versionCode;
        if (options.broadcastAddress) setup.discovery.broadcastAddress = *options.broadcastAddress;
        if (options.discoveryPort) setup.discovery.port = *options.discoveryPort;
        if (options.signIn) setup.menu = Content::NetworkSetup::MenuContent::Startup;
        Content::RegisterNetworkContent(setup);
        Content::RegisterGameContent();
        // Scenes can be looked up only after the content above is registered. The test applies to
        // every mode, which works because CheckNetworkOptions gives each one a map.
        if (!peer.Scenes().HasScene(options.map)) {
            std::cerr << "--map: no scene named \"" << options.map << "\"\n";
            return 2;
        }
        peer.Scenes().LoadScene(Content::kMenuScene);
        auto* driverObject = Engine::SceneObject::Create("HeadlessNetwork");
        // Running without a window object counts as headless, so a lost connection then ends the
        // run.
        driver = driverObject->AddComponent<HeadlessNetworkDriver>(options, outcome, window == nullptr || window->headless());
        // The driver must survive the host's change from the menu to the map, or the watching,
        // walking and early report would stop there.
        Engine::DontDestroyOnLoad(driverObject);
    }
    int code = RunLoop(peer, window, loop);
    // A failure reported by the loop itself keeps its code; the driver's verdict is used only when
    // the loop ended normally.
    if (code == 0 && outcome.code != 0) {
        code = outcome.code;
        std::cerr << "korvane: " << outcome.reason << "\n";
    }

    Engine::PeerScope scope(peer);
    // Gathered before the stops below, while the connections and spawned players are still there
    // to be counted.
    nlohmann::json report = Report(peer, options, driver ? driver->worstFrame() : 0.f);
    if (outcome.code != 0) report["ended"] = outcome.reason;
    if (auto* manager = KeshNetworkManager::Singleton()) {
        // All three are called whatever the mode, so this code need not work out which side was
        // running.
        manager->StopHost();
        manager->StopClient();
        manager->StopServer();
    }
    // With --report-at the report was written while everybody was still there.
    const bool written = options.reportAt ? peer.Statics<EarlyReport>().written : WriteReport(options, report);
    if (options.reportAt && !written) Log::Error("No report was written: the run ended before --report-at");
    // A missing report turns only a successful run into 1: with no report, code 0 becomes 1, while
    // code 4 stays 4 and keeps the more telling cause.
    return written || code != 0 ? code : 1;
}

}  // namespace Korvane::App
