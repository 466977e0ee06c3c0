// korvane — the game. Windowed by default; --headless runs without a window for servers and tests.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "apps/korvane/AppLoop.h"
#include "apps/korvane/EmbeddedBackend.h"
#include "apps/korvane/GameWindow.h"
#include "apps/korvane/NetworkCommands.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/platform/DeviceInfo.h"
#include "game/account/AccountManager.h"
#include "game/account/PlayerAccount.h"
#include "game/content/DemoScene.h"
#include "game/content/PeerSetup.h"
#include "game/content/SinglePlayer.h"
#include "game/control/GameControllerManager.h"
#include "game/menu/PopupsRoot.h"

using namespace Korvane;

namespace {

// Until the menu's start-up sequence exists, a windowed game signs in by itself three frames after start.
Engine::Routine SignInSoon(Account::AccountManager* manager) {
    co_await Engine::Wait::Frames(3);
    manager->AutoLogin();
}

// Connects the account to $KORVANE_BACKEND_URL, or to the embedded back-end started here when it is unset.
App::GameBackend StartAccount() {
    const char* url = std::getenv("KORVANE_BACKEND_URL");
    App::GameBackend backend = App::ChooseBackend(
        url ? url : "", {Engine::UserDataFolder() / "backend.db", Engine::Resources::AssetsRoot() / "backend"});
    Account::PlayerAccountSettings settings;
    settings.backendAddress = backend.address;
    Account::PlayerAccount::Current().Configure(settings);
    auto* manager = Engine::SceneObject::Create("AccountManager")->AddComponent<Account::AccountManager>();
    manager->StartRoutine(SignInSoon(manager));
    return backend;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Korvane: a first-person multiplayer shooter"};
    App::LoopOptions loop;
    App::WindowOptions windowOptions;
    long long frames = 0;
    double seconds = 0;
    std::string screenshot;
    cli.add_flag("--headless", windowOptions.headless, "Run without a window");
    cli.add_flag("--fast", loop.fast, "Run on the virtual clock, as fast as possible");
    auto* framesOption = cli.add_option("--frames", frames, "Stop after N frames")->check(CLI::PositiveNumber);
    auto* secondsOption = cli.add_option("--seconds", seconds, "Stop after S seconds")->check(CLI::PositiveNumber);
    cli.add_option("--frame-rate", loop.frameRate, "Target frames per second")->check(CLI::Range(1, 1000));
    auto* screenshotOption =
        cli.add_option("--screenshot", screenshot, "Render offscreen and write the last frame to FILE (PNG)")
            ->needs(framesOption)
            ->excludes("--headless");
    App::NetworkOptions network;
    App::AddNetworkOptions(cli, network);
    bool singlePlayer = false;
    auto* singlePlayerFlag =
        cli.add_flag("--single-player", singlePlayer, "Play alone on a map (--map SCENE; default: the shooting range); the default mode");
    bool touch = false;
    cli.add_flag("--touch", touch, "Play with the touch controls, as on a phone (touch screens, or injected touches)");
    bool demo = false;
    cli.add_flag("--demo", demo, "Open the engine's demo scene instead of the game")->excludes(singlePlayerFlag);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        std::cerr << cli.help();
        return 2;
    }
    const bool networkMode = network.host || !network.join.empty() || network.findRooms;
    if (demo && networkMode) {
        std::cerr << "--demo excludes --host, --join and --find-rooms\n" << cli.help();
        return 2;
    }
    // Until the menu exists, a plain start is a single-player game.
    if (!networkMode && !demo) singlePlayer = true;
    std::string singlePlayerMap;
    if (singlePlayer) {
        if (networkMode) {
            std::cerr << "--single-player excludes --host, --join and --find-rooms\n" << cli.help();
            return 2;
        }
        singlePlayerMap = std::exchange(network.map, std::string());
    }
    if (auto problem = App::CheckNetworkOptions(network); !problem.empty()) {
        std::cerr << problem << "\n" << cli.help();
        return 2;
    }
    if (*framesOption) loop.frames = frames;
    if (*secondsOption) loop.seconds = seconds;
    if (*screenshotOption) {
        loop.screenshot = screenshot;
        windowOptions.offscreen = true;
    }

    App::GameBackend backend;  // outlives the peer, whose account talks to it
    Engine::Peer peer({"", Engine::UserDataFolder() / "prefs.json"});
    Engine::PeerScope scope(peer);
    std::string error;
    // A windowed game and a headless host differ only in their renderer.
    if (!Content::SetUpPeer(peer, Content::PeerSystems::Game(App::GameWindow::RenderOptionsOf(windowOptions)), &error)) {
        std::cerr << "korvane: " << error << "\n";
        return 1;
    }
    auto window = App::GameWindow::Open(peer, windowOptions);

    if (touch) Tessary::Control::GameControllerManager::ForceTouchInputForThisRun(true);
    UI::Popup::PopupsRoot::RegisterTemplate();
    Engine::Templates::Instantiate("PopupsRoot");
    App::InstallStopSignals();
    int code;
    if (network.mode != App::NetworkOptions::Mode::None) {
        code = App::RunNetworkMode(peer, window.get(), network, loop);
    } else if (singlePlayer) {
        if (!Tessary::SinglePlayer::Start(singlePlayerMap, error)) {
            std::cerr << "--map: " << error << "\n";
            return 2;
        }
        if (!windowOptions.headless) backend = StartAccount();
        code = App::RunLoop(peer, window.get(), loop);
    } else {
        Content::RegisterDemoScene();
        peer.Scenes().LoadScene(Content::DemoSceneName);
        code = App::RunLoop(peer, window.get(), loop);
    }
    peer.Prefs().Save();
    return code;
}
