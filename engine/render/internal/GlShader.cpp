/*
 * Joins a version prelude to shader bodies and builds them into linked GL programs. CompileProgram
 * compiles the vertex stage, then the fragment stage, then links, and stops at the first failure,
 * whose info log ends up in the result and in the engine log. The bodies below carry no version
 * line, so they cannot compile without the prelude. All of this needs a current GL context. Stages
 * meet by name: an input such as vNdc in a fragment body must match an output of the vertex body
 * it is linked with.
 */
#include "engine/render/internal/GlShader.h"

#include <vector>

#include "engine/core/Log.h"

namespace Korvane::Engine::RenderInternal {

// The result must come first in the source, because GLSL allows nothing but comments and white
// space before the version line. GLES fragment shaders have no default float precision, hence the
// extra lines there; sampler2DShadow has none either, so LitFragment states its own.
std::string ShaderPrelude(bool es) {
    if (es) return "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n";
    return "#version 330 core\n";
}

namespace {

std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // A driver with no log reports length 0. The buffer then still holds one zero byte, so the
    // string built from it is empty rather than read from a null pointer.
    std::vector<char> text(static_cast<std::size_t>(std::max(length, 1)));
    if (isProgram) glGetProgramInfoLog(object, length, nullptr, text.data());
    else glGetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

// Returns 0 on failure with the log in error, and leaves error untouched on success. The caller
// owns the returned shader and must delete it.
GLuint CompileStage(GLenum stage, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    // The null length array tells GL that the text ends at its zero byte, which c_str() supplies.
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

// Each nested branch deletes what it created, so a fragment stage that fails still releases the
// vertex shader. On success the caller owns the program; on failure program stays 0 and error
// names the stage that failed.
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
            // Deleting a shader that is attached to a live program only marks it; GL frees it once
            // the program goes. After a failed link the program is already deleted, so the shader
            // goes at once.
            glDeleteShader(fs);
        }
        glDeleteShader(vs);
    }
    if (!result.program)
        Log::Error("Shader program '" + std::string(name) + "' failed to build: " + result.error);
    return result;
}

namespace Shaders {

// Meshes: colour × vertex colour × texture, one directional light with its shadow map plus ambient, or
// light baked into the vertex colours; linear distance fog; optional filmic tone mapping in linear light.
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
uniform mat4 uLightViewProjection;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out float vDistance;
out vec3 vShadowPos;
void main() {
    vec4 worldPos = uModel * vec4(aPosition, 1.0);
    vec4 viewPos = uView * worldPos;
    vNormal = normalize(uNormalMatrix * aNormal);
    vUv = aUv * uUvScale;
    vColor = aColor;
    vDistance = length(viewPos.xyz);
    vec4 lightPos = uLightViewProjection * worldPos;
    vShadowPos = lightPos.xyz / lightPos.w * 0.5 + 0.5;
    gl_Position = uProjection * viewPos;
}
)";

