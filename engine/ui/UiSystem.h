#pragma once
// The per-peer service behind the widget kit. Each frame, before Update (after input):
//   1. fit every root Canvas to the window and keep anchored positions when it resizes,
//   2. run the layouts,
//   3. route the mouse's left button and every touch to the topmost control under it (down, drag,
//      up, click; a drag that starts on a button inside a scroll view scrolls it), the wheel to the
//      scroll view under the mouse, and the keyboard to the focused text field,
//   4. move the focus between the controls of the topmost canvas with navigation on (arrows, Tab, the
//      d-pad and left stick), submit (Enter, A) and go back (Escape, the Android back button, B),
//   5. refresh the controls' state tints.
// Steps 1, 2 and 5 and the lists of what is drawn and focusable are skipped for a canvas whose tree is as
// the last refresh left it, when that refresh changed nothing in it (see RefreshRecord.h).
// After the cameras, DrawOverlay draws every canvas through Dear ImGui (from Render unless the renderer
// takes over the call), clipped by the RectMasks above each graphic, with a ring around the focused
// control while the keyboard or a gamepad is in use. Headless peers run steps 1–5 only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Event.h"
#include "engine/core/System.h"
#include "engine/ui/RefreshRecord.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiPainter.h"

namespace Korvane::Engine {
class InputState;
class Peer;
class Texture;
}

namespace Korvane::Engine::Ui {

class Graphic;
class InputField;
class PointerHandler;
class Canvas;
class ScrollRect;
class Selectable;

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
    // Steps 1, 2 and 5 now, on every canvas (tests call it after building a tree).
    void Refresh();

    // Enabled canvases on active objects register themselves; the UI draws those at the root.
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);

    // The topmost raycast target at a window pixel (inside its masks), or null.
    Graphic* Raycast(Vector2 pixel);
    InputField* focusedField() const;

    // The native texture name of a Texture for drawing it (set by the renderer the UI draws over).
    std::function<std::uint32_t(const Texture&)> textureHandle;

    // ---- focus ----
    Selectable* selected() const;
    // Focuses `control` (null clears) and scrolls it into view.
    void SetSelected(Selectable* control);
    // Whether the focus ring shows (the keyboard or a gamepad was used last).
    bool focusVisible() const { return focusVisible_; }
    Color focusColor{1, 0.78f, 0.3f, 1};
    // The back action found no page to go back from.
    Event<> onUnhandledBack;
    // What the back action does: closes an open drop-down, else goes back in the page group navigated last,
    // else runs onUnhandledBack. True when a page or list changed.
    bool Back();
    // Moves the focus as the arrow keys do; false when there was nowhere to go.
    bool Navigate(MoveDirection direction);

private:
    struct Pointer {
        int id;
        Ref<PointerHandler> handler;
        Vector2 press, last;
        bool handedToScroll = false;
    };
    struct DrawItem {
        Graphic* graphic;
        int clip;  // index into clips_, -1 for none
    };
    struct NavItem {
        Selectable* control;
        int canvasOrder;
    };
    struct CanvasRecord {
        Canvas* canvas;        // compared, never followed: the canvas may be gone
        RefreshRecord tree;    // how its tree was after the last refresh
        bool settled = false;  // that refresh changed nothing, so refreshing the same tree would not either
    };
    // Refreshes the canvases whose trees changed, or all with `force`, then the draw and focus lists.
    void RefreshTrees(bool force);
    void RefreshCanvas(Canvas& canvas, int width, int height);
    static void RecordTree(const Canvas& canvas, int width, int height, RefreshRecord& out);
    const CanvasRecord* RecordOf(const Canvas* canvas) const;
    void Collect(const std::vector<Canvas*>& roots);
    // The registered canvases at the root of the scene, by sorting order, then in the order made.
    const std::vector<Canvas*>& RootCanvases();
    bool InsideClip(const DrawItem& item, Vector2 pixel) const;
    bool HandOffToScroll(Pointer& p, Vector2 pixel);
    void RouteWheel(const InputState& in);
    void RouteNavigation(InputState& in, bool fieldWasFocused);
    // The controls of the topmost navigable canvas (kept in a member: a steady frame allocates nothing).
    const std::vector<Selectable*>& NavigationCandidates();
    void Submit();
    void DrawFocusRing();
    PointerHandler* HandlerAt(Vector2 pixel);
    void Down(int id, Vector2 pixel);
    void Drag(int id, Vector2 pixel);
    void Up(int id, Vector2 pixel, bool click);
    Pointer* FindPointer(int id);

    Peer& peer_;
    std::unique_ptr<UiPainter> painter_;
    std::vector<Canvas*> canvases_;
    std::vector<Canvas*> rootCanvases_;
    std::vector<Canvas*> collectedRoots_;  // the root canvases of the last Collect, in order
    std::vector<CanvasRecord> records_;    // by root canvas, in the order of collectedRoots_
    std::vector<CanvasRecord> spareRecords_;
    std::vector<RefreshRecord> before_;    // each root's tree at this refresh's start
    std::uint32_t canvasRegistrations_ = 0;  // counts AddCanvas and RemoveCanvas
    std::vector<DrawItem> graphics_;  // draw order of the last Collect
    std::vector<Rect> clips_;         // window pixels
    std::vector<NavItem> navigables_;
    std::vector<Selectable*> candidates_;
    std::vector<ScreenVertex> ringScratch_;
    std::vector<Pointer> pointers_;
    Ref<InputField> focused_;
    Ref<Selectable> selected_;
    bool focusVisible_ = false;
    int stickDirection_ = -1;  // the left stick's held direction, for repeats
    float stickRepeatAt_ = 0;
};

}  // namespace Korvane::Engine::Ui
