// korvane — the game. Windowed by default; --headless runs without a window for servers and tests.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "apps/korvane/AppLoop.h"
#include "apps/korvane/EmbeddedBackend.h"
#include "apps/korvane/GameWindow.h"
#include "apps/korvane/MatchOptions.h"
#include "apps/korvane/NetworkCommands.h"
#include "apps/korvane/UiScript.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/ui/PictureDownloader.h"
#include "game/account/PlayerAccount.h"
#include "game/content/DemoScene.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/content/PeerSetup.h"
#include "game/content/SinglePlayer.h"
#include "game/control/GameControllerManager.h"
#include "game/weapons/ShootingRange.h"
#include "game/menu/PopupsRoot.h"
#include "game/util/GameSounds.h"

using namespace Korvane;

namespace {

// Connects the account to $KORVANE_BACKEND_URL, or to the embedded back-end started here when it is unset.
App::GameBackend ConnectAccount() {
    // An unset variable and an empty one are treated alike, as both reach ChooseBackend as "". The
    // caller must hold on to the returned back-end for as long as the account uses its address.
    const char* url = std::getenv("KORVANE_BACKEND_URL");
    App::GameBackend backend = App::ChooseBackend(
        url ? url : "", {Engine::UserDataFolder() / "backend.db", Engine::Resources::AssetsRoot() / "backend"});
    Account::PlayerAccountSettings settings;
    settings.backendAddress = backend.address;
    Account::PlayerAccount::Current().Configure(settings);
    return backend;
}

// The windowed game's start: the menu with its screens, which signs the player in. Rooms use the port,
// version code and LAN discovery settings of the command line.
void StartMenu(Engine::Peer& peer, const App::NetworkOptions& network) {
    Content::NetworkSetup setup;
    // The port is always copied, so 7777 applies without --port. The optional settings below
    // replace the setup's own defaults only when they were given.
    setup.port = network.port;
    if (network.versionCode) setup.versionCode = *network.versionCode;
    if (network.broadcastAddress) setup.discovery.broadcastAddress = *network.broadcastAddress;
    if (network.discoveryPort) setup.discovery.port = *network.discoveryPort;
    setup.menu = Content::NetworkSetup::MenuContent::Screens;
    // Both registrations come before the load, which refers to the menu scene only by its name.
    Content::RegisterNetworkContent(setup);
    Content::RegisterGameContent();
    peer.Scenes().LoadScene(Content::kMenuScene);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Korvane: a first-person multiplayer shooter"};
    App::LoopOptions loop;
    App::WindowOptions windowOptions;
    // These are kept apart from `loop` and copied over after parsing, and only if their option was
    // given, so the zeros here never act as limits.
    long long frames = 0;
    double seconds = 0;
    std::string screenshot;
    cli.add_flag("--headless", windowOptions.headless, "Run without a window");
    cli.add_flag("--gles", windowOptions.gles, "Draw through a GLES 3.0 context, as a phone does")->excludes("--headless");
    auto* fastFlag = cli.add_flag("--fast", loop.fast, "Run on the virtual clock, as fast as possible");
    auto* framesOption = cli.add_option("--frames", frames, "Stop after N frames")->check(CLI::PositiveNumber);
    auto* secondsOption = cli.add_option("--seconds", seconds, "Stop after S seconds")->check(CLI::PositiveNumber);
    cli.add_option("--frame-rate", loop.frameRate, "Target frames per second")->check(CLI::Range(1, 1000));
    cli.add_option("--speed", loop.speed, "With --fast: run the virtual clock X times faster than real time")
        ->check(CLI::Range(0.01, 1000.0))
        ->needs(fastFlag);
    // Needs --frames because "the last frame" has to be known in advance.
    auto* screenshotOption =
        cli.add_option("--screenshot", screenshot, "Render offscreen and write the last frame to FILE (PNG)")
            ->needs(framesOption)
            ->excludes("--headless");
    App::NetworkOptions network;
    App::AddNetworkOptions(cli, network);
    App::MatchOptions match;
    App::AddMatchOptions(cli, match);
    bool singlePlayer = false;
    auto* singlePlayerFlag =
        cli.add_flag("--single-player", singlePlayer, "Play alone on a map (--map SCENE; default: the shooting range); the default mode");
    bool touch = false;
    cli.add_flag("--touch", touch, "Play with the touch controls, as on a phone (touch screens, or injected touches)");
    bool demo = false;
    cli.add_flag("--demo", demo, "Open the engine's demo scene instead of the game")->excludes(singlePlayerFlag);
    std::string script;
    cli.add_option("--script", script, "Test only: drive the menu's screens with the timed UI actions in FILE")
        ->excludes("--headless");
    bool signIn = false;
    cli.add_flag("--sign-in", signIn, "Sign in to the back-end in a --headless run (windowed runs always do)");

    // Exit codes used here: 2 for a command line, script or map that cannot be used, 1 when the
    // display, the assets or the peer set-up fails, and 3 when a UI script fails during the run.
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help
        // would end with code 2.
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        std::cerr << cli.help();
        return 2;
    }
    // Worked out from the raw options, because the checks that follow need it before
    // CheckNetworkOptions has run.
    const bool networkMode = network.host || !network.join.empty() || network.findRooms;
    if (demo && networkMode) {
        std::cerr << "--demo excludes --host, --join and --find-rooms\n" << cli.help();
        return 2;
    }
    // A plain windowed start opens the menu; a plain headless one, or one naming a mode, plays single player.
    const bool menu = !networkMode && !demo && !singlePlayer && !windowOptions.headless && match.mode.empty();
    // Has to follow the line for `menu`, which reads singlePlayer as typed by the user. A bare
    // --headless becomes single player here, while --single-player with --host leaves both set and
    // is refused below.
    if (!networkMode && !demo && !menu) singlePlayer = true;
    // The demo never signs in; other windowed runs do, and headless ones only with --sign-in.
    signIn = !demo && (signIn || !windowOptions.headless);
    network.signIn = signIn && !network.findRooms;  // a room search plays nothing
    std::string singlePlayerMap;
    if (singlePlayer) {
        if (networkMode) {
            std::cerr << "--single-player excludes --host, --join and --find-rooms\n" << cli.help();
            return 2;
        }
        // --map is shared between the modes. Moving it out leaves network.map empty, so the
        // network check does not treat a single-player map as its own.
        singlePlayerMap = std::exchange(network.map, std::string());
    }
    // Must be read before CheckNetworkOptions, which may change the options it is given;
    // afterwards a default map could not be told from one the user named.
    const bool mapGiven = !network.map.empty();
    if (auto problem = App::CheckNetworkOptions(network); !problem.empty()) {
        std::cerr << problem << "\n" << cli.help();
        return 2;
    }
    std::string matchProblem;
    if (singlePlayer) {
        matchProblem = App::CheckMatchOptions(match, singlePlayerMap, Tessary::ShootingRange::SceneName);
    } else if (network.mode == App::NetworkOptions::Mode::Host) {
        // The network default (the test map) stands only when the mode has nothing else to play.
        std::string hostMap = mapGiven ? network.map : std::string();
        // Without --map, hostMap goes in empty, so a value in it afterwards was picked by the
        // match check and replaces the network default. If it is still empty, network.map stays as
        // it was.
        matchProblem = App::CheckMatchOptions(match, hostMap, network.map);
        if (!hostMap.empty()) network.map = hostMap;
    } else if (!match.mode.empty() || match.bots || match.botDifficulty || match.matchMinutes || match.zombieDifficulty) {
        // Reached when joining, searching for rooms, or opening the demo or the menu. A windowed
        // start with only --bots 4 still means the menu and is refused here, while the same option
        // with --headless means single player and is accepted.
        matchProblem = "--mode, --bots, --bot-difficulty, --match-minutes and --difficulty apply to --host and single player only";
    }
    if (!matchProblem.empty()) {
        std::cerr << matchProblem << "\n" << cli.help();
        return 2;
    }
    if (*framesOption) loop.frames = frames;
    if (*secondsOption) loop.seconds = seconds;
    // A screenshot run draws offscreen, and this must be set before the display check and the
    // opening of the window, which both read windowOptions.
    if (*screenshotOption) {
        loop.screenshot = screenshot;
        windowOptions.offscreen = true;
    }

