#include "engine/render/internal/GlShader.h"

#include <vector>

#include "engine/core/Log.h"

namespace Korvane::Engine::RenderInternal {

std::string ShaderPrelude(bool es) {
    if (es) return "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n";
    return "#version 330 core\n";
}

namespace {

std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<std::size_t>(std::max(length, 1)));
    if (isProgram) glGetProgramInfoLog(object, length, nullptr, text.data());
    else glGetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

GLuint CompileStage(GLenum stage, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = InfoLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

ShaderProgram CompileProgram(std::string_view name, std::string_view vertexBody, std::string_view fragmentBody,
                             bool es) {
    ShaderProgram result;
    const std::string prelude = ShaderPrelude(es);
    std::string error;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, prelude + std::string(vertexBody), error);
    if (!vs) {
        result.error = "vertex shader: " + error;
    } else {
        GLuint fs = CompileStage(GL_FRAGMENT_SHADER, prelude + std::string(fragmentBody), error);
        if (!fs) {
            result.error = "fragment shader: " + error;
        } else {
            GLuint program = glCreateProgram();
            glAttachShader(program, vs);
            glAttachShader(program, fs);
            glLinkProgram(program);
            GLint ok = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &ok);
            if (ok) {
                result.program = program;
            } else {
                result.error = "link: " + InfoLog(program, true);
                glDeleteProgram(program);
            }
            glDeleteShader(fs);
        }
        glDeleteShader(vs);
    }
    if (!result.program)
        Log::Error("Shader program '" + std::string(name) + "' failed to build: " + result.error);
    return result;
}

namespace Shaders {

// Meshes: colour × vertex colour × texture, one directional light plus ambient, linear distance fog.
const char* const LitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform vec2 uUvScale;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out float vDistance;
void main() {
    vec4 viewPos = uView * uModel * vec4(aPosition, 1.0);
    vNormal = normalize(uNormalMatrix * aNormal);
    vUv = aUv * uUvScale;
    vColor = aColor;
    vDistance = length(viewPos.xyz);
    gl_Position = uProjection * viewPos;
}
)";

const char* const LitFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in float vDistance;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform int uLit;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 fragColor;
void main() {
    vec4 base = uColor * vColor * texture(uTexture, vUv);
    vec3 rgb = base.rgb;
    if (uLit != 0) {
        float diffuse = max(dot(normalize(vNormal), -uLightDirection), 0.0);
        rgb *= uAmbient + uLightColor * diffuse;
    }
    if (uFog != 0) {
        float f = clamp((vDistance - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
        rgb = mix(rgb, uFogColor, f);
    }
    fragColor = vec4(rgb, base.a);
}
)";

// Billboards and lines: vertex colour × texture, or a soft round dot when uRound is set.
const char* const SpriteVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* const SpriteFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uRound;
out vec4 fragColor;
void main() {
    vec4 c = vColor * texture(uTexture, vUv);
    if (uRound != 0) {
        float d = length(vUv - vec2(0.5)) * 2.0;
        c.a *= clamp((1.0 - d) * 4.0, 0.0, 1.0);
    }
    if (c.a <= 0.004) discard;
    fragColor = c;
}
)";

}  // namespace Shaders
}  // namespace Korvane::Engine::RenderInternal
