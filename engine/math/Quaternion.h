#pragma once
// Rotations. Euler angles are degrees applied Z, then X, then Y; a positive x pitches the view down,
// so a camera pitched 30° up reads x = 330. EulerAngles() returns each angle in [0, 360).
#include "engine/math/Vector.h"

namespace Korvane::Engine {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    static Quaternion Euler(Vector3 deg) { return Euler(deg.x, deg.y, deg.z); }
    static Quaternion AngleAxis(float angleDeg, Vector3 axis);
    // Rotation whose +Z looks along `forward` and whose +Y is as close to `up` as possible.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    static Quaternion Normalize(Quaternion q);
    static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // Angle in degrees between two rotations, [0, 180].
    static float Angle(Quaternion a, Quaternion b);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
    // RotateTowards(from, LookRotation(levelDirection), maxDegreesDelta) for a rotation about the vertical
    // alone (x and z zero) and a direction with y zero, worked out as a turn of the heading: no inverse
    // cosines and no slerp, for the agents that turn so every frame. Any other input takes the general way.
    static Quaternion TurnHeadingTowards(Quaternion from, Vector3 levelDirection, float maxDegreesDelta);

    Vector3 EulerAngles() const;
    Quaternion normalized() const { return Normalize(*this); }
    // Inline, as Vector3's: physics checks hundreds of poses a frame.
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }

    constexpr Quaternion operator*(Quaternion o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
                w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Vector3 operator*(Vector3 v) const;
    constexpr bool operator==(const Quaternion&) const = default;
};

// Inline: both run for every transform in a hierarchy whenever its world pose is worked out.
inline Quaternion Quaternion::Normalize(Quaternion q) {
    const float m = std::sqrt(Dot(q, q));
    if (m < 1e-12f) return identity();
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

inline Vector3 Quaternion::operator*(Vector3 v) const {
    // v' = v + 2w(q×v) + 2q×(q×v)
    const Vector3 q{x, y, z};
    const Vector3 t = Vector3::Cross(q, v) * 2.f;
    return v + t * w + Vector3::Cross(q, t);
}

// Column-major 4×4 matrix (m[column * 4 + row]) for transforms and projections.
struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 identity() { return {}; }
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    // Perspective projection of a view space that looks along +Z into clip space with z in [-1, 1].
    static Matrix4x4 Perspective(float fovYDeg, float aspect, float nearPlane, float farPlane);
    static Matrix4x4 Orthographic(float left, float right, float bottom, float top, float nearPlane, float farPlane);

    float& At(int row, int column) { return m[column * 4 + row]; }
    float At(int row, int column) const { return m[column * 4 + row]; }
    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector4 operator*(Vector4 v) const;
    Vector3 MultiplyPoint(Vector3 p) const;  // with the perspective divide
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    Matrix4x4 Inverse() const;
    Matrix4x4 Transposed() const;
};

}  // namespace Korvane::Engine