    // Tested before the peer exists, so a machine without a usable display gets a plain message
    // and there is nothing to tear down.
    if (auto problem = App::GameWindow::DisplayProblem(windowOptions); !problem.empty()) {
        std::cerr << "korvane: " << problem << "\n";
        return 1;
    }

    // The demo scene is let through without the game's assets.
    if (!demo) {
        if (auto missing = MissingGameAssets(); !missing.empty()) {
            std::cerr << "korvane: these game assets are missing from " << Engine::Resources::AssetsRoot().string()
                      << " (scripts/assets makes them):\n";
            for (const std::string& file : missing) std::cerr << "  " << file << "\n";
            return 1;
        }
    }

    App::GameBackend backend;  // outlives the peer, whose account talks to it
    Engine::Peer peer({"", Engine::UserDataFolder() / "prefs.json"});
    // Stays in force until main returns. Calls below that take no peer, such as
    // Templates::Instantiate and SinglePlayer::Start, depend on it.
    Engine::PeerScope scope(peer);
    std::string error;
    // A windowed game and a headless host differ only in their renderer.
    Content::PeerSystems systems = Content::PeerSystems::Game(App::GameWindow::RenderOptionsOf(windowOptions));
    // Has to be filled in before SetUpPeer, which receives the finished list of systems.
    systems.pictures = Engine::Ui::PictureDownloadOptions{};
    systems.pictures->cacheFolder = Engine::UserDataFolder() / "pictures";
    if (!Content::SetUpPeer(peer, systems, &error)) {
        std::cerr << "korvane: " << error << "\n";
        return 1;
    }
    // Declared after the peer, so it is destroyed first and the window closes while the peer still
    // exists.
    auto window = App::GameWindow::Open(peer, windowOptions);

