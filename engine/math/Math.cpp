/*
 * Carries out the scalar, vector, rotation, matrix and frustum operations that are too long for
 * the headers. Angles go in and out in degrees and turn into radians only around the trigonometric
 * calls. Rotations meet matrices through two helpers: ToMatrix feeds EulerAngles and TRS, and
 * FromBasis finishes LookRotation. Nothing is stored between calls, so the damping functions keep
 * their velocity in the caller's variable. Zero-length axes and directions, and singular matrices,
 * give the identity instead of dividing by zero.
 */
#include <cmath>

#include "engine/math/Frustum.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {

// Takes the short way round: from 350 to 10, Repeat turns -340 into 20, so t = 0.5 gives 360. The
// result is not wrapped back into [0, 360).
float Mathf::LerpAngle(float a, float b, float t) {
    float delta = Repeat(b - a, 360.f);
    if (delta > 180.f) delta -= 360.f;
    return a + delta * Clamp01(t);
}

// The critically damped step of Game Programming Gems 4, 1.10.
float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                        float maxSpeed) {
    // The floor keeps omega finite when smoothTime is zero or negative.
    smoothTime = std::fmax(0.0001f, smoothTime);
    float omega = 2.f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the gap limits the speed. The target is then moved to match the shortened gap,
    // which is why the real one is saved first for the overshoot test.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Never overshoot the target.
    if ((originalTarget - current > 0.f) == (output > originalTarget)) {
        output = originalTarget;
        velocity = deltaTime > 0 ? (output - originalTarget) / deltaTime : 0.f;
    }
    return output;
}

float Vector3::Angle(Vector3 from, Vector3 to) {
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    // A zero-length vector has no direction, so the angle reads as 0 instead of NaN.
    if (denominator < 1e-15f) return 0.f;
    // Rounding can push the cosine just past 1, where acos returns NaN.
    float dot = Mathf::Clamp(Dot(from, to) / denominator, -1.f, 1.f);
    return std::acos(dot) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    float unsignedAngle = Angle(from, to);
    // Turning from forward to right about up gives +90, and the reverse gives -90. Sign(0) is 1,
    // so parallel and opposite vectors come out as 0 and +180.
    float sign = Mathf::Sign(Dot(axis, Cross(from, to)));
    return unsignedAngle * sign;
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime,
                            float maxSpeed) {
    smoothTime = std::fmax(0.0001f, smoothTime);
    float omega = 2.f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = current - target;
    Vector3 originalTarget = target;
    // Limits the length of the gap, not each axis, so a capped move still heads straight for the
    // target.
    change = ClampMagnitude(change, maxSpeed * smoothTime);
    target = current - change;
    Vector3 temp = (velocity + change * omega) * deltaTime;
    velocity = (velocity - temp * omega) * exp;
    Vector3 output = target + (change + temp) * exp;
    // In three dimensions, overshoot means that the way to the target and the step beyond it point
    // in the same direction. The result then lands on the target with no velocity left.
    if (Dot(originalTarget - current, output - originalTarget) > 0.f) {
        output = originalTarget;
        velocity = deltaTime > 0 ? (output - originalTarget) / deltaTime : zero();
    }
    return output;
}

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0.f) return identity();
    float half = angleDeg * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // Applied Z first, then X, then Y: q = qy * qx * qz, multiplied out (the rigs build many a frame).
    // Most offsets turn about one or two axes: a zero angle's sine is the zero itself and its cosine one.
    auto sinCos = [](float half, float& s, float& c) {
        if (half == 0) {
            // Copying the zero keeps its sign, as sin would for -0.
            s = half;
            c = 1;
        } else {
            s = std::sin(half);
            c = std::cos(half);
        }
    };
    float sx, cx, sy, cy, sz, cz;
    sinCos(xDeg * Mathf::Deg2Rad * 0.5f, sx, cx);
    sinCos(yDeg * Mathf::Deg2Rad * 0.5f, sy, cy);
    sinCos(zDeg * Mathf::Deg2Rad * 0.5f, sz, cz);
    // The product qy * qx, whose zero terms are dropped; the return line multiplies it by qz in
    // the same way.
    const Quaternion yx{cy * sx, sy * cx, -sy * sx, cy * cx};
    return {yx.x * cz + yx.y * sz, yx.y * cz - yx.x * sz, yx.w * sz + yx.z * cz, yx.w * cz - yx.z * sz};
}

