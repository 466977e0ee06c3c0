#pragma once
// The local player's health bar with the held item's icon and quantity, and the third item's icon.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/math/Vector.h"
#include "engine/ui/Graphic.h"

namespace Korvane::Engine {
class SceneObject;
}

namespace Korvane::Tessary {

class PlayerStatusUI : public Engine::Component {
public:
    // The registered panel while it is active and enabled, otherwise null: hidden panels are not updated.
    static PlayerStatusUI* Singleton();

    Engine::SceneObject* SelfHPBackground = nullptr;
    Engine::Ui::Image* SelfHPBar = nullptr;   // fill amount = health fraction
    Engine::Ui::Text* SelfHPValue = nullptr;  // health as a whole number
    Engine::Ui::Image* CarryingItemIcon = nullptr;
    Engine::Ui::Text* ItemQuantity1 = nullptr;  // rounds in the magazine, grenades or missiles left
    float HPWarningValue = 0.5f;  // fraction; below it the bar takes HPWarningColor
    Engine::Color HPWarningColor{1, 0.8f, 0.2f, 1};
    float HPAlertValue = 0.25f;   // fraction, below HPWarningValue
    Engine::Color HPAlertColor{1, 0.2f, 0.2f, 1};
    int HP = 100;
    int MaxHP = 100;  // > 0

    // The health a panel shows for a player's health: rounded half up, never below 0.
    static int ShownHealth(float health);

    void UpdateHPValue(int hp);
    void UpdateHPUI();
    // With an icon, shows it; without, hides the icon.
    void UpdateCarryingItemIcon(std::optional<Engine::Ui::Sprite> Icon);
    // With a value, shows the number (switching the text on); without, hides the text.
    void UpdateItemQuantity1(std::optional<int> quantity);

    void Start() override;
    void OnDestroy() override;
};

}  // namespace Korvane::Tessary

namespace Korvane {

class ThirdEquipmentStatusUI : public Engine::Component {
public:
    static ThirdEquipmentStatusUI* singleton();
    Engine::Ui::Image* Icon = nullptr;
    Engine::Ui::Text* Count = nullptr;  // items of the third slot left (grenades); empty when it has none to count
    void SetIcon(const Engine::Ui::Sprite& icon) {
        if (Icon) Icon->sprite = icon;
    }
    void SetCount(std::optional<int> count) {
        if (Count) Count->SetText(count ? std::to_string(*count) : std::string());
    }
    void Start() override;
    void OnDestroy() override;
};

}  // namespace Korvane
