// The GL 3.3 core / GLES 3.0 renderer: window and context, GPU uploads, the sun's shadow map, the camera
// loop with sky, anti-aliased screen target, particles, lines, render targets, overlays and frame capture.
//
// Sections: resources · construction · frame · shadows and screen target · camera pass · meshes ·
// particles and lines · helpers
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/internal/GlResources.h"
#include "engine/render/internal/GlShader.h"

namespace Korvane::Engine::RenderInternal {

// ---------------------------------------------------------------------------------------------- resources

GlResource::~GlResource() {
    // GL names can be deleted only while their own context is alive and current. A mesh or texture
    // may outlive the renderer, or be released while another context is current; in those cases no
    // GL call is made, since the same numbers could name objects of a different context.
    if (!token || !token->alive || SDL_GL_GetCurrentContext() != token->context) return;
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
    if (texture) glDeleteTextures(1, &texture);
    if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
}

namespace {

// Enables vertex attribute `index` of the bound array: `components` values of `type` at `offset` in each
// `stride`-byte vertex.
void VertexAttribute(GLuint index, GLint components, GLenum type, GLboolean normalized, GLsizei stride, std::size_t offset) {
    // Both calls write into the bound vertex array, and the pointer call also records the buffer
    // bound to GL_ARRAY_BUFFER at that moment. The caller must therefore bind the array and the
    // buffer first.
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, components, type, normalized, stride, reinterpret_cast<void*>(offset));
}

// Layout of one mesh vertex in the GPU buffer: 12 + 12 + 8 + 4 = 36 bytes. The attribute pointers
// set in MeshResource use these offsets and types, so a changed field must be changed there as
// well.
struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
    std::uint8_t color[4];
};

// Vertex shared by particles and lines, 12 + 8 + 4 = 24 bytes. Positions are already in world
// space, because the sprite program gets only a view-projection matrix and no model matrix. Open
// describes this layout to GL.
struct SpriteVertex {
    float position[3];
    float uv[2];
    std::uint8_t color[4];
};

// Clamps before scaling, so values above 1 become 255 and negative ones 0 instead of wrapping
// round in the byte. Rounding is to the nearest step: 0.5 gives 127.5 and so 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

// The program and its uniform locations, looked up once in Open so that drawing needs no lookups
// by name. A location of -1 means the linked program does not use that uniform, and GL ignores
// writes to it.
struct LitProgram {
    GLuint id = 0;
    GLint model, view, projection, normalMatrix, uvScale, color, texture, lit, lightDirection, lightColor, ambient,
        fog, fogColor, fogRange, lightViewProjection, shadowMap, baked, shadows, shadowTexel, shadowStrength, toneMap,
        exposure;
};

struct ShadowProgram {
    GLuint id = 0;
    GLint lightViewProjection, model;
};

struct SkyProgram {
    GLuint id = 0;
    GLint inverseViewProjection, zenith, horizon, ground, sunDirection, sunColor;
};

struct SpriteProgram {
    GLuint id = 0;
    GLint viewProjection, texture, round;
};

// A plane with a unit normal once DrawCamera has filled it in, so that n·p + d is a distance in
// world units and can be compared with a sphere's radius.
struct Plane {
    Vector3 n;
    float d;
};

// Render drives a frame: it applies the display settings, picks the screen target, reads the
// light, draws the shadow map, then each camera in depth order, resolves the samples, runs the
// overlays and swaps. GPU copies live on the meshes and textures themselves and are made or
// refreshed on first use by MeshResource, TextureResource and TargetResource. The frame's
// matrices, light and quality are passed between these steps in members, so the order of the steps
// matters.
class GlRenderSystem final : public RenderSystem {
public:
    ~GlRenderSystem() override;
    bool Open(const RenderOptions& options, std::string& error);

    bool headless() const override { return false; }
    OverlayContext nativeContext() const override;
    Bitmap ReadPixels(const RenderTexture& texture) override;
    std::uint64_t NativeTextureHandle(const Texture& texture) override;
    void Render() override;

private:
    // Works in both directions: changes made to the settings are sent to the window, then the
    // drawable size the window really has is written back into them. The applied sizes are at
    // least 1, so later targets never have a zero side.
    void ApplyDisplay(DisplaySettings& display);
    // The framebuffer screen cameras draw into: the multisampled target, or the window's own (0).
    GLuint PrepareScreenTarget(int width, int height);
    // Puts the multisampled frame into the window's framebuffer.
    void ResolveScreenTarget(int width, int height);
    void RenderShadowMap(RenderRegistry& registry);
    void DrawSky(const Camera& camera, const RenderSettings& settings);
    // Draws one camera in a fixed order: clear, sky, opaque meshes, blended meshes from far to
    // near, then particles and lines. Opaque meshes must fill the depth buffer first, since the
    // later groups only test against it.
    void DrawCamera(Camera& camera, RenderRegistry& registry);
    // Expects the lit program in use with the camera, light and fog uniforms already set by
    // DrawCamera; it adds what differs for each mesh. The renderer's mesh must not be null, which
    // DrawCamera checks beforehand.
    void DrawMesh(const MeshRenderer& renderer, const Matrix4x4& model);
    // Turns each particle into a quad spanned by the camera's right and up axes, so all of them
    // face the camera's view plane, and draws the whole system in one call.
    void DrawParticles(const ParticleSystem& system, Vector3 camRight, Vector3 camUp);
    void DrawLine(const LineRenderer& line, Vector3 cameraPosition);
    void FlushSprites(const Material* material, bool round, BlendMode fallback);
    // Sets the blend state outright for each mode, so callers need not know what was set before.
    // Depth writes are separate and stay with the caller.
    void SetBlend(BlendMode mode);
    void BindTexture(const Texture* texture);

    GlResource& MeshResource(const Mesh& mesh);
    GlResource& TextureResource(const Texture& texture);
    GlResource& TargetResource(const RenderTexture& target);
    bool Ours(const std::shared_ptr<GpuResource>& r) const;

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool sdlVideo_ = false;
    bool es_ = false;
    // Marks which context a GPU resource belongs to. Resources get it when created; Ours compares
    // it, and the destructor clears its alive flag to stop later deletions.
    std::shared_ptr<DeviceToken> token_;
    LitProgram lit_;
    SpriteProgram sprite_;
    ShadowProgram shadow_;
    SkyProgram sky_;
    // Has no attributes. A core profile refuses to draw without a vertex array bound, so the sky
    // and copy passes, which use no vertex buffer, bind this one.
    GLuint emptyVao_ = 0;
    RenderQuality quality_;
    GLuint shadowFbo_ = 0, shadowTexture_ = 0;
    // Side in texels of the depth texture now allocated, 0 before the first one. It is set only
    // after the framebuffer proved complete, so a failed size is not taken for a usable one.
    int shadowSize_ = 0;
    // True only when this frame's shadow map was drawn to the end. DrawCamera reads it to decide
    // whether to bind the map and turn shadows on in the shader.
    bool shadowsOn_ = false;
    Matrix4x4 lightViewProjection_;
    GLuint msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
    int msaaWidth_ = 0, msaaHeight_ = 0, msaaSamples_ = 0, maxSamples_ = 0;
    // Where cameras without a target texture draw during this frame; 0 means the window itself,
    // and then no resolve step is needed.
    GLuint screenFbo_ = 0;
    GLuint resolveFbo_ = 0, resolveTexture_ = 0;  // GLES: the resolved frame, copied to the window
    GLuint copyProgram_ = 0;
    int resolveWidth_ = 0, resolveHeight_ = 0;
    GLuint spriteVao_ = 0, spriteVbo_ = 0;
    // Bytes allocated for the sprite buffer, not bytes in use. It only grows.
    std::size_t spriteVboBytes_ = 0;
    std::shared_ptr<Texture> white_;
    // The drawable size as of the last ApplyDisplay, with 0 meaning that no frame has run yet. A
    // difference between these and the display settings is read as a request to resize the window.
    int appliedWidth_ = 0, appliedHeight_ = 0;
    bool appliedFullScreen_ = false;

