#pragma once
// The per-peer service behind the widget kit. Each frame, before Update (after input):
//   1. fit every root Canvas to the window and keep anchored positions when it resizes,
//   2. run the horizontal layouts,
//   3. route the mouse's left button and every touch to the topmost control under it (down, drag,
//      up, click) and the keyboard to the focused text field,
//   4. refresh the controls' state tints.
// After the cameras, DrawOverlay draws every canvas through Dear ImGui (from Render unless the renderer
// takes over the call). Headless peers run steps 1–4 only.
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/System.h"
#include "engine/ui/UiPainter.h"

namespace Korvane::Engine {
class Peer;
}

namespace Korvane::Engine::Ui {

class Graphic;
class InputField;
class PointerHandler;

class UiSystem : public System {
public:
    static constexpr SystemSlot kSlot = SystemSlot::Ui;

    explicit UiSystem(Peer& peer);
    ~UiSystem() override;

    // The peer's UI system; its set-up must have added one (and the input system it reads).
    static UiSystem& Of(Peer& peer);
    // The current peer's, or null.
    static UiSystem* Current();

    FontOptions fontOptions;  // read when the painter is first needed
    UiPainter& painter();
    // Sets up drawing for the current GL context and window; false when the back ends fail.
    bool InitGraphics(SDL_Window* window);
    // Releases the GL side; call before the GL context goes away.
    void ShutdownGraphics();
    // Draw from this system's Render hook (true) or leave it to the renderer's overlay hook (false).
    bool drawInRender = true;

    void PreUpdate() override;
    void Render() override;
    // Lays out, tints and draws every canvas for a window of `width`×`height` pixels (the peer's display
    // size); a framebuffer of another size is filled by scaling.
    void DrawOverlay(int width, int height);
    void DrawOverlay(int width, int height, int framebufferWidth, int framebufferHeight);
    // Steps 1, 2 and 4 now (tests call it after building a tree).
    void Refresh();

    // The topmost raycast target at a window pixel, or null.
    Graphic* Raycast(Vector2 pixel);
    InputField* focusedField() const;

private:
    struct Pointer {
        int id;
        Ref<PointerHandler> handler;
        Vector2 press, last;
    };
    void Collect();
    PointerHandler* HandlerAt(Vector2 pixel);
    void Down(int id, Vector2 pixel);
    void Drag(int id, Vector2 pixel);
    void Up(int id, Vector2 pixel, bool click);
    Pointer* FindPointer(int id);

    Peer& peer_;
    std::unique_ptr<UiPainter> painter_;
    std::vector<Graphic*> graphics_;  // draw order of the last Collect
    std::vector<Pointer> pointers_;
    Ref<InputField> focused_;
};

}  // namespace Korvane::Engine::Ui
