/*
 * Gives each widget test its own peer, canvas and input state. The helpers write an event into the
 * input state and then run a frame, in which the UI system acts on it; press and release get a
 * frame each, so a widget sees them as separate steps. At 1920×1080 the canvas scale is 1, so
 * canvas units and window pixels agree.
 */
#pragma once
// A peer with the UI system and a 1920×1080 window, plus helpers that inject pointer input and run frames.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

namespace UiTest {
using namespace Korvane::Engine;
using namespace Korvane::Engine::Ui;

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        peer = std::make_unique<Peer>(PeerOptions{"ui"});
        scope = std::make_unique<PeerScope>(*peer);
        peer->Display().SetResolution(1920, 1080, false);
        peer->AddSystem(std::make_unique<InputSystem>());
        ui = peer->AddSystem(std::make_unique<UiSystem>(*peer));
        canvas = CreateCanvas("Canvas");
        root = canvas->sceneObject().GetComponent<RectTransform>();
    }
    void TearDown() override {
        // The scope refers to the peer, so it has to go first.
        scope.reset();
        peer.reset();
    }

    void Frame() { peer->RunFrame(1.f / 60); }
    InputState& in() { return Input::state(); }
    // Centre of an element in window pixels.
    Vector2 CenterOf(Component* c) {
        // Corners run from bottom left (0) to bottom right (1) to top right (2). The middle of a
        // diagonal is the centre for a turned element too.
        Vector3 w[4];
        c->sceneObject().GetComponent<RectTransform>()->GetWorldCorners(w);
        return {(w[0].x + w[2].x) * 0.5f, (w[0].y + w[2].y) * 0.5f};
    }
    void Tap(Vector2 p, int finger = 0) {
        in().TouchBegan(finger, p);
        Frame();
        in().TouchEnded(finger, p);
        Frame();
    }
    void Click(Vector2 p) {
        in().MouseMove(p);
        in().MouseButtonDown(0, p);
        Frame();
        in().MouseButtonUp(0, p);
        Frame();
    }
    void Type(std::string_view text) {
        in().Text(text);
        Frame();
    }
    void Press(KeyCode k) {
        in().KeyDown(k);
        Frame();
        in().KeyUp(k);
        Frame();
    }

    std::unique_ptr<Peer> peer;
    std::unique_ptr<PeerScope> scope;
    UiSystem* ui = nullptr;
    Canvas* canvas = nullptr;
    RectTransform* root = nullptr;
};

// The component's object must have a RectTransform, as the result is dereferenced unchecked.
inline RectTransform& RT(Component* c) { return *c->sceneObject().GetComponent<RectTransform>(); }
}  // namespace UiTest
