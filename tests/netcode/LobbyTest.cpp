// The lobby and the room screens between a host and clients in one process, on the virtual clock over the
// in-memory network; and the two input rules they rely on (typed addresses, names from peers).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "game/account/AccountManager.h"
#include "game/content/NetworkScenes.h"
#include "game/modes/DeathMatch.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/MenuPlayer.h"
#include "game/net/MultiplayerLobby.h"
#include "game/net/RoomEntryScreens.h"
#include "game/util/PlayerNameRule.h"
#include "netcode/DiscoverySocket.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using Engine::Peer;
using Netcode::Testing::In;

// Each row gives a raw name and what may be shown of it. The accented letter takes two bytes but
// counts as one character, so that row goes from 31 characters to 25, which are 26 bytes. Names
// with nothing usable left get the fallback instead of an empty banner.
TEST(PlayerNameRule, NamesFromPeersAreBoundedToTheDisplayNameRule) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Alice", "Alice"},
        {"Ali\nce\x7f", "Alice"},                                // control characters dropped
        {std::string(40, 'x'), std::string(25, 'x')},           // cut to 25 characters
        {"\xc3\xa9" + std::string(30, 'e'), "\xc3\xa9" + std::string(24, 'e')},  // by characters, not bytes
        {"", FallbackPlayerName},
        {"   ", FallbackPlayerName},
        {"\xff\xfe", FallbackPlayerName},                        // not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(BoundedPlayerName(c.in), c.out) << c.in;
}

// An empty host means localhost, with or without a port. Refused are octets above 255, addresses
// with fewer than four parts, ports outside 1 to 65535, a colon with no port after it, and host
// names other than localhost.
TEST(RoomAddress, OnlyIPv4AddressesAndLocalhostWithAnOptionalPort) {
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        int port;  // 0: none
    } cases[] = {
        {"", true, "localhost", 0},          {"192.168.1.20", true, "192.168.1.20", 0},
        {"127.0.0.1:7777", true, "127.0.0.1", 7777}, {"localhost:9000", true, "localhost", 9000},
        {"not an address", false, "", 0},   {"256.1.1.1", false, "", 0},
        {"1.2.3", false, "", 0},             {"1.2.3.4:0", false, "", 0},
        {"1.2.3.4:70000", false, "", 0},     {"example.com", false, "", 0},
        {"1.2.3.4:", false, "", 0},          {":7777", true, "localhost", 7777},
    };
    for (const Case& c : cases) {
        auto parsed = RoomAddress::Parse(c.text);
        // Stops the test on a mismatch, so below this a missing value can only be a row that
        // expects refusal.
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.host) << c.text;
        // Zero can stand for "no port" because a typed port 0 is refused and so never comes out of
        // Parse.
        EXPECT_EQ(parsed->port.value_or(0), c.port) << c.text;
    }
}

class LobbyTest : public ::testing::Test {
protected:
    // Runs no frames itself: the menu scene is only requested here, and callers must step the net
    // before they use the lobby or the manager. The device name doubles as transport name and
    // display name, so banners can be compared with device names.
    Peer& AddDevice(const std::string& name) {
        return net.AddPeer(name, [&, name] {
            Content::NetworkSetup setup;
            setup.makeTransport = [this, name] { return net.network.CreateTransport(name); };
            setup.menu = Content::NetworkSetup::MenuContent::Screens;
            setup.discovery = discovery;
            Content::RegisterNetworkContent(setup);
            Account::AccountManager::DisplayName(name);
            Peer::Current().Scenes().LoadScene(Content::kMenuScene);
        });
    }
    static KeshNetworkManager* Manager(Peer& p) { return In(p, [] { return KeshNetworkManager::Singleton(); }); }
    static MultiplayerLobby* Lobby(Peer& p) { return In(p, [] { return MultiplayerLobby::Singleton(); }); }
    // The lobby may not exist yet, which counts as not shown.
    static bool LobbyShown(Peer& p) { return Lobby(p) && Lobby(p)->sceneObject().activeInHierarchy(); }
    // Sorted: banners appear in the order the players' objects reach each peer.
    static std::vector<std::string> Banners(Peer& p) {
        std::vector<std::string> names;
        // Walks the peer's scene from its roots and gathers the name on every banner. An inactive
        // object ends its branch, so banners under a hidden parent are left out and the result is
        // what the player would see.
        In(p, [&] {
            for (auto* root : p.scene().RootObjects()) {
                std::function<void(Engine::SceneObject&)> walk = [&](Engine::SceneObject& o) {
                    if (!o.activeSelf()) return;
                    if (auto* b = o.GetComponent<MenuPlayerBanner>()) names.push_back(b->NameUI->text());
                    for (auto* c : o.transform().children()) walk(c->sceneObject());
                };
                walk(*root);
            }
        });
        std::sort(names.begin(), names.end());
        return names;
    }
    // The host must be the device called "Alice", since the client connects to that name. The
    // first frames bring up both menus, the host starts before the client dials, and the last
    // second covers connecting and spawning both players' objects.
    void HostAndJoin(Peer& host, Peer& client) {
        net.Step(3);
        In(host, [&] { Manager(host)->StartHost(); });
        Manager(client)->networkAddress = "Alice";  // the host's transport is named after its device
        In(client, [&] { Manager(client)->StartClient(); });
        net.StepSeconds(1);
    }

