// Every catalogue item's icon is its model drawn into a texture: shown in a grid of tiles and read back,
// each tile holds the model's pixels over a transparent background (no white boxes).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiOverlay.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/player/EquipmentDatabase.h"
#include "game/weapons/ItemIcons.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/OffscreenRenderer.h"

using namespace Korvane;
using namespace Korvane::Engine;

// Draws the icons through the real UI into an offscreen picture and judges them by counting
// pixels. The canvas is laid out in units twice as fine as the 960x540 picture, hence the factor
// 0.5 wherever a layout position becomes a pixel.
TEST(ItemIcons, EveryItemOfTheCatalogueGetsItsModelAsIcon) {
    Peer peer({"icons"});
    PeerScope scope(peer);
    std::string error;
    RenderSystem* renderer = TestSupport::AddOffscreenRenderer(peer, 960, 540, &error);
    ASSERT_NE(renderer, nullptr) << error;
    peer.AddSystem(std::make_unique<InputSystem>());
    peer.AddSystem(std::make_unique<Ui::UiSystem>(peer));
    Ui::AttachUiToRenderer(peer, *renderer);
    SceneObject::Create("screen")->AddComponent<Camera>()->backgroundColor = {0.12f, 0.13f, 0.16f, 1};
    SceneObject* sun = SceneObject::Create("sun");
    sun->transform().SetRotation(Quaternion::Euler(40, -60, 0));
    sun->AddComponent<Light>();

    auto items = Tessary::WeaponDatabase::EquipmentDatabase::Default()->equipments;
    ASSERT_GE(items.size(), 12u);
    // Must come before IconFor is asked for sprites below.
    Tessary::ItemIcons::RenderAll();
    Ui::Canvas* canvas = Ui::CreateCanvas("Icons");
    auto* root = canvas->sceneObject().GetComponent<Ui::RectTransform>();
    // A 4-column grid of 440x220 tiles with 20 units between them.
    std::vector<Ui::Image*> tiles;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Ui::Image* tile = Ui::CreateImage(root, items[i].ID, {440, 220}, {0.25f, 0.27f, 0.32f, 1});
        // Steps of 470 across and 250 down; y is negative because the tiles hang from the top left
        // corner. Item 5 is in column 1, row 1, so x = 490 and y = -270.
        float x = 20 + static_cast<float>(i % 4) * 470, y = -20 - static_cast<float>(i / 4) * 250;
        tile->sceneObject().GetComponent<Ui::RectTransform>()->Place({0, 1}, {0, 1}, {0, 1}, {x, y}, {440, 220});
        Ui::Image* icon = Ui::CreateImage(tile->sceneObject().GetComponent<Ui::RectTransform>(), "Icon", {400, 200});
        icon->sprite = Tessary::ItemIcons::IconFor(items[i].ID);
        ASSERT_TRUE(icon->sprite.source) << items[i].ID;
        tiles.push_back(tile);
    }
    for (int i = 0; i < 3; ++i) peer.RunFrame(1.f / 60);
    // The request is served by the next frame, so one more frame has to run before the capture is
    // read.
    renderer->RequestCapture();
    peer.RunFrame(1.f / 60);
    const Bitmap& frame = renderer->lastCapture();
    ASSERT_FALSE(frame.empty());
    // Written before the pixel checks, so the picture is there to look at when one of them fails.
    EXPECT_TRUE(frame.WritePng(Korvane::TestSupport::BuildFolder() / "item_icons.png"));

    // Unit 25,25 is pixel 12,12: inside the first tile, which starts at 20, but left of and above
    // its icon, which starts at 40,30. All tiles have the same colour, so one sample serves for
    // each of them.
    const Color32 tileColor = frame.Pixel(static_cast<int>(25 * 0.5f), static_cast<int>(25 * 0.5f));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].ID);
        // The icon covers tile units 20..420 x 10..210; count pixels that differ from the tile's colour.
        int x0 = static_cast<int>((40 + static_cast<float>(i % 4) * 470) * 0.5f), y0 = static_cast<int>((30 + static_cast<float>(i / 4) * 250) * 0.5f);
        // The icon's 400x200 units are 200x100 pixels, so total ends at 20000. For item 5 the scan
        // starts at pixel 255,140.
        int model = 0, white = 0, total = 0;
        for (int y = y0; y < y0 + 100; ++y)
            for (int x = x0; x < x0 + 200; ++x) {
                Color32 c = frame.Pixel(x, y);
                ++total;
                // The three channel differences are summed, and up to 30 is still taken as
                // background, which leaves room for small rounding differences.
                if (std::abs(c.r - tileColor.r) + std::abs(c.g - tileColor.g) + std::abs(c.b - tileColor.b) > 30) ++model;
                if (c.r > 240 && c.g > 240 && c.b > 240) ++white;
            }
        // More than 400 of the 20000 pixels must belong to the model, and fewer than 15000, since
        // an opaque background would fill nearly the whole icon.
        EXPECT_GT(model, total / 50) << "the model is drawn";
        EXPECT_LT(model, total * 3 / 4) << "the background stays transparent";
        EXPECT_EQ(white, 0) << "no white box";
    }
}
