#pragma once
// Red arcs around the screen centre that point toward where damage came from, from a fixed pool.
#include <random>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/RandomSeed.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {
class SceneObject;
}
namespace Korvane::Engine::Ui {
class Image;
}

namespace Korvane {

class DamageIndicatorObject : public Engine::Component {
public:
    Engine::Vector3 attackVector;  // from the player toward the source of the damage
    Engine::Transform* PlayerTransform = nullptr;
    float displayedTime = 0;  // seconds
    float duration = 0;       // seconds
    bool isDisplayed = false;
    // Radially filled; its fill amount is the arc length as a fraction of a full circle.
    Engine::Ui::Image* IndicatorImage = nullptr;

    float fillAmount() const;
    void SetSizeDelta(Engine::Vector2 size);
    Engine::Vector2 sizeDelta() const;

    void Display(float arcLength, float displayDuration, Engine::Vector3 attack);
    void Awake() override;
    void Update() override;

    // Signed degrees from the player's forward to the attack, both flattened onto the ground plane;
    // negative when the attack is to the left.
    static float AttackAngle(Engine::Vector3 attack, Engine::Vector3 forward);
    // The arc's roll so that it is centred on the attack direction.
    static float ArcRoll(float attackAngle, float fill) { return attackAngle + fill * 180.f; }
};

class DamageIndicator : public Engine::Component {
public:
    static DamageIndicator* Singleton();

    int poolSize = 10;
    std::vector<DamageIndicatorObject*> damageIndocatorsPool;
    int lastUsedIndicator = 0;
    Engine::Transform* PlayerTransform = nullptr;
    std::string Indicator;        // template of one arc (a UI object with a DamageIndicatorObject); empty builds a red ring arc
    float Duration = 1.5f;        // seconds an arc stays
    float Offset = 0;             // UI units of random size jitter
    float MinDamageArcLength = 0.03f;  // fraction of a circle at 0 damage
    float MaxDamageArcLength = 0.36f;  // fraction of a circle at 100 damage

    void Setup(Engine::Transform& player);
    // `DamageTaken` is damage / 100 and is not clamped.
    void VisualizeAttackDirection(Engine::Vector3 attackVector, float DamageTaken, bool NoDirectionalDamage);

    void Awake() override;
    void OnDestroy() override;

private:
    Engine::SceneObject* BuildDefaultArc();
    void HandToArcs(Engine::Transform* player);
    std::mt19937 random_{Engine::NewRandomSeed()};
};

}  // namespace Korvane