namespace {

// Rotation matrix rows of a unit quaternion.
struct Rotation3 {
    float m[3][3];
};

// The input must have unit length, or the rows pick up scale and skew. Both callers normalize
// first.
Rotation3 ToMatrix(Quaternion q) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {{{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
             {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
             {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}}};
}

// The three axes must be perpendicular and of unit length. Each branch takes s as four times one
// quaternion component and divides the others by it, so the branches choose a component that is
// well away from zero. A half turn about Y has trace -1 and m11 = 1, giving s = 4 and y = 1, where
// the first branch would have divided by zero.
Quaternion FromBasis(Vector3 right, Vector3 up, Vector3 forward) {
    // Columns are the rotated axes.
    float m00 = right.x, m10 = right.y, m20 = right.z;
    float m01 = up.x, m11 = up.y, m21 = up.z;
    float m02 = forward.x, m12 = forward.y, m22 = forward.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0.f) {
        float s = std::sqrt(trace + 1.f) * 2.f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.f + m00 - m11 - m22) * 2.f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.f + m11 - m00 - m22) * 2.f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.f + m22 - m00 - m11) * 2.f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}

float WrapDegrees(float radians) {
    float d = radians * Mathf::Rad2Deg;
    // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 on the next line.
    d = std::fmod(d, 360.f);
    if (d < 0.f) d += 360.f;
    // A tiny negative angle plus 360 can round to 360 itself, so values within 1e-4 of a full turn
    // read as 0.
    if (d >= 360.f - 1e-4f) d = 0.f;
    return d;
}

}  // namespace

