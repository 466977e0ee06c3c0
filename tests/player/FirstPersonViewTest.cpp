// The first-person view of the player template on a small floor, rendered offscreen and checked for the
// sky, the floor and the held item; the picture is left in the build folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Bitmap.h"
#include "engine/render/RenderSystem.h"
#include "game/content/EquipmentHolder.h"
#include "game/content/PlayerTemplate.h"
#include "game/control/FirstPersonController.h"
#include "game/player/Character.h"
#include "game/player/EquipmentManager.h"
#include "game/util/SceneUtilities.h"
#include "netcode/NetworkSystem.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/TestPeer.h"
#include "tests/support/OffscreenRenderer.h"

namespace Korvane::Tessary {
namespace {

using namespace Engine;

// Gives each test one peer with an offscreen renderer, and helpers to read a pixel by world
// position and compare it with a colour.
struct FirstPersonViewTest : testing::Test {
    static constexpr int Width = 320, Height = 200;
    TestSupport::GameNetPeers net;
    Peer& peer = net.AddPeer("view");
    PeerScope scope{peer};
    RenderSystem* renderer = nullptr;

    // The fatal assertion needs a void function, so this can't sit in a constructor; if it fails,
    // the test body is skipped.
    void SetUp() override {
        std::string error;
        renderer = TestSupport::AddOffscreenRenderer(peer, Width, Height, &error);
        ASSERT_NE(renderer, nullptr) << error;
    }

    // Screen y counts up from the bottom but bitmap rows count down from the top: in a picture 200
    // high, y = 50.7 gives row 149. The point must project inside the picture, as no bounds are
    // checked here.
    static Color32 At(const Engine::Bitmap& frame, const Camera& camera, Vector3 world) {
        const Vector3 s = camera.WorldToScreenPoint(world);
        return frame.Pixel(static_cast<int>(std::floor(s.x)), frame.height - 1 - static_cast<int>(std::floor(s.y)));
    }
    // Compares red, green and blue in 0 to 255 steps and ignores alpha. A red of 0.45 becomes 115,
    // so a tolerance of 3 accepts 112 to 118.
    static bool Near(Color32 c, Color expected, int tolerance) {
        auto close = [&](std::uint8_t v, float e) { return std::abs(v - static_cast<int>(std::lround(e * 255))) <= tolerance; };
        return close(c.r, expected.r) && close(c.g, expected.g) && close(c.b, expected.b);
    }
};

TEST_F(FirstPersonViewTest, FloorSkyAndTheHeldItemAreDrawn) {
    const Color sky{0.45f, 0.6f, 0.78f, 1};
    const Color grass{0.2f, 0.55f, 0.2f, 1};
    SceneObject* sun = SceneObject::Create("Sun");
    sun->AddComponent<Light>();
    sun->transform().SetRotation(Quaternion::Euler(50, 30, 0));
    SceneObject* floor = SceneObject::Create("Floor");
    // The box is 0.2 high, so its centre at -0.1 puts the top surface at y = 0, the height sampled
    // below.
    floor->transform().SetPosition({0, -0.1f, 0});
    floor->AddComponent<MeshRenderer>(std::make_shared<Mesh>(MeshBuilder::Box({60, 0.2f, 60})), Material::Create(grass, false));
    floor->AddComponent<BoxCollider>()->SetSize({60, 0.2f, 60});

    // Both registrations come before the host starts, which creates the player from the template
    // by name.
    RegisterEquipmentHolderTemplates();
    PlayerTemplate::Register();
    // A single-player host: the player object becomes the local player.
    auto* network = net.AddManager(peer);
    network->playerTemplate = PlayerTemplate::Name;
    ASSERT_TRUE(network->StartHost());
    net.Step(5);
    auto* identity = Netcode::NetworkSystem::Current().client().localPlayer();
    ASSERT_NE(identity, nullptr);
    SceneObject* player = &identity->sceneObject();
    auto* controller = player->GetComponent<Control::FirstPersonController>();
    // These paths repeat the object names of the player template, so a rename there has to be made
    // here too.
    auto* world = player->transform().Find("CameraRig/CameraShaker/WorldCamera")->sceneObject().GetComponent<Camera>();
    auto* weapon = player->transform().Find("CameraRig/CameraShaker/WeaponCamera")->sceneObject().GetComponent<Camera>();
    world->backgroundColor = sky;
    controller->SetRotation(Vector3(0, 20, 0), Vector3(8, 0, 0));  // a little down, so the floor shows
    net.Step(30);

    SceneObject* held = player->GetComponent<EquipmentManager>()->CurrentHoldingEquipment();
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->activeInHierarchy());
    const std::filesystem::path file = Korvane::TestSupport::BuildFolder() / "first_person_view.png";
    // Removing the picture of an earlier run makes the final existence check prove that this run
    // wrote one.
    std::filesystem::remove(file);
    ASSERT_TRUE(renderer->RequestScreenshot(file));
    // The requested capture is taken during this step, so the bitmap is read only afterwards.
    net.Step();
    const Engine::Bitmap& frame = renderer->lastCapture();
    ASSERT_EQ(frame.width, Width);

    EXPECT_TRUE(Near(frame.Pixel(Width / 2, 4), sky, 3)) << "sky at the top";
    // Uses the same 20 degree heading as the view, so the point lies 6 units ahead and 1.5 to the
    // left.
    const Vector3 ahead = world->transform().position() + Quaternion::Euler(0, 20, 0) * Vector3(-1.5f, 0, 6);
    EXPECT_TRUE(Near(At(frame, *world, {ahead.x, 0, ahead.z}), grass, 3)) << "floor ahead on the left";
    // The held rifle's receiver, drawn by the weapon camera over the world.
    const Vector3 gun = held->transform().Find("Model")->position();
    // Projected with the weapon camera, which draws the item; the world camera may place the same
    // point on another pixel.
    const Color32 g = At(frame, *weapon, gun);
    EXPECT_FALSE(Near(g, sky, 12) || Near(g, grass, 12)) << int(g.r) << "," << int(g.g) << "," << int(g.b);
    // Sky sums to 467 and fails this, but grass sums to 242 and would pass, so the check above is
    // needed as well.
    EXPECT_LT(g.r + g.g + g.b, 300) << "dark metal";
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace Korvane::Tessary
