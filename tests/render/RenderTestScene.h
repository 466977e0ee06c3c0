#pragma once
// An offscreen renderer on a fresh peer, and helpers that build small scenes and read pixels back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"

namespace Korvane::Engine::RenderTest {

class OffscreenRenderFixture : public testing::Test {
protected:
    void SetUp() override;
    // Runs one frame and returns what it drew.
    Bitmap Frame(float dt = 1.f / 60.f);

    Peer peer{PeerOptions{"render"}};
    PeerScope scope{peer};
    RenderSystem* renderer = nullptr;
    int width = 160;
    int height = 120;
};

SceneObject* MakeBox(const std::string& name, Vector3 position, Vector3 size, Color color, bool lit = false,
                     int layer = 0);
// A camera at `position` looking along +Z.
Camera* MakeCamera(const std::string& name, Vector3 position, Color background = {0, 0, 0, 1});
// The pixel where a world point lands on the camera's screen.
Color32 PixelAt(const Bitmap& frame, const Camera& camera, Vector3 world);

::testing::AssertionResult IsNear(Color32 actual, Color32 expected, int tolerance = 3);
// The colour is mostly red, green or blue: that channel clearly above the others.
::testing::AssertionResult Dominant(Color32 actual, char channel);

}  // namespace Korvane::Engine::RenderTest
