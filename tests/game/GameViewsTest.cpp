// The views a new player judges the game by, rendered offscreen at 1280×720 through the whole game (single
// player, HUD over the frame): the shooting range, the deathmatch map from a spawn point, another player's
// body, the held gun and the HUD. The pictures are left in the build folder under views/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Bitmap.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiOverlay.h"
#include "engine/ui/UiSystem.h"
#include "game/content/CharacterModel.h"
#include "game/content/SinglePlayer.h"
#include "game/util/MapAsset.h"
#include "game/control/DefaultInput.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/OffscreenRenderer.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary {
namespace {

using namespace Engine;

constexpr int Width = 1280, Height = 720;

std::filesystem::path ViewFile(const std::string& name) {
    const auto folder = TestSupport::BuildFolder() / "views";
    std::filesystem::create_directories(folder);
    return folder / (name + ".png");
}

Bitmap Crop(const Bitmap& frame, int x0, int y0, int w, int h) {
    Bitmap part(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t from = (static_cast<std::size_t>(y0 + y) * frame.width + (x0 + x)) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * w + x) * 4;
            for (int c = 0; c < 4; ++c) part.rgba[to + c] = frame.rgba[from + c];
        }
    return part;
}

// Colours seen across a frame: a grey box of one or two flat colours has few.
int DistinctColours(const Bitmap& frame) {
    std::vector<bool> seen(1 << 15);
    int count = 0;
    for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
        const int key = (frame.rgba[i] >> 3) << 10 | (frame.rgba[i + 1] >> 3) << 5 | (frame.rgba[i + 2] >> 3);
        if (!seen[key]) {
            seen[key] = true;
            ++count;
        }
    }
    return count;
}

class GameViews : public ::testing::Test {
protected:
    TestSupport::TestPeer peer{PeerOptions{"views"}};
    PeerScope scope{peer};
    RenderSystem* renderer = nullptr;

    void Start(const std::string& map, bool gles = false) {
        std::string error;
        renderer = TestSupport::AddOffscreenRenderer(peer, Width, Height, &error, false, gles);
        ASSERT_NE(renderer, nullptr) << error;
        // The UI kit's ImGui back end is built for desktop GL here (a phone build compiles its ES form).
        if (!gles) Ui::AttachUiToRenderer(peer, *renderer);
        // Warm up cheaply; the pictures are taken at the high level.
        peer.Display().SetQualityLevel(0);
        ASSERT_TRUE(SinglePlayer::Start(map, error)) << error;
        for (int i = 0; i < 90; ++i) peer.RunFrame(1.f / 60);
        ASSERT_EQ(peer.Scenes().activeSceneName(), map);
        ASSERT_NE(Netcode::NetworkSystem::Current().client().localPlayer(), nullptr);
    }

    // Stands the local player at `position` facing `yaw` degrees, pitched `pitch` (positive looks up).
    void Stand(Vector3 position, float yaw, float pitch) {
        auto* identity = Netcode::NetworkSystem::Current().client().localPlayer();
        identity->sceneObject().GetComponent<Netcode::NetworkTransform>()->ServerTeleport(position,
                                                                                          Quaternion::Euler(0, yaw, 0));
        auto* input = peer.scene().FindObjectOfType<Control::DefaultInput>();
        input->rotationX = yaw;
        input->rotationY = pitch;
        for (int i = 0; i < 20; ++i) peer.RunFrame(1.f / 60);
    }

    Bitmap Capture() {
        peer.Display().SetQualityLevel(2);
        renderer->RequestCapture();
        peer.RunFrame(1.f / 60);
        return renderer->lastCapture();
    }
};

TEST_F(GameViews, ShootingRange) {
    Start("ShootingRange");
    Stand({0, 0, -12}, 0, -4);
    const Bitmap frame = Capture();
    ASSERT_EQ(frame.width, Width);
    frame.WritePng(ViewFile("range"));
    EXPECT_GT(DistinctColours(frame), 40);
}

TEST_F(GameViews, DeathmatchSpawnAnotherPlayerHeldGunAndHud) {
    Start("TestMap");
    const auto map = MapData::Load("TestMap");
    ASSERT_TRUE(map && !map->spawnPoints.empty());
    Stand(map->spawnPoints[0].position, map->spawnPoints[0].yaw, -4);
    const Bitmap spawn = Capture();
    ASSERT_EQ(spawn.width, Width);
    spawn.WritePng(ViewFile("deathmatch_spawn"));
    Crop(spawn, Width / 2, Height / 3, Width / 2, Height * 2 / 3).WritePng(ViewFile("held_gun"));
    Crop(spawn, 0, Height * 2 / 3, Width, Height / 3).WritePng(ViewFile("hud"));
    EXPECT_GT(DistinctColours(spawn), 40);

    // Another player's body, as the local player sees it four metres ahead.
    SceneObject* other = SceneObject::Create("Other");
    other->transform().SetPosition({-2, 0, -16});
    other->transform().SetRotation(Quaternion::Euler(0, 200, 0));
    // Built while inactive, as a template is, so the rig wakes with its bones in place.
    other->SetActive(false);
    BuildCharacterModel(&other->transform());
    other->SetActive(true);
    Stand({-2, 0, -20}, 0, -6);
    const Bitmap player = Capture();
    player.WritePng(ViewFile("player"));
    EXPECT_GT(DistinctColours(player), 40);
}

// The same renderer on a GLES 3.0 context, as a phone runs it: shadows, sky, tone mapping and
// anti-aliasing compile and draw there too.
TEST_F(GameViews, DeathmatchSpawnOnGles) {
    Start("TestMap", true);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES 3"), std::string::npos) << version;
    const auto map = MapData::Load("TestMap");
    ASSERT_TRUE(map && !map->spawnPoints.empty());
    Stand(map->spawnPoints[0].position, map->spawnPoints[0].yaw, -4);
    const Bitmap frame = Capture();
    ASSERT_EQ(frame.width, Width);
    frame.WritePng(ViewFile("deathmatch_spawn_gles"));
    EXPECT_GT(DistinctColours(frame), 40);
    EXPECT_GT(renderer->stats().shadowCasters, 0);
    EXPECT_GT(renderer->stats().antiAliasing, 1);
    const Color32 sky = frame.Pixel(Width / 2, 5);
    EXPECT_GT(sky.b, sky.r) << "the sky at the top";
}

}  // namespace
}  // namespace Korvane::Tessary
