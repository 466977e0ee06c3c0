/*
 * Drives the centre popup and the small notification through a peer stepped by hand at 60 frames a
 * second, and checks their state, texts, fades and actions. Most tests share a fixture that loads
 * a scene holding the popup root, waits for the windows to register and then taps buttons through
 * the injected touch input. The last two tests build the root themselves, one to read back drawn
 * pixels and one to open a window before it has started. Singletons are looked up for the peer
 * whose PeerScope is current, so a scope must be open before any lookup.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiOverlay.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/menu/CenterPopupManager.h"
#include "game/menu/NotoficationPopupManager.h"
#include "game/menu/PopupsRoot.h"
#include "tests/support/BuildFolder.h"
#include "tests/support/OffscreenRenderer.h"
#include "tests/support/TestPeer.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::Ui;
using namespace Korvane::UI::Popup;

namespace {

// Starts each test with a fresh peer in the "Menu" scene, both windows registered and closed.
class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer = std::make_unique<Korvane::TestSupport::TestPeer>(PeerOptions{"popups"});
        scope = std::make_unique<PeerScope>(*peer);
        peer->Display().SetResolution(1920, 1080, false);
        // The "Menu" builder instantiates this template by name, so it has to be registered before
        // that scene loads.
        PopupsRoot::RegisterTemplate();
        peer->Scenes().Register("Menu", [] { Templates::Instantiate("PopupsRoot"); });
        // This scene has no popup root of its own, so windows found after loading it must have
        // survived from "Menu".
        peer->Scenes().Register("Map", [] { CreateCanvas("MapHud"); });
        peer->Scenes().LoadScene("Menu");
        Frame();  // the scene loads at the end of the frame
        Frame();  // the windows start and register
        center = CenterPopupManager::Singleton();
        note = NotoficationPopupManager::Singleton();
        ASSERT_NE(center, nullptr);
        ASSERT_NE(note, nullptr);
    }
    void TearDown() override {
        // The scope refers to the peer, so it ends first.
        scope.reset();
        peer.reset();
    }

    void Frame() { peer->RunFrame(1.f / 60); }
    void Run(float seconds) { peer->RunFor(seconds, 1.f / 60); }
    float Alpha(Component* c) { return c->sceneObject().GetComponent<CanvasGroup>()->alpha; }
    Vector2 CenterOf(Component* c) {
        Vector3 w[4];
        // Corners 0 and 2 lie diagonally opposite, so their midpoint is the centre of the
        // rectangle.
        c->sceneObject().GetComponent<RectTransform>()->GetWorldCorners(w);
        return {(w[0].x + w[2].x) * 0.5f, (w[0].y + w[2].y) * 0.5f};
    }
    void Tap(Component* c) {
        Vector2 p = CenterOf(c);
        Input::state().TouchBegan(0, p);
        // Press and release go into separate frames, so the UI sees the finger down before it sees
        // it lifted.
        Frame();
        Input::state().TouchEnded(0, p);
        Frame();
    }
    bool Shown(Component* c) { return c->sceneObject().activeInHierarchy(); }

    std::unique_ptr<Peer> peer;
    std::unique_ptr<PeerScope> scope;
    // Both windows belong to the peer's scene; these pointers are valid only until the peer is
    // reset.
    CenterPopupManager* center = nullptr;
    NotoficationPopupManager* note = nullptr;
};

}  // namespace

TEST_F(PopupTest, MessageFadesInAndItsConfirmClosesThenRunsTheAction) {
    int clicks = 0;
    bool closedFirst = false;
    center->PopupInfo("Disconnected", "Lost connection to the host.", [&] {
        ++clicks;
        // Reads the window state from inside the action, which is the only place where the order
        // of closing and running shows.
        closedFirst = !center->isOn;
    });
    EXPECT_TRUE(center->isOn);
    EXPECT_EQ(center->windowTitle->text(), "Disconnected");
    EXPECT_EQ(center->windowDescription->text(), "Lost connection to the host.");
    EXPECT_TRUE(Shown(center->confirmButton.get()));
    EXPECT_FALSE(Shown(center->cancelButton.get()));
    EXPECT_FALSE(center->LoadingEffect->activeInHierarchy());
    EXPECT_TRUE(center->manimation->IsPlaying("Fade-in"));
    Run(0.5f);
    EXPECT_FLOAT_EQ(Alpha(center), 1.f);

    Tap(center->confirmButton.get());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(closedFirst) << "the window closes before the action runs";
    EXPECT_FALSE(center->isOn);
    EXPECT_TRUE(center->manimation->IsPlaying("Fade-out"));
    EXPECT_TRUE(center->confirmButton->onClick.empty()) << "the confirm action removed itself";
    Run(0.5f);
    EXPECT_FLOAT_EQ(Alpha(center), 0.f);
    // Clicks the button directly, past the closed window's input handling; the count stays at 1
    // because no action is left on it.
    center->confirmButton->Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(PopupTest, MessageWithoutActionJustCloses) {
    LogCapture log;
    center->PopupInfo("Connection Failed.", "Cannot connect to target room.");
    Run(0.3f);
    Tap(center->confirmButton.get());
    EXPECT_FALSE(center->isOn);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0u);
}

// The window closes before the confirm action runs, so the message opened by that action is not
// closed along with the question.
TEST_F(PopupTest, QuestionWhoseConfirmOpensAMessageShowsTheMessage) {
    int cancelled = 0;
    center->PopupInfoWithTwoButtom(
        "Sure to leave match?", "",
        [&] { center->PopupInfo("Left", "You left the match."); }, [&] { ++cancelled; });
    EXPECT_TRUE(Shown(center->cancelButton.get()));
    Run(0.3f);
    Tap(center->confirmButton.get());
    EXPECT_TRUE(center->isOn);
    EXPECT_EQ(center->windowTitle->text(), "Left");
    EXPECT_FALSE(Shown(center->cancelButton.get()));
    EXPECT_TRUE(center->manimation->IsPlaying("Fade-in")) << "closed, then opened again";
    Run(0.3f);
    EXPECT_FLOAT_EQ(Alpha(center), 1.f);
    EXPECT_EQ(cancelled, 0);
}

TEST_F(PopupTest, CancelRunsItsActionAndFailingActionsAreLogged) {
    LogCapture log;
    int cancelled = 0;
    // The confirm action throws, so a cancel that ran the wrong action would not go unnoticed.
    center->PopupInfoWithTwoButtom("Purchase Confirm", "Purchase AKM with 500 credits ?",
                                   [] { throw std::runtime_error("store offline"); }, [&] { ++cancelled; });
    Run(0.3f);
    Tap(center->cancelButton.get());
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(center->isOn);

    // No cancel action is passed here; the exception is caught and logged, and the window still
    // closes.
    center->PopupInfoWithTwoButtom("Purchase Confirm", "", [] { throw std::runtime_error("store offline"); });
    Run(0.3f);
    Tap(center->confirmButton.get());
    EXPECT_FALSE(center->isOn);
    // The expected text must match the logged one letter for letter, including its spelling.
    EXPECT_EQ(log.Count("CenterPopupManager.PopupInfoWithTwoButtom(), Error with custon onConfirmEvent: store offline",
                        LogLevel::Error),
              1u);

    center->PopupInfo("Oops", "", [] { throw std::runtime_error("bad"); });
    center->confirmButton->Click();
    EXPECT_EQ(log.Count("CenterPopupManager.PopupInfo(), Error with custon onClickEvent: bad", LogLevel::Error), 1u);
}

TEST_F(PopupTest, NextRequestReplacesTheActionsWithoutReplayingTheFade) {
    int first = 0, second = 0;
    // Both actions raise the same counter, so a zero at the end shows that neither survived the
    // replacement.
    center->PopupInfoWithTwoButtom("Question", "", [&] { ++first; }, [&] { ++first; });
    // Lets the first fade finish, so that an animation playing after the next request could only
    // be a new one.
    Run(0.5f);
    center->PopupInfo("Message", "", [&] { ++second; });
    EXPECT_FALSE(center->manimation->isPlaying()) << "already shown: no second fade";
    EXPECT_FLOAT_EQ(Alpha(center), 1.f);
    EXPECT_EQ(center->windowTitle->text(), "Message");
    Tap(center->confirmButton.get());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(PopupTest, LoadingWindowHasNoButtonsAndBlocksTheSceneUntilClosed) {
    Canvas* scene = CreateCanvas("Scene");
    // The button is as large as the display, so a tap at its centre meets the popup first while
    // that is open.
    Button* below = CreateButton(scene->sceneObject().GetComponent<RectTransform>(), "Below", {1920, 1080});
    int clicks = 0;
    below->onClick.Add([&] { ++clicks; });
    center->PopupLoading("Joining Private Room", "connecting to 10.0.0.2");
    EXPECT_FALSE(Shown(center->confirmButton.get()));
    EXPECT_FALSE(Shown(center->cancelButton.get()));
    EXPECT_TRUE(center->LoadingEffect->activeInHierarchy());
    Run(0.3f);
    Tap(below);
    EXPECT_EQ(clicks, 0) << "the open window is modal";
    center->CloseWindow();
    EXPECT_FALSE(center->isOn);
    // No wait after CloseWindow: the scene gets its input back at once, while the fade-out is
    // still under way.
    Tap(below);
    EXPECT_EQ(clicks, 1);
    Run(0.5f);
    center->CloseWindow();  // closing a closed window does nothing
    EXPECT_FALSE(center->manimation->isPlaying());
}

TEST_F(PopupTest, NewerNotificationRestartsTheTimer) {
    note->PopupButtonSmallNotification("Saved", "Settings saved", 4);
    EXPECT_TRUE(note->isOn);
    Run(2);
    // This timer ends at 2 + 2.5 = 4.5 s, later than the first one's 4 s, so the two can be told
    // apart.
    note->PopupButtonSmallNotification("Joined", "A player joined", 2.5f);
    EXPECT_EQ(note->windowTitle->text(), "Joined");
    Run(2.1f);  // 4.1 s after the first: the first timer would have closed it
    EXPECT_TRUE(note->isOn);
    Run(0.5f);  // 2.6 s after the second
    EXPECT_FALSE(note->isOn);
    EXPECT_FALSE(note->autoClosePending());
    EXPECT_TRUE(note->manimation->IsPlaying("Fade-out"));
}

// A would close at 1 s. B opens at 0.5 + 0.4 = 0.9 s and closes at 1.9 s, so it must be open at
// 1.2 s and closed at 2.0 s.
TEST_F(PopupTest, ClosingANotificationByHandForgetsItsTimer) {
    note->PopupButtonSmallNotification("A", "", 1);
    Run(0.5f);
    note->Close();
    EXPECT_FALSE(note->isOn);
    EXPECT_FALSE(note->autoClosePending());
    Run(0.4f);
    note->PopupButtonSmallNotification("B", "", 1);
    Run(0.3f);  // 1.2 s after A: A's timer must not close B
    EXPECT_TRUE(note->isOn);
    Run(0.8f);
    EXPECT_FALSE(note->isOn);
}

TEST_F(PopupTest, RootSurvivesSceneLoadsAndASecondRootDestroysItself) {
    PopupsRoot* root = PopupsRoot::Singleton();
    ASSERT_NE(root, nullptr);
    peer->Scenes().LoadScene("Map");
    Frame();
    Frame();
    EXPECT_EQ(PopupsRoot::Singleton(), root);
    EXPECT_EQ(CenterPopupManager::Singleton(), center);
    peer->Scenes().LoadScene("Menu");  // builds another root
    Frame();
    // The load happens at the end of the first frame; the second frame lets the new root start,
    // find the existing one and destroy itself.
    Frame();
    EXPECT_EQ(PopupsRoot::Singleton(), root);
    EXPECT_EQ(CenterPopupManager::Singleton(), center);
    EXPECT_EQ(NotoficationPopupManager::Singleton(), note);
    EXPECT_EQ(peer->scene().FindObjectsOfType<PopupsRoot>().size(), 1u);
    center->PopupInfo("Still here", "");
    EXPECT_TRUE(center->isOn);
}

TEST_F(PopupTest, EachPeerHasItsOwnWindows) {
    Korvane::TestSupport::TestPeer other({"other"});
    {
        // The inner scope makes the other peer current; leaving the block makes the fixture's peer
        // current again, as the last check relies on.
        PeerScope otherScope(other);
        EXPECT_EQ(CenterPopupManager::Singleton(), nullptr);
        EXPECT_EQ(PopupsRoot::Singleton(), nullptr);
    }
    EXPECT_EQ(CenterPopupManager::Singleton(), center);
}

// The centre window drawn over a frame: shade, panel, texts and the accent confirm button.
TEST(PopupScreenshot, MessageWindowIsDrawnOnTop) {
    Korvane::TestSupport::TestPeer peer({"shot"});
    PeerScope scope(peer);
    std::string error;
    RenderSystem* renderer = Korvane::TestSupport::AddOffscreenRenderer(peer, 960, 540, &error);
    ASSERT_NE(renderer, nullptr) << error;
    AttachUiToRenderer(peer, *renderer);
    PopupsRoot::Build();
    // Created after the popup root, so the window does not end up on top merely by being built
    // last.
    Canvas* scene = CreateCanvas("Scene");
    Korvane::Engine::Ui::Image* backdrop = CreatePanel(scene->sceneObject().GetComponent<RectTransform>(), "Backdrop", {1, 1, 1, 1});
    backdrop->shape = ImageShape::Rectangle;
    // The manager registers its singleton when it starts, which takes a frame.
    peer.RunFrame(1.f / 60);
    ASSERT_NE(CenterPopupManager::Singleton(), nullptr);
    CenterPopupManager::Singleton()->PopupInfo("Disconnected", "The connection to the host was lost.");
    // Lets the fade-in finish, since a half-faded window would change the colours checked below.
    peer.RunFor(0.5f);
    renderer->RequestCapture();
    // The capture is filled by the next drawn frame, so the request comes before this call and the
    // read after it.
    peer.RunFrame(1.f / 60);
    const Korvane::Engine::Bitmap& frame = renderer->lastCapture();
    EXPECT_TRUE(frame.WritePng(Korvane::TestSupport::BuildFolder() / "popup_screenshot.png"));

    // The white backdrop is shaded outside the window; the window's panel is dark; the confirm button
    // (bottom right of the window) is the accent colour.
    Color32 shaded = frame.Pixel(20, 20), panel = frame.Pixel(480, 270);
    EXPECT_LT(shaded.r, 140);
    // White would be 255: the upper bound proves the shade is there, the lower one that the
    // backdrop still shows through it.
    EXPECT_GT(shaded.r, 60);
    EXPECT_LT(panel.r, 60);
    // This is pixel (640, 376), right of and below the centre at (480, 270), as rows count from
    // the top.
    Color32 confirm = frame.Pixel(480 + 275 - 20 - 95, 270 + 150 - 18 - 26);
    EXPECT_GT(confirm.r, 180);
    EXPECT_LT(confirm.b, 90);
}

// A window asked to open in the frame it was built (before it starts) is still visible.
TEST(PopupWindow, OpensVisiblyBeforeItStartsAndWithoutClips) {
    Korvane::TestSupport::TestPeer peer({"early"});
    PeerScope scope(peer);
    SceneObject* root = PopupsRoot::Build();
    // The singleton is still null at this point, so the window is fetched from the built root.
    auto* center = root->GetComponentInChildren<CenterPopupManager>();
    ASSERT_NE(center, nullptr);
    EXPECT_EQ(CenterPopupManager::Singleton(), nullptr) << "registers when it starts";
    center->PopupInfo("Starting", "");
    peer.RunFor(0.5f);
    EXPECT_FLOAT_EQ(center->sceneObject().GetComponent<CanvasGroup>()->alpha, 1.f);

    // With no animation to play, closing must set the alpha itself; no frame runs before the
    // check.
    center->manimation = nullptr;
    center->CloseWindow();
    EXPECT_FLOAT_EQ(center->sceneObject().GetComponent<CanvasGroup>()->alpha, 0.f);
}
