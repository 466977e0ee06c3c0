#pragma once
// Shader compilation for the GL renderer. One source serves desktop GL 3.3 core and GLES 3.00: the
// version line and precision come from a prelude chosen at run time.
#include <string>
#include <string_view>

#include <epoxy/gl.h>

namespace Korvane::Engine::RenderInternal {

// "#version 330 core" or "#version 300 es" with default precisions.
std::string ShaderPrelude(bool es);

struct ShaderProgram {
    GLuint program = 0;
    std::string error;  // the compiler's or linker's info log when program == 0
    explicit operator bool() const { return program != 0; }
};

// Compiles and links one program; on failure logs the info log naming the program and returns the error.
ShaderProgram CompileProgram(std::string_view name, std::string_view vertexBody, std::string_view fragmentBody,
                             bool es);

// The bodies of the engine's programs (without the prelude).
namespace Shaders {
extern const char* const LitVertex;
extern const char* const LitFragment;
extern const char* const SpriteVertex;
extern const char* const SpriteFragment;
extern const char* const ShadowVertex;
extern const char* const ShadowFragment;
extern const char* const SkyVertex;
extern const char* const SkyFragment;
extern const char* const CopyFragment;
}  // namespace Shaders

}  // namespace Korvane::Engine::RenderInternal
