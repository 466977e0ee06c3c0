/*
 * Checks the camera's mapping between world and screen, and how the main camera is chosen. The
 * projection test takes points in camera space to the world, then to the screen, and back again by
 * two routes: a ray and a depth-aware inverse. Each test makes its own Peer and enters a PeerScope
 * before it creates scene objects. Nothing is rendered here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"

using namespace Korvane::Engine;

namespace {

struct CameraCase {
    const char* name;
    Vector3 position;
    Vector3 euler;
    bool orthographic;
};

class CameraProjection : public testing::TestWithParam<CameraCase> {};

// A world point maps to a pixel, and the ray back through that pixel passes through the point.
TEST_P(CameraProjection, ScreenPointsAndRaysAgree) {
    Peer peer{PeerOptions{"camera"}};
    PeerScope scope{peer};
    peer.Display().SetResolution(1280, 720, false);
    SceneObject* o = SceneObject::Create("camera");
    o->transform().SetPosition(GetParam().position);
    o->transform().SetEulerAngles(GetParam().euler);
    auto* camera = o->AddComponent<Camera>();
    camera->orthographic = GetParam().orthographic;
    camera->fieldOfView = 70;
    for (Vector3 local : {Vector3{0, 0, 5}, Vector3{1.5f, -0.7f, 9}, Vector3{-2, 1, 3}}) {
        const Vector3 world = o->transform().TransformPoint(local);
        const Vector3 screen = camera->WorldToScreenPoint(world);
        // The z of a screen point is the distance along the view axis in world units, not a
        // normalised depth. ScreenToWorldPoint below needs it to recover the point.
        EXPECT_NEAR(screen.z, local.z, 1e-3f) << GetParam().name;
        const Ray ray = camera->ScreenPointToRay({screen.x, screen.y});
        const Vector3 toPoint = world - ray.origin;
        // The part of toPoint that lies along the ray. What remains after subtracting it is the
        // perpendicular miss distance, which holds only for a direction of unit length.
        const Vector3 along = ray.direction * Vector3::Dot(toPoint, ray.direction);
        EXPECT_LT((toPoint - along).magnitude(), 1e-2f) << GetParam().name;
        EXPECT_LT(Vector3::Distance(camera->ScreenToWorldPoint(screen), world), 1e-3f) << GetParam().name;
    }
    // The centre of the view looks straight ahead; +X of the view is the right of the screen.
    const Vector3 centre = camera->WorldToScreenPoint(o->transform().TransformPoint({0, 0, 4}));
    EXPECT_NEAR(centre.x, 640, 0.01f);
    EXPECT_NEAR(centre.y, 360, 0.01f);
    EXPECT_GT(camera->WorldToScreenPoint(o->transform().TransformPoint({1, 0, 4})).x, 640);
    // Screen y grows upwards here, so a point above the view axis lands beyond 360, half of 720.
    EXPECT_GT(camera->WorldToScreenPoint(o->transform().TransformPoint({0, 1, 4})).y, 360);
}

INSTANTIATE_TEST_SUITE_P(Views, CameraProjection,
                         testing::Values(CameraCase{"ahead", {0, 0, 0}, {0, 0, 0}, false},
                                         CameraCase{"pitched and turned", {3, 2, -5}, {20, 135, 0}, false},
                                         CameraCase{"orthographic map", {0, 50, 0}, {90, 0, 0}, true}),
                         [](const auto& p) {
                             // Test names may hold only letters, digits and underscores, so
                             // "pitched and turned" becomes "pitched_and_turned".
                             std::string n = p.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST(Camera, MainIsTheEnabledCameraTaggedMainCamera) {
    Peer peer{PeerOptions{"camera"}};
    PeerScope scope{peer};
    auto* other = SceneObject::Create("other")->AddComponent<Camera>();
    SceneObject* eye = SceneObject::Create("eye");
    eye->SetTag("MainCamera");
    auto* main = eye->AddComponent<Camera>();
    other->depth = 3;
    EXPECT_EQ(Camera::main(), main);
    // The list runs by rising depth, not by creation: other was made first but has depth 3, so it
    // comes last.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{main, other}));
    main->SetEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
