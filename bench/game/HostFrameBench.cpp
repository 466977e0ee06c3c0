// The host's frame: a host with its own player and 15 remote clients over the in-memory transport on the
// test map, every player running (input held, a new direction every 1.5 s), first alone, then with 50
// navigation agents carrying the humanoid body walking between random points (stand-ins for bots and
// zombies). All peers run on this thread, on the virtual clock; only the host's frames are timed.
// Prints milliseconds per host frame on one core and the share of each step of the frame.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "bench/common/BenchReport.h"
#include "bench/common/OneCore.h"
#include "engine/core/FrameSchedule.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavigationSystem.h"
#include "game/content/CharacterModel.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/net/KeshNetworkManager.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using Engine::KeyCode;
using Engine::Peer;
using Netcode::NetworkSystem;
using Netcode::Testing::In;

namespace {

// Runs one scenario twice through the same timing loop. main builds the peers, joins the clients
// to the host, moves everyone to the test map, then calls run once with players alone and once
// after spawning agents. Each loop pass sets input, advances the shared clock and runs every
// peer's frame, the host's inside the timer. The host's frameTrace feeds StepClock, which run
// turns into shares. The order matters: scene, players and agents must be in place before their
// run starts.
constexpr int kClients = 15;
constexpr int kAgents = 50;
constexpr const char* kAgentTemplate = "BenchAgent";

// Where the time of the host's frames went, step by step.
struct StepClock {
    using Clock = std::chrono::steady_clock;
    // Keyed by step name alone, so steps of the same name in different frame phases add up in one
    // entry.
    std::map<std::string, double> seconds;
    std::string current;
    Clock::time_point since;
    // Charges the time since the last call to the step then open, and opens the new one. With no
    // step open nothing is charged, so the clients' frames between two host frames never count.
    // The name is copied, so the view need not outlive the call.
    void Step(std::string_view name) {
        auto now = Clock::now();
        if (!current.empty()) seconds[current] += std::chrono::duration<double>(now - since).count();
        current = name;
        since = now;
    }
    // Closes the frame's last step, which has no following step to end it. Without this it would
    // run on through the clients' frames until the host's next one.
    void End() {
        Step("");
        current.clear();
    }
};

void RegisterAgent() {
    Engine::Templates::Register(kAgentTemplate, [] {
        auto* o = Engine::SceneObject::Create(kAgentTemplate);
        o->AddComponent<Netcode::NetworkIdentity>();
        o->AddComponent<Netcode::NetworkTransform>()->clientAuthority = false;
        auto* agent = o->AddComponent<Engine::NavMeshAgent>();
        agent->SetSpeed(3.5f);
        agent->SetRadius(0.35f);
        Tessary::BuildCharacterModel(&o->transform());
        return o;
    });
}

// Leaves exactly one of the four keys down. The phase must not be negative: the remainder would
// then match no key for most values, and all would be released.
void HoldDirection(Peer& p, int phase) {
    In(p, [&] {
        auto& input = Engine::Input::state();
        const KeyCode keys[] = {KeyCode::W, KeyCode::D, KeyCode::S, KeyCode::A};
        for (int k = 0; k < 4; ++k) {
            if (k == phase % 4) input.KeyDown(keys[k]);
            else input.KeyUp(keys[k]);
        }
    });
}

}  // namespace