    // Per-frame scratch, reused so that a steady frame allocates nothing.
    std::vector<Camera*> cameras_;
    // A blended mesh put aside until the opaque ones are drawn. The pointer is borrowed from the
    // registry and used only within the same DrawCamera call; distance is squared, which sorts the
    // same way and saves a square root.
    struct Pending {
        const MeshRenderer* renderer;
        Matrix4x4 model;
        float distance;
    };
    std::vector<Pending> transparent_;
    std::vector<SpriteVertex> sprites_;
    Plane frustum_[6]{};
    // Matrices of the camera being drawn. DrawCamera sets them before it calls DrawSky, which
    // builds its inverse from them.
    Matrix4x4 view_, projection_;
    // The direction the light travels, not the direction towards the sun. Without a light it keeps
    // its last value, and the black lightColor_ is what switches the sun off.
    Vector3 lightDirection_{0, -1, 0};
    Vector3 lightColor_{0, 0, 0};
};

// ------------------------------------------------------------------------------------------- construction

GlRenderSystem::~GlRenderSystem() {
    // The context must be current before anything is deleted. If Open failed early there may be no
    // context, no window or neither, so each stage is undone only if it was reached.
    if (context_) {
        SDL_GL_MakeCurrent(window_, context_);
        if (spriteVbo_) glDeleteBuffers(1, &spriteVbo_);
        if (spriteVao_) glDeleteVertexArrays(1, &spriteVao_);
        if (lit_.id) glDeleteProgram(lit_.id);
        if (sprite_.id) glDeleteProgram(sprite_.id);
        if (shadow_.id) glDeleteProgram(shadow_.id);
        if (sky_.id) glDeleteProgram(sky_.id);
        if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
        if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
        if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
        if (msaaFbo_) glDeleteFramebuffers(1, &msaaFbo_);
        if (msaaColor_) glDeleteRenderbuffers(1, &msaaColor_);
        if (msaaDepth_) glDeleteRenderbuffers(1, &msaaDepth_);
        if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
        if (resolveTexture_) glDeleteTextures(1, &resolveTexture_);
        if (copyProgram_) glDeleteProgram(copyProgram_);
        // The white texture is released while the token is still alive, so its GL texture is
        // really deleted. From the next line on, resources still held by meshes and textures skip
        // their GL calls, as their context is about to go.
        white_.reset();
        token_->alive = false;
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (sdlVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Builds everything in dependency order: video system, window, context, programs, then buffers. On
// failure it fills error and returns false, leaving what was already made to the destructor, so a
// renderer that failed to open must simply be destroyed.
bool GlRenderSystem::Open(const RenderOptions& options, std::string& error) {
    // The driver is chosen during SDL_InitSubSystem, so the hint has to come before it.
    if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    sdlVideo_ = true;
#if defined(__ANDROID__)
    const bool wantEs = true;
#else
    const bool wantEs = options.gles;
#endif
    // SDL reads these attributes when it creates the window and the context; set later they would
    // have no effect on either.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, wantEs ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, wantEs ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(options.width, 1), std::max(options.height, 1), flags);
    if (!window_) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("cannot create a ") + (wantEs ? "GLES 3.0" : "GL 3.3") + " context: " + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    token_ = std::make_shared<DeviceToken>();
    token_->context = context_;
    es_ = !epoxy_is_desktop_gl();
    // epoxy_gl_version returns ten times the major version plus the minor, so 3.3 is 33 and 3.0 is
    // 30. The attributes above are only a request, and this checks what the driver really gave.
    if (epoxy_gl_version() < (es_ ? 30 : 33)) {
        error = "the GL driver offers version " + std::to_string(epoxy_gl_version()) + ", " + (es_ ? "3.0" : "3.3") +
                " is needed";
        return false;
    }

    struct Source {
        const char* name;
        const char* vertex;
        const char* fragment;
    };
    // The order matters: the results are picked up below by index, 0 for lit through 4 for copy.
    // The copy program reuses the sky's vertex shader, since both draw a single triangle without
    // vertex data.
    const Source sources[] = {{"lit", Shaders::LitVertex, Shaders::LitFragment},
                              {"sprite", Shaders::SpriteVertex, Shaders::SpriteFragment},
                              {"shadow", Shaders::ShadowVertex, Shaders::ShadowFragment},
                              {"sky", Shaders::SkyVertex, Shaders::SkyFragment},
                              {"copy", Shaders::SkyVertex, Shaders::CopyFragment}};
    GLuint programs[std::size(sources)] = {};
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        ShaderProgram program = CompileProgram(sources[i].name, sources[i].vertex, sources[i].fragment, es_);
        if (!program) {
            error = "shader program '" + std::string(sources[i].name) + "' did not compile: " + program.error;
            // The programs compiled so far are not yet stored in any member, so the destructor
            // would not find them and they must be deleted here. Entries not reached are still 0
            // and are skipped.
            for (GLuint p : programs)
                if (p) glDeleteProgram(p);
            return false;
        }
        programs[i] = program.program;
    }
    lit_.id = programs[0];
    auto u = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    lit_.model = u(lit_.id, "uModel");
    lit_.view = u(lit_.id, "uView");
    lit_.projection = u(lit_.id, "uProjection");
    lit_.normalMatrix = u(lit_.id, "uNormalMatrix");
    lit_.uvScale = u(lit_.id, "uUvScale");
    lit_.color = u(lit_.id, "uColor");
    lit_.texture = u(lit_.id, "uTexture");
    lit_.lit = u(lit_.id, "uLit");
    lit_.lightDirection = u(lit_.id, "uLightDirection");
    lit_.lightColor = u(lit_.id, "uLightColor");
    lit_.ambient = u(lit_.id, "uAmbient");
    lit_.fog = u(lit_.id, "uFog");
    lit_.fogColor = u(lit_.id, "uFogColor");
    lit_.fogRange = u(lit_.id, "uFogRange");
    lit_.lightViewProjection = u(lit_.id, "uLightViewProjection");
    lit_.shadowMap = u(lit_.id, "uShadowMap");
    lit_.baked = u(lit_.id, "uBaked");
    lit_.shadows = u(lit_.id, "uShadows");
    lit_.shadowTexel = u(lit_.id, "uShadowTexel");
    lit_.shadowStrength = u(lit_.id, "uShadowStrength");
    lit_.toneMap = u(lit_.id, "uToneMap");
    lit_.exposure = u(lit_.id, "uExposure");
    sprite_.id = programs[1];
    sprite_.viewProjection = u(sprite_.id, "uViewProjection");
    sprite_.texture = u(sprite_.id, "uTexture");
    sprite_.round = u(sprite_.id, "uRound");
    shadow_.id = programs[2];
    shadow_.lightViewProjection = u(shadow_.id, "uLightViewProjection");
    shadow_.model = u(shadow_.id, "uModel");
    sky_.id = programs[3];
    sky_.inverseViewProjection = u(sky_.id, "uInverseViewProjection");
    sky_.zenith = u(sky_.id, "uZenith");
    sky_.horizon = u(sky_.id, "uHorizon");
    sky_.ground = u(sky_.id, "uGround");
    sky_.sunDirection = u(sky_.id, "uSunDirection");
    sky_.sunColor = u(sky_.id, "uSunColor");
    copyProgram_ = programs[4];
    // A sampler's unit is stored in the program, so setting it once here is enough for each later
    // resolve.
    glUseProgram(copyProgram_);
    glUniform1i(u(copyProgram_, "uTexture"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &emptyVao_);
    // The driver's upper limit for samples. PrepareScreenTarget later sets it to 0 if a
    // multisampled target turns out not to work.
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);

    glGenVertexArrays(1, &spriteVao_);
    glGenBuffers(1, &spriteVbo_);
    // The vertex array remembers the sprite buffer by name together with the layout. FlushSprites
    // can therefore enlarge the buffer's storage later without describing the attributes again.
    glBindVertexArray(spriteVao_);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
    VertexAttribute(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), offsetof(SpriteVertex, position));
    VertexAttribute(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), offsetof(SpriteVertex, uv));
    // Normalized, so the shader receives colour bytes 0 to 255 as 0.0 to 1.0.
    VertexAttribute(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SpriteVertex), offsetof(SpriteVertex, color));
    glBindVertexArray(0);

    white_ = Texture::Solid({255, 255, 255, 255});
    // Must be set before the first use, because TextureResource reads the filter only while
    // uploading.
    white_->filter = TextureFilter::Point;
    // Room for 1024 quads of six vertices each before the first regrowth.
    sprites_.reserve(6 * 1024);
    cameras_.reserve(8);
    transparent_.reserve(64);
    Log::Info(std::string("Renderer: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", GL " +
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

// The size is in drawable pixels, which on a high-density screen is larger than the window size
// SDL reports, so overlays get the same units as the viewport.
OverlayContext GlRenderSystem::nativeContext() const {
    OverlayContext c;
    c.window = window_;
    c.glContext = context_;
    SDL_GL_GetDrawableSize(window_, &c.width, &c.height);
    return c;
}

// ------------------------------------------------------------------------------------------------- frame

void GlRenderSystem::ApplyDisplay(DisplaySettings& display) {
    if (display.fullScreen != appliedFullScreen_) {
        SDL_SetWindowFullscreen(window_, display.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        appliedFullScreen_ = display.fullScreen;
    }
    // A size that differs from the last applied one was written by the program since the last
    // frame. When the user drags the window instead, the settings still equal the applied size, so
    // nothing is requested and the new size is just copied back below. The first frame has no
    // applied size to compare with and only reads the window's.
    if (appliedWidth_ != 0 && (display.width != appliedWidth_ || display.height != appliedHeight_) &&
        !display.fullScreen)
        SDL_SetWindowSize(window_, std::max(display.width, 1), std::max(display.height, 1));
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    display.width = appliedWidth_ = std::max(w, 1);
    display.height = appliedHeight_ = std::max(h, 1);
}

// Draws one whole frame for the current peer and shows it. The target and light come before the
// shadow map, which needs both, and the shadow map before the cameras, which sample it.
void GlRenderSystem::Render() {
    Peer& peer = Peer::Current();
    SDL_GL_MakeCurrent(window_, context_);
    ApplyDisplay(peer.Display());
    // The counters are increased throughout the frame, so they are cleared before the first draw.
    stats_ = {};
    quality_ = RenderQuality::ForLevel(peer.Display().qualityLevel);
    const int width = appliedWidth_, height = appliedHeight_;

    screenFbo_ = PrepareScreenTarget(width, height);
    stats_.antiAliasing = screenFbo_ ? msaaSamples_ : 0;
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
    glViewport(0, 0, width, height);
    // glClear obeys both the scissor box and the depth mask. An overlay may have left either
    // changed at the end of the last frame, and the clear would then miss part of the screen or
    // the depth.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    RenderRegistry& registry = peer.Statics<RenderRegistry>();
    // Only the first registered light is used. A negative intensity counts as 0, and with no light
    // the colour is black, which also skips the shadow pass and darkens the sun in the sky.
    const Light* light = registry.lights.empty() ? nullptr : registry.lights.front();
    if (light) {
        lightDirection_ = light->transform().forward().normalized();
        const float k = std::max(light->intensity, 0.f);
        lightColor_ = {light->color.r * k, light->color.g * k, light->color.b * k};
    } else {
        lightColor_ = {0, 0, 0};
    }

    // Insertion sort: stable, and unlike std::stable_sort it needs no buffer.
    cameras_.assign(registry.cameras.begin(), registry.cameras.end());
    // Lower depth draws first, so higher ones end up on top, and cameras of equal depth keep their
    // registration order. With depths 1, 0, 1 the second camera moves to the front and the other
    // two stay in order. The sort runs on a copy, so the registry is left as it was.
    for (std::size_t i = 1; i < cameras_.size(); ++i)
        for (std::size_t j = i; j > 0 && cameras_[j]->depth < cameras_[j - 1]->depth; --j)
            std::swap(cameras_[j], cameras_[j - 1]);
    // One map serves all cameras of the frame; it is fitted to the main camera's surroundings.
    RenderShadowMap(registry);
    for (Camera* camera : cameras_) DrawCamera(*camera, registry);

    if (screenFbo_) ResolveScreenTarget(width, height);

    // Overlays draw over the whole screen with a plain state.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
    glUseProgram(0);
    RunOverlays(nativeContext());

    if (captureRequested_) {
        // Cleared before delivery, so that a new request made while the picture is being handed
        // over stays pending for the next frame.
        captureRequested_ = false;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The back buffer has to be read before the swap, after which its contents are undefined.
        // Overlays have run by now and are part of the picture.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        Bitmap frame(width, height);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        // GL returns the bottom row first.
        frame.FlipVertically();
        DeliverCapture(std::move(frame));
    }
    SDL_GL_SwapWindow(window_);
}

// ------------------------------------------------------------------------- shadows and screen target

GLuint GlRenderSystem::PrepareScreenTarget(int width, int height) {
    // The quality level asks and the driver limits: 8 wanted with a limit of 4 gives 4. One sample
    // or fewer needs no separate target, so cameras draw into the window directly.
    const int samples = std::min(quality_.antiAliasing, maxSamples_);
    if (samples <= 1) return 0;
    // Storage is made anew only when the size or the sample count changes. The GL names are kept,
    // so only their storage is replaced.
    if (msaaFbo_ && msaaWidth_ == width && msaaHeight_ == height && msaaSamples_ == samples) return msaaFbo_;
    if (!msaaFbo_) {
        glGenFramebuffers(1, &msaaFbo_);
        glGenRenderbuffers(1, &msaaColor_);
        glGenRenderbuffers(1, &msaaDepth_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
    // Colour and depth must have the same sample count, otherwise the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        Log::Warning("Anti-aliasing with " + std::to_string(samples) + " samples is not usable here; drawing without it");
        // With the limit at 0 the early return above is taken from the next frame on, so neither
        // the attempt nor the warning is repeated.
        maxSamples_ = 0;
        return 0;
    }
    msaaWidth_ = width;
    msaaHeight_ = height;
    msaaSamples_ = samples;
    return msaaFbo_;
}

// Called only when screenFbo_ is not 0. It averages the samples into the window's framebuffer, by
// one blit on desktop GL and by way of a texture on GLES.
void GlRenderSystem::ResolveScreenTarget(int width, int height) {
    // A blit is cut by the scissor box, which could leave part of the window without the new
    // frame.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screenFbo_);
    if (!es_) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return;
    }
    // GLES resolves only into a buffer of the same format: an RGBA8 texture, then drawn to the window.
    if (!resolveFbo_) {
        glGenFramebuffers(1, &resolveFbo_);
        glGenTextures(1, &resolveTexture_);
    }
    glBindTexture(GL_TEXTURE_2D, resolveTexture_);
    // Storage comes before the attachment, and both are needed only on the first use or after a
    // resize. Nearest filtering is enough, since the copy is one texel to one pixel.
    if (width != resolveWidth_ || height != resolveHeight_) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveTexture_, 0);
        resolveWidth_ = width;
        resolveHeight_ = height;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // The copy has to replace the window's pixels; leftover blending would mix them with the old
    // contents.
    SetBlend(BlendMode::Opaque);
    glUseProgram(copyProgram_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resolveTexture_);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

// Draws the depth of the shadow casters as seen from the sun. Each early return leaves shadowsOn_
// false, so cameras then draw without shadows instead of using an old map.
void GlRenderSystem::RenderShadowMap(RenderRegistry& registry) {
    shadowsOn_ = false;
    const int size = quality_.shadowMapSize;
    Camera* viewer = Camera::main();
    // Skipped when the quality level has no shadows, when there is no active main camera to fit
    // the map to, or when the light is black and so would cast nothing.
    if (size <= 0 || !viewer || !viewer->isActiveAndEnabled() || lightColor_.sqrMagnitude() == 0) return;
    if (size != shadowSize_) {
        if (!shadowFbo_) {
            glGenFramebuffers(1, &shadowFbo_);
            glGenTextures(1, &shadowTexture_);
        }
        glBindTexture(GL_TEXTURE_2D, shadowTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With compare mode on, a lookup returns the result of the depth test instead of the
        // depth. Linear filtering then blends neighbouring results, which softens the shadow's
        // edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
        const GLenum none = GL_NONE;
        // The framebuffer has depth only. Desktop GL 3.3 counts it as incomplete if a draw or read
        // buffer still points at a missing colour attachment.
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
        if (!complete) {
            Log::Warning("The shadow map is not usable on this GL driver; drawing without dynamic shadows");
            quality_.shadowMapSize = 0;
            return;
        }
        shadowSize_ = size;
    }

    // An orthographic box along the sun around the part of the world in front of the viewer, moved in whole
    // texels so that shadow edges do not crawl as the viewer moves.
    const float radius = quality_.shadowDistance * 0.6f;
    const Vector3 forward = viewer->transform().forward();
    Vector3 centre = viewer->transform().position() + Vector3{forward.x, 0, forward.z} * (quality_.shadowDistance * 0.4f);
    // LookRotation needs an up vector that is not parallel to the direction. Within about 8
    // degrees of vertical, where |y| is above 0.99, the world's up is too close to the light and
    // forward is used instead.
    const Vector3 up = std::fabs(lightDirection_.y) > 0.99f ? Vector3::forward() : Vector3::up();
    const Quaternion lightRotation = Quaternion::LookRotation(lightDirection_, up);
    const Quaternion inverse = Quaternion::Inverse(lightRotation);
    const float texel = 2 * radius / static_cast<float>(size);
    // The centre is rounded down in the light's own axes, because that is where the texel grid
    // lies. With a radius of 32 and a size of 1024 a texel is 0.0625 wide, so a local x of 1.10
    // becomes 17 texels, or 1.0625. Depth along the light is left alone, as it does not move the
    // grid.
    Vector3 local = inverse * centre;
    local.x = std::floor(local.x / texel) * texel;
    local.y = std::floor(local.y / texel) * texel;
    centre = lightRotation * local;
    // The light's eye sits half of this, 60 units, back from the centre. Geometry nearer than 0.1
    // or farther than 120 along the light is clipped and leaves no depth.
    const float depth = 120;
    const Matrix4x4 lightView =
        Matrix4x4::TRS(centre - lightDirection_ * (depth * 0.5f), lightRotation, Vector3::one()).Inverse();
    lightViewProjection_ = Matrix4x4::Orthographic(-radius, radius, -radius, radius, 0.1f, depth) * lightView;

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, size, size);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);  // thin parts and open meshes cast from both sides
    SetBlend(BlendMode::Opaque);
    glUseProgram(shadow_.id);
    glUniformMatrix4fv(shadow_.lightViewProjection, 1, GL_FALSE, lightViewProjection_.m);
    // Layers hidden from the main camera cast no shadow in any camera's picture, as the map is
    // shared.
    const std::uint32_t mask = viewer->cullingMask;
    const Vector3 viewerPosition = viewer->transform().position();
    for (const MeshRenderer* mr : registry.meshes) {
        if (!mr->castShadows || !mr->mesh || mr->mesh->triangles.empty()) continue;
        // Blended materials cast nothing. A renderer without a material counts as opaque, as it
        // does in DrawCamera.
        if (mr->material && mr->material->blend != BlendMode::Opaque) continue;
        const int layer = mr->sceneObject().layer();
        if (layer < 0 || layer >= 32 || ((mask >> layer) & 1u) == 0) continue;
        const Bounds b = mr->worldBounds();
        // A caster is skipped only if its bounding sphere is far from both the box and the viewer.
        // With a radius of 30, a sphere of 2 lying 50 from the centre and 35 from the viewer gives
        // 48 > 45 and 33 > 30 and is skipped; at 46 from the centre it gives 44 and is drawn.
        if ((b.center - centre).magnitude() - b.extents.magnitude() > radius * 1.5f &&
            (b.center - viewerPosition).magnitude() - b.extents.magnitude() > radius)
            continue;
        const Matrix4x4 model = mr->transform().localToWorldMatrix();
        glUniformMatrix4fv(shadow_.model, 1, GL_FALSE, model.m);
        // A first use or a changed mesh uploads here and leaves no vertex array bound, so the bind
        // must follow this call.
        GlResource& gpu = MeshResource(*mr->mesh);
        glBindVertexArray(gpu.vao);
        glDrawElements(GL_TRIANGLES, gpu.indexCount, GL_UNSIGNED_INT, nullptr);
        ++stats_.shadowCasters;
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
    shadowsOn_ = true;
}

// Fills the camera's viewport behind everything else. It must run after view_ and projection_ are
// set and before the meshes, since it neither tests nor writes depth and would cover whatever was
// already drawn.
void GlRenderSystem::DrawSky(const Camera& camera, const RenderSettings& settings) {
    const Matrix4x4 inverse = (projection_ * view_).Inverse();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    SetBlend(BlendMode::Opaque);
    glUseProgram(sky_.id);
    glUniformMatrix4fv(sky_.inverseViewProjection, 1, GL_FALSE, inverse.m);
    auto colour = [](GLint at, Color c) { glUniform3f(at, c.r, c.g, c.b); };
    colour(sky_.zenith, settings.skyZenith);
    colour(sky_.horizon, settings.skyHorizon);
    colour(sky_.ground, settings.skyGround);
    colour(sky_.sunColor, lightColor_.sqrMagnitude() > 0 ? settings.sunColor : Color::black());
    // Negated, because lightDirection_ points away from the sun and the sky needs the direction
    // towards it.
    glUniform3f(sky_.sunDirection, -lightDirection_.x, -lightDirection_.y, -lightDirection_.z);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // Restored here because the meshes drawn next have to write depth.
    glDepthMask(GL_TRUE);
    ++stats_.drawCalls;
    (void)camera;
}

// ------------------------------------------------------------------------------------------- camera pass

void GlRenderSystem::DrawCamera(Camera& camera, RenderRegistry& registry) {
    if (!camera.isActiveAndEnabled()) return;
    ++stats_.cameras;
    int targetW = appliedWidth_, targetH = appliedHeight_;
    if (camera.targetTexture) {
        GlResource& target = TargetResource(*camera.targetTexture);
        // Bound explicitly even though TargetResource may just have created it, because creation
        // ends with framebuffer 0 bound.
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        targetW = target.width;
        targetH = target.height;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
    }
    const ViewportRect r = camera.rect;
    // The rectangle is in fractions of the target, measured from the lower left as GL does. On a
    // target 1280 wide, x = 0.5 and width = 0.5 give pixels 640 to 1280. Very small rectangles
    // still get one pixel.
    const int vx = static_cast<int>(std::lround(r.x * targetW)), vy = static_cast<int>(std::lround(r.y * targetH));
    const int vw = std::max(1, static_cast<int>(std::lround(r.width * targetW)));
    const int vh = std::max(1, static_cast<int>(std::lround(r.height * targetH)));
    glViewport(vx, vy, vw, vh);
    // The viewport does not limit glClear; the scissor box does, so a camera covering part of the
    // screen leaves the rest of the picture alone.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    glDepthMask(GL_TRUE);
    if (camera.clearFlags == CameraClearFlags::SolidColor) {
        const Color c = camera.backgroundColor;
        glClearColor(c.r, c.g, c.b, c.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (camera.clearFlags == CameraClearFlags::Depth) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    view_ = camera.worldToCameraMatrix();
    projection_ = camera.projectionMatrix();
    const Matrix4x4 vp = projection_ * view_;
    // Frustum planes (inside when n·p + d >= 0) from the rows of the view-projection matrix.
    auto row = [&](int i) { return Vector4{vp.At(i, 0), vp.At(i, 1), vp.At(i, 2), vp.At(i, 3)}; };
    // A point is inside when -w <= x, y, z <= w in clip space. Adding a row to the last one gives
    // the lower bound of that axis, subtracting it the upper bound, in the order left, right,
    // bottom, top, near, far.
    const Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vector4 planes[6] = {
        {r3.x + r0.x, r3.y + r0.y, r3.z + r0.z, r3.w + r0.w}, {r3.x - r0.x, r3.y - r0.y, r3.z - r0.z, r3.w - r0.w},
        {r3.x + r1.x, r3.y + r1.y, r3.z + r1.z, r3.w + r1.w}, {r3.x - r1.x, r3.y - r1.y, r3.z - r1.z, r3.w - r1.w},
        {r3.x + r2.x, r3.y + r2.y, r3.z + r2.z, r3.w + r2.w}, {r3.x - r2.x, r3.y - r2.y, r3.z - r2.z, r3.w - r2.w},
    };
    for (int i = 0; i < 6; ++i) {
        Vector3 n{planes[i].x, planes[i].y, planes[i].z};
        // Dividing d by the same length keeps the plane where it is. The lower limit avoids a
        // division by zero for a degenerate matrix.
        float len = std::max(n.magnitude(), 1e-8f);
        frustum_[i] = {n / len, planes[i].w / len};
    }

    const RenderSettings& settings = camera.sceneObject().peer().Statics<RenderSettings>();
    if (settings.sky && camera.clearFlags == CameraClearFlags::SolidColor && !camera.targetTexture)
        DrawSky(camera, settings);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // our triangles run clockwise seen from outside
    glUseProgram(lit_.id);
    glUniformMatrix4fv(lit_.view, 1, GL_FALSE, view_.m);
    glUniformMatrix4fv(lit_.projection, 1, GL_FALSE, projection_.m);
    glUniform3f(lit_.lightDirection, lightDirection_.x, lightDirection_.y, lightDirection_.z);
    glUniform3f(lit_.lightColor, lightColor_.x, lightColor_.y, lightColor_.z);
    glUniform3f(lit_.ambient, settings.ambientLight.r, settings.ambientLight.g, settings.ambientLight.b);
    glUniform3f(lit_.fogColor, settings.fogColor.r, settings.fogColor.g, settings.fogColor.b);
    // Meshes are culled beyond the draw distance, so the fog is pulled in to end no later than
    // that. With a draw distance of 100 it starts at 60 at the latest and ends at 100 at the
    // latest.
    const float drawDistance = quality_.drawDistance;
    glUniform2f(lit_.fogRange, std::min(settings.fogStartDistance, drawDistance * 0.6f),
                std::min(settings.fogEndDistance, drawDistance));
    // Unit 0 carries the material's texture and changes with each mesh; unit 1 carries the shadow
    // map for the whole pass. Unit 0 is made active again afterwards.
    glUniform1i(lit_.texture, 0);
    glUniform1i(lit_.shadowMap, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowsOn_ ? shadowTexture_ : 0);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(lit_.shadows, shadowsOn_ ? 1 : 0);
    glUniformMatrix4fv(lit_.lightViewProjection, 1, GL_FALSE, lightViewProjection_.m);
    glUniform1f(lit_.shadowTexel, shadowSize_ > 0 ? 1.f / static_cast<float>(shadowSize_) : 0.f);
    glUniform1f(lit_.shadowStrength, std::clamp(settings.shadowStrength, 0.f, 1.f));
    glUniform1i(lit_.toneMap, settings.toneMapping ? 1 : 0);
    glUniform1f(lit_.exposure, std::max(settings.exposure, 0.01f));
    const bool sceneFog = settings.fog && camera.fog;

    const std::uint32_t mask = camera.cullingMask;
    // Layers are bits of the mask, so a mask of 5 shows layers 0 and 2. A layer outside 0 to 31 is
    // never visible; the range test comes first because shifting a 32-bit value that far is
    // undefined.
    auto visibleLayer = [mask](const SceneObject& o) {
        const int layer = o.layer();
        return layer >= 0 && layer < 32 && ((mask >> layer) & 1u) != 0;
    };
    const Vector3 cameraPosition = camera.transform().position();

    transparent_.clear();
    SetBlend(BlendMode::Opaque);
    for (const MeshRenderer* mr : registry.meshes) {
        if (!mr->mesh || mr->mesh->triangles.empty() || !visibleLayer(mr->sceneObject())) continue;
        const Matrix4x4 model = mr->transform().localToWorldMatrix();
        // Cull the bounding sphere against the frustum.
        const Bounds b = mr->mesh->bounds();
        const Vector3 center = model.MultiplyPoint3x4(b.center);
        // The lengths of the first three columns are the scales along the mesh's axes. The largest
        // is used so that the sphere still encloses an unevenly scaled mesh: an extent length of 3
        // with scales 1, 2, 1 gives a radius of 6.
        const float scale = std::max({Vector3{model.At(0, 0), model.At(1, 0), model.At(2, 0)}.magnitude(),
                                      Vector3{model.At(0, 1), model.At(1, 1), model.At(2, 1)}.magnitude(),
                                      Vector3{model.At(0, 2), model.At(1, 2), model.At(2, 2)}.magnitude()});
        const float radius = b.extents.magnitude() * scale;
        // Measured to the nearest point of the sphere, so a large mesh stays while any part of its
        // sphere is within the draw distance.
        bool inside = (center - cameraPosition).magnitude() - radius <= drawDistance;
        for (const Plane& p : frustum_)
            if (Vector3::Dot(p.n, center) + p.d < -radius) {
                inside = false;
                break;
            }
        if (!inside) {
            ++stats_.meshesCulled;
            continue;
        }
        const BlendMode blend = mr->material ? mr->material->blend : BlendMode::Opaque;
        // Getting past this test with a blend mode other than Opaque implies a material, which is
        // why the loop over transparent_ uses it without a null check.
        if (blend != BlendMode::Opaque) {
            transparent_.push_back({mr, model, (center - cameraPosition).sqrMagnitude()});
            continue;
        }
        glUniform1i(lit_.fog, sceneFog && (!mr->material || mr->material->fog) ? 1 : 0);
        DrawMesh(*mr, model);
    }
    if (!transparent_.empty()) {
        // Farthest first, because alpha blending needs what lies behind to be in the picture
        // already. The order goes by the centres of the bounding spheres, one value for each mesh.
        std::sort(transparent_.begin(), transparent_.end(),
                  [](const Pending& a, const Pending& b) { return a.distance > b.distance; });
        // Blended meshes do not hide each other through the depth buffer, but opaque ones in front
        // still hide them.
        glDepthMask(GL_FALSE);
        for (const Pending& p : transparent_) {
            SetBlend(p.renderer->material->blend);
            glUniform1i(lit_.fog, sceneFog && p.renderer->material->fog ? 1 : 0);
            DrawMesh(*p.renderer, p.model);
        }
        glDepthMask(GL_TRUE);
    }

    // Billboards and ribbons: depth-tested against the meshes, never writing depth, both sides visible.
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    // The lit uniforms end here. DrawParticles and DrawLine rely on this program, the matrix set
    // below and the depth and culling state above.
    glUseProgram(sprite_.id);
    const Matrix4x4 viewProjection = vp;
    glUniformMatrix4fv(sprite_.viewProjection, 1, GL_FALSE, viewProjection.m);
    glUniform1i(sprite_.texture, 0);
    const Quaternion camRotation = camera.transform().rotation();
    const Vector3 camRight = camRotation * Vector3::right(), camUp = camRotation * Vector3::up();
    for (const ParticleSystem* ps : registry.particleSystems)
        if (ps->particleCount() > 0 && visibleLayer(ps->sceneObject())) DrawParticles(*ps, camRight, camUp);
    for (const LineRenderer* line : registry.lines)
        if (line->positionCount() >= 2 && visibleLayer(line->sceneObject())) DrawLine(*line, cameraPosition);
    // Depth writes must be on again for the next camera's clear, and the scissor off for whatever
    // draws to the full target.
    glDepthMask(GL_TRUE);
    SetBlend(BlendMode::Opaque);
    glDisable(GL_SCISSOR_TEST);
}

// ------------------------------------------------------------------------------------------------ meshes

void GlRenderSystem::DrawMesh(const MeshRenderer& renderer, const Matrix4x4& model) {
    const Mesh& mesh = *renderer.mesh;
    // Comes before the bind below, since an upload ends with vertex array 0 bound.
    GlResource& gpu = MeshResource(mesh);
    const Material* material = renderer.material.get();
    const Color c = material ? material->color : Color::white();
    const Vector2 uvScale = material ? material->textureScale : Vector2{1, 1};
    glUniformMatrix4fv(lit_.model, 1, GL_FALSE, model.m);
    // Normals need the inverse transpose to stay perpendicular under uneven scale: stretching x by
    // 2 must shrink a normal's x to a half. The nine values are the upper left 3x3 part of the
    // column-major 4x4 matrix.
    const Matrix4x4 nm = model.Inverse().Transposed();
    const float normalMatrix[9] = {nm.m[0], nm.m[1], nm.m[2], nm.m[4], nm.m[5], nm.m[6], nm.m[8], nm.m[9], nm.m[10]};
    glUniformMatrix3fv(lit_.normalMatrix, 1, GL_FALSE, normalMatrix);
    glUniform2f(lit_.uvScale, uvScale.x, uvScale.y);
    glUniform4f(lit_.color, c.r, c.g, c.b, c.a);
    glUniform1i(lit_.lit, !material || material->lit ? 1 : 0);
    glUniform1i(lit_.baked, material && material->bakedLight ? 1 : 0);
    BindTexture(material && material->mainTexture ? material->mainTexture.get() : nullptr);
    glBindVertexArray(gpu.vao);
    glDrawElements(GL_TRIANGLES, gpu.indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    // Counts the indices uploaded, so triangles dropped by MeshResource are not included.
    stats_.triangles += gpu.indexCount / 3;
}

// ----------------------------------------------------------------------------------- particles and lines

void GlRenderSystem::DrawParticles(const ParticleSystem& system, Vector3 camRight, Vector3 camUp) {
    const ParticlePool& pool = system.particles();
    const ParticleMotion motion = system.motion();
    const bool local = system.simulationSpace == ParticleSimulationSpace::Local;
    // Particles simulated in local space are moved by the system's transform as it is now, so they
    // follow it. Only their centres are transformed; the size is not scaled by the transform.
    const Matrix4x4 toWorld = local ? system.transform().localToWorldMatrix() : Matrix4x4::identity();
    const Color tint = system.material ? system.material->color : Color::white();
    sprites_.clear();
    for (int i = 0; i < pool.count(); ++i) {
        const Particle& p = pool[i];
        const Vector3 center = local ? toWorld.MultiplyPoint3x4(p.position) : p.position;
        const float half = ParticlePool::SizeOf(p, motion) * 0.5f;
        const Color pc = ParticlePool::ColorOf(p, motion);
        const std::uint8_t rgba[4] = {ToByte(pc.r * tint.r), ToByte(pc.g * tint.g), ToByte(pc.b * tint.b),
                                      ToByte(pc.a * tint.a)};
        const Vector3 r = camRight * half, u = camUp * half;
        const Vector3 corners[4] = {center - r - u, center + r - u, center + r + u, center - r + u};
        const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Two triangles sharing the diagonal from corner 0 to corner 2. Sprites are drawn without
        // an index buffer, so those two corners are stored twice and a particle takes six
        // vertices, 144 bytes.
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k : order) {
            SpriteVertex v;
            // Copies all three coordinates starting at x, which relies on Vector3 holding x, y and
            // z next to each other as floats.
            std::memcpy(v.position, &corners[k].x, sizeof(v.position));
            v.uv[0] = uvs[k][0];
            v.uv[1] = uvs[k][1];
            std::memcpy(v.color, rgba, 4);
            sprites_.push_back(v);
        }
    }
    stats_.particles += pool.count();
    const Material* material = system.material.get();
    // Without a texture the white one is bound, and the round flag tells the shader that this is a
    // plain particle.
    FlushSprites(material, !material || !material->mainTexture, BlendMode::Alpha);
}

// Builds a separate quad for each pair of neighbouring points and draws them together. Needs at
// least two points, which DrawCamera checks. Width, colour and the v coordinate run along the line
// by point number, not by length.
void GlRenderSystem::DrawLine(const LineRenderer& line, Vector3 cameraPosition) {
    const std::vector<Vector3>& points = line.positions;
    const std::size_t n = points.size();
    const Matrix4x4 toWorld = line.useWorldSpace ? Matrix4x4::identity() : line.transform().localToWorldMatrix();
    const Color tint = line.material ? line.material->color : Color::white();
    sprites_.clear();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Vector3 a = toWorld.MultiplyPoint3x4(points[i]);
        const Vector3 b = toWorld.MultiplyPoint3x4(points[i + 1]);
        const Vector3 along = b - a;
        // Repeated points closer than a millionth of a unit have no usable direction. Skipping one
        // does not shift the others, since t comes from the index.
        if (along.sqrMagnitude() < 1e-12f) continue;
        // The ribbon's width lies across the segment and across the view, so it faces the camera.
        Vector3 side = Vector3::Cross(along, cameraPosition - (a + b) * 0.5f).normalized();
        // The cross product vanishes when the camera looks exactly along the segment, which then
        // has no visible width.
        if (side.sqrMagnitude() == 0) continue;
        // With three points the first segment runs from 0 to 0.5 and the second from 0.5 to 1. For
        // widths from 2 to 0 the middle point gets width 1, so 0.5 to each side. The loop runs
        // only when n is at least 2, so n - 1 is never 0.
        const float t0 = static_cast<float>(i) / static_cast<float>(n - 1);
        const float t1 = static_cast<float>(i + 1) / static_cast<float>(n - 1);
        const float w0 = Mathf::LerpUnclamped(line.startWidth, line.endWidth, t0) * 0.5f;
        const float w1 = Mathf::LerpUnclamped(line.startWidth, line.endWidth, t1) * 0.5f;
        const Color c0 = Color::Lerp(line.startColor, line.endColor, t0);
        const Color c1 = Color::Lerp(line.startColor, line.endColor, t1);
        const Vector3 corners[4] = {a - side * w0, a + side * w0, b + side * w1, b - side * w1};
        const Color colors[4] = {c0, c0, c1, c1};
        const float uvs[4][2] = {{0, t0}, {1, t0}, {1, t1}, {0, t1}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k : order) {
            SpriteVertex v;
            std::memcpy(v.position, &corners[k].x, sizeof(v.position));
            v.uv[0] = uvs[k][0];
            v.uv[1] = uvs[k][1];
            const Color& c = colors[k];
            v.color[0] = ToByte(c.r * tint.r);
            v.color[1] = ToByte(c.g * tint.g);
            v.color[2] = ToByte(c.b * tint.b);
            v.color[3] = ToByte(c.a * tint.a);
            sprites_.push_back(v);
        }
        ++stats_.lineSegments;
    }
    FlushSprites(line.material.get(), false, BlendMode::Additive);
}

// Uploads the vertices gathered in sprites_ and draws them as one batch. It does not empty the
// list; the callers clear it before filling it. The fallback blend mode applies only when there is
// no material.
void GlRenderSystem::FlushSprites(const Material* material, bool round, BlendMode fallback) {
    if (sprites_.empty()) return;
    // Sprites are never drawn opaque: a material with that mode, which suits meshes, is treated as
    // Alpha here.
    SetBlend(material ? (material->blend == BlendMode::Opaque ? BlendMode::Alpha : material->blend) : fallback);
    BindTexture(material && material->mainTexture ? material->mainTexture.get() : nullptr);
    glUniform1i(sprite_.round, round ? 1 : 0);
    glBindVertexArray(spriteVao_);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
    const std::size_t bytes = sprites_.size() * sizeof(SpriteVertex);
    if (bytes > spriteVboBytes_) {
        // At least doubling keeps reallocations rare as the load grows. From 1000 bytes, a need of
        // 1200 allocates 2000, while a need of 5000 allocates exactly 5000.
        spriteVboBytes_ = std::max(bytes, spriteVboBytes_ * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(spriteVboBytes_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), sprites_.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sprites_.size()));
    ++stats_.drawCalls;
    stats_.triangles += static_cast<int>(sprites_.size() / 3);
}

// ------------------------------------------------------------------------------------------------ helpers

void GlRenderSystem::SetBlend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Opaque:
            glDisable(GL_BLEND);
            break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            // Alpha is blended with factors of its own, so that it adds up as coverage: 0.5 drawn
            // over 0.5 gives 0.75. This matters for render textures, whose alpha may be used
            // later.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            // Adds light to the colour but leaves the alpha already in the target unchanged.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
    }
}

// Binds to unit 0 and accepts null, for which the white texture stands in, so that shaders can
// multiply by the texture without a special case.
void GlRenderSystem::BindTexture(const Texture* texture) {
    glActiveTexture(GL_TEXTURE0);
    const Texture& t = texture ? *texture : *white_;
    // A render texture has no picture to upload; its pixels live in the colour attachment of its
    // framebuffer, so it takes a different path.
    if (const auto* target = dynamic_cast<const RenderTexture*>(&t))
        glBindTexture(GL_TEXTURE_2D, TargetResource(*target).texture);
    else
        glBindTexture(GL_TEXTURE_2D, TextureResource(t).texture);
}

// False for an empty slot, for a resource of another kind of renderer and for one made under
// another token. The callers then replace it, and after this check they may use static_cast on the
// slot.
bool GlRenderSystem::Ours(const std::shared_ptr<GpuResource>& r) const {
    auto* gl = dynamic_cast<GlResource*>(r.get());
    return gl && gl->token == token_;
}

// Creates the buffers once for this context and fills them again whenever the mesh's version
// differs from the uploaded one. Changed vertices are therefore picked up only with a new version.
GlResource& GlRenderSystem::MeshResource(const Mesh& mesh) {
    auto& slot = mesh.gpu();
    if (!Ours(slot)) {
        auto r = std::make_shared<GlResource>(token_);
        glGenVertexArrays(1, &r->vao);
        glGenBuffers(1, &r->vbo);
        glGenBuffers(1, &r->ibo);
        glBindVertexArray(r->vao);
        glBindBuffer(GL_ARRAY_BUFFER, r->vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->ibo);
        VertexAttribute(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, position));
        VertexAttribute(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, normal));
        VertexAttribute(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, uv));
        VertexAttribute(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), offsetof(MeshVertex, color));
        glBindVertexArray(0);
        slot = r;
    }
    auto& gl = static_cast<GlResource&>(*slot);
    if (gl.version != mesh.version()) {
        std::vector<MeshVertex> vertices(mesh.vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            MeshVertex& v = vertices[i];
            const Vector3 p = mesh.vertices[i];
            // Optional lists may be missing or shorter than the vertex list. The gaps are filled
            // with an upward normal, uv 0, 0 and white, so each vertex is complete.
            const Vector3 n = i < mesh.normals.size() ? mesh.normals[i] : Vector3::up();
            const Vector2 t = i < mesh.uv.size() ? mesh.uv[i] : Vector2{};
            const Color c = i < mesh.colors.size() ? mesh.colors[i] : Color::white();
            v = {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {t.x, t.y}, {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}};
        }
        // Indices outside the vertex list would read past the buffer; drop such triangles.
        std::vector<std::uint32_t> indices;
        indices.reserve(mesh.triangles.size());
        const std::uint32_t count = static_cast<std::uint32_t>(vertices.size());
        // Steps in whole triangles and ignores a remainder: with 7 indices it handles 0 to 2 and 3
        // to 5 and leaves the last one out.
        for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3)
            if (mesh.triangles[t] < count && mesh.triangles[t + 1] < count && mesh.triangles[t + 2] < count)
                indices.insert(indices.end(), {mesh.triangles[t], mesh.triangles[t + 1], mesh.triangles[t + 2]});
        // The index buffer's binding belongs to the vertex array, so binding the array is what
        // makes the second glBufferData reach this mesh's index buffer.
        glBindVertexArray(gl.vao);
        glBindBuffer(GL_ARRAY_BUFFER, gl.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        gl.indexCount = static_cast<GLsizei>(indices.size());
        gl.version = mesh.version();
    }
    return gl;
}

