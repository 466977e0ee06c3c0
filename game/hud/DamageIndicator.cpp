/*
 * Marks the direction of incoming damage with arcs taken from a fixed pool. Awake registers the
 * component in the peer's HudStatics and fills the pool with hidden arcs; Setup gives them the
 * player's transform. VisualizeAttackDirection then hands the hit to the next arc through Display,
 * and from there the arc runs by itself: its Update follows the player's heading and hides it when
 * its time is up. Setup has to come before the first hit, because without a player a hit is only
 * logged.
 */
#include "game/hud/DamageIndicator.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/hud/HudStatics.h"

namespace Korvane {

using namespace Engine;

// Flattening both vectors removes pitch, so looking up or down does not turn the arc.
// Vector3::Angle has no sign, so the y of the cross product supplies it: a = (1, 0, 0) and f = (0,
// 0, 1) give y = -1 and hence -90 degrees.
float DamageIndicatorObject::AttackAngle(Vector3 attack, Vector3 forward) {
    const Vector3 a = Vector3::ProjectOnPlane(attack, Vector3::up()).normalized();
    const Vector3 f = Vector3::ProjectOnPlane(forward, Vector3::up());
    float angle = Vector3::Angle(a, f);
    if (Vector3::Cross(a, f).y < 0) angle = -angle;
    return angle;
}

void DamageIndicatorObject::Awake() {
    if (!IndicatorImage) IndicatorImage = sceneObject().GetComponent<Ui::Image>();
}

float DamageIndicatorObject::fillAmount() const { return IndicatorImage ? IndicatorImage->fillAmount() : 0.f; }

void DamageIndicatorObject::SetSizeDelta(Vector2 size) {
    if (auto* rect = sceneObject().GetComponent<Ui::RectTransform>()) rect->SetSizeDelta(size);
}

Vector2 DamageIndicatorObject::sizeDelta() const {
    auto* rect = sceneObject().GetComponent<Ui::RectTransform>();
    return rect ? rect->sizeDelta() : Vector2{};
}

void DamageIndicatorObject::Display(float arcLength, float displayDuration, Vector3 attack) {
    if (IndicatorImage) IndicatorImage->SetFillAmount(arcLength);
    displayedTime = 0;
    duration = displayDuration;
    attackVector = attack;
    isDisplayed = true;
    sceneObject().SetActive(true);
}

void DamageIndicatorObject::Update() {
    if (!isDisplayed) return;
    displayedTime += Time::deltaTime();
    if (PlayerTransform) {
        const float angle = AttackAngle(attackVector, PlayerTransform->forward());
        // Recomputed each frame, so the arc keeps marking the same world direction while the
        // player turns. With an angle of -90 and a fill of 0.25 the roll is -90 + 45 = -45
        // degrees.
        transform().SetLocalRotation(Quaternion::Euler(0, 0, ArcRoll(angle, fillAmount())));
    }
    if (displayedTime >= duration) {
        isDisplayed = false;
        sceneObject().SetActive(false);
    }
}

DamageIndicator* DamageIndicator::Singleton() {
    Peer* peer = Peer::CurrentOrNull();
    return peer ? peer->Statics<HudStatics>().damageIndicator.get() : nullptr;
}

void DamageIndicator::Awake() {
    auto& statics = Peer::Current().Statics<HudStatics>();
    // The newest indicator wins. The older one's OnDestroy clears the static only if it still
    // points to itself, so this registration survives it.
    if (DamageIndicator* older = statics.damageIndicator.get(); older && older != this)
        Object::Destroy(&older->sceneObject());
    statics.damageIndicator = this;

    for (int i = 0; i < poolSize; ++i) {
        SceneObject* arc = Indicator.empty() ? nullptr : Templates::Instantiate(Indicator);
        if (!arc) arc = BuildDefaultArc();
        arc->transform().SetParent(&transform(), false);
        arc->transform().SetLocalPosition(Vector3::zero());
        arc->transform().SetLocalRotation(Quaternion::identity());
        arc->transform().SetLocalScale(Vector3::one());
        DamageIndicatorObject* object = arc->GetComponent<DamageIndicatorObject>();
        if (!object) object = arc->AddComponent<DamageIndicatorObject>();
        arc->SetActive(false);
        damageIndocatorsPool.push_back(object);
    }
    // Covers a player set before the pool existed; Setup handles the opposite order.
    if (PlayerTransform) HandToArcs(PlayerTransform);
}

SceneObject* DamageIndicator::BuildDefaultArc() {
    Ui::RectTransform* rect = Ui::CreateUiObject("DamageIndicatorObject", static_cast<Transform*>(nullptr));
    rect->SetAnchors({0, 0}, {1, 1});
    auto* image = rect->sceneObject().AddComponent<Ui::Image>();
    image->color = {0.9f, 0.05f, 0.05f, 0.85f};
    image->type = Ui::Image::Type::Filled;
    image->shape = Ui::ImageShape::Ring;
    image->ringThickness = 18;
    image->fillMethod = Ui::FillMethod::Radial360;
    // Filled clockwise from the top: the roll that centres the arc on the attack turns it back by half
    // its length, so an attack from ahead shows at the top and one from the right on the right.
    image->fillOrigin = 2;
    image->fillClockwise = true;
    image->raycastTarget = false;
    rect->sceneObject().AddComponent<DamageIndicatorObject>()->IndicatorImage = image;
    return &rect->sceneObject();
}

void DamageIndicator::OnDestroy() {
    auto& statics = sceneObject().peer().Statics<HudStatics>();
    if (statics.damageIndicator.get() == this) statics.damageIndicator = nullptr;
}

void DamageIndicator::Setup(Transform& player) {
    PlayerTransform = &player;
    HandToArcs(&player);
}

void DamageIndicator::HandToArcs(Transform* player) {
    const float range = std::fabs(Offset);
    std::uniform_real_distribution<float> jitter(-range, range);
    for (DamageIndicatorObject* arc : damageIndocatorsPool) {
        arc->PlayerTransform = player;
        const float a = jitter(random_);
        const float b = jitter(random_);
        // Width and height get separate offsets: with Offset = 8 each lies between -8 and 8, so
        // overlapping arcs differ slightly in size.
        arc->SetSizeDelta({a, b});
    }
}

void DamageIndicator::VisualizeAttackDirection(Vector3 attackVector, float DamageTaken, bool NoDirectionalDamage) {
    if (!PlayerTransform) {
        Log::Warning("DamageIndicator.VisualizeAttackDirection(), PlayerTransform is null");
        return;
    }
    // Also keeps the modulo below from dividing by zero.
    if (damageIndocatorsPool.empty()) return;
    // Half damage with the default lengths gives 0.03 + 0.33 * 0.5 = 0.195 of a circle; a hit
    // without a direction fills the whole ring.
    const float arcLength = NoDirectionalDamage
                                ? 1.f
                                : MinDamageArcLength + (MaxDamageArcLength - MinDamageArcLength) * DamageTaken;
    damageIndocatorsPool[static_cast<std::size_t>(lastUsedIndicator)]->Display(arcLength, Duration, attackVector);
    // Round robin: in a pool of 10, index 9 goes back to 0, and a hit that finds every arc busy
    // restarts the oldest.
    lastUsedIndicator = (lastUsedIndicator + 1) % static_cast<int>(damageIndocatorsPool.size());
}

}  // namespace Korvane