Vector3 Quaternion::EulerAngles() const {
    Rotation3 r = ToMatrix(Normalize(*this));
    // With the order Z, X, Y this element is minus the sine of the pitch. The clamp keeps asin
    // from returning NaN after rounding.
    float sinX = Mathf::Clamp(-r.m[1][2], -1.f, 1.f);
    float ex = std::asin(sinX);
    float ey, ez;
    // The limit lies about 0.8 degrees from vertical. Nearer than that, both atan2 calls below
    // would work on values close to zero. Euler(90, 30, 10) therefore reads back as about (90, 20,
    // 0): the same rotation, with different numbers.
    if (std::fabs(sinX) < 0.9999f) {
        ey = std::atan2(r.m[0][2], r.m[2][2]);
        ez = std::atan2(r.m[1][0], r.m[1][1]);
    } else {
        // Looking straight up or down: yaw and roll share one axis; put it all in yaw.
        ey = std::atan2(-r.m[2][0], r.m[0][0]);
        ez = 0.f;
    }
    return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.f) return identity();
    // Up cross forward gives right in this handedness; swapping the operands would mirror the
    // basis. A zero up vector also ends in the branch below.
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-10f) {
        // forward is parallel to up: turn the plain forward onto it.
        return FromToRotation(Vector3::forward(), f);
    }
    r = r.normalized();
    // Up is worked out again from the other two axes, so the caller's up need not be perpendicular
    // to forward.
    Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() == 0.f || b.sqrMagnitude() == 0.f) return identity();
    float d = Vector3::Dot(a, b);
    if (d >= 1.f - 1e-6f) return identity();
    // Opposite vectors have no cross product to turn about, so any perpendicular axis will do.
    // Right is tried first, then up when a itself lies along right.
    if (d <= -1.f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product has length sin(angle) and 1 + d is 1 + cos(angle), which stand in the same
    // ratio as the sine and cosine of the half angle. At 90 degrees both are 1 and normalize to
    // 0.707, with no trigonometry needed.
    return Normalize({c.x, c.y, c.z, 1.f + d});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped. Turns under about
    // 0.16 degrees count as 0, which RotateTowards relies on to finish.
    float d = std::fmin(std::fabs(Dot(Normalize(a), Normalize(b))), 1.f);
    return d > 1.f - 1e-6f ? 0.f : std::acos(d) * 2.f * Mathf::Rad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // Negating b leaves its rotation unchanged but makes the blend follow the shorter arc.
    if (d < 0.f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Close together, sin(theta) nears zero and the weights lose precision, so a normalized
    // straight blend replaces them. Values of t outside [0, 1] extrapolate in both paths.
    if (d > 0.9995f) {
        return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1.f - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

// Cheaper than Slerp, with the same path and ends, but the turning speed varies slightly along the
// way.
Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    if (Dot(a, b) < 0.f) b = {-b.x, -b.y, -b.z, -b.w};
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.f) return to;
    // The step becomes a fraction of the whole turn: 30 degrees out of 90 gives t = 1/3. The angle
    // is non-zero here because of the check above.
    return SlerpUnclamped(from, to, std::fmin(1.f, maxDegreesDelta / angle));
}

Quaternion Quaternion::TurnHeadingTowards(Quaternion from, Vector3 levelDirection, float maxDegreesDelta) {
    const float dx = levelDirection.x, dz = levelDirection.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Written as !(x > 0) so that NaN takes the general way too.
    if (from.x != 0 || from.z != 0 || levelDirection.y != 0 || !(length > 0) || !(maxDegreesDelta > 0))
        return RotateTowards(from, LookRotation(levelDirection), maxDegreesDelta);
    // The heading's half angle from its tangent, on the side that keeps it exact, signed as LookRotation
    // signs it: w positive facing forward of sideways, y positive facing back.
    const float fx = dx / length, fz = dz / length;
    float y = 1 - fz, w = fx;
    // Facing right, fx = 1 and fz = 0 give y = w = 1, which normalizes to a 90 degree turn. Near
    // straight back, 1 + fz would cancel to almost nothing, so the line above uses 1 - fz instead.
    if (fz > -0.5f) y = fx, w = 1 + fz;
    const float norm = std::sqrt(y * y + w * w);
    const Quaternion to{0, y / norm, 0, w / norm};
    // Both rotations turn about one axis: their dot is the cosine of half the turn between them.
    const float d = from.y * to.y + from.w * to.w;
    if (std::fabs(d) > 1.f - 1e-6f) return to;
    const Quaternion near = d < 0 ? Quaternion{0, -to.y, 0, -to.w} : to;  // the same turn, the short way
    const float half = maxDegreesDelta * Mathf::Deg2Rad * 0.5f;
    // A step of 180 degrees or more reaches any heading, and the cosine comparison below only
    // holds for half angles up to 90 degrees.
    if (half >= Mathf::PI * 0.5f) return near;
    const float c = std::cos(half);
    // A larger cosine means a smaller angle. With 20 degrees left and a step of 30, cos 10 exceeds
    // cos 15, so the turn ends on the target.
    if (std::fabs(d) >= c) return near;
    const float turn = from.w * near.y - from.y * near.w;  // the sine of the half turn left to go
    const float s = std::copysign(std::sin(half), turn);
    // Adds the signed half step to from's half angle by the sum formulas. Nothing is normalized
    // here, so from must already have unit length.
    return {0, from.y * c + from.w * s, 0, from.w * c - from.y * s};
}

// Scale acts first, then rotation, then translation: each rotation column is multiplied by its own
// axis's scale.
Matrix4x4 Matrix4x4::TRS(Vector3 p, Quaternion q, Vector3 s) {
    Rotation3 r = ToMatrix(Quaternion::Normalize(q));
    Matrix4x4 out;
    for (int row = 0; row < 3; ++row) {
        out.At(row, 0) = r.m[row][0] * s.x;
        out.At(row, 1) = r.m[row][1] * s.y;
        out.At(row, 2) = r.m[row][2] * s.z;
        out.At(row, 3) = 0;
    }
    out.At(0, 3) = p.x;
    out.At(1, 3) = p.y;
    out.At(2, 3) = p.z;
    out.At(3, 0) = out.At(3, 1) = out.At(3, 2) = 0;
    out.At(3, 3) = 1;
    return out;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float n, float f) {
    float t = 1.f / std::tan(fovYDeg * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 out;
    // A new matrix starts as the identity, and the 1 left in its last corner would be added to w.
    for (float& v : out.m) v = 0;
    out.At(0, 0) = t / aspect;
    out.At(1, 1) = t;
    out.At(2, 2) = (f + n) / (f - n);
    // With row 3 copying view z into w, these two terms send the near plane to -1 and the far
    // plane to 1. For n = 1 and f = 3 they are 2 and -3: z = 1 gives -1 / 1, and z = 3 gives 3 /
    // 3.
    out.At(2, 3) = -2.f * f * n / (f - n);
    out.At(3, 2) = 1.f;
    return out;
}

// Relies on the identity start for the zeros and for w = 1. A range of 0 to 10 gets scale 0.2 and
// offset -1, so it maps onto -1 to 1. Each pair of bounds must differ.
Matrix4x4 Matrix4x4::Orthographic(float l, float r, float b, float t, float n, float f) {
    Matrix4x4 out;
    out.At(0, 0) = 2.f / (r - l);
    out.At(1, 1) = 2.f / (t - b);
    out.At(2, 2) = 2.f / (f - n);
    out.At(0, 3) = -(r + l) / (r - l);
    out.At(1, 3) = -(t + b) / (t - b);
    out.At(2, 3) = -(f + n) / (f - n);
    return out;
}

// The right-hand matrix acts first on a vector, so projection * view applies the view and then the
// projection.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += At(r, k) * o.At(k, c);
            out.At(r, c) = sum;
        }
    return out;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z + At(0, 3) * v.w,
            At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z + At(1, 3) * v.w,
            At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z + At(2, 3) * v.w,
            At(3, 0) * v.x + At(3, 1) * v.y + At(3, 2) * v.z + At(3, 3) * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 v = *this * Vector4{p.x, p.y, p.z, 1.f};
    // Points on the camera plane have w = 0 and are returned undivided.
    float w = v.w != 0.f ? v.w : 1.f;
    return {v.x / w, v.y / w, v.z / w};
}

