#pragma once
// GPU copies of meshes, textures and render targets. Each remembers the context that made it and frees its
// GL objects only while that context is alive and current; a renderer that meets a copy from another
// context makes its own.
#include <cstdint>
#include <memory>

#include <epoxy/gl.h>

namespace Korvane::Engine::RenderInternal {

struct DeviceToken {
    void* context = nullptr;  // the SDL_GLContext that owns the objects
    bool alive = true;
};

struct GpuResource {
    virtual ~GpuResource() = default;
};

struct GlResource final : GpuResource {
    explicit GlResource(std::shared_ptr<DeviceToken> token_) : token(std::move(token_)) {}
    ~GlResource() override;
    GlResource(const GlResource&) = delete;
    GlResource& operator=(const GlResource&) = delete;

    std::shared_ptr<DeviceToken> token;
    std::uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    GLuint texture = 0;
    GLuint framebuffer = 0, depthBuffer = 0;
    int width = 0, height = 0;
};

}  // namespace Korvane::Engine::RenderInternal
