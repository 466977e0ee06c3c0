#pragma once
// A test-only script of timed UI actions for the windowed game (--script FILE), so that end-to-end tests
// can drive real processes with synthetic pointer and keyboard input. One step a line; '#' starts a comment:
//   wait SECONDS                  let time pass
//   await NAME [SECONDS]          until an active object called NAME exists (default 10 s)
//   await-text TEXT [SECONDS]     until an active text shows exactly TEXT (default 10 s)
//   await-scene SCENE [SECONDS]   until SCENE is the active scene (default 10 s)
//   click NAME                    a left click at the centre of the active object NAME
//   type NAME TEXT                click the field NAME (one word), then type TEXT (the rest of the line)
//   next NAME, previous NAME      click the next / previous button of the selector NAME
// Other names are the rest of the line and may hold spaces; a NAME no object has finds the active button
// with that label.
//   screenshot FILE               write the next drawn frame to FILE (PNG)
//   dump FILE                     write what the screens show (scene, lobby, banners, rooms, text fields,
//                                 pop-up) as JSON
//   quit                          stop the program
// A step that times out, or a NAME that is not shown, stops the program with exit code 3.
#include <filesystem>
#include <functional>
#include <string>

namespace Korvane::Engine {
class Peer;
}

namespace Korvane::App {

struct UiScriptHooks {
    std::function<bool(const std::filesystem::path&)> screenshot;
};

// Reads the script and starts it in `peer`; false, with the reason in `error`, when it does not parse.
bool StartUiScript(Engine::Peer& peer, const std::filesystem::path& file, UiScriptHooks hooks, std::string& error);
// Whether a started script failed (its reason went to the log).
bool UiScriptFailed(Engine::Peer& peer);

}  // namespace Korvane::App
