#pragma once
// Puts the peer's UI over its renderer: the widget tree is drawn by the renderer's overlay hook, after the
// cameras, in the renderer's window and GL context. Headless renderers draw nothing; the UI still lays
// out and takes input.
namespace Korvane::Engine {
class Peer;
class RenderSystem;
}  // namespace Korvane::Engine

namespace Korvane::Engine::Ui {

class UiSystem;

UiSystem& AttachUiToRenderer(Peer& peer, RenderSystem& renderer);

}  // namespace Korvane::Engine::Ui
