#pragma once
// A camera draws the layers in its culling mask, in order of depth (lower first). A first-person weapon
// camera sits above the world camera with clearFlags = Depth, so the gun never clips into walls.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Texture.h"

namespace Korvane::Engine {

enum class CameraClearFlags {
    SolidColor,  // colour and depth
    Depth,       // depth only: draws over the cameras before it
    Nothing,
};

// A part of the screen in fractions of it, origin bottom-left.
struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;
};

struct Ray {
    Vector3 origin;
    Vector3 direction;  // unit length
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    float fieldOfView = 60;        // vertical, degrees, (0, 180)
    float nearClipPlane = 0.1f;    // metres, > 0
    float farClipPlane = 1000;     // metres, > near
    std::uint32_t cullingMask = 0xFFFFFFFFu;  // bit n draws render layer n
    float depth = 0;               // draw order among cameras; lower first
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color backgroundColor{0.45f, 0.6f, 0.78f, 1};
    ViewportRect rect;
    bool orthographic = false;
    float orthographicSize = 5;    // half the view height in metres when orthographic
    std::shared_ptr<RenderTexture> targetTexture;  // none: the screen
    bool fog = true;               // draws the scene's fog (a map looking down from high above does not)

    // The first enabled camera tagged "MainCamera" of the current peer, or null.
    static Camera* main();
    // Every enabled camera of the current peer, in draw order.
    static std::vector<Camera*> allCameras();

    // Size of what this camera draws into, in pixels.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;
    // Pixels from the bottom-left of the target; z is the distance in front of the camera in metres
    // (negative behind it).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // (0, 0) bottom-left to (1, 1) top-right; z as above.
    Vector3 WorldToViewportPoint(Vector3 world) const;
    // The world point at pixel (x, y) (origin bottom-left) and z metres in front of the camera, along its
    // forward axis: the inverse of WorldToScreenPoint.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // The ray from the camera through a pixel (origin bottom-left).
    Ray ScreenPointToRay(Vector2 pixel) const;
    Ray ViewportPointToRay(Vector2 viewport) const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Korvane::Engine
