// The arsenal as a player sees it, single player on the shooting range rendered offscreen: a rifle at the
// hip and aimed, a sniper rifle through its scope, a shotgun's pellets on a wall, the airstrike's map,
// its missiles landing and a body going limp. The pictures are left in the build folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiOverlay.h"
#include "game/content/SinglePlayer.h"
#include "game/control/DefaultInput.h"
#include "game/control/FirstPersonController.h"
#include "game/hud/PlayerStatusUI.h"
#include "game/player/AdvancedRagdoll.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/Character.h"
#include "game/player/EquipmentManager.h"
#include "game/weapons/Airstrike.h"
#include "game/weapons/AirstrikeMissleInstance.h"
#include "game/weapons/FPSAimer.h"
#include "game/weapons/Gun.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/OffscreenRenderer.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary {
namespace {

using namespace Engine;

constexpr int Width = 640, Height = 360;
constexpr float Frame = 1.f / 60;

struct ArsenalView : testing::Test {
    TestSupport::TestPeer peer{PeerOptions{"arsenal"}};
    PeerScope scope{peer};
    RenderSystem* renderer = nullptr;
    BaseNetworkPlayer* player = nullptr;

    void SetUp() override {
        // The software rasteriser takes every core it finds; two leave the rest of a parallel run room.
        ::setenv("LP_NUM_THREADS", "2", 0);
        std::string error;
        renderer = TestSupport::AddOffscreenRenderer(peer, Width, Height, &error);
        ASSERT_NE(renderer, nullptr) << error;
        Ui::AttachUiToRenderer(peer, *renderer);
        ASSERT_TRUE(SinglePlayer::Start("ShootingRange", error)) << error;
        // The pointer rests in the middle, so pressing buttons there does not turn the view.
        Input::state().MouseMove({Width / 2.f, Height / 2.f});
        Run(1.5f);
        auto* identity = Netcode::NetworkSystem::Current().client().localPlayer();
        ASSERT_NE(identity, nullptr);
        player = identity->sceneObject().GetComponent<BaseNetworkPlayer>();
    }
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += Frame) peer.RunFrame(Frame);
    }
    void Equip(EquipmentsInfo loadout) {
        player->sceneObject().GetComponent<EquipmentManager>()->ServerSetEquipment(loadout);
        Run(1.1f);
    }
    // Stands at `at` looking north, pitched `pitch` degrees up.
    void Stand(Vector3 at, float pitch = 0) {
        player->sceneObject().GetComponent<Netcode::NetworkTransform>()->ServerTeleport(at, Quaternion::identity());
        auto* look = peer.scene().FindObjectOfType<Control::DefaultInput>();
        look->rotationX = 0;
        look->rotationY = pitch;
        Run(0.3f);
    }
    void Mouse(int button, bool down) {
        auto& input = Input::state();
        if (down) input.MouseButtonDown(button, {Width / 2.f, Height / 2.f});
        else input.MouseButtonUp(button, {Width / 2.f, Height / 2.f});
    }
    Bitmap Capture(const std::string& name) {
        renderer->RequestCapture();
        peer.RunFrame(Frame);
        Bitmap frame = renderer->lastCapture();
        frame.WritePng(TestSupport::BuildFolder() / ("arsenal_" + name + ".png"));
        return frame;
    }
    Gun* HeldGun() {
        auto* held = player->sceneObject().GetComponent<EquipmentManager>()->CurrentHoldingEquipment();
        return held ? held->GetComponent<Gun>() : nullptr;
    }
    static int Differing(const Bitmap& x, const Bitmap& y, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int j = y0; j < y1; ++j)
            for (int i = x0; i < x1; ++i) n += x.Pixel(i, j) != y.Pixel(i, j);
        return n;
    }
};

TEST_F(ArsenalView, ARifleAtTheHipAndAimedAndASniperRifleThroughItsScope) {
    Equip({"item.akm", "item.svd", "item.aristrike"});
    Stand({0, 0, -8});
    const Bitmap hip = Capture("rifle_hip");
    Mouse(1, true);
    Run(0.8f);
    const Bitmap aimed = Capture("rifle_aimed");
    EXPECT_NEAR(player->PlayerCamera->fieldOfView, 50, 0.5f) << "the view narrows to the sight's field";
    // Aimed, the gun has moved to the middle of the view: the centre column changes, the lower right clears.
    EXPECT_GT(Differing(hip, aimed, Width / 2 - 20, Height / 2, Width / 2 + 20, Height), 300);
    Mouse(1, false);
    Run(0.8f);
    EXPECT_NEAR(player->PlayerCamera->fieldOfView, 70, 0.5f);

    player->sceneObject().GetComponent<Control::FirstPersonController>()->MainSecondaryEquipmentSwitch();
    Run(1.5f);
    Gun* sniper = HeldGun();
    ASSERT_NE(sniper, nullptr);
    auto* scope = dynamic_cast<FPSAimer_Scope*>(sniper->aimer);
    ASSERT_NE(scope, nullptr) << "the SVD aims through a scope";
    Mouse(1, true);
    Run(0.1f);
    EXPECT_FALSE(scope->IsLenActive()) << "not yet fully raised";
    Run(0.9f);
    ASSERT_TRUE(scope->IsLenActive());
    const Bitmap scoped = Capture("sniper_scope");
    // The surround is black at the edges; the lens in the middle shows the range.
    const Color32 corner = scoped.Pixel(8, 8), middle = scoped.Pixel(Width / 2 + 30, Height / 2 + 30);
    EXPECT_LT(corner.r + corner.g + corner.b, 40);
    EXPECT_GT(middle.r + middle.g + middle.b, 120);
    Mouse(1, false);
    Run(0.1f);
    EXPECT_FALSE(scope->IsLenActive());
}

