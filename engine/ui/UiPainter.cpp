/*
 * Draws triangles and text through a private ImGui context, on its background draw list, with the
 * OpenGL back end that suits the GL profile. InitGraphics must succeed before BeginFrame opens a
 * frame; Triangles, Text and the clip calls then record into it until EndFrame renders, and
 * outside a frame they do nothing. Impl::Scope switches to the private context and back, so other
 * ImGui use in the process keeps its own. Positions come in with y up and are flipped using the
 * height given to BeginFrame.
 */
#include "engine/ui/UiPainter.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>

#include "engine/ui/internal/ImGuiOpenGl3Es3.h"

namespace Korvane::Engine::Ui {

namespace {
// One compiled form of ImGui's OpenGL3 back end, for one GL profile.
struct GlBackend {
    const char* glsl;
    bool (*Init)(const char* glslVersion);
    void (*Shutdown)();
    void (*NewFrame)();
    void (*RenderDrawData)(ImDrawData* drawData);
};
constexpr GlBackend DesktopGl{"#version 330 core", ImGui_ImplOpenGL3_Init, ImGui_ImplOpenGL3_Shutdown,
                              ImGui_ImplOpenGL3_NewFrame, ImGui_ImplOpenGL3_RenderDrawData};
constexpr GlBackend Gles3{"#version 300 es", ImGui_ImplOpenGL3Es3_Init, ImGui_ImplOpenGL3Es3_Shutdown,
                          ImGui_ImplOpenGL3Es3_NewFrame, ImGui_ImplOpenGL3Es3_RenderDrawData};
}  // namespace

struct UiPainter::Impl {
    ImGuiContext* context = nullptr;
    ImFont* font = nullptr;
    float bakeSize = 13;
    bool sdl = false;
    const GlBackend* gl = nullptr;  // set while graphics are up