    if (touch) Tessary::Control::GameControllerManager::ForceTouchInputForThisRun(true);
    App::ApplyMatchOptions(match);
    // The account gets its address before any mode starts. When the run does not sign in,
    // `backend` stays default-constructed and no back-end is chosen or started.
    if (signIn) backend = ConnectAccount();
    // The template must be registered before it can be instantiated by name on the next line.
    UI::Popup::PopupsRoot::RegisterTemplate();
    Engine::Templates::Instantiate("PopupsRoot");
    App::InstallStopSignals();
    int code;
    // The checks above leave one mode standing: network, menu, single player, or else the demo.
    if (network.mode != App::NetworkOptions::Mode::None) {
        code = App::RunNetworkMode(peer, window.get(), network, loop);
    } else if (menu) {
        StartMenu(peer, network);
        // The script is added after the menu scene has been requested and before the loop starts,
        // so its first step runs in the loop's frames and should await the screen it needs.
        if (!script.empty()) {
            App::UiScriptHooks hooks;
            // Holds a bare pointer to the window, which works because the hook is called from the
            // runner's Update and `window` lives until main returns. With no window it returns
            // false, which fails the screenshot step.
            hooks.screenshot = [w = window.get()](const std::filesystem::path& file) { return w && w->RequestScreenshot(file); };
            if (!App::StartUiScript(peer, script, std::move(hooks), error)) {
                std::cerr << "--script: " << error << "\n";
                return 2;
            }
        }
        code = App::RunLoop(peer, window.get(), loop);
        // Only a clean stop is turned into 3; an error code from the loop itself is passed on
        // unchanged.
        if (code == 0 && App::UiScriptFailed(peer)) code = 3;
    } else if (singlePlayer) {
        if (!Tessary::SinglePlayer::Start(singlePlayerMap, error, signIn)) {
            std::cerr << "--map: " << error << "\n";
            return 2;
        }
        code = App::RunLoop(peer, window.get(), loop);
    } else {
        Content::RegisterDemoScene();
        peer.Scenes().LoadScene(Content::DemoSceneName);
        code = App::RunLoop(peer, window.get(), loop);
    }
    // Runs after whichever loop was chosen has ended. The early returns above leave before it, so
    // a start that fails does not write the preferences here.
    peer.Prefs().Save();
    return code;
}