// With uBaked set, vertex alpha weights how strongly the shadow darkens the baked colour and does
// not touch opacity; otherwise it multiplies opacity. The shadow bias grows as the surface turns
// edge-on to the light: a dot product of 0.5 gives slope 0.5 and a bias of 2.5 times uShadowTexel.
// Four comparisons are averaged, so two lit ones give 0.5, and points outside the map count as
// lit. Fog is mixed in after tone mapping, so uFogColor is a final display colour. With a range of
// 10 to 50, distance 20 gives 0.25, eased to about 0.16 when tone mapping is on.
const char* const LitFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in float vDistance;
in vec3 vShadowPos;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform highp sampler2DShadow uShadowMap;
uniform int uLit;
uniform int uBaked;
uniform int uShadows;
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform int uToneMap;
uniform float uExposure;
out vec4 fragColor;
vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toSrgb(vec3 c) { return pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2)); }
// A filmic curve (Narkowicz's fit of ACES): keeps mid-tones, rolls highlights off instead of clipping.
vec3 filmic(vec3 x) { return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0); }
float sunVisibility(float slope) {
    if (uShadows == 0) return 1.0;
    if (vShadowPos.x <= 0.0 || vShadowPos.x >= 1.0 || vShadowPos.y <= 0.0 || vShadowPos.y >= 1.0 ||
        vShadowPos.z >= 1.0) return 1.0;
    float bias = uShadowTexel * (1.5 + 2.0 * slope);
    float z = vShadowPos.z - bias;
    float t = uShadowTexel;
    float lit = texture(uShadowMap, vec3(vShadowPos.xy + vec2(-t, -t), z)) +
                texture(uShadowMap, vec3(vShadowPos.xy + vec2(t, -t), z)) +
                texture(uShadowMap, vec3(vShadowPos.xy + vec2(-t, t), z)) +
                texture(uShadowMap, vec3(vShadowPos.xy + vec2(t, t), z));
    return lit * 0.25;
}
void main() {
    vec4 texel = texture(uTexture, vUv);
    vec3 albedo = uColor.rgb * texel.rgb;
    float alpha = uColor.a * texel.a;
    vec3 n = normalize(vNormal);
    float nl = dot(n, -uLightDirection);
    float slope = clamp(1.0 - abs(nl), 0.0, 1.0);
    vec3 rgb;
    if (uBaked != 0) {
        // Baked colours are already lit, tone mapped and in sRGB.
        rgb = albedo * vColor.rgb;
        float shade = (1.0 - sunVisibility(slope)) * uShadowStrength * vColor.a;
        rgb *= 1.0 - shade;
    } else {
        rgb = albedo * vColor.rgb;
        alpha *= vColor.a;
        if (uToneMap != 0) rgb = toLinear(rgb);
        if (uLit != 0) {
            vec3 ambient = uToneMap != 0 ? toLinear(uAmbient) : uAmbient;
            float sky = uToneMap != 0 ? 0.8 + 0.2 * n.y : 1.0;  // a little less light from below
            float diffuse = max(nl, 0.0) * (nl > 0.0 ? sunVisibility(slope) : 0.0);
            rgb *= ambient * sky + uLightColor * diffuse;
        }
        if (uToneMap != 0) rgb = toSrgb(filmic(rgb * uExposure));
    }
    if (uFog != 0) {
        float f = clamp((vDistance - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
        if (uToneMap != 0) f = f * f * (3.0 - 2.0 * f);
        rgb = mix(rgb, uFogColor, f);
    }
    fragColor = vec4(rgb, alpha);
}
)";

// The sun's shadow map: depth only.
const char* const ShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uLightViewProjection;
uniform mat4 uModel;
void main() { gl_Position = uLightViewProjection * uModel * vec4(aPosition, 1.0); }
)";

// Depth comes from the rasteriser, so the colour is a constant. No texture is sampled, so
// transparent texels cast shadows like opaque ones.
const char* const ShadowFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// A texture over the whole screen (the resolved anti-aliased frame on GLES, whose window surface may
// differ in format from the multisampled one and so cannot take a blit from it).
const char* const CopyFragment = R"(
in vec2 vNdc;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vNdc * 0.5 + 0.5); }
)";

// The sky: one triangle over the screen at the far plane; the view ray picks a gradient colour and the sun.
const char* const SkyVertex = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Unprojects the pixel on the near and far planes and subtracts, which leaves the view ray. Each
// point needs its own divide by w before that. Below the horizon the ground colour is complete at
// a height of -0.25, and half mixed at -0.125. uSunDirection points towards the sun and must have
// unit length, since the disc's edge is a narrow band of cosines, 0.9985 to 0.9992; the power of
// 64 adds a wide glow around it.
const char* const SkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
    vec4 near = uInverseViewProjection * vec4(vNdc, -1.0, 1.0);
    vec4 far = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
    float up = dir.y;
    vec3 rgb = up >= 0.0 ? mix(uHorizon, uZenith, pow(up, 0.6)) : mix(uHorizon, uGround, clamp(-up * 4.0, 0.0, 1.0));
    float sun = dot(dir, uSunDirection);
    rgb += uSunColor * (smoothstep(0.9985, 0.9992, sun) + 0.25 * pow(max(sun, 0.0), 64.0));
    fragColor = vec4(min(rgb, vec3(1.0)), 1.0);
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

// The dot assumes UVs running from 0 to 1 over the quad: d is 0 at the centre and 1 at the middle
// of a side. Alpha is full up to 0.75 and fades to 0 at 1, so 0.875 gives half. Nearly invisible
// fragments are discarded, so they write no depth either.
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
