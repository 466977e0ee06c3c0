// The host's frame on the deathmatch map with 16 players: fifteen bots (searching, turning, strafing and
// firing through the normal gun code, their hits checked and resolved by the server) and the host's own
// player, with one remote client joined so that the host's state and snapshots go out on a connection.
// Only the host's frames are timed, on one thread held to one core, each frame to its end.
//
// The comparison is the same host with the same 16 bodies when no game logic decides anything: the bots'
// component is off and every player walks in a fixed circle from a constant input, so what remains is the
// physics step, the controllers' movement and the netcode sending the same moving players.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/common/BenchReport.h"
#include "bench/common/OneCore.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/control/FirstPersonController.h"
#include "game/modes/BOT.h"
#include "game/modes/DeathMatch.h"
#include "game/net/KeshNetworkManager.h"
#include "netcode/NetworkIdentity.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using Engine::Peer;
using Netcode::Testing::In;

namespace {

constexpr int Bots = 15;
constexpr float Frame = 1.f / 60.f;
constexpr int WarmUpFrames = 600;
constexpr int TimedFrames = 3600;

struct Match {
    TestSupport::GameNetPeers net;
    Peer* host = nullptr;
    Peer* client = nullptr;

    Match() {
        for (const char* name : {"host", "client"}) {
            Peer& p = net.AddPeer(name, [this, name] {
                Content::NetworkSetup setup;
                setup.makeTransport = [this, name] { return net.network.CreateTransport(name); };
                Content::RegisterNetworkContent(setup);
                Content::RegisterGameContent();
                Peer::Current().Scenes().LoadScene(Content::kMenuScene);
            });
            (host ? client : host) = &p;
        }
        net.Step();
        In(*host, [] {
            DeathMatch::BOTCount() = Bots;
            DeathMatch::ServerTotalMatchTime() = 3600;
            KeshNetworkManager::Singleton()->StartHost();
        });
        In(*client, [this] {
            KeshNetworkManager::Singleton()->networkAddress = host->name();
            KeshNetworkManager::Singleton()->StartClient();
        });
        net.Step(10);
        In(*host, [] { KeshNetworkManager::Singleton()->ServerChangeScene(Content::kTestMapScene); });
        net.Step(30);
    }

    DeathMatch* mode() { return In(*host, [&] { return host->scene().FindObjectOfType<DeathMatch>(); }); }

    // Milliseconds per host frame over `frames` frames; the client's frames run untimed in between.
    double HostFrameMs(int frames) {
        double spent = 0;
        for (int f = 0; f < frames; ++f) {
            net.now += Frame;
            spent += Bench::SecondsOf([&] { host->RunFrame(Frame); });
            client->RunFrame(Frame);
        }
        return spent * 1000.0 / frames;
    }
};

// Every player of the host walks a circle; nothing searches, aims or fires.
void WalkOnly(Match& match) {
    In(*match.host, [&] {
        for (auto& [id, identity] : Netcode::NetworkSystem::Of(*match.host).server().spawned()) {
            Engine::SceneObject& o = identity->sceneObject();
            if (auto* bot = o.GetComponent<BOT>()) bot->SetEnabled(false);
            if (auto* c = o.GetComponent<Tessary::Control::FirstPersonController>()) {
                c->Inputs.SetIsTriggerPulled(false);
                c->Inputs.SetIsAimPressed(false);
                c->Inputs.SetMoveDirection({0.3f, 0, 0.6f});
            }
        }
    });
}

}  // namespace

int main() {
    Bench::PinToOneCore();
    Engine::Log::SetConsoleLevel(Engine::LogLevel::Error);
    double full = 0;
    int kills = 0;
    {
        Match match;
        match.HostFrameMs(WarmUpFrames);
        full = match.HostFrameMs(TimedFrames);
        for (auto& [id, n] : match.mode()->PlayerKill) kills += n;
    }
    double baseline = 0;
    {
        Match match;
        WalkOnly(match);
        match.HostFrameMs(WarmUpFrames);
        baseline = match.HostFrameMs(TimedFrames);
    }
    constexpr double GoalMs = 2.3;
    std::fprintf(stderr, "deathmatch host frame: %.3f ms (goal <= %.1f ms: %s), %d kills in %d seconds of match\n", full, GoalMs,
                full <= GoalMs ? "met" : "missed", kills, (WarmUpFrames + TimedFrames) / 60);
    Bench::Report("modes.deathmatch_host_frame_16_players", full, "ms/frame",
                  Bench::Comparison{"physics_movement_and_netcode_of_the_same_16_players", baseline});
    Bench::Report("modes.deathmatch_host_frame_budget_share", full / (1000.0 / 60.0) * 100.0, "% of a 60 Hz frame");
    return 0;
}
