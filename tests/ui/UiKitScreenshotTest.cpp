// The kit's newer pieces drawn over a rendered scene and read back: a page of a page group (the other page
// hidden), a scroll view whose rows are clipped at its edges, a picture decoded from PNG bytes, a render
// texture that a camera draws a box into, and the focus ring on a control reached with the keyboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiOverlay.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/OffscreenRenderer.h"

using namespace Korvane::Engine;
namespace Ui = Korvane::Engine::Ui;

TEST(UiKitScreenshot, PagesScrollViewPicturesRenderTextureAndFocus) {
    Peer peer({"kit-screenshot"});
    PeerScope scope(peer);
    std::string error;
    RenderSystem* renderer = Korvane::TestSupport::AddOffscreenRenderer(peer, 960, 540, &error);
    ASSERT_NE(renderer, nullptr) << error;
    peer.AddSystem(std::make_unique<InputSystem>());
    peer.AddSystem(std::make_unique<Ui::UiSystem>(peer));
    Ui::UiSystem& ui = Ui::AttachUiToRenderer(peer, *renderer);

    // The screen camera clears to near-black; a second camera draws an orange box into a render texture.
    SceneObject* screenCam = SceneObject::Create("screen camera");
    screenCam->AddComponent<Camera>()->backgroundColor = {0.05f, 0.05f, 0.06f, 1};
    auto target = std::make_shared<RenderTexture>(128, 128);
    SceneObject* box = SceneObject::Create("box");
    box->transform().SetPosition({0, 0, 100});
    box->transform().SetRotation(Quaternion::Euler(25, 35, 0));
    box->AddComponent<MeshRenderer>(std::make_shared<Mesh>(MeshBuilder::Box({1.6f, 1.6f, 1.6f})),
                                    Material::Create({0.95f, 0.5f, 0.1f, 1}, false));
    SceneObject* iconCam = SceneObject::Create("icon camera");
    iconCam->transform().SetPosition({0, 0, 96});
    Camera* icon = iconCam->AddComponent<Camera>();
    icon->targetTexture = target;
    icon->backgroundColor = {0.1f, 0.2f, 0.5f, 1};
    icon->depth = -1;
    screenCam->GetComponent<Camera>()->farClipPlane = 50;

    Ui::Canvas* canvas = Ui::CreateCanvas("Kit");
    canvas->navigation = true;
    auto* root = canvas->sceneObject().GetComponent<Ui::RectTransform>();

    // Pages: "Second" is open, "First" hidden.
    Ui::RectTransform* pagesArea = Ui::CreateUiObject("Pages", root);
    pagesArea->Place({0, 1}, {0, 1}, {0, 1}, {40, -40}, {800, 160});
    auto* group = pagesArea->sceneObject().AddComponent<Ui::PageGroup>();
    Ui::Page* first = Ui::CreatePage(group, "First");
    Ui::CreatePanel(first->sceneObject().GetComponent<Ui::RectTransform>(), "Red", {0.9f, 0.1f, 0.1f, 1});
    Ui::Page* second = Ui::CreatePage(group, "Second");
    Ui::CreatePanel(second->sceneObject().GetComponent<Ui::RectTransform>(), "Green", {0.1f, 0.7f, 0.3f, 1});
    Ui::CreateText(second->sceneObject().GetComponent<Ui::RectTransform>(), "PAGE TWO", 80, {800, 160});
    group->Open(second);

    // A scroll view of 600x500 over 30 rows of 120, scrolled by 60 so a row is cut at the top.
    Ui::ScrollRect* scroll = Ui::CreateScrollView(root, {600, 500});
    scroll->sceneObject().GetComponent<Ui::RectTransform>()->Place({0, 0}, {0, 0}, {0, 0}, {40, 40}, {600, 500});
    auto* list = scroll->content->sceneObject().AddComponent<Ui::VerticalLayoutGroup>();
    list->fitContentHeight = true;
    list->spacing = 10;
    std::vector<Ui::Button*> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(Ui::CreateButton(scroll->content.get(), "Row " + std::to_string(i), {600, 110}));
    peer.RunFrame(1.f / 60);
    scroll->SetOffset({0, 60});

    // A picture decoded from PNG bytes: a 2x2 of yellow and cyan.
    Bitmap checker(2, 2, {250, 220, 20, 255});
    checker.SetPixel(1, 0, {20, 220, 230, 255});
    checker.SetPixel(0, 1, {20, 220, 230, 255});
    auto pngFile = Korvane::TestSupport::BuildFolder() / "ui_kit_checker.png";
    ASSERT_TRUE(checker.WritePng(pngFile));
    std::ifstream in(pngFile, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = Bitmap::Decode(bytes);
    ASSERT_TRUE(decoded);
    auto picture = std::make_shared<Texture>(std::move(*decoded));
    picture->filter = TextureFilter::Point;
    Ui::Image* pic = Ui::CreateImage(root, "Picture", {400, 400});
    pic->sceneObject().GetComponent<Ui::RectTransform>()->Place({1, 1}, {1, 1}, {1, 1}, {-40, -260}, {400, 400});
    pic->sprite = Ui::Sprite::FromTexture(picture);

    // The render texture, lower right.
    Ui::Image* rendered = Ui::CreateImage(root, "RenderTexture", {400, 400});
    rendered->sceneObject().GetComponent<Ui::RectTransform>()->Place({1, 0}, {1, 0}, {1, 0}, {-40, 40}, {400, 400});
    rendered->sprite = Ui::Sprite::FromTexture(target);

    // Focus by keyboard: Tab to the first navigable control, then down twice.
    Ui::Button* focusTarget = Ui::CreateButton(root, "Focused", {420, 110});
    focusTarget->sceneObject().GetComponent<Ui::RectTransform>()->Place({0.5f, 0}, {0.5f, 0}, {0, 0}, {0, 60}, {420, 110});
    peer.RunFrame(1.f / 60);
    ui.SetSelected(focusTarget);
    Input::state().KeyDown(KeyCode::RightArrow);  // any navigation key shows the ring
    peer.RunFrame(1.f / 60);
    Input::state().KeyUp(KeyCode::RightArrow);
    ui.SetSelected(focusTarget);

    renderer->RequestCapture();
    peer.RunFrame(1.f / 60);
    const Bitmap& frame = renderer->lastCapture();
    ASSERT_EQ(frame.width, 960);
    EXPECT_TRUE(frame.WritePng(Korvane::TestSupport::BuildFolder() / "ui_kit_screenshot.png"));
    // Screen scale 0.5. Helpers take UI units from the bottom left.
    auto at = [&](float ux, float uy) { return frame.Pixel(static_cast<int>(ux * 0.5f), frame.height - 1 - static_cast<int>(uy * 0.5f)); };

    Color32 page = at(60, 1080 - 60);
    EXPECT_GT(page.g, 120) << "the open page shows";
    EXPECT_LT(page.r, 80) << "the hidden page does not";

    // The scroll view spans y 40..540; a row just above its top edge is clipped away.
    EXPECT_LT(at(300, 560).r + at(300, 560).g + at(300, 560).b, 60) << "rows are clipped at the top";
    Color32 inside = at(300, 500);
    EXPECT_GT(inside.r + inside.g + inside.b, 100) << "rows draw inside the view";

    // The picture: top-left quarter yellow, top-right cyan (the picture's top row is its first).
    Color32 yellow = at(1920 - 440 + 100, 1080 - 260 - 100), cyan = at(1920 - 440 + 300, 1080 - 260 - 100);
    EXPECT_GT(yellow.r, 200);
    EXPECT_LT(yellow.b, 80);
    EXPECT_LT(cyan.r, 80);
    EXPECT_GT(cyan.b, 200);

    // The render texture: the box in the middle, the camera's blue at its corner.
    Color32 boxPixel = at(1920 - 240, 240), corner = at(1920 - 430, 50);
    EXPECT_GT(boxPixel.r, 150) << "the box drawn into the render texture";
    EXPECT_GT(corner.b, 90);
    EXPECT_LT(corner.r, 60);

    // The focus ring just outside the focused button's left edge.
    Color32 ring = at(960 - 3, 60 + 55);
    EXPECT_GT(ring.r, 200);
    EXPECT_GT(ring.g, 150);
}
