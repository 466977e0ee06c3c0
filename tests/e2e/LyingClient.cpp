// korvane-lying-client — a modified game client for the end-to-end tests: it joins a host like the
// headless client (same content, same network mode, same report) and, once it has a player, tells one
// kind of lie every frame through the game's own calls:
//   --lie speed     ten movement snapshots a frame, each 1.5 units further on
//   --lie loadout   three equipment changes a frame, every tenth naming an item that does not exist
//   --lie names     a 64 KB display name every frame
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "apps/korvane/AppLoop.h"
#include "apps/korvane/NetworkCommands.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/DeviceInfo.h"
#include "game/content/PeerSetup.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/EquipmentManager.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

using namespace Korvane;

namespace {

enum class Lie { Speed, Loadout, Names };

class Liar final : public Engine::Component {
public:
    explicit Liar(Lie lie) : lie_(lie) {}

    void Update() override {
        auto* identity = Netcode::NetworkSystem::Of(sceneObject().peer()).client().localPlayer();
        auto* player = identity ? identity->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>() : nullptr;
        if (player == nullptr || ++frames_ < 30) return;  // lie once the player has settled in
        if (frames_ == 30) {
            std::printf("lying as net id %u\n", identity->netId());
            std::fflush(stdout);
        }
        switch (lie_) {
            case Lie::Speed: {
                auto* sync = player->sceneObject().GetComponent<Netcode::NetworkTransform>();
                Engine::Vector3 claimed = player->transform().position();
                for (int i = 0; i < 10; ++i) {
                    clock_ += 0.1;
                    claimed.x += 1.5f;
                    Netcode::NetworkTransform::CmdSnapshot.Send(sync, clock_, claimed, player->transform().rotation());
                }
                break;
            }
            case Lie::Loadout: {
                auto* equipment = player->sceneObject().GetComponent<Tessary::EquipmentManager>();
                for (int i = 0; i < 3; ++i, ++sent_) {
                    const bool unknown = sent_ % 10 == 9;
                    equipment->CmdEquip(unknown ? Tessary::EquipmentsInfo{"item.nope", "", ""}
                                                : Tessary::EquipmentsInfo{sent_ % 2 ? "item.akm" : "item.svd",
                                                                          "item.m4a1", "item.heg"});
                }
                break;
            }
            case Lie::Names: player->CmdUploadName(std::string(64 * 1024 - 1, 'n')); break;
        }
    }

private:
    Lie lie_;
    int frames_ = 0;
    int sent_ = 0;
    double clock_ = 1e6;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"A lying Korvane client for end-to-end tests"};
    App::NetworkOptions network;
    App::LoopOptions loop;
    double seconds = 5;
    std::string lie;
    cli.add_option("--join", network.join, "Host to join, ADDRESS[:PORT]")->required();
    cli.add_option("--report", network.reportFile, "JSON summary written at exit");
    cli.add_option("--seconds", seconds, "Stop after S seconds")->check(CLI::PositiveNumber);
    cli.add_option("--lie", lie, "speed, loadout or names")->required()->check(CLI::IsMember({"speed", "loadout", "names"}));
    CLI11_PARSE(cli, argc, argv);
    if (auto problem = App::CheckNetworkOptions(network); !problem.empty()) {
        std::cerr << problem << "\n";
        return 2;
    }
    loop.seconds = seconds;

    Engine::Peer peer({"", Engine::UserDataFolder() / "prefs.json"});
    Engine::PeerScope scope(peer);
    Content::SetUpPeer(peer, Content::PeerSystems::Test());
    auto* liar = Engine::SceneObject::Create("Liar");
    liar->AddComponent<Liar>(lie == "speed" ? Lie::Speed : lie == "loadout" ? Lie::Loadout : Lie::Names);
    Engine::DontDestroyOnLoad(liar);
    App::InstallStopSignals();
    return App::RunNetworkMode(peer, nullptr, network, loop);
}
