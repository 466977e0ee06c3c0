// Single player on the test map, rendered offscreen: the first-person view shows the sky, the floor and
// the held gun. The picture is left in the build folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSystem.h"
#include "game/content/SinglePlayer.h"
#include "game/control/DefaultInput.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/EquipmentManager.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/OffscreenRenderer.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary {
namespace {

using namespace Engine;

TEST(SinglePlayer, AnUnknownMapIsRefused) {
    constexpr int Width = 320, Height = 200;
    Korvane::TestSupport::TestPeer peer{PeerOptions{"single"}};
    PeerScope scope{peer};
    std::string error;
    ASSERT_NE(TestSupport::AddOffscreenRenderer(peer, Width, Height, &error), nullptr) << error;

    // The start must fail by its return value and name the map that was asked for in the error
    // text.
    EXPECT_FALSE(SinglePlayer::Start("NoSuchMap", error));
    EXPECT_NE(error.find("NoSuchMap"), std::string::npos);
}

TEST(SinglePlayer, ThePlainStartIsTheShootingRangeWithAnArmedPlayer) {
    // Runs headless, because this test looks only at the objects in the scene and needs no
    // picture.
    Korvane::TestSupport::TestPeer peer{PeerOptions{"single"}, Korvane::Content::PeerSystems::Game({.headless = true})};
    PeerScope scope{peer};
    std::string error;
    // An empty map name selects the shooting range.
    ASSERT_TRUE(SinglePlayer::Start("", error)) << error;
    // One and a half seconds of frames, to give the player time to spawn and take its equipment in
    // hand.
    for (int i = 0; i < 90; ++i) peer.RunFrame(1.f / 60);
    EXPECT_EQ(peer.Scenes().activeSceneName(), "ShootingRange");
    auto* identity = Netcode::NetworkSystem::Current().client().localPlayer();
    ASSERT_NE(identity, nullptr) << "the range gives the player a body at a start position";
    auto* equipment = identity->sceneObject().GetComponent<EquipmentManager>();
    ASSERT_NE(equipment, nullptr);
    EXPECT_NE(equipment->CurrentHoldingEquipment(), nullptr);
    // Exactly one light, so starting single player has not added a second sun to a scene that
    // brings its own.
    EXPECT_EQ(peer.scene().FindObjectsOfType<Light>().size(), 1u) << "the range keeps its own sun";
}

TEST(SinglePlayer, TheFirstPersonViewShowsSkyFloorAndTheHeldItem) {
    constexpr int Width = 320, Height = 200;
    Korvane::TestSupport::TestPeer peer{PeerOptions{"single"}};
    PeerScope scope{peer};
    std::string error;
    RenderSystem* renderer = TestSupport::AddOffscreenRenderer(peer, Width, Height, &error);
    ASSERT_NE(renderer, nullptr) << error;

    ASSERT_TRUE(SinglePlayer::Start("TestMap", error)) << error;
    for (int i = 0; i < 90; ++i) peer.RunFrame(1.f / 60);
    EXPECT_EQ(peer.Scenes().activeSceneName(), "TestMap");
    auto* identity = Netcode::NetworkSystem::Current().client().localPlayer();
    ASSERT_NE(identity, nullptr);
    auto* player = identity->sceneObject().GetComponent<BaseNetworkPlayer>();
    ASSERT_NE(player, nullptr) << "the map's player is the full networked player";
    auto* equipment = identity->sceneObject().GetComponent<EquipmentManager>();
    ASSERT_NE(equipment->CurrentHoldingEquipment(), nullptr);
    // Compares only the beginning of the name, so anything added after "item.akm" is allowed.
    EXPECT_EQ(equipment->CurrentHoldingEquipment()->name().rfind("item.akm", 0), 0u);
    EXPECT_NEAR(identity->transform().position().y, 0, 0.1f) << "standing on the floor";

    // From the south end of the map, looking north and a little down so the floor fills the lower half.
    identity->sceneObject().GetComponent<Netcode::NetworkTransform>()->ServerTeleport({0, 0, -15}, Quaternion::identity());
    peer.scene().FindObjectOfType<Control::DefaultInput>()->rotationY = -10;
    // Lets the teleport and the new viewing angle take effect before the picture is taken.
    for (int i = 0; i < 10; ++i) peer.RunFrame(1.f / 60);
    // The request is served by the next frame, so the order is request, run a frame, then read
    // lastCapture().
    renderer->RequestCapture();
    peer.RunFrame(1.f / 60);
    // Kept as a copy, because the second capture below replaces the renderer's last picture.
    const Bitmap withGun = renderer->lastCapture();
    ASSERT_EQ(withGun.width, Width);
    const std::filesystem::path file = Korvane::TestSupport::BuildFolder() / "single_player_view.png";
    withGun.WritePng(file);

    // Only the weapon camera is switched off between the two pictures, and just one frame lies
    // between them, so the difference comes down to what that camera draws.
    player->WeaponCamera->SetEnabled(false);
    renderer->RequestCapture();
    peer.RunFrame(1.f / 60);
    const Bitmap withoutGun = renderer->lastCapture();

    // Row 0 is the top of the picture, so row 3 lies in the sky and Height - 30 on the floor.
    const Color32 sky = withGun.Pixel(Width / 2, 3);
    EXPECT_GT(sky.b, sky.r) << "sky at the top";
    EXPECT_GT(sky.b, 150);
    // Taken in the left quarter, away from the gun in the lower right.
    const Color32 floor = withGun.Pixel(Width / 4, Height - 30);
    EXPECT_NEAR(floor.r, floor.g, 40) << "the grey-green floor below";
    EXPECT_LT(floor.b, sky.b);
    EXPECT_NE(floor, sky);
    // The held gun is what the weapon camera adds, in the lower right of the view.
    int changed = 0;
    for (int y = Height / 2; y < Height; ++y)
        for (int x = Width / 2; x < Width; ++x) changed += withGun.Pixel(x, y) != withoutGun.Pixel(x, y);
    EXPECT_GT(changed, 200);
}

}  // namespace
}  // namespace Korvane::Tessary
