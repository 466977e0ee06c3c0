/*
 * Plays the game's network layer through on several simulated devices joined by an in-memory
 * network. AddDevice gives each device its own content, pop-up handler and menu scene; a test then
 * starts a host, joins clients and steps all of them together, so timings are counted in simulated
 * frames. The tests follow a connection from version check and admission through player creation
 * and map changes to its end. Later ones call the spawner, the map catalogue and the animator
 * parameters directly. Pop-ups and log lines gathered by the fixture are the main evidence of what
 * a user would see.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/anim/Animator.h"
#include "game/content/NetPlayer.h"
#include "game/net/AnimatorNetworkParameters.h"
#include "game/content/DeathMatchMap.h"
#include "game/content/NetworkScenes.h"
#include "game/util/MapAsset.h"
#include "game/net/BasicAuthenticator_CheckVersion.h"
#include "game/net/GameScenePlayerSpawner.h"
#include "game/net/InfoPopupChannel.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/MenuMainPage.h"
#include "game/net/ModeMapManager.h"
#include "netcode/NetworkIdentity.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using Engine::LogCapture;
using Engine::Peer;
using Netcode::NetworkMode;
using Netcode::NetworkSystem;
using Netcode::Testing::In;

class GameNet : public ::testing::Test {
protected:
    // Declared before the peers: the peers' shutdown still shows pop-ups and logs.
    std::map<std::string, std::vector<std::string>> popups;  // peer → titles in order
    // Does not line up with the titles by index: the "Connection Failed." entry is added to the
    // titles alone, so this list can be shorter.
    std::map<std::string, std::vector<std::string>> popupTexts;  // peer → descriptions in order
    LogCapture log;
    TestSupport::GameNetPeers net;

    Peer& AddDevice(const std::string& name, const std::string& versionCode = Version::versionCode,
                    const std::string& password = "Korvane LAN") {
        // Name, version and password are captured by value, so the setup function does not depend
        // on the caller's strings staying alive.
        Peer& peer = net.AddPeer(name, [&, name, versionCode, password] {
            Content::NetworkSetup setup;
            setup.makeTransport = [this, name] { return net.network.CreateTransport(name); };
            setup.versionCode = versionCode;
            setup.password = password;
            // Content has to be registered before the menu scene is loaded, because the scene
            // brings in the network manager that this setup configures.
            Content::RegisterNetworkContent(setup);
            InfoPopupChannel::SetHandler([this, name](const std::string& title, const std::string& text) {
                popups[name].push_back(title);
                popupTexts[name].push_back(text);
            });
            // What the room screens do: a lost or refused connection reads "Connection Failed.".
            KeshNetworkManager::OnClientDisconnectEvent().Add(
                [this, name] { popups[name].push_back("Connection Failed."); });
            Engine::Peer::Current().Scenes().LoadScene(Content::kMenuScene);
        });
        // One step runs before the device is handed back, as callers ask for its manager straight
        // away.
        net.Step();
        return peer;
    }
    // The singleton belongs to the current peer, so the lookup has to run inside In; called
    // outside, it would not be tied to device `p`.
    static KeshNetworkManager* Manager(Peer& p) { return In(p, [] { return KeshNetworkManager::Singleton(); }); }
    static NetworkSystem& Net(Peer& p) { return NetworkSystem::Of(p); }
    // Only starts the connection; the caller has to step the network before it is complete. The
    // address is fixed, so the hosting device must be named "host".
    void Join(Peer& p) {
        Manager(p)->networkAddress = "host";
        In(p, [&] { Manager(p)->StartClient(); });
    }
    // Hosts on `host`, has every client join it and lets the joins settle.
    void HostAndJoin(Peer& host, std::initializer_list<Peer*> clients) {
        In(host, [&] { Manager(host)->StartHost(); });
        for (Peer* c : clients) Join(*c);
        net.Step(10);
    }
    // Reads the viewer's client-side table, so it returns the players that this device sees, not
    // the server's own list.
    static std::vector<Netcode::NetworkIdentity*> Players(Peer& viewer) {
        std::vector<Netcode::NetworkIdentity*> out;
        for (auto& [id, identity] : Net(viewer).client().spawned())
            if (identity->sceneObject().CompareTag("Player")) out.push_back(identity);
        return out;
    }
    size_t LogCountOn(const std::string& peer, const std::string& text) {
        size_t n = 0;
        // Compares the whole line and the device name, and adds each match as 0 or 1. A line that
        // merely contains the text is not counted.
        for (auto& line : log.Lines()) n += line.peer == peer && line.text == text;
        return n;
    }
};

TEST_F(GameNet, ClientsOfTheSameVersionAreAcceptedAndGetAPlayer) {
    Peer& host = AddDevice("host");
    Peer& a = AddDevice("a");
    Peer& b = AddDevice("b");
    int connectEvents = 0;
    // Events belong to a device, so the listener is added with `a` as the current peer; b's
    // connection does not raise this count.
    In(a, [&] { KeshNetworkManager::OnClientConnectEvent().Add([&] { ++connectEvents; }); });
    int hostEvents = 0;
    In(host, [&] { KeshNetworkManager::OnStartHostEvent().Add([&] { ++hostEvents; }); });
    ASSERT_TRUE(In(host, [&] { return Manager(host)->StartHost(); }));
    EXPECT_EQ(hostEvents, 1);
    Join(a);
    Join(b);
    net.Step(10);
    EXPECT_EQ(connectEvents, 1);
    // The host's own local connection counts too: one plus the two clients.
    EXPECT_EQ(Net(host).server().connections().size(), 3u);
    for (auto& [id, conn] : Net(host).server().connections()) {
        EXPECT_TRUE(conn->isAuthenticated);
        ASSERT_TRUE(conn->identity) << id;
        EXPECT_EQ(conn->identity->assetId, Content::kLobbyPlayerTemplate);
    }
    for (Peer* p : {&host, &a, &b}) EXPECT_EQ(Players(*p).size(), 3u) << p->name();
    EXPECT_TRUE(log.Contains("KeshNetworkmanager.OnStartHost"));
    // A normal join must leave no error in the shared log, on whichever device it might occur.
    EXPECT_EQ(log.CountLevel(Engine::LogLevel::Error), 0u) << log.Dump();
}

// One rejected login. The name becomes part of the test's name, where GoogleTest accepts only
// letters, digits and underscores.
struct Refusal {
    const char* name;
    const char* versionCode;
    const char* password;
};

class GameNetRefusal : public GameNet, public ::testing::WithParamInterface<Refusal> {};

TEST_P(GameNetRefusal, IsRefusedWithCode200AndShowsWrongVersionThreeSecondsLater) {
    Peer& host = AddDevice("host");
    Peer& bad = AddDevice("bad", GetParam().versionCode, GetParam().password);
    In(host, [&] { Manager(host)->StartHost(); });
    Join(bad);
    // The steps add up along one time line: 0.5 s for the refusal, 1.5 s for the closed
    // connection, 2.8 s with no third pop-up yet, and 3.2 s with it. The last message therefore
    // has to appear between 2.8 and 3.2 seconds.
    net.StepSeconds(0.5);
    EXPECT_TRUE(log.Contains("Authentication Response: Wrong Version")) << log.Dump();
    net.StepSeconds(1.0);  // the server closes the connection one second after its answer
    EXPECT_EQ(Net(bad).mode(), NetworkMode::Offline);
    EXPECT_EQ(Net(host).server().connections().size(), 1u);
    // The first title comes through the pop-up handler and the second from the disconnect event,
    // and their order is part of the check.
    EXPECT_EQ((popups["bad"]), (std::vector<std::string>{"Disconnected", "Connection Failed."}));
    net.StepSeconds(1.3);
    EXPECT_EQ(popups["bad"].size(), 2u);  // not yet three seconds after the refusal
    net.StepSeconds(0.4);
    EXPECT_EQ((popups["bad"]), (std::vector<std::string>{"Disconnected", "Connection Failed.", "Wrong Version"}));
    EXPECT_TRUE(popups["host"].empty());

    // A retry with the right values is authenticated afresh.
    In(bad, [&] {
        // The credentials live on the authenticator beside the manager, so correcting them there
        // is enough for the next join; the device is not set up again.
        auto* auth = Manager(bad)->sceneObject().GetComponent<Authenticators::BasicAuthenticator_CheckVersion>();
        auth->versionCode = Version::versionCode;
        auth->password = "Korvane LAN";
    });
    Join(bad);
    net.Step(10);
    EXPECT_EQ(Net(bad).mode(), NetworkMode::ClientOnly);
    EXPECT_EQ(Net(host).server().connections().size(), 2u);
    EXPECT_EQ(Players(bad).size(), 2u);
}

// Each case differs from the accepted login in a single value. Two of them differ only in letter
// case, which shows that both comparisons are case-sensitive.
INSTANTIATE_TEST_SUITE_P(Cases, GameNetRefusal,
                         ::testing::Values(Refusal{"OtherVersion", "1.8f6", "Korvane LAN"},
                                           Refusal{"OtherPassPhrase", "1.8f5", "korvane lan"},
                                           Refusal{"VersionInOtherCase", "1.8F5", "Korvane LAN"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The server side of the version check, seen from the wire by a client that speaks it by hand.
TEST_F(GameNet, ServerAnswersSuccessOrWrongVersionAndClosesOneSecondAfterARefusal) {
    Peer& host = AddDevice("host");
    In(host, [&] { Manager(host)->StartHost(); });
    struct Case {
        const char* version;
        uint8_t code;
        const char* message;
    };
    // Both cases run against the same host. The version is part of the transport's name, so the
    // two raw clients have different names.
    for (const Case& c : {Case{"1.8f5", 100, "Success"}, Case{"1.8F5", 200, "Wrong Version"}}) {
        auto raw = net.network.CreateTransport(std::string("raw") + c.version);
        std::vector<std::vector<uint8_t>> packets;
        bool closed = false;
        raw->OnClientData = [&](std::span<const uint8_t> p, Netcode::Channel) { packets.emplace_back(p.begin(), p.end()); };
        raw->OnClientDisconnected = [&] { closed = true; };
        std::string error;
        raw->ClientConnect("host", 7777, error);
        // The raw transport belongs to no device, so stepping the network does not poll it; each
        // frame has to do both.
        auto pump = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                net.Step();
                raw->Poll();
            }
        };
        pump(3);
        Netcode::MessageBatch batch;
        Netcode::NetworkWriter w;
        // A message travels as its id and serialised fields inside a batch, so the request is
        // written, wrapped and only then sent.
        Authenticators::AuthRequestMessage{c.version, "Korvane LAN"}.Serialize(w);
        batch.Add(Authenticators::AuthRequestMessage::kId, w.Data());
        raw->ClientSend(Netcode::Channel::Reliable, batch.Data());
        pump(3);
        ASSERT_FALSE(packets.empty()) << c.version;
        std::vector<Netcode::FramedMessage> messages;
        ASSERT_TRUE(Netcode::UnpackMessages(packets[0], 1024, messages, error));
        ASSERT_EQ(messages[0].id, Authenticators::AuthResponseMessage::kId);
        // The code is checked as the first raw byte of the payload before the message is decoded,
        // which pins the layout on the wire and not just the round trip.
        EXPECT_EQ(std::vector<uint8_t>(messages[0].payload.begin(), messages[0].payload.end())[0], c.code);
        Netcode::NetworkReader r(messages[0].payload);
        Authenticators::AuthResponseMessage response;
        response.Deserialize(r);
        EXPECT_EQ(response.message, c.message);
        if (c.code == 100) {
            EXPECT_EQ(messages.size(), 2u);  // and the scene to be in
            // An accepted connection stays open, so the checks on closing below apply to the
            // refusal alone.
            continue;
        }
        // Three frames have passed since the request, so this reaches about 0.9 s after it. The 12
        // frames that follow add 0.2 s and end at about 1.1 s, with the one-second limit in
        // between.
        net.StepSeconds(0.85);
        raw->Poll();
        EXPECT_FALSE(closed) << "closed before the second was up";
        pump(12);
        EXPECT_TRUE(closed);
    }
}

TEST_F(GameNet, BareConnectionsThatNeverAuthenticateAreDroppedAfterFiveSeconds) {
    Peer& host = AddDevice("host");
    In(host, [&] { Manager(host)->StartHost(); });
    std::vector<std::unique_ptr<Netcode::Transport>> bare;
    int closed = 0;
    // These clients connect but never send a login, so they remain unauthenticated.
    for (int i = 0; i < 3; ++i) {
        bare.push_back(net.network.CreateTransport("bare" + std::to_string(i)));
        bare.back()->OnClientDisconnected = [&] { ++closed; };
        std::string error;
        ASSERT_TRUE(bare.back()->ClientConnect("host", 7777, error));
    }
    auto pump = [&](double seconds) {
        // One simulated second is 60 steps. The bare transports are polled by hand in each of
        // them, or they would never notice being closed.
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            net.Step();
            for (auto& t : bare) t->Poll();
        }
    };
    // 4.5 seconds lie just inside the five-second limit, and the further second takes the total to
    // 5.5.
    pump(4.5);
    EXPECT_EQ(Net(host).server().connections().size(), 4u) << "the host's own and three waiting";
    pump(1);
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(Net(host).server().connections().size(), 1u);
    EXPECT_EQ(log.Count("not authenticated in time", Engine::LogLevel::Warning), 3u);
}

TEST_F(GameNet, AFullHostAnswersServerFullAtOnceAndTheClientShowsIt) {
    Peer& host = AddDevice("host");
    Peer& first = AddDevice("first");
    Peer& late = AddDevice("late");
    // The limit does not count the host's own connection: with 1 allowed, one remote client fits,
    // which makes two connections in the table.
    Manager(host)->maxConnections = 1;
    HostAndJoin(host, {&first});
    ASSERT_EQ(Net(first).mode(), NetworkMode::ClientOnly);
    Join(late);
    net.Step(6);  // a tenth of a second
    EXPECT_EQ(Net(late).mode(), NetworkMode::Offline);
    // The reason reaches the refused client itself, and the pop-up text below is built around the
    // same words.
    EXPECT_EQ(Net(late).client().serverReason(), "server full");
    ASSERT_FALSE(popupTexts["late"].empty());
    EXPECT_EQ(popupTexts["late"].front(), "The server closed the connection: server full.");
    EXPECT_EQ(Net(first).mode(), NetworkMode::ClientOnly) << "the player inside stays";
    EXPECT_EQ(Net(host).server().connections().size(), 2u);
}

TEST_F(GameNet, MapChangeOpensTheLoadingScreenOncePerDeviceAndPlacesPlayersAtSuccessiveSpawnPoints) {
    Peer& host = AddDevice("host");
    Peer& a = AddDevice("a");
    Peer& b = AddDevice("b");
    HostAndJoin(host, {&a, &b});

    In(host, [&] { Manager(host)->ServerChangeScene(Content::kTestMapScene); });
    // Half a second at 60 steps per second, for each device to load the map and receive its new
    // player.
    net.Step(30);
    // The host is server and client at once, yet it too must open the loading screen just one
    // time.
    for (const char* name : {"host", "a", "b"}) EXPECT_EQ(LogCountOn(name, "Activing Loading Screen"), 1u) << name;
    for (Peer* p : {&host, &a, &b}) {
        EXPECT_EQ(p->Scenes().activeSceneName(), Content::kTestMapScene);
        auto players = Players(*p);
        ASSERT_EQ(players.size(), 3u) << p->name();
        // The lobby players have been replaced by the map's own template, and each device has to
        // see that for all three.
        for (auto* identity : players) EXPECT_EQ(identity->assetId, Content::kNetPlayerTemplate);
    }
    // Successive spawn points of the map's data in the order of the connection table, wrapping over them.
    const auto map = MapData::Load(Content::kTestMapScene);
    // With fewer than three points, players would share one and the check for successive points
    // would say little.
    ASSERT_TRUE(map && map->spawnPoints.size() >= 3);
    const int count = static_cast<int>(map->spawnPoints.size());
    std::vector<int> used;
    for (auto& [id, conn] : Net(host).server().connections()) {
        auto at = conn->identity->sceneObject().transform().position();
        int found = -1;
        // Turns a player's position back into the index of its spawn point; -1 remains if the
        // player stands on none of them.
        for (int i = 0; i < count; ++i)
            if (Engine::Vector3::Distance(at, map->spawnPoints[static_cast<std::size_t>(i)].position) < 1e-4f) found = i;
        ASSERT_NE(found, -1);
        used.push_back(found);
    }
    // The first point may be any of them, so only the steps from it are checked. With 4 points and
    // a first index of 3, the next two must be 0 and 1.
    EXPECT_EQ(used[1], (used[0] + 1) % count);
    EXPECT_EQ(used[2], (used[1] + 1) % count);

    // A late joiner gets the map's template.
    Peer& late = AddDevice("late");
    Join(late);
    net.Step(30);
    EXPECT_EQ(late.Scenes().activeSceneName(), Content::kTestMapScene);
    // Someone who joins while the map is running goes through the loading screen as well, once.
    EXPECT_EQ(LogCountOn("late", "Activing Loading Screen"), 1u);
    auto* latePlayer = Net(late).client().localPlayer();
    ASSERT_NE(latePlayer, nullptr);
    EXPECT_EQ(latePlayer->assetId, Content::kNetPlayerTemplate);
    EXPECT_EQ(Players(host).size(), 4u);

    // Back to the menu: no loading screen anywhere; the menu's second manager gives way to the first.
    Manager(host)->RoomName = "Kept";
    auto* firstManager = Manager(host);
    In(host, [&] { Manager(host)->ServerChangeScene(Content::kMenuScene); });
    net.Step(30);
    EXPECT_EQ(Manager(host), firstManager);
    EXPECT_EQ(Manager(host)->RoomName, "Kept");
    // Two managers would mean that the copy which came with the reloaded menu had not removed
    // itself.
    EXPECT_EQ(In(host, [] { return Engine::Peer::Current().scene().FindObjectsOfType<KeshNetworkManager>().size(); }), 1u);
    // The count stays at 1 from the earlier change to the map, so returning to the menu has added
    // none.
    for (const char* name : {"host", "a", "b", "late"}) EXPECT_EQ(LogCountOn(name, "Activing Loading Screen"), 1u) << name;
    for (Peer* p : {&host, &a, &b, &late}) EXPECT_EQ(p->Scenes().activeSceneName(), Content::kMenuScene);
    EXPECT_EQ(log.CountLevel(Engine::LogLevel::Error), 0u) << log.Dump();
}

TEST_F(GameNet, StoppingTheHostInAMapShowsDisconnectedEverywhereAndReturnsToTheMenu) {
    Peer& host = AddDevice("host");
    Peer& a = AddDevice("a");
    Peer& b = AddDevice("b");
    HostAndJoin(host, {&a, &b});
    In(host, [&] { Manager(host)->ServerChangeScene(Content::kTestMapScene); });
    net.Step(30);
    // Stops server and local client together, so the host has to go through the same return to the
    // menu as the others.
    In(host, [&] { Manager(host)->StopHost(); });
    net.Step(10);
    for (Peer* p : {&host, &a, &b}) {
        EXPECT_EQ(p->Scenes().activeSceneName(), Content::kMenuScene) << p->name();
        EXPECT_EQ(Net(*p).mode(), NetworkMode::Offline);
        ASSERT_FALSE(popups[p->name()].empty());
        // Only the first title is compared, because the disconnect event adds "Connection Failed."
        // to the same list.
        EXPECT_EQ(popups[p->name()].front(), "Disconnected") << p->name();
        // The manager survived both scene changes; the second copies destroyed themselves.
        EXPECT_EQ(In(*p, [] { return Engine::Peer::Current().scene().FindObjectsOfType<KeshNetworkManager>().size(); }), 1u);
    }
    EXPECT_TRUE(log.Contains("Loading Menu Scene"));
}

TEST_F(GameNet, ClientStoppingAtTheMenuFallsBackToTheMainPage) {
    Peer& host = AddDevice("host");
    Peer& a = AddDevice("a");
    HostAndJoin(host, {&a});
    auto* page = In(a, [] { return UI::MenuMainPage::SingletonInstance(); });
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->sceneObject().activeSelf());  // a client runs: the lobby is in front
    // No frame is stepped before the checks, so the page has to come back within StopClient
    // itself.
    In(a, [&] { Manager(a)->StopClient(); });
    EXPECT_TRUE(log.Contains("Trying to activating MenuDisconnected default page"));
    EXPECT_TRUE(page->sceneObject().activeSelf());

    // With a recorded page, that page comes back instead.
    auto* roomPage = In(a, [] { return Engine::SceneObject::Create("RoomPage"); });
    // Hidden first, so that finding it active later proves that the manager switched it on.
    roomPage->SetActive(false);
    Manager(a)->MenuDisconnectedPage = roomPage;
    // The manager acts on the recorded page when a client stops, so the device has to join again
    // first.
    Join(a);
    net.Step(10);
    In(a, [&] { Manager(a)->StopClient(); });
    EXPECT_TRUE(roomPage->activeSelf());
    EXPECT_TRUE(log.Contains("Activating MenuDisconnectedPage"));
}

TEST_F(GameNet, SpawnerReusesPointsCyclicallyAndReturnsTheLastIndexUsed) {
    Peer& host = AddDevice("host");
    Peer& a = AddDevice("a");
    Peer& b = AddDevice("b");
    HostAndJoin(host, {&a, &b});
    In(host, [&] {
        auto* single = Engine::SceneObject::Create("Only");
        single->transform().SetPosition({3, 0, 4});
        // Three connections share a single point, so the cycle returns to index 0 each time.
        int index = GameScenePlayerSpawner::SetSpawnPlayerForThisScene(Content::kNetPlayerTemplate, {&single->transform()});
        EXPECT_EQ(index, 0);
        std::vector<Engine::Transform*> two;
        for (int i = 0; i < 2; ++i) {
            auto* p = Engine::SceneObject::Create("P" + std::to_string(i));
            // Each point's x equals its index, so positions can be compared with the returned
            // index directly.
            p->transform().SetPosition({float(i), 0, 0});
            two.push_back(&p->transform());
        }
        index = GameScenePlayerSpawner::SetSpawnPlayerForThisScene(Content::kNetPlayerTemplate, two);
        // Three connections over two points: the start point is used last, so the first connection sits
        // one past the returned index, the second on the other point, the third on the returned one.
        std::vector<float> xs;
        for (auto& [id, conn] : Net(host).server().connections()) xs.push_back(conn->identity->transform().position().x);
        // The third connection takes the returned index, and the first shares its point because
        // two points repeat after two steps. If 1 is returned, the x values are 1, 0, 1.
        EXPECT_EQ(xs[2], float(index));
        EXPECT_EQ(xs[0], xs[2]);
        EXPECT_NE(xs[1], xs[2]);
    });
    net.Step(10);
    // Still three players, not six or nine: each call replaces the player of a connection instead
    // of adding another.
    for (Peer* p : {&host, &a, &b}) EXPECT_EQ(Players(*p).size(), 3u) << p->name();
    // Two calls to the spawner, each replacing the players of three connections.
    EXPECT_EQ(log.Count("ReplacePlayerForConnection"), 6u);
}

TEST_F(GameNet, SpawnerOnADedicatedServerReplacesNobody) {
    Peer& server = AddDevice("host");
    Peer& a = AddDevice("a");
    // A server without a local client, unlike StartHost, so the one connection belongs to `a`.
    In(server, [&] { Manager(server)->StartServer(); });
    Join(a);
    net.Step(10);
    In(server, [&] {
        std::vector<Engine::Transform*> points;
        for (int i = 0; i < 3; ++i) points.push_back(&Engine::SceneObject::Create("P")->transform());
        int index = GameScenePlayerSpawner::SetSpawnPlayerForThisScene(Content::kNetPlayerTemplate, points);
        // An index within the list is still returned although no player is moved. Which one is
        // left open, so only its range is checked.
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 3);
        EXPECT_EQ(Manager(server)->playerTemplate, Content::kLobbyPlayerTemplate);
    });
    net.Step(5);
    EXPECT_EQ(log.Count("ReplacePlayer"), 0u);
    // The client keeps the lobby player it was given on joining, and the manager's own template
    // stays unchanged as well.
    EXPECT_EQ(Net(a).client().localPlayer()->assetId, Content::kLobbyPlayerTemplate);
}

TEST_F(GameNet, SpawnerOffTheServerWarnsAndReturnsZero) {
    Peer& a = AddDevice("a");
    // This device never starts a server. The call must then do no more than warn and return 0,
    // even though a usable point is passed in.
    int index = In(a, [] {
        auto* p = Engine::SceneObject::Create("P");
        return GameScenePlayerSpawner::SetSpawnPlayerForThisScene(Content::kNetPlayerTemplate, {&p->transform()});
    });
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(log.Contains("[Server] function 'GameScenePlayerSpawner.SetSpawnPlayerForThisScene' called when server was not active"));
}

TEST_F(GameNet, MapCatalogueLooksUpByIndexAndByScene) {
    Peer& a = AddDevice("a");
    In(a, [&] {
        auto* catalogue = ModeMapManager::Singleton();
        ASSERT_NE(catalogue, nullptr);
        // Added to the survival list only. The deathmatch entry checked below is already in the
        // catalogue.
        catalogue->ZombieSurvivalMaps.push_back({"Dark", "", "Dark"});
        catalogue->ZombieSurvivalMaps.push_back({"Test Map Z", "", Content::kTestMapScene});
        EXPECT_EQ(catalogue->GetMapInfo(Mode::DeathMatch, 0).SceneName, Content::kTestMapScene);
        EXPECT_EQ(catalogue->GetMapInfo(Mode::ZombieSurvival, 1).MapName, "Test Map Z");
        // An index past the end or below zero yields an entry with empty names and a log line,
        // whereas an unknown scene name yields a null pointer.
        EXPECT_EQ(catalogue->GetMapInfo(Mode::DeathMatch, 5).SceneName, "");
        EXPECT_EQ(catalogue->GetMapInfo(Mode::DeathMatch, -1).MapName, "");
        EXPECT_TRUE(log.Contains("ModeMapManager.GetMapInfo()"));
        // Deathmatch maps are searched first.
        ASSERT_NE(catalogue->GetMapInfo(Content::kTestMapScene), nullptr);
        // The test map now stands in both lists under different names, so getting "Test Map" and
        // not "Test Map Z" proves the search order.
        EXPECT_EQ(catalogue->GetMapInfo(Content::kTestMapScene)->MapName, "Test Map");
        EXPECT_EQ(catalogue->GetMapInfo(std::string("Dark"))->MapName, "Dark");
        EXPECT_EQ(catalogue->GetMapInfo(Content::kMenuScene), nullptr);
        EXPECT_EQ(catalogue->ModesName.at(Mode::ZombieSurvival), "Zombie Survival");
    });
}

TEST(AnimatorNetworkParameters, MapsIndicesToTheControllersParameters) {
    Korvane::TestSupport::TestPeer peer;
    Engine::PeerScope scope(peer);
    auto controller = std::make_shared<Engine::AnimatorController>();
    // The position in this list is the index used on the network side: Speed is 0, Weapon 1,
    // Crouch 2 and Fire 3.
    controller->parameters = {{"Speed", Engine::AnimatorParameterType::Float, 0},
                              {"Weapon", Engine::AnimatorParameterType::Int, 0},
                              {"Crouch", Engine::AnimatorParameterType::Bool, 0},
                              {"Fire", Engine::AnimatorParameterType::Trigger, 0}};
    controller->layers.push_back({});
    auto* animator = Engine::SceneObject::Create("A")->AddComponent<Engine::Animator>(controller);
    AnimatorNetworkParameters p(animator);
    using Type = Netcode::AnimatorParameters::Type;
    ASSERT_EQ(p.Count(), 4);
    EXPECT_EQ(p.TypeOf(1), Type::Int);
    EXPECT_EQ(p.TypeOf(3), Type::Trigger);
    p.SetFloat(0, 2.5f);
    p.SetInt(1, 3);
    p.SetBool(2, true);
    p.SetTrigger(3);
    // Values are written by index and read back by name on the animator, which shows that both
    // reach the same parameter.
    EXPECT_EQ(animator->GetFloat("Speed"), 2.5f);
    EXPECT_EQ(p.GetInt(1), 3);
    EXPECT_TRUE(animator->GetBool("Crouch"));
    EXPECT_TRUE(animator->GetTrigger("Fire"));
    // Index 9 lies beyond the four parameters and is reported as a trigger instead of failing.
    EXPECT_EQ(p.TypeOf(9), Type::Trigger);  // out of range carries nothing
}

}  // namespace
}  // namespace Korvane