    void SetUp() override {
        // Discovery only ever asks this machine.
        discovery.port = FreeUdpPort();
        discovery.broadcastAddress = "127.255.255.255";
    }
    static uint16_t FreeUdpPort() {
        Netcode::DiscoverySocket probe({});
        std::string error;
        probe.OpenForClient(error);
        return probe.LocalPort();
    }

    // Declaration order matters: net is destroyed first, while the settings and the log that its
    // peers use are still alive. The log also exists before any peer can write to it.
    Netcode::DiscoverySettings discovery;
    Engine::LogCapture log;
    TestSupport::GameNetPeers net;
};

// Follows one lobby through a chain of changes, each step starting from the values the last one
// left. The half seconds between them let the host's values reach the client.
TEST_F(LobbyTest, ClientsFollowTheHostsSettingsAndTheirSelectorsWriteNothing) {
    Peer& host = AddDevice("Alice");
    Peer& client = AddDevice("Bob");
    EXPECT_FALSE(LobbyShown(host));
    HostAndJoin(host, client);
    ASSERT_TRUE(LobbyShown(host));
    ASSERT_TRUE(LobbyShown(client));
    EXPECT_EQ(Banners(host), (std::vector<std::string>{"Alice", "Bob"}));
    EXPECT_EQ(Banners(client), (std::vector<std::string>{"Alice", "Bob"}));
    MultiplayerLobby* h = Lobby(host);
    MultiplayerLobby* c = Lobby(client);
    EXPECT_TRUE(h->Title_IPAdress->sceneObject().activeSelf());
    EXPECT_FALSE(c->Title_IPAdress->sceneObject().activeSelf());
    // The whole group is switched off, so the client sees the bot selector but cannot press it.
    EXPECT_FALSE(In(client, [&] { return c->BOTSelectorRoot->GetComponent<Engine::Ui::CanvasGroup>()->interactable; }));
    EXPECT_FALSE(c->StartButton->interactable);

    // The client's own selector steps and handlers change nothing anywhere.
    In(client, [&] {
        c->BOTSelector->ForwardClick();
        c->OnBOTCountIDSelected();
        c->OnModeSelected();
    });
    net.StepSeconds(0.5);
    EXPECT_EQ(h->BOTCountID.value(), 0);
    EXPECT_EQ(c->BOTCountID.value(), 0);
    // One refusal comes from the selector step, which calls the handler itself, and one from the
    // direct call.
    EXPECT_EQ(log.Count("[Server] function 'MultiplayerLobby.OnBOTCountIDSelected' called when server was not active"), 2u);

    // The host steps bots to 2 and the map on: the client follows; a count above 0 shows the difficulty.
    In(host, [&] {
        h->BOTSelector->ForwardClick();
        h->BOTSelector->ForwardClick();
        h->mapSelector->ForwardClick();
    });
    net.StepSeconds(0.5);
    EXPECT_EQ(c->BOTCountID.value(), 2);
    EXPECT_EQ(c->BOTCount, 2);
    EXPECT_TRUE(c->BOTDifficultSelector->sceneObject().activeSelf());
    EXPECT_EQ(c->MapID.value(), 1);
    EXPECT_EQ(c->mapSelector->index, 1);
    // Carries the lobby's choices over to the match: bot count 2 turns the bot logic on and sets
    // DeathMatch::BOTCount. Both are read inside In because each peer has its own.
    In(host, [&] { h->ServerUpdateMatchSetting(); });
    EXPECT_TRUE(In(host, [] { return KeshNetworkManager::ServerEnableBOTLogic(); }));
    EXPECT_EQ(In(host, [] { return DeathMatch::BOTCount(); }), 2);

    // Zombie survival: the map goes back to 0 on every peer, the panels swap, the bot settings stay.
    In(host, [&] { h->modeSelector->ForwardClick(); });
    net.StepSeconds(0.5);
    for (MultiplayerLobby* l : {h, c}) {
        EXPECT_EQ(l->ModeID.value(), 1);
        EXPECT_EQ(l->MapID.value(), 0);
        EXPECT_FALSE(l->DeathMatchSettings->activeSelf());
        EXPECT_TRUE(l->ZombieSurvivalSettings->activeSelf());
    }
    In(host, [&] {
        // Switched off by hand to show that the update leaves it alone in this mode. With
        // BOTCountID still at 2, deathmatch would have turned it back on.
        KeshNetworkManager::ServerEnableBOTLogic() = false;
        h->ServerUpdateMatchSetting();
    });
    EXPECT_FALSE(In(host, [] { return KeshNetworkManager::ServerEnableBOTLogic(); }));
    EXPECT_EQ(In(host, [] { return DeathMatch::BOTCount(); }), 2);
    EXPECT_FALSE(h->StartButton->interactable);  // no zombie-survival map yet: nothing to start

    // Back to deathmatch with no bots: the difficulty hides and the bots stay off for the next match.
    In(host, [&] {
        h->modeSelector->ForwardClick();
        // The number of clicks depends on how many options the selector has: position 2 plus 8
        // steps is 10, which must be a whole number of rounds to end at 0.
        for (int i = 0; i < 8; ++i) h->BOTSelector->ForwardClick();  // 2 -> wraps round to 0
    });
    net.StepSeconds(0.5);
    EXPECT_EQ(c->BOTCountID.value(), 0);
    EXPECT_FALSE(c->BOTDifficultSelector->sceneObject().activeSelf());
    In(host, [&] { h->ServerUpdateMatchSetting(); });
    EXPECT_FALSE(In(host, [] { return KeshNetworkManager::ServerEnableBOTLogic(); }));
}

