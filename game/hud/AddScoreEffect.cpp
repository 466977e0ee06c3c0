/*
 * Finds the pop-up that Awake registered with the current peer, sets its text and restarts its
 * animation, keeping the shown total for the next kill.
 */
#include "game/hud/AddScoreEffect.h"

#include <string>

#include "engine/anim/Animation.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "game/hud/HudStatics.h"

namespace Korvane {

using namespace Engine;

AddScoreEffect* AddScoreEffect::singleton() {
    Peer* peer = Peer::CurrentOrNull();
    return peer ? peer->Statics<HudStatics>().addScore.get() : nullptr;
}

void AddScoreEffect::Awake() { Peer::Current().Statics<HudStatics>().addScore = this; }

void AddScoreEffect::OnDestroy() {
    auto& statics = sceneObject().peer().Statics<HudStatics>();
    if (statics.addScore.get() == this) statics.addScore = nullptr;
}

void AddScoreEffect::ShowAddScoreEffect(int score) {
    if (AddScoreEffect* effect = singleton()) effect->Show(score);
}

void AddScoreEffect::Show(int score) {
    const float now = Time::time();
    // lastKiilScore holds the total shown, not the last kill's own score. With a 3 s window, kills
    // of 100, 50 and 100 at 0, 2 and 4 s show 100, 150 and 250, since each kill restarts the
    // window.
    const int shown = now < lastKillTime + scoreStackUpTime ? score + lastKiilScore : score;
    if (ScoreText) ScoreText->SetText("+ " + std::to_string(shown));
    if (Anim) {
        // Stopped first so that a kill during the animation plays it from the start.
        Anim->Stop();
        Anim->Play("AddScore");
    }
    lastKillTime = now;
    lastKiilScore = shown;
}

}  // namespace Korvane