// Ignores w, so it suits matrices such as TRS whose last row is 0, 0, 0, 1; projections need
// MultiplyPoint.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    Vector4 v = *this * Vector4{p.x, p.y, p.z, 1.f};
    return {v.x, v.y, v.z};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 d) const {
    // A w of 0 cancels the translation column, while rotation and scale still apply.
    Vector4 v = *this * Vector4{d.x, d.y, d.z, 0.f};
    return {v.x, v.y, v.z};
}

Matrix4x4 Matrix4x4::Transposed() const {
    Matrix4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.At(r, c) = At(c, r);
    return out;
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Cofactor expansion; a singular matrix gives the identity.
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses four cofactors found above. The determinant shrinks with the cube of a uniform scale:
    // 0.001 gives 1e-9 and inverts, while 1e-7 gives 1e-21 and falls under the limit.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 out;
    if (std::fabs(det) < 1e-20f) return out;
    for (int i = 0; i < 16; ++i) out.m[i] = inv[i] / det;
    return out;
}

// A point is inside when -w <= x <= w in clip space, and likewise for y and z. So w + x >= 0 is
// the left plane and w - x >= 0 the right, each a sum or difference of matrix rows.
Frustum Frustum::FromViewProjection(const Matrix4x4& m) {
    auto row = [&](int r) { return Vector4{m.At(r, 0), m.At(r, 1), m.At(r, 2), m.At(r, 3)}; };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto make = [](Vector4 a, Vector4 b, float sign) {
        Vector3 n{a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z};
        float d = a.w + sign * b.w;
        float len = n.magnitude();
        // Dividing both parts by the normal's length makes SignedDistance a true distance. A zero
        // normal is left as it is.
        return len > 0 ? Plane{n / len, d / len} : Plane{n, d};
    };
    Frustum f;
    f.planes = {make(r3, r0, 1), make(r3, r0, -1), make(r3, r1, 1), make(r3, r1, -1), make(r3, r2, 1), make(r3, r2, -1)};
    return f;
}

// If even the corner furthest inwards lies behind a plane, the whole box does. A box beyond the
// frustum's edges but not wholly behind one plane still passes, so true can include a few boxes
// out of view.
bool Frustum::IntersectsBox(Vector3 center, Vector3 size) const {
    Vector3 half{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
    for (const Plane& p : planes) {
        // The box corner furthest along the plane's normal.
        Vector3 corner{center.x + (p.normal.x >= 0 ? half.x : -half.x), center.y + (p.normal.y >= 0 ? half.y : -half.y),
                       center.z + (p.normal.z >= 0 ? half.z : -half.z)};
        if (p.SignedDistance(corner) < 0) return false;
    }
    return true;
}

}  // namespace Korvane::Engine