// Uploads the picture when the texture's version has changed. Filter and wrap mode are applied in
// the same step. It binds to the active texture unit, which BindTexture has set to 0.
GlResource& GlRenderSystem::TextureResource(const Texture& texture) {
    auto& slot = texture.gpu();
    if (!Ours(slot)) {
        auto r = std::make_shared<GlResource>(token_);
        glGenTextures(1, &r->texture);
        slot = r;
    }
    auto& gl = static_cast<GlResource&>(*slot);
    if (gl.version != texture.version()) {
        const Bitmap& image = texture.image();
        glBindTexture(GL_TEXTURE_2D, gl.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // An empty picture is uploaded as a single magenta texel, so the texture is still valid
        // and the gap is easy to see.
        const bool ok = !image.empty();
        const std::uint8_t magenta[4] = {255, 0, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ok ? image.width : 1, ok ? image.height : 1, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, ok ? image.rgba.data() : magenta);
        const bool point = texture.filter == TextureFilter::Point;
        // Mipmaps are built from the level just uploaded, so this must follow glTexImage2D. Point
        // filtering gets none and therefore uses a minifying filter that reads level 0 alone; a
        // mipmap filter would make the texture incomplete.
        if (!point) glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
        const GLint wrap = texture.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        gl.width = texture.width();
        gl.height = texture.height();
        gl.version = texture.version();
    }
    return gl;
}

// Creates the colour texture, depth buffer and framebuffer together on first use. There is no
// version check, because the size is fixed when the RenderTexture is constructed and its content
// comes from cameras.
GlResource& GlRenderSystem::TargetResource(const RenderTexture& target) {
    auto& slot = target.gpu();
    if (!Ours(slot)) {
        auto r = std::make_shared<GlResource>(token_);
        r->width = target.width();
        r->height = target.height();
        glGenTextures(1, &r->texture);
        glBindTexture(GL_TEXTURE_2D, r->texture);
        // No mipmaps are made, so the minifying filter below has to be plain linear.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, r->width, r->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenRenderbuffers(1, &r->depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, r->depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, r->width, r->height);
        glGenFramebuffers(1, &r->framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, r->framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r->texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, r->depthBuffer);
        // The resource is stored even then, so the error is logged at creation and not again on
        // each use.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Error("Render texture " + std::to_string(r->width) + "x" + std::to_string(r->height) +
                       " is not usable on this GL driver");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        slot = r;
    }
    return static_cast<GlResource&>(*slot);
}