TEST_F(ArsenalView, AShotgunsPelletsOnAWall) {
    Equip({"item.benm4", "item.akm", "item.aristrike"});
    Stand({2.5f, 0, 13}, 3);  // seven units from the north wall, between two target boards
    Mouse(0, true);
    peer.RunFrame(Frame);
    Mouse(0, false);
    peer.RunFrame(Frame);
    const Bitmap shot = Capture("shotgun_spread");
    // The middle of the view four times larger, where the pellets struck.
    constexpr int Zoom = 4, CropW = Width / Zoom, CropH = Height / Zoom;
    Bitmap zoomed(Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            zoomed.SetPixel(x, y, shot.Pixel((Width - CropW) / 2 + x / Zoom, (Height - CropH) / 2 + y / Zoom));
    zoomed.WritePng(TestSupport::BuildFolder() / "arsenal_shotgun_spread_zoom.png");
    Run(1);
    const Bitmap after = Capture("shotgun_after");
    // The impacts are spread over the wall around the centre, not one spot.
    EXPECT_GT(Differing(shot, after, Width / 2 - 120, Height / 2 - 120, Width / 2 + 120, Height / 2 + 60), 60);
}

TEST_F(ArsenalView, TheAirstrikeMapMissilesLandingAndABodyGoingLimp) {
    Equip({"item.akm", "item.m4a1", "item.aristrike"});
    Stand({0, 0, -12});
    player->sceneObject().GetComponent<Control::FirstPersonController>()->SwitchToThirdEquipment();
    Run(1.5f);
    auto* strike = player->sceneObject().GetComponentInChildren<Korvane::Airstrike>(true);
    ASSERT_NE(strike, nullptr);
    // The third slot's counter counts strikes now, not the grenades of the loadout before.
    ThirdEquipmentStatusUI* third = ThirdEquipmentStatusUI::singleton();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Count->text(), std::to_string(strike->FullMissleCount));
    Mouse(0, true);
    peer.RunFrame(Frame);
    Mouse(0, false);
    Run(0.7f);
    ASSERT_TRUE(strike->IsViewOpen());
    // The target dragged north to the middle of the range.
    strike->AirstrikeView->transform().SetPosition({2, 100, 4});
    Run(0.1f);
    const Bitmap map = Capture("airstrike_map");
    auto* view = strike->AirstrikeView->GetComponent<Korvane::AirstrikeInstance>();
    // The launch button's dark face stands in the lower right, over the lighter ground.
    const Color32 beside = map.Pixel(Width - 20, Height - 90), launch = map.Pixel(Width - 130, Height - 90);
    EXPECT_GT(std::abs((launch.r + launch.g + launch.b) - (beside.r + beside.g + beside.b)), 45) << "the launch button";
    // It leaves the third slot's counter in view.
    const auto bounds = [](const Engine::Ui::RectTransform& r) {
        Vector3 corners[4];
        r.GetWorldCorners(corners);
        return std::pair{corners[0], corners[2]};
    };
    const auto [launchLow, launchHigh] = bounds(*view->launchButton->sceneObject().GetComponent<Engine::Ui::RectTransform>());
    const auto [countLow, countHigh] = bounds(third->Count->rectTransform());
    EXPECT_TRUE(countHigh.x <= launchLow.x || countLow.x >= launchHigh.x || countHigh.y <= launchLow.y || countLow.y >= launchHigh.y)
        << "the launch button covers the strike counter";
    const Color32 mark = map.Pixel(Width / 2, Height / 2 - 22);
    EXPECT_GT(mark.r, mark.g + 60) << "the red target ring in the middle";

    view->launchButton->Click();
    Run(0.5f);
    EXPECT_EQ(third->Count->text(), std::to_string(strike->FullMissleCount - 1));
    // A camera above the range's north-east corner watches the volley come down.
    SceneObject* watcher = SceneObject::Create("Watcher");
    const Vector3 eye{13, 9, 14};
    watcher->transform().SetPosition(eye);
    watcher->transform().SetRotation(Quaternion::LookRotation(Vector3{2, 3, 4} - eye));
    auto* camera = watcher->AddComponent<Camera>();
    camera->depth = 50;
    camera->fieldOfView = 65;
    Run(1.85f);
    Capture("missiles_falling");
    Run(0.2f);
    const Bitmap landing = Capture("missiles_landing");
    int exploded = 0, falling = 0;
    for (auto* m : peer.scene().FindObjectsOfType<Korvane::AirstrikeMissleInstance>()) (m->isExploded ? exploded : falling)++;
    EXPECT_GT(exploded, 0);
    Run(1);

    // The player dies where the camera sees them; the body goes limp and settles on the floor.
    Stand({0, 0, -4});
    watcher->transform().SetPosition({3.5f, 2.2f, -6.5f});
    watcher->transform().SetRotation(Quaternion::LookRotation(Vector3{0, 0.5f, -4} - Vector3{3.5f, 2.2f, -6.5f}));
    player->ServerSetStatus(PlayerStatus::Death);
    Run(0.15f);
    Capture("ragdoll_easing");
    Run(2);
    const Bitmap settled = Capture("ragdoll_settled");
    ASSERT_TRUE(player->character->Ragdoll->IsRagdollActive());
    EXPECT_LT(player->character->Ragdoll->rigids().front().RigidBody->transform().position().y, 0.6f)
        << "the pelvis has come down to the floor";
}

}  // namespace
}  // namespace Korvane::Tessary
