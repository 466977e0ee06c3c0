/*
 * Shows values that callers push in: health as a number and a coloured bar, and the held item's
 * icon and quantity. Each component registers itself in the peer's HudStatics in Start and
 * withdraws in OnDestroy; callers reach it through the static accessor and must expect null. A
 * health change is stored first and then drawn by UpdateHPUI, which Start also runs so that the
 * panel opens with its initial values.
 */
#include "game/hud/PlayerStatusUI.h"

#include <cmath>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/hud/HudStatics.h"

namespace Korvane::Tessary {

using namespace Engine;

PlayerStatusUI* PlayerStatusUI::Singleton() {
    Peer* peer = Peer::CurrentOrNull();
    if (!peer) return nullptr;
    PlayerStatusUI* panel = peer->Statics<HudStatics>().playerStatus.get();
    return panel && panel->isActiveAndEnabled() ? panel : nullptr;
}

void PlayerStatusUI::Start() {
    auto& statics = Peer::Current().Statics<HudStatics>();
    if (PlayerStatusUI* older = statics.playerStatus.get(); older && older != this)
        Object::Destroy(&older->sceneObject());
    statics.playerStatus = this;
    UpdateHPUI();
}

void PlayerStatusUI::OnDestroy() {
    auto& statics = sceneObject().peer().Statics<HudStatics>();
    // When a newer panel has taken over the slot, the older one's destruction must leave that
    // registration alone.
    if (statics.playerStatus.get() == this) statics.playerStatus = nullptr;
}

int PlayerStatusUI::ShownHealth(float health) {
    // Adding 0.5 before flooring rounds halves up: 99.5 gives 100, while 0.4 gives 0.
    const float rounded = std::floor(health + 0.5f);
    // The negated test also catches NaN, for which every ordered comparison is false.
    if (!(rounded > 0)) return 0;
    // Converting a float outside int's range is undefined, so huge values and infinity stop here.
    if (rounded > 1e9f) return 1000000000;
    return static_cast<int>(rounded);
}

void PlayerStatusUI::UpdateHPValue(int hp) {
    HP = hp < 0 ? 0 : hp;
    UpdateHPUI();
}

void PlayerStatusUI::UpdateHPUI() {
    if (SelfHPValue) SelfHPValue->SetText(std::to_string(HP));
    const float fraction = MaxHP > 0 ? static_cast<float>(HP) / static_cast<float>(MaxHP) : 0.f;
    if (!SelfHPBar) return;
    SelfHPBar->SetFillAmount(fraction);
    // The lower threshold goes first, since a value below it is below both. With the defaults and
    // MaxHP 100, 24 takes the alert colour, 25 to 49 the warning colour, and 50 is white.
    if (fraction < HPAlertValue) {
        SelfHPBar->color = HPAlertColor;
    } else if (fraction < HPWarningValue) {
        SelfHPBar->color = HPWarningColor;
    } else {
        SelfHPBar->color = Color::white();
    }
}

void PlayerStatusUI::UpdateCarryingItemIcon(std::optional<Ui::Sprite> Icon) {
    if (!CarryingItemIcon) return;
    if (Icon) CarryingItemIcon->sprite = std::move(*Icon);
    // Moving the sprite out leaves the optional engaged, so has_value() still tells whether an
    // icon was passed.
    CarryingItemIcon->sceneObject().SetActive(Icon.has_value());
}

void PlayerStatusUI::UpdateItemQuantity1(std::optional<int> quantity) {
    if (!ItemQuantity1) return;
    if (quantity) ItemQuantity1->SetText(std::to_string(*quantity));
    ItemQuantity1->sceneObject().SetActive(quantity.has_value());
}

}  // namespace Korvane::Tessary

namespace Korvane {

using namespace Engine;

ThirdEquipmentStatusUI* ThirdEquipmentStatusUI::singleton() {
    Peer* peer = Peer::CurrentOrNull();
    return peer ? peer->Statics<HudStatics>().thirdEquipment.get() : nullptr;
}

void ThirdEquipmentStatusUI::Start() { Peer::Current().Statics<HudStatics>().thirdEquipment = this; }

void ThirdEquipmentStatusUI::OnDestroy() {
    auto& statics = sceneObject().peer().Statics<HudStatics>();
    if (statics.thirdEquipment.get() == this) statics.thirdEquipment = nullptr;
}

}  // namespace Korvane
