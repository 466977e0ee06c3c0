/*
 * Turns camera settings and the object's transform into view and projection matrices, and converts
 * points between world, viewport and pixel space with them. The matrix, pixel-size and point
 * methods compute afresh on each call, so a changed field or a resized target counts at once.
 * Enabling and disabling moves the camera in and out of its own peer's registry, which the static
 * lookups read through the current peer.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/RenderRegistry.h"

namespace Korvane::Engine {

Camera* Camera::main() {
    for (Camera* c : Peer::Current().Statics<RenderRegistry>().cameras)
        if (c->sceneObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out = Peer::Current().Statics<RenderRegistry>().cameras;
    // A stable sort keeps cameras of equal depth in registry order, so their draw order does not
    // flicker between calls. It sorts a copy and leaves the registry alone.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

int Camera::pixelWidth() const {
    int w = targetTexture ? targetTexture->width() : sceneObject().peer().Display().width;
    // Rounds to the nearest pixel: 1366 wide at 0.3 is 409.8, so 410. The minimum of 1 keeps
    // aspect() from dividing by zero.
    return std::max(1, static_cast<int>(static_cast<float>(w) * rect.width + 0.5f));
}

int Camera::pixelHeight() const {
    int h = targetTexture ? targetTexture->height() : sceneObject().peer().Display().height;
    return std::max(1, static_cast<int>(static_cast<float>(h) * rect.height + 0.5f));
}

float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    // Scale is fixed at one, so a scaled parent does not distort the view.
    return Matrix4x4::TRS(t.position(), t.rotation(), Vector3::one()).Inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    const float n = std::max(nearClipPlane, 1e-4f);
    const float f = std::max(farClipPlane, n + 1e-3f);
    if (orthographic) {
        const float h = orthographicSize, w = h * aspect();
        return Matrix4x4::Orthographic(-w, w, -h, h, n, f);
    }
    return Matrix4x4::Perspective(std::clamp(fieldOfView, 0.01f, 179.f), aspect(), n, f);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
    const Vector4 clip = projectionMatrix() * Vector4{view.x, view.y, view.z, 1};
    // A point in the camera's own plane has w near 0 and would divide by zero. Callers must check
    // the sign of z, since points behind the camera also get x and y.
    const float w = std::fabs(clip.w) > 1e-7f ? clip.w : 1e-7f;
    return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, view.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = WorldToViewportPoint(world);
    return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    // Normalised device x and y, then the view-space point at that depth.
    const float x = screen.x / static_cast<float>(pixelWidth()) * 2 - 1;
    const float y = screen.y / static_cast<float>(pixelHeight()) * 2 - 1;
    float halfHeight = orthographicSize;
    // In perspective the visible half height grows with depth: at 60 degrees and z = 10 it is 10 *
    // tan(30°), about 5.77 metres.
    if (!orthographic) halfHeight = screen.z * std::tan(std::clamp(fieldOfView, 0.01f, 179.f) * 0.5f * Mathf::Deg2Rad);
    const Vector3 view{x * halfHeight * aspect(), y * halfHeight, screen.z};
    const Transform& t = transform();
    return t.position() + t.rotation() * view;
}

Ray Camera::ViewportPointToRay(Vector2 viewport) const {
    const Matrix4x4 inv = (projectionMatrix() * worldToCameraMatrix()).Inverse();
    const float x = viewport.x * 2 - 1, y = viewport.y * 2 - 1;
    // The origin lies on the near plane, where normalised depth is -1, not at the camera's
    // position.
    const Vector3 nearPoint = inv.MultiplyPoint({x, y, -1});
    const Vector3 farPoint = inv.MultiplyPoint({x, y, 1});
    return {nearPoint, (farPoint - nearPoint).normalized()};
}

Ray Camera::ScreenPointToRay(Vector2 pixel) const {
    return ViewportPointToRay({pixel.x / static_cast<float>(pixelWidth()), pixel.y / static_cast<float>(pixelHeight())});
}

void Camera::OnEnable() { RenderRegistry::Add(sceneObject().peer().Statics<RenderRegistry>().cameras, this); }
void Camera::OnDisable() { RenderRegistry::Remove(sceneObject().peer().Statics<RenderRegistry>().cameras, this); }

}  // namespace Korvane::Engine
