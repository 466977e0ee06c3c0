#pragma once
// The local player's health bar with the held item's icon and quantity, and the third item's icon.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane::Tessary {

class PlayerStatusUI : public Engine::Component {
public:
    // The registered panel while it is active and enabled, otherwise null: hidden panels are not updated.
    static PlayerStatusUI* Singleton();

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
    void UpdateCarryingItemIcon(std::optional<std::string> Icon);
    // With a value, shows the number; without, hides the text.
    void UpdateItemQuantity1(std::optional<int> quantity);

    // What the panel draws.
    const std::string& SelfHPValue() const { return _selfHPValue; }
    float SelfHPBarFill() const { return _selfHPBarFill; }
    Engine::Color SelfHPBarColor() const { return _selfHPBarColor; }
    const std::optional<std::string>& CarryingItemIcon() const { return _carryingItemIcon; }
    const std::optional<std::string>& ItemQuantity1() const { return _itemQuantity1; }

    void Start() override;
    void OnDestroy() override;

private:
    std::string _selfHPValue = "100";
    float _selfHPBarFill = 1;
    Engine::Color _selfHPBarColor = Engine::Color::white();
    std::optional<std::string> _carryingItemIcon;
    std::optional<std::string> _itemQuantity1;
};

}  // namespace Korvane::Tessary

namespace Korvane {

class ThirdEquipmentStatusUI : public Engine::Component {
public:
    static ThirdEquipmentStatusUI* singleton();
    std::string Icon;  // the third item's picture
    void SetIcon(std::string icon) { Icon = std::move(icon); }
    void Start() override;
    void OnDestroy() override;
};

}  // namespace Korvane