TEST_F(LobbyTest, AClientsUploadedNameIsBoundedBeforeItsBanner) {
    Peer& host = AddDevice("Alice");
    Peer& client = AddDevice("Bob");
    // Set before joining, because the client sends its name when it connects.
    In(client, [] { Account::AccountManager::DisplayName("Mallory\r\n" + std::string(60, 'M')); });
    HostAndJoin(host, client);
    auto names = Banners(host);
    // Must stop the test here, as names[1] is read next.
    ASSERT_EQ(names.size(), 2u);
    // The line break is dropped, then the 7 letters of "Mallory" and 18 more fill the 25
    // characters.
    EXPECT_EQ(names[1], "Mallory" + std::string(18, 'M'));  // "Alice" sorts first
    // The client sees the same short form of its own name, so the bounded name is what gets
    // shared, not just what the host draws.
    EXPECT_EQ(Banners(client), names);
}

TEST_F(LobbyTest, TheHostLeavingReturnsTheClientToItsPageWithTheDisconnectedPopUp) {
    Peer& host = AddDevice("Alice");
    Peer& client = AddDevice("Bob");
    HostAndJoin(host, client);
    ASSERT_TRUE(LobbyShown(client));
    In(host, [&] { Lobby(host)->LeaveLobby(); });
    net.StepSeconds(1);
    EXPECT_FALSE(LobbyShown(client));
    EXPECT_FALSE(LobbyShown(host));
    EXPECT_EQ(Banners(client).size(), 0u);
    // Both peers write to the same capture, so two lines mean one for the client and one for the
    // host, which is also a client of its own room.
    EXPECT_GE(log.Count("KeshNetworkmanager.OnStopClient()"), 2u);
}

// No host runs here. The room is written straight into the discovery table, so nothing can renew
// it and only its age decides when its bar goes.
TEST_F(LobbyTest, ARoomThatStopsAnsweringLeavesTheListAfterTheTimeOut) {
    Peer& device = AddDevice("Bob");
    net.Step(3);
    SearchLANRoom* list = nullptr;
    In(device, [&] {
        auto* page = Engine::SceneObject::Create("RoomList");
        auto* rows = Engine::SceneObject::Create("Rows");
        list = page->AddComponent<SearchLANRoom>();
        // The rows object and the template are set before any frame runs, so the page has them
        // when it first builds its bars.
        list->ServerInfoBarInstancesRoot = rows;
        list->roomBarTemplate = [](Engine::Transform& parent) {
            auto* bar = Engine::SceneObject::Create("RoomBar", &parent);
            bar->AddComponent<ServerInfoBar>();
            return bar;
        };
        DiscoveryResponse room;
        room.RoomName = "Alice's room";
        room.serverId = 42;
        // The age counts from this moment; an entry left without a time would not start out fresh.
        room.recievedTime = Engine::Time::time();
        KeshNetworkDiscovery::Singleton()->FoundedServers[42] = room;
    });
    net.Step(2);
    // Reads the list anew on each call, as the page adds and removes bars while frames run.
    auto bars = [&] { return list->ServerInfoBarInstances.size(); };
    EXPECT_EQ(bars(), 1u);
    // Together with the two frames before it this stays just under the 20 s limit; the next second
    // takes the room past it. The page drops the bar by itself, with no clean-up call from the
    // test.
    net.StepSeconds(19.5);
    EXPECT_EQ(bars(), 1u);
    net.StepSeconds(1.0);
    EXPECT_EQ(bars(), 0u);
    // Pressing the bar of a dropped room does nothing.
    In(device, [&] { list->ConnectToRoom(42); });
    // Still offline means that no connection attempt was started for the missing id.
    EXPECT_EQ(Manager(device)->mode(), Netcode::NetworkMode::Offline);
}

}  // namespace
}  // namespace Korvane