// Can be called outside Render, so it makes the context current itself. glReadPixels waits until
// the GPU has finished drawing to the target, which makes this costly within a frame.
Bitmap GlRenderSystem::ReadPixels(const RenderTexture& texture) {
    SDL_GL_MakeCurrent(window_, context_);
    GlResource& target = TargetResource(texture);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    Bitmap image(target.width, target.height);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL delivers the bottom row first, so the rows are reversed as in Render's capture.
    image.FlipVertically();
    return image;
}

// Returns the GL texture name, creating or updating the texture first if needed, which is why the
// context must be current. The name belongs to the texture's GPU resource and ends with it.
std::uint64_t GlRenderSystem::NativeTextureHandle(const Texture& texture) {
    SDL_GL_MakeCurrent(window_, context_);
    if (const auto* target = dynamic_cast<const RenderTexture*>(&texture)) return TargetResource(*target).texture;
    return TextureResource(texture).texture;
}

}  // namespace

// Construction cannot fail and Open can, so the two are separate; on failure the unique_ptr's
// destructor undoes whatever Open had finished. The reason is always logged, and also copied to
// error if the caller passed one.
std::unique_ptr<RenderSystem> CreateGlRenderSystem(const RenderOptions& options, std::string* error) {
    auto renderer = std::make_unique<GlRenderSystem>();
    std::string reason;
    if (!renderer->Open(options, reason)) {
        Log::Error("Renderer cannot start: " + reason);
        if (error) *error = reason;
        return nullptr;
    }
    return renderer;
}

}  // namespace Korvane::Engine::RenderInternal
