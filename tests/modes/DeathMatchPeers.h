#pragma once
// Game devices in one process on the virtual clock, each with the full game content (the maps' player,
// guns, bots and the deathmatch map), on the in-memory network; the first hosts, the others join it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/physics/Collider.h"
#include "game/content/DeathMatchMap.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/modes/DeathMatch.h"
#include "game/net/KeshNetworkManager.h"
#include "game/player/BaseNetworkPlayer.h"
#include "netcode/NetworkIdentity.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Testing {

using Netcode::Testing::In;

// A flat deathmatch arena whose layout tests can rely on whatever the real maps look like: an open floor
// 100 units across and one wall 20 long and 4 high across the x = 0 line, from z = -10 to 10.
inline constexpr const char* kTestArena = "TestArena";
inline void RegisterTestArena() {
    Engine::Peer::Current().Scenes().Register(kTestArena, [] {
        auto* floor = Engine::SceneObject::Create("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<Engine::BoxCollider>()->SetSize({100, 1, 100});
        auto* wall = Engine::SceneObject::Create("Wall");
        wall->transform().SetPosition({0, 2, 0});
        wall->AddComponent<Engine::BoxCollider>()->SetSize({0.5f, 4, 20});
        Content::BuildDeathMatchMode({{{-30, 0, -30}, 45}, {{30, 0, 30}, -135}, {{-30, 0, 30}, 135}});
    });
}

class DeathMatchPeers {
public:
    Engine::LogCapture log;
    TestSupport::GameNetPeers net;

    // A device named `name`; `setUp` runs inside it after the content is registered.
    Engine::Peer& AddDevice(const std::string& name, const std::function<void()>& setUp = {}) {
        Engine::Peer& peer = net.AddPeer(name, [&, name, setUp] {
            Engine::Peer::Current().Device().deviceUniqueIdentifier = "device-" + name;
            Content::NetworkSetup setup;
            setup.makeTransport = [this, name] { return net.network.CreateTransport(name); };
            Content::RegisterNetworkContent(setup);
            Content::RegisterGameContent();
            RegisterTestArena();
            if (setUp) setUp();
            Engine::Peer::Current().Scenes().LoadScene(Content::kMenuScene);
        });
        net.Step();
        return peer;
    }

    // Hosts on the first device, joins the others and changes everybody to `map`.
    void StartMatch(const std::vector<Engine::Peer*>& devices, const std::string& map = Content::kTestMapScene) {
        Engine::Peer& host = *devices.front();
        In(host, [] { KeshNetworkManager::Singleton()->StartHost(); });
        for (std::size_t i = 1; i < devices.size(); ++i)
            In(*devices[i], [&] {
                KeshNetworkManager::Singleton()->networkAddress = host.name();
                KeshNetworkManager::Singleton()->StartClient();
            });
        net.Step(10);
        In(host, [&] { KeshNetworkManager::Singleton()->ServerChangeScene(map); });
        net.Step(30);
    }

    static DeathMatch* Mode(Engine::Peer& p) { return In(p, [&] { return p.scene().FindObjectOfType<DeathMatch>(); }); }
    static Tessary::BaseNetworkPlayer* Player(Engine::Peer& viewer, std::uint32_t netId) {
        auto& spawned = Netcode::NetworkSystem::Of(viewer).client().spawned();
        auto it = spawned.find(netId);
        return it == spawned.end() ? nullptr : it->second->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>();
    }
    static std::uint32_t LocalPlayerId(Engine::Peer& p) {
        auto* local = Netcode::NetworkSystem::Of(p).client().localPlayer();
        return local ? local->netId() : 0;
    }
};

}  // namespace Korvane::Testing
