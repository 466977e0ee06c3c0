/*
 * Checks the look-sensitivity state and the choice between desktop and touch input when a player
 * controller is bound. The fixture builds a manager object with one child per input device and
 * replaces the aim-assist ray with a callback that returns `aimedTag`, so a test decides what the
 * player looks at and then runs a frame with Step(). The sensitivity values sit behind a static
 * accessor and are read and written without going through a manager instance. Stored preferences
 * and the operating system name are set before CreateManager(); SetFirstPersonController() comes
 * after it.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/control/DefaultInput.h"
#include "game/control/GameControllerManager.h"
#include "game/hud/DamageIndicator.h"
#include "tests/control/ControlTestSupport.h"

namespace Korvane::Tessary::Control {
namespace {

struct GameControllerManagerTest : ControllerFixture {
    GameControllerManager* manager = nullptr;
    Engine::SceneObject* desktop = nullptr;
    Engine::SceneObject* touch = nullptr;
    std::optional<std::string> aimedTag;  // what the aim-assist ray "hits"

    // Both device children start inactive, so a child found active after binding was switched on
    // by the binding. A second call builds another manager and points the fixture's members at the
    // new objects.
    void CreateManager() {
        Engine::Scene::BuildScope build(peer.scene());
        auto* go = Engine::SceneObject::Create("GameController");
        go->SetTag(GameControllerManager::Tag);
        desktop = Engine::SceneObject::Create("DefaultInput", &go->transform());
        desktop->SetActive(false);
        touch = Engine::SceneObject::Create("TouchInput", &go->transform());
        touch->SetActive(false);
        manager = go->AddComponent<GameControllerManager>();
        manager->defaultInput = desktop->AddComponent<DefaultInput>();
        manager->touchInput = touch;
        // The callback reads `aimedTag` at the moment of the ray, so a test can change the target
        // between steps without rebuilding the manager. An empty optional means nothing was hit,
        // which differs from a hit on an "Untagged" object.
        manager->aimRaycast = [this](Engine::Vector3, Engine::Vector3, float, int, FirstPersonController&) {
            return aimedTag;
        };
    }
    static LookSensitivityState& S() { return GameControllerManager::State(); }
};

TEST_F(GameControllerManagerTest, AimAssistTable) {
    // Levels outside 0 to 4, here 7 and -1, get the same 0.5 as level 2.
    const std::pair<int, float> table[] = {{0, 0.2f}, {1, 0.35f}, {2, 0.5f}, {3, 0.75f}, {4, 1.f}, {7, 0.5f}, {-1, 0.5f}};
    for (auto [level, factor] : table) EXPECT_FLOAT_EQ(GameControllerManager::AimAssitLevelToSensitiveMultiplier(level), factor);
}

TEST_F(GameControllerManagerTest, ReadsStoredSettingsAtCreation) {
    CreateManager();
    EXPECT_FLOAT_EQ(S().SensitivitySetting, 1.f);
    EXPECT_FLOAT_EQ(S().ADSSensitivitySetting, 0.7f);
    EXPECT_EQ(S().AimAssitingLevel, 2);
    EXPECT_FLOAT_EQ(S().AimAssitingMultiplier, 0.5f);

    // Settings are read again at each creation, so the second manager replaces the values of the
    // first. The level is kept as stored, 7, and only its multiplier falls back to 0.5.
    peer.Prefs().SetFloat("Sensitivity", 1.5f);
    peer.Prefs().SetFloat("ADSSensitivity", 0.4f);
    peer.Prefs().SetInt("AimAssistLevel", 7);
    CreateManager();
    EXPECT_FLOAT_EQ(S().SensitivitySetting, 1.5f);
    EXPECT_FLOAT_EQ(S().ADSSensitivitySetting, 0.4f);
    EXPECT_EQ(S().AimAssitingLevel, 7);
    EXPECT_FLOAT_EQ(S().AimAssitingMultiplier, 0.5f);
}

TEST_F(GameControllerManagerTest, LookSlowsOnDamageableTargetsByLevel) {
    peer.Prefs().SetInt("AimAssistLevel", 0);
    CreateManager();
    manager->SetFirstPersonController(controller);
    aimedTag = "DamageAble";
    Step();
    EXPECT_FLOAT_EQ(GameControllerManager::GlobalLookSensitive(), 0.2f);
    // The factors multiply when the value is asked for, so no step is needed: 0.2 for the target
    // times 0.7 for aiming gives 0.14.
    S().SensitivityChangeByEquipment = S().ADSSensitivitySetting * 1.f;  // aiming with a gun factor of 1
    EXPECT_NEAR(GameControllerManager::GlobalLookSensitive(), 0.14f, 1e-6f);
    S().SensitivityChangeByEquipment = 1;
    aimedTag = "Untagged";
    Step();
    EXPECT_FLOAT_EQ(GameControllerManager::GlobalLookSensitive(), 1.f);
    aimedTag.reset();
    Step();
    EXPECT_FLOAT_EQ(GameControllerManager::GlobalLookSensitive(), 1.f);

    // Level 7 is not "off": the on-target test still runs, at the default factor.
    S().AimAssitingLevel = 7;
    // Writing the level directly does not derive the multiplier, so the test sets both fields as a
    // matching pair.
    S().AimAssitingMultiplier = GameControllerManager::AimAssitLevelToSensitiveMultiplier(7);
    aimedTag = "DamageAble";
    Step();
    EXPECT_FLOAT_EQ(GameControllerManager::GlobalLookSensitive(), 0.5f);

    // Level 4 never slows; the runtime factor keeps its value until the pause menu resets it.
    S().AimAssitingLevel = 4;
    S().AimAssitingMultiplier = 1;
    // The previous step left 0.5 here, and a step at level 4 would not replace it.
    S().AimAssitingMultiplierRuntime = 1;
    Step();
    EXPECT_FLOAT_EQ(GameControllerManager::GlobalLookSensitive(), 1.f);
}

TEST_F(GameControllerManagerTest, BindingActivatesTheDeviceOfThePlatform) {
    struct Case {
        std::string os;
        bool autoDetect, desktopFlag, touchFlag;
        bool desktopActive, touchActive;
    } cases[] = {
        {"Linux 6.1", true, false, true, true, false},
        {"Android", true, true, false, false, true},  // the scene's desktop flag is overridden
        {"Linux 6.1", false, true, false, true, false},
        {"Linux 6.1", false, false, true, false, true},
    };
    // The two flags decide only with automatic detection off; with it on, the operating system
    // name wins, as the first two cases show with flags that say the opposite. Each case gets a
    // new manager, so no active child carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os + (c.autoDetect ? " auto" : " manual"));
        peer.Device().operatingSystem = c.os;
        CreateManager();
        manager->AutoDecetectInput = c.autoDetect;
        manager->EnableDefaultInputWhenPlayerSetted = c.desktopFlag;
        manager->EnableTpuchInputWhenPlayerSetted = c.touchFlag;
        auto* indicator = Engine::SceneObject::Create("DamageIndicator")->AddComponent<DamageIndicator>();
        manager->damageIndicator = indicator;
        Engine::LogCapture log;
        manager->SetFirstPersonController(controller);
        EXPECT_EQ(desktop->activeSelf(), c.desktopActive);
        EXPECT_EQ(touch->activeSelf(), c.touchActive);
        EXPECT_EQ(manager->firstPersonController.get(), controller);
        EXPECT_EQ(indicator->PlayerTransform, &body->transform());
        EXPECT_TRUE(log.Contains("[GameController] GameControllerManager.SetFirstPersonController() for [Player]"));
    }
}

}  // namespace
}  // namespace Korvane::Tessary::Control