int main() {
    Bench::PinToOneCore();
    Engine::Log::SetConsoleLevel(Engine::LogLevel::Error);
    auto data = std::filesystem::temp_directory_path() / ("korvane-host-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    // Set before any peer is created, so that whatever reads it during their setup finds this
    // run's own directory, named by process id.
    setenv("KORVANE_DATA_DIR", data.c_str(), 1);

    TestSupport::GameNetPeers net;
    std::vector<Peer*> peers;
    // Index 0 is the host and 1 to 15 the clients, so 16 peers in all. The setup lambda copies the
    // name, since the loop's string ends with each pass.
    for (int i = 0; i <= kClients; ++i) {
        std::string name = i == 0 ? "host" : "c" + std::to_string(i);
        peers.push_back(&net.AddPeer(name, [&net, name] {
            Content::NetworkSetup setup;
            setup.makeTransport = [&net, name] { return net.network.CreateTransport(name); };
            Content::RegisterNetworkContent(setup);
            Content::RegisterGameContent();
            RegisterAgent();
            Peer::Current().Scenes().LoadScene(Content::kMenuScene);
        }));
    }
    net.Step();
    Peer& host = *peers[0];
    In(host, [] { KeshNetworkManager::Singleton()->StartHost(); });
    for (int i = 1; i <= kClients; ++i)
        In(*peers[i], [] {
            KeshNetworkManager::Singleton()->networkAddress = "host";
            KeshNetworkManager::Singleton()->StartClient();
        });
    net.Step(20);
    In(host, [] { KeshNetworkManager::Singleton()->ServerChangeScene(Content::kTestMapScene); });
    net.Step(120);
    // Counted from the server's connections and put in the labels, so a figure's name tells how
    // many really joined.
    size_t players = NetworkSystem::Of(host).server().connections().size();

    StepClock steps;
    host.frameTrace = [&steps](Engine::FramePhase, std::string_view step) { steps.Step(step); };
    std::function<void()> betweenFrames = [] {};
    // Holds betweenFrames by reference, so assigning it later changes what the next run does
    // before each frame.
    auto run = [&](const std::string& label, int frames) {
        steps.seconds.clear();
        double hostSeconds = 0;
        for (int f = 0; f < frames; ++f) {
            betweenFrames();
            // At 4.0 s the phase is 2; peer 3 gets 5, and 5 % 4 = 1 holds D. Neighbouring peers
            // thus always walk in different directions.
            int phase = static_cast<int>(net.now / 1.5);
            for (size_t i = 0; i < peers.size(); ++i) HoldDirection(*peers[i], phase + static_cast<int>(i));
            net.now += net.frame;
            for (Peer* p : peers) {
                if (p != &host) {
                    p->RunFrame(net.frame);
                    continue;
                }
                hostSeconds += Bench::SecondsOf([&] { p->RunFrame(net.frame); });
                steps.End();
            }
        }
        double perFrame = hostSeconds / frames;
        Bench::Report("game.host_frame." + label, perFrame * 1000, "ms per host frame, one core");
        double traced = 0;
        for (auto& [name, s] : steps.seconds) traced += s;
        // Shares are of the traced sum, not of hostSeconds. Of 2 s traced, a step with 0.5 s
        // prints 25, while one with 0.008 s (0.4 %) is left out, so the printed shares may add up
        // to less than 100.
        for (auto& [name, s] : steps.seconds)
            if (s / traced >= 0.005)
                Bench::Report("game.host_frame." + label + ".share." + name, 100 * s / traced, "% of the host frame");
    };

    run("players" + std::to_string(players), 600);

    // A fixed seed, shared by the start points and all later destinations, so each run draws the
    // same sequence of numbers.
    std::mt19937 random(3);
    std::vector<Engine::NavMeshAgent*> agents;
    In(host, [&] {
        auto& nav = Engine::NavigationSystem::Current();
        if (!nav.BuildFromScene({}, data / "testmap.navmesh")) Engine::Log::Error("no navigation mesh for the test map");
        std::uniform_real_distribution<float> across(-17, 17);
        for (int i = 0; i < kAgents; ++i) {
            auto* identity = Netcode::InstantiateNetworked(kAgentTemplate, {across(random), 0, across(random)},
                                                           Engine::Quaternion::identity());
            NetworkSystem::Of(host).server().Spawn(&identity->sceneObject());
            agents.push_back(identity->sceneObject().GetComponent<Engine::NavMeshAgent>());
        }
    });
    net.Step(30);
    // Runs as betweenFrames, outside the timed call, so choosing points and calling SetDestination
    // is not in the host's figure. It uses the raw agent pointers every frame, so no agent may be
    // destroyed before the second run ends.
    auto wander = [&] {
        In(host, [&] {
            std::uniform_real_distribution<float> across(-17, 17);
            for (auto* agent : agents)
                if (!agent->hasPath() || agent->remainingDistance() < 0.5f) agent->SetDestination({across(random), 0, across(random)});
        });
    };
    betweenFrames = wander;
    run("players" + std::to_string(players) + "_agents" + std::to_string(kAgents), 600);

    // The callback refers to steps, which is destroyed before net and its peers, so it is dropped
    // before the shutdown.
    host.frameTrace = nullptr;
    for (Peer* p : peers)
        In(*p, [] {
            if (auto* m = KeshNetworkManager::Singleton()) {
                m->StopClient();
                m->StopHost();
            }
        });
    std::filesystem::remove_all(data);
    return 0;
}
