#pragma once
// The menu scene of a game peer (1920x1080, the UI system, picture downloads) over its own key–value
// file, signed in to a real back-end started here on a temporary SQLite file. Launch() starts a fresh
// "process" over the same files; the helpers inject mouse, touch and gamepad input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/PictureDownloader.h"
#include "engine/ui/UiOverlay.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/menu/PrefsKeys.h"
#include "game/account/AccountManager.h"
#include "game/account/PlayerAccount.h"
#include "game/content/NetworkScenes.h"
#include "game/menu/PopupsRoot.h"
#include "netcode/MemoryTransport.h"
#include "tests/support/BackendTest.h"
#include "tests/support/TestPeer.h"

namespace Korvane::MenuTesting {

using namespace Engine;
using namespace Engine::Ui;

class MenuTest : public TestSupport::BackendTest {
protected:
    struct Game {
        Peer peer;  // set up by Launch
        PeerScope scope{peer};
        std::unique_ptr<Netcode::MemoryNetwork> network;
        RenderSystem* renderer = nullptr;
        explicit Game(const std::filesystem::path& prefs) : peer(PeerOptions{"game", prefs}) {}
    };

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenBackend("/tmp/korvane-menu-XXXXXX"));
        StartBackend();
    }

    void TearDown() override {
        game.reset();
        StopBackend();
    }

    // A fresh start of the game at its menu; drawn offscreen at width x height when `drawn`.
    Game& Launch(bool drawn = false, int width = 960, int height = 540) {
        game.reset();
        game = std::make_unique<Game>(dir / "prefs.json");
        Peer& peer = game->peer;
        peer.Device().deviceUniqueIdentifier = "menu-test-uid";
        peer.Device().deviceModel = "Test Rig";
        peer.Device().operatingSystem = "Linux";
        Content::PeerSystems systems = Content::PeerSystems::Test();
        systems.pictures = PictureDownloadOptions{};
        systems.pictures->cacheFolder = dir / "pictures";
        if (drawn) {
            RenderOptions render;
            render.offscreen = true;
            render.vsync = false;
            render.width = width;
            render.height = height;
            systems.render = render;
        }
        TestSupport::AddTestSystems(peer, systems);
        // The rig's window keeps its size: the screenshots are read at fixed pixels.
        if (!peer.Prefs().HasKey(PrefsKeys::Resolution)) peer.Prefs().SetInt(PrefsKeys::Resolution, 0);
        if (drawn) {
            game->renderer = peer.GetSystem<RenderSystem>();
            if (!game->renderer) ADD_FAILURE() << "no offscreen renderer";
            else AttachUiToRenderer(peer, *game->renderer);
        } else {
            peer.Display().SetResolution(1920, 1080, false);
        }
        Account::PlayerAccountSettings settings;
        settings.backendAddress = address;
        Account::PlayerAccount::Current().Configure(settings);
        UI::Popup::PopupsRoot::RegisterTemplate();
        Templates::Instantiate("PopupsRoot");

        game->network = std::make_unique<Netcode::MemoryNetwork>([&peer] { return peer.time().unscaledTime; });
        Content::NetworkSetup setup;
        setup.makeTransport = [network = game->network.get()] { return network->CreateTransport("menu-test"); };
        setup.menu = Content::NetworkSetup::MenuContent::Screens;
        Content::RegisterNetworkContent(setup);
        peer.Scenes().LoadScene(Content::kMenuScene);
        return *game;
    }

    void Frame() { game->peer.RunFrame(1.f / 60); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Runs frames until `done` holds; real sockets need real (bounded) waiting.
    template <class Pred>
    bool PumpUntil(Pred done, std::chrono::seconds limit = std::chrono::seconds(10)) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // An active object of the scene by name, searched through every active object's children.
    SceneObject* Find(const std::string& name) {
        std::function<SceneObject*(SceneObject&)> walk = [&](SceneObject& o) -> SceneObject* {
            if (!o.activeSelf()) return nullptr;
            if (o.name() == name) return &o;
            for (Transform* c : o.transform().children())
                if (SceneObject* hit = walk(c->sceneObject())) return hit;
            return nullptr;
        };
        for (SceneObject* root : game->peer.scene().RootObjects())
            if (SceneObject* hit = walk(*root)) return hit;
        return nullptr;
    }
    bool Shown(const std::string& name) { return Find(name) != nullptr; }

    InputState& in() { return Input::state(); }
    Vector2 CenterOf(SceneObject* o) {
        Vector3 w[4];
        o->GetComponent<RectTransform>()->GetWorldCorners(w);
        return {(w[0].x + w[2].x) * 0.5f, (w[0].y + w[2].y) * 0.5f};
    }
    void Click(SceneObject* o) {
        Vector2 p = CenterOf(o);
        in().MouseMove(p);
        in().MouseButtonDown(0, p);
        Frame();
        in().MouseButtonUp(0, p);
        Frames(2);  // the press lands, then what it opened is laid out
    }
    void Tap(SceneObject* o) {
        Vector2 p = CenterOf(o);
        in().TouchBegan(0, p);
        Frame();
        in().TouchEnded(0, p);
        Frames(2);
    }
    void Pad(GamepadButton b) {
        in().GamepadButtonDown(0, b);
        Frame();
        in().GamepadButtonUp(0, b);
        Frames(2);
    }
    void Key(KeyCode k) {
        in().KeyDown(k);
        Frame();
        in().KeyUp(k);
        Frame();
    }
    void Type(std::string_view text) {
        in().Text(text);
        Frame();
    }

    LogCapture log;
    std::unique_ptr<Game> game;
};

}  // namespace Korvane::MenuTesting
