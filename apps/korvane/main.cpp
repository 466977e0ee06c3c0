// korvane — the game. Windowed by default; --headless runs without a window for servers and tests.
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/korvane/AppLoop.h"
#include "apps/korvane/GameWindow.h"
#include "apps/korvane/NetworkCommands.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/platform/DeviceInfo.h"
#include "game/content/DemoScene.h"
#include "game/menu/PopupsRoot.h"

using namespace Korvane;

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

    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        std::cerr << cli.help();
        return 2;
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

    Engine::Peer peer({"", Engine::UserDataFolder() / "prefs.json"});
    Engine::PeerScope scope(peer);
    std::string error;
    auto window = App::GameWindow::Open(peer, windowOptions, error);
    if (!window) {
        std::cerr << "korvane: " << error << "\n";
        return 1;
    }

    UI::Popup::PopupsRoot::RegisterTemplate();
    Engine::Templates::Instantiate("PopupsRoot");
    App::InstallStopSignals();
    int code;
    if (network.mode != App::NetworkOptions::Mode::None) {
        code = App::RunNetworkMode(peer, window.get(), network, loop);
    } else {
        Content::RegisterDemoScene();
        peer.Scenes().LoadScene(Content::DemoSceneName);
        code = App::RunLoop(peer, window.get(), loop);
    }
    peer.Prefs().Save();
    return code;
}
