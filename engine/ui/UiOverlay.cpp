/*
 * Moves UI drawing into the renderer's overlay hook and starts the UI's graphics on the first
 * overlay call, when the window is at hand. A headless renderer gets no hook.
 */
#include "engine/ui/UiOverlay.h"

#include "engine/core/Peer.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiSystem.h"

namespace Korvane::Engine::Ui {

UiSystem& AttachUiToRenderer(Peer& peer, RenderSystem& renderer) {
    UiSystem& ui = UiSystem::Of(peer);
    if (renderer.headless()) return ui;
    ui.drawInRender = false;
    ui.textureHandle = [&renderer](const Texture& texture) {
        return static_cast<std::uint32_t>(renderer.NativeTextureHandle(texture));
    };
    // The callbacks hold the peer, UI and renderer by address, so these must outlive them.
    Peer* owner = &peer;
    renderer.AddOverlay([&ui, owner, tried = false](const OverlayContext& context) mutable {
        if (!ui.painter().graphicsReady()) {
            if (tried) return;  // reported once; the game goes on without a drawn UI
            tried = true;
            if (!ui.InitGraphics(static_cast<SDL_Window*>(context.window))) return;
        }
        ui.DrawOverlay(owner->Display().width, owner->Display().height, context.width, context.height);
    });
    return ui;
}

}  // namespace Korvane::Engine::Ui