    // Restores the previous context on leaving the block, early returns included.
    struct Scope {
        ImGuiContext* previous;
        explicit Scope(ImGuiContext* c) : previous(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(c); }
        ~Scope() { ImGui::SetCurrentContext(previous); }
    };
};

namespace {
ImU32 ToColor(Color c) {
    // Adding 0.5 rounds to the nearest step, so 0.5 becomes 128; clamping first keeps a channel
    // from spilling into its neighbour.
    auto b = [](float v) { return static_cast<int>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}
}  // namespace

UiPainter::UiPainter(const FontOptions& font) : impl_(std::make_unique<Impl>()) {
    impl_->context = ImGui::CreateContext();
    Impl::Scope scope(impl_->context);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Pairs of first and last code points, ended by 0. Static because ImGui keeps the pointer and
    // reads it when the atlas is built.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0};
    std::error_code ec;
    // The error_code form does not throw on an unreadable path, so the built-in font below takes
    // over.
    if (!font.path.empty() && std::filesystem::is_regular_file(font.path, ec)) {
        ImFontConfig config;
        config.OversampleH = 2;
        config.OversampleV = 2;
        impl_->font = io.Fonts->AddFontFromFileTTF(font.path.c_str(), font.bakeSize, &config, ranges);
        impl_->bakeSize = font.bakeSize;
    }
    if (!impl_->font) {
        fontError_ = "UI font not found or unreadable: " + font.path + "; using the built-in font";
        // Drops whatever the failed attempt left in the atlas before the default font is added.
        io.Fonts->Clear();
        ImFontConfig config;
        config.SizePixels = 13;
        impl_->font = io.Fonts->AddFontDefault(&config);
        impl_->bakeSize = 13;
    }
    io.Fonts->Build();
    io.FontDefault = impl_->font;
}

UiPainter::~UiPainter() {
    // Has to come first: the back ends are shut down with this context current, so it must still
    // exist.
    ShutdownGraphics();
    // Not a Scope: when this context is the current one (ImGui makes the first one created current), putting
    // it back afterwards would leave ImGui pointing at freed memory, which its next allocation writes to.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(impl_->context);
    ImGui::DestroyContext(impl_->context);
    ImGui::SetCurrentContext(previous == impl_->context ? nullptr : previous);
}

void UiPainter::ShutdownGraphics() {
    if (!graphics_) return;
    Impl::Scope scope(impl_->context);
    // Without a current context the GL objects are already gone with it; only the SDL side remains.
    if (SDL_GL_GetCurrentContext()) impl_->gl->Shutdown();
    if (impl_->sdl) ImGui_ImplSDL2_Shutdown();
    impl_->sdl = false;
    impl_->gl = nullptr;
    graphics_ = false;
    inFrame_ = false;
}

bool UiPainter::InitGraphics(SDL_Window* window) {
    Impl::Scope scope(impl_->context);
    if (graphics_) return true;
    // Without a window the SDL side stays off, and BeginFrame supplies size and time by itself.
    if (window) impl_->sdl = ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
    // Asks about the current GL context, so one must be current before this call.
    const GlBackend& gl = epoxy_is_desktop_gl() ? DesktopGl : Gles3;
    graphics_ = gl.Init(gl.glsl);
    if (graphics_) impl_->gl = &gl;
    // Undoes the SDL half when GL fails, leaving a clean start for another attempt.
    if (!graphics_ && impl_->sdl) {
        ImGui_ImplSDL2_Shutdown();
        impl_->sdl = false;
    }
    return graphics_;
}

void UiPainter::ProcessSdlEvent(const void* sdlEvent) {
    if (!impl_->sdl) return;
    Impl::Scope scope(impl_->context);
    ImGui_ImplSDL2_ProcessEvent(static_cast<const SDL_Event*>(sdlEvent));
}

void UiPainter::BeginFrame(int width, int height, float dt, Vector2 framebufferScale) {
    if (!graphics_ || width <= 0 || height <= 0) return;
    Impl::Scope scope(impl_->context);
    impl_->gl->NewFrame();
    if (impl_->sdl) ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Set after the SDL back end's NewFrame, which writes its own size, scale and time, and before
    // ImGui::NewFrame, which reads them.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(framebufferScale.x > 0 ? framebufferScale.x : 1, framebufferScale.y > 0 ? framebufferScale.y : 1);
    // ImGui needs a positive time step, so zero or less becomes a 60th of a second.
    io.DeltaTime = dt > 0 ? dt : 1.f / 60.f;
    ImGui::NewFrame();
    inFrame_ = true;
    height_ = height;
}

void UiPainter::Triangles(std::span<const ScreenVertex> v, Color color, std::uint32_t texture) {
    if (!inFrame_ || v.size() < 3) return;
    Impl::Scope scope(impl_->context);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImU32 col = ToColor(color);
    // Pushed before space is reserved, so that these triangles land in a draw command with their
    // own texture.
    if (texture) list->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)));
    // Untextured triangles sample the font atlas's white pixel, which leaves their colour
    // unchanged and needs no texture switch.
    ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    // Drops an incomplete last triangle: 7 vertices draw 6.
    int count = static_cast<int>(v.size() / 3 * 3);
    list->PrimReserve(count, count);
    float h = static_cast<float>(height_);
    for (int i = 0; i < count; ++i) {
        const ScreenVertex& sv = v[static_cast<std::size_t>(i)];
        ImVec2 uv = texture ? ImVec2(sv.uv.x, sv.uv.y) : white;
        // In a frame 720 high, y 100 becomes 620.
        list->PrimWriteVtx(ImVec2(sv.pos.x, h - sv.pos.y), uv, col);
        // PrimWriteVtx has already advanced the counter, so the vertex just written is one behind
        // it.
        list->PrimWriteIdx(static_cast<ImDrawIdx>(list->_VtxCurrentIdx - 1));
    }
    if (texture) list->PopTextureID();
}

