#pragma once
// "Demo": a lit floor, a few crates and a camera that looks around with the mouse — every engine module
// working together on one screen.
namespace Korvane::Content {

inline constexpr const char* DemoSceneName = "Demo";

// Registers the scene with the current peer.
void RegisterDemoScene();

}  // namespace Korvane::Content
