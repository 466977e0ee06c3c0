/*
 * Flashes the hit marker: the static Play overloads find the peer's registered manager through
 * singleton(), do nothing when there is none, and pass the chosen colour to PlayHit.
 */
#include "game/hud/HitcrossManager.h"

#include "engine/anim/Animation.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "game/hud/HudStatics.h"

namespace Korvane {

using namespace Engine;

HitcrossManager* HitcrossManager::singleton() {
    Peer* peer = Peer::CurrentOrNull();
    return peer ? peer->Statics<HudStatics>().hitcross.get() : nullptr;
}

void HitcrossManager::Awake() {
    auto& statics = Peer::Current().Statics<HudStatics>();
    if (HitcrossManager* older = statics.hitcross.get(); older && older != this) Object::Destroy(older);
    statics.hitcross = this;
}

void HitcrossManager::OnDestroy() {
    auto& statics = sceneObject().peer().Statics<HudStatics>();
    // A replaced manager must not clear the entry of its successor.
    if (statics.hitcross.get() == this) statics.hitcross = nullptr;
}

void HitcrossManager::Play() { Play(Color::white()); }

void HitcrossManager::Play(Color customColor) {
    if (HitcrossManager* manager = singleton()) manager->PlayHit(customColor);
}

void HitcrossManager::Play(ColorPreset colorPreset) {
    HitcrossManager* manager = singleton();
    if (!manager) return;
    manager->PlayHit(colorPreset == ColorPreset::HeadShotColor ? manager->HeadShotColor : Color::white());
}

void HitcrossManager::PlayHit(Color color) {
    if (anim) {
        // Stopping first makes a second hit during the fade start the clip over instead of letting
        // the first one run out.
        anim->Stop();
        anim->Play("hit");
    }
    if (HitCross) HitCross->color = color;
}

}  // namespace Korvane
