/*
 * Small value types for 2D and 3D vectors, four-component vectors and colours, with componentwise
 * arithmetic and the length, projection and interpolation helpers built on it. The compound
 * assignments go through the matching binary operators, so a change to + or * reaches them too.
 * Helpers that divide by a length first test for a tiny or zero one, while the / operators divide
 * as they are told. Interpolation limits t to 0..1 through Mathf::Clamp01, except in
 * LerpUnclamped.
 */
#pragma once
// Vectors of the engine's space: left-handed, +X right, +Y up, +Z forward.
#include <cmath>

#include "engine/math/Mathf.h"

namespace Korvane::Engine {

struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }

    float magnitude() const { return std::sqrt(x * x + y * y); }
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    // The result has length 1 or is exactly zero: (3, 4) has length 5 and gives (0.6, 0.8), while
    // anything of length 1e-5 or less gives zero. Callers that need a direction must handle the
    // zero case.
    Vector2 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector2{x / m, y / m} : zero();
    }

    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    // Not guarded: a zero divisor yields infinities or NaN in the components.
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    Vector2& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vector2&) const = default;

    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        t = Mathf::Clamp01(t);
        return a + (b - a) * t;
    }
    // Keeps the direction and shortens the length: (6, 8) with a limit of 5 is scaled by 5 / 10 to
    // (3, 4). The m > 0 test matters for a negative limit, where a zero vector would otherwise be
    // divided by its own length.
    static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
        float m = v.magnitude();
        return m > maxLength && m > 0 ? v * (maxLength / m) : v;
    }
};

inline constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }

// The three floats must stay first, in this order and alone: NavMesh.cpp hands arrays of Vector3
// to Recast as packed floats, passes &position.x as a float[3] and hashes the raw bytes.
struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector3{x / m, y / m, z / m} : zero();
    }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    // There is no range check; an index other than 0 or 1 reaches z.
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    Vector3& operator/=(float s) { return *this = *this / s; }
    // Exact comparison without tolerance, so a vector holding NaN is not even equal to itself.
    constexpr bool operator==(const Vector3&) const = default;

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Order matters, as swapping the arguments negates the result. In this space right × up gives
    // (0, 0, 1), which is forward.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    // Values of t outside 0..1 extrapolate: from (0, 0, 0) to (10, 0, 0), t = 1.5 gives x = 15.
    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    static Vector3 Normalize(Vector3 v) { return v.normalized(); }
    // Dividing by the squared length means onNormal need not be normalised: (3, 4, 0) onto (0, 2,
    // 0) has dot 8 and d 4, giving (0, 4, 0). A normal shorter than about 1e-6 gives zero.
    static Vector3 Project(Vector3 v, Vector3 onNormal) {
        float d = Dot(onNormal, onNormal);
        return d < 1e-12f ? zero() : onNormal * (Dot(v, onNormal) / d);
    }
    // Removes the part along the normal, so (3, 4, 0) with normal (0, 2, 0) leaves (3, 0, 0). With
    // a near-zero normal v comes back unchanged.
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }
    static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
        float m = v.magnitude();
        return m > maxLength && m > 0 ? v * (maxLength / m) : v;
    }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
        Vector3 d = target - current;
        float m = d.magnitude();
        // Returning target itself avoids overshoot and rounding drift, so callers can compare for
        // arrival. The m == 0 test prevents a division by zero when the step is negative.
        if (m <= maxDistanceDelta || m == 0.f) return target;
        return current + d / m * maxDistanceDelta;
    }
    // Unsigned angle in degrees, [0, 180].
    static float Angle(Vector3 from, Vector3 to);
    // Angle in degrees from `from` to `to`, positive when clockwise seen along `axis` (left-handed).
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                              float deltaTime, float maxSpeed = Mathf::Infinity);
    // fmin and fmax return the other operand when one is NaN, so a single NaN component does not
    // spread into the bounds.
    static Vector3 Min(Vector3 a, Vector3 b) {
        return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
    }
};

inline constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vector4&) const = default;
};

// Unlike the vectors, a default Color is not zero but opaque white.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    // Alpha is blended like the other channels and does not weight them: halfway from white to
    // clear is 0.5 in all four.
    static Color Lerp(Color a, Color b, float t) {
        t = Mathf::Clamp01(t);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
};

}  // namespace Korvane::Engine