void UiPainter::Text(std::string_view text, Vector2 boxMin, Vector2 boxMax, float pixelSize, Color color,
                     TextAnchor anchor, bool wrap) {
    if (!inFrame_ || text.empty() || pixelSize <= 0) return;
    Impl::Scope scope(impl_->context);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImFont* font = impl_->font;
    // Word wrapping takes a factor of the baked size, while measuring takes pixels: 24 pixels from
    // a font baked at 48 is 0.5.
    float scale = pixelSize / font->FontSize;
    float boxW = std::max(0.f, boxMax.x - boxMin.x);
    const char* begin = text.data();
    const char* end = begin + text.size();

    // Split into lines (explicit breaks and, when wrapping, the font's word wrap).
    struct Line {
        const char* b;
        const char* e;
        float width;
    };
    std::vector<Line> lines;
    // Running up to and including end gives a trailing line break its empty last line, so "a\n"
    // makes two lines.
    for (const char* s = begin; s <= end;) {
        const char* lineEnd = std::find(s, end, '\n');
        const char* cursor = s;
        // The body runs once even for an empty line, which keeps its height in the block.
        do {
            const char* cut = lineEnd;
            if (wrap && boxW > 0) cut = font->CalcWordWrapPositionA(scale, cursor, lineEnd, boxW);
            if (cut == cursor && cursor < lineEnd) ++cut;  // a glyph wider than the box still advances
            float w = font->CalcTextSizeA(pixelSize, FLT_MAX, 0, cursor, cut).x;
            lines.push_back({cursor, cut, w});
            cursor = cut;
            while (cursor < lineEnd && *cursor == ' ') ++cursor;
        } while (cursor < lineEnd);
        s = lineEnd + 1;
        if (lineEnd == end) break;
    }

    float lineH = pixelSize;
    float totalH = lineH * static_cast<float>(lines.size());
    // Relies on TextAnchor listing three columns per row: MiddleRight is 5, so column 2, row 1.
    int col = static_cast<int>(anchor) % 3, row = static_cast<int>(anchor) / 3;
    // Top of the block in ImGui space (y down).
    float topY = static_cast<float>(height_) - boxMax.y;
    float boxH = boxMax.y - boxMin.y;
    // Three lines of 20 in a box of 100 start 20 below its top when centred. Taller text spills
    // over both ends when centred, and over the top when bottom aligned.
    float y = row == 0 ? topY : row == 1 ? topY + (boxH - totalH) * 0.5f : topY + boxH - totalH;
    ImU32 c = ToColor(color);
    for (const Line& line : lines) {
        float x = col == 0 ? boxMin.x : col == 1 ? boxMin.x + (boxW - line.width) * 0.5f : boxMax.x - line.width;
        if (line.e > line.b) list->AddText(font, pixelSize, ImVec2(x, y), c, line.b, line.e);
        y += lineH;
    }
}

void UiPainter::PushClip(Vector2 boxMin, Vector2 boxMax) {
    if (!inFrame_) return;
    Impl::Scope scope(impl_->context);
    float h = static_cast<float>(height_);
    // The flip swaps the edges: the box's top becomes the smaller y. The last argument intersects
    // with the clip already in force, so nested masks can only narrow it.
    ImGui::GetBackgroundDrawList()->PushClipRect(ImVec2(boxMin.x, h - boxMax.y), ImVec2(boxMax.x, h - boxMin.y), true);
}

void UiPainter::PopClip() {
    // Skips under the same condition as PushClip, so a pair made within one frame stays balanced.
    if (!inFrame_) return;
    Impl::Scope scope(impl_->context);
    ImGui::GetBackgroundDrawList()->PopClipRect();
}

void UiPainter::EndFrame() {
    if (!inFrame_) return;
    Impl::Scope scope(impl_->context);
    // Finishes the draw lists; GetDrawData has nothing valid to return until this has run.
    ImGui::Render();
    impl_->gl->RenderDrawData(ImGui::GetDrawData());
    inFrame_ = false;
}

Vector2 UiPainter::MeasureText(std::string_view text, float pixelSize, float wrapWidth) const {
    // Empty text still takes one line's height, so a layout does not collapse.
    if (text.empty()) return {0, pixelSize};
    // Uses only the font built in the constructor, so it works outside a frame and before
    // InitGraphics. A wrapWidth of 0 means no wrapping.
    ImVec2 s = impl_->font->CalcTextSizeA(pixelSize, FLT_MAX, wrapWidth, text.data(), text.data() + text.size());
    return {s.x, s.y};
}

}  // namespace Korvane::Engine::Ui
