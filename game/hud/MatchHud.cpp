/*
 * Builds the whole in-match HUD in code and returns pointers to its parts. It creates one canvas,
 * then adds each element under the canvas root, attaches the controlling component and fills in
 * that component's references and tuning values. Elements are placed by anchor, pivot, offset and
 * size, so each keeps its distance to its corner or to the centre at other screen sizes. The
 * returned struct owns nothing.
 */
#include "game/hud/MatchHud.h"

#include "engine/anim/Animation.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widgets.h"
#include "game/hud/ImageAlpha.h"

namespace Korvane {

using namespace Engine;
using namespace Engine::Ui;

MatchHud BuildMatchHud() {
    // Stays open until the function returns, so that a component added below has its fields set
    // before its Awake runs.
    Scene::BuildScope build(Peer::Current().scene());
    MatchHud hud;
    hud.canvas = CreateCanvas("MatchHud", 10);
    auto* root = hud.canvas->sceneObject().GetComponent<RectTransform>();

    RectTransform* crosshairRoot = CreateUiObject("Crosshair", root);
    crosshairRoot->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    hud.crosshair = crosshairRoot->sceneObject().AddComponent<CrosshairController>();
    hud.crosshair->crosshairTransform = &crosshairRoot->transform();
    hud.crosshair->SegmentCount = 4;
    hud.crosshair->MinSpread = 12;
    hud.crosshair->MaxSpread = 90;
    hud.crosshair->CrosshairColor = {1, 1, 1, 0.9f};

    RectTransform* arcs = CreateUiObject("DamageIndicator", root);
    arcs->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {420, 420});
    hud.damageIndicator = arcs->sceneObject().AddComponent<DamageIndicator>();
    hud.damageIndicator->Duration = 1.5f;
    hud.damageIndicator->Offset = 8;

    // Starts transparent, so it is unseen until the first hit sets its colour.
    Image* cross = CreateImage(root, "HitCross", {56, 56}, Color::clear());
    cross->shape = ImageShape::Ring;
    cross->ringThickness = 6;
    cross->raycastTarget = false;
    // Carries the clip's alpha curve to the image colour; without it the marker would not fade.
    cross->sceneObject().AddComponent<ImageAlpha>();
    auto* anim = cross->sceneObject().AddComponent<Animation>();
    anim->playAutomatically = false;
    // The name must match the one PlayHit asks for. The marker goes from alpha 1 to 0 in 0.35
    // seconds.
    anim->AddClip(AnimationClip::Fade("hit", 1, 0, 0.35f));
    hud.hitcross = cross->sceneObject().AddComponent<HitcrossManager>();
    hud.hitcross->anim = anim;
    hud.hitcross->HitCross = cross;

    RectTransform* panel = CreateUiObject("PlayerStatus", root);
    panel->Place({0, 0}, {0, 0}, {0, 0}, {40, 40}, {520, 150});
    // Created before the bar, with the same place and size, so that it lies behind and shows where
    // the bar is cut.
    Image* background = CreateImage(panel, "SelfHPBackground", {420, 36}, {0, 0, 0, 0.55f});
    background->rectTransform().Place({0, 0}, {0, 0}, {0, 0}, {0, 0}, {420, 36});
    Image* bar = CreateImage(panel, "SelfHPBar", {420, 36});
    bar->rectTransform().Place({0, 0}, {0, 0}, {0, 0}, {0, 0}, {420, 36});
    bar->type = Image::Type::Filled;
    bar->fillMethod = FillMethod::Horizontal;
    Text* hpValue = CreateText(panel, "100", 40, {120, 50});
    hpValue->rectTransform().Place({0, 0}, {0, 0}, {0, 0}, {430, -6}, {120, 50});
    Image* icon = CreateImage(panel, "CarryingItemIcon", {160, 70});
    icon->rectTransform().Place({0, 0}, {0, 0}, {0, 0}, {0, 60}, {160, 70});
    Text* quantity = CreateText(panel, "", 48, {140, 70});
    quantity->rectTransform().Place({0, 0}, {0, 0}, {0, 0}, {180, 60}, {140, 70});
    hud.status = panel->sceneObject().AddComponent<Tessary::PlayerStatusUI>();
    hud.status->SelfHPBackground = &background->sceneObject();
    hud.status->SelfHPBar = bar;
    hud.status->SelfHPValue = hpValue;
    hud.status->CarryingItemIcon = icon;
    hud.status->ItemQuantity1 = quantity;
    icon->sceneObject().SetActive(false);
    quantity->sceneObject().SetActive(false);

    Image* third = CreateImage(root, "ThirdEquipmentIcon", {110, 110});
    third->rectTransform().Place({1, 0}, {1, 0}, {1, 0}, {-260, 60}, {110, 110});
    hud.thirdEquipment = third->sceneObject().AddComponent<ThirdEquipmentStatusUI>();
    hud.thirdEquipment->Icon = third;
    Text* thirdCount = CreateText(root, "", 44, {80, 60});
    // The pivot is the bottom-right corner, so the text spans -260 to -180 from the right edge and
    // begins exactly where the icon ends.
    thirdCount->rectTransform().Place({1, 0}, {1, 0}, {1, 0}, {-180, 50}, {80, 60});
    hud.thirdEquipment->Count = thirdCount;
    return hud;
}

}  // namespace Korvane
